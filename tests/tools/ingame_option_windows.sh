#!/usr/bin/env bash
# The panel's additional-options menu as a player uses it, headless: each
# window it opens closes again (the in-game stack back to ["Idle"]), by its
# buttons or by Escape, which leaves the player on the map; a game
# saved under a typed name through the load and save window loads back to
# the same money and date; retiring enters the company into the high scores
# of GameStatus.xml. Under a virtual display, screenshots of the menu and
# its windows show each window at its place.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The menu and one of its options.
option() {
    printf 'press UIF_Panel 11\nwait 2\npress UIF_AdditionalOptions %s\nwait 2\n' "$1"
}

{
    start_game_lines
    echo "wait 3"
    echo "dump $work/start.json"
    option 1
    echo "dump $work/loadsave.json"
    echo "press UIF_LoadSaveDlg 5"
    echo "wait 1"
    echo 'text "Harbour"'
    echo "wait 10"
    echo "press UIF_LoadSaveDlg::Save"
    echo "wait 3"
    echo "dump $work/saved.json"
    # Days pass before the save is loaded again.
    echo "wait 300"
    echo "dump $work/later.json"
    option 1
    echo "press UIF_LoadSaveDlg::Load"
    echo "wait 2"
    echo "dump $work/loaded.json"
    option 4
    echo "dump $work/sound.json"
    echo "press UIF_Sound::Cancel"
    echo "wait 2"
    echo "dump $work/sound_closed.json"
    # Escape closes the window on top, and only that: the map screen it
    # uncovers does not go on to the main menu.
    option 4
    echo "key escape"
    echo "wait 3"
    echo "dump $work/sound_escaped.json"
    printf 'press UIF_Panel 3\nwait 2\npress UIF_PreSchedule 1\nwait 2\nkey escape\nwait 3\n'
    echo "dump $work/schedule_escaped.json"
    option 5
    echo "press MessageBox_Dlg 2"
    echo "wait 2"
    echo "dump $work/retire.json"
    echo "press UIF_Retire::Okay"
    echo "wait 2"
    echo "dump $work/end.json"
    echo "quit"
} > "$work/play.txt"
play_headless "$work/play.txt"
python3 - "$work" <<'PY' || fail "the windows did not behave: $(cat "$work/out")"
import json, os, sys
work = sys.argv[1]
d = {n: json.load(open(os.path.join(work, n + ".json")))
     for n in ["start", "loadsave", "saved", "later", "loaded", "sound", "sound_closed", "sound_escaped",
               "schedule_escaped", "retire", "end"]}
idle = ["Idle"]
assert d["start"]["ingame_stack"] == idle, d["start"]["ingame_stack"]
assert d["loadsave"]["ingame_stack"] == idle + ["UIF_AdditionalOptions", "UIF_LoadSaveDlg"], d["loadsave"]
for name in ["saved", "loaded", "sound_closed", "sound_escaped", "schedule_escaped", "end"]:
    # Retiring ends in the main menu.
    expected = idle + ["FE_Main"] if name == "end" else idle
    assert d[name]["ingame_stack"] == expected, (name, d[name]["ingame_stack"])
    assert d[name]["message_box"] is None, (name, d[name]["message_box"])
assert d["sound"]["ingame_stack"] == idle + ["UIF_AdditionalOptions", "UIF_Sound"], d["sound"]
assert d["retire"]["ingame_stack"] == idle + ["UIF_AdditionalOptions", "UIF_Retire"], d["retire"]
assert d["later"]["date"] != d["saved"]["date"], "no time passed"
assert d["loaded"]["date"] == d["saved"]["date"], (d["loaded"]["date"], d["saved"]["date"])
assert d["loaded"]["money"] == d["saved"]["money"], (d["loaded"]["money"], d["saved"]["money"])
year = d["saved"]["date"]["year"]
save = os.path.join(d["saved"]["save_folder"], "Harbour_%d.mds" % year)
assert os.path.isfile(save), os.listdir(d["saved"]["save_folder"])
PY
# The menu's way to the main menu keeps the game as the last game first.
{
    start_game_lines
    echo "wait 3"
    option 6
    echo "dump $work/menu.json"
    echo "quit"
} > "$work/leave.txt"
XDG_DATA_HOME="$work/leave" timeout "$timeout_s" "$game" --headless --data gamedata --input "$work/leave.txt" \
    > "$work/out" 2>&1 ||
    fail "the game left for the main menu ended with $?: $(tail -5 "$work/out")"
ls "$work/leave/marrowdale/save/" | grep -qx 'lastsave_1850\.mds' ||
    fail "no last game was kept: $(ls "$work/leave/marrowdale/save/")"
grep -q '"ingame_stack": \["Idle"' "$work/menu.json" || fail "the menu stays: $(cat "$work/menu.json")"
status="$work/config/marrowdale/GameStatus.xml"
grep -q '<Highscore Position="0" Points="0" Time="[0-9]*" Name="Player"/>' "$status" ||
    fail "the retired company is not first in the high scores: $(grep -m 2 Highscore "$status")"

if ! pictures_wanted ingame_option_windows; then
    finish
