#!/usr/bin/env bash
# The shipped economy's balance as `mdtool balance` plays it: the standard
# bus line pays back its vehicle in 6 to 12 months, the standard rail line
# its whole cost in 1 to 3 years, the stations' upkeep is a real part of
# each line's costs, and the computer companies keep most of their money
# through their first year on the prepared maps. The lines of
# tools/balance, on the prepared maps and the missions' maps, each play
# their year and meet the same targets; their figures are printed for the
# record.
. "$(dirname "$0")/lib/common.sh"

# Under the sanitizers two of the line scripts and two prepared maps' companies
# play, the same checks on fewer games.
lines=tools/balance maps=6
if [ -n "${MD_SANITIZED:-}" ]; then
    lines=$work/lines maps=2
    mkdir -p "$lines"
    cp tools/balance/bus_North_Sea_Coast.txt tools/balance/bus_mission_08_DustyTrack.txt "$lines/"
fi
out=$("$tool" balance --lines "$lines" --maps "$maps" 2> "$work/errors") || { fail "mdtool balance: exit $?: $(tail -3 "$work/errors")"; finish; }
figure() { echo "$out" | sed -n "$1" | head -1; }
bus=$(figure 's/^bus line: pays back its vehicle in \([0-9.]*\) months$/\1/p')
rail=$(figure 's/^rail line: pays back its whole cost in \([0-9.]*\) years$/\1/p')
awk -v v="${bus:-0}" 'BEGIN {exit !(v >= 6 && v <= 12)}' || fail "the bus pays back its vehicle in '$bus' months:
$out"
awk -v v="${rail:-0}" 'BEGIN {exit !(v >= 1 && v <= 3)}' || fail "the rail line pays back in '$rail' years:
$out"
# Upkeep: at least a quarter of each line's running costs and upkeep.
for line in bus rail; do
    share=$(figure "s/^$line line: upkeep [0-9.]* % of income, \([0-9.]*\) % of costs$/\1/p")
    awk -v v="${share:-0}" 'BEGIN {exit !(v >= 25)}' || fail "the $line line's upkeep is $share % of its costs"
done
# The computer companies: the prepared maps, three companies each; together
# they keep more than three fifths of their money, and each at least half.
echo "$out" | awk -v maps="$maps" '/^computer company / {
        n++; sub(/.*\(/, ""); sub(/ %\).*/, ""); sum += $1; if ($1 < 50) low++ }
    END {exit !(n == 3 * maps && sum / n > 60 && low == 0)}' ||
    fail "the computer companies lose too much in their first year:
$(echo "$out" | grep '^computer')"
# Every line script plays (a map whose stops or roads no longer fit its
# script makes the tool fail above) and its line, a stop by each town's
# centre, is in the same band as the scenario's: a bus pays back its
# vehicle in 6 to 12 months, a rail line its whole cost in 1 to 3 years.
for script in "$lines"/bus_*.txt "$lines"/rail_*.txt; do
    [ -e "$script" ] || continue
    stem=$(basename "$script" .txt)
    name="${stem%%_*} line on $(echo "${stem#*_}" | tr _ ' ')"
    payback=$(figure "s/^$name: pays back its \(vehicle\|whole cost\) in \([0-9.]*\) \(months\|years\)$/\2/p")
    case $stem in
    bus_*) low=6 high=12 ;;
    *) low=1 high=3 ;;
    esac
    awk -v v="${payback:-0}" -v lo=$low -v hi=$high 'BEGIN {exit !(v >= lo && v <= hi)}' ||
        fail "$name pays back in '${payback:-never}', not within $low to $high:
$(echo "$out" | grep "^$name")"
done
echo "$out" | grep ' line on .*: \(profit\|pays back\)'
finish
