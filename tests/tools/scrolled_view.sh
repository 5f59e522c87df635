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
# the view anew at each level. The scroll is played again in a 32-bit mode,
# whose picture keeps every 8-bit level. Needs a virtual display.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
pictures_wanted scrolled_view || exit 77
suppress_display_leaks

# The game started and paused, the view centred, scrolled away and back,
# and centred again, its pictures in the folder given.
scroll_lines() {
    start_game_lines
    # Time for the towns' cars to drive out, then the pause.
    printf 'press ControlBar 8\nwait 150\npress ControlBar 4\nwait 2\n'
    printf 'tile 44 64\nwait 3\nscreenshot %s/whole.png\n' "$1"
    # The cars stand still long enough to be kept.
    printf 'wait 70\n'
    for key in right right right right right right down down down down \
        left left left left left left up up up up; do
        printf 'key %s\nwait 1\n' "$key"
    done
    printf 'wait 3\nscreenshot %s/scrolled.png\n' "$1"
    printf 'tile 44 64\nwait 3\nscreenshot %s/again.png\ndump %s/again.json\n' "$1" "$1"
}

{
    scroll_lines "$work"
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
mkdir -p "$work/deep"
{ scroll_lines "$work/deep"; printf 'quit\n'; } > "$work/deep/script.txt"
timeout "$timeout_s" "$on_display" "$game" --windowed --mode 1024x768x32 --data gamedata \
    --input "$work/deep/script.txt" > "$work/deep/out" 2>&1 ||
    { fail "the 32-bit run ended with $?: $(tail -5 "$work/deep/out")"; finish; }

for depth in 16 32; do
    folder="$work"
    [ "$depth" = 32 ] && folder="$work/deep"
    python_with_lib "$folder" "$depth" <<'PY' || fail "at $depth bits the scrolled picture is not the whole redraw's, or lacks the depth's levels"
import sys
from pictures import read_rows
work, depth = sys.argv[1], int(sys.argv[2])
whole, scrolled, again = (read_rows("%s/%s.png" % (work, n)) for n in ("whole", "scrolled", "again"))
assert whole[:2] == scrolled[:2] == again[:2], (whole[:2], scrolled[:2], again[:2])
# The picture's levels of red, green and blue: a 16-bit mode's, or every
# byte at 32 bits.
steps = (31, 63, 31) if depth == 16 else (255, 255, 255)
def levels(row, x):
    return tuple(round(row[x + c] * steps[c] / 255) for c in range(3))
def agree(first, second, what):
    rounded = far = 0
    for y, (a, b) in enumerate(zip(first[2], second[2])):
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
                        print(what, "pixel", x // 4, y, tuple(a[x:x + 3]), tuple(b[x:x + 3]))
    assert far == 0, "%s: %d pixels differ by more than rounding" % (what, far)
    assert rounded * 1000 < first[0] * first[1], "%s: %d pixels differ" % (what, rounded)
# Paused, nothing on this view changes from frame to frame: two whole
# redraws agree but for rounding: a sprite drawn from its atlas page in one
# and from its own texture (or another place of a page) in the other has a
# pixel or two of its edges filtered a level apart, which a 16-bit picture
# mostly rounds away. (Drawn without the pages, the two are alike.)
agree(whole, again, "two whole redraws")
if depth == 32:
    # The picture keeps more levels than a 16-bit mode's 32 of red and 64
    # of green.
    reds = {row[x] for row in whole[2] for x in range(0, len(row), 4)}
    greens = {row[x + 1] for row in whole[2] for x in range(0, len(row), 4)}
    assert len(reds) > 40 and len(greens) > 80, (len(reds), len(greens))
agree(whole, scrolled, "scrolled and whole")
PY
done

python_with_lib "$work" <<'PY' || fail "the control bar's zoom buttons do not draw the view at the new level"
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

python_with_lib "$work/sign.png" <<'PY' || fail "the town's name does not show on its sign"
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
