#!/usr/bin/env bash
# The shipped scenarios play headless from their map lines up to the last
# weeks of the first year. For each: the transport mode of its table line
# earns money, more than it costs to run over the year, a first line enough
# to pay back what it cost in about one to three years, and the company's
# money is the start money plus the year's bookings; every vehicle is seen
# heading for each stop of its schedule at the save points of a run played
# in pieces (saved and loaded between them), whose end has the same world
# hash as a run straight through in another process; the switches and
# crossings a script lays stand at the end; selling the vehicles frees every station slot and reservation they
# held. Where a scenario's line runs through a tunnel, its vehicles are
# seen in it at some save point or probe between them; where steam engines
# pass a water tower, they are seen tanking at it, or with more water than
# at the save point or probe before.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"

# scenario file in gamedata/scenarios, mode that must earn (mdtool company's name),
# the most years the line may take to pay back what it cost ("-" where the
# scenario shows a layout rather than a first line), "passengers" where the company's count of passengers delivered must grow (the
# post van of road_mail carries nothing but mail, so its earnings are mail
# delivered) or "-", and what the vehicles must be seen doing: "tunnel" running
# in a track tunnel, "water" taking water beside the track
scenarios="
road_bus.txt road 3
water_ferry.txt water 3
road_goods.txt road 3
air_plane.txt air 3
road_mail.txt road 3
rail_train.txt rail 3 passengers
rail_junction.txt rail - passengers
rail_tunnel_water.txt rail 3 passengers tunnel water
"
# Under the sanitizers one scenario of each mode plays (the rail one that
# passes a tunnel and a water tower); the plain build plays them all.
[ -n "${MD_SANITIZED:-}" ] && scenarios=$(echo "$scenarios" | grep -E '^(road_bus|water_ferry|air_plane|rail_tunnel_water)\.')
# Six save points 145 s of game time apart, so that no vehicle's round trip
# falls in step with them and each is seen heading for both of its stops.
pieces=6
piece_ticks=5800
start_money=$("$tool" db get gamedata/config/MDConfig.gen GlobalConstants 0 StartingMoney)

# Where vehicles must be seen doing what takes them only moments, games saved
# a quarter, half and three quarters of the way from a save point to the next
# are listed too (after the save point, before the next one).
probe() {
    local name=$1 w=$2 at=$3 sights=$4 q
    [ -n "${sights// /}" ] || return 0
    for q in 1 2 3; do
        "$game" --headless --load "$w/$at.mds" --ticks $((q * piece_ticks / 4)) --save "$w/probe.mds" \
            >/dev/null 2>&1 || { fail "$name: probe after save point $at: exit $?"; return; }
        "$tool" vehicle list "$w/probe.mds" >> "$w/seen"
    done
}

# A field of the vehicle list's lines by the word before it.
field='function f(name,  i) { for (i = 1; i < NF; i++) if ($i == name) return $(i + 1); return "" }'

