#!/usr/bin/env bash
# Simulation code gives the same results on every machine and in every run.
#
# The sources: simulation code draws only from the world's own random
# streams, takes time only from the game clock (through platform/), and
# calls no transcendental function of the maths library, whose last bits
# differ between library versions (sqrt and the four operations are exact).
# Checks the simulation folders (world, gameloop, transport, vehicles,
# economy, ai) for calls of the C library's generator, the system's clocks
# and those functions.
#
# The game: on generated maps (512 x 512) with towns, factories and three
# computer companies, for each seed, 2N frames in one process, the same in a process with another heap
# layout, and N frames, a save, a load and N frames give the same world
# (mdtool game hash); and on a small map whose year ends within N frames,
# the year's autosave loaded and run to frame N gives the world of the game
# that wrote it.
#
#   determinism.sh          checks the project's sources, after proving on a
#                           scratch tree that each kind of call is caught
#   determinism.sh ROOT     checks the sources of the tree at ROOT
#   determinism.sh GAME TOOL [SEEDS [N [SIZE]]]
#                           checks the project's sources, then plays SEEDS
#                           seeds (3) of 2 x N frames (12000) on maps of
#                           SIZE (512) with the game program GAME and the
#                           tool TOOL, after proving that a load which loses
#                           the saved loop state is caught
#
# The CTest plays the defaults, 3 seeds of 2 x 12000 frames; under the
# sanitizers 1 seed of 2 x 4000 on a 128 x 128 map (tests/CMakeLists.txt).
. "$(dirname "$0")/lib/source_check.sh"
folders=(world gameloop transport vehicles economy ai)
maths='a?(sin|cos|tan)h?|atan2|exp|exp2|expm1|log|log2|log10|log1p|pow|cbrt|hypot|erfc?|tgamma|lgamma'
pattern="(^|[^[:alnum:]_.>])((std::)?(s?rand|rand_r|random|drand48|time|clock|gettimeofday|clock_gettime|localtime|gmtime)|(std::)?($maths)f?l?)[[:space:]]*\\(|random_device|system_clock|steady_clock|high_resolution_clock"

# check ROOT: prints one line per call; exit 1 when there is any.
check() {
    (
        cd "$1" || exit 1
        files=$(for folder in "${folders[@]}"; do
            [ -d "$folder" ] && find "$folder" -type f \( -name '*.cpp' -o -name '*.h' \)
        done | sort)
        [ -n "$files" ] || exit 0
        # Comments are left out: a line's text after // and whole // lines.
        # shellcheck disable=SC2086
        found=$(grep -H -n -E "$pattern" $files | awk -F: '{
                    text = substr($0, length($1) + length($2) + 3)
                    sub(/\/\/.*/, "", text)
                    print $1 ":" $2 ":" text
                }' | grep -E ":.*$pattern" | cut -d: -f1,2)
        [ -z "$found" ] && exit 0
        echo "$found" | sed 's/$/: a call that differs between machines or runs/'
        exit 1
    )
}

