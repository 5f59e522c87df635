#!/usr/bin/env bash
# Re-buying, a rule of the game, as a player sets it in the options window:
# switched on and Okay, the window opened again shows it on; the game saved
# so, re-buying switched off, and the save loaded again, the window shows it
# on once more: the rule went with the saved world. Checked by the box's
# pixels in screenshots under a virtual display.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
pictures_wanted rules_windows || finish

# The menu's options window (3) or the load and save window (1).
option() {
    printf 'press UIF_Panel 11\nwait 2\npress UIF_AdditionalOptions %s\nwait 2\n' "$1"
}
{
    start_game_lines
    echo "wait 3"
    option 3
    echo "screenshot $work/first.png"
    printf 'press UIF_Options 5\nwait 1\npress UIF_Options::Okay\nwait 3\n'
    option 3
    echo "screenshot $work/on.png"
    printf 'press UIF_Options::Cancel\nwait 2\n'
    option 1
    printf 'press UIF_LoadSaveDlg 5\nwait 1\ntext "Rules"\nwait 10\npress UIF_LoadSaveDlg::Save\nwait 3\n'
    option 3
    printf 'press UIF_Options 5\nwait 1\npress UIF_Options::Okay\nwait 3\n'
    option 3
    echo "screenshot $work/off.png"
    printf 'press UIF_Options::Cancel\nwait 2\n'
    option 1
    printf 'press UIF_LoadSaveDlg::Load\nwait 3\n'
    option 3
    echo "screenshot $work/loaded.png"
    echo "quit"
} > "$work/play.txt"
timeout "$timeout_s" "$on_display" -s "-screen 0 1280x1024x24" "$game" --windowed --mode 1024x768 \
    --data gamedata --input "$work/play.txt" > "$work/out" 2>&1 ||
    fail "the scripted game ended with $?: $(tail -5 "$work/out")"
for shot in first on off loaded; do
    [ -f "$work/$shot.png" ] || fail "no screenshot $shot: $(tail -5 "$work/out")"
done
ls "$work"/data/marrowdale/save/Rules_*.mds > /dev/null 2>&1 ||
    fail "the game was not saved as Rules: $(ls -R "$work/data")"
# The re-buy box (the window's fifth) against the autosave box above it,
# which stays clear: the same where the rule is off, different where on.
python_with_lib "$work"/first.png "$work"/on.png "$work"/off.png "$work"/loaded.png <<'PY' ||
import sys
from pictures import read_rows, grid, changed
boxes = {}
for path in sys.argv[1:]:
    w, h, rows = read_rows(path)
    autosave = [row[4 * 111:4 * 128] for row in rows[525:542]]
    rebuy = [row[4 * 111:4 * 128] for row in rows[615:632]]
    boxes[path.rsplit("/", 1)[1][:-4]] = autosave != rebuy
assert boxes == {"first": False, "on": True, "off": False, "loaded": True}, boxes
PY
    fail "the re-buy box does not show the rule as set, saved and loaded"
finish
