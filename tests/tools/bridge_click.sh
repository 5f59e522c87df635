#!/usr/bin/env bash
# A click on a vehicle on a bridge, as a player makes it, headless: the bus
# line over the road bridge of the first prepared map (bridge_bus_line_lines)
# and the rail line over its track bridge (bridge_train_line_lines) each run
# fast until the omnibus or the steam engine is on the bridge's deck, and
# the game is paused. The vehicle is drawn raised onto the deck, a tile's
# height above its tile, where the ground below is another cell that holds
# nothing of it: a click on its picture there opens its schedule. The same
# click once the vehicle has driven on opens nothing. The runs' frames are
# fixed, so the vehicle stands on the same tile every time, also in the
# window: there the train's case is played again and its pictures checked.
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

# A case's script: $1 the folder of its dumps, then the case's fields; with
# "shots" after them, screenshots too (named as the dumps) for a windowed
# run: the vehicle on the deck, the window its click opened, the deck once
# the vehicle has gone.
case_script() {
    local dir="$1" lines="$2" frames="$3" x="$4" y="$5" px="$6" py="$7" shots="${8:-}"
    shot() { [ -n "$shots" ] && printf 'screenshot %s/%s.png\n' "$dir" "$1"; return 0; }
    start_game_lines
    # No news pop-up may cover the map.
    pop_ups_off_lines
    "$lines" "$dir/sent.json"
    printf 'press ControlBar 8\nwait %s\nkey p\nwait 2\ndump %s/paused.json\n' "$frames" "$dir"
    printf 'tile %s %s\nwait 2\n' "$x" "$y"
    shot paused
    printf 'click %s %s\nwait 3\ndump %s/clicked.json\n' "$px" "$py" "$dir"
    shot clicked
    printf 'click 700 600 right\nwait 2\nkey p\nwait 30\nkey p\nwait 2\ndump %s/away.json\n' "$dir"
    printf 'tile %s %s\nwait 2\n' "$x" "$y"
    shot away
    printf 'click %s %s\nwait 3\ndump %s/missed.json\nquit\n' "$px" "$py" "$dir"
}

check_case() {
    python_with_lib "$1" "$2" "$3" <<'PY' || fail "the click on the $4 on the bridge is not as expected"
import json, sys
w, at = sys.argv[1], [int(sys.argv[2]), int(sys.argv[3])]
from dumps import dump as d
from dumps import own_vehicles as own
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

}

while read -r name lines frames x y px py; do
    mkdir -p "$work/$name"
    case_script "$work/$name" "$lines" "$frames" "$x" "$y" "$px" "$py" > "$work/$name.txt"
    play_headless "$work/$name.txt"
    check_case "$work/$name" "$x" "$y" "$name"
done <<< "$cases"

# The train's case once more under a virtual display, which runs the same
# frames: the dumps say the same, and the pictures show the engine drawn on
# the deck where the click lands, gone from there afterwards, and the click
# opening the schedule window over the map.
if ! pictures_wanted bridge_click; then
    finish
fi
suppress_display_leaks
read -r name lines frames x y px py <<< "$(sed -n 2p <<< "$cases")"
mkdir -p "$work/shots"
case_script "$work/shots" "$lines" "$frames" "$x" "$y" "$px" "$py" shots > "$work/shots.txt"
timeout "$timeout_s" "$on_display" "$game" --windowed --data gamedata --input "$work/shots.txt" \
    > "$work/out" 2>&1 || fail "the windowed game ended with $?: $(tail -5 "$work/out")"
check_case "$work/shots" "$x" "$y" "$name, windowed,"
python_with_lib "$work/shots" "$px" "$py" <<'PY' || fail "the pictures do not show the click on the train on the bridge"
import sys
from pictures import bluish, changed, grid, read_rows
w, px, py = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
shot = lambda n: read_rows("%s/%s.png" % (w, n))[2]
paused, clicked, away = shot("paused"), shot("clicked"), shot("away")
# The engine's picture (some 30 x 25 pixels) covers the clicked point, near
# its left end, and the deck to the right of it; once the train has driven
# on, the deck there is bare.
body = grid(px, py - 10, px + 26, py + 6, 2, 2, margin=0)
moved = changed(paused, away, body)
assert moved > 3 * len(body) // 4, "no engine where the click lands: %d of %d samples differ" % (moved, len(body))
assert paused[py][4 * px:4 * px + 3] != away[py][4 * px:4 * px + 3], "the clicked pixel is not the engine's"
# The schedule window's blue-grey panels cover part of the map after the click.
everywhere = grid(0, 0, 1024, 700, 16, 16)
more = bluish(clicked, everywhere) - bluish(paused, everywhere)
assert more > len(everywhere) // 20, "no window opened over the map: %d more blue-grey samples" % more
PY
finish
