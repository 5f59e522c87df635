#!/usr/bin/env bash
# Every button of the track, road and other-construction dialogs, of the
# construction pre-menu, the control bar and the panel shows a picture of
# its own: the dump names each button's picture beside its caption, and
# each named picture lies in the game data. Under a virtual display the buttons of the open dialogs
# draw more than the plain skin: most of each button's pixels differ from
# the colours of the skin's faces and rims. The campaign's and the endless
# game's region screens show a picture of each region on its button, and
# the mission difficulty's long buttons are drawn with thin rims.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# A game in the last start year, where every way is on sale: the track
# dialog's pages, the road dialog and the harbour's and airfield's pages.
script() {
    start_game_lines | sed 's/^press FE_EndlessYear::Okay$/press FE_EndlessYear 8\n&/'
    printf 'wait 2\npress UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
    printf 'dump %s/track.json\nscreenshot %s/track.png\n' "$1" "$1"
    printf 'press UIF_ConstructTrains 4\nwait 2\ndump %s/electrified.json\nscreenshot %s/electrified.png\n' "$1" "$1"
    printf 'press UIF_ConstructTrains 32\nwait 2\ndump %s/maglev.json\n' "$1"
    printf 'press UIF_PreConstruct 1\nwait 2\ndump %s/road.json\nscreenshot %s/road.png\n' "$1" "$1"
    printf 'press UIF_PreConstruct 3\nwait 2\ndump %s/harbour.json\nscreenshot %s/harbour.png\n' "$1" "$1"
    printf 'press UIF_PreConstruct 4\nwait 2\ndump %s/airfield.json\nquit\n' "$1"
}

check_dumps() {
    python3 - "$1" "$(dirname "$tool")/../gamedata" <<'PY'
import json, os, sys
work, data = sys.argv[1], sys.argv[2]
if not os.path.isdir(data):
    data = "gamedata"
wanted = {"track": "UIF_ConstructTrains", "electrified": "UIF_ConstructTrains", "maglev": "UIF_ConstructTrains",
          "road": "UIF_ConstructTrucks", "harbour": "UIF_ConstructAircraftsShipsAndMore",
          "airfield": "UIF_ConstructAircraftsShipsAndMore"}
for name, layout in wanted.items():
    groups = json.load(open("%s/%s.json" % (work, name)))["button_captions"]
    seen = set()
    for g in groups:
        kind = g["layout"].split(".")[0]
        if kind not in (layout, "ControlBar", "UIF_Panel", "UIF_PreConstruct"):
            continue
        seen.add(kind)
        buttons = g["captions"]
        assert len(buttons) >= 5, (name, kind, buttons)
        # Every button that says something shows a picture, found in the data.
        bare = [(b["n"], b["text"]) for b in buttons if b["text"] and not b["icon"]]
        assert not bare, (name, kind, "buttons without a picture", bare)
        for b in buttons:
            if b["icon"]:
                assert os.path.isfile(os.path.join(data, "gfx_uif", b["icon"])), (name, kind, b)
        # The offered tools each have a picture of their own (the road
        # dialog's tools are its buttons 4 to 14, the other dialog's 1 to 5).
        first, last = {"UIF_ConstructTrucks": (4, 14), "UIF_ConstructAircraftsShipsAndMore": (1, 5)}.get(kind, (0, -1))
        tools = [b["icon"] for b in buttons if b["enabled"] and first <= b["n"] <= last]
        assert len(tools) == len(set(tools)), (name, kind, tools)
    assert {layout, "ControlBar", "UIF_Panel"} <= seen, (name, seen)
# The construction pre-menu beside the dialogs: its eight choices each
# with a picture.
groups = json.load(open("%s/track.json" % work))["button_captions"]
pre = [g for g in groups if g["layout"].startswith("UIF_PreConstruct")][0]["captions"]
assert sorted(b["n"] for b in pre if b["icon"]) == list(range(1, 9)), pre
# The track dialog: its way, bridge, tunnel, switch, signals and stations,
# each by its own picture.
groups = json.load(open("%s/electrified.json" % work))["button_captions"]
track = [g for g in groups if g["layout"].startswith("UIF_ConstructTrains")][0]["captions"]
tools = {b["n"]: b["icon"] for b in track if 7 <= b["n"] <= 28 and b["enabled"]}
assert len(tools) >= 10, tools
assert len(set(tools.values())) == len(tools), tools
PY
}

play_script_headless "$work/headless"
check_dumps "$work/headless" || fail "a button of the construction dialogs, the control bar or the panel has no picture"

if ! pictures_wanted tool_icons; then
    finish
fi
suppress_display_leaks
mkdir -p "$work/shown"
script "$work/shown" > "$work/shots.txt"
play_windowed "$work/shots.txt"
python_with_lib "$work/shown" "$(dirname "$tool")/../gamedata" <<'PY' || fail "a button draws the plain skin alone"
import os, sys
from pictures import read_rows
w, data = sys.argv[1], sys.argv[2]
if not os.path.isdir(data):
    data = "gamedata"

import json

