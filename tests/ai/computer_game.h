// The generated game of the computer companies' tests: a silent log, a fake
// clock from 0, the shipped install folder and texts, and a game started
// with a seed on a world (128 x 128 unless told) made by the game's own
// generator, from the start year (1850 unless told).
#pragma once

#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "tests/economy/square_world.h"
#include "world/game_settings.h"
#include "world/player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// False, with a failure added, when the texts or the world cannot be made.
inline bool StartComputerGame(Game& game, uint32_t gameSeed, uint32_t worldSeed, uint32_t size = 128,
                              uint32_t startYear = 1850) {
    SetGameLogSink([](const std::string&) {});
    plat::Clock::UseFake(0);
    InstallPath() = "gamedata";
    if (!LoadGameTexts("gamedata", false)) {
        ADD_FAILURE() << "the game texts cannot be read";
        return false;
    }
    GameBuilder().WithPictures().Assemble(game);
    StartGame(game, gameSeed);
    if (!GenerateNewWorld(game, SquareWorld(size, worldSeed, startYear))) {
        ADD_FAILURE() << "no world of seed " << worldSeed;
        return false;
    }
    return true;
}

// The game started as above, with the number of computer companies in it.
inline bool StartComputerGameWithCompanies(Game& game, uint32_t seed, int companies) {
    if (!StartComputerGame(game, seed, seed))
        return false;
    for (int i = 0; i < companies; ++i)
        if (!CreateAIPlayer(-1, 1)) {
            ADD_FAILURE() << "no room for computer company " << i;
            return false;
        }
    return true;
}
