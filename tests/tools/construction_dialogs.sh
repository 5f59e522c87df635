#!/usr/bin/env bash
# Building ways from the screen as a player does: the panel's construction
# pre-menu opens the track dialog; a click on one tile and a click on
# another lay a provisional track, Undo takes it back with the money
# untouched, and laid again and confirmed it costs the company money. The
# same for a road through the road dialog, which the area demolition then
# clears. Escape drops pending track as Cancel does and leaves the dialog
# for the map. Under a virtual display the dialogs are drawn over the map,
# the planned track shows while it is dragged and the laid track after the
# second click.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The script: $1 is the folder of the dumps.
script() {
    start_game_lines
    printf 'wait 2\ndump %s/start.json\npress UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n' "$1"
    printf 'dump %s/track_open.json\n' "$1"
    drag 80 42 92 42
    printf 'dump %s/track_pending.json\npress UIF_ConstructTrains::Undo\nwait 2\ndump %s/track_undone.json\n' "$1" "$1"
    drag 80 42 92 42
    printf 'press UIF_ConstructTrains::Okay\nwait 2\ndump %s/track_built.json\n' "$1"
    printf 'press UIF_PreConstruct 1\nwait 2\ndump %s/road_open.json\n' "$1"
    drag 80 46 92 46
    printf 'dump %s/road_pending.json\npress UIF_ConstructTrucks::Okay\nwait 2\ndump %s/road_built.json\n' "$1" "$1"
    printf 'click 700 300 right\nwait 2\ndump %s/closed.json\n' "$1"
    # Dragged over the town's houses and roads, the area demolition says
    # that nothing there is the company's; a right click leaves it.
    printf 'press UIF_Panel 10\nwait 1\n'
    printf 'tile 50 65\nwait 1\ndown left\nwait 1\nup left\nwait 1\ntile 58 72\nwait 2\ndump %s/town_area.json\n' "$1"
    printf 'click 700 300 right\nwait 2\n'
    # The area demolition takes the road away again.
    printf 'press UIF_Panel 10\nwait 1\n'
    drag 78 45 94 47
    printf 'dump %s/cleared.json\nclick 700 300 right\nwait 2\ndump %s/area_left.json\n' "$1" "$1"
    # Escape drops the pending track and leaves the dialog, even after a
    # click on the control bar took the focus from it: only the six tiles
    # laid after it, from the dialog opened again, are paid for.
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
    drag 92 42 100 42
    printf 'click 20 740\nwait 2\nkey escape\nwait 2\ndump %s/escaped.json\n' "$1"
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
    drag 80 42 74 42
    printf 'press UIF_ConstructTrains::Okay\nwait 2\ndump %s/after_escape.json\n' "$1"
    # A bridge dragged across the strait west of 75 90, longer than a bridge
    # may be: while dragged and once released the status line says why,
    # here with the wood track page's bridge.
    printf 'press UIF_ConstructTrains 2\nwait 1\npress UIF_ConstructTrains 16\nwait 1\n'
    printf 'tile 55 90\nwait 1\ndown left\nwait 1\nup left\nwait 1\ntile 79 90\nwait 2\ndump %s/bridge_dragged.json\n' "$1"
    printf 'down left\nwait 1\nup left\nwait 2\ndump %s/bridge_refused.json\nquit\n' "$1"
}

mkdir -p "$work/headless"
script "$work/headless" > "$work/headless.txt"
play_headless "$work/headless.txt"
python_with_lib "$work/headless" <<'PY' || fail "the ways were not built and paid for as expected"
import json, sys
w = sys.argv[1]
from dumps import dump as d, stack
money = lambda n: d(n)["money"]
assert stack("track_open") == ["Idle", "UIF_PreConstruct", "UIF_ConstructTrains"], stack("track_open")
# Pending pieces cost nothing until Okay; Undo leaves the money as it was.
assert money("track_pending") == money("start"), (money("track_pending"), money("start"))
assert money("track_undone") == money("start")
# Thirteen tiles of horse track at 250 each, and a little for the slopes.
track = money("start") - money("track_built")
assert 13 * 250 <= track < 13 * 400, track
assert stack("road_open") == ["Idle", "UIF_PreConstruct", "UIF_ConstructTrucks"], stack("road_open")
assert money("road_pending") == money("track_built")
road = money("track_built") - money("road_built")
assert 13 * 300 <= road < 13 * 450, road
assert stack("closed") == ["Idle"], stack("closed")
assert d("town_area")["status_text"] == "Nothing of yours to demolish here.", d("town_area")["status_text"]
assert money("closed") == money("road_built")
cleared = money("closed") - money("cleared")
assert 0 < cleared < road, (cleared, road)
assert money("area_left") == money("cleared")
assert stack("escaped") == ["Idle"], stack("escaped")
short = money("area_left") - money("after_escape")
assert 6 * 250 <= short < 6 * 400, short
# The horse track page, open first, offers the bridge that carries horse
# trams; the wood track page the railway's.
def tool(n, k):
    dialogs = [c for g in d(n)["button_captions"] if g["layout"].startswith("UIF_ConstructTrains") for c in g["captions"]]
    return [c for c in dialogs if c["n"] == k][0]
for n, bridge in (("track_open", "Tram bridge"), ("bridge_dragged", "Bridge")):
    assert tool(n, 16)["enabled"] and tool(n, 16)["text"] == bridge, (n, tool(n, 16))
too_long = "Bridge too long: at most 12 tiles between its end pieces."
for n in ("bridge_dragged", "bridge_refused"):
    assert d(n)["status_text"] == too_long, (n, d(n)["status_text"])
assert money("bridge_refused") == money("after_escape")
PY

