#!/usr/bin/env bash
# Clicks while a news pop-up or a window stands over the map: a click on
# the map leaves a pop-up standing; every panel button closes what stands
# and opens its own window, both at once; a right click closes a pop-up. A
# panel button under a modal box cannot be pressed from a script: the line
# fails and names the box.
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
play_headless "$work/clicks.txt"

python_with_lib "$work" <<'PY' || fail "the clicks over the pop-up did not do what the player clicked"
import json, sys
w = sys.argv[1]
from dumps import dump as d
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

# With a pop-up, or the widest window, over the map every panel button can
# still be pressed: the panel is a column at the left edge and the windows
# stand right of it. Each press closes what stands and opens the entry's
# own window (the purchase window's entry, active already, only closes it).
every_button() {
    start_game_lines
    for n in 1 2 3 4 5 6 7 8 9 10 11; do
        if [ "$2" = window ]; then
            printf 'click 700 300 right\nwait 1\npress UIF_Panel 2\nwait 1\npress UIF_PreBuyVehicle 1\nwait 2\n'
        else
            printf 'news 0 -1 -1 0\nwait 2\n'
        fi
        printf 'press UIF_Panel %s\nwait 2\ndump %s/%s%s.json\n' "$n" "$1" "$2" "$n"
    done
    echo quit
}
for over in popup window; do
    every_button "$work" "$over" > "$work/every.txt"
    timeout "$timeout_s" "$game" --headless --data gamedata --input "$work/every.txt" > "$work/out" 2>&1 ||
        { fail "panel buttons under a $over: the run ended with $?: $(tail -3 "$work/out")"; continue; }
    python3 - "$work" "$over" <<'PY' || fail "panel buttons under a $over did not open their windows"
import json, sys
w, over = sys.argv[1], sys.argv[2]
opens = {2: "UIF_PreBuyVehicle", 3: "UIF_PreSchedule", 4: "UIF_PreConstruct", 5: "UIF_PreUpdateStation",
         6: "UIF_PreLineSchedule", 7: "UIF_PreBuildingList", 8: "UIF_PreBilanz", 9: "UIF_PreInfo",
         11: "UIF_AdditionalOptions"}
for n in range(1, 12):
    d = json.load(open("%s/%s%d.json" % (w, over, n)))
    want = ["Idle"] + ([opens[n]] if n in opens and not (over == "window" and n == 2) else [])
    assert d["ingame_stack"] == want, (over, n, d["ingame_stack"])
    shown = [x["layout"] for x in d["dialogs"] if x["shown"]]
    assert "UIF_Popup_SpecialEvent" not in shown and "UIF_BuyVehicle" not in shown, (over, n, shown)
PY
done

# While a modal box stands (the retire question) a panel button cannot be
# pressed from a script: the line fails with status 3, names the box and
# clicks nothing; after the answer No the same button opens its pre-menu.
modal() {
    start_game_lines
    printf 'press UIF_Panel 11\nwait 1\npress UIF_AdditionalOptions 5\nwait 2\n'
    if [ "$2" = answered ]; then
        printf 'press MessageBox_Dlg::Cancel\nwait 2\n'
    fi
    printf 'press UIF_Panel 6\nwait 2\ndump %s/%s.json\nquit\n' "$1" "$2"
}
modal "$work" modal > "$work/modal.txt"
timeout "$timeout_s" "$game" --headless --data gamedata --input "$work/modal.txt" > "$work/out" 2>&1
status=$?
[ "$status" -eq 3 ] || fail "a panel button under a modal box: the run ended with $status, not 3: $(tail -3 "$work/out")"
grep -q "press UIF_Panel 6: the modal dialog MessageBox_Dlg takes every click" "$work/out" ||
    fail "a panel button under a modal box: no line names the box: $(tail -3 "$work/out")"
[ ! -e "$work/modal.json" ] || fail "a panel button under a modal box: the script went on"

modal "$work" answered > "$work/answered.txt"
timeout "$timeout_s" "$game" --headless --data gamedata --input "$work/answered.txt" > "$work/out" 2>&1 ||
    fail "No, then the panel button: the run ended with $?: $(tail -3 "$work/out")"
python3 -c 'import json, sys; s = json.load(open(sys.argv[1]))["ingame_stack"]; assert s == ["Idle", "UIF_PreLineSchedule"], s' \
    "$work/answered.json" || fail "No, then the panel button: no line-schedule pre-menu"
finish
