#!/usr/bin/env bash
# Schedules from the screen, as a player makes one: a saved game whose
# company has two bus stops and two bought omnibuses is loaded from the
# main menu; the schedules menu opens the editor, an omnibus is taken from
# the pool, the two stops are clicked on the map, two load slots of the
# first take the palette's first product; Clone sends the schedule for it
# and goes on with the other omnibus, and Okay sends that one's: both leave
# the pool and run between the stops. The line schedule
# window opens on the road lines; its line of both omnibuses is opened and
# the second schedule deleted.
# Under a virtual display the screenshots
# show both windows drawn over the map, the omnibus's picture on its
# consist button and the filled load slots with the product's picture.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
mkdir -p "$work/data/marrowdale/save" "$work/run"

# Two stops in towns joined by their roads, and two omnibuses in the pool.
printf '%s\n' '5 p0 BuildStationCommand 100 14 0 0 0 0' '5 p0 BuildStationCommand 115 23 0 0 0 0' \
    '10 p0 BuyVehicleCommand 0 0 0 2' > "$work/start.cmds"
"$game" --headless --new --generate 128 --seed 5 --script "$work/start.cmds" --ticks 20 \
    --save "$work/data/marrowdale/save/bus_1850.mds" > "$work/out" 2>&1 ||
    { fail "no game to start from: $(tail -3 "$work/out")"; finish; }

# The script: $1 is the folder of the dumps and pictures.
script() {
    cat <<SCRIPT
wait 3
press FE_Main::Load
wait 1
press FE_Load 1
press FE_Load::Load
wait 3
dump $1/loaded.json
press UIF_Panel 3
wait 1
press UIF_PreSchedule 1
wait 1
press UIF_Schedule 124
wait 1
tile 100 14
wait 1
down left
wait 1
up left
wait 1
tile 115 23
wait 1
down left
wait 1
up left
wait 1
press UIF_Schedule 18
wait 1
press UIF_Schedule 89
wait 1
press UIF_Schedule 124
wait 1
press UIF_Schedule 124
wait 1
dump $1/editor.json
screenshot $1/editor.png
press UIF_Schedule 122
wait 3
dump $1/cloned.json
press UIF_Schedule 119
wait 3
dump $1/sent.json
press UIF_Panel 6
wait 1
press UIF_PreLineSchedule 1
wait 1
dump $1/lines.json
screenshot $1/lines.png
click 120 556
wait 1
screenshot $1/opened.png
click 300 644
wait 1
press UIF_LineSchedule::Delete
wait 3
dump $1/deleted.json
screenshot $1/deleted.png
quit
SCRIPT
}

check_dumps() {
    python_with_lib "$1" <<'PY'
import json, sys
w = sys.argv[1]
from dumps import dump as d
from dumps import own_vehicles as bus
assert [(v["state"], v["stops"]) for v in bus("loaded")] == [(-3, None)] * 2, bus("loaded")
assert d("editor")["ingame_stack"] == ["Idle", "UIF_Schedule"], d("editor")["ingame_stack"]
assert d("editor")["message_box"] is None, d("editor")["message_box"]
assert d("cloned")["ingame_stack"] == ["Idle", "UIF_Schedule"], d("cloned")["ingame_stack"]
assert sorted(v["stops"] is None for v in bus("cloned")) == [False, True], bus("cloned")
assert d("sent")["ingame_stack"] == ["Idle"], d("sent")["ingame_stack"]
sent = bus("sent")
assert len(sent) == 2 and all(v["stops"] == 2 and v["state"] != -3 for v in sent), sent
# Two slots of the first stop take the first product of the palette; a load
# shared by all stops comes to the second stop too.
assert all(v["loads"] in (2, 4) for v in sent), sent
assert d("lines")["ingame_stack"] == ["Idle", "UIF_PreLineSchedule", "UIF_LineSchedule"], d("lines")["ingame_stack"]
# The line's second schedule deleted from the window: one omnibus is back
# in the pool without a schedule, the other runs on.
assert sorted(v["stops"] is None for v in bus("deleted")) == [False, True], bus("deleted")
PY
}

if ! pictures_wanted; then
    play_script_headless "$work/headless"
    check_dumps "$work/headless" || fail "the schedule was not made as a player makes it"
    pictures_wanted schedule_windows || true
    finish
fi
suppress_display_leaks
mkdir -p "$work/shots"
script "$work/shots" > "$work/shots.txt"
play_windowed "$work/shots.txt"
check_dumps "$work/shots" || fail "the schedule was not made as a player makes it"
# Each window's panel is blue-grey where the map is green: most samples of
# its rectangle (x0 y0 x1 y1, just above the control bar) are blue.
python_with_lib "$work/shots" <<'PY' || fail "the screenshots do not show the windows"
import sys
from pictures import assert_window_shown, grid, read_rows
w = sys.argv[1]
windows = {"editor": (48, 418, 608, 708), "lines": (96, 508, 536, 708)}
for name, (x0, y0, x1, y1) in windows.items():
    _, _, rows = read_rows("%s/%s.png" % (w, name))
    assert_window_shown(rows, name, x0, y0, x1, y1)
# The first stop's first two load slots show the product's picture (light),
# its fourth, empty, only the slot's blue-grey face.
_, _, rows = read_rows("%s/editor.png" % w)
light = lambda x0, y0: sum(1 for x, y in grid(x0, y0, x0 + 16, y0 + 16, 2, 2, 1)
                           if min(rows[y][4 * x:4 * x + 3]) > 170)
filled, empty = light(48 + 16, 418 + 88), light(48 + 67, 418 + 88)
assert filled > 10 and empty == 0, "the slots show no product picture: %d light samples, %d in an empty slot" % (
    filled, empty)
# The consist's first button shows the omnibus taken from the pool, in its
# body colour (red low, blue high); the second, with nothing in it, does not.
# The omnibus (a team before its coach) is long and low, its windows dark:
# the columns of the button's middle that show the colour in any of its
# middle rows are counted.
omnibus = lambda x0: sum(1 for x in range(x0 + 6, x0 + 26)
                         if any(rows[y][4 * x] < 110 and rows[y][4 * x + 2] > 150
                                for y in range(418 + 36 + 8, 418 + 36 + 17)))
assert omnibus(48 + 12) >= 8 and omnibus(48 + 48) == 0, "consist buttons: %d %d columns of the omnibus" % (
    omnibus(48 + 12), omnibus(48 + 48))
# Opening the line of two omnibuses shows a row for each, with the omnibus
# picture in the company's colour under its name; the line's own row has none.
# As on the consist button, the columns that show the colour in the rows
# about the picture's middle are counted.
_, _, rows = read_rows("%s/opened.png" % w)
coloured = lambda y: sum(1 for x in range(136, 156) if any(rows[y + dy][4 * x + 2] > 150 for dy in range(-2, 3)))
assert coloured(572) == 0 and coloured(612) > 8 and coloured(652) > 8, "row icons: %d %d %d" % (
    coloured(572), coloured(612), coloured(652))
# Deleting the second schedule turns the line back into a single row with
# the remaining omnibus's picture.
_, _, rows = read_rows("%s/deleted.png" % w)
assert coloured(572) > 8 and coloured(612) == 0 and coloured(652) == 0, "after the delete: %d %d %d" % (
    coloured(572), coloured(612), coloured(652))
PY
finish
