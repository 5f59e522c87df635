#!/usr/bin/env bash
# A train coming into a two-platform station follows the way the station's
# layout gives its platform. On the rail scenario's map a company builds a
# halt at the east edge of Casemont and a two-platform station at the west
# edge of Palebrin, joins them by the rail scenario's track (which comes
# into the station's first platform from the north) and runs a tank engine
# between them on the rail scenario's schedule. With a layout whose way in
# to the first platform runs from its north end three tiles down and ends
# there, the train is seen standing at that way's end each time it calls;
# with the shipped layout, which gives no way, at the platform's far end.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/scenario_play.sh"
# The shipped two-platform station (layout 11) with a way in to platform 1.
awk '/^STATION_DESC_BEGIN 11$/, /^STATION_DESC_END$/' gamedata/station_config.txt |
    sed 's/^STATION_DESC_END$/ROUTE 0 2 0 0 4 0 0 3 4 0\nSTATION_DESC_END/' > "$work/layout.txt"
grep -q '^ROUTE 0 ' "$work/layout.txt" || { fail "no layout 11 in station_config.txt"; finish; }
prepared_data "$work/routed" "$work/layout.txt"
prepared_data "$work/shipped"
schedule=$(scenario_schedule rail_train.txt)
cat > "$work/train.cmds" <<CMDS
5 p0 BuildStationCommand 60 80 0 3 0 0
5 p0 BuildStationCommand 78 83 0 4 0 0
8 p0 TrackRouteCommand 60 79 60 77 1 0 0
8 p0 TrackRouteCommand 60 77 78 77 1 0 0
8 p0 TrackRouteCommand 78 77 78 82 1 0 0
10 p0 BuyVehicleCommand 8 0 0 1
15 p0 SetScheduleCommand 1048577 $schedule
CMDS

# The tiles the train's head stands on while it stops at the station.
stops_at() { # data folder
    scenario_start "$1" 2 "$work/train.cmds" 20
    scenario_legs "$1" 25 200 8 | awk '($3 == 3 || $3 == 4 || $3 == 5 || $3 == 17) && $4 == 78 {print $4, $5}' |
        sort -u
}
[ "$(stops_at "$work/routed")" = "78 86" ] || fail "with the layout's way the train stands at:
$(stops_at "$work/routed")"
[ "$(stops_at "$work/shipped")" = "78 88" ] || fail "with the shipped layout the train stands at:
$(stops_at "$work/shipped")"
finish
