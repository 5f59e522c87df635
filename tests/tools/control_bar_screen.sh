#!/usr/bin/env bash
# The control bar on the smallest screen the game opens (1024 x 768): each of
# its buttons, from the pause at its left end to the exit at its right end,
# answers a click through an input script. A smaller --mode, which would cut
# the bar's right end off, is refused before any window opens.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The bar's row of buttons is 716 to 740 on this screen.
{
    start_game_lines
    printf 'wait 3\ndump %s/start.json\n' "$work"
    # Name | x of the button.
    while IFS='|' read -r name x; do
        printf 'click %s 728\nwait 2\ndump %s/%s.json\n' "$x" "$work" "$name"
    done <<< 'pause|30
fastest|222
zoom_in|278
minimap|670'
    printf 'click 992 728\nwait 3\ndump %s/after_exit.json\nquit\n' "$work"
} > "$work/play.txt"
timeout "$timeout_s" "$game" --headless --mode 1024x768 --input "$work/play.txt" > "$work/out" 2>&1 ||
    fail "the scripted game ended with $?: $(tail -5 "$work/out")"

python3 - "$work" <<'PY' || fail "a button of the control bar did not answer its click"
import json, sys
work = sys.argv[1]
d = lambda n: json.load(open("%s/%s.json" % (work, n)))
shown = lambda n: {x["layout"] for x in d(n)["dialogs"] if x["shown"]}
assert d("start")["paused"] is False, d("start")["paused"]
assert d("pause")["paused"] is True, d("pause")["paused"]
assert d("fastest")["speed"] == 8 and d("fastest")["paused"] is False, d("fastest")["speed"]
assert d("zoom_in")["view_zoom"] != d("fastest")["view_zoom"], d("zoom_in")["view_zoom"]
assert ("MiniMap_S_Dlg" in shown("minimap")) != ("MiniMap_S_Dlg" in shown("zoom_in")), shown("minimap")
PY
# The exit ends the game, and the program with it, keeping the game as the
# last saved one: the script's dump after it never comes.
ls "$XDG_DATA_HOME"/marrowdale/save/lastsave_* > /dev/null 2>&1 || fail "the exit kept no last saved game"
[ ! -e "$work/after_exit.json" ] || fail "the game ran on after its exit button"

for mode in 800x600 1000x768 1024x600; do
    timeout "$timeout_s" "$game" --headless --mode "$mode" --input "$work/play.txt" > "$work/out" 2>&1
    status=$?
    [ "$status" -eq 2 ] && grep -q "from 1024x768" "$work/out" || fail "--mode $mode ended with $status: $(head -2 "$work/out")"
done
finish
