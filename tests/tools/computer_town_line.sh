#!/usr/bin/env bash
# A computer company on a prepared map with large towns: the endless game
# started as a player starts it, on the United States' Great Lakes in 1925
# (its towns grown past the 6,000 inhabitants a passenger or mail line
# needs) with one computer company, then played headless with a command
# script in which the player's company builds nothing, up to the last
# month of the second game year. By then the computer company runs a road
# or passenger line: a schedule between two stations of its own with
# vehicles on it and fares booked to it, and the company's income this
# year is above nothing.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

{
    printf '%s\n' 'wait 2' 'press FE_Main::EndlessGame' 'wait 1' 'press FE_SelectCountryEndless::SelectUSA' \
        'press FE_SelectCountryEndless::Okay' 'wait 1' 'press FE_EndlessGame 1' 'press FE_EndlessGame::Load' \
        'wait 1' 'press FE_EndlessYear 5' 'press FE_EndlessYear::Okay' 'wait 1' 'press FE_EndlessDifficulty::Okay' \
        'wait 1' 'press FE_EndlessOpponent::One' 'press FE_EndlessOpponent::Okay' 'wait 2' 'quit'
} > "$work/start.txt"
timeout "$timeout_s" "$game" --headless --data gamedata --input "$work/start.txt" > "$work/start.out" 2>&1 ||
    { fail "starting the endless game: exit $?: $(tail -3 "$work/start.out")"; finish; }
start=$(ls "$XDG_DATA_HOME"/marrowdale/save/lastsave_1925*.mds 2> /dev/null | head -1)
[ -n "$start" ] || { fail "no game of 1925 kept on leaving: $(ls -R "$XDG_DATA_HOME")"; finish; }

towns=$("$tool" town list "$start")
[ "$(echo "$towns" | awk '$1 == "town" && $7 >= 6000' | grep -c .)" -ge 2 ] ||
    fail "fewer than two towns of 6,000 inhabitants:
$towns"
[ "$("$tool" company "$start" | grep -c '^  class computer$')" -eq 1 ] || fail "not one computer company"

printf '# The player'"'"'s company builds nothing: the computer company plays alone.\n' > "$work/watch.txt"
# 71,000 frames end in December of the second year.
"$game" --headless --data gamedata --load "$start" --script "$work/watch.txt" --ticks 71000 \
    --save "$work/end.mds" > "$work/end.out" 2>&1 || { fail "two years: exit $?"; finish; }
grep -q '^date 1926, month 12' "$work/end.out" || fail "not in the last month of 1926: $(head -1 "$work/end.out")"

own=$("$tool" station list "$work/end.mds" | awk '$1 == "station" && $9 == 1 {print $2}' | tr '\n' ' ')
schedules=$("$tool" schedule list "$work/end.mds")
# A schedule whose two stops are the company's stations, on the road (mode
# 0) or carrying passengers (998) or mail (999), with its fares.
line=$(echo "$schedules" | awk -v own=" $own" '
    $1 == "schedule" { if (ok && n == 2) print id, income; id = $2; mode = $4; income = $12 + 0; n = 0; ok = 1; kind = mode == 0; next }
    $1 == "stop" { n++; if (index(own, " " $6 " ") == 0) ok = 0; if ($0 ~ /products [0-9]+: .*99[89]/) kind = 1; ok = ok && kind }
    END { if (ok && n == 2) print id, income }' | awk '$2 > 0' | head -1)
[ -n "$line" ] || fail "no road or passenger line of the computer company that earns:
stations $own
$schedules"
vehicles=$("$tool" vehicle list "$work/end.mds" | awk '$1 == "vehicle" && $8 == 1' | grep -c .)
[ "$vehicles" -ge 1 ] || fail "the computer company runs no vehicle"
income=$("$tool" company "$work/end.mds" | awk '/^player 1 /{p=1; next} /^player /{p=0} p && $1 == "income" {print $2}')
[ "${income:-0}" -gt 0 ] || fail "the computer company earned nothing this year"
finish
