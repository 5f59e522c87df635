#!/usr/bin/env bash
# A halt turned half round on the company's own track is built as one
# facing the other way: its first cell is then its platform, not its track,
# and the construction dialog used to refuse it ("A new station must stand
# on your track"), although its track lay on the track just laid. Headless:
# the rail line of rail_line_lines with the second halt turned; it is paid
# for, and the steam engine runs to it.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

{
    start_game_lines
    rail_line_lines "$work/sent.json" turned
    for i in 1 2 3 4 5 6; do printf 'wait 100\ndump %s/run%s.json\n' "$work" "$i"; done
    echo quit
} > "$work/script.txt"
play_headless "$work/script.txt"

python_with_lib "$work" <<'PY' || fail "the turned halt was not built and served"
import json, sys
w = sys.argv[1]
from dumps import dump as d
sent = d("sent")
assert sent["message_box"] is None, sent["message_box"]
assert sent["companies"][0]["stations"] == 2, sent["companies"][0]
train = [v for v in sent["vehicle_list"] if v["owner"] == 0]
assert len(train) == 1 and train[0]["stops"] == 2, train
# The turned halt's track runs along x = 45 from 93 to 96.
ys = [v["at"][1] for i in range(1, 7) for v in d("run%d" % i)["vehicle_list"] if v["owner"] == 0]
assert max(ys) >= 93, ys
PY
finish
