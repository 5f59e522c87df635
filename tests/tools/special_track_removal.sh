#!/usr/bin/env bash
# A company lays a switch on its finished track and a crossing on open land
# by command, and the demolition tool takes both away again: in the middle
# both stand; at the end none does, the track network is the one of a game
# where they were never laid, and the money differs from that game's only by
# the pieces' construction and demolition bookings.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"
db=gamedata/config/MDConfig.gen

cat > "$work/track.cmds" <<'CMDS'
# tick  command  fields: a halt and its track south and east
5 p0 BuildStationCommand 60 80 0 3 0 0
8 p0 TrackRouteCommand 60 81 60 90 1 0 0
8 p0 TrackRouteCommand 60 90 68 90 1 0 0
CMDS
cp "$work/track.cmds" "$work/pieces.cmds"
cat >> "$work/pieces.cmds" <<'CMDS'
# the shipped switch (row 0) on the track, the crossing (row 1) on open land
300 p0 BuildSpecialTrackCommand 60 83 0 0 1 0
300 p0 BuildSpecialTrackCommand 66 88 0 1 1 0
# demolished over one tile each
400 p0 RemoveRouteCommand 61 84 61 84 1 0
400 p0 RemoveRouteCommand 66 88 66 88 1 0
CMDS

run() {
    "$game" --headless --new --generate 128 --seed 2 --script "$work/$1.cmds" --ticks "$2" \
        --save "$work/$3.mds" > /dev/null 2>&1 || fail "$3 run: exit $?"
}
run track 600 never
run pieces 350 laid
run pieces 600 removed

stood=$("$tool" chunks "$work/laid.mds" | grep -c ' spt1 ')
[ "$stood" = 2 ] || fail "$stood switches and crossings stand after they were laid, not 2"
stood=$("$tool" chunks "$work/removed.mds" | grep -c ' spt1 ')
[ "$stood" = 0 ] || fail "$stood switches and crossings stand after their demolition"
[ "$("$tool" route graph "$work/removed.mds")" = "$("$tool" route graph "$work/never.mds")" ] ||
    fail "the track network differs from the one of a game without the pieces"

# The switch costs 3 and the crossing 2 track constructions; their
# demolitions 2 and 1 track demolitions.
build=$("$tool" price "$db" route 1) && demolish=$("$tool" price "$db" route-demolition 1) ||
    fail "prices: exit $?"
account() { "$tool" company "$work/$1.mds" | awk -v k="$2" '$1 == k {print $2; exit}'; }
money() { "$tool" company "$work/$1.mds" | sed -n 's/^player 0 money \(-\?[0-9]*\) loan 0$/\1/p'; }
[ "$(($(account removed routes) - $(account never routes)))" = "$((5 * build))" ] ||
    fail "the pieces' construction was not booked once"
[ "$(($(account removed demolition) - $(account never demolition)))" = "$((3 * demolish))" ] ||
    fail "the pieces' demolition was not booked once"
[ "$(($(money never) - $(money removed)))" = "$((5 * build + 3 * demolish))" ] ||
    fail "the money differs by more than the pieces' bookings"
finish