def layout_buttons(name):
    """The rectangles of a layout's controls by number, and the dialog's size."""
    rects = []
    for line in open(os.path.join(data, "uif", name + ".uif")):
        f = line.split()
        if not f or f[0] == "END":
            continue
        rects.append(tuple(int(v) for v in f[3:7]))
    return rects, (rects[0][2] - rects[0][0], rects[0][3] - rects[0][1])

# The skin's face colours (normal, pressed, hover, disabled) and rims.
skin = [(0x50, 0x6A, 0x86), (0x3A, 0x4E, 0x64), (0x6A, 0x88, 0xA8), (0x5A, 0x5E, 0x64), (0x4A, 0x5C, 0x70),
        (0x1A, 0x22, 0x2C), (0xE0, 0xB0, 0x40), (0x2E, 0x3A, 0x48)]
near = lambda p, c: sum(abs(a - b) for a, b in zip(p, c)) < 24
for shot, layout in (("track", "UIF_ConstructTrains"), ("electrified", "UIF_ConstructTrains"),
                     ("road", "UIF_ConstructTrucks"), ("harbour", "UIF_ConstructAircraftsShipsAndMore")):
    width, height, rows = read_rows("%s/%s.png" % (w, shot))
    rects, (dw, dh) = layout_buttons(layout)
    groups = json.load(open("%s/%s.json" % (w, shot)))["button_captions"]
    buttons = [g for g in groups if g["layout"].startswith(layout)][0]["captions"]
    # The construction dialogs stand at x = 96, 60 pixels above the bottom.
    ox, oy = 96, height - dh - 60
    plain = []
    for button in buttons:
        if not button["icon"]:
            continue
        l, t, r, b = rects[button["n"]]
        pts = [(ox + x, oy + y) for y in range(t + 3, b - 3) for x in range(l + 3, r - 3)]
        other = sum(1 for x, y in pts if not any(near(rows[y][4 * x:4 * x + 3], c) for c in skin))
        # The action buttons' marks fill their left end only.
        if other * (20 if r - l > 80 else 3) < len(pts):
            plain.append((button["n"], button["icon"], other, len(pts)))
    assert not plain, (shot, plain)
PY
# The region screens: three pictures each, named in the dump and drawn.
# Then the first mission's difficulty choice, whose long buttons have rims
# as thin as the small ones'.
{
    printf 'wait 2\npress FE_Main::EndlessGame\nwait 2\ndump %s/endless.json\nscreenshot %s/endless.png\n' "$work" "$work"
    printf 'key escape\nwait 2\npress FE_Main::Campaign\nwait 2\ndump %s/campaign.json\nscreenshot %s/campaign.png\n' "$work" "$work"
    printf 'press FE_SelectCountryCampain::Okay\nwait 2\npress FE_Campaign 1\nwait 1\npress FE_Campaign::Load\nwait 5\n'
    printf 'press UIF_MissionBriefing::Okay\nwait 3\nscreenshot %s/difficulty.png\nquit\n' "$work"
} > "$work/regions.txt"
timeout "$timeout_s" "$on_display" "$game" --windowed --input "$work/regions.txt" \
    > "$work/out" 2>&1 || fail "the windowed game of the region screens ended with $?: $(tail -5 "$work/out")"
python_with_lib "$work" <<'PY' || fail "the region screens do not show the regions' pictures"
import json, sys
from pictures import read_rows
w = sys.argv[1]
for name, layout in (("campaign", "FE_SelectCountryCampain"), ("endless", "FE_SelectCountryEndless")):
    groups = json.load(open("%s/%s.json" % (w, name)))["button_captions"]
    buttons = [g for g in groups if g["layout"].startswith(layout)][0]["captions"]
    icons = {b["n"]: b["icon"] for b in buttons if b["icon"]}
    assert icons == {2: "region_america.tga", 3: "region_europe.tga", 4: "region_australia.tga"}, (name, icons)
    width, height, rows = read_rows("%s/%s.png" % (w, name))
    # The screen's dialog is centred; each region button at x 60 .. 104 of
    # it shows land (green) and sea (blue).
    ox, oy = (width - 560) // 2, (height - 420) // 2
    for top in (110, 170, 230) if name == "campaign" else (98, 138, 178):
        pts = [(ox + x, oy + y) for y in range(top + 6, top + 20) for x in range(64, 100)]
        px = [rows[y][4 * x:4 * x + 3] for x, y in pts]
        green = sum(1 for r, g, b in px if g > r + 30 and g > b + 10)
        blue = sum(1 for r, g, b in px if b > r + 40 and b > g + 10)
        assert green > len(pts) // 4 and blue > len(pts) // 20, (name, top, green, blue, len(pts))
# The difficulty buttons (x 100 .. 460 of the dialog): two pixels in from
# their left and right ends the face already shows, as in their middle.
width, height, rows = read_rows("%s/difficulty.png" % w)
ox, oy = (width - 560) // 2, (height - 420) // 2
for top in (100, 150, 200):
    y = oy + top + 8
    face = rows[y][4 * (ox + 140):4 * (ox + 140) + 3]
    for x in (102, 103, 104, 455, 456, 457):
        p = rows[y][4 * (ox + x):4 * (ox + x) + 3]
        assert sum(abs(a - b) for a, b in zip(p, face)) < 12, (top, x, list(p), list(face))
PY
finish
