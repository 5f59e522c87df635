#!/usr/bin/env bash
# The air scenario plays a game year headless from its map line: the
# company's two airfields stand, its biplane flies between them calling at
# each in turn, the company's money is the start money plus the sum of the
# year's bookings, and a second process plays the same game.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"
scenario=gamedata/scenarios/air_plane.txt
ticks=9000
# Legs short enough that each finds the biplane on a new flight.
legs=4
leg=400

play_scenario "$scenario" $ticks "$work/a.mds" || { fail "headless game: exit $?"; finish; }

[ "$("$tool" station list "$work/a.mds" | grep -c 'kind 9 .* owner 0')" -eq 2 ] || fail "the company's airfields:
$("$tool" station list "$work/a.mds")"
vehicles=$("$tool" vehicle list "$work/a.mds")
echo "$vehicles" | grep -q 'type 18 .*owner 0 state \(2\|3\|4\|5\|17\) ' || fail "the biplane does not fly:
$vehicles"

out=$("$tool" company "$work/a.mds") || fail "company: exit $?"
check_books_balance "$out" 18 biplane

# The same year in a second process gives the same game.
play_scenario "$scenario" $ticks "$work/b.mds" || fail "second headless game: exit $?"
[ "$("$tool" game hash "$work/a.mds")" = "$("$tool" game hash "$work/b.mds")" ] ||
    fail "two processes played different games"

# Played in legs, the biplane calls at each airfield in turn: the stop it
# heads for changes between the two.
play_scenario "$scenario" $leg "$work/leg.mds" || fail "first leg: exit $?"
seen=""
for _ in $(seq 2 $legs); do
    seen="$seen $("$tool" vehicle list "$work/leg.mds" | sed -n 's/.*type 18 .* next stop \([0-9]*\).*/\1/p')"
    "$game" --headless --load "$work/leg.mds" --ticks $leg --save "$work/leg.mds" >/dev/null 2>&1 ||
        fail "a leg: exit $?"
done
echo "$seen" | grep -q 0 && echo "$seen" | grep -q 1 || fail "the biplane did not head for both airfields:$seen"
finish