if [ $# -eq 1 ]; then
    check "$1"
    exit
fi
game=""
if [ $# -ge 2 ]; then
    game="$1"
    tool="$2"
    seeds="${3:-3}"
    frames="${4:-12000}"
    size="${5:-512}"
fi

# The check itself must catch what it is for: a scratch tree with one call
# of each kind, and names that only look like them.
mkdir -p "$scratch"/{world,gameloop,engine}
cat >"$scratch/world/a.cpp" <<'CODE'
int a = rand() % 6;
float b = std::sin(angle);
double c = pow(2.0, x);
auto d = std::chrono::steady_clock::now();
uint32_t e = GameRandom() + state.Time() + Rand(3) + std::sqrt(2.0f);
// comments may say rand() and sin(x)
float f = clock->GetTime() + logger.log(1) + std::exp(y); // atan2(y, x)
CODE
printf 'long g = time(nullptr);\n' >"$scratch/gameloop/b.cpp"
printf 'float h = std::cos(angle);\n' >"$scratch/engine/c.cpp"
expected='gameloop/b.cpp:1: a call that differs between machines or runs
world/a.cpp:1: a call that differs between machines or runs
world/a.cpp:2: a call that differs between machines or runs
world/a.cpp:3: a call that differs between machines or runs
world/a.cpp:4: a call that differs between machines or runs
world/a.cpp:7: a call that differs between machines or runs'
prove_then_check determinism calls "$expected" \
    "simulation code calls the C library's generator, a system clock or a maths function" \
    "the simulation calls nothing that differs between machines"
[ -n "$game" ] || exit 0

data="$(pwd)/gamedata"
work=$(mktemp -d)
trap 'rm -rf "$scratch" "$work"' EXIT

# play SEED FRAMES OUT [options]: a new game on a generated map, saved.
play() {
    local seed=$1 count=$2 out=$3
    shift 3
    "$game" --headless --new --generate "$size" --seed "$seed" --opponents 3 --ticks "$count" --data "$data" \
        --save "$out" "$@"
}
world_hash() { "$tool" game hash "$1"; }

# step NAME COMMAND...: runs a game with its output (both streams) kept in
# $work/NAME.log; when it fails, names the step, its exit status (124: the
# time ran out) and the end of its output, so that a failure in a loaded CI
# run can be read from the test's log.
step() {
    local name=$1 status=0
    shift
    "$@" >"$work/$name.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] && return 0
    echo "determinism: $name failed with exit status $status; its output ends:"
    tail -n 20 "$work/$name.log" | sed 's/^/    /'
    return "$status"
}
# The summary line of a step's game: frames, game time and random state.
summary_of() { grep -h "game time" "$work/$1.log" 2>/dev/null || echo "(no summary)"; }

# Removes the session section's trailing chunk "cont" (the loop's times,
# the town cursor, the random streams) from a saved game, as a file of an
# older version lacks it, and makes the checksum fit again.
strip_continuation() {
    python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
data = bytearray(open(sys.argv[1], "rb").read())
head = struct.unpack_from("<I", data, 4)[0]
pos = head
for _ in range(9):
    pos += struct.unpack_from("<I", data, pos + 4)[0]
# The session section "GC": its header and four sized values, then chunks.
size = struct.unpack_from("<I", data, pos + 4)[0]
at = pos + 8 + 32
while at < pos + size:
    tag, length = struct.unpack_from("<II", data, at)
    if tag == 0x636F6E74:
        del data[at:at + length]
        struct.pack_into("<I", data, pos + 4, size - length)
        struct.pack_into("<I", data, head - 4, zlib.crc32(bytes(data[head:])))
        open(sys.argv[2], "wb").write(bytes(data))
        sys.exit(0)
    at += length
sys.exit("no chunk cont")
PY
}

# Another heap layout: other fill bytes, a larger environment, the large
# blocks of the C library's allocator placed elsewhere, no address
# randomisation where setarch can turn it off, and other red zones under
# the address sanitizer.
other_heap=(env MALLOC_PERTURB_=90 "MD_PADDING=$(printf '%*s' 5000 '')"
    GLIBC_TUNABLES=glibc.malloc.mmap_threshold=65536:glibc.malloc.top_pad=1048576
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}redzone=256:malloc_fill_byte=7")
if setarch "$(uname -m)" -R true 2>/dev/null; then other_heap+=(setarch "$(uname -m)" -R); fi

failures=0
for seed in $(seq 1 "$seeds"); do
    started=$SECONDS
    a="$work/a$seed.mds" b="$work/b$seed.mds" half="$work/half$seed.mds" c="$work/c$seed.mds"
    MALLOC_PERTURB_=165 step "seed-$seed-2N" play "$seed" $((2 * frames)) "$a" || {
        failures=$((failures + 1))
        continue
    }
    summary=$(cat "$work/seed-$seed-2N.log")
    towns=$(echo "$summary" | sed -n 's/^\([0-9]*\) towns, \([0-9]*\) factories.*/\1/p')
    factories=$(echo "$summary" | sed -n 's/^\([0-9]*\) towns, \([0-9]*\) factories.*/\2/p')
    # Every town has its town-centre factory: more are real ones.
    if [ "${towns:-0}" -lt 1 ] || [ "${factories:-0}" -le "${towns:-0}" ]; then
        echo "determinism: seed $seed: the map lacks towns or factories ($towns towns, $factories factories)"
        failures=$((failures + 1))
        continue
    fi
    # The computer companies' stations and vehicles are what the comparison
    # must carry across the save: their named stations, road searches and
    # kept answers, schedules and purchases.
    vehicles=$(echo "$summary" | sed -n 's/^\([0-9]*\) vehicles$/\1/p')
    if [ "${vehicles:-0}" -lt 1 ] || ! echo "$summary" | grep -q "computer company .* [1-9][0-9]* stations"; then
        echo "determinism: seed $seed: no computer company built a station and bought a vehicle (${vehicles:-0} vehicles)"
        failures=$((failures + 1))
        continue
    fi
    step "seed-$seed-other-heap" "${other_heap[@]}" "$game" --headless --new --generate "$size" --seed "$seed" \
        --opponents 3 --ticks $((2 * frames)) --data "$data" --save "$b"
    step "seed-$seed-N" play "$seed" "$frames" "$half"
    step "seed-$seed-loaded" "$game" --headless --load "$half" --ticks "$frames" --data "$data" --save "$c"
    ha=$(world_hash "$a") hb=$(world_hash "$b") hc=$(world_hash "$c")
    if [ -z "$ha" ] || [ "$ha" != "$hb" ] || [ "$ha" != "$hc" ]; then
        echo "determinism: seed $seed: 2N frames $ha, in another heap layout $hb, N + save + load + N $hc"
        echo "    2N frames:          $(summary_of "seed-$seed-2N")"
        echo "    other heap layout:  $(summary_of "seed-$seed-other-heap")"
        echo "    N + save + load + N: $(summary_of "seed-$seed-loaded")"
        failures=$((failures + 1))
    fi

    # The comparison must catch a load that loses what the game needs to
    # continue: without the trailing chunk the towns take other turns, so
    # the world differs even when the chunk itself is left out of both.
    if [ "$seed" -eq 1 ]; then
        strip_continuation "$half" "$work/old.mds" &&
            step "lost-state" "$game" --headless --load "$work/old.mds" --ticks "$frames" --data "$data" \
                --save "$work/lost.mds" &&
            strip_continuation "$work/lost.mds" "$work/lost-world.mds" &&
            strip_continuation "$a" "$work/a-world.mds" || {
            echo "determinism: the planted loss of the loop's state could not be played"
            failures=$((failures + 1))
        }
        if [ "$(world_hash "$work/lost-world.mds" 2>/dev/null)" = "$(world_hash "$work/a-world.mds" 2>/dev/null)" ]; then
            echo "determinism: a load that loses the loop's state gives the same world: no town grew in $frames frames"
            failures=$((failures + 1))
        fi
    fi
    echo "determinism: seed $seed played in $((SECONDS - started)) s"
done
# A game loaded from the autosave written at the year's end goes on as the
# game that wrote it: on a small map, with frames long enough that the year
# (900000 ms of game time) ends three quarters into N frames, the autosave
# loaded and run to frame N ends on the straight run's world.
frame_ms=$(((900000 * 4 + 3 * frames - 1) / (3 * frames)))
# auto NAME OPTIONS...: a game of those frames, as step NAME.
auto() { step "$1" "$game" --headless --frame-ms "$frame_ms" --data "$data" "${@:2}"; }
if ! auto autosaving --new --seed 1 --generate 64 --ticks "$frames" --autosave "$work/auto" \
    --save "$work/auto-straight.mds"; then
    echo "determinism: the autosaving game failed"
    failures=$((failures + 1))
else
    autosave=$(ls "$work/auto/save/"*_map_*.mds 2>/dev/null | head -n 1)
    at=$([ -n "$autosave" ] && "$game" --headless --load "$autosave" --ticks 0 --data "$data" 2>/dev/null |
        sed -n 's/.*game time \([0-9]*\) ms.*/\1/p')
    if [ -z "$at" ] || [ $((at % frame_ms)) -ne 0 ]; then
        echo "determinism: no autosave at a frame's end (${autosave:-none}, game time ${at:-?})"
        failures=$((failures + 1))
    elif ! auto from-autosave --load "$autosave" --ticks $((frames - at / frame_ms)) --save "$work/auto-on.mds" ||
        [ "$(world_hash "$work/auto-straight.mds")" != "$(world_hash "$work/auto-on.mds")" ]; then
        echo "determinism: the game loaded from its autosave differs from the one that wrote it"
        failures=$((failures + 1))
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "determinism: $failures failure(s) in the games"
    exit 1
fi
echo "determinism: $seeds generated games of 2 x $frames frames agree across heaps and a save and load," \
    "and a game loaded from its autosave goes on alike"
