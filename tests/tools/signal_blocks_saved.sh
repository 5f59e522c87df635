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
game="$(dirname "$tool")/marrowdale"

# The shipped rail scenario's schedule: the Casemont halt built first, the
# other halt second; the vehicle's id goes in front.
schedule=$(sed -n 's/^15 p0 SetScheduleCommand [0-9]* //p' gamedata/scenarios/rail_train.txt)
[ -n "$schedule" ] || { fail "no schedule in rail_train.txt"; finish; }

# A halt at the east edge of Casemont and one south of it, joined by timber
# track that parts on a switch into two lines; the second switch does not
# join the western line again, so it is a siding and both trains run on the
# eastern one (passing_loop.sh has a loop that joins). A signal on each line
# at each end.
cat > "$work/loop.cmds" <<CMDS
5 p0 BuildStationCommand 60 80 0 3 0 0
5 p0 BuildStationCommand 61 97 0 3 0 0
8 p0 TrackRouteCommand 60 79 60 93 1 0 0
8 p0 TrackRouteCommand 61 85 61 96 1 0 0
9 p0 BuildSpecialTrackCommand 60 83 0 0 1 0
9 p0 BuildSpecialTrackCommand 60 94 2 0 1 0
10 p0 BuyVehicleCommand 8 0 0 1
15 p0 SetScheduleCommand 1048577 $schedule
20 p0 SignalCommand 60 86 1 0 0
20 p0 SignalCommand 61 87 1 0 0
20 p0 SignalCommand 60 91 1 0 0
20 p0 SignalCommand 61 92 1 0 0
21 p0 SignalCommand 60 86 0 0 0
21 p0 SignalCommand 61 87 0 0 0
21 p0 SignalCommand 60 91 0 0 0
21 p0 SignalCommand 61 92 0 0 0
CMDS

run() { # script ticks save [load]
    local from=(--new --generate 128 --seed 2)
    [ -n "${4:-}" ] && from=(--load "$4")
    "$game" --headless "${from[@]}" --script "$1" --ticks "$2" --save "$3" > "$work/run.log" 2>&1 ||
        fail "$3: exit $? $(tail -3 "$work/run.log")"
    grep -q '^0 commands refused$' "$work/run.log" || fail "$3: $(grep -m3 refused "$work/run.log")"
}

# Alone on the loop, the train is never held with nothing ahead: the block
# it set off in, where the signals' first computation found it, is free
# again once it left through a signal. Out and back through the same block,
# by tick 2300 it has come home and is bound for the second halt again.
run "$work/loop.cmds" 2300 "$work/alone.mds"
"$tool" vehicle list "$work/alone.mds" | grep -q ' ST_VEHICLE_MOVING .* next stop 1 ' ||
    fail "the lone train is held on the loop: $("$tool" vehicle list "$work/alone.mds")"

echo "1500 p0 BuyVehicleCommand 8 0 0 1" >> "$work/loop.cmds"
# The second train's id, then its schedule a few ticks after its purchase.
run "$work/loop.cmds" 1501 "$work/bought.mds"
second=$("$tool" vehicle list "$work/bought.mds" | awk '$2 != 1048577 {print $2}')
[ -n "$second" ] || { fail "the second train was not bought"; finish; }
echo "1505 p0 SetScheduleCommand $second $schedule" >> "$work/loop.cmds"

end=6500
run "$work/loop.cmds" $end "$work/straight.mds"
[ "$("$tool" vehicle list "$work/straight.mds" | grep -c 'schedule [01] ')" = 2 ] ||
    fail "the two trains do not both run: $("$tool" vehicle list "$work/straight.mds")"

# Both trains keep running once they met: their routes take the same line
# of the loop both ways, so they meet on it, each at a signal held by the
# other, and the deadlock resolution lets them by. Each train's next stop
# changes at every halt it reaches: at least two round trips each.
for at in $(seq 1600 250 $end); do
    run "$work/loop.cmds" $at "$work/sample.mds"
    "$tool" vehicle list "$work/sample.mds" | awk '{ for (i = 1; i < NF; ++i) if ($i == "next") print $2, $(i + 2) }'
done > "$work/stops.txt"
trips=$(awk '{ if (($1 in last) && last[$1] != $2) ++n[$1]; last[$1] = $2 }
             END { for (v in n) if (n[v] >= 4) ++ok; print ok + 0 }' "$work/stops.txt")
[ "$trips" = 2 ] || fail "the two trains do not both keep running (vehicle, next stop every 250 ticks from 1600):
$(tr '\n' ' ' < "$work/stops.txt")"

# Saved as they come to meet, while they wait at the signal between them
# and at the start, the middle and the end of their passing through each
# other (ticks 1764 to 1851).
for at in 21 1490 1503 1507 1700 1760 1764 1800 1851; do
    run "$work/loop.cmds" $at "$work/first.mds"
    # The rest of the script, its ticks counted from the save point.
    awk -v at=$at '$1 >= at { $1 -= at; print }' "$work/loop.cmds" > "$work/rest.cmds"
    run "$work/rest.cmds" $((end - at)) "$work/rest.mds" "$work/first.mds"
    [ "$("$tool" game hash "$work/rest.mds")" = "$("$tool" game hash "$work/straight.mds")" ] ||
        fail "saved at tick $at: the world differs from the one never saved:
$(diff <("$tool" vehicle list "$work/straight.mds") <("$tool" vehicle list "$work/rest.mds"))"
done
finish
