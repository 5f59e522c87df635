#!/usr/bin/env bash
# The game program as a player starts it, driven headless by input scripts:
# a script waits, presses a key, dumps the state and quits (exit 0, the
# JSON checked); --help; bad scripts and options; missing game data; a press or tile that finds
# nothing ends with 3; a second start while the first runs says so and ends
# with 1, the first runs on (without XDG_RUNTIME_DIR the lock stays in the
# player's state folder) and stops normally on SIGTERM; a crash signal
# appends the report to errorlog.txt, a second crash a second report. Under
# a virtual display a screenshot shows the map, not an empty black window.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# --help: the usage on stdout, exit 0.
out=$("$game" --help) || fail "--help ended with $?"
echo "$out" | grep -q '^usage: marrowdale' || fail "--help printed no usage: $out"
echo "$out" | grep -q -- '--input FILE' || fail "the usage does not name --input"
"$game" --bogus > /dev/null 2>&1
[ $? -eq 2 ] || fail "an unknown option is not a usage error"

# A script: the game runs between the lines; the dump tells its state.
cat > "$work/play.txt" <<SCRIPT
# the background game runs three frames, then the view scrolls
wait 3
key right
mouse 100 200
wait 2
dump $work/state.json
quit
SCRIPT
timeout "$timeout_s" "$game" --headless --input "$work/play.txt" > "$work/out" 2>&1 ||
    fail "the scripted game ended with $?: $(cat "$work/out")"
python3 - "$work/state.json" "$work" <<'PY' || fail "the dump is not as expected: $(cat "$work/state.json")"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["app_stack"] == ["AppScreen", "GameScreen"], d["app_stack"]
assert isinstance(d["ingame_stack"], list) and isinstance(d["dialogs"], list)
assert d["date"]["year"] == 1850 and 1 <= d["date"]["month"] <= 12 and 1 <= d["date"]["day"] <= 31
assert d["speed"] == 1 and d["paused"] is False
assert d["local_player"] == 0 and d["money"] == d["companies"][0]["money"]
assert all(set(c) == {"slot", "name", "manager", "colour", "sign", "vehicle_colour", "money", "vehicles", "stations", "income"} for c in d["companies"])
assert d["save_folder"] == sys.argv[2] + "/data/marrowdale/save", d["save_folder"]
assert d["news"] == 0 and d["message_box"] is None
PY
[ -d "$work/data/marrowdale/save" ] || fail "the save folder was not made"

# Without a runtime folder the lock lies in the player's own state folder.
env -u XDG_RUNTIME_DIR "$game" --headless --frames 1 > /dev/null 2>&1 || fail "a start without XDG_RUNTIME_DIR failed"
ls "$work/state/marrowdale/run/"*.lock > /dev/null 2>&1 || fail "the lock is not in the state folder: $(ls -R "$work/state")"

# Without the game data the start says so and fails.
mkdir -p "$work/nodata"
"$game" --headless --data "$work/nodata" --frames 1 > /dev/null 2> "$work/err"
[ $? -eq 1 ] || fail "a start without the game data did not fail"
grep -q 'cannot be read' "$work/err" || fail "the missing data is not reported: $(cat "$work/err")"

# A headless run ends with its script; --frames ends it earlier.
printf 'wait 100000\n' > "$work/long.txt"
timeout "$timeout_s" "$game" --headless --input "$work/long.txt" --frames 5 > /dev/null 2>&1 ||
    fail "--frames did not end the run cleanly"

# Bad scripts are refused before the game starts; a press or tile that
# finds nothing ends the run with 3 and names the line.
printf 'wait 1\njump 3\n' > "$work/bad.txt"
"$game" --headless --input "$work/bad.txt" > /dev/null 2> "$work/err"
[ $? -eq 2 ] || fail "a bad script is not refused"
grep -q 'line 2' "$work/err" || fail "the refusal does not name the line: $(cat "$work/err")"
printf 'wait 1\npress FE_Nowhere::Nothing\ndump %s/never.json\n' "$work" > "$work/press.txt"
timeout "$timeout_s" "$game" --headless --input "$work/press.txt" > /dev/null 2> "$work/err"
[ $? -eq 3 ] || fail "a press of nothing did not end with 3"
grep -q 'press.txt:2: press FE_Nowhere::Nothing' "$work/err" || fail "the press is not named: $(cat "$work/err")"
[ ! -e "$work/never.json" ] || fail "the script went on after the failed press"
printf 'tile 60000 5\n' > "$work/tile.txt"
timeout "$timeout_s" "$game" --headless --input "$work/tile.txt" > /dev/null 2> "$work/err"
[ $? -eq 3 ] || fail "a tile off the map did not end with 3"

