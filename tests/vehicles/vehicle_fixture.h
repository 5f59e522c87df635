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
#include <functional>
#include <string>
#include <utility>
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
    // Runs frame by frame until done() or the frames are used up.
    bool RunUntil(uint32_t frames, const std::function<bool()>& done) {
        for (uint32_t i = 0; i < frames; ++i) {
            if (done())
                return true;
            RunFrames(1);
        }
        return done();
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

// What a save-and-go-on check looks at besides the end: the game after its
// first run, the loaded game before it runs again, and whether a load and
// a save give the saved bytes back.
struct GoesOnChecks {
    std::function<void()> afterFirstRun;
    std::function<void()> afterLoad;
    bool resavesAlike = false;

    static GoesOnChecks ResavingAlike() { return {nullptr, nullptr, true}; }
    static GoesOnChecks AfterFirstRun(std::function<void()> check) {
        return {std::move(check), nullptr, false};
    }
    static GoesOnChecks AfterLoad(std::function<void()> check) { return {nullptr, std::move(check), false}; }
};

// Saves the game, runs it on, loads the save and runs the same again: the
// world must end alike both times.
template <typename Run>
void ExpectGoesOnAsUnsaved(Game& game, Run&& run, const GoesOnChecks& checks = {}) {
    std::vector<uint8_t> half, whole, continued;
    ASSERT_TRUE(SaveGameToMemory(game, half));
    run();
    if (checks.afterFirstRun)
        checks.afterFirstRun();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    ASSERT_TRUE(SaveGameToMemory(game, whole));
    ASSERT_TRUE(LoadGameFromMemory(game, half));
    if (checks.resavesAlike) {
        std::vector<uint8_t> again;
        ASSERT_TRUE(SaveGameToMemory(game, again));
        EXPECT_EQ(again, half) << "a load and a save changed the game";
    }
    if (checks.afterLoad)
        checks.afterLoad();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    run();
    ASSERT_TRUE(SaveGameToMemory(game, continued));
    EXPECT_EQ(SavedGameHash(continued), SavedGameHash(whole));
}

struct VehicleGameTest : testing::Test, VehicleTestGame {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }

    explicit VehicleGameTest(uint32_t mapSize = 64) : VehicleTestGame(mapSize) {}
};
