// The benchmarks' games on the default game data (gamedata/ in the working
// folder, a run from the project root): the process readied as the game
// program is before its game starts, a game started with the installed
// pictures, and the options of a generated world.
#pragma once

#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "world/game_settings.h"

#include <cstdint>
#include <string>

// No log, the fake clock (the game time runs by the frames, not by how
// fast they are made), gamedata/ installed and its texts read: whether
// they were.
inline bool ReadDefaultGameTexts() {
    SetGameLogSink([](const std::string&) {});
    plat::Clock::UseFake(0);
    InstallPath() = "gamedata";
    return LoadGameTexts("gamedata", false).Ok();
}

// Assembles `game` with the installed pictures, and the view where asked,
// and starts it.
inline void StartBenchGame(Game& game, bool view = false) {
    GameBuilder builder;
    if (view)
        builder.WithView();
    builder.WithPictures().Assemble(game);
    StartGame(game, 1);
}

// A generated world of `side` by `side` tiles from `seed`.
inline NewWorldOptions WorldOptions(uint32_t side, uint32_t seed) {
    NewWorldOptions options;
    options.settings.MapWidth = options.settings.MapHeight = side;
    options.seed = seed;
    return options;
}
