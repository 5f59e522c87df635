#!/usr/bin/env bash
# Plays headless games of two years on a generated map with three computer
# companies, one month at a time, and checks what each company achieved:
# at least two stations, a vehicle, stops that earned money (cargo was
# carried) within the first year and over both, and at least one company
# with more money at the end than after its first line stood.
#   tools/computer_companies_goal.sh [BUILD_DIR] [SIZE] [SEEDS...]
set -u
build=${1:-build}
size=${2:-512}
shift 2 2>/dev/null
seeds=${*:-1 2 3}
game="$build/marrowdale"
tool="$build/mdtool"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A month of game time in frames of 25 ms.
month=3000
failed=0

for seed in $seeds; do
    declare -A first=()
    out=$("$game" --headless --data gamedata --new --seed "$seed" --generate "$size" --opponents 3 \
        --ticks "$month" --save "$work/g.mds" 2>/dev/null) || { echo "seed $seed: exit $?"; failed=1; continue; }
    for m in $(seq 2 24); do
        if [ "$m" = 13 ]; then
            year1=$("$tool" company "$work/g.mds")
            for slot in 1 2 3; do
                earned=$(echo "$year1" | awk -v s="$slot" '$1=="player"{p=($2==s)} p && /stop results/{print $4+$6+$8+$10}')
                echo "seed $seed company $slot: stops earned ${earned:-0} in the first year"
                if [ "${earned:-0}" -le 0 ]; then
                    echo "seed $seed company $slot: goal missed (nothing delivered in the first year)"
                    failed=1
                fi
            done
        fi
        for slot in 1 2 3; do
            line=$(echo "$out" | grep "^computer company $slot ")
            stations=$(echo "$line" | sed -n 's/.*, \([0-9]*\) stations.*/\1/p')
            vehicles=$(echo "$line" | sed -n 's/.*stations, \([0-9]*\) vehicles.*/\1/p')
            money=$(echo "$line" | sed -n 's/.*money \(-\{0,1\}[0-9]*\),.*/\1/p')
            if [ -z "${first[$slot]:-}" ] && [ "${stations:-0}" -ge 2 ] && [ "${vehicles:-0}" -ge 1 ]; then
                first[$slot]=$money
            fi
        done
        out=$("$game" --headless --data gamedata --load "$work/g.mds" --ticks "$month" --save "$work/g.mds" \
            2>/dev/null) || { echo "seed $seed month $m: exit $?"; failed=1; break; }
    done
    listed=$("$tool" company "$work/g.mds")
    richer=0
    for slot in 1 2 3; do
        line=$(echo "$out" | grep "^computer company $slot ")
        stations=$(echo "$line" | sed -n 's/.*, \([0-9]*\) stations.*/\1/p')
        vehicles=$(echo "$line" | sed -n 's/.*stations, \([0-9]*\) vehicles.*/\1/p')
        money=$(echo "$line" | sed -n 's/.*money \(-\{0,1\}[0-9]*\),.*/\1/p')
        earned=$(echo "$listed" | awk -v s="$slot" '$1=="player"{p=($2==s)} p && /stop results/{print $4+$6+$8+$10}')
        echo "seed $seed company $slot: ${stations:-0} stations, ${vehicles:-0} vehicles," \
            "stops earned ${earned:-0}, money $money, after its first line ${first[$slot]:-none}"
        if [ "${stations:-0}" -lt 2 ] || [ "${vehicles:-0}" -lt 1 ] || [ "${earned:-0}" -le 0 ]; then
            echo "seed $seed company $slot: goal missed"
            failed=1
        fi
        [ -n "${first[$slot]:-}" ] && [ "${money:-0}" -gt "${first[$slot]}" ] && richer=1
    done
    [ "$richer" = 1 ] || { echo "seed $seed: no company has more money than after its first line"; failed=1; }
    unset first
done
[ "$failed" = 0 ] && echo "all goals met" || { echo "goals missed"; exit 1; }
