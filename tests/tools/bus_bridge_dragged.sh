#!/usr/bin/env bash
# A bus line over a road bridge on the first prepared map, built from the
# screen as a player builds it: a stop south of Fenaenach at 58 86 and one
# by Roszell at 57 106 (turned with the space bar to face the first), a
# road from the first stop's end to 58 92, a road bridge dragged across the
# water from 58 93, the tile after that road's end, to 58 104, and the road
# from the bridge's far end to the second stop, all confirmed together. An
# omnibus scheduled between the stops is accepted and, once the workers are
# done, drives to and fro between the stops over the bridge.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# $1: the folder of the dumps.
script() {
    start_game_lines
    bridge_bus_line_lines "$1/sent.json" "$1/built.json"
    printf 'press ControlBar 8\n'
    dumps_every "$1" 40 20 running
    echo quit
}

script "$work" > "$work/script.txt"
play_headless "$work/script.txt"

python_with_lib "$work" <<'PY' || fail "the omnibus did not cross the bridge dragged on from the road's end"
import json, sys
w = sys.argv[1]
from dumps import dump as d
from dumps import own_company as own
built = own("built")
assert built["stations"] == 2, built
sent = d("sent")
assert sent["message_box"] is None, (sent["message_box"], sent["status_text"])
from dumps import own_vehicles as mine
assert len(mine("sent")) == 1 and mine("sent")[0]["stops"] == 2, mine("sent")
# The omnibus drives to and fro between the stops: on the road before the
# bridge, over the deck and at the far stop.
seen = {tuple(v["at"]) for i in range(1, 41) for v in mine("running_%d" % i)}
assert any(x == 58 and 88 <= y <= 92 for x, y in seen), sorted(seen)
assert len({y for x, y in seen if x == 58 and 94 <= y <= 103}) >= 3, sorted(seen)
assert seen & {(58, 106), (58, 107)}, sorted(seen)
PY
finish
