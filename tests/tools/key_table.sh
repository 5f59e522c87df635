#!/usr/bin/env bash
# The main window's key table as a player uses it, headless in a running
# endless game: each plain key of the table changes what the dump shows
# of it, and pressing it again gives the switch back. (Keys with Shift,
# Ctrl or Alt are checked in the main window's unit test.)
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# key | the dump's field (a path into the JSON)
keys="f2 view.buildings
f3 view.trees
f4 view.signs
f8 view.load_icons
f8 view.vehicle_labels
f11 view.player_colours
m view.minimap
w view.overlay
a view.water
v view.smoke
i view.cell_marker"

{
    start_game_lines
    printf 'dump %s/start.json\n' "$work"
    while read -r key field; do
        printf 'key %s\nwait 2\ndump %s/%s_on.json\nkey %s\nwait 2\ndump %s/%s_off.json\n' \
            "$key" "$work" "$key" "$key" "$work" "$key"
    done <<< "$keys"
    printf 'quit\n'
} > "$work/keys.txt"
timeout "$timeout_s" "$game" --headless --input "$work/keys.txt" > "$work/keys.out" 2>&1 ||
    fail "the key script ended with $?: $(tail -5 "$work/keys.out")"

python3 - "$work" <<PY || fail "a key did not do what the table says"
import json, sys
work = sys.argv[1]
def field(name, path):
    d = json.load(open("%s/%s.json" % (work, name)))
    for part in path.split("."):
        d = d[part]
    return d
start = json.load(open(work + "/start.json"))
assert start["ingame_stack"] and start["ingame_stack"][-1] == "Idle", start["ingame_stack"]
bad = 0
for line in """$keys""".splitlines():
    key, path = line.split()
    before, on, off = field("start", path), field(key + "_on", path), field(key + "_off", path)
    if on == before or off != before:
        print("key %s: %s was %r, after the key %r, after a second press %r" % (key, path, before, on, off))
        bad += 1
sys.exit(1 if bad else 0)
PY
finish
