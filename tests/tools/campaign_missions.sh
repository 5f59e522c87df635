#!/usr/bin/env bash
# The campaign's missions from the fourth on, each played headless from its
# saved game: left alone to the end of its deadline year it is lost; a
# plausible first line, two omnibuses between a stop in each of its two
# towns on the road scenario's schedule, wins it before then.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"

# mission row, then its two stops (x y each); the saves start on 1 January
# 1850 and their deadline is the end of 1851, 72,000 frames on.
missions="
3 36 35 51 14
4 91 100 103 75
5 102 22 117 37
6 28 106 43 118
7 78 40 61 19
8 27 79 49 100
9 49 18 19 6
10 102 100 120 83
11 99 85 92 110
12 88 28 114 3
13 60 87 74 112
"
# Under the sanitizers one mission of each region plays.
[ -n "${MD_SANITIZED:-}" ] && missions=$(echo "$missions" | grep -E '^(3|13) ')

outcome() {
    "$tool" mission "$1" | sed -n 's/^outcome //p'
}

while read -r row x1 y1 x2 y2; do
    [ -n "$row" ] || continue
    save=$(ls gamedata/missions/"$(printf %02d "$row")"_*.mds 2> /dev/null | head -1)
    [ -n "$save" ] || { fail "mission $row has no saved game"; continue; }
    w="$work/$row"
    mkdir -p "$w"
    "$game" --headless --load "$save" --ticks 72100 --save "$w/idle.mds" > /dev/null 2>&1 ||
        fail "mission $row left alone: exit $?"
    [ "$(outcome "$w/idle.mds")" = lost ] || fail "mission $row is not lost when left alone: $(outcome "$w/idle.mds")"

    printf '%s\n' "1 p0 BuildStationCommand $x1 $y1 0 0 0 0" "1 p0 BuildStationCommand $x2 $y2 0 0 0 0" \
        '2 p0 BuyVehicleCommand 0 0 0 1' '2 p0 BuyVehicleCommand 0 0 0 1' > "$w/line.txt"
    "$game" --headless --load "$save" --script "$w/line.txt" --ticks 4 --save "$w/line.mds" > /dev/null 2>&1 ||
        fail "mission $row: the line: exit $?"
    buses=$("$tool" vehicle list "$w/line.mds" | awk '$1 == "vehicle" && $8 == 0 {print $2}')
    [ "$(echo "$buses" | grep -c .)" = 2 ] && [ "$("$tool" station list "$w/line.mds" | grep -c ' owner 0 ')" = 2 ] ||
        { fail "mission $row: the stops or omnibuses were not built"; continue; }
    for id in $buses; do send_line "$id" "$w/line.mds" "$x1" "$y1" "$x2" "$y2"; done > "$w/send.txt"
    "$game" --headless --load "$w/line.mds" --script "$w/send.txt" --ticks 71000 --save "$w/played.mds" \
        > /dev/null 2>&1 || fail "mission $row played: exit $?"
    [ "$(outcome "$w/played.mds")" = won ] ||
        fail "two omnibuses do not win mission $row: $("$tool" mission "$w/played.mds" | tr '\n' ' ')"
done <<< "$missions"
finish
