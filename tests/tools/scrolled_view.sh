#!/usr/bin/env bash
# The kept picture in the running game on the shipped data, as a player
# scrolls it: the game is paused over a town's edge (the towns' cars out
# and standing), the view centred on a tile (drawn whole), then scrolled
# by the arrow keys right, down, left and up again to where it was, so
# that strips, the parts that left the view and came back, and the cars
# kept once they stood still are all drawn from the kept picture. Its
# picture then equals a whole redraw of the same view, but for rounding:
# the GL rasteriser interpolates a texture drawn at another place of the
# screen a little differently, which may move a few pixels' colours by a
# level at each blended layer. The control bar's zoom buttons then draw
# the view anew at each level. Needs a virtual display.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
pictures_wanted scrolled_view || exit 77
suppress_display_leaks

{
    start_game_lines
    # Time for the towns' cars to drive out, then the pause.
    printf 'press ControlBar 8\nwait 150\npress ControlBar 4\nwait 2\n'
    printf 'tile 44 64\nwait 3\nscreenshot %s/whole.png\n' "$work"
    # The cars stand still long enough to be kept.
    printf 'wait 70\n'
    for key in right right right right right right down down down down \
        left left left left left left up up up up; do
        printf 'key %s\nwait 1\n' "$key"
    done
    printf 'wait 3\nscreenshot %s/scrolled.png\n' "$work"
    printf 'tile 44 64\nwait 3\nscreenshot %s/again.png\ndump %s/again.json\n' "$work" "$work"
    # The control bar's zoom buttons, in and out: the view is drawn anew
    # at each level, with that level's pictures.
    printf 'press ControlBar 9\nwait 3\nscreenshot %s/in.png\ndump %s/in.json\n' "$work" "$work"
    printf 'press ControlBar 10\nwait 1\npress ControlBar 10\nwait 3\nscreenshot %s/out.png\ndump %s/out.json\n' \
        "$work" "$work"
    # Back at the first level, the view on Fenaenach's centre: its name on
    # its sign.
    printf 'press ControlBar 9\nwait 1\ntile 54 69\nwait 3\nscreenshot %s/sign.png\nquit\n' "$work"
} > "$work/script.txt"
timeout "$timeout_s" "$on_display" "$game" --windowed --mode 1024x768 --data gamedata \
    --input "$work/script.txt" > "$work/out" 2>&1 || { fail "the run ended with $?: $(tail -5 "$work/out")"; finish; }

python_pictures "$work" <<'PY' || fail "the scrolled picture is not the whole redraw's"
import sys
from pictures import read_rows
work = sys.argv[1]
whole, scrolled, again = (read_rows("%s/%s.png" % (work, n)) for n in ("whole", "scrolled", "again"))
# Paused, nothing on this view changes from frame to frame: two whole
# redraws are alike at every pixel.
assert whole == again, "two whole redraws of the paused view differ"
assert whole[:2] == scrolled[:2], (whole[:2], scrolled[:2])
# The picture's levels of red, green and blue (a 16-bit mode's).
def levels(row, x):
    return (round(row[x] * 31 / 255), round(row[x + 1] * 63 / 255), round(row[x + 2] * 31 / 255))
rounded = far = 0
for y, (a, b) in enumerate(zip(whole[2], scrolled[2])):
    if a == b:
        continue
    for x in range(0, len(a), 4):
        la, lb = levels(a, x), levels(b, x)
        if la != lb:
            rounded += 1
            # A rounding step at each of the blended layers, no more.
            if max(abs(i - j) for i, j in zip(la, lb)) > 2:
                far += 1
                if far <= 5:
                    print("pixel", x // 4, y, tuple(a[x:x + 3]), tuple(b[x:x + 3]))
assert far == 0, "%d pixels differ by more than rounding" % far
assert rounded * 1000 < whole[0] * whole[1], "%d pixels differ" % rounded
PY

python_pictures "$work" <<'PY' || fail "the control bar's zoom buttons do not draw the view at the new level"
import json, sys
from pictures import read_rows
work = sys.argv[1]
zoom = {n: json.load(open("%s/%s.json" % (work, n)))["view_zoom"] for n in ("again", "in", "out")}
assert zoom["in"] == zoom["again"] + 1 and zoom["out"] == zoom["again"] - 1, zoom
# The town's edge fills the map area at every level: no black left where
# the kept picture was not drawn anew.
for name in ("in", "out"):
    w, h, rows = read_rows("%s/%s.png" % (work, name))
    black = sum(1 for y in range(0, 690, 5) for x in range(60, w, 5) if max(rows[y][4 * x:4 * x + 3]) < 8)
    assert black == 0, "%s: %d black points in the map" % (name, black)
PY

python_pictures "$work/sign.png" <<'PY' || fail "the town's name does not show on its sign"
import sys
from pictures import pixel, read_rows
w, h, rows = read_rows(sys.argv[1])
# The sign's red board under the view's centre, and white letters on it.
board = [(x, y) for y in range(392, 418) for x in range(472, 552)]
red = sum(1 for x, y in board if pixel(rows, x, y)[0] > 120 and max(pixel(rows, x, y)[1:]) < 80)
letters = sum(1 for x, y in board if min(pixel(rows, x, y)) > 150)
assert red > len(board) // 2, "no sign board: %d red pixels" % red
assert letters > 20, "no name on the sign: %d white pixels" % letters
PY
finish
