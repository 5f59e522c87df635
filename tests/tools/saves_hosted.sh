#!/usr/bin/env bash
# Every game the program saves can be hosted: a headless game saved between
# two ticks of a network game (frames of 7 ms), and under a virtual display,
# where the clock runs with real time, a game saved from the load and save
# window and the last game kept at the end. Each is hosted (-host --load) and
# loads alone as well; a file whose loop stands after its clock is still
# refused.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox
data="$PWD/gamedata"
saves="$work/data/marrowdale/save"

# Hosts the file for a few ticks, then loads it alone.
hosted() {
    timeout "$timeout_s" "$game" --headless -host --port 0 --players 1 --load "$1" --data "$data" --ticks 10 \
        > "$work/host.out" 2>&1 || fail "$2 not hosted: exit $? $(tail -2 "$work/host.out")"
    grep -qx "In Sync." "$work/host.out" || fail "$2 hosted: not in sync: $(tail -2 "$work/host.out")"
    timeout "$timeout_s" "$game" --headless --load "$1" --data "$data" --ticks 10 > "$work/alone.out" 2>&1 ||
        fail "$2 does not load alone: exit $? $(tail -2 "$work/alone.out")"
}

timeout "$timeout_s" "$game" --headless --new --generate 64 --seed 3 --frame-ms 7 --ticks 51 --data "$data" \
    --save "$work/headless.mds" > "$work/out" 2>&1 || fail "the headless game: exit $? $(tail -2 "$work/out")"
grep -q "game time 357 ms" "$work/out" || fail "the headless game does not stand between two ticks: $(cat "$work/out")"
hosted "$work/headless.mds" "the headless save"

# The loop's last tick moved after the clock: refused, hosted or alone.
python3 - "$work/headless.mds" "$work/hostile.mds" <<'PY' || fail "no hostile file made"
import struct, sys, zlib
b = bytearray(open(sys.argv[1], "rb").read())
# The continuation chunk's sized field: the towns' last update, then the
# loop's last tick.
at = b.index(b"tnoc") + 8 + 4
struct.pack_into("<I", b, at + 4, 400000)
# The head chunk's checksum over the sections, its last word.
head = struct.unpack_from("<I", b, 4)[0]
struct.pack_into("<I", b, head - 4, zlib.crc32(bytes(b[head:])) & 0xFFFFFFFF)
open(sys.argv[2], "wb").write(bytes(b))
PY
for mode in "-host --port 0 --players 1" ""; do
    # shellcheck disable=SC2086
    if timeout "$timeout_s" "$game" --headless $mode --load "$work/hostile.mds" --data "$data" --ticks 1 \
        > "$work/out" 2>&1; then
        fail "a loop after its clock loaded (${mode:-alone})"
    fi
    grep -q "the loop's last tick at 400000 ms lies after the clock's time" "$work/out" ||
        fail "a loop after its clock: not told why (${mode:-alone}): $(tail -2 "$work/out")"
done

if pictures_wanted saves_hosted; then
    {
        start_game_lines
        printf 'wait 37\npress UIF_Panel 11\nwait 2\npress UIF_AdditionalOptions 1\nwait 2\n'
        printf 'press UIF_LoadSaveDlg 5\nwait 1\ntext "Hosted"\nwait 10\npress UIF_LoadSaveDlg::Save\nwait 3\nquit\n'
    } > "$work/play.txt"
    timeout "$timeout_s" "$on_display" "$game" --windowed --data "$data" --input "$work/play.txt" \
        > "$work/out" 2>&1 || fail "the game in its window: exit $? $(tail -2 "$work/out")"
    for name in Hosted lastsave; do
        file=$(ls "$saves"/"$name"_*.mds 2> /dev/null | head -1)
        if [ -z "$file" ]; then
            fail "no $name save: $(ls "$saves" 2>&1)"
            continue
        fi
        hosted "$file" "the window's $name"
    done
fi
finish
