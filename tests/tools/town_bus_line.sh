#!/usr/bin/env bash
# A bus line between two neighbouring towns of the first prepared map,
# built from the screen as a player builds it: a bus stop on open land
# south of Fenaenach and one north of Joreustadt (turned with the space
# bar, so that the ends the buses drive in by face each other), paid for;
# then roads laid up to the stops' ends, from the towns' roads and between
# the stops. An omnibus scheduled over both stops with its one passenger
# place (its coach) is accepted (each stop is entered from a road laid
# after it). Over the next months the omnibus drives between the towns and the line
# earns: the company books income and the schedule's result is above
# nothing.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# $1: the folder of the dumps. The stops' lanes run along x = 48 at
# y 85-86 and 95-96; the towns' roads end at 48 83 and 48 98.
script() {
    town_bus_line_lines "$1/sent.json" "$1/built.json"
    printf 'press ControlBar 8\n'
    dumps_every "$1" 10 100 running
    echo quit
}

script "$work" > "$work/script.txt"
play_headless "$work/script.txt"

python_with_lib "$work" <<'PY' || fail "the bus line between the towns did not go as a player expects"
import json, sys
w = sys.argv[1]
from dumps import dump as d
from dumps import own_company as own
assert own("built")["stations"] == 2, own("built")
sent = d("sent")
assert sent["message_box"] is None, (sent["message_box"], sent["status_text"])
from dumps import own_vehicles as mine
assert len(mine("sent")) == 1 and mine("sent")[0]["stops"] == 2, mine("sent")
# Passengers, shared along the line: the coach's place at both stops.
assert mine("sent")[0]["cargo"] == [[998], [998]], mine("sent")
seen = set()
for i in range(1, 11):
    seen |= {tuple(v["at"]) for v in mine("running_%d" % i)}
for name, tiles in {"Fenaenach's": {(48, 85), (48, 86)}, "Joreustadt's": {(48, 95), (48, 96)}}.items():
    assert seen & tiles, (name, sorted(seen))
last = d("running_10")
date = last["date"]
assert (date["year"], date["month"]) >= (1850, 3), date
assert own("running_10")["income"] > 0, own("running_10")
assert mine("running_10")[0]["profit"] > 0, mine("running_10")
PY
finish
