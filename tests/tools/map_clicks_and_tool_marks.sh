#!/usr/bin/env bash
# Clicks on the map as a player makes them, with the keys held: a click on
# one's own bus stop starts a schedule for it, with Shift held it opens the
# renaming window; a new steam engine's schedule refuses a halt on horse
# track with the editor's text, and so does the schedule of one running,
# opened by a click on the engine, with the text for a station it cannot
# serve. Under a virtual display the renaming window and the refusal's
# message box are seen drawn, and the tools show what they will take or
# build: the demolish tool dragged over a rectangle marks its cells, the
# water tower, special-track and square-building tools show what they build
# at the cursor and the signal tool the signal on the track under it.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# $1: the folder of the dumps. Of the town's bus stops (town_bus_stops_lines)
# 40 77 is the first one's ground, away from where it meets the road (a
# click there opens the road's construction). Horse track runs from 45 87
# to 45 95 on the open land south of the town, with a halt at 45 93 on it.
# With "shots" as $2, screenshots too, for a windowed run: the map before
# and after the Shift-click and the second refusal.
script() {
    shot() { [ -n "${2:-}" ] && printf 'screenshot %s/%s.png\n' "$1" "$3"; return 0; }
    start_game_lines
    town_bus_stops_lines
    printf 'click 700 300 right\nwait 2\ndump %s/idle.json\n' "$1"
    printf 'tile 40 77 left\nwait 2\ndump %s/plain.json\nclick 700 300 right\nwait 2\n' "$1"
    printf 'tile 40 77\nwait 2\n'
    shot "$1" "${2:-}" unrenamed
    printf 'tile 40 77 left shift\nwait 2\ndump %s/shift.json\n' "$1"
    shot "$1" "${2:-}" rename
    printf 'click 700 300 right\nwait 2\n'
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
    printf 'press UIF_ConstructTrains 1\nwait 1\npress UIF_ConstructTrains 7\nwait 1\n'
    drag 45 87 45 95
    printf 'press UIF_ConstructTrains::Okay\nwait 2\n'
    printf 'press UIF_ConstructTrains 21\nwait 1\ntile 45 93 left\nwait 2\n'
    printf 'press UIF_ConstructTrains::Okay\nwait 2\nclick 700 300 right\nwait 1\n'
    printf 'press UIF_Panel 2\nwait 1\npress UIF_PreBuyVehicle 2\nwait 2\npress UIF_BuyVehicle 47\nwait 1\n'
    printf 'press UIF_BuyVehicle 45\nwait 2\npress UIF_BuyVehicle::Close\nwait 1\nclick 700 300 right\nwait 1\n'
    printf 'press UIF_Panel 3\nwait 1\npress UIF_PreSchedule 2\nwait 1\npress UIF_Schedule 124\nwait 1\n'
    click_tile 45 92
    printf 'dump %s/refused.json\npress MessageBox_Dlg::Okay\nwait 1\nclick 700 300 right\nwait 2\n' "$1"
    # A steam engine already running (the line over the track bridge, no
    # news pop-up over the map), paused on the bridge's deck at 85 47 and
    # clicked there: its schedule opens, and the horse track's halt is
    # refused as one it cannot serve; Okay keeps its two stops.
    pop_ups_off_lines
    bridge_train_line_lines "$1/sent.json"
    printf 'press ControlBar 8\nwait 35\nkey p\nwait 2\ntile 85 47\nwait 2\nclick 476 334\nwait 3\n'
    printf 'dump %s/train.json\ntile 45 92\nwait 1\n' "$1"
    shot "$1" "${2:-}" served
    printf 'down left\nwait 1\nup left\nwait 1\ndump %s/unserved.json\n' "$1"
    shot "$1" "${2:-}" unserved
    printf 'press MessageBox_Dlg::Okay\nwait 1\n'
    printf 'press UIF_Schedule::Okay\nwait 2\ndump %s/kept.json\nquit\n' "$1"
}

mkdir -p "$work/dumps"
script "$work/dumps" > "$work/script.txt"
play_headless "$work/script.txt"

check_dumps() {
    python_with_lib "$1" <<'PY' || fail "the clicks${2:-} did not open what a player expects"
import json, sys
w = sys.argv[1]
from dumps import dump as d
assert d("idle")["ingame_stack"] == ["Idle"], d("idle")["ingame_stack"]
assert d("plain")["ingame_stack"][-1] == "UIF_Schedule", d("plain")["ingame_stack"]
assert d("shift")["ingame_stack"][-1] == "UIF_NewStationName", d("shift")["ingame_stack"]
refused = d("refused")
assert refused["ingame_stack"][-1] == "UIF_Schedule", refused["ingame_stack"]
assert refused["message_box"] == "The vehicle cannot reach this station.", refused["message_box"]
sent = [v for v in d("sent")["vehicle_list"] if v["owner"] == 0 and v["stops"] is not None]
assert d("sent")["message_box"] is None and len(sent) == 1 and sent[0]["stops"] == 2, d("sent")
train = d("train")
assert train["ingame_stack"] == ["Idle", "UIF_Schedule"] and train["message_box"] is None, train["ingame_stack"]
unserved = d("unserved")
assert unserved["message_box"] == "The vehicle cannot serve this station now.", unserved["message_box"]
kept = d("kept")
assert kept["ingame_stack"] == ["Idle"], kept["ingame_stack"]
assert [v["stops"] for v in kept["vehicle_list"] if v["id"] == sent[0]["id"]] == [2], kept["vehicle_list"]
PY
}
check_dumps "$work/dumps"

if ! pictures_wanted map_clicks_and_tool_marks; then
    finish
