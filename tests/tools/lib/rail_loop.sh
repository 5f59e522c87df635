# The signalled rail line that the loop scripts play on a generated map: a
# halt at the east edge of Casemont and one south of it, joined by timber
# track that parts on a switch at (60, 83) into a western line down x = 60
# and an eastern one down x = 61; the second switch stands at (60, $1). A
# signal on each line at each end, on the plain track past the switches,
# where the signal tool can place them. The first train is bought at once;
# the shipped rail scenario's schedule (the Casemont halt first) is in
# $schedule. Sourced after common.sh.
game="$(dirname "$tool")/marrowdale"
schedule=$(sed -n 's/^15 p0 SetScheduleCommand [0-9]* //p' gamedata/scenarios/rail_train.txt)
[ -n "$schedule" ] || { fail "no schedule in rail_train.txt"; finish; }

rail_loop_commands() { # second switch's y
    cat <<CMDS
5 p0 BuildStationCommand 60 80 0 3 0 0
5 p0 BuildStationCommand 61 97 0 3 0 0
8 p0 TrackRouteCommand 60 79 60 93 1 0 0
8 p0 TrackRouteCommand 61 85 61 96 1 0 0
9 p0 BuildSpecialTrackCommand 60 83 0 0 1 0
9 p0 BuildSpecialTrackCommand 60 $1 2 0 1 0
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
}

# Options for the new games run_loop starts, such as --train-conflicts.
loop_options=()

run_loop() { # script ticks save [load]
    local from=(--new --generate 128 --seed 2 "${loop_options[@]}")
    [ -n "${4:-}" ] && from=(--load "$4")
    "$game" --headless "${from[@]}" --script "$1" --ticks "$2" --save "$3" > "$work/run.log" 2>&1 ||
        fail "$3: exit $? $(tail -3 "$work/run.log")"
    grep -q '^0 commands refused$' "$work/run.log" || fail "$3: $(grep -m3 refused "$work/run.log")"
}

# Buys another train at the tick given and gives it the schedule five
# ticks later.
buy_train() { # script tick
    echo "$2 p0 BuyVehicleCommand 8 0 0 1" >> "$1"
    run_loop "$1" $(($2 + 1)) "$work/bought.mds"
    local bought
    bought=$("$tool" vehicle list "$work/bought.mds" | awk '{print $2}' | sort -n | tail -1)
    [ -n "$bought" ] && [ "$(grep -c " $bought " "$1")" = 0 ] || { fail "no train was bought at tick $2"; finish; }
    echo "$(($2 + 5)) p0 SetScheduleCommand $bought $schedule" >> "$1"
}

# Buys the second train at tick 1500 and gives it the schedule at 1505.
buy_second_train() { # script
    buy_train "$1" 1500
}

# The game of $1 played to tick $2, then on from save to save every $3
# ticks up to $4 ($1 has no commands after $2): $5 is called with each
# sample's tick and saved game. One game carried across the saves rather
# than one replayed from the start per sample; it must end on the world
# never saved ($work/straight.mds, played to $4).
play_samples() { # script first step end callback
    local script=$1 at=$2 step=$3 end=$4 callback=$5
    [ -z "$(awk -v at="$at" '$1 > at' "$script")" ] || fail "$script has commands after tick $at"
    : > "$work/no.cmds"
    run_loop "$script" "$at" "$work/sample.mds"
    while :; do
        "$callback" "$at" "$work/sample.mds"
        [ $((at + step)) -le "$end" ] || break
        run_loop "$work/no.cmds" "$step" "$work/next.mds" "$work/sample.mds"
        mv "$work/next.mds" "$work/sample.mds"
        at=$((at + step))
    done
    [ "$at" != "$end" ] || [ "$("$tool" game hash "$work/sample.mds")" = "$("$tool" game hash "$work/straight.mds")" ] ||
        fail "saved every $step ticks from tick $2: the world differs from the one never saved"
}

# A game saved at each tick given and loaded plays on to the end as the
# one never saved ($work/straight.mds), by the world hash.
same_after_saves() { # script end ticks...
    local script=$1 end=$2 at points=()
    shift 2
    # Under the sanitizers every other point, which reaches the same code.
    if [ -n "${MD_SANITIZED:-}" ]; then
        while [ $# -gt 0 ]; do points+=("$1"); shift; [ $# -gt 0 ] && shift; done
    else
        points=("$@")
    fi
    for at in "${points[@]}"; do
        run_loop "$script" "$at" "$work/first.mds"
        # The rest of the script, its ticks counted from the save point.
        awk -v at="$at" '$1 >= at { $1 -= at; print }' "$script" > "$work/rest.cmds"
        run_loop "$work/rest.cmds" $((end - at)) "$work/rest.mds" "$work/first.mds"
        [ "$("$tool" game hash "$work/rest.mds")" = "$("$tool" game hash "$work/straight.mds")" ] ||
            fail "saved at tick $at: the world differs from the one never saved:
$(diff <("$tool" vehicle list "$work/straight.mds") <("$tool" vehicle list "$work/rest.mds"))"
    done
}
