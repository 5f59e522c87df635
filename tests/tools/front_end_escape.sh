#!/usr/bin/env bash
# Escape on each screen before a game, headless: the screen goes as its
# Cancel takes it, back to the main menu, and a game loaded for the choice
# of year, difficulty or opponents, or a mission's briefing, is left with
# it. Each screen is checked shown before the key.
. "$(dirname "$0")/lib/common.sh"
play_in_sandbox

# The screens: a name, then the presses that open the screen from the menu.
screens=(
    "FE_Load|FE_Main::Load"
    "FE_Options|FE_Main::Options"
    "FE_Player|FE_Main::Player"
    "FE_Credits|FE_Main::Credits"
    "FE_Highscore|FE_Main::Highscore"
    "FE_SelectCountryCampain|FE_Main::Campaign"
    "FE_Campaign|FE_Main::Campaign FE_SelectCountryCampain::Okay"
    "UIF_MissionBriefing|FE_Main::Campaign FE_SelectCountryCampain::Okay FE_Campaign#1 FE_Campaign::Load"
    "UIF_mission_difficulty|FE_Main::Campaign FE_SelectCountryCampain::Okay FE_Campaign#1 FE_Campaign::Load UIF_MissionBriefing::Okay"
    "FE_SelectCountryEndless|FE_Main::EndlessGame"
    "FE_EndlessGame|FE_Main::EndlessGame FE_SelectCountryEndless::Okay"
    "FE_EndlessYear|FE_Main::EndlessGame FE_SelectCountryEndless::Okay FE_EndlessGame#1 FE_EndlessGame::Load"
    "FE_EndlessDifficulty|FE_Main::EndlessGame FE_SelectCountryEndless::Okay FE_EndlessGame#1 FE_EndlessGame::Load FE_EndlessYear::Okay"
    "FE_EndlessOpponent|FE_Main::EndlessGame FE_SelectCountryEndless::Okay FE_EndlessGame#1 FE_EndlessGame::Load FE_EndlessYear::Okay FE_EndlessDifficulty::Okay"
    "FE_RandomMap|FE_Main::EndlessGame FE_SelectCountryEndless::Construct"
    "FE_RandomYear|FE_Main::EndlessGame FE_SelectCountryEndless::Construct FE_RandomMap::Okay"
    "FE_MapGenerator|FE_Main::EndlessGame FE_SelectCountryEndless::Construct FE_RandomMap::Okay FE_RandomYear::Okay"
)

{
    echo "wait 3"
    for entry in "${screens[@]}"; do
        name=${entry%%|*}
        for press in ${entry#*|}; do
            # LAYOUT#N presses a layout's widget by its number.
            echo "press ${press/\#/ }"
            echo "wait 3"
        done
        echo "dump $work/open_$name.json"
        echo "key escape"
        echo "wait 3"
        echo "dump $work/closed_$name.json"
    done
    echo "quit"
} > "$work/escape.txt"
play_headless "$work/escape.txt"

for entry in "${screens[@]}"; do
    name=${entry%%|*}
    python3 - "$work/open_$name.json" "$work/closed_$name.json" "$name" <<'PY' || fail "Escape on $name"
import json, sys
opened, closed = (json.load(open(p)) for p in sys.argv[1:3])
name = sys.argv[3]
shown = lambda d: [x["layout"] for x in d["dialogs"] if x["shown"]]
assert opened["ingame_stack"][-1] == name and name in shown(opened), ("not open", opened["ingame_stack"])
assert closed["ingame_stack"] == ["Idle", "FE_Main"], ("after Escape", closed["ingame_stack"])
assert shown(closed) == ["FE_Main"], ("after Escape", shown(closed))
assert not closed["paused"], "the menu's world stands still"
PY
done
finish
