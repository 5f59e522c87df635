#!/usr/bin/env bash
# Two omnibuses meeting on a road, as a player sees them. On open land of
# the first prepared map a stop at each end of a straight road (turned so
# that the ends the buses drive in by face each other), two omnibuses
# bought, one scheduled from the north stop to the south one and the other
# the other way, both sent. The game is played headless, which runs the
# same way each time, and saves the road before the buses come: a first
# run notes both omnibuses' tiles frame by frame, which gives the frame
# where their horses meet; a second run pauses there and saves the game.
# Both saves are loaded from the main menu under a virtual display and the
# same view shot. In the picture the two buses stand apart across
# the road, each on the right-hand side of the other as it faces, the
# road's middle line between them, both on the road: they pass on their
# own sides, not on the middle line nor over each other.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
pictures_wanted buses_meeting || exit 77
suppress_display_leaks
saves="$work/data/marrowdale/save"
mkdir -p "$saves" "$work/dumps"

# The line, from the screen: the stops' lanes run along x = 48 at y 85-86
# and 95-96, the road between them from 48 87 to 48 94, joined to no town.
# The road is saved before the buses come, the view on its middle. Then
# two omnibuses bought; the first scheduled north to south, the second
# south to north, each sent as soon as its stops are clicked. $1: the
# folder of the dumps.
line_lines() {
    start_game_lines
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 1\nwait 2\n'
    printf 'press UIF_ConstructTrucks 10\nwait 1\ntile 48 85 left\nwait 2\n'
    printf 'key space\nwait 1\nkey space\nwait 1\ntile 47 95 left\nwait 2\n'
    printf 'press UIF_ConstructTrucks::Okay\nwait 2\npress UIF_ConstructTrucks 4\nwait 1\n'
    drag 48 87 48 94
    printf 'press UIF_ConstructTrucks::Okay\nwait 2\nclick 700 300 right\nwait 1\ndump %s/built.json\n' "$1"
    printf 'tile 48 91\nwait 2\n'
    save_game_lines Road
    printf 'press UIF_Panel 2\nwait 1\npress UIF_PreBuyVehicle 1\nwait 2\npress UIF_BuyVehicle 47\nwait 1\n'
    printf 'press UIF_BuyVehicle 45\nwait 2\npress UIF_BuyVehicle 45\nwait 2\npress UIF_BuyVehicle::Close\n'
    printf 'wait 1\nclick 700 300 right\nwait 1\n'
    for stops in "85 95" "95 85"; do
        read -r first second <<< "$stops"
        printf 'press UIF_Panel 3\nwait 1\npress UIF_PreSchedule 1\nwait 1\npress UIF_Schedule 124\nwait 1\n'
        click_tile 48 "$first"
        click_tile 48 "$second"
        printf 'press UIF_Schedule 119\nwait 3\n'
    done
    printf 'dump %s/sent.json\n' "$1"
}

run() { timeout "$timeout_s" "$game" --headless --data gamedata --input "$1" > "$work/out" 2>&1; }