fi
suppress_display_leaks
# The track dialog's wood track page: button 9 its first special track
# piece, 24 the water tower, 27 the square building, 28 the demolish tool. The pictures are taken at the same view (centred on the
# last tile named), before and after the tool is chosen or the drag begun.
# Signals are on in this game, so the track dialog offers them.
wood_track_lines() {
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\npress UIF_ConstructTrains 2\nwait 1\n'
}
{
    start_game_lines | sed 's/^press FE_EndlessDifficulty::Okay$/press FE_EndlessDifficulty 8\n&/'
    wood_track_lines
    cat <<SCRIPT
tile 95 40
wait 2
screenshot $work/no_tool.png
press UIF_ConstructTrains 24
wait 1
tile 95 40
wait 2
screenshot $work/tower.png
press UIF_ConstructTrains 9
wait 1
tile 95 40
wait 2
screenshot $work/special.png
press UIF_ConstructTrains 27
wait 1
tile 95 40
wait 2
screenshot $work/square.png
press UIF_ConstructTrains 28
wait 1
tile 95 40
wait 2
screenshot $work/demolish_idle.png
tile 91 36 left
wait 2
tile 95 40
wait 2
screenshot $work/demolish_drag.png
click 700 300 right
wait 1
SCRIPT
    wood_track_lines
    printf 'press UIF_ConstructTrains 7\nwait 1\n'
    drag 45 87 45 95
    cat <<SCRIPT
press UIF_ConstructTrains::Okay
wait 2
tile 45 91
wait 2
screenshot $work/track.png
press UIF_ConstructTrains 25
wait 1
tile 45 91
wait 2
screenshot $work/signal.png
quit
SCRIPT
} > "$work/shots.txt"
play_windowed "$work/shots.txt"
python_with_lib "$work" <<'PY' || fail "the screenshots do not show the tools' pictures and marks"
import sys
from pictures import changed, grid, read_rows
w = sys.argv[1]
shot = lambda n: read_rows("%s/%s.png" % (w, n))[2]
# The tower stands at the cursor, in the middle of the view.
pts = grid(462, 334, 562, 414, 11, 9)
moved = changed(shot("tower"), shot("no_tool"), pts)
assert moved > len(pts) // 8, "no tower at the cursor: %d of %d samples changed" % (moved, len(pts))
# The special-track tool's first piece, a switch, lies on the ground at the
# cursor's cell in the cursor's colour, its tracks running down and to the
# left; the square-building tool's low building stands on the cell. The
# tower, which rises above the cell, leaves the ground there almost as it
# was.
pts = grid(410, 392, 560, 462, 5, 5)
moved = changed(shot("special"), shot("no_tool"), pts)
assert moved > len(pts) // 4, "no special track at the cursor: %d of %d samples changed" % (moved, len(pts))
assert changed(shot("tower"), shot("no_tool"), pts) < len(pts) // 8
pts = grid(470, 385, 565, 425, 5, 5)
moved = changed(shot("square"), shot("no_tool"), pts)
assert moved > len(pts) // 3, "no square building at the cursor: %d of %d samples changed" % (moved, len(pts))
# The drag from 91 36 marks the cells up and to the left of the cursor (the
# cell 95 40), each in red; idle, the tool marks the cursor's cell alone.
def reds(rows, x0, y0, x1, y1):
    n = 0
    for y in range(y0, y1):
        row = rows[y]
        for x in range(x0, x1):
            r, g, b = row[4 * x], row[4 * x + 1], row[4 * x + 2]
            n += r > g + 60 and r > b + 60
    return n
drag, idle = shot("demolish_drag"), shot("demolish_idle")
area = (300, 200, 724, 430)
assert reds(drag, *area) > 3 * max(reds(idle, *area), 20), "the rectangle shows no marks: %d red pixels, %d idle" % (
    reds(drag, *area), reds(idle, *area))
assert reds(idle, 462, 334, 562, 434) > 0, "the idle tool marks no cell under the cursor"
# The signal tool over the straight track shows the signal standing there:
# its mast and lamps rise above the cell's marker, right of the cursor.
pts = grid(546, 362, 570, 388, 7, 7)
moved = changed(shot("signal"), shot("track"), pts)
assert moved >= 3, "no signal at the cursor: %d of %d samples changed" % (moved, len(pts))
PY

# The clicks once more under the virtual display: the dumps say the same,
# and the pictures show the renaming window and the refusal's message box
# drawn over the map.
mkdir -p "$work/windowed"
script "$work/windowed" shots > "$work/windowed.txt"
timeout "$timeout_s" "$on_display" "$game" --windowed --data gamedata --input "$work/windowed.txt" \
    > "$work/out" 2>&1 || fail "the windowed clicks ended with $?: $(tail -5 "$work/out")"
check_dumps "$work/windowed" ", windowed,"
python_with_lib "$work/windowed" <<'PY' || fail "the screenshots do not show the renaming window or the refusal"
import sys
from pictures import bluish, grid, read_rows
w = sys.argv[1]
shot = lambda n: read_rows("%s/%s.png" % (w, n))[2]
# Each window's blue-grey panel covers its place, where the map was before:
# the renaming window low at the left, the message box in the middle over
# the schedule editor.
for before, after, box in (("unrenamed", "rename", (100, 593, 412, 702)),
                           ("served", "unserved", (306, 293, 718, 475))):
    pts = grid(*box, 12, 12)
    was, now = bluish(shot(before), pts), bluish(shot(after), pts)
    assert now > 9 * len(pts) // 10 and was < len(pts) // 2, "no panel in %s: %d of %d samples blue-grey, %d before" % (
        after, now, len(pts), was)
PY
finish
