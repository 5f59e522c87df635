#!/usr/bin/env bash
# marrowdale --view saves the game after its last frame, and drawing leaves
# the saved game alone: a game drawn in the view every frame under a virtual
# display saves the same bytes as the same game run headless and never
# drawn. Skipped where xvfb-run is not installed.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"
command -v xvfb-run > /dev/null || { echo "world_view_save: xvfb-run is missing; skipped"; exit 77; }

# Under the sanitizers: memory the display's system libraries keep until
# exit is not the program's.
suppress_display_leaks

# A game saved headless, then run on in the view, drawn every frame, and
# headless: the view starts where the game was saved and is not moved, so
# even the interface's state agrees. The view's frames are 40 ms.
"$game" --headless --new --generate 64 --seed 5 --ticks 100 --save "$work/start.mds" > /dev/null 2>&1 ||
    fail "the starting game: exit $?"
# Fewer frames under the sanitizers, which run the view many times slower.
frames=100
[ -n "${MD_SANITIZED:-}" ] && frames=30
timeout 120 "$on_display" "$game" --view --load "$work/start.mds" --frames $frames \
    --save "$work/drawn.mds" > /dev/null 2> "$work/err" || fail "the view did not end cleanly: $? $(cat "$work/err")"
"$game" --headless --load "$work/start.mds" --frame-ms 40 --ticks $frames --save "$work/undrawn.mds" \
    > /dev/null 2>&1 || fail "the headless game: exit $?"
[ -s "$work/drawn.mds" ] || fail "the view saved nothing"
cmp -s "$work/drawn.mds" "$work/undrawn.mds" ||
    fail "the drawn game saved other bytes than the undrawn one: $(cmp "$work/drawn.mds" "$work/undrawn.mds" 2>&1)"

# A save that cannot be written fails the run.
mkdir -p "$work/taken.mds"
timeout 60 "$on_display" "$game" --view --generate 64 --frames 1 \
    --save "$work/taken.mds" > /dev/null 2> "$work/taken.err"
status=$?
[ $status -eq 1 ] || fail "a save in the way of a folder did not fail the view: exit $status $(tail -c 2000 "$work/taken.err")"
finish
