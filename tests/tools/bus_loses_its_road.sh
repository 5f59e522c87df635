#!/usr/bin/env bash
# A player's bus line loses a piece of its road: the town_bus_line.sh line
# between Fenaenach and Joreustadt on the first prepared map, its omnibus
# sent, and right after the area demolition takes the road tile 48 90
# between the stops. The omnibus never drives onto the missing tile: it
# stops before the gap, finds no other way and stands there; resting the
# pointer on it, the player reads why in its tooltip; the road it stands on
# cannot be demolished under it. Once the road tile is laid again, the
# omnibus finds its way, the notice is gone and it drives on over the
# mended tile.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The pointer on each tile of the stops' lanes and on the tile before the
# gap, a dump on each.
look_tiles="85 86 89 95 96"
look_at_stops() {
    for y in $look_tiles; do
        printf 'tile 48 %s\nwait 25\ndump %s/%s_%s.json\n' "$y" "$1" "$2" "$y"
    done
}

# $1: the folder of the dumps.
script() {
    town_bus_line_lines "$1/sent.json"
    # The road between the stops is cut before the omnibus leaves.
    printf 'press UIF_Panel 10\nwait 1\n'
    drag 48 90 48 90
    printf 'click 700 300 right\nwait 2\ndump %s/cut.json\n' "$1"
    dumps_every "$1" 16 50 gap
    look_at_stops "$1" stuck
    # The tile the omnibus stands on is not taken from under it.
    printf 'dump %s/standing.json\npress UIF_Panel 10\nwait 1\n' "$1"
    drag 48 89 48 89
    printf 'click 700 300 right\nwait 2\ndump %s/kept.json\n' "$1"
    # The tile laid again.
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 1\nwait 2\npress UIF_ConstructTrucks 4\nwait 1\n'
    drag 48 89 48 91
    printf 'press UIF_ConstructTrucks::Okay\nwait 2\nclick 700 300 right\nwait 1\ndump %s/mended.json\n' "$1"
    dumps_every "$1" 12 100 after
    echo quit
}

script "$work" > "$work/script.txt"
play_headless "$work/script.txt"

python_with_lib "$work" $look_tiles <<'PY' || fail "the omnibus did not stand before the gap as expected"
import json, sys
w, stops = sys.argv[1], [int(y) for y in sys.argv[2:]]
from dumps import dump as d
from dumps import own_vehicles as mine
notice = "No route to the next stop!"
sent = d("sent")
assert sent["message_box"] is None, (sent["message_box"], sent["status_text"])
assert len(mine("sent")) == 1 and mine("sent")[0]["stops"] == 2, mine("sent")
# Cut: the company pays for the removal of its road.
assert d("cut")["money"] < sent["money"], (d("cut")["money"], sent["money"])
# Bound south from 48 85, the omnibus never reaches the missing tile: it
# comes to stand on 48 89 before it. The pointer on it tells why, on the
# other tiles (the stops) the notice shows nowhere.
seen = [tuple(mine("gap_%d" % i)[0]["at"]) for i in range(1, 17)]
assert all(x == 48 and y < 90 for x, y in seen), seen
bus = mine("stuck_%d" % stops[0])[0]
at = tuple(bus["at"])
assert at == (48, 89), bus
for y in stops:
    tip = d("stuck_%d" % y)["tooltip"] or ""
    assert (notice in tip) == (at == (48, y)), (y, at, tip)
assert all(mine("stuck_%d" % y)[0].get("no_route") for y in stops), bus
# Asked to demolish the road under the standing omnibus, the company pays
# nothing and the omnibus stays where it is.
assert d("kept")["money"] == d("standing")["money"], (d("kept")["money"], d("standing")["money"])
assert tuple(mine("kept")[0]["at"]) == at, mine("kept")[0]
# Mended: the notice goes and the omnibus drives on over the tile laid again.
after = [mine("after_%d" % i)[0] for i in range(1, 13)]
assert not after[-1]["no_route"], after[-1]
assert any(v["at"][0] == 48 and v["at"][1] > 90 for v in after), [v["at"] for v in after]
PY
finish
