# Scenarios played headless from command scripts. prepared_data makes a
# game data folder for a scenario: the shipped data, linked, with the
# company's start money raised to 2,000,000 (so that a scenario may buy what
# the first year's money would not), and with the station layouts of
# $2 (a file of STATION_DESC blocks) read after the shipped ones, when
# given. Sourced after common.sh.
prepared_data() { # folder [layouts]
    local folder=$1 extra=${2:-} entry
    mkdir -p "$folder/config"
    for entry in gamedata/*; do
        case "$(basename "$entry")" in
        config | station_config.txt) ;;
        *) ln -s "$PWD/$entry" "$folder/" ;;
        esac
    done
    for entry in gamedata/config/*; do
        [ "$(basename "$entry")" = MDConfig.gen ] || ln -s "$PWD/$entry" "$folder/config/"
    done
    cat gamedata/station_config.txt ${extra:+"$extra"} > "$folder/station_config.txt"
    python3 - gamedata/config/MDConfig.gen "$folder/config/MDConfig.gen" <<'PY'
import sys
lines = open(sys.argv[1], encoding="latin-1").read().split("\n")
table = next(k for k, line in enumerate(lines) if line.startswith("GlobalConstants "))
column = lines[table + 1].split("\t").index("StartingMoney")
row = next(k for k in range(table, len(lines)) if lines[k].startswith("0 "))
cells = lines[row].split("\t")
cells[column] = "2000000"
lines[row] = "\t".join(cells)
open(sys.argv[2], "w", encoding="latin-1").write("\n".join(lines))
PY
    [ "$("$tool" db get "$folder/config/MDConfig.gen" GlobalConstants 0 StartingMoney)" = 2e+06 ] ||
        { fail "the prepared data's start money"; finish; }
}

game="$(dirname "$tool")/marrowdale"

# The schedule bytes (after the vehicle's number) of the first schedule
# command of a shipped scenario.
scenario_schedule() { # scenario file name
    local bytes
    bytes=$(sed -n '0,/SetScheduleCommand/s/^[0-9]* p0 SetScheduleCommand [0-9]* //p' "gamedata/scenarios/$1")
    [ -n "$bytes" ] || { fail "no schedule in $1"; finish; }
    echo "$bytes"
}

# A new game on a generated 128 x 128 map of the seed, played from the
# command script for the ticks and saved in $work/leg.mds; no command may be
# refused.
scenario_start() { # data folder, seed, command script, ticks
    scenario_begun=("$2" "$3" "$4")
    "$game" --headless --data "$1" --new --generate 128 --seed "$2" --script "$3" --ticks "$4" \
        --save "$work/leg.mds" > "$work/run.log" 2>&1 || { fail "headless game: exit $?"; finish; }
    grep -q '^0 commands refused$' "$work/run.log" || fail "$(grep -m3 refused "$work/run.log")"
}

# Plays $work/leg.mds on in legs of the ticks, saving after each; prints
# each vehicle of the type at each leg's end: leg, id, state, x, y, the
# stop it heads for. The game carried across the saves must end as the one
# scenario_start began, played straight through.
scenario_legs() { # data folder, legs, ticks, vehicle type
    local leg
    for leg in $(seq 1 "$2"); do
        "$game" --headless --data "$1" --load "$work/leg.mds" --ticks "$3" --save "$work/leg.mds" \
            > /dev/null 2>&1 || { fail "leg $leg: exit $?"; return; }
        "$tool" vehicle list "$work/leg.mds" | awk -v leg="$leg" -v type="$4" '$4 == type {
            for (i = 1; i < NF; i++) {
                if ($i == "at") { x = $(i + 1); y = $(i + 2) }
                if ($i == "next" && $(i + 1) == "stop") next_stop = $(i + 2)
            }
            print leg, $2, $10, x, y, next_stop }'
    done
    "$game" --headless --data "$1" --new --generate 128 --seed "${scenario_begun[0]}" \
        --script "${scenario_begun[1]}" --ticks $((scenario_begun[2] + $2 * $3)) --save "$work/straight.mds" \
        > /dev/null 2>&1 || { fail "the game played straight through: exit $?"; return; }
    [ "$("$tool" game hash "$work/leg.mds")" = "$("$tool" game hash "$work/straight.mds")" ] ||
        fail "the game saved after every leg differs from the one played straight through"
}

# Command lines that build two stations of the kind at the two places and
# buy two vehicles of the type.
two_stations_two_vehicles() { # kind, x1 y1, x2 y2, vehicle type
    printf '5 p0 BuildStationCommand %s %s 0 %s 0 0\n' "$2" "$3" "$1" "$4" "$5" "$1"
    printf '10 p0 BuyVehicleCommand %s 0 0 1\n' "$6" "$6"
}
