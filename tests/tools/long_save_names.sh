#!/usr/bin/env bash
# Saves with long names in the load lists, as a player sees them under a
# virtual display: the in-game load and save window and the main menu's
# load screen. In the window's narrower rows a row keeps its date, time and
# year, and its name runs on to the row's end, cut there: a name of one long
# word used to vanish whole from its row, and one of many words lost the
# words that did not fit. The menu's wider rows show the longest names whole.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
pictures_wanted long_save_names || exit 77
suppress_display_leaks
saves="$work/data/marrowdale/save"
mkdir -p "$saves"
# Newest first: the one-word name, the name of many words, a short name.
touch -d "2026-03-03 10:00" "$saves/$(printf 'W%.0s' $(seq 50))_1862.mds"
touch -d "2026-03-02 10:00" "$saves/MMMMMMMMMM MMMMMMMMMM MMMMMMMMMM MMMMMMMMMM MMMMMMMMM_1875.mds"
touch -d "2026-03-01 10:00" "$saves/Short_1850.mds"

printf 'wait 3\npress FE_Main::Load\nwait 3\nscreenshot %s/menu.png\nquit\n' "$work" > "$work/menu.txt"
{
    start_game_lines
    printf 'wait 2\npress UIF_Panel 11\nwait 2\npress UIF_AdditionalOptions 1\nwait 3\n'
    printf 'screenshot %s/window.png\nquit\n' "$work"
} > "$work/window.txt"
for run in menu window; do
    timeout "$timeout_s" "$on_display" "$game" --windowed --input "$work/$run.txt" \
        > "$work/out" 2>&1 || fail "the $run run ended with $?: $(tail -5 "$work/out")"
done

# Text is white on the rows' dark blue: a row shows text in a stretch of
# columns when some pixel there is light. The rows' rectangles: the menu's
# rows from x 256 to 724, 24 pixels high from y 238; the window's from x 110
# to 502, from y 376.
python_with_lib "$work" <<'PY' || fail "the long names are not shown up to their rows' ends"
import sys
from pictures import read_rows
w = sys.argv[1]
def text_in(rows, x0, x1, y0):
    return any(min(rows[y][4 * x:4 * x + 3]) > 150 for y in range(y0 + 4, y0 + 20) for x in range(x0, x1))
checks = {"menu": (256, 724, 238, [True, False, False]), "window": (110, 502, 376, [True, True, False])}
for name, (left, right, top, long_rows) in checks.items():
    _, _, rows = read_rows("%s/%s.png" % (w, name), top + 3 * 24)
    for i, long_name in enumerate(long_rows):
        y0 = top + 24 * i
        # The date starts each row.
        assert text_in(rows, left + 4, left + 40, y0), "%s row %d: no date" % (name, i)
        # A name cut, or the widest whole one, reaches the last tenth of its
        # row; a shorter one does not.
        tail = text_in(rows, right - (right - left) // 10, right - 4, y0)
        assert tail == long_name, "%s row %d: text at its end: %s" % (name, i, tail)
        # Nothing is drawn past the row's end.
        assert not text_in(rows, right, right + 6, y0), "%s row %d runs past its end" % (name, i)
PY
finish