# The first run: the buses' tiles at each of the next 400 frames (a dump
# takes a frame).
frames=400
{
    line_lines "$work/dumps"
    for i in $(seq 1 $frames); do
        printf 'dump %s/dumps/f%s.json\n' "$work" "$i"
    done
    echo quit
} > "$work/notes.txt"
run "$work/notes.txt" || { fail "the noting run ended with $?: $(tail -5 "$work/out")"; finish; }
rm -f "$saves"/*.mds

# The frame where the horses meet. A bus is drawn along its step from the
# tile behind its head tile into it, and takes its next head tile as the
# step ends: between two frames where its head moved on, it is drawn that
# share of the way. The frame on the road between the stops where the two
# are drawn nearest each other.
frame=$(python3 - "$work/dumps" $frames <<'PY'
import json, sys
folder, frames = sys.argv[1], int(sys.argv[2])
d = lambda n: json.load(open("%s/%s.json" % (folder, n)))
built, sent = d("built"), d("sent")
assert built["companies"][0]["stations"] == 2, built["companies"]
mine = [v for v in sent["vehicle_list"] if v["owner"] == 0]
assert len(mine) == 2 and all(v["stops"] == 2 and v["state"] == 2 for v in mine), mine
heads = {v["id"]: [] for v in mine}
for f in range(1, frames + 1):
    for v in d("f%d" % f)["vehicle_list"]:
        if v["id"] in heads and v["at"][0] == 48 and (not heads[v["id"]] or heads[v["id"]][-1][1] != v["at"][1]):
            heads[v["id"]].append((f, v["at"][1]))
south, north = sorted(heads, key=lambda i: heads[i][0][1])
def drawn(changes, f):
    for (f0, y0), (f1, y1) in zip(changes, changes[1:]):
        if f0 <= f < f1:
            return y0 - (y1 - y0) + (f - f0) / (f1 - f0) * (y1 - y0)
    return None
best = None
for f in range(1, frames + 1):
    a, b = drawn(heads[south], f), drawn(heads[north], f)
    if a is not None and b is not None and 88 <= a <= 93 and (best is None or abs(a - b) < best[0]):
        best = (abs(a - b), f)
assert best and best[0] < 0.1, (best, heads)
print(best[1])
PY
) || { fail "the two buses do not meet on the road between the stops"; finish; }

# The second run: the same play, paused at that frame (the pause button's
# press takes two frames, the game standing from the second on) and saved.
{
    line_lines "$work/dumps"
    printf 'wait %s\npress ControlBar 4\nwait 2\n' $((frame - 2))
    save_game_lines Meeting
    echo quit
} > "$work/meeting.txt"
run "$work/meeting.txt" || { fail "the meeting run ended with $?: $(tail -5 "$work/out")"; finish; }
mkdir -p "$work/kept"
mv "$saves"/*.mds "$work/kept/"

# Each save loaded from the main menu (the only one in the save folder),
# the view on the road's middle, zoomed in twice, the mouse away from the
# road; its picture.
shoot() {
    rm -f "$saves"/*.mds
    cp "$work/kept/$1_1850.mds" "$saves/"
    printf 'wait 3\npress FE_Main::Load\nwait 2\npress FE_Load 1\npress FE_Load::Load\nwait 3\n' > "$work/$1.txt"
    printf 'tile 48 91\nwait 1\npress ControlBar 9\nwait 1\npress ControlBar 9\nwait 1\nmouse 200 150\n' \
        >> "$work/$1.txt"
    printf 'wait 3\ndump %s/%s.json\nscreenshot %s/%s.png\nquit\n' "$work" "$1" "$work" "$1" >> "$work/$1.txt"
    timeout "$timeout_s" "$on_display" "$game" --windowed --mode 1024x768 --data gamedata \
        --input "$work/$1.txt" > "$work/out" 2>&1 || fail "the $1 picture: the run ended with $?: $(tail -5 "$work/out")"
}
shoot Road
shoot Meeting

python_with_lib "$work" "$frame" <<'PY' || fail "the meeting buses are not drawn apart, each on its own side of the road"
import json, sys
from pictures import read_rows
work, frame = sys.argv[1:3]
d = lambda n: json.load(open("%s/%s.json" % (work, n)))
noted, shown = d("dumps/f" + frame), d("Meeting")
where = lambda dump: {v["id"]: v["at"] for v in dump["vehicle_list"] if v["owner"] == 0}
# The loaded game stands still where the noting run had the buses.
assert shown["paused"] and where(shown) == where(noted), (shown["paused"], where(shown), where(noted))
assert d("Road")["view_centre"] == shown["view_centre"], (d("Road")["view_centre"], shown["view_centre"])
w, h, road = read_rows("%s/Road.png" % work)
meeting = read_rows("%s/Meeting.png" % work)[2]
px = lambda rows, x, y: tuple(rows[y][4 * x:4 * x + 3])
# On the screen the road runs down to the left, a pixel down for three
# across: a line along it keeps y + x / 3, which grows across the road
# towards the viewer (`across`, in pixels of height).
across = lambda x, y: y + x / 3
# About the view's middle (of the map above the control bar).
cx, cy = w // 2, (h - 58) // 2
box = [(x, y) for y in range(cy - 150, cy + 150) for x in range(cx - 150, cx + 150)]
# The bare road: its grey surface, and the white line painted along its
# middle.
grey = [across(x, y) for x, y in box if max(px(road, x, y)) < 120 and max(px(road, x, y)) - min(px(road, x, y)) < 12]
white = sorted(across(x, y) for x, y in box if min(px(road, x, y)) > 190)
assert len(grey) > 1000 and len(white) > 20, "no road in the bare picture: %d grey, %d white" % (len(grey), len(white))
grey.sort()
back, front, middle = grey[len(grey) // 50], grey[-len(grey) // 50], white[len(white) // 2]
# The buses: the pixels that differ from the bare road's picture.
bus = [(x, y) for x, y in box if max(abs(a - b) for a, b in zip(px(road, x, y), px(meeting, x, y))) > 40]
assert len(bus) > 400, "only %d pixels of buses" % len(bus)
# Each bus is drawn as its horses ahead of its coach: the coaches take the
# two ends of what is drawn, the horses meet between them. The southbound
# coach is the one towards the north stop, up to the right.
lo, hi = min(x for x, _ in bus), max(x for x, _ in bus)
span = hi - lo
coaches = {"southbound": [p for p in bus if p[0] > hi - span * 3 // 10],
           "northbound": [p for p in bus if p[0] < lo + span * 3 // 10]}
# Where a coach's wheels stand on the road: the lowest pixel of each of its
# columns, the middle of those.
def wheels(coach):
    low = {}
    for x, y in coach:
        low[x] = max(low.get(x, y), y)
    values = sorted(across(x, y) for x, y in low.items())
    return values[len(values) // 2]
at = {name: wheels(coach) for name, coach in coaches.items() if len(coach) > 100}
assert len(at) == 2, {name: len(coach) for name, coach in coaches.items()}
measured = "road from %.0f to %.0f, middle line %.0f; wheels: %s" % (back, front, middle, at)
# A southbound bus keeps to the west of the road, away from the viewer: its
# coach's near wheels stand beyond the middle line. A northbound bus keeps
# to the east: its wheels stand on the near half, more than a few pixels
# nearer than the other's; both on the road.
assert back < at["southbound"] < middle, measured
assert middle < at["northbound"] < front, measured
assert at["northbound"] - at["southbound"] >= 8, measured
PY
finish
