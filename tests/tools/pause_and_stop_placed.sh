#!/usr/bin/env bash
# What the player sees of a pause by key and of a stop just placed, headless
# and under a virtual display with screenshots. After P the control bar shows
# Pause pressed and 1x released (the dump gives each button's pressed
# state), after a second P the other way round. A bus stop placed from the
# road dialog is pending, and the status line over it does not say that the
# station does not fit, while over a town street it says that a road is in
# the way and that Space turns the stop; Escape then drops it, closes the
# dialog with its strip and clears the line; Escape with nothing pending,
# from the road and the harbour dialog, goes back to the map as well, and
# over the bare map to the main menu. On a new profile the company takes the
# names that the Player screen shows.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The script, with dumps and screenshots into folder $1 (none without $2).
script() {
    local shot=""
    [ -n "${2:-}" ] && shot="screenshot $1/%s.png"
    snap() {
        printf 'dump %s/%s.json\n' "$1" "$2"
        [ -n "$shot" ] && printf "$shot\n" "$2"
        return 0
    }
    start_game_lines
    printf 'wait 3\npress MiniMap_S_Dlg::Close\nwait 2\n'
    snap "$1" running
    printf 'key p\nwait 3\n'
    snap "$1" paused
    printf 'key p\nwait 3\n'
    snap "$1" resumed
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 1\nwait 2\npress UIF_ConstructTrucks 10\nwait 1\n'
    printf 'tile 48 85 left\nwait 4\n'
    snap "$1" placed
    # Over a town street the stop does not fit: the line says why and how
    # it turns.
    printf 'tile 48 63\nwait 3\n'
    snap "$1" street
    printf 'key escape\nwait 3\n'
    snap "$1" escaped
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 1\nwait 2\n'
    snap "$1" road_open
    printf 'key escape\nwait 3\n'
    snap "$1" road_escaped
    printf 'press UIF_Panel 4\nwait 1\npress UIF_PreConstruct 3\nwait 2\n'
    snap "$1" harbour_open
    printf 'key escape\nwait 3\n'
    snap "$1" harbour_escaped
    printf 'key escape\nwait 3\n'
    snap "$1" map_escaped
    printf 'quit\n'
}

check() {
    python3 - "$1" <<'PY'
import json, sys
d = lambda n: json.load(open("%s/%s.json" % (sys.argv[1], n)))
def down(name):
    bar = [c for b in d(name)["button_captions"] if b["layout"] == "ControlBar" for c in b["captions"]]
    return {c["n"]: c["down"] for c in bar}
def stations(name):
    me = d(name)["local_player"]
    return [c["stations"] for c in d(name)["companies"] if c["slot"] == me][0]
bad = []
for name, paused in (("running", False), ("paused", True), ("resumed", False)):
    got = down(name)
    if d(name)["paused"] != paused or got.get(4) != paused or got.get(5) != (not paused):
        bad.append((name, d(name)["paused"], got))
placed = d("placed")
if placed["ingame_stack"][-1] != "UIF_ConstructTrucks" or stations("placed") != 1:
    bad.append(("no stop pending", placed["ingame_stack"], stations("placed")))
if "does not fit" in placed["status_text"] or not placed["status_text"]:
    bad.append(("status line over the placed stop", placed["status_text"]))
street = d("street")["status_text"]
if street != "The station does not fit here: a road is in the way. Space turns it.":
    bad.append(("status line over a street", street))
for name in ("escaped", "road_escaped", "harbour_escaped"):
    e = d(name)
    if e["ingame_stack"] != ["Idle"] or e["status_text"] or stations(name) != 0:
        bad.append((name, e["ingame_stack"], e["status_text"], stations(name)))
if d("escaped")["money"] != d("placed")["money"]:
    bad.append(("the dropped stop was paid", d("placed")["money"], d("escaped")["money"]))
for name, window in (("road_open", "UIF_ConstructTrucks"), ("harbour_open", "UIF_ConstructAircraftsShipsAndMore")):
    if d(name)["ingame_stack"][-1] != window:
        bad.append((name, d(name)["ingame_stack"]))
me = [c for c in d("running")["companies"] if c["slot"] == d("running")["local_player"]][0]
if (me["name"], me["manager"]) != ("Marrowdale Transport", "Player"):
    bad.append(("the company's names", me["name"], me["manager"]))
shown = [x["layout"] for x in d("map_escaped")["dialogs"] if x["shown"]]
if "FE_Main" not in shown:
    bad.append(("Escape over the map", shown))
assert not bad, bad
PY
}

mkdir -p "$work/headless"
script "$work/headless" > "$work/headless.txt"
XDG_DATA_HOME="$work/headless/data" timeout "$timeout_s" "$game" --headless --data gamedata \
    --input "$work/headless.txt" > "$work/headless.out" 2>&1 ||
    fail "the headless game ended with $?: $(tail -3 "$work/headless.out")"
check "$work/headless" || fail "headless: not as the player should see it"

if pictures_wanted pause_and_stop_placed; then
    mkdir -p "$work/shown"
    script "$work/shown" shots > "$work/shown.txt"
    XDG_DATA_HOME="$work/shown/data" timeout "$timeout_s" "$on_display" "$game" --windowed --data gamedata \
        --input "$work/shown.txt" > "$work/shown.out" 2>&1 ||
        fail "the game in its window ended with $?: $(tail -3 "$work/shown.out")"
    check "$work/shown" || fail "in the window: not as the player should see it"
    # The bar's Pause and 1x buttons change their looks with the pause: the
    # bar stands at the bottom of the 768 rows.
    python_with_lib "$work/shown" <<'PY' || fail "the control bar's buttons do not show the pause"
import sys
from pictures import band, changed
folder = sys.argv[1]
top = 768 - 58
rows = {n: band("%s/%s.png" % (folder, n), top, top + 40, 120)[2] for n in ("running", "paused", "resumed")}
for left in (8, 56):
    points = [(x, y) for y in range(top + 9, top + 28, 2) for x in range(left + 3, left + 42, 3)]
    assert changed(rows["running"], rows["paused"], points) > len(points) // 4, left
    assert changed(rows["paused"], rows["resumed"], points) > len(points) // 4, left
    assert changed(rows["running"], rows["resumed"], points) == 0, left
PY
fi
finish
