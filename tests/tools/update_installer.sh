#!/usr/bin/env bash
# The game's update switch: "-u FILE" as its first words applies the update
# the ini in the installation folder describes and ends, 1 when it was
# installed, 2 when a step failed or the update was refused (nothing is then
# installed); the progress shows on standard error.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
    XDG_RUNTIME_DIR="$work/run"
install="$work/install"
mkdir -p "$install/config" "$install/patch"
cp gamedata/config/MDConfig.gen "$install/config/"

# The music table with a new pause after the first soundtrack.
awk '/^Soundtrack /{on=1} on&&/^$/{blank++} on{print} blank==3{exit}' gamedata/config/MDConfig.gen |
    sed 's/^0         \t30000/0         \t45000/' > "$install/patch/music.gen"
printf '[UPDATEINFO]\nName=Music update\n[Step1]\nDesc=New pauses\nType=cfg\nFile=patch\\music.gen\n' \
    > "$install/update.ini"
"$game" -u update.ini --data "$install" > "$work/out" 2> "$work/err"
status=$?
[ $status -eq 1 ] || fail "the update ended with $status: $(tail -3 "$work/err")"
grep -q "step 100%  total 100%" "$work/err" || fail "no progress shown: $(cat "$work/err")"
pause=$("$tool" db get "$install/config/MDConfig.gen" Soundtrack 0 PauseAfter)
[ "$pause" = "45000" ] || fail "the pause is $pause after the update"

# A damaged update: reported, the database kept byte for byte.
cp "$install/config/MDConfig.gen" "$work/before.gen"
printf 'Soundtrack  53   3   2   0\n\tPauseAfter\n' > "$install/patch/bad.gen"
printf '[Step1]\nDesc=Broken\nType=cfg\nFile=patch/bad.gen\n' > "$install/bad.ini"
"$game" -u bad.ini --data "$install" > "$work/out" 2> "$work/err"
status=$?
[ $status -eq 2 ] || fail "a failed update ended with $status"
grep -q "failed" "$work/err" || fail "the failure was not shown: $(cat "$work/err")"
cmp -s "$work/before.gen" "$install/config/MDConfig.gen" || fail "a failed update changed the database"

# A step's file outside the installation, through ".." or a link: refused,
# with a good step before it, and nothing changes.
mkdir -p "$work/outside"
cp "$install/patch/music.gen" "$work/outside/music.gen"
ln -s "$work/outside" "$install/linked"
# (Only the first has a step before it: each step after the first waits
# two seconds for the reader.)
good='[Step1]\nDesc=Good\nType=cfg\nFile=patch/music.gen\n[Step2]'
for file in '..\\outside\\music.gen' '../outside/music.gen' 'linked/music.gen'; do
    printf "$good"'\nDesc=Out\nType=cfg\nFile=%s\n' "$file" > "$install/out.ini"
    good='[Step1]'
    "$game" -u out.ini --data "$install" > "$work/out" 2> "$work/err"
    status=$?
    [ $status -eq 2 ] || fail "$file: the update ended with $status"
    grep -q "lies outside the installation" "$work/err" || fail "$file: not refused: $(cat "$work/err")"
    grep -q "nothing was installed" "$work/err" || fail "$file: not said: $(cat "$work/err")"
    cmp -s "$work/before.gen" "$install/config/MDConfig.gen" || fail "$file: the database changed"
done

# An update that installs nothing says so.
printf '[UPDATEINFO]\nName=Empty\n' > "$install/empty.ini"
"$game" -u empty.ini --data "$install" > "$work/out" 2> "$work/err"
status=$?
[ $status -eq 2 ] || fail "an empty update ended with $status"
grep -q "names no steps; nothing was installed" "$work/err" || fail "an empty update: $(cat "$work/err")"
finish
