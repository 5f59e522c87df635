#!/usr/bin/env bash
# Plays the game the main menu runs over: the rail scenario's map of 128 x
# 128 tiles with its towns, a line between two of them and its train, a
# few weeks on, saved packed into gamedata/config.
#   tools/make_background_game.sh build/marrowdale [OUT.mdp]
# After a change of the saved format, bring the same game up to date by
# loading and saving it once:
#   build/marrowdale --headless --data gamedata --load OUT.mdp --ticks 0 --save OUT.mdp
set -euo pipefail
game="$1"
out="${2:-gamedata/config/background_rail.mdp}"
scenario=gamedata/scenarios/rail_train.txt
options=$(sed -n '1s/^# map: //p' "$scenario")
# shellcheck disable=SC2086
"$game" --headless --data gamedata --new $options --script "$scenario" --ticks 3000 --save "$out" > /dev/null
echo "wrote $out"
