#!/usr/bin/env bash
# The road scenario plays headless from its map line: the company's two bus
# stops stand, its omnibus runs between them rather than waiting blocked,
# its fares are booked as income, and its money is the start money plus
# the sum of this year's bookings. A post van on the same stops runs with
# the omnibus without either blocking the other for good.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"
scenario=gamedata/scenarios/road_bus.txt

options=$(sed -n '1s/^# map: //p' "$scenario")
[ -n "$options" ] || { fail "the scenario has no map line"; finish; }
# shellcheck disable=SC2086
"$game" --headless --new $options --script "$scenario" --ticks 8000 --save "$work/s.mds" >/dev/null 2>&1 ||
    { fail "headless game: exit $?"; finish; }

[ "$("$tool" station list "$work/s.mds" | grep -c 'owner 0')" -eq 2 ] || fail "the company's stops:
$("$tool" station list "$work/s.mds")"
vehicles=$("$tool" vehicle list "$work/s.mds")
echo "$vehicles" | grep -q 'owner 0 state \(2\|3\|4\|5\|17\) ' || fail "the omnibus does not run:
$vehicles"

out=$("$tool" company "$work/s.mds") || fail "company: exit $?"
money=$(echo "$out" | sed -n 's/^player 0 money \(-\?[0-9]*\) loan 0$/\1/p')
sum=$(echo "$out" | awk '/^player 0 /{p=1; next} /^player /{p=0} p && $1 == "sum" {print $2}')
[ -n "$money" ] && [ -n "$sum" ] || fail "company printed:
$out"
start_money=$("$tool" db get gamedata/config/MDConfig.gen GlobalConstants 0 StartingMoney)
[ "$((start_money + sum))" = "$money" ] || fail "money $money is not the start money and the bookings ($sum)"
income=$(echo "$out" | awk '/^player 0 /{p=1; next} /^player /{p=0} p && $1 == "income" {print $2}')
[ "${income:-0}" -gt 0 ] || fail "the omnibus earned nothing:
$out"
echo "$out" | grep -qx "  purchases $("$tool" db get gamedata/config/MDConfig.gen Vehicle 0 PurchasePrice)" || fail "the omnibus is not booked as a purchase:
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
stop_bytes() {
    local id
    id=$("$tool" station list "$mission" | awk -v x="$1" -v y="$2" '$1 == "station" && $6 == x && $7 == y {print $2}')
    id=${id:-0}
    echo "$((id & 255)) $(((id >> 8) & 255)) $(((id >> 16) & 255)) $(((id >> 24) & 255))"
}
sed -n 's/^15 p0 SetScheduleCommand 1048577 /1 p0 SetScheduleCommand '"${van:-0}"' /p' gamedata/scenarios/road_mail.txt |
    sed "s/ 25 1 8 0 / $(stop_bytes 96 38) /; s/ 48 0 8 0 / $(stop_bytes 103 66) /" > "$work/van_line.txt"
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
