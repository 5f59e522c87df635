#!/usr/bin/env bash
# mdtool view shot: a generated world with towns and a station drawn as the
# window would, at three zoom levels, on the GL device (off-screen) and on
# the Null device, which must be sent the same work; the towns' buildings
# and streets are listed; a switch stands out from plain track; on GL the terrain is drawn (not black) and the
# station and a factory building stand out from it, and in a town so do
# a house, a street and a bus, drawn alike with sprites in atlas pages or
# not; a cattle ranch's animals are drawn; a train stands out on a curve of
# its track; the sea is drawn in water colours with no picture falling back
# to the placeholder; detailed terrain draws a coast without placeholders,
# black or dark seams between blocks; a level crossing shows its barriers
# and signals show by the track; track bridges (timber, horse tram,
# monorail and maglev) and a road bridge built from the screen show their
# ramps and the way on the tiles before them; bad arguments and damaged
# saves are refused.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"

# A view shot; those on the GL device run as off-screen GL runs do.
shot() {
    case " $* " in
    *" --gl "*) offscreen_gl "$tool" view shot "$@" ;;
    *) "$tool" view shot "$@" ;;
    esac
}

# The zoom levels a picture is checked at: under the sanitizers only the
# first of them, the rest are the plain build's.
zooms() { if [ -n "${MD_SANITIZED:-}" ]; then echo "$1"; else echo "$@"; fi; }

# A station; a switch, a crossing on electrified track and a plain track.
printf '%s\n' '5  BuildStationCommand 4 30 0 0 0 0' '6 BuildSpecialTrackCommand 10 26 0 0 1 0' \
    '6 BuildSpecialTrackCommand 14 34 0 1 3 0' '6 TrackRouteCommand 8 25 8 29 1 0 0' > "$work/build.cmds"
"$game" --headless --new --seed 5 --generate 64 --ticks 20 --script "$work/build.cmds" \
    --save "$work/s.mds" >"$work/game.log" 2>&1 || { fail "headless game: exit $? $(cat "$work/game.log")"; finish; }

# A PNG's pixels as rows of bytes, and their bytes per pixel.
export PYTHONPATH="$pictures_lib${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1
png_py='
import sys
from pictures import read_rows
def rows_of(path):
    w, ht, rows = read_rows(path)
    return w, ht, 4, rows
# The screen point of the middle of tile (x, y) in a shot of w by ht
# centred on tile (cx, cy), tiles h pixels high.
def tile_middle(w, ht, cx, cy, h, x, y):
    return w // 2 + (x - cx - y + cy) * 3 * h // 2, ht // 2 + (x - cx + y - cy) * h // 2 + h // 2
# For the shot named first, centred on cell (cx, cy) at tile height h (the
# next three arguments): its rows, bytes per pixel and h, and the middle of
# each "x y" cell given after them.
def cell_middles():
    path, cx, cy, h = sys.argv[1], *map(int, sys.argv[2:5])
    w, ht, bpp, rows = rows_of(path)
    cells = list(map(int, sys.argv[5:]))
    for x, y in zip(cells[::2], cells[1::2]):
        yield rows, bpp, h, tile_middle(w, ht, cx, cy, h, x, y)
'

# The colour of the middle of a map cell in a shot centred on cell (cx, cy)
# at tile height h: "r g b" for each "x y" cell given after the picture.
probe() {
    python3 -c "$png_py
for rows, bpp, h, (px, py) in cell_middles():
    print(*rows[py][px * bpp:px * bpp + 3])
" "$@"
}

