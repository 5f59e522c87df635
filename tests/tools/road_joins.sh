#!/usr/bin/env bash
# Roads laid up to another road join it as a drag one tile further would:
# the headless game lays a road along y = 50, then one dragged up to its
# side (a junction) and one up to its east end from the side (a corner); the
# route search runs from each new road's far end along the first road both
# ways. A road that stops a tile short stays apart.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"

cat > "$work/roads.cmds" <<'CMDS'
10  TrackRouteCommand 10 50 60 50 8 0 0
20  TrackRouteCommand 40 60 40 51 8 0 0
20  TrackRouteCommand 60 58 60 51 8 0 0
20  TrackRouteCommand 30 60 30 52 8 0 0
CMDS
"$game" --headless --new --seed 42 --generate 64 --script "$work/roads.cmds" --ticks 3000 \
    --save "$work/roads.mds" > "$work/game.log" 2>&1 || { fail "headless game: exit $?"; finish; }
grep -q '^0 commands refused' "$work/game.log" || fail "a road was not laid: $(grep refused "$work/game.log")"

route() { "$tool" route "$work/roads.mds" "$@" --mode road; }
for way in "40 60 10 50" "40 60 60 50" "60 58 10 50"; do
    # shellcheck disable=SC2086
    route $way | grep -q "no route" && fail "no road leads from ${way% * *} to ${way#* * }"
done
route 30 60 10 50 | grep -q "no route" || fail "the road that stops a tile short is joined"
finish
