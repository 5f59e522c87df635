#!/usr/bin/env bash
# A halt placed beside the end of a bridge that is pending in the same
# construction, as a player places it from the track dialog: the span
# could not be built over the halt's claim on its end piece, so Okay stays
# disabled and the status line says why, with nothing paid. Undo takes the
# halt back; Okay then builds and pays for the track and bridge at the
# price the dialog showed for them. On the first prepared map's x = 58
# crossing, after a first halt at 58 85 gave the company a station.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

{
    start_game_lines
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
    printf 'press UIF_ConstructTrains 21\nwait 1\ntile 58 85 left\nwait 2\npress UIF_ConstructTrains::Okay\nwait 2\n'
    printf 'press UIF_ConstructTrains 2\nwait 1\npress UIF_ConstructTrains 7\nwait 1\n'
    drag 58 86 58 93
    printf 'press UIF_ConstructTrains 16\nwait 1\n'
    drag 58 93 58 104
    printf 'press UIF_ConstructTrains 7\nwait 1\n'
    drag 58 104 58 108
    printf 'tile 60 60\nwait 2\ndump %s/laid.json\n' "$work"
    # The halt turned half round: its platform west of the track, its
    # northern end beside the bridge's southern end piece.
    printf 'press UIF_ConstructTrains 21\nwait 1\nkey space\nwait 1\nkey space\nwait 1\ntile 57 105 left\nwait 2\n'
    printf 'press UIF_ConstructTrains 7\nwait 1\ntile 60 60\nwait 2\ndump %s/halt.json\n' "$work"
    printf 'press UIF_ConstructTrains::Undo\nwait 2\ntile 60 60\nwait 2\ndump %s/undone.json\n' "$work"
    printf 'press UIF_ConstructTrains::Okay\nwait 2\ndump %s/built.json\nquit\n' "$work"
} > "$work/play.txt"
play_headless "$work/play.txt"
python_with_lib "$work" <<'PY' || fail "the bridge beside the pending halt is not refused and built as expected"
import json, re, sys
w = sys.argv[1]
from dumps import dump as d
okay = lambda n: [c["enabled"] for b in d(n)["button_captions"] if b["layout"] == "UIF_ConstructTrains"
                  for c in b["captions"] if c["text"] == "Okay"]
price = lambda n: int(re.fullmatch(r"Construction cost: \$([\d,]+)", d(n)["status_text"]).group(1).replace(",", ""))
assert okay("laid") == [True], okay("laid")
assert okay("halt") == [False], okay("halt")
assert d("halt")["status_text"] == "Bridge: both ends must be on land, away from stations.", d("halt")["status_text"]
assert d("halt")["money"] == d("laid")["money"]
assert okay("undone") == [True] and price("undone") == price("laid"), (okay("undone"), d("undone")["status_text"])
assert d("laid")["money"] - d("built")["money"] == price("laid"), (d("laid")["money"], d("built")["money"], price("laid"))
PY
finish
