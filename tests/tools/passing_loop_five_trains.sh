#!/usr/bin/env bash
# Five trains on the line of passing_loop.sh, more than its one loop lets
# pass without waiting: they meet head on in the loop and queue over its
# switches, where the deadlock resolution must let them through. The line
# never jams for good, and a game saved while trains pass each other goes
# on as the one never saved.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/rail_loop.sh"

rail_loop_commands 93 > "$work/loop.cmds"
for at in 1500 2500 3500 4500; do
    buy_train "$work/loop.cmds" $at
done

end=20000
run_loop "$work/loop.cmds" $end "$work/straight.mds"
[ "$("$tool" vehicle list "$work/straight.mds" | wc -l)" = 5 ] || fail "five trains do not run on the line"

# Where each train stands and what it does: (vehicle, state, x, y, next stop).
trains_at() { # ticks
    run_loop "$work/loop.cmds" "$1" "$work/sample.mds"
    "$tool" vehicle list "$work/sample.mds" |
        awk '{ for (i = 1; i < NF; ++i) { if ($i == "state") s = $(i + 1); if ($i == "at") { x = $(i + 1); y = $(i + 2) }
                                          if ($i == "next") n = $(i + 2) }
               print $2, s, x, y, n }'
}
# Some train gets on in each stretch of the last ticks.
from=12500
before=$(trains_at $from)
for at in 15000 17500 $end; do
    now=$(trains_at $at)
    [ "$now" != "$before" ] || fail "no train gets on from tick $from to $at:
$now"
    before=$now
    from=$at
done

# Run on much longer, every train gets on: none stands waiting on one tile
# for long while the others pass it, however trains retry for a block that
# is given up, and a head-on pair let through each other leaves a block to
# the train that has waited longer for it wherever one of the pair moving
# is enough. The longest wait is a train's, fourth in line for the
# southern halt's one platform.
# Sampled every $step ticks, each run going on from the last one's save;
# prints the longest wait seen, its train, tile and end.
longest_wait() { # first-save from to step
    local step=$4 at
    : > "$work/none.cmds"
    cp "$1" "$work/on.mds"
    for ((at = $2 + step; at <= $3; at += step)); do
        run_loop "$work/none.cmds" $step "$work/next.mds" "$work/on.mds"
        mv "$work/next.mds" "$work/on.mds"
        "$tool" vehicle list "$work/on.mds" |
            awk -v t=$at '{ for (i = 1; i < NF; ++i) { if ($i == "state") s = $(i + 1); if ($i == "at") { x = $(i + 1); y = $(i + 2) }
                                                       if ($i == "next") n = $(i + 2) }
                            print t, $2, s, x "," y, n }'
    done | awk '{ key = $3 " " $4 " " $5
                  if (($3 != 7 && $3 != 10) || key != last[$2]) since[$2] = $1
                  else if ($1 - since[$2] > longest) { longest = $1 - since[$2]; what = $2 " at " $4 " by tick " $1 }
                  last[$2] = key }
                END { print longest + 0, what }'
}
# Under the sanitizers half as long, sampled half as often: the same runs
# and saves, in a quarter of the processes.
wait_end=60000 wait_step=500
[ -n "${MD_SANITIZED:-}" ] && wait_end=40000 wait_step=2000
for options in "" --train-conflicts; do
    loop_options=($options)
    run_loop "$work/loop.cmds" $end "$work/long.mds"
    read -r waited what < <(longest_wait "$work/long.mds" $end $wait_end $wait_step)
    [ "$waited" -le 6000 ] || fail "${options:-plain}: a train waits $waited ticks on one tile while others pass: $what"
done
loop_options=()

# Saved while the second train, just bought, stands idle in its depot
# before its schedule comes; as trains pass each other on the loop's
# eastern line; and later while they wait on each other about the switches.
same_after_saves "$work/loop.cmds" $end 1502 4740 4750 9000 14500
finish
