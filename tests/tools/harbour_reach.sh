#!/usr/bin/env bash
# Landing stages only where ships can reach them. On the ferry scenario's
# map a company builds the scenario's two stages on the sea and runs its
# steamer between them; it also tries a stage at the back of a bay whose
# water ends tiles short of the open water, and one on a pond inland. Those
# two are refused and cost nothing: the game ends as the scenario alone
# does, the steamer earning money (they used to be built and paid for, and
# only the schedule told that no ship could get there).
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

scenario=gamedata/scenarios/water_ferry.txt
options=$(scenario_map_options "$scenario") || exit 1
grep -v '^#' "$scenario" > "$work/ferry.cmds"
{
    cat "$work/ferry.cmds"
    echo '20 p0 BuildStationCommand 88 86 3 7 0 0'
    echo '20 p0 BuildStationCommand 23 110 0 7 0 0'
} > "$work/tries.cmds"
for run in ferry tries; do
    # shellcheck disable=SC2086
    "$game" --headless --new $options --script "$work/$run.cmds" --ticks 8000 --save "$work/$run.mds" \
        > "$work/out" 2>&1 || { fail "the $run run ended with $?: $(tail -3 "$work/out")"; finish; }
done

stages=$("$tool" station list "$work/tries.mds" | awk '$1 == "station" && $3 == "kind" && $4 == 7 {print $6, $7}' |
    tr '\n' ',')
[ "$stages" = "47 13,63 70," ] || fail "landing stages built: $stages (only the two on the sea can be reached)"
[ "$("$tool" company "$work/tries.mds")" = "$("$tool" company "$work/ferry.mds")" ] ||
    fail "the refused stages changed the company's books:
$(diff <("$tool" company "$work/ferry.mds") <("$tool" company "$work/tries.mds"))"
ferry=$("$tool" game hash "$work/ferry.mds") tries=$("$tool" game hash "$work/tries.mds")
[ -n "$ferry" ] && [ "$ferry" = "$tries" ] || fail "the refused stages left the world different: $tries, $ferry"

out=$("$tool" company "$work/tries.mds")
earned=$(player_earned_by "$out" water)
[ -n "$earned" ] && [ "$earned" -gt 0 ] || fail "the steamer between the stages on the sea earned nothing:
$out"
finish
