#!/usr/bin/env bash
# mdtool game query answers each command of a script on a saved game
# without running it: a bus stop accepted with the cost that running the
# script then books, a stop off the map and a schedule of a vehicle that
# does not exist refused with their reasons, a bus bought (answered by a
# trial on a copy of the game) accepted; the save stays as it was, and a
# packed save is answered alike. A script that cannot be read is refused
# with its line.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"
"$game" --headless --new --generate 128 --seed 5 --ticks 4 --save "$work/start.mds" > /dev/null 2>&1 ||
    fail "no game to save"
cp "$work/start.mds" "$work/kept.mds"

cat > "$work/script.txt" <<'EOF'
5 p0 BuildStationCommand 100 14 0 0 0 0
5 p0 BuildStationCommand 99999 14 0 0 0 0
10 p0 BuyVehicleCommand 0 0 0 1
15 p0 SetScheduleCommand 1048577 0
EOF
"$tool" game query "$work/start.mds" "$work/script.txt" > "$work/out" 2> "$work/err" ||
    fail "the dry run failed: $(cat "$work/err")"
cmp -s "$work/start.mds" "$work/kept.mds" || fail "the dry run changed the save"
[ "$("$tool" game hash "$work/start.mds")" = "$("$tool" game hash "$work/kept.mds")" ] ||
    fail "the save hashes differently"

# The stop's cost is what running the line books.
printf '5 p0 BuildStationCommand 100 14 0 0 0 0\n' > "$work/stop.txt"
"$game" --headless --load "$work/start.mds" --script "$work/stop.txt" --ticks 10 --save "$work/run.mds" \
    > /dev/null 2>&1 || fail "the stop's line did not run"
money() { "$tool" company "$1" | awk '$1 == "player" && $2 == 0 {print $4}'; }
booked=$(($(money "$work/start.mds") - $(money "$work/run.mds")))
[ "$booked" -gt 0 ] || fail "the stop cost nothing: $booked"

python3 - "$work/out" "$booked" <<'PY' || fail "the answers are not as expected: $(cat "$work/out")"
import sys
lines = open(sys.argv[1]).read().splitlines()
booked = int(sys.argv[2])
assert lines[0] == "5 p0 BuildStationCommand: accepted, cost %d" % booked, lines[0]
assert lines[1] == ("5 p0 BuildStationCommand: refused: no station kind 0 with rotation 0 at (99999, 14) "
                    "on the map"), lines[1]
assert lines[2].startswith("10 p0 BuyVehicleCommand: accepted, cost "), lines[2]
assert int(lines[2].rsplit(" ", 1)[1]) > 0, lines[2]
assert lines[3].startswith("15 p0 SetScheduleCommand: refused: "), lines[3]
assert len(lines) == 4, lines
PY

# A packed save of the same game is answered alike.
"$game" --headless --new --generate 128 --seed 5 --ticks 4 --save "$work/start.mdp" > /dev/null 2>&1 ||
    fail "no packed game to save"
"$tool" game query "$work/start.mdp" "$work/script.txt" > "$work/packed" 2> "$work/err" ||
    fail "the packed save's dry run failed: $(cat "$work/err")"
cmp -s "$work/out" "$work/packed" || fail "the packed save is answered otherwise: $(cat "$work/packed")"

printf '5 p0 NoSuchCommand 1 2\n' > "$work/bad.txt"
if "$tool" game query "$work/start.mds" "$work/bad.txt" > "$work/out" 2> "$work/err"; then
    fail "a script with an unknown command was answered: $(cat "$work/out")"
fi
grep -q "bad.txt: line 1" "$work/err" || fail "the bad line is not named: $(cat "$work/err")"
finish
