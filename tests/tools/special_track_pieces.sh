#!/usr/bin/env bash
# Every special track piece of the shipped data is built as a player builds
# it: the track dialog's piece buttons (the double slip, three-way switch,
# buffer stop, two curves and crossover among the switch, crossing and
# curve), a click on open land, a quarter turn with Space for one of them,
# and Okay. The dump lists each piece where it was clicked, the company's,
# laid by the workers, and the company paid for them.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# Button of the horse track page, piece type, tile and quarter turns; the
# tool keeps its turn from one piece to the next.
pieces="9 0 80 44 0
10 1 83 44 0
11 2 86 44 0
12 3 89 44 1
13 4 80 47 1
14 5 83 47 0
15 6 89 47 2"

{
    start_game_lines
    printf 'wait 2\ndump %s/start.json\npress UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n' "$work"
    # Each piece laid out, then bought on its own.
    while read -r button type x y turns; do
        printf 'press UIF_ConstructTrains %s\nwait 1\ntile %s %s\nwait 1\n' "$button" "$x" "$y"
        for _ in $(seq 1 "$turns"); do printf 'key space\nwait 1\n'; done
        printf 'down left\nwait 1\nup left\nwait 2\ndump %s/pending_%s.json\n' "$work" "$type"
        printf 'press UIF_ConstructTrains::Okay\nwait 2\n'
    done <<< "$pieces"
    printf 'wait 200\ndump %s/built.json\nquit\n' "$work"
} > "$work/pieces.txt"
play_headless "$work/pieces.txt"

python3 - "$work" "$pieces" <<'PY' || fail "the pieces were not built as clicked"
import json, sys
work, pieces = sys.argv[1], [list(map(int, l.split())) for l in sys.argv[2].splitlines()]
d = lambda n: json.load(open("%s/%s.json" % (work, n)))
start, built = d("start"), d("built")
player = built["local_player"]
def laid(dump):
    return {(p["type"], p["rotation"], tuple(p["at"])): p for p in dump["special_tracks"] if p["owner"] == player}
# The rotations each piece has of its own.
rotations = {0: 4, 1: 2, 2: 2, 3: 4, 4: 4, 5: 2, 6: 2}
turned = 0
for button, kind, x, y, turns in pieces:
    turned += turns
    # Laid out first as pending work, then bought and laid by the workers.
    pending = d("pending_%d" % kind)
    for name, dump in (("pending", pending), ("built", built)):
        p = laid(dump).get((kind, turned % rotations[kind], (x, y)))
        assert p, (name, kind, x, y, dump["special_tracks"], dump["status_text"])
        assert p["pending"] == (name == "pending"), (name, p)
assert len(laid(built)) == len(pieces), built["special_tracks"]
assert built["money"] < start["money"], (built["money"], start["money"])
PY
finish
