#!/usr/bin/env bash
# A new player's first year from the main menu: the start money of each
# difficulty (the medium level three quarters of the easy one, the hard
# level half) pays for a first rail line (two halts, the track between
# them, a steam engine) with money left over; on the hard level the line
# runs at the fastest speed into the next year and its fares raise the
# money; the game saved from the menu and loaded again after some days is
# the saved one: date, money, vehicles, stations and where the train stands.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

option() {
    printf 'press UIF_Panel 11\nwait 2\npress UIF_AdditionalOptions %s\nwait 2\n' "$1"
}

# The script: $1 the difficulty's button, $2 the folder of the dumps, $3
# the frames the line runs. The halts and track are those of the first
# prepared map's open land south of a town (see first_lines.sh).
script() {
    start_game_lines | sed "s/^press FE_EndlessDifficulty::Okay$/press FE_EndlessDifficulty::$1\n&/"
    printf 'dump %s/start.json\n' "$2"
    # Event pop-ups off, so that none stands over the windows a year later.
    option 3
    printf 'press UIF_Options 1\nwait 1\npress UIF_Options::Okay\nwait 1\n'
    rail_line_lines "$2/sent.json"
    [ "$3" -gt 0 ] || { echo quit; return; }
    printf 'press ControlBar 8\nwait %s\npress ControlBar 5\nwait 1\ndump %s/year.json\n' "$3" "$2"
    option 1
    printf 'press UIF_LoadSaveDlg 5\nwait 1\ntext "First year"\nwait 2\npress UIF_LoadSaveDlg::Save\nwait 3\n'
    printf 'dump %s/saved.json\n' "$2"
    printf 'wait 300\ndump %s/later.json\n' "$2"
    option 1
    printf 'press UIF_LoadSaveDlg::Load\nwait 2\ndump %s/loaded.json\nquit\n' "$2"
}

# Under the sanitizers the hard level's line runs some days, not a year:
# the fares of a year are the plain build's to check.
year_frames=4600
[ -n "${MD_SANITIZED:-}" ] && year_frames=600
for level in Easy Medium Hard; do
    mkdir -p "$work/$level"
    frames=0
    [ "$level" = Hard ] && frames=$year_frames
    script "$level" "$work/$level" "$frames" > "$work/$level.txt"
    timeout "$timeout_s" "$game" --headless --data gamedata --input "$work/$level.txt" > "$work/out" 2>&1 ||
        fail "$level: the run ended with $?: $(tail -5 "$work/out")"
done

python3 - "$work" "$year_frames" <<'PY' || fail "the first year did not go as a new player expects"
import json, sys
w = sys.argv[1]
d = lambda level, n: json.load(open("%s/%s/%s.json" % (w, level, n)))
own = lambda level, n: d(level, n)["companies"][0]
start = {level: d(level, "start")["money"] for level in ("Easy", "Medium", "Hard")}
assert start["Easy"] > 0 and abs(start["Medium"] * 4 - start["Easy"] * 3) <= 4, start
assert abs(start["Hard"] * 2 - start["Easy"]) <= 2, start
# The line is built, paid and sent on every level, with money left over.
for level in start:
    sent = d(level, "sent")
    mine = [v for v in sent["vehicle_list"] if v["owner"] == 0]
    assert sent["message_box"] is None and sent["ingame_stack"] == ["Idle"], (level, sent)
    assert own(level, "sent")["stations"] == 2 and len(mine) == 1 and mine[0]["stops"] == 2, (level, mine)
    assert 0 < sent["money"] < start[level], (level, sent["money"], start[level])
# A year later the fares have raised the money.
year = d("Hard", "year")
if sys.argv[2] == "4600":
    assert year["date"]["year"] == 1851 and year["money"] > d("Hard", "sent")["money"], year
# Loaded again after some days, the game is the saved one.
keys = ("date", "money", "companies", "vehicle_list")
saved, later, loaded = d("Hard", "saved"), d("Hard", "later"), d("Hard", "loaded")
assert later["date"] != saved["date"], (saved["date"], later["date"])
assert {k: loaded[k] for k in keys} == {k: saved[k] for k in keys}, (saved, loaded)
PY
finish
