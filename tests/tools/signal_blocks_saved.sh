#!/usr/bin/env bash
# A train alone on a signalled line with a siding runs unheld; two trains on
# it, one bought while the other runs, meet on its one through line:
# a game saved and loaded on the way goes on as one never saved, with the
# same world hash and the trains where they would be. The save points fall
# between the signals' previews and their commits (the loaded game still
# holds previews, which the commits then make real and pay for), before the
# second train is bought (the blocks then hold only the first one), between
# its purchase and its schedule, just after it was set down at its halt (it
# then holds the two blocks that overlap there, past the first switch), and
# while both run: as they come to meet on one line of the loop, while each
# waits for the block the other holds, and while the deadlock resolution
# lets them through each other (each then holds only the tiles it moved
# onto since, which the loaded game must give back as they were).
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/rail_loop.sh"

# The second switch does not join the western line again, so it is a
# siding and both trains run on the eastern one (passing_loop.sh has a loop
# that joins).
rail_loop_commands 94 > "$work/loop.cmds"

# Alone on the loop, the train is never held with nothing ahead: the block
# it set off in, where the signals' first computation found it, is free
# again once it left through a signal. Out and back through the same block,
# by tick 2300 it has come home and is bound for the second halt again.
run_loop "$work/loop.cmds" 2300 "$work/alone.mds"
"$tool" vehicle list "$work/alone.mds" | grep -q ' ST_VEHICLE_MOVING .* next stop 1 ' ||
    fail "the lone train is held on the loop: $("$tool" vehicle list "$work/alone.mds")"

buy_second_train "$work/loop.cmds"

end=6500
run_loop "$work/loop.cmds" $end "$work/straight.mds"
[ "$("$tool" vehicle list "$work/straight.mds" | grep -c 'schedule [01] ')" = 2 ] ||
    fail "the two trains do not both run: $("$tool" vehicle list "$work/straight.mds")"

# Both trains keep running once they met: their routes take the same line
# of the loop both ways, so they meet on it, each at a signal held by the
# other, and the deadlock resolution lets them by. Each train's next stop
# changes at every halt it reaches: at least two round trips each.
next_stops() { # tick save
    "$tool" vehicle list "$2" | awk '{ for (i = 1; i < NF; ++i) if ($i == "next") print $2, $(i + 2) }'
}
play_samples "$work/loop.cmds" 1600 250 $end next_stops > "$work/stops.txt"
trips=$(awk '{ if (($1 in last) && last[$1] != $2) ++n[$1]; last[$1] = $2 }
             END { for (v in n) if (n[v] >= 4) ++ok; print ok + 0 }' "$work/stops.txt")
[ "$trips" = 2 ] || fail "the two trains do not both keep running (vehicle, next stop every 250 ticks from 1600):
$(tr '\n' ' ' < "$work/stops.txt")"

# Saved as they come to meet, while they wait at the signal between them
# and at the start, the middle and the end of their passing through each
# other (ticks 1764 to 1851).
same_after_saves "$work/loop.cmds" $end 21 1490 1503 1507 1700 1760 1764 1800 1851
finish
