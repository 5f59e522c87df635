#!/usr/bin/env bash
# Saved games as a player uses them, headless. A rail line built from the
# screen, the autosave turned on in the options and the game run fast into
# the next year: the year's autosave lies in the player's save folder under
# the autosave name (nothing lands in the working folder), the main menu's
# load screen lists it first, and loaded from there it goes on exactly as
# the game that wrote it (a save from the menu at the same game time has the
# same world hash). A save named with a letter outside ASCII is a UTF-8
# file. A game saved with its view moved shows that view again when it is
# loaded, from the in-game window and from the main menu.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
# The game runs in a folder of its own, to show what it writes there.
game="$(cd "$(dirname "$game")" && pwd)/marrowdale"
data="$PWD/gamedata"
saves="$work/data/marrowdale/save"
run() { (cd "$work/cwd" && timeout "$timeout_s" "$game" --headless --data "$data" --input "$1") > "$work/out" 2>&1; }
mkdir -p "$work/cwd"

option() {
    printf 'press UIF_Panel 11\nwait 2\npress UIF_AdditionalOptions %s\nwait 2\n' "$1"
}
save_as() {
    option 1
    printf 'press UIF_LoadSaveDlg 5\nwait 1\ntext "%s"\nwait 10\npress UIF_LoadSaveDlg::Save\nwait 3\n' "$1"
}
# The game time of a saved game, in ms.
game_time() {
    "$game" --headless --data "$data" --load "$1" --ticks 0 2>/dev/null | sed -n 's/.*game time \([0-9]*\) ms.*/\1/p'
}

# A rail line on the first prepared map, from the screen.
{
    start_game_lines
    rail_line_lines "$work/sent.json"
    # The autosave on, the fastest speed, into the next year.
    option 3
    printf 'press UIF_Options 2\nwait 1\npress UIF_Options::Okay\nwait 2\npress ControlBar 8\nwait 4700\n'
    save_as Straight
    # A name with a letter outside ASCII is a UTF-8 file name.
    save_as "Zürich"
    echo quit
} > "$work/play.txt"
run "$work/play.txt" || { fail "the game ended with $?: $(tail -5 "$work/out")"; finish; }
[ -z "$(ls -A "$work/cwd")" ] || fail "the game wrote into the working folder: $(find "$work/cwd" -type f)"
autosave="$saves/Autosave_map_1851.mds"
[ -f "$autosave" ] || fail "no autosave in the save folder: $(ls "$saves")"
straight="$saves/Straight_1851.mds"
[ -f "$straight" ] || fail "the game was not saved from the menu: $(ls "$saves")"
[ -f "$saves/Zürich_1851.mds" ] || fail "the save named with an umlaut is not a UTF-8 file: $(ls "$saves")"
rm -f "$saves/Zürich_1851.mds"
mv "$straight" "$work/"
straight="$work/Straight_1851.mds"

# The main menu's load screen lists the autosave first; loaded, it runs
# to the game time of the straight run's save and is saved there.
target=$(game_time "$straight")
from=$(game_time "$autosave")
[ -n "$target" ] && [ -n "$from" ] || fail "the saves' game times cannot be read"
# A frame at the fastest speed is 200 ms of game time; the load and the
# save take some frames of their own, measured by a first try.
load_and_save() {
    printf "wait 3\npress FE_Main::Load\nwait 2\npress FE_Load 1\npress FE_Load::Load\n"
    printf 'wait 1\ndump %s/loaded.json\nwait %s\n' "$work" "$1"
    save_as Loaded
    echo quit
}
frames=$(((${target:-0} - ${from:-0}) / 200))
for try in 1 2; do
    rm -f "$saves"/Loaded_*.mds
    load_and_save "$frames" > "$work/load.txt"
    run "$work/load.txt" || fail "the loading game ended with $?: $(tail -5 "$work/out")"
    at=$(game_time "$saves/Loaded_1851.mds")
    [ -n "$at" ] || { fail "the loaded game was not saved: $(ls "$saves")"; break; }
    [ "$at" = "$target" ] && break
    frames=$((frames + (${target:-0} - at) / 200))
done
python3 - "$work" <<'PY' || fail "the autosave was not loaded from the main menu"
import json, sys
d = json.load(open(sys.argv[1] + "/loaded.json"))
assert d["ingame_stack"] == ["Idle"] and d["date"]["year"] == 1851 and d["date"]["month"] == 1, d["date"]
assert d["companies"][0]["stations"] == 2 and len(d["vehicle_list"]) == 1, d["companies"]
PY
[ "${at:-}" = "$target" ] || fail "the loaded game did not reach the straight run's game time: ${at:-?} and $target"
[ "$("$tool" game hash "$straight")" = "$("$tool" game hash "$saves/Loaded_1851.mds")" ] ||
    fail "the game loaded from its autosave went on otherwise than the one that wrote it"

# The view: moved before the save and away after it.
rm -f "$saves"/*.mds
{
    start_game_lines
    printf 'wait 5\ntile 45 92\nwait 2\n'
    save_as Viewed
    printf 'dump %s/view_saved.json\ntile 20 20\nwait 2\n' "$work"
    option 1
    printf 'press UIF_LoadSaveDlg::Load\nwait 3\ndump %s/view_loaded.json\nquit\n' "$work"
} > "$work/view.txt"
run "$work/view.txt" || fail "the viewed game ended with $?: $(tail -5 "$work/out")"
printf 'wait 3\npress FE_Main::Load\nwait 2\npress FE_Load 1\npress FE_Load::Load\nwait 3\ndump %s/view_menu.json\nquit\n' \
    "$work" > "$work/view_menu.txt"
run "$work/view_menu.txt" || fail "the viewed game from the main menu ended with $?: $(tail -5 "$work/out")"
python3 - "$work" <<'PY' || fail "a loaded game does not show the view it was saved with"
import json, sys
d = lambda n: json.load(open("%s/%s.json" % (sys.argv[1], n)))
saved = d("view_saved")["view_centre"]
assert saved == [45, 92], saved
for n in ("view_loaded", "view_menu"):
    assert d(n)["view_centre"] == saved, (n, d(n)["view_centre"], saved)
PY
finish
