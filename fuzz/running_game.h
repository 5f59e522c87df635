// The games of the saved-game targets. The running game: made once per
// process, as the player's game serves every load, on a small map that
// keeps each load and save short, with a mission goal so that its section
// holds one. It is assembled through the towns, so that the schedule,
// town, route planner, factory and signal sections have their readers. Its
// own save is kept to check a failed load against and to load back after a
// successful one. Also a new whole game for the chunk targets, and the
// input loaded as it is and with its checksum made to fit.
#pragma once

#include "check.h"
#include "files/crc32.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "platform/endian.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace fuzz_game {

// A whole game begun with seed 5 on a 48 by 48 map, with the game's log
// quiet and the clock fake.
struct NewGame {
    Game game;
    NewGame() {
        SetGameLogSink([](const std::string&) {});
        plat::Clock::UseFake(0);
        GameBuilder().Assemble(game);
        StartGame(game, 5);
        NewGameInit(game, 48, 48);
    }
};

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

// Gives the input to `load` as it is and, where its header names where the
// sections start, again with the checksum behind the header's text made to
// fit them, so that the sections' loaders see damaged content. The game
// clock stands still between the saves before and after a load, as it
// does in a headless game; on the real clock their times would differ by
// however long the load took.
inline void LoadAsIsAndFitted(const uint8_t* data, size_t size,
                              const std::function<void(const std::vector<uint8_t>&)>& load) {
    static bool setUp = (SetGameLogSink([](const std::string&) {}), plat::Clock::UseFake(0), true);
    (void)setUp;
    std::vector<uint8_t> bytes(data, data + size);
    load(bytes);
    if (bytes.size() >= 8) {
        uint32_t head = plat::LoadLE32(bytes.data() + 4);
        if (head >= 16 && head <= bytes.size()) {
            plat::StoreLE32(bytes.data() + head - 4, Crc32(std::span<const uint8_t>(bytes).subspan(head)));
            load(bytes);
        }
    }
}

} // namespace fuzz_game
