#!/usr/bin/env bash
# The information windows as a player opens them in the running game: the
# balance pre-menu's charts and company information, every pre-menu of the
# panel, the minimap window (open as a new game starts; a click on it moves
# the main view; closed and opened from the control bar), a factory
# event's news in the news list and its pop-up (Okay centres the view on
# the event's place). Each closes again to the bare map screen. Under a
# virtual display, screenshots show each window drawn over the map, and the
# control bar the company's emblem.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The script: $1 is the folder of the dumps and pictures.
script() {
    start_game_lines
    cat <<SCRIPT
wait 3
dump $1/start.json
press MiniMap_S_Dlg::Close
wait 2
press UIF_Panel 8
wait 2
press UIF_PreBilanz 2
wait 2
dump $1/charts.json
screenshot $1/charts.png
press UIF_PreBilanz 3
wait 2
dump $1/info.json
screenshot $1/info.png
press UIF_PlayerInfo::Close
wait 2
press UIF_PreBilanz 1
wait 2
dump $1/bilanz.json
click 700 300 right
wait 2
dump $1/closed.json
press UIF_Panel 7
wait 2
press UIF_PreBuildingList 2
wait 2
dump $1/buildings.json
click 700 300 right
wait 2
SCRIPT
    for n in 2 3 4 5 6 7 9; do
        printf 'press UIF_Panel %s\nwait 2\ndump %s/pre%s.json\nclick 700 300 right\nwait 2\n' "$n" "$1" "$n"
    done
    cat <<SCRIPT
dump $1/premenus_closed.json
press ControlBar 17
wait 2
tile 20 20
wait 2
dump $1/minimap_open.json
press MiniMap_S_Dlg 1
wait 2
dump $1/minimap_moved.json
screenshot $1/minimap.png
press MiniMap_S_Dlg::Close
wait 2
dump $1/minimap_closed.json
news 2 40 60 0
wait 2
dump $1/popup.json
screenshot $1/popup.png
press UIF_Popup_FactoryEvent::Okay
wait 2
dump $1/popup_closed.json
press UIF_Panel 9
wait 2
press UIF_PreInfo 1
wait 2
dump $1/news_list.json
screenshot $1/news_list.png
press UIF_NewsList::GoTo
wait 2
dump $1/from_list.json
press UIF_Popup_FactoryEvent::Okay
wait 2
dump $1/list_again.json
click 700 300 right
wait 2
dump $1/end.json
quit
SCRIPT
}

# The dumps tell the stack, the news and the view's centre at each step.
check_dumps() {
    python_with_lib "$1" <<'PY'
import json, sys
w = sys.argv[1]
from dumps import dump as d, stack
assert stack("start") == ["Idle"], stack("start")
assert stack("charts") == ["Idle", "UIF_PreBilanz", "UIF_Charts"], stack("charts")
assert stack("info") == ["Idle", "UIF_PreBilanz", "UIF_PlayerInfo"], stack("info")
assert stack("bilanz") == ["Idle", "UIF_PreBilanz", "UIF_Bilanz"], stack("bilanz")
assert stack("closed") == ["Idle"], stack("closed")
assert stack("buildings") == ["Idle", "UIF_PreBuildingList", "UIF_BuildingList"], stack("buildings")
names = {2: "UIF_PreBuyVehicle", 3: "UIF_PreSchedule", 4: "UIF_PreConstruct", 5: "UIF_PreUpdateStation",
         6: "UIF_PreLineSchedule", 7: "UIF_PreBuildingList", 9: "UIF_PreInfo"}
for n, name in names.items():
    assert stack("pre%d" % n) == ["Idle", name], (n, stack("pre%d" % n))
assert stack("premenus_closed") == ["Idle"], stack("premenus_closed")
layouts = lambda n: [x["layout"] for x in d(n)["dialogs"]]
assert "MiniMap_S_Dlg" in layouts("start"), layouts("start")
assert "MiniMap_S_Dlg" in layouts("minimap_open"), layouts("minimap_open")
assert d("minimap_moved")["view_centre"] != d("minimap_open")["view_centre"], "the minimap click moved nothing"
assert "MiniMap_S_Dlg" not in layouts("minimap_closed")
assert stack("popup") == ["Idle", "UIF_Popup_FactoryEvent"], stack("popup")
assert d("popup")["news"] == 1
assert stack("popup_closed") == ["Idle"] and d("popup_closed")["view_centre"] == [40, 60], d("popup_closed")
assert stack("news_list") == ["Idle", "UIF_PreInfo", "UIF_NewsList"], stack("news_list")
assert stack("from_list") == ["Idle", "UIF_PreInfo", "UIF_Popup_FactoryEvent"], stack("from_list")
# Closing a pop-up opened from the list brings the list back.
assert stack("list_again")[-1] == "UIF_NewsList", stack("list_again")
assert stack("end") == ["Idle"], stack("end")
PY
}

play_script_headless "$work/headless"
check_dumps "$work/headless" || fail "the windows did not open and close as expected"

if ! pictures_wanted info_windows; then
    finish
