#!/usr/bin/env bash
# Track laid with Shift held, as a player chains it: three clicks of the
# track tool with Shift lay two joined pieces, each its own undo entry, and
# the tool stays started from the last end; the same clicks without Shift
# lay one piece and start a new drag at the third. Headless, on the open
# land south of the first prepared map's town, from the company's first
# halt at 45 86.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# $1: the keys held, $2: the folder of the dumps. After the clicks the
# pointer rests two tiles on (the started drag previews to there); then
# Undo, and Undo again while it is offered.
script() {
    start_game_lines
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
    printf 'press UIF_ConstructTrains 21\nwait 1\ntile 45 86 left\nwait 2\npress UIF_ConstructTrains::Okay\nwait 2\n'
    printf 'press UIF_ConstructTrains 2\nwait 1\npress UIF_ConstructTrains 7\nwait 1\n'
    for y in 87 90 95; do printf 'tile 45 %s left%s\nwait 2\n' "$y" "$1"; done
    printf 'tile 45 97\nwait 2\ndump %s/clicked.json\n' "$2"
    printf 'press UIF_ConstructTrains::Undo\nwait 1\ntile 45 97\nwait 2\ndump %s/undone.json\nquit\n' "$2"
}

for held in plain shift; do
    mkdir -p "$work/$held"
    script "$([ $held = shift ] && echo ' shift')" "$work/$held" > "$work/$held.txt"
    play_headless "$work/$held.txt"
done

python3 - "$work" <<'PY' || fail "Shift did not chain the track pieces"
import json, re, sys
w = sys.argv[1]
d = lambda held, n: json.load(open("%s/%s/%s.json" % (w, held, n)))
def undo_offered(dump):
    return [c["enabled"] for b in dump["button_captions"] if b["layout"] == "UIF_ConstructTrains"
            for c in b["captions"] if c["text"] == "Undo"] == [True]
def cost(dump):
    m = re.match(r"Construction cost: \$([0-9,]+)$", dump["status_text"])
    assert m, dump["status_text"]
    return int(m.group(1).replace(",", ""))
# Whether Undo is still offered after one Undo: with Shift the first piece
# stays pending; without, the only piece is gone.
for held, pieces in (("plain", 1), ("shift", 2)):
    clicked, undone = d(held, "clicked"), d(held, "undone")
    assert undo_offered(clicked), (held, clicked["status_text"])
    assert undo_offered(undone) == (pieces > 1), (held, undone["status_text"])
    # The started drag previews from the third click's tile: its cost
    # counts every piece still pending.
    assert cost(undone) < cost(clicked), (held, clicked["status_text"], undone["status_text"])
# Nothing is paid before Okay.
assert d("shift", "clicked")["money"] == d("plain", "clicked")["money"]
# The chain lays 87 to 95; the plain clicks only 87 to 90.
assert cost(d("shift", "clicked")) > cost(d("plain", "clicked"))
PY
finish
