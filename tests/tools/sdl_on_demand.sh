#!/usr/bin/env bash
# SDL, SDL_ttf and SDL_mixer are loaded when a window, text or sound first
# opens: neither program links them, and the tool's commands and a headless
# game map none of them. A window drawn off-screen loads SDL, which shows
# that the loader's log is read right.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The SDL libraries that a command loaded, from the dynamic loader's log;
# a command that fails is counted.
sdl_loaded() {
    rm -f "$work"/ld.*
    LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$@" < /dev/null > "$work/out" 2>&1 ||
        fail "$* ended with $?: $(tail -3 "$work/out")"
    cat "$work"/ld.* 2> /dev/null | grep -o 'file=libSDL2[^ ]*' | sed 's/^file=//' | sort -u | tr '\n' ' '
}

linked=$(ldd "$tool" "$game" | grep -o 'libSDL2[^ ]*' | sort -u | tr '\n' ' ')
[ -z "$linked" ] || fail "the programs link $linked"

save="$work/new.mds"
while IFS='|' read -r what command; do
    eval "set -- $command"
    got=$(sdl_loaded "$@")
    [ -z "$got" ] || fail "$what loads $got"
done <<CASES
the tool's usage|"$tool" --help
a headless game|"$game" --headless --new --generate 64 --seed 1 --ticks 10 --data gamedata --save "$save"
the tool's listing of a save|"$tool" vehicle list "$save"
CASES

got=$(sdl_loaded offscreen_gl "$tool" engine demo --gl --size 800x600 --out "$work/demo.png")
[[ " $got" == *" libSDL2-2.0.so.0 "* ]] || fail "a window drawn off-screen did not load SDL: ${got:-nothing}"
finish
