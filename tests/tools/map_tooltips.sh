#!/usr/bin/env bash
# The map's tooltips as a player sees them: resting the pointer on a crop
# farm shows the farm's text once the pointer has rested a while, a house
# of a town shows its town's text, and bare ground shows none; over a
# window of the running game the map still tells what lies under the
# pointer.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
    XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy
timeout_s=60
[ -n "${MD_SANITIZED:-}" ] && timeout_s=300

# On Europe's first prepared map: the grain farm "Fenaenach Works" at
# 33 58, a house of Joreustadt at 44 110, bare land at 1 1. A headless
# frame is 25 ms of the clock; a building's text waits half a second.
{
    start_game_lines
    cat <<SCRIPT
tile 33 58
wait 1
dump $work/farm_early.json
wait 25
dump $work/farm.json
tile 44 110
wait 1
dump $work/house_early.json
wait 25
dump $work/house.json
tile 1 1
wait 25
dump $work/bare.json
press UIF_Panel 8
wait 2
tile 33 58
wait 25
dump $work/farm_window.json
quit
SCRIPT
} > "$work/play.txt"
timeout "$timeout_s" "$game" --headless --input "$work/play.txt" > "$work/out" 2>&1 ||
    fail "the scripted game ended with $?: $(tail -5 "$work/out")"
python3 - "$work" <<'PY' || fail "the map's tooltips are not as expected"
import json, sys
w = sys.argv[1]
tip = lambda n: json.load(open("%s/%s.json" % (w, n)))["tooltip"]
months = ["January", "February", "March", "April", "May", "June", "July", "August", "September",
          "October", "November", "December"]
# The pointer must rest before a text shows.
assert tip("farm_early") is None, tip("farm_early")
farm = tip("farm")
assert farm is not None and farm.startswith("Grain farm\nFenaenach Works\n\nGrows: Grain\n"), farm
harvest = farm.split("\n")[-1]
assert harvest.startswith("Next harvest in ") and harvest[len("Next harvest in "):] in months, harvest
# Another object starts the wait afresh; a house tells of its town.
assert tip("house_early") is None, tip("house_early")
house = tip("house")
assert house is not None and house.startswith("Town centre\nJoreustadt\nInhabitants: "), house
assert "\nPassengers waiting:\n" in house and house.endswith("Mail waiting:\n"), house
assert tip("bare") is None, tip("bare")
# A window over the map: the map's text still shows.
d = json.load(open("%s/farm_window.json" % w))
assert d["ingame_stack"][-1] != "Idle", d["ingame_stack"]
assert d["tooltip"] == farm, d["tooltip"]
PY
finish
