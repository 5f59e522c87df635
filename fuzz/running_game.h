// The running game of the saved-game targets: made once per process, as
// the player's game serves every load, on a small map that keeps each load
// and save short, with a mission goal so that its section holds one. It is
// assembled through the towns, so that the schedule, town, route planner,
// factory and signal sections have their readers. Its own save is kept to
// check a failed load against and to load back after a successful one.
#pragma once

#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"

#include <cstdint>
#include <vector>

namespace fuzz_game {

inline void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

struct RunningGame {
    Game game;
    std::vector<uint8_t> image;

    RunningGame() {
        GameBuilder().Through(GameLayer::Towns).Assemble(game);
        StartGame(game, 77);
        NewGameInit(game, 16, 16);
        game.Goals().Add({GoalState::Open, GoalKind::Money, 5});
        Check(SaveGameToMemory(game, image));
    }

    // After a load: a successful one is undone by loading the game's own
    // save back; a failed one must have left the game exactly as it was.
    void AfterLoad(bool loaded) {
        if (loaded) {
            Check(LoadGameFromMemory(game, image).Ok());
            return;
        }
        std::vector<uint8_t> after;
        Check(SaveGameToMemory(game, after));
        Check(after == image);
    }
};

// Never destroyed: the world it holds current is thread-local state that
// the process's exit may end first.
inline RunningGame& Running() {
    static RunningGame& running = *new RunningGame;
    return running;
}

} // namespace fuzz_game
