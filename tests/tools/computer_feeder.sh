#!/usr/bin/env bash
# A computer company joins a new line to its network: on the generated
# 256 x 256 map of seed 9 with three computer companies, a later rail line
# of a company ends near a station of its network, and before it joins the
# line's own stations it lays a feeder from that station to the new one
# (the game's log tells the feeder's two end tiles). Before then no track
# leads from one end to the other; a little later track does, the new
# station is the company's, and the new line earns.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"

# Tick 70,000, before the feeder, then on from that save to tick 85,000.
"$game" --headless --data gamedata --new --seed 9 --generate 256 --opponents 3 --ticks 70000 \
    --save "$work/before.mds" > "$work/before.log" 2>&1 || fail "the game's first part: exit $?"
grep -q 'a feeder from' "$work/before.log" && fail "the feeder came before tick 70000: the check below sees nothing"
"$game" --headless --data gamedata --load "$work/before.mds" --ticks 15000 --save "$work/after.mds" \
    > "$work/after.log" 2>&1 || fail "the game's second part: exit $?"
line=$(grep -m1 '^computer company [0-9]*: a feeder from its station at' "$work/after.log")
[ -n "$line" ] || { fail "no company laid a feeder: $(grep -c . "$work/after.log") lines of log"; finish; }
read -r company x1 y1 x2 y2 <<< "$(echo "$line" |
    sed 's/^computer company \([0-9]*\): a feeder from its station at \([0-9]*\) \([0-9]*\) to its new one at \([0-9]*\) \([0-9]*\)$/\1 \2 \3 \4 \5/')"

"$tool" route "$work/before.mds" "$x1" "$y1" "$x2" "$y2" --mode track | grep -q '^no route' ||
    fail "track led from $x1 $y1 to $x2 $y2 before the feeder"
"$tool" route "$work/after.mds" "$x1" "$y1" "$x2" "$y2" --mode track | grep -q '^cost ' ||
    fail "no track from $x1 $y1 to $x2 $y2 after the feeder:
$("$tool" route "$work/after.mds" "$x1" "$y1" "$x2" "$y2" --mode track)"

# The company's station whose ground holds the feeder's new end, and a
# schedule of the company's from it that earns.
stations=$("$tool" station list "$work/after.mds")
new=$(echo "$stations" | awk -v c="$company" -v x="$x2" -v y="$y2" '
    $1 == "station" && $9 == c && x >= $6 && x <= $6 + 3 && y >= $7 && y <= $7 + 3 {print $2; exit}')
[ -n "$new" ] || fail "no station of company $company at the feeder's end $x2 $y2:
$stations"
income=$("$tool" schedule list "$work/after.mds" | awk -v s="$new" '
    $1 == "schedule" {income = $12 + 0} $1 == "stop" && $6 == s {print income; exit}')
[ "${income:-0}" -gt 0 ] || fail "the new line from station $new earns nothing"
finish
