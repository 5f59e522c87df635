#!/usr/bin/env bash
# A new player's first bus line on the first prepared map, built from the
# screen: two bus stops beside the town roads of Fenaenach, paid; an
# omnibus bought and its schedule clicked on the two stops and sent, which
# the schedule accepts (each stop is reached from the road in front of it,
# not only left onto it); the omnibus then drives to both stops and stands
# at each. (Its fares are not checked: passengers ride between towns, and
# the first map's towns have no road between them until the player builds
# one, as town_bus_line.sh does.)
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# $1: the folder of the dumps. The stops stand beside the town's roads at
# 40 76 (the road leaves it at 40 78) and at 50 72.
script() {
    start_game_lines
    town_bus_stops_lines
    printf 'click 700 300 right\nwait 1\ndump %s/stops.json\n' "$1"
    printf 'press UIF_Panel 2\nwait 1\npress UIF_PreBuyVehicle 1\nwait 2\npress UIF_BuyVehicle 47\nwait 1\n'
    printf 'press UIF_BuyVehicle 45\nwait 2\npress UIF_BuyVehicle::Close\nwait 1\nclick 700 300 right\nwait 1\n'
    printf 'press UIF_Panel 3\nwait 1\npress UIF_PreSchedule 1\nwait 1\npress UIF_Schedule 124\nwait 1\n'
    click_tile 40 76
    printf 'dump %s/first.json\n' "$1"
    click_tile 50 72
    printf 'dump %s/second.json\n' "$1"
    load_and_send "$1/sent.json"
    printf 'press ControlBar 8\n'
    dumps_every "$1" 24 80 running
    echo quit
}

script "$work" > "$work/script.txt"
play_headless "$work/script.txt"

python_with_lib "$work" <<'PY' || fail "the bus line did not go as a new player expects"
import json, sys
w = sys.argv[1]
from dumps import dump as d
from dumps import own_company as own
assert own("stops")["stations"] == 2, own("stops")
for n in ("first", "second", "sent"):
    assert d(n)["message_box"] is None, (n, d(n)["message_box"], d(n)["status_text"])
sent = d("sent")
mine = [v for v in sent["vehicle_list"] if v["owner"] == 0]
assert len(mine) == 1 and mine[0]["stops"] == 2, mine
# Where the omnibus stands over the next months: at each stop on the way.
seen = set()
for i in range(1, 25):
    for v in d("running_%d" % i)["vehicle_list"]:
        if v["owner"] == 0:
            seen.add(tuple(v["at"]))
stops = {"40 76": {(40, 76), (40, 77)}, "50 72": {(50, 72), (50, 73)}}
for name, tiles in stops.items():
    assert seen & tiles, (name, sorted(seen))
PY
finish
