#!/usr/bin/env bash
# Two helicopters bound for one pad: on the air scenario's map a company
# builds a heliport (one pad) by Casosende and one by Caselina, buys two
# helicopters and sends both between them on the air scenario's schedule.
# Played headless in short legs, the two are never seen on one tile while
# both are out; the one behind is seen waiting beside a pad the other holds;
# both call at each heliport.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/scenario_play.sh"
prepared_data "$work/data"
schedule=$(scenario_schedule air_plane.txt)
{
    two_stations_two_vehicles 11 49 113 88 83 22
    echo "15 p0 SetScheduleCommand 1048577 $schedule"
    echo "15 p0 SetScheduleCommand 1048578 $schedule"
} > "$work/heli.cmds"
scenario_start "$work/data" 7 "$work/heli.cmds" 20
[ "$("$tool" station list "$work/leg.mds" | grep -c 'kind 11 .* owner 0')" = 2 ] || fail "the heliports:
$("$tool" station list "$work/leg.mds")"

scenario_legs "$work/data" 40 50 22 > "$work/seen"
[ "$(wc -l < "$work/seen")" = 80 ] || fail "two helicopters at each leg:
$(cat "$work/seen")"
shared=$(awk '$3 >= 2 {key = $1 " " $4 " " $5; if (key in at) print "leg " $1 " at " $4 " " $5; at[key] = 1}' "$work/seen")
[ -z "$shared" ] || fail "two helicopters on one tile: $shared"
# The one behind waits (state 7) beside the pad the other stands on.
awk '$3 == 7 {w[$1] = $4 " " $5} $3 == 3 || $3 == 17 {p[$1] = $4 " " $5}
     END {for (l in w) if (l in p) {split(w[l], a); split(p[l], b); d = (a[1] - b[1]) ^ 2 + (a[2] - b[2]) ^ 2
          if (d <= 2) found = 1} exit !found}' "$work/seen" || fail "no helicopter waited beside a held pad:
$(cat "$work/seen")"
# Each comes down at both heliports.
for id in 1048577 1048578; do
    for pad in "49 113" "88 83"; do
        grep -q "^[0-9]* $id \(3\|17\) $pad " "$work/seen" || fail "helicopter $id never came down at $pad"
    done
done
finish
