#!/usr/bin/env bash
# The headless game is deterministic: the same seed and script give the
# same world in two processes with different heap layouts, and a run of 2N
# frames equals N frames, a save, a load and N more, or a load of the
# year's autosave and the frames left.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"

cat > "$work/play.cmds" <<'CMDS'
# tick  command  fields
5   BuildStationCommand 10 12 1 3 0 0
5   2 10 12 1 3 1 0
40  TrackRouteCommand -2 5 300 -1 9 0 0
300 BuyVehicleCommand 4 0 0 1
900 SetScheduleCommand 7 1 2 3 4
CMDS

run() { "$game" --headless --new --seed 42 --generate 64 --script "$work/play.cmds" "$@" 2>/dev/null; }

MALLOC_PERTURB_=165 run --ticks 2000 --save "$work/a.mds" > /dev/null || fail "first run: exit $?"
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom="setarch $(uname -m) -R"; else norandom=""; fi
MALLOC_PERTURB_=90 $norandom "$game" --headless --new --seed 42 --generate 64 --script "$work/play.cmds" \
    --ticks 2000 --save "$work/b.mds" > /dev/null 2>&1 || fail "second run: exit $?"
run --ticks 1000 --save "$work/half.mds" > /dev/null || fail "half run: exit $?"
"$game" --headless --load "$work/half.mds" --ticks 1000 --save "$work/c.mds" > /dev/null 2>&1 ||
    fail "continued run: exit $?"

a=$("$tool" game hash "$work/a.mds") || fail "hash of a: exit $?"
b=$("$tool" game hash "$work/b.mds") || fail "hash of b: exit $?"
c=$("$tool" game hash "$work/c.mds") || fail "hash of c: exit $?"
[ "$a" = "$b" ] || fail "two processes from one seed differ: $a and $b"
[ "$a" = "$c" ] || fail "a saved and loaded run differs: $a and $c"

# Another seed gives another world.
"$game" --headless --new --seed 43 --generate 64 --ticks 10 --save "$work/d.mds" > /dev/null 2>&1 ||
    fail "other seed: exit $?"
d=$("$tool" game hash "$work/d.mds")
[ "$a" != "$d" ] || fail "seeds 42 and 43 give the same hash"

# A new game on an island file as its map: the island's size, the same
# world twice; a map file that cannot be read stops the game.
island="$(cd "$(dirname "$0")/../.." && pwd)/gamedata/Islands/2112_a.mdi"
if [ -f "$island" ]; then
    for n in 1 2; do
        "$game" --headless --new --seed 7 --map "$island" --ticks 100 --save "$work/island$n.mds" \
            > "$work/island$n.out" 2>&1 || fail "island game: exit $?"
    done
    grep -q "map 24 x 64" "$work/island1.out" || fail "the island game is not on the island's map"
    [ "$("$tool" game hash "$work/island1.mds")" = "$("$tool" game hash "$work/island2.mds")" ] ||
        fail "two island games differ"
fi
"$game" --headless --new --map "$work/cut.sb2" --ticks 1 > /dev/null 2>&1 && fail "a missing map was played"

# A bus whose next stop is demolished goes on over the stops left: 2N
# frames equal N, a save, a load and N more, with the stop demolished in
# the first half or in the second.
printf '5 BuildStationCommand 100 14 0 0 0 0\n5 BuildStationCommand 110 14 0 0 0 0
5 BuildStationCommand 115 23 0 0 0 0\n8 BuyVehicleCommand 0 0 0 1\n' > "$work/bus.cmds"
"$game" --headless --new --seed 5 --generate 128 --ticks 20 --script "$work/bus.cmds" --save "$work/bus.mds" \
    > /dev/null 2>&1 || fail "bus game: exit $?"
