#!/usr/bin/env bash
# A click on a vehicle on a bridge, as a player makes it, headless: the bus
# line over the road bridge of the first prepared map (bridge_bus_line_lines)
# runs fast until its omnibus is on the bridge's deck, and the game is
# paused. The omnibus is drawn raised onto the deck, a tile's height above
# its tile, where the ground below is another cell: a click on its picture
# there opens its schedule, although the map cell under the pointer holds
# nothing of it. The same click once the omnibus has driven on opens
# nothing. The run's frames are fixed, so the omnibus stands on the same
# tile every time.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The omnibus's picture on the deck at 58 96, with the view centred on that
# tile (the tile's middle at the screen's middle, 512 384 at 1024 x 768):
# above and right of the middle, over the ground of a cell two rows back.
picture="520 336"
{
    start_game_lines
    # No news pop-up may cover the map.
    printf 'press UIF_Panel 11\nwait 2\npress UIF_AdditionalOptions 3\nwait 2\n'
    printf 'press UIF_Options 1\nwait 1\npress UIF_Options::Okay\nwait 2\n'
    bridge_bus_line_lines "$work/sent.json"
    printf 'press ControlBar 8\nwait 40\nkey p\nwait 2\ndump %s/paused.json\n' "$work"
    printf 'tile 58 96\nwait 2\nclick %s\nwait 3\ndump %s/clicked.json\n' "$picture" "$work"
    printf 'click 700 300 right\nwait 2\nkey p\nwait 20\nkey p\nwait 2\ndump %s/away.json\n' "$work"
    printf 'tile 58 96\nwait 2\nclick %s\nwait 3\ndump %s/missed.json\nquit\n' "$picture" "$work"
} > "$work/script.txt"
timeout "$timeout_s" "$game" --headless --data gamedata --input "$work/script.txt" > "$work/out" 2>&1 ||
    fail "the run ended with $?: $(tail -5 "$work/out")"

python3 - "$work" <<'PY' || fail "the click on the omnibus on the bridge is not as expected"
import json, sys
w = sys.argv[1]
d = lambda n: json.load(open("%s/%s.json" % (w, n)))
bus = lambda n: [v["at"] for v in d(n)["vehicle_list"] if v["owner"] == 0]
assert d("paused")["paused"] and bus("paused") == [[58, 96]], bus("paused")
clicked = d("clicked")
assert clicked["ingame_stack"] == ["Idle", "UIF_Schedule"], clicked["ingame_stack"]
# The editor holds the omnibus's own schedule: its consist shows it.
consist = [c for b in clicked["button_captions"] if b["layout"] == "UIF_Schedule"
           for c in b["captions"] if c["n"] == 2]
assert consist and consist[0]["icon"], consist
assert d("away")["paused"] and bus("away") != [[58, 96]], bus("away")
assert d("missed")["ingame_stack"] == ["Idle"], d("missed")["ingame_stack"]
PY
finish
