#!/usr/bin/env bash
# A bus line over a road bridge on the first prepared map, built by
# commands: a stop south of Fenaenach at 58 86 and one by Roszell at 58 106
# (turned so that the ends the omnibus drives in by face each other), a
# road bridge over the water between them from 58 93 to 58 104, and the
# roads up to its end pieces laid after it; an omnibus scheduled between
# the stops with passengers. Once the bridge is finished the omnibus drives
# over every tile of it to the far stop, and the line earns: passengers
# delivered, income booked. In the view the omnibus on the middle of the
# deck stands a tile's height above where it stands, within its tile, on
# the road before the bridge, and shows as many pixels: raised onto the
# deck, not hidden under it. The game played in those steps, saved and
# loaded between them, is the game played straight through.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"
map="gamedata/maps/eur/North Sea Coast_1850.mds"

# The zoom levels the pictures are checked at: under the sanitizers only
# the first of them.
zooms() { if [ -n "${MD_SANITIZED:-}" ]; then echo "$1"; else echo "$@"; fi; }

printf '%s\n' '2 p0 BuildStationCommand 58 86 0 0 0 0' '2 p0 BuildStationCommand 57 106 2 0 0 0' \
    '3 p0 TrackRouteCommand 58 93 58 104 11 0 0' '4 p0 TrackRouteCommand 58 88 58 93 8 0 0' \
    '4 p0 TrackRouteCommand 58 104 58 105 8 0 0' '5 p0 BuyVehicleCommand 0 0 0 1' > "$work/build.cmds"
"$game" --headless --load "$map" --ticks 20 --script "$work/build.cmds" --save "$work/built.mds" \
    > "$work/game.log" 2>&1 || { fail "headless game: exit $? $(cat "$work/game.log")"; finish; }
grep -q '^0 commands refused' "$work/game.log" || fail "the line was not built: $(grep refused "$work/game.log")"
mapfile -t stops < <("$tool" station list "$work/built.mds" | awk '/^station/ && $9 == 0 { print $2 }')
bus=$("$tool" vehicle list "$work/built.mds" | awk '/^vehicle/ && $8 == 0 { print $2; exit }')
[ -n "$bus" ] && [ "${#stops[@]}" -eq 2 ] || { fail "no omnibus or not two stops: $bus / ${stops[*]}"; finish; }
schedule_cmds --product 998 "$bus" "${stops[@]}" | sed 's/^1 /1 p0 /' > "$work/schedule.cmds"

# The omnibus waits at its first stop while the workers build the bridge;
# then the game goes on in steps of twelve ticks, about a third of a tile
# (a loaded game goes on as one run straight through), each step's tile
# noted, until it stands at the far stop.
play() {
    "$game" --headless --load "$1" --ticks "$2" --save "$3" "${@:4}" > "$work/game.log" 2>&1 ||
        { fail "the scheduled omnibus: $(cat "$work/game.log")"; return 1; }
}
at() { "$tool" vehicle list "$1" | sed -n "s/^vehicle $bus .* at \([0-9]*\) \([0-9]*\) .*/\1 \2/p"; }
step=12
play "$work/built.mds" 400 "$work/t400.mds" --script "$work/schedule.cmds" || finish
: > "$work/steps"
for t in $(seq $((400 + step)) $step 2400); do
    play "$work/t$((t - step)).mds" $step "$work/t$t.mds" || finish
    where=$(at "$work/t$t.mds")
    echo "$t $where" >> "$work/steps"
    [ "$where" = "58 106" ] && break
done

# The tiles the omnibus stood on, in order, from the road before the bridge
# to the far stop: every tile of the bridge among them. The save of the
# middle step on a tile is where it stands about the tile's middle.
python3 - "$work/steps" > "$work/middles" <<'PY' || fail "the omnibus did not cross the bridge to the far stop"
import sys
steps = [line.split() for line in open(sys.argv[1])]
tiles = []
for t, x, y in steps:
    if not tiles or tiles[-1][0] != (int(x), int(y)):
        tiles.append(((int(x), int(y)), []))
    tiles[-1][1].append(t)
