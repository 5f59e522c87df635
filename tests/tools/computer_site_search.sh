#!/usr/bin/env bash
# A computer company whose line to be joined to its network by a feeder
# finds no site for a station at one end passes that line over for the
# rest of the month: on the generated 256 x 256 map of seed 6 with three
# computer companies, company 1 picks such a line again and again. Over
# six and a half game years the game's log tells each failed site search
# (up to its limit of a hundred lines of a kind); there are no more than
# one a month, where the company once picked the line again at once,
# hundreds of times.
. "$(dirname "$0")/lib/common.sh"
game="$(dirname "$tool")/marrowdale"

ticks=60000
"$game" --headless --data gamedata --new --seed 6 --generate 256 --opponents 3 --ticks $ticks \
    --save "$work/game.mds" > "$work/game.log" 2>&1 || fail "the game: exit $?"
failed=$(grep -c '^computer company 1: no station site found near object' "$work/game.log")
[ "$failed" -ge 1 ] || fail "company 1 never failed to find a station site: the check below sees nothing"
months=$((ticks * 12 / 9000))
[ "$failed" -le "$months" ] || fail "company 1's site search failed $failed times in $months months"
finish