read -r first middle last < <("$tool" station list "$work/bus.mds" | awk '/^station/ { at[$6] = $2 }
    END { print at[100], at[110], at[115] }')
[ -n "$last" ] || fail "the bus stops were not built: $("$tool" station list "$work/bus.mds")"
schedule_cmds 1048577 "$first" "$middle" "$last" > "$work/route.cmds"
# Late in the run the first stop and the first town are renamed: the names
# come through the later load too.
renames() { echo "$1 RenameStationCommand $first 75 97 105"; echo "$1 RenameTownCommand 1 79 108 100 32 75 97 105"; }
{ cat "$work/route.cmds"; echo "300 DemolishStationCommand $middle"; renames 1000; } > "$work/demolish.cmds"
bus() { "$game" --headless --load "$@" > /dev/null 2>&1; }
bus "$work/bus.mds" --script "$work/demolish.cmds" --ticks 2400 --save "$work/bus-a.mds" || fail "bus run: exit $?"
bus "$work/bus.mds" --script "$work/route.cmds" --ticks 200 --save "$work/bus-h1.mds" &&
    { echo "100 DemolishStationCommand $middle"; renames 800; } > "$work/later.cmds" &&
    bus "$work/bus-h1.mds" --script "$work/later.cmds" --ticks 2200 --save "$work/bus-c1.mds" ||
    fail "bus run demolishing after the load: exit $?"
bus "$work/bus.mds" --script "$work/demolish.cmds" --ticks 1200 --save "$work/bus-h2.mds" &&
    bus "$work/bus-h2.mds" --ticks 1200 --save "$work/bus-c2.mds" || fail "bus run loaded after the demolition: exit $?"
ha=$("$tool" game hash "$work/bus-a.mds")
[ "$ha" = "$("$tool" game hash "$work/bus-c1.mds")" ] || fail "a bus game demolishing its stop after a load differs"
[ "$ha" = "$("$tool" game hash "$work/bus-c2.mds")" ] || fail "a bus game loaded after its stop went differs"
"$tool" schedule list "$work/bus-a.mds" | grep -q "stops 2 " || fail "the demolished stop is still scheduled"
"$tool" station list "$work/bus-a.mds" | grep -q "^station $first .* Kai$" ||
    fail "the stop was not renamed: $("$tool" station list "$work/bus-a.mds")"
"$tool" town list "$work/bus-a.mds" | grep -q "^town 1 Old Kai at" ||
    fail "the town was not renamed: $("$tool" town list "$work/bus-a.mds" | head -1)"
# Still on its way: not held up anywhere after its stop went.
"$tool" vehicle list "$work/bus-a.mds" | grep -q "ST_VEHICLE_MOVING" ||
    fail "the bus stands after its stop went: $("$tool" vehicle list "$work/bus-a.mds")"

# Late in a game: a computer company takes down the stations that none of
# its vehicles stops at any more, and a bus scrapped after a breakdown is
# bought again. A company's line (its schedule dropped by the company's own
# command) and a bus line of the local company, with re-buying on, on a
# map at the medium difficulty, whose vehicles wear. The run in two
# processes, and the run saved and loaded after the line was dropped but
# before its stations' demolition and the bus's breakdown, give the same
# world.
# Sets the difficulty of a saved game's rules (the front end's endless game
# chooses it; the headless game starts at easy) and makes the checksum fit
# again.
set_difficulty() {
    python3 - "$@" <<'PY'
import struct, sys, zlib
data = bytearray(open(sys.argv[1], "rb").read())
head = struct.unpack_from("<I", data, 4)[0]
pos = head
# The session section "GC" is the tenth; after the session's four sized
# values its chunk "rule" holds a sized value whose second word is the
# difficulty.
for _ in range(9):
    pos += struct.unpack_from("<I", data, pos + 4)[0]
at, end = pos + 8 + 4 * 8, pos + struct.unpack_from("<I", data, pos + 4)[0]
while at < end:
    tag, length = struct.unpack_from("<II", data, at)
    if tag == 0x72756C65:
        struct.pack_into("<I", data, at + 16, int(sys.argv[3]))
        struct.pack_into("<I", data, head - 4, zlib.crc32(bytes(data[head:])))
        open(sys.argv[2], "wb").write(bytes(data))
        sys.exit(0)
    at += length
sys.exit("no chunk rule")
PY
}
late() { "$game" --headless "$@" > /dev/null 2>&1; }
printf '%s\n' '5 p0 BuildStationCommand 100 14 0 0 0 0' '5 p0 BuildStationCommand 110 14 0 0 0 0' \
    '5 p0 BuildStationCommand 115 23 0 0 0 0' '8 p0 BuyVehicleCommand 0 0 0 1' '8 p0 SetVehicleReBuyCommand 1' \
    > "$work/late.cmds"
late --new --seed 5 --generate 128 --opponents 1 --ticks 20 --script "$work/late.cmds" --save "$work/late0.mds" ||
    fail "late game: exit $?"
set_difficulty "$work/late0.mds" "$work/worn.mds" 1 || fail "the difficulty could not be set"
read -r first middle last < <("$tool" station list "$work/worn.mds" | awk '/^station/ { at[$6] = $2 }
    END { print at[100], at[110], at[115] }')
bus_id=$("$tool" vehicle list "$work/worn.mds" | awk '$1 == "vehicle" && $7 == "owner" && $8 == 0 { print $2 }')
schedule_cmds "$bus_id" "$first" "$middle" "$last" | sed 's/^1 /1 p0 /' > "$work/late-route.cmds"
late --load "$work/worn.mds" --script "$work/late-route.cmds" --ticks 4000 --save "$work/line.mds" ||
    fail "late game with its lines: exit $?"
ai_line=$("$tool" vehicle list "$work/line.mds" |
    awk '$1 == "vehicle" && $7 == "owner" && $8 == 1 { for (i = 9; i < NF; i++) if ($i == "schedule") print $(i + 1) }')
[ -n "$ai_line" ] && [ "$("$tool" station list "$work/line.mds" | grep -c "owner 1 ")" -eq 2 ] ||
    fail "the computer company has no line: $("$tool" vehicle list "$work/line.mds")"
echo "1 p1 DeleteScheduleCommand ${ai_line:-1}" > "$work/drop.cmds"
late --load "$work/line.mds" --script "$work/drop.cmds" --ticks 56000 --save "$work/late-a.mds" ||
    fail "late run: exit $?"
MALLOC_PERTURB_=90 $norandom "$game" --headless --load "$work/line.mds" --script "$work/drop.cmds" --ticks 56000 \
    --save "$work/late-b.mds" > /dev/null 2>&1 || fail "late run in another process: exit $?"
late --load "$work/line.mds" --script "$work/drop.cmds" --ticks 1000 --save "$work/late-h.mds" &&
    late --load "$work/late-h.mds" --ticks 55000 --save "$work/late-c.mds" || fail "late run saved and loaded: exit $?"
# The demolition and the breakdown come after the save.
[ "$("$tool" station list "$work/late-h.mds" | grep -c "owner 1 ")" -eq 2 ] ||
    fail "the company's stations went before the save"
"$tool" vehicle list "$work/late-h.mds" | grep -q "^vehicle ${bus_id:-?} " || fail "the bus broke down before the save"
[ "$("$tool" station list "$work/late-a.mds" | grep -c "owner 1 ")" -eq 0 ] ||
    fail "the company kept the stations of its dropped line"
"$tool" vehicle list "$work/late-a.mds" > "$work/late-vehicles"
grep -q "^vehicle $bus_id " "$work/late-vehicles" && fail "the bus never broke down"
# Its successor runs its line.
grep "owner 0 " "$work/late-vehicles" | grep -qv "schedule -1" ||
    fail "the broken-down bus was not bought again: $(cat "$work/late-vehicles")"
late_a=$("$tool" game hash "$work/late-a.mds")
[ "$late_a" = "$("$tool" game hash "$work/late-b.mds")" ] || fail "two late runs differ"
[ "$late_a" = "$("$tool" game hash "$work/late-c.mds")" ] || fail "a late run saved and loaded differs"

# A world with towns that build and upgrade houses, choosing their looks
# from the installed pictures: 2N frames equal N, a save, a load in
# another process and N more; without the house pictures the towns grow
# alike (a look steers nothing) though their houses look otherwise.
data="$(cd "$(dirname "$0")/../.." && pwd)/gamedata"
towns() { "$game" --headless --new --seed 5 --generate 128 "$@" > /dev/null 2>&1; }
towns --ticks 1200 --save "$work/t.mds" || fail "town game: exit $?"
towns --ticks 600 --save "$work/t-half.mds" || fail "half town game: exit $?"
"$game" --headless --load "$work/t-half.mds" --ticks 600 --save "$work/t-on.mds" > /dev/null 2>&1 ||
    fail "continued town game: exit $?"
[ "$("$tool" game hash "$work/t.mds")" = "$("$tool" game hash "$work/t-on.mds")" ] ||
    fail "a saved and loaded town game differs"
cp -r "$data" "$work/bare" && rm -rf "$work/bare/gfx/houses"/0*
towns --data "$work/bare" --ticks 1200 --save "$work/t-bare.mds" || fail "town game without houses: exit $?"
"$tool" town list "$work/t.mds" > "$work/towns"
"$tool" town list "$work/t-bare.mds" > "$work/towns-bare"
grep -q "houses [1-9]" "$work/towns" || fail "the town game has no houses"
cmp -s "$work/towns" "$work/towns-bare" || fail "the house pictures changed how the towns grew"
[ "$("$tool" game hash "$work/t.mds")" != "$("$tool" game hash "$work/t-bare.mds")" ] ||
    fail "the towns chose their house looks without the installed pictures"

# A game loaded from the autosave written at the year's end goes on as the
# game that wrote it. The year ends after 900000 ms of game time: at 250 ms
# a frame (several date steps a tick, the year's end among them) that is
# frame 3600; the autosave's game time tells its frame, and the autosave
# loaded and run to frame 3800 ends on the straight run's world. Under the
# sanitizers frames of a second end the year at frame 900.
if [ -n "${MD_SANITIZED:-}" ]; then frame_ms=1000 frames=1000; else frame_ms=250 frames=3800; fi
auto() { "$game" --headless --frame-ms "$frame_ms" "$@" > /dev/null 2>&1; }
auto --new --seed 5 --generate 64 --ticks "$frames" --autosave "$work/auto" --save "$work/auto-straight.mds" ||
    fail "autosaving game: exit $?"
autosave=$(ls "$work/auto/save/"*_map_*.mds 2>/dev/null | head -n 1)
if [ -z "$autosave" ]; then
    fail "no autosave was written at the year's end"
else
    at=$("$game" --headless --load "$autosave" --ticks 0 2>/dev/null | sed -n 's/.*game time \([0-9]*\) ms.*/\1/p')
    [ -n "$at" ] && [ $((at % frame_ms)) -eq 0 ] || fail "the autosave's game time ${at:-?} is not a frame's end"
    auto --load "$autosave" --ticks $((frames - ${at:-0} / frame_ms)) --save "$work/auto-on.mds" ||
        fail "game loaded from the autosave: exit $?"
    [ "$("$tool" game hash "$work/auto-straight.mds")" = "$("$tool" game hash "$work/auto-on.mds")" ] ||
        fail "the game loaded from its autosave differs from the one that wrote it"
fi

# A rail game with what the installed pictures shape: track stations
# decorate their platforms, a bridge is laid with a long deck module, a
# station takes a water tank beside its building, signals close a block
# over the bridge, and a tank engine is bought and scheduled across it. Two processes give the same world,
# and 2N frames equal N, a save, a load in another process and N more.
# Without the decoration and long deck pictures the stations stand alike
# (a decoration steers nothing) and the bridge is laid in one-tile pieces.
grep -v '^#' "$data/scenarios/rail_tunnel_water.txt" |
    grep -v 'TrackRouteCommand 69 74 \|BuildWaterTowerCommand' |
    sed -e 's/TrackRouteCommand 62 77 76 77 13/TrackRouteCommand 64 77 75 77 9/' \
        -e 's/TrackRouteCommand 60 77 62 77/TrackRouteCommand 60 77 64 77/' \
        -e 's/TrackRouteCommand 76 77 78 77/TrackRouteCommand 75 77 78 77/' > "$work/rail.cmds"
echo "10 p0 BuildStationExtentionCommand 524567 8" >> "$work/rail.cmds"
# Signals on both sides of the bridge: their block runs over it.
for at in "62 77" "77 77"; do
    echo "20 p0 SignalCommand $at 1 0 0" >> "$work/rail.cmds"
    echo "21 p0 SignalCommand $at 0 0 0" >> "$work/rail.cmds"
done
grep -q 'TrackRouteCommand 64 77 75 77 9' "$work/rail.cmds" || fail "the rail script has no bridge"
rail() { "$game" --headless --new --seed 2 --generate 128 --script "$work/rail.cmds" "$@" 2>&1; }
rail --ticks 1600 --save "$work/r1.mds" > "$work/r1.log" || fail "rail game: exit $?"
MALLOC_PERTURB_=90 rail --ticks 1600 --save "$work/r2.mds" > /dev/null || fail "second rail game: exit $?"
rail --ticks 800 --save "$work/r-half.mds" > /dev/null || fail "half rail game: exit $?"
"$game" --headless --load "$work/r-half.mds" --ticks 800 --save "$work/r-on.mds" > /dev/null 2>&1 ||
    fail "continued rail game: exit $?"
grep -q "no room\|no way can be laid" "$work/r1.log" && fail "the rail script was refused: $(cat "$work/r1.log")"
cp -r "$data" "$work/plain"
rm -f "$work/plain/gfx/stations"/100_* "$work/plain/gfx/routes"/009_0_0[23]_*
rail --data "$work/plain" --ticks 1600 --save "$work/r-plain.mds" > /dev/null || fail "plain rail game: exit $?"
r1=$("$tool" game hash "$work/r1.mds")
[ "$r1" = "$("$tool" game hash "$work/r2.mds")" ] || fail "two rail games differ"
[ "$r1" = "$("$tool" game hash "$work/r-on.mds")" ] || fail "a saved and loaded rail game differs"
spans() { "$tool" world info "$1" | sed -n 's/^objects category 3: \([0-9]*\) .*/\1/p'; }
# Between the ends of the way ten tiles are spanned: ramp, two decks, a
# long module of three, three decks, ramp; ten pieces without the long
# module's picture.
[ "$(spans "$work/r1.mds")" = 8 ] || fail "the bridge has no long module: $(spans "$work/r1.mds") pieces"
[ "$(spans "$work/r-plain.mds")" = 10 ] ||
    fail "without their pictures the bridge still has long modules: $(spans "$work/r-plain.mds") pieces"
# The engine has crossed the bridge to the far halt and is on its way back.
"$tool" vehicle list "$work/r1.mds" | grep -q "next stop 0" ||
    fail "the engine did not cross the bridge: $("$tool" vehicle list "$work/r1.mds")"
"$tool" station list "$work/r1.mds" --slots > "$work/stations"
"$tool" station list "$work/r-plain.mds" --slots > "$work/stations-plain"
grep -q "kind 3" "$work/stations" || fail "the rail game has no track station"
cmp -s "$work/stations" "$work/stations-plain" || fail "the decoration pictures changed the stations"
# A damaged file is refused with a reason.
head -c 100 "$work/a.mds" > "$work/cut.mds"
"$tool" game hash "$work/cut.mds" > /dev/null 2>&1 && fail "a cut file was hashed"
"$game" --headless --load "$work/cut.mds" --ticks 1 > /dev/null 2>&1 && fail "a cut file was loaded"
finish
