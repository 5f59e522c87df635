// The world most vehicle tests start from: the shipped database and station
// layouts, and a game started with a fake clock on a small empty map, its
// vehicles and (when asked) stations installed.
#pragma once

#include "data/database.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "tests/shipped_layouts.h"
#include "tests/vehicles/vehicle_setup.h"
#include "vehicles/vehicle_motion.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Reads the shipped database and station layouts into the process-wide
// tables.
inline void LoadShippedVehicleData() {
    ASSERT_TRUE(LoadShippedGameData());
}

// A started game of its own on a mapSize square map.
struct VehicleTestGame {
    explicit VehicleTestGame(uint32_t mapSize = 64) {
        plat::Clock::UseFake(0);
        GameBuilder().Through(GameLayer::Vehicles).Assemble(game);
        StartGame(game, 9);
        GetWorldMap().SetMapSizeNoReset(mapSize, mapSize);
    }
    ~VehicleTestGame() {
        SetStopServiceHook(nullptr);
        DeleteAllMapObjects();
    }
    VehicleTestGame(const VehicleTestGame&) = delete;
    VehicleTestGame& operator=(const VehicleTestGame&) = delete;

    // Gives player 0 the money.
    static void Fund(int64_t amount = 1000000) {
        if (Player* player = GetPlayer(0))
            player->Pay(amount, -1, 0);
    }

    Vehicle* Buy(int32_t type) { return BuyTestVehicle(game, type); }
    bool Schedule(Vehicle& vehicle, const std::vector<Station*>& stops,
                  const std::vector<std::vector<int32_t>>& products = {}) {
        return ScheduleTestVehicle(game, vehicle, stops, products);
    }
    // Frames of 25 ms, each with its step.
    void RunFrames(uint32_t frames) {
        for (uint32_t i = 0; i < frames; ++i) {
            game.AdvanceFrame(25);
            game.Step();
        }
    }

    Game game;
};

// A test with the shipped data read once per suite and a fresh game each.
// The world hash of a saved game's bytes; a failure to read them fails the
// test.
inline uint32_t SavedGameHash(const std::vector<uint8_t>& bytes) {
    uint32_t h = 0;
    std::string reason;
    EXPECT_TRUE(HashSavedGame(bytes, h, reason)) << reason;
    return h;
}

// Saves the game, runs it on, loads the save and runs the same again: the
// world must end alike both times.
template <typename Run>
void ExpectGoesOnAsUnsaved(Game& game, Run&& run) {
    std::vector<uint8_t> half, whole, continued;
    ASSERT_TRUE(SaveGameToMemory(game, half));
    run();
    ASSERT_TRUE(SaveGameToMemory(game, whole));
    ASSERT_TRUE(LoadGameFromMemory(game, half));
    run();
    ASSERT_TRUE(SaveGameToMemory(game, continued));
    EXPECT_EQ(SavedGameHash(continued), SavedGameHash(whole));
}

struct VehicleGameTest : testing::Test, VehicleTestGame {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }

    explicit VehicleGameTest(uint32_t mapSize = 64) : VehicleTestGame(mapSize) {}
};
