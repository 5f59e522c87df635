#!/usr/bin/env bash
# A click on a vehicle on a bridge, as a player makes it, headless: the bus
# line over the road bridge of the first prepared map (bridge_bus_line_lines)
# and the rail line over its track bridge (bridge_train_line_lines) each run
# fast until the omnibus or the steam engine is on the bridge's deck, and
# the game is paused. The vehicle is drawn raised onto the deck, a tile's
# height above its tile, where the ground below is another cell that holds
# nothing of it: a click on its picture there opens its schedule. The same
# click once the vehicle has driven on opens nothing. The runs' frames are
# fixed, so the vehicle stands on the same tile every time.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# Per line: the script lines that build it, the frames it runs before the
# pause, the vehicle's tile then, and its picture with the view centred on
# that tile (the tile's middle at the screen's middle, 512 384 at
# 1024 x 768): the omnibus above and right of the middle, over a cell two
# rows back; the engine above and left, over a cell a row and two columns
# back.
cases="bus bridge_bus_line_lines 40 58 96 520 336
train bridge_train_line_lines 35 85 47 476 334"

while read -r name lines frames x y px py; do
    mkdir -p "$work/$name"
    {
        start_game_lines
        # No news pop-up may cover the map.
        printf 'press UIF_Panel 11\nwait 2\npress UIF_AdditionalOptions 3\nwait 2\n'
        printf 'press UIF_Options 1\nwait 1\npress UIF_Options::Okay\nwait 2\n'
        "$lines" "$work/$name/sent.json"
        printf 'press ControlBar 8\nwait %s\nkey p\nwait 2\ndump %s/paused.json\n' "$frames" "$work/$name"
        printf 'tile %s %s\nwait 2\nclick %s %s\nwait 3\ndump %s/clicked.json\n' "$x" "$y" "$px" "$py" "$work/$name"
        printf 'click 700 600 right\nwait 2\nkey p\nwait 30\nkey p\nwait 2\ndump %s/away.json\n' "$work/$name"
        printf 'tile %s %s\nwait 2\nclick %s %s\nwait 3\ndump %s/missed.json\nquit\n' "$x" "$y" "$px" "$py" "$work/$name"
    } > "$work/$name.txt"
    play_headless "$work/$name.txt"
    python3 - "$work/$name" "$x" "$y" <<'PY' || fail "the click on the $name on the bridge is not as expected"
import json, sys
w, at = sys.argv[1], [int(sys.argv[2]), int(sys.argv[3])]
d = lambda n: json.load(open("%s/%s.json" % (w, n)))
own = lambda n: [v for v in d(n)["vehicle_list"] if v["owner"] == 0]
sent = own("sent")
assert d("sent")["message_box"] is None and len(sent) == 1 and sent[0]["stops"] == 2, (d("sent"), sent)
assert d("paused")["paused"] and [v["at"] for v in own("paused")] == [at], own("paused")
clicked = d("clicked")
assert clicked["ingame_stack"] == ["Idle", "UIF_Schedule"], clicked["ingame_stack"]
# The editor holds the vehicle's own schedule: its consist shows it.
consist = [c for b in clicked["button_captions"] if b["layout"] == "UIF_Schedule"
           for c in b["captions"] if c["n"] == 2]
assert consist and consist[0]["icon"], consist
assert d("away")["paused"] and [v["at"] for v in own("away")] != [at], own("away")
assert d("missed")["ingame_stack"] == ["Idle"], d("missed")["ingame_stack"]
PY
done <<< "$cases"
finish