check() {
    local file=gamedata/scenarios/$1 mode=$2 payback=$3 carries=$4 sights=" ${*:5} " w="$work/${1%.txt}"
    mkdir -p "$w"
    local options
    options=$(sed -n '1s/^# map: //p' "$file")
    [ -n "$options" ] || { fail "$1: no map line"; return; }
    local ticks=$((pieces * piece_ticks))
    # shellcheck disable=SC2086
    MALLOC_PERTURB_=165 "$game" --headless --new $options --script "$file" --ticks $ticks \
        --save "$w/straight.mds" >/dev/null 2>&1 || { fail "$1: straight run: exit $?"; return; }

    # The run in pieces, the vehicles listed at each save point.
    # shellcheck disable=SC2086
    "$game" --headless --new $options --script "$file" --ticks $piece_ticks --save "$w/1.mds" \
        >/dev/null 2>&1 || { fail "$1: first piece: exit $?"; return; }
    "$tool" vehicle list "$w/1.mds" > "$w/seen" || fail "$1: vehicle list: exit $?"
    local i
    for i in $(seq 2 $pieces); do
        probe "$1" "$w" $((i - 1)) "$sights"
        "$game" --headless --load "$w/$((i - 1)).mds" --ticks $piece_ticks --save "$w/$i.mds" \
            >/dev/null 2>&1 || { fail "$1: piece $i: exit $?"; return; }
        "$tool" vehicle list "$w/$i.mds" >> "$w/seen"
    done
    # The switches and crossings that the script lays stand at the end.
    local laid stood
    laid=$(grep -c '^[0-9]* *p[0-9] *BuildSpecialTrackCommand ' "$file")
    stood=$("$tool" chunks "$w/straight.mds" | grep -c ' spt1 ')
    [ "$laid" = "$stood" ] || fail "$1: the script lays $laid switches and crossings, $stood stand"

    # The pieces ran in other processes than the straight run, with other
    # heap contents.
    local straight pieced
    straight=$("$tool" game hash "$w/straight.mds")
    pieced=$("$tool" game hash "$w/$pieces.mds")
    [ -n "$straight" ] && [ "$straight" = "$pieced" ] ||
        fail "$1: saved and loaded pieces differ from the straight run: $pieced, $straight"

    # Income by mode and the bookings.
    local out money sum earned
    out=$("$tool" company "$w/straight.mds") || { fail "$1: company: exit $?"; return; }
    money=$(echo "$out" | sed -n 's/^player 0 money \(-\?[0-9]*\) loan 0$/\1/p')
    sum=$(player_booked "$out" sum)
    earned=$(player_earned_by "$out" "$mode")
    [ -n "$money" ] && [ -n "$sum" ] && [ -n "$earned" ] || { fail "$1: company printed:
$out"; return; }
    [ "$((start_money + sum))" = "$money" ] || fail "$1: money $money is not the start money and the bookings ($sum)"
    [ "$earned" -gt 0 ] || fail "$1: the $mode vehicles earned nothing:
$out"
    echo "$out" | awk '/^player 0 /{p=1; next} /^player /{p=0} p && $1 == "income" {exit !($2 > 0)}' ||
        fail "$1: no income booked:
$out"
    if [ "$carries" = passengers ]; then
        echo "$out" | awk '/^player 0 /{p=1; next} /^player /{p=0}
            p && $1 == "passengers" && $2 == "delivered" {found = $3 > 0} END {exit !found}' ||
            fail "$1: no passengers counted as delivered:
$out"
    fi

    # The line pays for itself: the money at the year's end is above the
    # money once everything was built and bought (the script's commands are
    # done within its first 400 ticks).
    # shellcheck disable=SC2086
    "$game" --headless --new $options --script "$file" --ticks 400 --save "$w/built.mds" >/dev/null 2>&1 ||
        { fail "$1: the run to the building: exit $?"; return; }
    local built
    built=$("$tool" company "$w/built.mds" | sed -n 's/^player 0 money \(-\?[0-9]*\) loan 0$/\1/p')
    [ -n "$built" ] && [ "$money" -gt "$built" ] ||
        fail "$1: no operating profit in the first year: money $built once built, $money at the end:
$out"
    # A first line pays back what it cost in a year or more, and within its
    # bound: the year's profit is at most four thirds of the cost and at
    # least the cost over the bound.
    local cost=$((start_money - built)) profit=$((money - built))
    if [ "$payback" != - ] && [ "$cost" -gt 0 ] &&
        { [ $((3 * profit)) -gt $((4 * cost)) ] || [ $((payback * profit)) -lt "$cost" ]; }; then
        fail "$1: the line cost $cost and earned $profit in its first year, not paid back in 3/4 to $payback years"
    fi

    # Every vehicle heads for each of its schedule's stops at some save point.
    local schedules vehicles v
    schedules=$("$tool" schedule list "$w/straight.mds")
    vehicles=$(awk '$1 == "vehicle" && $8 == 0 {print $2}' "$w/seen" | sort -u)
    [ -n "$vehicles" ] || fail "$1: the company has no vehicles"
    for v in $vehicles; do
        local schedule stops seen
        schedule=$(awk -v v="$v" "$field"' $2 == v {print f("schedule"); exit}' "$w/seen")
        stops=$(echo "$schedules" | awk -v s="$schedule" '$1 == "schedule" && $2 == s {print $6}')
        seen=$(awk -v v="$v" "$field"' $2 == v {print f("stop")}' "$w/seen" | sort -u | tr '\n' ' ')
        [ -n "$stops" ] && [ "$seen" = "$(seq -s ' ' 0 $((stops - 1))) " ] ||
            fail "$1: vehicle $v of schedule $schedule ($stops stops) headed only for stops $seen"
    done

    # In the tunnel at a save point or probe (1 is the level of a track
    # tunnel).
    if [[ $sights == *" tunnel "* ]]; then
        awk "$field"' $1 == "vehicle" && $8 == 0 && f("level") == 1 {found = 1} END {exit !found}' "$w/seen" ||
            fail "$1: no vehicle was seen in the tunnel:
$(cat "$w/seen")"
    fi
    # Tanking at a save point or probe (state 16), or more water than at the
    # one before: the stations have no water tank, so that came from the
    # tower.
    if [[ $sights == *" water "* ]]; then
        awk "$field"' $1 == "vehicle" && $8 == 0 {
                if (f("state") == 16 || ($2 in water && f("water") + 0 > water[$2])) found = 1
                water[$2] = f("water") + 0
            } END {exit !found}' "$w/seen" ||
            fail "$1: no steam engine was seen taking water:
$(cat "$w/seen")"
    fi

    # Selling every vehicle frees what it held at the stations.
    : > "$w/sell.txt"
    for v in $vehicles; do echo "1 p0 SellVehicleCommand $v 0" >> "$w/sell.txt"; done
    "$game" --headless --load "$w/$pieces.mds" --script "$w/sell.txt" --ticks 5 --save "$w/sold.mds" \
        >/dev/null 2>&1 || { fail "$1: selling: exit $?"; return; }
    [ -z "$(awk '$1 == "vehicle" && $8 == 0' <("$tool" vehicle list "$w/sold.mds"))" ] ||
        fail "$1: vehicles are left after selling"
    local held
    held=$("$tool" station list "$w/sold.mds" --slots | grep ' owner 0 ' | grep -v 'vehicles 0 reserved 0 busy 0$')
    [ -z "$held" ] || fail "$1: sold vehicles still hold station slots:
$held"
}

while read -r file mode payback carries sights; do
    # shellcheck disable=SC2086
    [ -n "$file" ] && check "$file" "$mode" "$payback" "$carries" $sights
done <<< "$scenarios"
finish