# The number of pixels of two pictures of one size whose colours differ by
# more than a rounding step in any channel.
differing() {
    python3 -c "$png_py
a, b = rows_of(sys.argv[1]), rows_of(sys.argv[2])
if a[:3] != b[:3]:
    print(-1)
else:
    print(sum(1 for ra, rb in zip(a[3], b[3]) for i in range(len(ra)) if abs(ra[i] - rb[i]) > 2) // a[2])
" "$1" "$2"
}

# The number of pixels in the box round the diamond of cell (x, y) whose
# colours differ by more than a rounding step between two shots of one size
# centred on cell (cx, cy) at tile height h.
differing_in_cell() {
    python3 -c "$png_py
(w, ht, bpp, a), b = rows_of(sys.argv[1]), rows_of(sys.argv[2])[3]
cx, cy, h, x, y = map(int, sys.argv[3:8])
mx, my = tile_middle(w, ht, cx, cy, h, x, y)
print(sum(1 for py in range(my - h // 2, my + h // 2) for px in range(mx - 3 * h // 2, mx + 3 * h // 2)
          if any(abs(a[py][px * bpp + i] - b[py][px * bpp + i]) > 2 for i in range(3))))
" "$@"
}

size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }

station=$("$tool" station list "$work/s.mds" | awk '/^station/ { print $6, $7; exit }')
factory=$("$tool" factory list "$work/s.mds" | awk '/Ironworks/ { print $8, $9; exit }')
[ -n "$station" ] && [ -n "$factory" ] || fail "no station or factory where the picture expects them"
heights=(22 24 28) # the tile heights of zoom levels 0 to 2

for zoom in $(zooms 0 1 2); do
    gl=$(shot "$work/s.mds" --out "$work/gl$zoom.png" --at 8 30 --zoom "$zoom" --size 800x600 --gl 2>&1) ||
        { fail "GL shot at zoom $zoom: $gl"; continue; }
    null=$(shot "$work/s.mds" --out "$work/null$zoom.png" --at 8 30 --zoom "$zoom" --size 800x600 \
        --null 2>&1) || { fail "Null shot at zoom $zoom: $null"; continue; }
    [ "$(size "$work/gl$zoom.png")" = "800x600" ] || fail "zoom $zoom: the picture is $(size "$work/gl$zoom.png")"
    [ "${gl#*on OpenGL}" = "${null#*on Null}" ] || fail "zoom $zoom: the devices were sent different work:
$gl
$null"
    echo "$gl" | grep -Eq ", [1-9][0-9]* buildings, [1-9][0-9]* route tiles" ||
        fail "zoom $zoom: no buildings or streets listed: $gl"
    # Centred between the station (4 30) and the ironworks (21 41), with
    # plain land around the middle.
    shot "$work/s.mds" --out "$work/mid$zoom.png" --at 12 36 --zoom "$zoom" --size 800x600 --gl \
        > /dev/null 2>&1 || { fail "GL shot at 12 36, zoom $zoom"; continue; }
    mapfile -t colours < <(probe "$work/mid$zoom.png" 12 36 "${heights[$zoom]}" 12 36 11 36 12 37 $station \
        $factory)
    [ "${#colours[@]}" -eq 5 ] || { fail "zoom $zoom: the picture cannot be read"; continue; }
    for i in 0 1 2; do
        [ "${colours[$i]}" != "0 0 0" ] || fail "zoom $zoom: the terrain is black at probe $i"
    done
    [ "${colours[3]}" != "${colours[0]}" ] || fail "zoom $zoom: the station looks like the terrain: ${colours[3]}"
    [ "${colours[4]}" != "${colours[0]}" ] || fail "zoom $zoom: the factory looks like the terrain: ${colours[4]}"
done

# The switch stands out from the terrain and from the plain track beside
# it (the middle of its straight rails against a track tile), on both
# devices alike.
for zoom in $(zooms 0 2); do
    gl=$(shot "$work/s.mds" --out "$work/switch$zoom.png" --at 10 28 --zoom "$zoom" --size 800x600 \
        --gl --objects 2>&1) || { fail "switch shot at zoom $zoom: $gl"; continue; }
    null=$(shot "$work/s.mds" --out "$work/switchnull$zoom.png" --at 10 28 --zoom "$zoom" \
        --size 800x600 --null --objects 2>&1) || { fail "switch Null shot at zoom $zoom: $null"; continue; }
    [ "${gl#*on OpenGL}" = "${null#*on Null}" ] || fail "zoom $zoom: the devices were sent different work for the switch"
    echo "$gl" | grep -q '^building 1 8 at 10 26$' || fail "zoom $zoom: the switch is not listed: $gl"
    mapfile -t colours < <(probe "$work/switch$zoom.png" 10 28 "${heights[$zoom]}" 10 27 8 27 12 28)
    [ "${#colours[@]}" -eq 3 ] || { fail "zoom $zoom: the switch picture cannot be read"; continue; }
    [ "${colours[0]}" != "${colours[2]}" ] || fail "zoom $zoom: the switch looks like the terrain: ${colours[0]}"
    [ "${colours[0]}" != "${colours[1]}" ] || fail "zoom $zoom: the switch looks like plain track: ${colours[0]}"
done

# A town with a bus: two bus stops beside it, a bus bought and given a
# schedule between them by commands; it stands at its first stop. The
# house, a street and the bus each stand out from the terrain; the bus
# also from the same stop piece without one; both devices get the same work.
printf '5 BuildStationCommand 42 36 0 0 0 0\n5 BuildStationCommand 42 42 0 0 0 0\n8 BuyVehicleCommand 0 0 0 1\n' \
    > "$work/town.cmds"
"$game" --headless --new --seed 1 --generate 128 --ticks 20 --script "$work/town.cmds" --save "$work/t0.mds" \
    >"$work/game.log" 2>&1 || fail "headless town game: $(cat "$work/game.log")"
stops=$("$tool" station list "$work/t0.mds" | awk '/^station/ { printf "%s ", $2 }')
bus=$("$tool" vehicle list "$work/t0.mds" | awk '/^vehicle/ { print $2; exit }')
schedule_cmds "$bus" $stops > "$work/schedule.cmds"
"$game" --headless --load "$work/t0.mds" --ticks 100 --script "$work/schedule.cmds" --save "$work/t.mds" \
    >"$work/game.log" 2>&1 || fail "scheduled bus: $(cat "$work/game.log")"
for zoom in $(zooms 0 1 2); do
    gl=$(shot "$work/t.mds" --out "$work/tgl$zoom.png" --at 46 40 --zoom "$zoom" --size 800x600 --gl \
        --objects 2>&1) || { fail "town shot at zoom $zoom: $gl"; continue; }
    if [ "$zoom" -eq 0 ]; then
        null=$(shot "$work/t.mds" --out "$work/tnull.png" --at 46 40 --zoom 0 --size 800x600 \
            --null --objects 2>&1) || fail "town Null shot: $null"
        [ "${gl#*on OpenGL}" = "${null#*on Null}" ] || fail "the devices were sent different work for the town"
    fi
    vehicle=$(echo "$gl" | awk '/^vehicle/ && $4 > 1 { print $6, $7; exit }')
    house=$(echo "$gl" | awk '/^building 1 3 / { print $5, $6; exit }')
    street=$(echo "$gl" | awk '/^road/ && $3 > 46 { print $3, $4; exit }')
    [ "$vehicle" = "42 37" ] || { fail "zoom $zoom: the bus is not at its stop: $vehicle"; continue; }
    [ -n "$house" ] && [ -n "$street" ] || { fail "zoom $zoom: no house or street in the picture"; continue; }
    mapfile -t colours < <(probe "$work/tgl$zoom.png" 46 40 "${heights[$zoom]}" 45 33 $vehicle 42 43 $house $street)
    [ "${#colours[@]}" -eq 5 ] || { fail "zoom $zoom: the town picture cannot be read"; continue; }
    [ "${colours[1]}" != "${colours[0]}" ] || fail "zoom $zoom: the bus looks like the terrain: ${colours[1]}"
    [ "${colours[1]}" != "${colours[2]}" ] || fail "zoom $zoom: the bus looks like the empty stop: ${colours[1]}"
    [ "${colours[3]}" != "${colours[0]}" ] || fail "zoom $zoom: the house looks like the terrain: ${colours[3]}"
    [ "${colours[4]}" != "${colours[0]}" ] || fail "zoom $zoom: the street looks like the terrain: ${colours[4]}"
done

# Sprites packed into atlas pages (fewer textures bound) draw the same
# picture as sprites in textures of their own, at one to one and scaled.
for zoom in $(zooms 0 1); do
    binds=()
    for atlas in "" --no-atlas; do
        # shellcheck disable=SC2086
        out=$(shot "$work/t.mds" --out "$work/atlas$zoom$atlas.png" --at 46 40 --zoom "$zoom" \
            --size 640x480 --gl $atlas 2>&1) || fail "town shot $atlas at zoom $zoom: $out"
        binds+=("$(echo "$out" | sed -n 's/.* \([0-9]*\) texture binds.*/\1/p')")
    done
    [ -n "${binds[0]}" ] && [ "${binds[0]}" -lt "${binds[1]:-0}" ] ||
        fail "zoom $zoom: atlas pages did not save texture binds: ${binds[*]}"
    n=$(differing "$work/atlas$zoom.png" "$work/atlas$zoom--no-atlas.png")
    [ "$n" = 0 ] || fail "zoom $zoom: $n pixels differ between sprites in atlas pages and in their own textures"
done

# A cattle ranch built by command keeps its animals: each one in the
# picture is listed and drawn, on both devices alike.
printf '5 BuildFactoryCommand 12 50 6 0 0\n' > "$work/ranch.cmds"
"$game" --headless --new --seed 5 --generate 64 --ticks 20 --script "$work/ranch.cmds" --save "$work/r.mds" \
    >"$work/game.log" 2>&1 || fail "headless ranch game: $(cat "$work/game.log")"
for zoom in $(zooms 0 2); do
    gl=$(shot "$work/r.mds" --out "$work/rgl$zoom.png" --at 16 54 --zoom "$zoom" --size 800x600 --gl \
        --objects 2>&1) || { fail "ranch shot at zoom $zoom: $gl"; continue; }
    null=$(shot "$work/r.mds" --out "$work/rnull$zoom.png" --at 16 54 --zoom "$zoom" --size 800x600 \
        --null --objects 2>&1) || { fail "ranch Null shot at zoom $zoom: $null"; continue; }
    [ "${gl#*on OpenGL}" = "${null#*on Null}" ] || fail "the devices were sent different work for the ranch"
    animals=$(echo "$gl" | grep -c '^mover 3 at ')
    drawn=$(echo "$gl" | sed -n 's/.*route tiles, \([0-9]*\) moving images.*/\1/p')
    [ "$animals" -gt 0 ] || { fail "zoom $zoom: no animals on the ranch: $gl"; continue; }
    [ "$drawn" = "$animals" ] || fail "zoom $zoom: $animals animals listed but $drawn moving images drawn"
done

# A train on a curve: two halts joined by a track that turns at (4, 52)
# and (16, 52), an engine bought and sent between them; saved while its
# head is on a curve tile, where it stands out from the terrain and from
# the same curve before the engine was placed, on both devices alike.
printf '%s\n' '5 BuildStationCommand 4 44 0 3 0 0' '5 BuildStationCommand 16 44 0 3 0 0' \
    '10 TrackRouteCommand 4 48 4 52 1 0 0' '10 TrackRouteCommand 4 52 16 52 1 0 0' \
    '10 TrackRouteCommand 16 52 16 48 1 0 0' '300 BuyVehicleCommand 8 0 0 1' > "$work/rail.cmds"
"$game" --headless --new --seed 5 --generate 64 --ticks 1000 --script "$work/rail.cmds" --save "$work/rail.mds" \
    >"$work/game.log" 2>&1 || fail "headless rail game: $(cat "$work/game.log")"
halts=$("$tool" station list "$work/rail.mds" | awk '/^station/ && $4 == 3 { printf "%s ", $2 }')
engine=$("$tool" vehicle list "$work/rail.mds" | awk '/^vehicle/ && $6 == 1 { print $2; exit }')
schedule_cmds "$engine" $halts > "$work/train.cmds"
# The engine loads at the second halt, then sets off round both curves. The
# shot is taken halfway through the ticks its head spends on the first
# curve it reaches, so that the car covers the middle of the cell.
# The game goes on in steps of four ticks from a save after each step (a
# loaded game goes on as one run straight through).
play() {
    "$game" --headless --load "$1" --ticks "$2" --save "$3" "${@:4}" >"$work/game.log" 2>&1 ||
        { fail "scheduled train: $(cat "$work/game.log")"; return 1; }
}
head_on_curve() {
    "$tool" vehicle list "$1" |
        awk '/^vehicle/ && $10 == 2 && ($13 == 16 || $13 == 4) && $14 == 52 { print $13, $14; exit }'
}
curve="" first=0 last=0
if play "$work/rail.mds" 470 "$work/t470.mds" --script "$work/train.cmds"; then
    for t in $(seq 474 4 620); do
        play "$work/t$((t - 4)).mds" 4 "$work/t$t.mds" || break
        at=$(head_on_curve "$work/t$t.mds")
        if [ -n "$at" ] && [ -z "$curve" ]; then
            curve=$at first=$t
        elif [ -n "$curve" ] && [ "$at" != "$curve" ]; then
            break
        fi
        [ -n "$curve" ] && last=$t
    done
fi
[ -z "$curve" ] || { play "$work/t$first.mds" $(((last - first) / 2)) "$work/train.mds" &&
    [ "$(head_on_curve "$work/train.mds")" = "$curve" ]; } || curve=""
if [ -z "$curve" ]; then
    fail "the train never had its head on a curve tile"
else
    for zoom in $(zooms 0 2); do
        # shellcheck disable=SC2086
        gl=$(shot "$work/train.mds" --out "$work/rail$zoom.png" --at $curve --zoom "$zoom" \
            --size 800x600 --gl --objects 2>&1) || { fail "train shot at zoom $zoom: $gl"; continue; }
        if [ "$zoom" -eq 0 ]; then
            # shellcheck disable=SC2086
            null=$(shot "$work/train.mds" --out "$work/railnull.png" --at $curve --zoom 0 \
                --size 800x600 --null --objects 2>&1) || fail "train Null shot: $null"
            [ "${gl#*on OpenGL}" = "${null#*on Null}" ] || fail "the devices were sent different work for the train"
        fi
        echo "$gl" | grep -q "^vehicle $engine state 2 at $curve\$" || fail "zoom $zoom: the train is not listed on $curve"
        # shellcheck disable=SC2086
        shot "$work/rail.mds" --out "$work/empty$zoom.png" --at $curve --zoom "$zoom" --size 800x600 \
            --gl > /dev/null 2>&1 || { fail "empty curve shot at zoom $zoom"; continue; }
        # shellcheck disable=SC2086
        mapfile -t colours < <(probe "$work/rail$zoom.png" $curve "${heights[$zoom]}" $curve 10 48)
        # shellcheck disable=SC2086
        empty=$(probe "$work/empty$zoom.png" $curve "${heights[$zoom]}" $curve)
        [ "${#colours[@]}" -eq 2 ] && [ -n "$empty" ] || { fail "zoom $zoom: the train picture cannot be read"; continue; }
        [ "${colours[0]}" != "${colours[1]}" ] || fail "zoom $zoom: the train looks like the terrain: ${colours[0]}"
        # The engine stands on its wheels where the arc takes it, the track
        # showing under it: it covers part of the cell, maybe not its middle.
        # shellcheck disable=SC2086
        covered=$(differing_in_cell "$work/rail$zoom.png" "$work/empty$zoom.png" $curve "${heights[$zoom]}" $curve)
        [ "$covered" -ge $((heights[zoom] * heights[zoom] / 4)) ] ||
            fail "zoom $zoom: the train looks like the empty curve: $covered pixels differ"
    done
fi

# The open sea of a generated world is drawn in water colours at every zoom
# (blue above red and green in the middle of a cell), and no picture the
# frame asks for falls back to the placeholder.
"$game" --headless --new --seed 25 --generate 128 --ticks 10 --save "$work/sea.mds" >"$work/sea.log" 2>&1 ||
    fail "headless sea game: exit $?"
for zoom in $(zooms 0 1 2); do
    shot "$work/sea.mds" --out "$work/sea$zoom.png" --at 55 40 --zoom $zoom --size 640x480 \
        > "$work/sea$zoom.txt" 2>&1 || { fail "sea zoom $zoom: exit $?"; continue; }
    if grep -q '^placeholder' "$work/sea$zoom.txt"; then
        fail "sea zoom $zoom: $(grep '^placeholder' "$work/sea$zoom.txt" | head -3 | tr '\n' ';')"
    fi
    read -r r g b < <(probe "$work/sea$zoom.png" 55 40 "${heights[$zoom]}" 55 40)
    [ -n "$b" ] && [ "$b" -gt "$r" ] && [ "$b" -gt "$g" ] || fail "sea zoom $zoom: not water coloured: $r $g $b"
done

# Detailed terrain, on as in the window, on a coast of the same world: no
# picture of the terrain or its masks falls back to the placeholder, nothing
# is black, and no dark seams run between the 4 x 4 blocks: across the
# blocks' edges the darkest pixel is as bright, against the pixels a few
# rows away, as across the middle of the blocks. Prints the number of black
# pixels, of edge points and the edges' brightness in percent of the middles'.
seams() {
    python3 -c "$png_py
path, cx, cy, h = sys.argv[1], *map(int, sys.argv[2:5])
w, ht, bpp, rows = rows_of(path)
lum = lambda x, y: sum(rows[y][x * bpp:x * bpp + 3])
black = sum(1 for y in range(ht) for x in range(w) if max(rows[y][x * bpp:x * bpp + 3]) < 16)
def dip(mx, my):
    x = round(w / 2 + (mx - cx - my + cy) * 3 * h / 2)
    y = round(ht / 2 + (mx - cx + my - cy) * h / 2)
    if 0 <= x < w and 5 <= y < ht - 5:
        return min(lum(x, y + d) for d in range(-2, 3)) / max(1, (lum(x, y - 5) + lum(x, y + 5)) / 2)
edge, inside = [], []
for bx in range(cx - 24, cx + 24, 4):
    for by in range(cy - 24, cy + 24, 4):
        for t in (1, 2, 3):
            edge += [dip(bx + t, by), dip(bx, by + t)]
            inside += [dip(bx + t, by + 2), dip(bx + 2, by + t)]
edge, inside = [v for v in edge if v is not None], [v for v in inside if v is not None]
print(black, len(edge), round(100 * sum(edge) * len(inside) / (sum(inside) * len(edge))))
" "$@"
}
for zoom in $(zooms 0 1 2); do
    out=$(shot "$work/sea.mds" --out "$work/coast$zoom.png" --at 20 20 --zoom $zoom --size 640x480 \
        --gl 2>&1) || { fail "coast zoom $zoom: $out"; continue; }
    if echo "$out" | grep -Eq '^placeholder for kind (1|4) '; then
        fail "coast zoom $zoom: $(echo "$out" | grep -E '^placeholder for kind (1|4) ' | head -3 | tr '\n' ';')"
    fi
    read -r black points percent < <(seams "$work/coast$zoom.png" 20 20 "${heights[$zoom]}")
    [ "$black" = 0 ] || fail "coast zoom $zoom: $black black pixels"
    [ "${points:-0}" -gt 50 ] || { fail "coast zoom $zoom: the block edges cannot be read"; continue; }
    [ "$percent" -ge 95 ] || fail "coast zoom $zoom: dark seams between the blocks, $percent% of the middles"
    read -r r g b < <(probe "$work/coast$zoom.png" 20 20 "${heights[$zoom]}" 18 26)
    [ -n "$g" ] && [ "$g" -gt "$r" ] && [ "$g" -gt "$b" ] || fail "coast zoom $zoom: the land is not green: $r $g $b"
done

# A level crossing of a road over track shows its barriers (red and white
# arms by the crossing, on a map with no other red there), and signals on
# the track show beside it: the picture with them differs from the one
# without; no picture of either falls back to the placeholder.
crossing_cmds='6 TrackRouteCommand 8 24 8 34 1 0 0\n6 TrackRouteCommand 4 30 12 30 8 0 0\n'
printf "$crossing_cmds" > "$work/crossing.cmds"
printf "$crossing_cmds"'7 SignalCommand 8 27 1 0 0\n7 SignalCommand 8 33 1 0 1\n8 SignalCommand 8 27 0 0 0\n8 SignalCommand 8 33 0 0 1\n' \
    > "$work/signals.cmds"
reds() {
    python3 -c "$png_py
path, cx, cy, h, x, y = sys.argv[1], *map(int, sys.argv[2:7])
w, ht, bpp, rows = rows_of(path)
px, py = tile_middle(w, ht, cx, cy, h, x, y)
print(sum(1 for j in range(max(py - 3 * h, 0), min(py + h, ht)) for i in range(max(px - 2 * h, 0), min(px + 2 * h, w))
          if rows[j][i * bpp] >= 170 and rows[j][i * bpp + 1] <= 90 and rows[j][i * bpp + 2] <= 90))
" "$@"
}
for what in crossing signals; do
    "$game" --headless --new --seed 5 --generate 64 --ticks 20 --script "$work/$what.cmds" --save "$work/$what.mds" \
        >"$work/$what.log" 2>&1 || fail "headless $what game: exit $?"
    out=$(shot "$work/$what.mds" --out "$work/$what.png" --at 8 30 --zoom 2 --size 800x600 --gl 2>&1) ||
        { fail "$what shot: $out"; continue; }
    echo "$out" | grep -q '^placeholder' && fail "$what shot: $(echo "$out" | grep '^placeholder' | head -3 | tr '\n' ';')"
done
[ "$(reds "$work/crossing.png" 8 30 "${heights[2]}" 8 30)" -gt 10 ] || fail "the crossing's barriers do not show"
[ "$(differing "$work/crossing.png" "$work/signals.png")" -gt 10 ] || fail "the signals do not show"

# Bridges built from the screen, as a player builds them, on the first
# prepared map: in a game started in 1925 a timber track bridge over the
# water at 86 49 and a road bridge at 86 45; in games of their own (a
# company's track must join what it has) a horse tram bridge at 86 47 in
# 1925 and a monorail and a maglev bridge there in the last start year,
# each ending in its own track. Each game is saved through the load and save window. At
# the near and the far zoom no piece falls back to the placeholder, and no
# end tile of the spans is one flat square of colour.
# bridge_game NAME YEAR LINES: plays the construction lines in a game
# started in the start year YEAR and saves it.
bridge_game() {
    {
        start_game_lines | sed "s/^press FE_EndlessYear::Okay\$/press FE_EndlessYear $2\n&/"
        printf 'wait 1\npress UIF_Panel 4\nwait 1\npress UIF_PreConstruct 2\nwait 2\n'
        cat "$3"
        printf 'press UIF_Panel 11\nwait 2\npress UIF_AdditionalOptions 1\nwait 2\npress UIF_LoadSaveDlg 5\nwait 1\n'
        printf 'text "Bridges"\nwait 2\npress UIF_LoadSaveDlg::Save\nwait 3\nquit\n'
    } > "$work/$1.txt"
    mkdir -p "$work/run" && chmod 700 "$work/run"
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data-$1" XDG_STATE_HOME="$work/state" \
        XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy timeout 120 "$game" --headless --data gamedata \
        --input "$work/$1.txt" > "$work/$1.log" 2>&1 ||
        fail "the $1 game's spans were not built from the screen: $(tail -3 "$work/$1.log")"
}
bridge_game bridges 5 <(
    printf 'press UIF_ConstructTrains 2\nwait 1\npress UIF_ConstructTrains 16\nwait 1\n'
    drag 81 49 92 49
    printf 'tile 60 60\nwait 1\ndump %s/track.json\npress UIF_ConstructTrains::Okay\nwait 2\n' "$work"
    printf 'press UIF_PreConstruct 1\nwait 2\npress UIF_ConstructTrucks 5\nwait 1\n'
    drag 81 45 92 45
    printf 'tile 60 60\nwait 1\ndump %s/road.json\npress UIF_ConstructTrucks::Okay\nwait 2\nclick 700 300 right\nwait 1\n' "$work"
)
# The kind of track, the start year and the track dialog's page.
for kind in "horse 5 1" "monorail 8 6" "maglev 8 32"; do
    read -r name year page <<< "$kind"
    bridge_game "$name-bridge" "$year" <(
        printf 'press UIF_ConstructTrains %s\nwait 1\npress UIF_ConstructTrains 16\nwait 1\n' "$page"
        drag 81 47 92 47
        printf 'tile 60 60\nwait 1\ndump %s/%s.json\npress UIF_ConstructTrains::Okay\nwait 2\n' "$work" "$name"
        printf 'click 700 300 right\nwait 1\n'
    )
done
for f in track road horse monorail maglev; do
    grep -q '"status_text": "Construction cost: \$[1-9]' "$work/$f.json" 2> /dev/null || fail "$f: no span priced"
done
# The share of a tile's middle (a square as wide as the tile is high) in
# the colour of its very middle, in percent, for each "x y" cell given.
flat() {
    python3 -c "$png_py
for rows, bpp, h, (px, py) in cell_middles():
    c = rows[py][px * bpp:px * bpp + 3]
    box = [(i, j) for j in range(py - h // 2, py + h // 2) for i in range(px - h // 2, px + h // 2)]
    print(100 * sum(1 for i, j in box if rows[j][i * bpp:i * bpp + 3] == c) // len(box))
" "$@"
}
# The share of a band across a tile's middle (half a tile high, as wide
# as the tile is high) that is not green, in percent, for each "x y" cell
# given: a way drawn there, not bare grass.
not_green() {
    python3 -c "$png_py
for rows, bpp, h, (px, py) in cell_middles():
    box = [(i, j) for j in range(py - h // 4, py + h // 4) for i in range(px - h // 2, px + h // 2)]
    green = sum(1 for i, j in box if rows[j][i * bpp + 1] > max(rows[j][i * bpp], rows[j][i * bpp + 2]) + 8)
    print(100 - 100 * green // len(box))
" "$@"
}
# The spans run from 82 to 91, their ramps on the end tiles.
for spans in "bridges 82 45 91 45 82 49 91 49" "horse-bridge 82 47 91 47" "monorail-bridge 82 47 91 47" \
    "maglev-bridge 82 47 91 47"; do
    read -r name cells <<< "$spans"
    saved=$(find "$work/data-$name" -name '*.mds' 2> /dev/null | head -1)
    if [ -z "$saved" ]; then
        fail "the game with the $name was not saved"
        continue
    fi
    for zoom in $(zooms 0 2); do
        out=$(shot "$saved" --out "$work/$name$zoom.png" --at 86 49 --zoom $zoom --size 800x600 --gl 2>&1) ||
            { fail "$name zoom $zoom: $out"; continue; }
        echo "$out" | grep -q '^placeholder' &&
            fail "$name zoom $zoom: $(echo "$out" | grep '^placeholder' | head -3 | tr '\n' ';')"
        # shellcheck disable=SC2086 # the cells' coordinates, one word each
        for share in $(flat "$work/$name$zoom.png" 86 49 "${heights[$zoom]}" $cells); do
            [ "$share" -lt 80 ] || fail "$name zoom $zoom: an end tile is a flat square ($share% of one colour)"
        done
        # The tiles the drags ended on, before the ramps, carry the way up to
        # them: drawn as road and track, not left as grass.
        [ "$name" = bridges ] || continue
        for share in $(not_green "$work/$name$zoom.png" 86 49 "${heights[$zoom]}" 81 45 81 49 92 49); do
            [ "$share" -gt 50 ] || fail "$name zoom $zoom: a tile before a ramp shows no way ($share% not grass)"
        done
    done
done

shot "$work/s.mds" > /dev/null 2>&1
[ $? -eq 2 ] || fail "a missing --out is not a usage error"
shot "$work/s.mds" --out "$work/z.png" --zoom 99 > /dev/null 2>&1
[ $? -eq 2 ] || fail "a zoom level out of range is not a usage error"
head -c 100 "$work/s.mds" > "$work/cut.mds"
shot "$work/cut.mds" --out "$work/cut.png" --null > /dev/null 2>&1
[ $? -eq 1 ] || fail "a damaged save is not refused"
[ -e "$work/cut.png" ] && fail "a refused save left a picture"
finish
