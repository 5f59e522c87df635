#!/usr/bin/env bash
# The road dialog's counterpart of a halt beside a pending bridge's end: a
# bus stop placed, in the same construction, where its lane meets the end
# of a pending road bridge. A road stop claims only its own lane cells, so
# the bridge's end stays free and both are built together: Okay stays
# enabled, the company pays the price the dialog showed, and the road runs
# over the bridge into the stop's lane. On the first prepared map's x = 58
# crossing, after a first stop at 58 86 gave the company a station.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

{
    start_game_lines
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 1\nwait 2\n'
    printf 'press UIF_ConstructTrucks 10\nwait 1\ntile 58 86 left\nwait 2\npress UIF_ConstructTrucks::Okay\nwait 2\n'
    printf 'press UIF_ConstructTrucks 4\nwait 1\n'
    drag 58 88 58 92
    printf 'press UIF_ConstructTrucks 5\nwait 1\n'
    drag 58 93 58 104
    # The stop turned half round: its lane along x = 58 from 58 105, where
    # it meets the bridge's southern end piece.
    printf 'press UIF_ConstructTrucks 10\nwait 1\nkey space\nwait 1\nkey space\nwait 1\ntile 57 105 left\nwait 2\n'
    printf 'press UIF_ConstructTrucks 4\nwait 1\ntile 60 60\nwait 2\ndump %s/stop.json\n' "$work"
    printf 'press UIF_ConstructTrucks::Okay\nwait 200\ndump %s/built.json\n' "$work"
    save_game_lines Bridge
    printf 'quit\n'
} > "$work/play.txt"
play_headless "$work/play.txt"
python_with_lib "$work" <<'PY' || fail "the stop beside the pending road bridge is not built with it"
import json, re, sys
w = sys.argv[1]
from dumps import dump as d
okay = [c["enabled"] for b in d("stop")["button_captions"] if b["layout"] == "UIF_ConstructTrucks"
        for c in b["captions"] if c["text"] == "Okay"]
assert okay == [True], okay
price = int(re.fullmatch(r"Construction cost: \$([\d,]+)", d("stop")["status_text"]).group(1).replace(",", ""))
assert d("stop")["money"] - d("built")["money"] == price, (d("stop")["money"], d("built")["money"], price)
assert d("built")["companies"][0]["stations"] == 2, d("built")["companies"]
PY
save=$(ls "$work"/data/marrowdale/save/Bridge*.mds 2> /dev/null | head -1)
[ -n "$save" ] || { fail "the game was not saved"; finish; }
"$tool" station list "$save" | grep -q ' at 57 105 owner 0 ' || fail "no stop at 57 105: $("$tool" station list "$save")"
way=$("$tool" route "$save" 58 88 58 105 --mode road | tail -1)
[[ "$way" == cost* ]] || fail "no road from 58 88 over the bridge into the stop's lane: $way"
finish
