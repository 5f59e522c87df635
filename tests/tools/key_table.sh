#!/usr/bin/env bash
# The main window's key table as a player uses it, headless in a running
# endless game: each key of the table, plain or with Shift, Ctrl or Alt,
# changes what the dump shows of it, press after press. The developer's
# mission keys do nothing there, and decide a mission, which its saved game
# keeps. Alt+F4 ends the program, keeping the game.
# Under a virtual display, M closes the minimap window and opens it again.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The key (its name, then the modifiers held) | the dump's field (a path
# into the JSON) | what the field shows after each press: JSON values, or
# "flip" (a change, then back), or "+N" or "-N" (changed by that since the
# press before).
# The zoom keys act with the mouse over the map; the rows run in order.
keys="f2|view.buildings|flip
f3|view.trees|flip
f4|view.signs|flip
f8|view.load_icons|flip
f8|view.vehicle_labels|flip
f11|view.player_colours|flip
m|view.minimap|flip
w|view.overlay|flip
a|view.water|flip
v|view.smoke|flip
i|view.cell_marker|flip
c alt|view.cell_marker|flip
f2 shift|view.zoom|14 14
f4 shift|view.zoom|0 0
f3 shift|view.zoom|7
m shift|view.minimap|\"large\" null
u ctrl shift|view.cursor_shown|flip
f9|view.block_overlay|1 2 0
f9 ctrl|view.block_overlay|1 2 0
f11 shift|view.stats_line|flip
s ctrl shift|signal_refreshes|+1 +1
g ctrl shift|money|+1000000
g ctrl alt shift|money|-100000
y ctrl shift|date.year|+1
w ctrl alt|news|+0
l ctrl alt|news|+0"

# A mission's result by the developer's keys: the game made mission 4 in
# the victory-condition editor, the first key decides it and its result
# window comes; a second key does not turn it; the window's way to the main
# menu keeps the game as the last game, which holds the result.
editor=EditMissionVictoryCondition
mission_lines() {
    printf 'key v ctrl alt\nwait 2\npress %s 23\nkey backspace\nkey backspace\ntext "4"\nwait 5\n' $editor
    printf 'press %s::Okay\nwait 2\ndump %s/%s_0.json\n' $editor "$work" "$3"
    printf 'key %s ctrl alt\nwait 2\ndump %s/%s_1.json\nkey %s ctrl alt\nwait 2\n' "$1" "$work" "$3" "$2"
    printf 'press UIF_Mission_wonlost::Cancel\nwait 2\n'
}
mission_decided() {
    python3 - "$work/$1_0.json" "$work/$1_1.json" <<'PY' || fail "the mission $1 by its key showed no result"
import json, sys
before, after = (json.load(open(f))["ingame_stack"] for f in sys.argv[1:])
assert before == ["Idle"] and after == ["Idle", "UIF_Mission_wonlost"], (before, after)
PY
    local kept
    kept=$(ls "$work"/data/marrowdale/save/lastsave_*.mds 2> /dev/null)
    got=$("$tool" mission "$kept" | sed -n 's/^outcome //p')
    [ "$got" = "$1" ] || fail "the mission $1 by its key is kept as '$got'"
    rm -f "$kept"
}

{
    start_game_lines
    printf 'mouse 500 350\nwait 1\n'
    n=0
    while IFS='|' read -r key field values; do
        printf 'dump %s/%d_0.json\n' "$work" "$n"
        presses=$(wc -w <<< "$values")
        [ "$values" = flip ] && presses=2
        for press in $(seq "$presses"); do
            printf 'key %s\nwait 2\ndump %s/%d_%d.json\n' "$key" "$work" "$n" "$press"
        done
        n=$((n + 1))
    done <<< "$keys"
    mission_lines w l won
    printf 'quit\n'
} > "$work/keys.txt"
timeout "$timeout_s" "$game" --headless --input "$work/keys.txt" > "$work/keys.out" 2>&1 ||
    fail "the key script ended with $?: $(tail -5 "$work/keys.out")"

python3 - "$work" "$keys" <<'PY' || fail "a key did not do what the table says"
import json, sys
work, table = sys.argv[1], sys.argv[2]
def field(n, press, path):
    d = json.load(open("%s/%d_%d.json" % (work, n, press)))
    if (n, press) == (0, 0):
        assert d["ingame_stack"] and d["ingame_stack"][-1] == "Idle", d["ingame_stack"]
    for part in path.split("."):
        d = d[part]
    return d
