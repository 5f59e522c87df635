#!/usr/bin/env bash
# Clicks while a news pop-up stands over the map: a click on the map leaves
# it standing; a panel button that it leaves uncovered closes it and opens
# its own window, both at once; a right click closes it. A panel button
# that the pop-up covers cannot be pressed from a script: the line fails
# and names the pop-up, where the click would have hit the pop-up's Okay
# and gone on as if the button had been pressed.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# $1: the folder of the dumps.
clicks() {
    start_game_lines
    cat <<SCRIPT
news 0 -1 -1 0
wait 2
dump $1/popup.json
click 700 300
wait 2
dump $1/map_click.json
press UIF_Panel 11
wait 2
dump $1/panel.json
click 700 300 right
wait 2
news 0 -1 -1 0
wait 2
click 700 300 right
wait 2
dump $1/right_click.json
quit
SCRIPT
}
clicks "$work" > "$work/clicks.txt"
timeout "$timeout_s" "$game" --headless --data gamedata --input "$work/clicks.txt" > "$work/out" 2>&1 ||
    fail "the clicks ended with $?: $(tail -5 "$work/out")"

python3 - "$work" <<'PY' || fail "the clicks over the pop-up did not do what the player clicked"
import json, sys
w = sys.argv[1]
d = lambda n: json.load(open("%s/%s.json" % (w, n)))
shown = lambda n: [x["layout"] for x in d(n)["dialogs"] if x["shown"]]
popup = "UIF_Popup_SpecialEvent"
assert d("popup")["ingame_stack"] == ["Idle", popup], d("popup")["ingame_stack"]
assert d("map_click")["ingame_stack"] == ["Idle", popup], d("map_click")["ingame_stack"]
assert popup in shown("map_click"), shown("map_click")
assert d("panel")["ingame_stack"] == ["Idle", "UIF_AdditionalOptions"], d("panel")["ingame_stack"]
assert popup not in shown("panel") and "UIF_AdditionalOptions" in shown("panel"), shown("panel")
assert d("right_click")["ingame_stack"] == ["Idle"], d("right_click")["ingame_stack"]
assert popup not in shown("right_click"), shown("right_click")
PY

# A covered panel button: the script stops with status 3 and clicks nothing;
# after Okay has closed the pop-up the same button opens its pre-menu.
covered() {
    start_game_lines
    printf 'news 0 -1 -1 0\nwait 2\n'
    if [ "$2" = okay ]; then
        printf 'press UIF_Popup_SpecialEvent::Okay\nwait 2\n'
    fi
    printf 'press UIF_Panel 6\nwait 2\ndump %s/%s.json\nquit\n' "$1" "$2"
}
covered "$work" covered > "$work/covered.txt"
timeout "$timeout_s" "$game" --headless --data gamedata --input "$work/covered.txt" > "$work/out" 2>&1
status=$?
[ "$status" -eq 3 ] || fail "a covered panel button: the run ended with $status, not 3: $(tail -3 "$work/out")"
grep -q "press UIF_Panel 6: the widget lies under UIF_Popup_SpecialEvent" "$work/out" ||
    fail "a covered panel button: no line names the pop-up: $(tail -3 "$work/out")"
[ ! -e "$work/covered.json" ] || fail "a covered panel button: the script went on"

covered "$work" okay > "$work/okay.txt"
timeout "$timeout_s" "$game" --headless --data gamedata --input "$work/okay.txt" > "$work/out" 2>&1 ||
    fail "Okay, then the panel button: the run ended with $?: $(tail -3 "$work/out")"
python3 -c 'import json, sys; s = json.load(open(sys.argv[1]))["ingame_stack"]; assert s == ["Idle", "UIF_PreLineSchedule"], s' \
    "$work/okay.json" || fail "Okay, then the panel button: no line-schedule pre-menu"
finish