# Every caption of the horse track, electrified, fast-track, monorail and
# magnetic rail pages, and of the road dialog, fits inside its button,
# measured in the button's font, and names its own tool (a game in the last
# start year, where all these ways are on sale).
{
    start_game_lines | sed 's/^press FE_EndlessYear::Okay$/press FE_EndlessYear 8\n&/'
    printf 'wait 2\npress UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
    printf 'dump %s/horse.json\n' "$work"
    printf 'press UIF_ConstructTrains 4\nwait 2\ndump %s/electrified.json\n' "$work"
    printf 'press UIF_ConstructTrains 5\nwait 2\ndump %s/fast.json\n' "$work"
    printf 'press UIF_ConstructTrains 6\nwait 2\ndump %s/monorail.json\n' "$work"
    printf 'press UIF_ConstructTrains 32\nwait 2\ndump %s/maglev.json\n' "$work"
    printf 'press UIF_PreConstruct 1\nwait 2\ndump %s/road.json\nquit\n' "$work"
} > "$work/captions.txt"
play_headless "$work/captions.txt"
python3 - "$work" <<'PY' || fail "a caption of the construction pages runs past its button"
import json, sys
for page in ("horse", "electrified", "fast", "monorail", "maglev"):
    dialogs = json.load(open("%s/%s.json" % (sys.argv[1], page)))["button_captions"]
    trains = [d for d in dialogs if d["layout"].startswith("UIF_ConstructTrains")]
    assert trains, (page, [d["layout"] for d in dialogs])
    captions = trains[0]["captions"]
    # The page's way, its bridge and its tunnel among them.
    assert len(captions) >= 20, (page, captions)
    wide = [(c["n"], c["text"], c["text_width"], c["width"]) for c in captions if c["text_width"] > c["width"]]
    assert not wide, (page, wide)
    # Each tool says what it builds: no two tools share a caption, and the
    # page's switch and signals go by their names.
    tools = [c["text"] for c in captions if 7 <= c["n"] <= 28]
    assert len(tools) == len(set(tools)), (page, tools)
    assert {"Switch", "Signal", "Path signal"} <= set(tools), (page, tools)
# The horse track and magnetic rail pages lay their own track, switches,
# bridge and tunnel.
for page, tools in (("horse", {"Horse track", "Switch", "Tram bridge", "Tram tunnel"}),
                    ("maglev", {"Magnetic rail", "Switch", "Mag bridge", "Mag tunnel"})):
    dialogs = json.load(open("%s/%s.json" % (sys.argv[1], page)))["button_captions"]
    captions = [d for d in dialogs if d["layout"].startswith("UIF_ConstructTrains")][0]["captions"]
    offered = {c["text"] for c in captions if 7 <= c["n"] <= 17 and c["enabled"]}
    assert tools <= offered, (page, captions)
# The road dialog's captions fit as well (its demolition tool's ran over).
dialogs = json.load(open("%s/road.json" % sys.argv[1]))["button_captions"]
road = [d for d in dialogs if d["layout"].startswith("UIF_ConstructTrucks")]
assert road and len(road[0]["captions"]) >= 8, [d["layout"] for d in dialogs]
wide = [(c["n"], c["text"], c["text_width"], c["width"]) for c in road[0]["captions"] if c["text_width"] > c["width"]]
assert not wide, ("road", wide)
PY

if ! pictures_wanted construction_dialogs; then
    finish
fi
suppress_display_leaks
{
    start_game_lines
    printf 'wait 2\npress UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\ntile 92 42\nwait 2\n'
    printf 'screenshot %s/before.png\n' "$work"
    printf 'tile 80 42\nwait 1\ndown left\nwait 1\nup left\nwait 1\ntile 92 42\nwait 2\nscreenshot %s/preview.png\n' "$work"
    printf 'down left\nwait 1\nup left\nwait 2\n'
    printf 'screenshot %s/track.png\npress UIF_PreConstruct 1\nwait 2\nscreenshot %s/road.png\nquit\n' "$work" "$work"
} > "$work/shots.txt"
play_windowed "$work/shots.txt"
python_with_lib "$work" <<'PY' || fail "the screenshots do not show the dialogs and the track"
import sys
from pictures import bluish, changed, grid, read_rows
w = sys.argv[1]
# The dialogs' panels are blue-grey where the map is green: most samples of
# a dialog's rectangle (at x = 96, just above the control bar) are blue.
for name, (x0, y0, x1, y1) in {"track": (96, 574, 632, 708), "road": (96, 602, 632, 708)}.items():
    _, _, rows = read_rows("%s/%s.png" % (w, name))
    pts = grid(x0, y0, x1, y1, 11, 7)
    blue = bluish(rows, pts)
    assert blue > len(pts) * 7 // 10, "%s: only %d of %d samples show the dialog" % (name, blue, len(pts))
# Left of the centre (the view is centred on the track's end each time):
# while dragged, the planned track shows tinted cyan; once laid, as track.
pts = [(x, y) for y in range(250, 420, 3) for x in range(250, 520, 3)]
before, preview, track = (read_rows("%s/%s.png" % (w, n))[2] for n in ("before", "preview", "track"))
cyan = lambda p: p[1] > p[0] + 40 and p[2] > p[0] + 40
assert not any(cyan(before[y][4 * x:4 * x + 3]) for x, y in pts), "cyan before the drag"
tinted = sum(1 for x, y in pts if cyan(preview[y][4 * x:4 * x + 3]))
assert tinted > 40, "the preview shows in only %d of %d samples" % (tinted, len(pts))
laid = changed(before, track, pts)
assert laid > 40, "the track changed only %d of %d samples" % (laid, len(pts))
assert not any(cyan(track[y][4 * x:4 * x + 3]) for x, y in pts), "the laid track is still tinted"
PY
finish