bad = 0
for n, line in enumerate(table.splitlines()):
    key, path, values = line.split("|")
    if values == "flip":
        before, on, off = (field(n, p, path) for p in range(3))
        ok = on != before and off == before
        seen = [before, on, off]
    else:
        wanted = values.split()
        seen = [field(n, p, path) for p in range(len(wanted) + 1)]
        ok = all(seen[p + 1] - seen[p] == int(w) if w[0] in "+-" else seen[p + 1] == json.loads(w)
                 for p, w in enumerate(wanted))
    if not ok:
        print("key %s: %s before and after each press %r, wanted %s" % (key, path, seen, values))
        bad += 1
sys.exit(1 if bad else 0)
PY
mission_decided won

# And the other result in a second game.
{
    start_game_lines
    mission_lines l w lost
    printf 'quit\n'
} > "$work/lost.txt"
timeout "$timeout_s" "$game" --headless --input "$work/lost.txt" > "$work/lost.out" 2>&1 ||
    fail "the lost mission's script ended with $?: $(tail -5 "$work/lost.out")"
mission_decided lost

# Alt+F4 closes the game screen as the window's close does: the program
# ends at once (the script's later lines are not reached) and keeps the
# game as the last game.
printf '%s\n' "$(start_game_lines)" 'key f4 alt' 'wait 2' "dump $work/after_close.json" 'quit' > "$work/close.txt"
timeout "$timeout_s" "$game" --headless --input "$work/close.txt" > "$work/close.out" 2>&1 ||
    fail "the game closed by Alt+F4 ended with $?: $(tail -5 "$work/close.out")"
[ ! -e "$work/after_close.json" ] || fail "Alt+F4 left the game running"
[ -f "$work/data/marrowdale/save/lastsave_1850.mds" ] || fail "Alt+F4 kept no last game"

if ! pictures_wanted key_table; then
    finish
fi
suppress_display_leaks
# The minimap window is open as the game starts (top right); M closes it and
# opens it again. While Tab is held the panel (left) gives way to the map,
# the minimap stays.
{
    start_game_lines
    printf 'wait 2\nscreenshot %s/shown.png\nkey m\nwait 2\nscreenshot %s/hidden.png\n' "$work" "$work"
    printf 'key m\nwait 2\nscreenshot %s/again.png\n' "$work"
    printf 'hold tab\nwait 2\nscreenshot %s/tab.png\nrelease tab\nwait 2\nscreenshot %s/untab.png\nquit\n' "$work" "$work"
} > "$work/shot.txt"
timeout "$timeout_s" "$on_display" "$game" --windowed --data gamedata --input "$work/shot.txt" > "$work/shot.out" 2>&1 ||
    fail "the windowed game ended with $?: $(tail -5 "$work/shot.out")"
python_with_lib "$work" <<'PY' || fail "the minimap key does not close and open the minimap window"
import os, sys
from pictures import read_rows
work = sys.argv[1]
shots = {n: read_rows(os.path.join(work, n + ".png"))[2] for n in ("shown", "hidden", "again")}
def samples(rect):
    left, top, right, bottom = rect
    return [(x, y) for y in range(top, bottom, 3) for x in range(left, right, 3)]
# The minimap's sea: the map beneath the window has none there.
def sea(rows, rect):
    points = samples(rect)
    return sum(1 for x, y in points if rows[y][4 * x + 2] > 150 and rows[y][4 * x + 2] > rows[y][4 * x] + 80) / len(points)
def changed(a, b, rect):
    points = samples(rect)
    return sum(1 for x, y in points if max(abs(a[y][4 * x + i] - b[y][4 * x + i]) for i in range(3)) > 24) / len(points)
window = (712, 55, 970, 210)
shares = {n: sea(rows, window) for n, rows in shots.items()}
assert shares["shown"] > 0.1 and shares["hidden"] < 0.01 and shares["again"] > 0.1, shares
# Only the window comes and goes: the map below it stays as it was.
below = (0, 220, 1024, 700)
assert changed(shots["shown"], shots["hidden"], below) < 0.02, "the map changed with the minimap key"
PY
python_with_lib "$work" <<'PY' || fail "holding Tab does not uncover the map under the panel"
import os, sys
from pictures import read_rows, grid, bluish
work = sys.argv[1]
shots = {n: read_rows(os.path.join(work, n + ".png"))[2] for n in ("again", "tab", "untab")}
panel = grid(0, 400, 48, 706, 4, 4, 2)
shares = {n: bluish(rows, panel) / len(panel) for n, rows in shots.items()}
assert shares["again"] > 0.6 and shares["tab"] < 0.3 and shares["untab"] > 0.6, shares
minimap = grid(712, 55, 970, 210, 3, 3, 0)
sea = sum(1 for x, y in minimap if shots["tab"][y][4 * x + 2] > 150 and shots["tab"][y][4 * x + 2] > shots["tab"][y][4 * x] + 80)
assert sea > 0.1 * len(minimap), "the minimap went with the windows"
PY
finish
