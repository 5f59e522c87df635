#!/usr/bin/env bash
# The map's tooltips as a player sees them: resting the pointer on a crop
# farm shows the farm's text once the pointer has rested a while, a house
# of a town shows its town's text, and bare ground shows none; over a
# window of the running game the map still tells what lies under the
# pointer. With the map's developer display on, the farm tells its debug
# text and a house, which has none, its town's text. The station tool marks the buildings its station would serve
# only while it rests where the station fits, and no mark outlives the
# tool. A station's platform tells of its station and takes a click for
# it; where the station meets its track the pointer is on the track.
# With MD.ini naming another language, the texts are that language's.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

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
key f9
tile 33 58
wait 25
dump $work/farm_debug.json
tile 44 110
wait 25
dump $work/house_debug.json
key f9
key f9
tile 1 1
wait 2
press UIF_Panel 8
wait 2
tile 33 58
wait 25
dump $work/farm_window.json
click 700 300 right
wait 2
$(rail_station_tool_lines)
tile 30 56
wait 2
dump $work/tool_near.json
tile 33 58
wait 2
dump $work/tool_on_farm.json
tile 10 10
wait 2
dump $work/tool_away.json
tile 30 56
wait 2
dump $work/tool_back.json
click 700 300 right
wait 2
tile 30 56
wait 2
dump $work/tool_closed.json
$(rail_station_tool_lines)
tile 30 56 left
wait 2
press UIF_ConstructTrains::Okay
wait 2
click 700 300 right
wait 2
dump $work/built.json
tile 30 57
wait 25
dump $work/platform.json
tile 30 56
wait 25
dump $work/meeting.json
tile 30 57 left
wait 2
dump $work/platform_click.json
quit
SCRIPT
} > "$work/play.txt"
play_headless "$work/play.txt"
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
# The developer display shows the farm's raw state instead.
debug = tip("farm_debug")
assert debug is not None and debug.startswith("Name: ") and "Einheiten" in debug, debug
assert "\nObjectID:" in debug, debug
# A house has no debug text of its own: it still tells of its town.
assert (tip("house_debug") or "").startswith("Town centre\nJoreustadt\n"), tip("house_debug")
# A window over the map: the map's text still shows.
d = json.load(open("%s/farm_window.json" % w))
assert d["ingame_stack"][-1] != "Idle", d["ingame_stack"]
assert d["tooltip"] == farm, d["tooltip"]

# The station tool beside the farm marks it; over the farm (no station
# fits), far away and once the tool is gone, nothing stays marked.
marks = lambda n: json.load(open("%s/%s.json" % (w, n)))["marked_buildings"]
near = marks("tool_near")
assert near, near
for n in ["tool_on_farm", "tool_away", "tool_closed", "built"]:
    assert marks(n) == [], (n, marks(n))
assert marks("tool_back") == near, marks("tool_back")
closed = json.load(open("%s/tool_closed.json" % w))
assert closed["ingame_stack"] == ["Idle"], closed["ingame_stack"]

# The built halt: its platform tells of it and a click there starts a
# schedule from it; where it meets its track nothing is told.
built = json.load(open("%s/built.json" % w))
assert built["companies"][0]["stations"] == 1 and built["ingame_stack"] == ["Idle"], built
platform = tip("platform")
assert platform is not None and platform.startswith("Railway station\n"), platform
assert tip("meeting") is None, tip("meeting")
click = json.load(open("%s/platform_click.json" % w))
assert click["ingame_stack"][-1] == "UIF_Schedule", click["ingame_stack"]
PY

# The game data with an MD.ini that names the language "f": the house's
# town counts its inhabitants in that language's digit groups.
data="$work/gamedata"
mkdir -p "$data"
for entry in gamedata/*; do
    ln -s "$PWD/$entry" "$data/$(basename "$entry")"
done
# (the link to the shipped MD.ini goes first: the file is written in its place)
rm -f "$data/MD.ini"
printf '[LANGUAGE]\nCountry=f\n' > "$data/MD.ini"
for language in default f; do
    folder=gamedata
    [ "$language" = f ] && folder="$data"
    { start_game_lines; printf 'tile 44 110\nwait 26\ndump %s/house_%s.json\nquit\n' "$work" "$language"; } \
        > "$work/language.txt"
    timeout "$timeout_s" "$game" --headless --data "$folder" --input "$work/language.txt" > "$work/out" 2>&1 ||
        fail "the game in language $language ended with $?: $(tail -5 "$work/out")"
done
python3 - "$work" <<'PY' || fail "MD.ini's language is not the game's"
import json, re, sys
tip = lambda n: json.load(open("%s/%s.json" % (sys.argv[1], n)))["tooltip"] or ""
default, other = (re.search(r"Inhabitants: ([0-9, ]+)\n", tip(n)) for n in ("house_default", "house_f"))
assert default and "," in default.group(1), tip("house_default")
assert other and other.group(1) == default.group(1).replace(",", " "), (tip("house_default"), tip("house_f"))
PY
finish
