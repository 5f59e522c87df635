#!/usr/bin/env bash
# Town cars caught with buses in a deadlock: on the road scenario's map a
# company builds its two bus stops in the towns' streets and sends eight
# omnibuses between them, one every 40 ticks, into the towns' own traffic.
# Over a game year the deadlock resolution takes town cars caught in a
# cycle with the buses off the road (the game's log tells each), and the
# buses move on: every one is seen heading for each of its stops in turn
# at the save points of the year, and none stands blocked at the last two.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/scenario_play.sh"
prepared_data "$work/data"
schedule=$(scenario_schedule road_bus.txt)
{
    grep 'BuildStationCommand' gamedata/scenarios/road_bus.txt
    for bus in 1 2 3 4 5 6 7 8; do
        echo "10 p0 BuyVehicleCommand 0 0 0 1"
        echo "$((15 + 40 * bus)) p0 SetScheduleCommand $((1048576 + bus)) $schedule"
    done
} > "$work/buses.cmds"
scenario_start "$work/data" 5 "$work/buses.cmds" 400
scenario_legs "$work/data" 12 3000 0 > "$work/seen"
# The log of the whole year, played again in one run.
"$game" --headless --data "$work/data" --new --generate 128 --seed 5 --script "$work/buses.cmds" --ticks 36400 \
    > "$work/year.log" 2>&1 || fail "the year: exit $?"
grep -q '^deadlock: the town car at [0-9]* [0-9]* is taken off the road' "$work/year.log" ||
    fail "no town car was taken off the road: $(grep -c . "$work/year.log") lines of log"
[ "$(awk '{print $2}' "$work/seen" | sort -u | wc -l)" = 8 ] || fail "eight buses:
$(cat "$work/seen")"
for bus in $(awk '{print $2}' "$work/seen" | sort -u); do
    [ "$(awk -v b="$bus" '$2 == b {print $6}' "$work/seen" | sort -u | wc -l)" = 2 ] ||
        fail "bus $bus did not head for both stops: $(grep " $bus " "$work/seen" | tr '\n' ';')"
done
stuck=$(awk '$1 >= 11 && $3 == 7 {print $1, $2}' "$work/seen" | awk '{n[$2]++} END {for (b in n) if (n[b] == 2) print b}')
[ -z "$stuck" ] || fail "buses blocked at both of the last save points: $stuck"
finish
