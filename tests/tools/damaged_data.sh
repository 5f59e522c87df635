#!/usr/bin/env bash
# Damaged game data stops the game: a missing, empty, binary or cut
# database, station layout file or town plan file is named with the reason,
# the game exits non-zero and an existing save is left as it was; the game
# started as a player starts it writes no file at all. An empty
# --save name is refused, and the folders of --save are made only when the
# game is saved.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"
data="$(cd "$(dirname "$0")/../.." && pwd)/gamedata"

# A data folder of links to the shipped data, with its own copies of the
# three checked files.
mkdir -p "$work/d/config"
for entry in "$data"/*; do
    [ "$(basename "$entry")" = config ] || [ "$(basename "$entry")" = station_config.txt ] ||
        ln -s "$entry" "$work/d/$(basename "$entry")"
done
for entry in "$data"/config/*; do ln -s "$entry" "$work/d/config/$(basename "$entry")"; done
files="config/MDConfig.gen station_config.txt config/city_config.txt"
restore() {
    local file
    for file in $files; do rm -f "$work/d/$file"; cp "$data/$file" "$work/d/$file"; done
}
restore

echo "an earlier save" > "$work/old.mds"
run() { "$game" --headless --new --seed 3 --ticks 4 --data "$work/d" --save "$work/old.mds" > /dev/null 2> "$work/err"; }
run || fail "the shipped data is refused: $(cat "$work/err")"
cp "$work/old.mds" "$work/good.mds"

for f in $files; do
    size=$(wc -c < "$data/$f")
    for damage in missing empty binary cut1 cut2 cut3; do
        restore
        case $damage in
            missing) rm "$work/d/$f" ;;
            empty) : > "$work/d/$f" ;;
            binary) head -c 3000 "$tool" > "$work/d/$f" ;;
            cut1) head -c $((size / 3)) "$data/$f" > "$work/d/$f" ;;
            cut2) head -c $((size * 2 / 3 + 1)) "$data/$f" > "$work/d/$f" ;;
            cut3) head -c $((size - 20)) "$data/$f" > "$work/d/$f" ;;
        esac
        cp "$work/good.mds" "$work/old.mds"
        run
        status=$?
        [ "$status" -ne 0 ] || fail "$f $damage: the game ran on (exit 0)"
        grep -q "$(basename "$f")" "$work/err" || fail "$f $damage: the message does not name the file: $(cat "$work/err")"
        [ "$(wc -l < "$work/err")" -le 3 ] || fail "$f $damage: more than the reason was said: $(cat "$work/err")"
        cmp -s "$work/good.mds" "$work/old.mds" || fail "$f $damage: the existing save was written over"
        # The game as a player starts it refuses the data the same way,
        # before it writes anything: no folder, lock, log or settings.
        rm -rf "$work/home"
        XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" XDG_STATE_HOME="$work/home/state" \
            XDG_RUNTIME_DIR="$work/home/run" SDL_AUDIODRIVER=dummy \
            timeout 60 "$game" --headless --data "$work/d" --frames 3 > /dev/null 2> "$work/err"
        status=$?
        [ "$status" -eq 1 ] || fail "$f $damage: the started game ended with $status, not 1"
        grep -q "$(basename "$f")" "$work/err" || fail "$f $damage: the started game does not name the file: $(cat "$work/err")"
        [ "$(wc -l < "$work/err")" -le 3 ] || fail "$f $damage: the started game said more than the reason: $(cat "$work/err")"
        [ -e "$work/home" ] && fail "$f $damage: the started game wrote $(find "$work/home" | head -3)"
    done
done
restore

# The tool refuses the damaged database too.
: > "$work/d/config/MDConfig.gen"
"$tool" map generate --size 32 --seed 1 --data "$work/d" --out "$work/m.mds" > /dev/null 2> "$work/err" &&
    fail "mdtool generated a map from an empty database"
grep -q "MDConfig.gen" "$work/err" || fail "mdtool does not name the database: $(cat "$work/err")"
# A station file cut between two blocks lacks layouts the tables name.
restore
"$tool" map generate --size 32 --seed 1 --data "$work/d" --out "$work/m.mds" > /dev/null 2>&1 ||
    fail "mdtool refused the shipped data"
rm "$work/d/station_config.txt"
awk '/STATION_DESC_BEGIN 10$/ { exit } { print }' "$data/station_config.txt" > "$work/d/station_config.txt"
"$tool" map generate --size 32 --seed 1 --data "$work/d" --out "$work/m.mds" > /dev/null 2> "$work/err" &&
    fail "mdtool took station layouts cut between blocks"
grep -q "station_config.txt: no layout" "$work/err" || fail "mdtool does not name the missing layout: $(cat "$work/err")"
restore

# --save "" is refused; the save's folders wait for the save.
"$game" --headless --new --ticks 1 --save "" > /dev/null 2> "$work/err" && fail "--save \"\" was taken"
grep -q -- "--save" "$work/err" || fail "the refusal of --save \"\" says nothing: $(cat "$work/err")"
: > "$work/d/config/city_config.txt"
run_into() { "$game" --headless --new --seed 3 --ticks 4 --data "$work/d" --save "$1" > /dev/null 2>&1; }
run_into "$work/new/deeper/game.mds" && fail "the game ran on damaged town rules"
[ -e "$work/new" ] && fail "the save's folders were made though nothing was saved"
restore
run_into "$work/new/deeper/game.mds" || fail "a save into new folders failed"
[ -f "$work/new/deeper/game.mds" ] || fail "the save into new folders is missing"
finish