# Waits until the first game has written its dump, or it has ended.
await_start() {
    for _ in $(seq 1 600); do
        [ -s "$1" ] && return 0
        kill -0 "$2" 2> /dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Single instance: the second start says so on standard error and ends
# with 1 while the first runs on; SIGTERM then stops the first through the
# normal shutdown.
printf 'wait 1\ndump %s/first.json\nwait 1000000\n' "$work" > "$work/first.txt"
"$game" --headless --input "$work/first.txt" > /dev/null 2>&1 &
first=$!
if await_start "$work/first.json" "$first"; then
    out=$(timeout "$timeout_s" "$game" --headless --input "$work/play.txt" 2> "$work/second.err")
    status=$?
    [ $status -eq 1 ] || fail "the second instance ended with $status"
    [ -z "$out" ] || fail "the second instance wrote to standard output: $out"
    grep -q 'already running' "$work/second.err" || fail "the second instance did not say so: $(cat "$work/second.err")"
    kill -0 "$first" 2> /dev/null || fail "the first instance did not run on"
    kill -TERM "$first"
    wait "$first"
    status=$?
    [ $status -eq 0 ] || fail "SIGTERM did not shut the game down normally: $status"
else
    fail "the first instance did not start"
    kill "$first" 2> /dev/null
fi

# A crash signal appends the report to errorlog.txt and ends the process
# with that signal; a second crash appends a second report.
log="$work/state/marrowdale/errorlog.txt"
for run in 1 2; do
    rm -f "$work/first.json"
    "$game" --headless --input "$work/first.txt" > /dev/null 2>&1 &
    pid=$!
    if ! await_start "$work/first.json" "$pid"; then
        fail "crash run $run did not start"
        kill "$pid" 2> /dev/null
        continue
    fi
    kill -SEGV "$pid"
    wait "$pid"
    status=$?
    [ $status -eq $((128 + 11)) ] || fail "crash run $run did not end by SIGSEGV: $status"
    reports=$(grep -c 'Exception handler called in Main Thread' "$log" 2> /dev/null)
    [ "$reports" = "$run" ] || fail "after crash $run errorlog.txt holds ${reports:-no} reports"
done
if [ -f "$log" ]; then
    # The signal came from the test, not from a fault of the game.
    grep -q 'marrowdale received signal 11 (SIGSEGV) sent by another process' "$log" || fail "no sender line: $(head -c 600 "$log")"
    grep -q 'Access Violation' "$log" && fail "a signal from outside is reported as an access violation"
    grep -q '^Stack dump:' "$log" || fail "no stack dump"
    grep -q '^MARROWDALE 0.04 [0-9]*\. ' "$log" || fail "no version line"
    grep -q 'Module list: names, addresses, sizes, time stamps and file times:' "$log" || fail "no module list"
    grep -q '/marrowdale, loaded at 0x' "$log" || fail "the module list lacks the program"
    [ "$(head -c 8 "$log" | od -An -c | tr -d ' ')" = '\r\n\r\n\r\n\r\n' ] || fail "the report does not open with four line breaks"
fi

# Under a virtual display: the start picture is shown, and the screenshot of
# a loaded game shows the map
# (not an empty black window) and the view scrolled by the arrow key.
if ! command -v xvfb-run > /dev/null; then
    echo "game_shell: xvfb-run is missing; the screenshot is not checked"
    finish
fi
suppress_display_leaks
# The main menu covers the map and takes the keys: a saved game is loaded
# from it first, and the running game is shot.
"$game" --headless --load gamedata/config/background_rail.mdp --ticks 1 \
    --save "$work/data/marrowdale/save/shell_1850.mds" > /dev/null 2>&1 || fail "no saved game to load"
# The script is played twice, each time from the same folders (a run keeps
# its game as the last one, which the second run's list would offer): a
# scripted run moves the game by a fixed time a frame, so the trains stand
# at the same places in both runs' last shots.
mkdir -p "$work/config"
cp -a "$work/data" "$work/data.kept" && cp -a "$work/config" "$work/config.kept"
for run in 1 2; do
    rm -rf "$work/data" "$work/config"
    cp -a "$work/data.kept" "$work/data" && cp -a "$work/config.kept" "$work/config"
    printf 'wait 3\npress FE_Main::Load\nwait 2\npress FE_Load 1\npress FE_Load::Load\nwait 3\nscreenshot %s/a.png\nkey right\nwait 3\nscreenshot %s/b.png\nwait 40\nscreenshot %s/c%s.png\nquit\n' \
        "$work" "$work" "$work" "$run" > "$work/shot.txt"
    play_windowed "$work/shot.txt"
done
# The normal start shows the start picture centred on the screen while the
# window and the game data come up: the virtual display's own screen (Xvfb
# keeps it in a file) is watched from before the game starts.
grep -q "the start picture start.bmp is shown" "$work/out" || fail "no start picture: $(tail -5 "$work/out")"
mkdir -p "$work/fb"
cat > "$work/watch.py" <<'PY'
import os, struct, sys, time
screen, end = sys.argv[1] + "/Xvfb_screen0", time.time() + float(sys.argv[2])
open(sys.argv[1] + "/watching", "w").close()
while time.time() < end:
    if os.path.exists(screen):
        d = open(screen, "rb").read()
        header, w, h, line, colours = (struct.unpack(">I", d[o:o + 4])[0] for o in (0, 16, 20, 48, 76))
        x0, y0 = (w - 380) // 2, (h - 500) // 2
        def rgb(x, y):
            p = header + colours * 12 + (y0 + y) * line + (x0 + x) * 4
            return (d[p + 2] << 16) | (d[p + 1] << 8) | d[p]
        # The frame, the engine's front and its lamp.
        if (rgb(1, 1), rgb(190, 340), rgb(190, 364)) == (0xF8F8F0, 0xB03028, 0xF8F0C0):
            sys.exit(0)
    time.sleep(0.002)
sys.exit(1)
PY
printf 'wait 2\nquit\n' > "$work/splash.txt"
timeout "$timeout_s" "$on_display" -s "-screen 0 1024x768x24 -fbdir $work/fb" bash -c \
    'python3 "$1" "$2" "$3" & watcher=$!; until [ -e "$2/watching" ]; do sleep 0.01; done
     "${@:4}" > /dev/null 2>&1; wait $watcher' _ "$work/watch.py" "$work/fb" \
    "$timeout_s" "$game" --windowed --input "$work/splash.txt" || fail "the start picture was not seen on the screen"
python_with_lib "$work/a.png" "$work/b.png" "$work/c1.png" "$work/c2.png" <<'PY' || fail "the screenshots are not pictures of the map"
import sys
from pictures import changed, dark, read_rows
w, h, a = read_rows(sys.argv[1])
_, _, b = read_rows(sys.argv[2])
_, _, c1 = read_rows(sys.argv[3])
_, _, c2 = read_rows(sys.argv[4])
assert (w, h) == (1024, 768), (w, h)
samples = [(x, y) for y in range(8, h, 37) for x in range(8, w, 41)]
black = dark(a, samples)
assert black < len(samples) // 10, "%d of %d samples are black" % (black, len(samples))
colours = {tuple(a[y][4 * x:4 * x + 3]) for x, y in samples}
assert len(colours) > 20, "a flat picture: %d colours" % len(colours)
moved = changed(a, b, samples)
assert moved > len(samples) // 4, "the arrow key did not scroll: %d samples changed" % moved
# The game moved on over the 40 frames, the same way in both runs.
every = [(x, y) for y in range(h) for x in range(w)]
assert changed(b, c1, every) > 0, "nothing moved in 40 frames"
differ = changed(c1, c2, every)
assert differ == 0, "the same script drew different pictures: %d pixels differ" % differ
PY
finish
