#!/usr/bin/env bash
# Two ships meeting head on: on the water scenario's map a company builds
# its two landing stages and buys two paddle steamers; the first runs from
# Silieora to Sileora on the water scenario's schedule, the second is sent
# the other way as the first comes down the last stretch before Sileora,
# the one both take. Played headless in short legs, the two are seen
# passing each other on one tile, and each then goes on its way: the first
# comes in at Sileora, the second gets well past the place they met.
. "$(dirname "$0")/lib/common.sh"
. "$(dirname "$0")/lib/scenario_play.sh"
prepared_data "$work/data"
there=$(scenario_schedule water_ferry.txt)
# The same stops the other way round: the stages' numbers swapped.
back=$(echo " $there " | sed 's/ 16 1 8 0 / swap /; s/ 17 1 8 0 / 16 1 8 0 /; s/ swap / 17 1 8 0 /')
[ "$back" != " $there " ] || { fail "the stages' numbers are not in the schedule"; finish; }
{
    two_stations_two_vehicles 7 47 13 63 70 14
    echo "15 p0 SetScheduleCommand 1048577 $there"
    echo "2200 p0 SetScheduleCommand 1048578 $back"
} > "$work/ships.cmds"
scenario_start "$work/data" 25 "$work/ships.cmds" 2250

scenario_legs "$work/data" 40 15 14 > "$work/seen"
[ "$(wc -l < "$work/seen")" = 80 ] || fail "two ships at each leg:
$(cat "$work/seen")"
# The leg at which both pass each other on one tile.
met=$(awk '($3 == 10 || $3 == 11) {key = $1 " " $4 " " $5; if (key in at) {print $1; exit} at[key] = 1}' "$work/seen")
[ -n "$met" ] || fail "the ships never passed each other on one tile:
$(cat "$work/seen")"
met=${met:-0}
awk -v met="$met" '$1 > met && $2 == 1048577 && ($3 == 3 || $3 == 17) && $4 == 64 && $5 == 71 {ok = 1} END {exit !ok}' \
    "$work/seen" || fail "the first ship did not come in at Sileora after the meeting:
$(cat "$work/seen")"
awk -v met="$met" '$1 > met && $2 == 1048578 && $5 <= 62 {ok = 1} END {exit !ok}' "$work/seen" ||
    fail "the second ship did not get past the meeting:
$(cat "$work/seen")"
finish