fi
suppress_display_leaks
# The pictures: each window a frame or two after it opened.
{
    start_game_lines
    cat <<SCRIPT
wait 2
press MiniMap_S_Dlg::Close
wait 1
press UIF_Panel 8
wait 1
press UIF_PreBilanz 2
wait 2
screenshot $work/charts.png
press UIF_PreBilanz 3
wait 2
screenshot $work/info.png
click 700 300 right
wait 1
screenshot $work/bare.png
press ControlBar 17
wait 2
screenshot $work/minimap.png
press ControlBar 17
news 2 40 60 0
wait 2
screenshot $work/popup.png
press UIF_Popup_FactoryEvent::Okay
wait 1
news 11 -1 -1 9
wait 2
screenshot $work/new_model.png
quit
SCRIPT
} > "$work/shots.txt"
play_windowed "$work/shots.txt"
# The new model's picture as the art made it, to compare with the window.
"$tool" tga png "$(dirname "$0")/../../gamedata/gfx/vehiclepics/009_0_00_00_00_picture.tga" "$work/model.png" \
    > /dev/null || fail "the vehicle picture cannot be read"
# Each window's rectangle differs from the bare map behind it: the window is
# drawn, not an empty frame. The rectangles: x0 y0 x1 y1.
python_with_lib "$work" <<'PY' || fail "the screenshots do not show the windows"
import sys
from pictures import assert_window_shown, changed, grid, read_rows
w = sys.argv[1]
# The windows' panels are blue-grey where the map is green: most samples of
# a window's rectangle (at x = 96, just above the control bar) are blue.
windows = {"charts": (96, 388, 616, 708), "info": (96, 308, 536, 708), "popup": (96, 508, 476, 708),
           "new_model": (96, 448, 476, 540)}
for name, (x0, y0, x1, y1) in windows.items():
    _, _, rows = read_rows("%s/%s.png" % (w, name))
    assert_window_shown(rows, name, x0, y0, x1, y1)
# The company information shows the company's emblem (the first logo, a red
# shield) in its view at the top right of the window, and a small one on the
# company's button.
_, _, rows = read_rows("%s/info.png" % w)
def red(rect):
    pts = grid(*rect, 2, 2, margin=0)
    n = sum(1 for x, y in pts if rows[y][4 * x] > rows[y][4 * x + 1] + 60 and rows[y][4 * x] > rows[y][4 * x + 2] + 60)
    return n, len(pts)
n, of = red((476, 338, 524, 386))
assert n > of // 4, "the emblem shows in %d of %d samples" % (n, of)
# The company's button carries its small emblem at its left.
n, of = red((112, 343, 126, 360))
assert n > of // 4, "the button's emblem shows in %d of %d samples" % (n, of)
# The control bar shows the emblem too, in its view beside the money.
_, _, rows = read_rows("%s/bare.png" % w)
n, of = red((722, 720, 752, 750))
assert n > of // 4, "the control bar's emblem shows in %d of %d samples" % (n, of)
# The new-model window shows the type's own picture in its frame (not
# terrain, nor nothing): the opaque pixels of the picture's first frame,
# stretched over the frame's 100 x 60 pixels, come out in their colours.
_, _, model = read_rows("%s/model.png" % w)
_, _, rows = read_rows("%s/new_model.png" % w)
x0, y0, fw, fh = 236, 594, 100, 60
same = of = 0
for y in range(2, fh - 2, 3):
    for x in range(2, fw - 2, 3):
        mx, my = x * 96 // fw, y * 56 // fh
        r, g, b, a = model[my][4 * mx:4 * mx + 4]
        if a < 255:
            continue
        of += 1
        sr, sg, sb = rows[y0 + y][4 * (x0 + x):4 * (x0 + x) + 3]
        same += abs(sr - r) + abs(sg - g) + abs(sb - b) < 60
assert of > 50 and same > of * 7 // 10, "the picture shows in %d of %d samples" % (same, of)
# The minimap's picture changes the top right corner of the map.
bare, mini = read_rows("%s/bare.png" % w)[2], read_rows("%s/minimap.png" % w)[2]
pts = [(x, y) for y in range(110, 170, 5) for x in range(790, 890, 7)]
differ = changed(bare, mini, pts)
assert differ > len(pts) // 2, "the minimap shows in %d of %d samples" % (differ, len(pts))
# The side panel is a column at the left edge, 48 pixels wide, over the map
# and beside a window: blue-grey (the water beside it is bluer, the land
# green) with its eleven buttons, brighter, one under the other.
def panel_like(rows, x, y):
    r, g, b = rows[y][4 * x:4 * x + 3]
    return r < b < r + 60 and g < b
for name in ("bare", "charts"):
    _, _, rows = read_rows("%s/%s.png" % (w, name))
    pts = grid(0, 400, 48, 706, 6, 9, margin=2)
    n = sum(1 for x, y in pts if panel_like(rows, x, y))
    # The buttons' pictures cover a part of their faces.
    assert n > len(pts) * 7 // 10, "%s: the panel shows in %d of %d samples" % (name, n, len(pts))
    # Beside it the map, above the balance pre-menu that opens at x 48.
    beside = sum(1 for y in range(400, 600, 9) if panel_like(rows, 52, y))
    assert beside < 3, "%s: the panel is wider than its column" % name
    runs, inside = 0, False
    for y in range(400, 708):
        bright = sum(rows[y][4 * 5:4 * 5 + 3]) > 200
        runs += bright and not inside
        inside = bright
    assert runs == 11, "%s: the panel shows %d buttons" % (name, runs)
PY
finish
