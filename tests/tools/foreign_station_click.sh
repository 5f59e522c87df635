#!/usr/bin/env bash
# A click on another company's station, as a player makes it: a game of the
# first prepared map with one computer company runs fast until that company
# has built its stations, and is saved. Loaded from the main menu, the
# pointer resting on one of its stations names it in the tooltip (the map
# picks the station there), and a click on it, plain or with Shift, opens
# nothing: neither a schedule nor the renaming window, which are for the
# company's own stations.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
saves="$work/data/marrowdale/save"

{
    start_game_lines | sed 's/^press FE_EndlessOpponent::Okay$/press FE_EndlessOpponent::One\n&/'
    printf 'press ControlBar 8\nwait 500\n'
    save_game_lines Rivals
    printf 'quit\n'
} > "$work/rivals.txt"
play_headless "$work/rivals.txt"
# The game kept for the next start is not the one to load.
rm -f "$saves"/lastsave_*
save=$(ls "$saves"/Rivals*.mds 2> /dev/null | head -1)
[ -n "$save" ] || { fail "the game was not saved: $(ls "$saves")"; finish; }
# The computer company's stations: the cells around each one's origin that
# the pointer finds it on (its origin may lie where it meets its way).
"$tool" station list "$save" | awk '$1 == "station" && $9 == 1 {print $6, $7, $10}' > "$work/theirs"
[ -s "$work/theirs" ] || { fail "the computer company built no station: $("$tool" station list "$save")"; finish; }
load_lines() { printf 'wait 2\npress FE_Main::Load\nwait 2\npress FE_Load 1\npress FE_Load::Load\nwait 3\n'; }
mkdir -p "$work/hover"
{
    load_lines
    while read -r sx sy _; do
        for dy in -1 0 1; do
            for dx in -1 0 1; do
                printf 'tile %s %s\nwait 25\ndump %s/hover/%s_%s.json\n' $((sx + dx)) $((sy + dy)) "$work" $((sx + dx)) $((sy + dy))
            done
        done
    done < "$work/theirs"
    printf 'quit\n'
} > "$work/hover.txt"
play_headless "$work/hover.txt"
read -r x y name < <(python3 - "$work" <<'PY'
import json, os, sys
w = sys.argv[1]
for line in open(w + "/theirs"):
    sx, sy, name = line.split(None, 2)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            x, y = int(sx) + dx, int(sy) + dy
            tip = json.load(open("%s/hover/%d_%d.json" % (w, x, y)))["tooltip"] or ""
            if tip.split("\n")[1:2] == [name.strip()]:
                print(x, y, name.strip())
                sys.exit(0)
PY
)
[ -n "${x:-}" ] || { fail "no cell shows the computer company's station: $(cat "$work/theirs")"; finish; }

{
    load_lines
    for held in plain shift; do
        keys=""
        [ "$held" = shift ] && keys=" shift"
        printf 'tile %s %s left%s\nwait 3\ndump %s/%s.json\nclick 700 300 right\nwait 2\n' "$x" "$y" "$keys" "$work" "$held"
    done
    printf 'quit\n'
} > "$work/click.txt"
play_headless "$work/click.txt"
python_with_lib "$work" <<'PY' || fail "the click on the other company's station $name at $x $y is not ignored"
import json, sys
w = sys.argv[1]
from dumps import dump as d
for held in ("plain", "shift"):
    dump = d(held)
    assert dump["ingame_stack"] == ["Idle"], (held, dump["ingame_stack"])
    assert dump["message_box"] is None, (held, dump["message_box"])
PY
finish
