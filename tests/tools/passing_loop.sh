#!/usr/bin/env bash
# Two trains running opposite ways over a signalled passing loop pass each
# other on its two lines: neither waits in the loop for the block the other
# holds, so the deadlock resolution never lets them through each other.
# Both keep making round trips, and a game saved around their passing
# (as one of them turns off at a switch onto the free line, and while both
# are in the loop) goes on as the one never saved.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/rail_loop.sh"

# The second switch at (60, 93) joins the two lines again.
rail_loop_commands 93 > "$work/loop.cmds"

# Both lines of the loop lead from one halt to the other.
run_loop "$work/loop.cmds" 1000 "$work/built.mds"
for line in 60 61; do
    "$tool" route "$work/built.mds" $line 88 61 98 --mode track | grep -q "no route" &&
        fail "the line down x = $line does not lead through the loop"
done

# The second train is bought while the first runs, and given the schedule.
buy_second_train "$work/loop.cmds"

end=6500
run_loop "$work/loop.cmds" $end "$work/straight.mds"

# Sampled every few ticks from when both run: the head of each (vehicle,
# state, x, y, next stop). The trains meet at the loop three times.
step=50
[ -n "${MD_SANITIZED:-}" ] && step=100
heads() { # tick save
    "$tool" vehicle list "$2" |
        awk -v at="$1" '{ for (i = 1; i < NF; ++i) { if ($i == "state") s = $(i + 1); if ($i == "at") { x = $(i + 1); y = $(i + 2) }
                                                    if ($i == "next") n = $(i + 2) }
                         print at, $2, s, x, y, n }'
}
play_samples "$work/loop.cmds" 1525 $step $end heads > "$work/samples.txt"

# Never passing through each other (states 10 and 11), never on one tile.
passing=$(awk '$3 == 10 || $3 == 11' "$work/samples.txt")
[ -z "$passing" ] || fail "trains are let through each other (tick, vehicle, state, x, y, next stop):
$passing"
shared=$(awk '{ k = $1 " " $4 " " $5; if (k in seen) print $1, $4, $5; seen[k] = 1 }' "$work/samples.txt")
[ -z "$shared" ] || fail "two trains stand on one tile (tick, x, y): $shared"
# They are in the loop together, one on each line.
together=$(awk '$5 >= 86 && $5 <= 92 { line[$1] = line[$1] " " $4; ++n[$1] }
                END { for (t in n) if (n[t] == 2) { split(line[t], l, " "); if (l[1] != l[2]) ++k } print k + 0 }' \
    "$work/samples.txt")
[ "$together" -ge 3 ] || fail "the trains are not seen passing on the two lines of the loop ($together samples)"
# Each train's next stop changes at every halt it reaches: at least two
# round trips each.
trips=$(awk '{ if (($2 in last) && last[$2] != $6) ++n[$2]; last[$2] = $6 }
             END { for (v in n) if (n[v] >= 4) ++ok; print ok + 0 }' "$work/samples.txt")
[ "$trips" = 2 ] || fail "the two trains do not both keep running"

# Saved before, as and after the second train turns off onto the western
# line at the first switch while the first train holds the eastern one
# (ticks 1600 to 1640), while both are in the loop, and at the next meeting,
# where the second train gives way to the first coming the other way
# (ticks 3160 to 3190).
same_after_saves "$work/loop.cmds" $end 1590 1604 1608 1620 1636 1700 1760 3160 3170 3185 3190 3220
finish
