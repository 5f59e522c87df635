// A game started on the shipped data folder with towns and industry
// installed, as the program starts one: the fake clock at 0, the data
// folder as the installation, its texts loaded; and its towns' population.
#pragma once

#include "economy/city.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "world/game_settings.h"

// False when the shipped texts cannot be read. The builder says what the
// game is assembled with (the whole simulation, headless, by default).
[[nodiscard]] inline bool StartShippedGame(Game& game, const GameBuilder& builder = GameBuilder()) {
    plat::Clock::UseFake(0);
    InstallPath() = "gamedata";
    if (!LoadGameTexts("gamedata", true))
        return false;
    builder.Assemble(game);
    StartGame(game, 1);
    return true;
}

// The population of all the world's towns.
inline uint32_t TotalPopulation() {
    uint32_t population = 0;
    for (int32_t i = 1; i <= GetCityCount(); ++i)
        population += GetCity(i) ? GetCity(i)->GetPopulation() : 0;
    return population;
}
