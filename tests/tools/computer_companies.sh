#!/usr/bin/env bash
# Computer companies in a headless game: each builds a line of its own
# (stations, vehicles), mdtool company lists them as computer companies,
# and a game with them continues exactly across a save and a load.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"

play() { "$game" --headless --data gamedata --new --seed 3 --generate 128 --opponents 3 "$@" 2>/dev/null; }

out=$(play --ticks 8000 --save "$work/a.mds") || fail "game with opponents: exit $?"
for slot in 1 2 3; do
    line=$(echo "$out" | grep "^computer company $slot ")
    stations=$(echo "$line" | sed -n 's/.*, \([0-9]*\) stations.*/\1/p')
    vehicles=$(echo "$line" | sed -n 's/.*stations, \([0-9]*\) vehicles.*/\1/p')
    [ "${stations:-0}" -ge 2 ] && [ "${vehicles:-0}" -ge 1 ] || fail "company $slot built no line: $line"
done
stations=$("$tool" station list "$work/a.mds")
for slot in 1 2 3; do
    [ "$(echo "$stations" | grep -c "owner $slot ")" -ge 2 ] || fail "company $slot owns fewer than two stations"
done
listed=$("$tool" company "$work/a.mds") || fail "company: exit $?"
[ "$(echo "$listed" | grep -c '^  class computer$')" -eq 3 ] || fail "not three computer companies:
$listed"
echo "$listed" | awk '/^player 0 /{p=1; next} /^player /{p=0} p' | grep -q '^  class human$' ||
    fail "the local company is not listed as human"

# Two years on a 256 x 256 map: on the map of seed 5, whose one goods chain
# starts at a wood cutter, each company opens a line; on the map of seed 20
# each opens a second one.
opened() { # SEED LINES
    local out line stations vehicles slot
    out=$("$game" --headless --data gamedata --new --seed "$1" --generate 256 --opponents 3 --ticks 80000 \
        2>/dev/null) || fail "two years of seed $1: exit $?"
    for slot in 1 2 3; do
        line=$(echo "$out" | grep "^computer company $slot ")
        stations=$(echo "$line" | sed -n 's/.*, \([0-9]*\) stations.*/\1/p')
        vehicles=$(echo "$line" | sed -n 's/.*stations, \([0-9]*\) vehicles.*/\1/p')
        [ "${stations:-0}" -ge $((2 * $2)) ] && [ "${vehicles:-0}" -ge "$2" ] ||
            fail "seed $1: company $slot opened fewer than $2 lines in two years: $line"
    done
}
# Under the sanitizers two years take too long.
if [ -z "${MD_SANITIZED:-}" ]; then
    opened 5 1
    opened 20 2
fi

# The trial of a line plans only ways the laying lays: in the first month
# of this map a company's trial would bridge another company's track from
# a new platform's end tile, which the laying refuses.
refused=$("$game" --headless --data gamedata --new --seed 17 --generate 512 --opponents 3 --ticks 3100 2>&1 \
    >/dev/null | grep "ComputerRouteCommand refused")
[ -z "$refused" ] || fail "a computer company's way was refused: $refused"

# N + save + load + N ends where 2N does.
play --ticks 4000 --save "$work/half.mds" >/dev/null || fail "half run: exit $?"
"$game" --headless --data gamedata --load "$work/half.mds" --ticks 4000 --save "$work/c.mds" >/dev/null 2>&1 ||
    fail "continued run: exit $?"
[ "$("$tool" game hash "$work/a.mds")" = "$("$tool" game hash "$work/c.mds")" ] ||
    fail "a game with computer companies went on otherwise after a save and load"

# A local company with more stations than its opponents leaves them room
# to grow. On the map of seed 7 they then find lines that cannot be built
# (no way within reach) or are not worth it: each such line is tried once a
# year rather than again at once, and the game saved while a company keeps
# such lines in mind goes on as if never saved.
if [ -z "${MD_SANITIZED:-}" ]; then
    for xy in 6,42 6,46 6,54 6,106 6,110 6,114 6,190 6,234 6,238 6,242 6,246 6,498 6,502 10,42 10,50 10,54; do
        echo "2 p0 BuildStationCommand ${xy%,*} ${xy#*,} 0 0 0 0"
    done > "$work/stops.cmds"
    grow() { "$game" --headless --data gamedata --new --seed 7 --generate 512 --opponents 3 --script "$work/stops.cmds" "$@" 2>/dev/null; }
    grow --ticks 240000 --save "$work/grown.mds" >/dev/null || fail "room to grow: exit $?"
    [ "$("$tool" station list "$work/grown.mds" | grep -c 'owner 0 ')" -eq 16 ] || fail "the local company's stations were not built"
    grow --ticks 205000 --save "$work/grown-half.mds" >/dev/null || fail "room to grow, first part: exit $?"
    "$game" --headless --data gamedata --load "$work/grown-half.mds" --ticks 35000 --save "$work/grown-c.mds" \
        >/dev/null 2>&1 || fail "room to grow, continued: exit $?"
    [ "$("$tool" game hash "$work/grown.mds")" = "$("$tool" game hash "$work/grown-c.mds")" ] ||
        fail "companies with room to grow went on otherwise after a save and load"
fi

# Without opponents nobody but the local company builds.
"$game" --headless --data gamedata --new --seed 3 --generate 128 --ticks 2000 --save "$work/none.mds" \
    >/dev/null 2>&1 || fail "game without opponents: exit $?"
[ -z "$("$tool" station list "$work/none.mds" | grep -v 'owner 0 ')" ] || fail "stations without opponents"

# Only 0 to 3 opponents, and only in a new game.
"$game" --headless --new --opponents 4 --ticks 1 >/dev/null 2>&1 && fail "four opponents accepted"
"$game" --headless --load "$work/a.mds" --opponents 1 --ticks 1 >/dev/null 2>&1 &&
    fail "opponents added to a loaded game"
finish
