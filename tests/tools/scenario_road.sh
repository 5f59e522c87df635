#!/usr/bin/env bash
# The road scenario plays headless from its map line: the company's two bus
# stops stand, its omnibus runs between them rather than waiting blocked,
# its fares are booked as income, and its money is the start money plus
# the sum of this year's bookings. A post van on the same stops runs with
# the omnibus without either blocking the other for good.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"
scenario=gamedata/scenarios/road_bus.txt

play_scenario "$scenario" 8000 "$work/s.mds" || { fail "headless game: exit $?"; finish; }

[ "$("$tool" station list "$work/s.mds" | grep -c 'owner 0')" -eq 2 ] || fail "the company's stops:
$("$tool" station list "$work/s.mds")"
vehicles=$("$tool" vehicle list "$work/s.mds")
echo "$vehicles" | grep -q 'owner 0 state \(2\|3\|4\|5\|17\) ' || fail "the omnibus does not run:
$vehicles"

out=$("$tool" company "$work/s.mds") || fail "company: exit $?"
check_books_balance "$out" 0 omnibus
income=$(player_booked "$out" income)
[ "${income:-0}" -gt 0 ] || fail "the omnibus earned nothing:
$out"

# A post van sent between the first mission's two stops alongside its
# omnibus: where one leaves a bay the other waits to enter, the one leaving
# drives past, and neither stands blocked in the same place for good.
mission=gamedata/missions/00_ValleyOmnibus.mds
echo "1 p0 BuyVehicleCommand 4 0 0 1" > "$work/van.txt"
"$game" --headless --load "$mission" --script "$work/van.txt" --ticks 5 --save "$work/van.mds" >/dev/null 2>&1 ||
    fail "buying a post van: exit $?"
van=$("$tool" vehicle list "$work/van.mds" | awk '$1 == "vehicle" && $4 == 4 && $10 == -3 {print $2}')
# The mail scenario's schedule, sent between the mission's own two stops.
send_line "${van:-0}" "$mission" 96 38 103 66 road_mail > "$work/van_line.txt"
for ticks in 8000 12000 16000 20000; do
    "$game" --headless --load "$work/van.mds" --script "$work/van_line.txt" --ticks $ticks --save "$work/van_$ticks.mds" \
        >/dev/null 2>&1 || fail "the van's line to $ticks ticks: exit $?"
    "$tool" vehicle list "$work/van_$ticks.mds" | awk '$1 == "vehicle" {print $2, $10, $13, $14}' > "$work/van_$ticks.txt"
done
[ "$(grep -c . "$work/van_20000.txt")" -eq 2 ] || fail "the omnibus and the van: $(cat "$work/van_20000.txt")"
for pair in "8000 12000" "16000 20000"; do
    set -- $pair
    if [ "$(awk '$2 == 7' "$work/van_$1.txt" | grep -c .)" -eq 2 ] && cmp -s "$work/van_$1.txt" "$work/van_$2.txt"; then
        fail "the omnibus and the post van block each other from tick $1 on: $(tr '\n' ' ' < "$work/van_$2.txt")"
    fi
done

"$tool" company "$work/none.mds" >/dev/null 2>&1
[ $? -eq 1 ] || fail "a missing game: not exit 1"
"$tool" company 2>/dev/null
[ $? -eq 2 ] || fail "no file: not exit 2"
finish