fi
suppress_display_leaks
{
    start_game_lines
    echo "wait 3"
    echo "screenshot $work/map.png"
    option 1
    echo "screenshot $work/loadsave.png"
    echo "press UIF_LoadSaveDlg::Okay"
    echo "wait 2"
    option 4
    echo "screenshot $work/sound.png"
    echo "press UIF_Sound::Okay"
    echo "wait 2"
    # The minimap's box of the company, ticked, then clicked off.
    option 2
    echo "screenshot $work/company_on.png"
    echo "press UIF_Minimap 3"
    echo "wait 2"
    echo "screenshot $work/company_off.png"
    echo "press UIF_Minimap::Cancel"
    echo "wait 2"
    option 5
    echo "press MessageBox_Dlg 2"
    echo "wait 2"
    echo "screenshot $work/retire.png"
    echo "press UIF_Retire::Okay"
    echo "wait 2"
    echo "quit"
} > "$work/shot.txt"
# The save of the headless run is listed, and selected, in the window.
timeout "$timeout_s" "$on_display" "$game" --windowed --data gamedata \
    --input "$work/shot.txt" > "$work/out" 2>&1 || fail "the windowed game ended with $?: $(tail -5 "$work/out")"
python_with_lib "$work" <<'PY' || fail "the screenshots do not show the windows"
import os, sys
from pictures import read_rows
work = sys.argv[1]
def share(rows, rect, colour):
    left, top, right, bottom = rect
    samples = [(x, y) for y in range(top + 3, bottom - 3, 7) for x in range(left + 3, right - 3, 7)]
    near = sum(1 for x, y in samples if all(abs(a - b) <= 8 for a, b in zip(rows[y][4 * x:4 * x + 3], colour)))
    return near / len(samples)
panel = (0x2E, 0x3A, 0x48)
# Each window in its shot: its rectangle (x = 96; the bottom 60 above the
# screen's), where the window's face shows instead of the map.
windows = [
    ("loadsave.png", (96, 768 - 60 - 384, 96 + 440, 768 - 60)),
    ("sound.png", (96, 768 - 60 - 190, 96 + 320, 768 - 60)),
    ("retire.png", (96, 768 - 60 - 320, 96 + 420, 768 - 60)),
]
shots = {name: read_rows(os.path.join(work, name))[2] for name in ["map.png", "loadsave.png", "sound.png", "retire.png"]}
for name, rect in windows:
    before, after = share(shots["map.png"], rect, panel), share(shots[name], rect, panel)
    assert after > 0.25 and after - before > 0.15, \
        "%s %s: %.2f of the window's place shows its face (%.2f before)" % (name, rect, after, before)
    # Beside the window the map stays.
    right = (rect[2] + 20, rect[1], rect[2] + 200, rect[1] + 80)
    assert share(shots[name], right, panel) < 0.2, "%s: the window is wider than its place" % name
# The menu (x = 48) stands hidden under the window it opened: none of it
# shows beside the window.
menu = (48, 768 - 60 - 196, 96, 768 - 60)
for name in ("loadsave.png", "sound.png"):
    before, after = share(shots["map.png"], menu, panel), share(shots[name], menu, panel)
    assert after - before < 0.1, "%s: the menu shows beside the window (%.2f, %.2f before)" % (name, after, before)
# The first row of the load and save window's list names the save of the
# headless run; the second row is empty.
def light(rows, rect):
    left, top, right, bottom = rect
    return sum(1 for y in range(top, bottom) for x in range(left, right) if min(rows[y][4 * x:4 * x + 3]) > 150)
left, top = 96 + 14, 768 - 60 - 384 + 52
assert light(shots["loadsave.png"], (left, top, left + 380, top + 24)) > 20, "the save is not listed"
assert light(shots["loadsave.png"], (left, top + 24, left + 380, top + 48)) == 0, "a second row shows"
# The minimap's company box (16..32 x 80..96 in its window of 260 rows)
# shows its tick, and after a click none (a click on a ticked box used to
# leave it ticked, so the company could not be left off the minimap).
def ticked(name):
    rows = read_rows(os.path.join(work, name))[2]
    left, top = 96 + 16, 768 - 60 - 260 + 80
    return sum(1 for y in range(top, top + 16) for x in range(left, left + 16)
               if rows[y][4 * x] > 140 and rows[y][4 * x + 2] < 120)
assert ticked("company_on.png") > 5, "the company's box is not ticked"
assert ticked("company_off.png") == 0, "a click leaves the company's box ticked"
PY

# The game options' boxes are each on or off by a click: news pop-ups
# clicked off once stay away when news comes, clicked twice they show it
# again (a click on a ticked box used to leave it ticked, so no option
# could be turned off).
for clicks in 1 2; do
    {
        start_game_lines
        option 3
        for _ in $(seq "$clicks"); do printf 'press UIF_Options 1\nwait 1\n'; done
        printf 'press UIF_Options::Okay\nwait 1\nnews 3 40 52 3\nwait 5\ndump %s/news%s.json\nquit\n' "$work" "$clicks"
    } > "$work/news.txt"
    play_headless "$work/news.txt"
done
python3 - "$work" <<'PY' || fail "the news pop-ups option does not turn off and on"
import json, sys
stack = lambda n: json.load(open("%s/news%d.json" % (sys.argv[1], n)))["ingame_stack"]
assert stack(1) == ["Idle"], stack(1)
assert stack(2) == ["Idle", "UIF_Popup_FactoryEvent"], stack(2)
PY
finish
