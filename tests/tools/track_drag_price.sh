#!/usr/bin/env bash
# The track tool's drag tells in the status line what Okay then takes: a
# stretch dragged from the company's first halt on the first prepared map
# is priced while the pointer rests at its end, laid as pending work for
# nothing, and Okay takes the price the line told.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

{
    start_game_lines
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
    printf 'press UIF_ConstructTrains 21\nwait 1\ntile 45 86 left\nwait 2\npress UIF_ConstructTrains::Okay\nwait 2\n'
    printf 'press UIF_ConstructTrains 2\nwait 1\npress UIF_ConstructTrains 7\nwait 1\n'
    printf 'dump %s/before.json\n' "$work"
    printf 'tile 45 87 left\nwait 2\ntile 45 95\nwait 2\ndump %s/priced.json\n' "$work"
    printf 'tile 45 95 left\nwait 2\ndump %s/pending.json\n' "$work"
    printf 'press UIF_ConstructTrains::Okay\nwait 2\ndump %s/paid.json\nquit\n' "$work"
} > "$work/drag.txt"
play_headless "$work/drag.txt"

python3 - "$work" <<'PY' || fail "Okay did not take the price the drag told"
import json, re, sys
d = lambda n: json.load(open("%s/%s.json" % (sys.argv[1], n)))
before, priced, pending, paid = d("before"), d("priced"), d("pending"), d("paid")
m = re.match(r"Construction cost: \$([0-9,]+)$", priced["status_text"])
assert m, priced["status_text"]
price = int(m.group(1).replace(",", ""))
assert price > 0, priced["status_text"]
assert pending["money"] == before["money"], (pending["money"], before["money"])
assert before["money"] - paid["money"] == price, (before["money"], paid["money"], price)
PY
finish
