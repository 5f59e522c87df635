#!/usr/bin/env bash
# A way is not pulled from under a vehicle. In the scenario whose train runs
# through a track tunnel: removing the tunnel while the train is inside it,
# or the track tile the train stands on, is refused, costs nothing and
# changes nothing; the train runs on. Once the train has left the tunnel,
# the same removal of the tunnel is taken.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"

grep -v '^#' gamedata/scenarios/rail_tunnel_water.txt > "$work/line.cmds"
"$game" --headless --new --seed 2 --generate 128 --script "$work/line.cmds" --ticks 3000 \
    --save "$work/0.mds" > /dev/null 2>&1 || fail "the line was not built: exit $?"

# The train's tile and level in a saved game: "x y level".
where() {
    "$tool" vehicle list "$1" | awk '$1 == "vehicle" {
        for (i = 1; i < NF; i++) { if ($i == "at") { x = $(i + 1); y = $(i + 2) } if ($i == "level") l = $(i + 1) }
        print x, y, l; exit }'
}

# Steps the game 40 ticks at a time until the train is inside the tunnel
# (63 .. 75 along row 77, level 1), then on the track from the tunnel's
# east end to the halt (column 78, level 0), then at the halt, its last
# waggon out of the tunnel.
inside="" beside="" beside_at="" clear=""
for i in $(seq 1 80); do
    "$game" --headless --load "$work/$((i - 1)).mds" --ticks 40 --save "$work/$i.mds" > /dev/null 2>&1 ||
        { fail "step $i: exit $?"; break; }
    read -r x y level <<< "$(where "$work/$i.mds")"
    if [ -z "$inside" ]; then
        [ "$level" = 1 ] && [ "$y" = 77 ] && [ "$x" -ge 64 ] && [ "$x" -le 74 ] && inside="$work/$i.mds"
    elif [ -z "$beside" ]; then
        [ "$level" = 0 ] && [ "$x" = 78 ] && [ "$y" -ge 78 ] && [ "$y" -le 81 ] &&
            beside="$work/$i.mds" beside_at="$x $y"
    elif [ "$x" = 78 ] && [ "$y" -ge 83 ]; then
        clear="$work/$i.mds"
        break
    fi
done
[ -n "$clear" ] || { fail "the train was not seen in the tunnel, beyond it and at the halt"; finish; }

spans() { "$tool" chunks "$1" | grep -c brg1; }

# Runs five ticks of the saved game with the removal given at the first one;
# prints the game's report.
remove() {
    echo "1 p0 RemoveRouteCommand $2 1 0" > "$work/remove.cmds"
    "$game" --headless --load "$1" --script "$work/remove.cmds" --ticks 5 --save "$3" 2>&1
}
plain() { "$game" --headless --load "$1" --ticks 5 --save "$2" > /dev/null 2>&1; }

# The whole tunnel with its end pieces, the train inside.
out=$(remove "$inside" "62 77 76 77" "$work/tunnel.mds") || fail "tunnel removal run: exit $?"
echo "$out" | grep -q '^1 commands refused' || fail "the tunnel with the train inside was removed: $out"
plain "$inside" "$work/tunnel-plain.mds" || fail "plain run: exit $?"
[ "$("$tool" game hash "$work/tunnel.mds")" = "$("$tool" game hash "$work/tunnel-plain.mds")" ] ||
    fail "the refused tunnel removal changed the game"

# The track tile under the train.
out=$(remove "$beside" "$beside_at $beside_at" "$work/track.mds") || fail "track removal run: exit $?"
echo "$out" | grep -q '^1 commands refused' || fail "the track under the train at $beside_at was removed: $out"
plain "$beside" "$work/track-plain.mds" || fail "plain run: exit $?"
[ "$("$tool" game hash "$work/track.mds")" = "$("$tool" game hash "$work/track-plain.mds")" ] ||
    fail "the refused track removal changed the game"

# With the train out of the tunnel, the tunnel goes.
[ "$(spans "$clear")" -gt 0 ] || fail "no tunnel pieces in the saved game"
out=$(remove "$clear" "62 77 76 77" "$work/gone.mds") || fail "late tunnel removal run: exit $?"
echo "$out" | grep -q '^0 commands refused' || fail "the empty tunnel was not removed: $out"
[ "$(spans "$work/gone.mds")" = 0 ] || fail "tunnel pieces were left after the removal"
finish
