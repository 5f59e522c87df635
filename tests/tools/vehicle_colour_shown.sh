#!/usr/bin/env bash
# The vehicle colour a player picks is the colour the player's vehicles are
# drawn in: the player screen stepped on to the orange sample (colour 5),
# then the town omnibus line built from the screen; the company wears colour
# 5, and the game left by the control bar's exit keeps it. Drawn from that
# saved game, the omnibus on its road is orange, team and coach, where a
# player who kept the first colour drives one in none of that orange.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# $1: how often the sample is stepped on; $2: the folder of the dumps.
script() {
    printf 'wait 2\npress FE_Main::Player\nwait 2\n'
    for _ in $(seq 1 "$1"); do
        printf 'press FE_Player::VehicleColorRight\nwait 1\n'
    done
    printf 'press FE_Player::Okay\nwait 2\n'
    town_bus_line_lines "$2/sent.json"
    printf 'press ControlBar 8\nwait 20\ndump %s/running.json\nclick 992 728\nwait 5\nquit\n' "$2"
}

for steps in 0 5; do
    mkdir -p "$work/$steps"
    export XDG_CONFIG_HOME="$work/$steps/config" XDG_DATA_HOME="$work/$steps/data"
    script "$steps" "$work/$steps" > "$work/$steps.txt"
    timeout "$timeout_s" "$game" --headless --mode 1024x768 --data gamedata --input "$work/$steps.txt" \
        > "$work/$steps.out" 2>&1 || fail "the run picking colour $steps ended with $?: $(tail -5 "$work/$steps.out")"
    python3 - "$work/$steps/running.json" "$steps" <<'PY' || fail "the company does not wear the colour picked ($steps)"
import json, sys
d = json.load(open(sys.argv[1]))
company = d["companies"][0]
assert company["vehicle_colour"] == int(sys.argv[2]), company
assert len([v for v in d["vehicle_list"] if v["owner"] == 0]) == 1, d["vehicle_list"]
PY
done

pictures_wanted vehicle_colour_shown || finish
"$tool" tga png gamedata/gfx/vehicles/999_0_00_05_00_sample.tga "$work/sample.png" > /dev/null ||
    fail "the orange sample cannot be read"
for steps in 0 5; do
    at=$(python3 -c 'import json, sys; print(*[v["at"] for v in json.load(open(sys.argv[1]))["vehicle_list"]][0])' \
        "$work/$steps/running.json")
    saved=$(ls "$work/$steps/data/marrowdale/save/"lastsave_* 2> /dev/null | head -1)
    [ -n "$saved" ] || { fail "the exit kept no game ($steps)"; continue; }
    # shellcheck disable=SC2086
    out=$(offscreen_gl "$tool" view shot "$saved" --out "$work/$steps.png" --at $at --zoom 9 --size 640x480 \
        --gl --data gamedata 2>&1) || fail "the shot of colour $steps: $out"
done
# The pixels near the sample's orange (within 30 of each channel).
orange=$(python_with_lib "$work/sample.png" "$work/0.png" "$work/5.png" <<'PY'
import sys
from pictures import read_rows, pixel
w, h, rows = read_rows(sys.argv[1])
sample = pixel(rows, w // 2, h // 2)
for path in sys.argv[2:]:
    w, h, rows = read_rows(path)
    print(sum(all(abs(a - b) <= 30 for a, b in zip(pixel(rows, x, y), sample)) for y in range(h) for x in range(w)))
PY
)
read -r plain picked <<< "$(echo $orange)"
[ "${picked:-0}" -ge 300 ] && [ "${plain:-0}" -le $((picked / 10)) ] ||
    fail "the omnibus is not drawn in the colour picked: orange pixels $picked with colour 5, $plain with colour 0"
finish