seen = [tile for tile, _ in tiles]
want = [(58, y) for y in range(88, 107)]
assert seen[-len(want):] == want, seen
for tile, ts in tiles:
    if tile in ((58, 90), (58, 99)):
        print(ts[len(ts) // 2])
PY
mapfile -t middles < "$work/middles"

# The game played in those steps, each loaded and saved again, is the game
# played straight through in another process: the bus on the ramps and the
# deck, and the towns' cars about the bridge, are saved whole.
last=$(tail -1 "$work/steps" | cut -d' ' -f1)
if play "$work/t400.mds" $((last - 400)) "$work/straight.mds"; then
    straight=$("$tool" game hash "$work/straight.mds") pieced=$("$tool" game hash "$work/t$last.mds")
    [ -n "$straight" ] && [ "$straight" = "$pieced" ] ||
        fail "played in steps of $step ticks the game differs from one played straight: $pieced, $straight"
fi
road="${middles[0]:-}" deck="${middles[1]:-}"

# The line goes on and earns: passengers delivered, the company's income
# and the schedule's result above nothing.
if [ -n "$deck" ] && play "$work/t$(tail -1 "$work/steps" | cut -d' ' -f1).mds" 4000 "$work/later.mds"; then
    "$tool" company "$work/later.mds" > "$work/company"
    delivered=$(awk '/^player 0 /{ p = 1 } p && /passengers delivered/ { print $3; exit }' "$work/company")
    income=$(awk '/^player 0 /{ p = 1 } p && $1 == "income" { print $2; exit }' "$work/company")
    result=$("$tool" schedule list "$work/later.mds" | awk '/^schedule/ { print $NF; exit }')
    [ "${delivered:-0}" -gt 0 ] && [ "${income:-0}" -gt 0 ] && [ "${result:-0}" -gt 0 ] ||
        fail "the line over the bridge earns nothing: delivered ${delivered:-?}, income ${income:-?}," \
            "result ${result:-?}"
fi

# The omnibus's pixels in the box round a cell's middle, in a shot centred
# on cell (cx, cy) at tile height h against a shot without it there: their
# number and how far the lowest lies below the cell's middle, for each
# "x y" cell given.
pixels() {
    python_with_lib "$@" <<'PY'
import sys
from pictures import read_rows
(w, ht, a), b = read_rows(sys.argv[1]), read_rows(sys.argv[2])[2]
cx, cy, h = map(int, sys.argv[3:6])
cells = list(map(int, sys.argv[6:]))
for x, y in zip(cells[::2], cells[1::2]):
    mx, my = w // 2 + (x - cx - y + cy) * 3 * h // 2, ht // 2 + (x - cx + y - cy) * h // 2 + h // 2
    ys = [j for j in range(my - 3 * h, my + h) for i in range(mx - 2 * h, mx + 2 * h)
          if any(abs(a[j][4 * i + k] - b[j][4 * i + k]) > 2 for k in range(3))]
    print(len(ys), max(ys) - my if ys else 0)
PY
}

heights=(22 24 28) # the tile heights of zoom levels 0 to 2
if [ -z "$road" ] || [ -z "$deck" ]; then
    fail "no step on the road before the bridge or on its deck"
else
    for zoom in $(zooms 0 2); do
        h=${heights[$zoom]}
        for when in road deck; do
            out=$(offscreen_gl "$tool" view shot "$work/t${!when}.mds" --out "$work/$when$zoom.png" \
                --at 58 95 --zoom "$zoom" --size 800x600 --gl --objects 2>&1) ||
                { fail "$when shot at zoom $zoom: $out"; continue 2; }
            echo "$out" | grep -q "^vehicle $bus state 2 at 58 $([ $when = road ] && echo 90 || echo 99)\$" ||
                fail "zoom $zoom: the omnibus is not listed on the $when: $(echo "$out" | grep '^vehicle')"
        done
        # On the road, against the picture with it on the deck; on the deck,
        # against the picture with it on the road.
        read -r n0 low0 < <(pixels "$work/road$zoom.png" "$work/deck$zoom.png" 58 95 "$h" 58 90)
        read -r n1 low1 < <(pixels "$work/deck$zoom.png" "$work/road$zoom.png" 58 95 "$h" 58 99)
        [ "${n0:-0}" -ge $((h * h / 4)) ] ||
            { fail "zoom $zoom: the omnibus on the road shows ${n0:-no} pixels"; continue; }
        [ "${n1:-0}" -ge $((n0 / 2)) ] || fail "zoom $zoom: the omnibus on the deck shows $n1 pixels, on the road $n0"
        [ "$low1" -le $((low0 - h / 2)) ] && [ "$low1" -ge $((low0 - 2 * h)) ] ||
            fail "zoom $zoom: the omnibus on the deck is not a tile's height ($h) up: its lowest pixel" \
                "$low1 below its tile's middle, on the road $low0"
    done
fi
finish
