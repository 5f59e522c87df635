// A game started on the shipped data folder with towns and industry
// installed, as the program starts one: the fake clock at 0, the data
// folder as the installation, its texts loaded.
#pragma once

#include "economy/town_services.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/world_model.h"
#include "platform/clock.h"
#include "world/game_settings.h"

// False when the shipped texts cannot be read.
[[nodiscard]] inline bool StartShippedGame(Game& game, TownWorldHooks& hooks) {
    plat::Clock::UseFake(0);
    InstallPath() = "gamedata";
    if (!LoadGameTexts("gamedata", true))
        return false;
    ConnectWorldModel(game, hooks);
    InstallTownsAndIndustry(game);
    StartGame(game, 1);
    return true;
}
