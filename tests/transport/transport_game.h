// The start of the transport tests' games: a game through the transport
// layer on a fake clock from 0, started with seed 1, the terrain rows of
// their maps (land that takes buildings and ways, navigable water that
// takes neither) and the bare map of land they build on.
#pragma once

#include "data/generated/terrain_tables.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "tests/shipped_data.h"
#include "world/cell_rows.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <cstdint>

inline void StartTransportGame(Game& game) {
    plat::Clock::UseFake(0);
    GameBuilder().Through(GameLayer::Transport).Assemble(game);
    StartGame(game, 1);
}

inline void DefineLand(uint32_t row) {
    TerrainRow* land = TerrainTable::GetOrCreateRow(int32_t(row));
    land->IsWater = land->IsNavigable = 0;
    land->CanBuildBuilding = land->CanBuildRoute = 1;
}

inline void DefineWater(uint32_t row) {
    TerrainRow* water = TerrainTable::GetOrCreateRow(int32_t(row));
    water->IsWater = water->IsNavigable = 1;
    water->CanBuildBuilding = water->CanBuildRoute = 0;
}

// The terrain rows the tests' maps are made of.
constexpr uint32_t kTransportLand = 1, kTransportWater = 2;

// Every cell of the map bare land again.
inline void ClearCellsToLand(WorldMap& map) {
    for (WorldCell& cell : map.GetGrid()) {
        cell = WorldCell{};
        cell.SetTerrainIndex(kTransportLand);
    }
}

// The started game's map made size x size tiles of bare land, with no map
// objects and no route rows; the land and water rows defined.
inline void ClearMapToLand(uint32_t size) {
    DefineLand(kTransportLand);
    DefineWater(kTransportWater);
    DeleteAllMapObjects();
    ResetCellRows();
    WorldMap& map = GetWorldMap();
    map.ResetState();
    map.SetMapSizeNoReset(size, size);
    ClearCellsToLand(map);
}

// The company in the slot holds this much money.
inline void SetCompanyMoney(uint8_t slot, int64_t money) {
    GetPlayer(slot)->Pay(money - GetPlayer(slot)->GetMoney(), -1, 0);
}

// Posts a command to the game and executes it.
inline void RunCommand(Game& game, const GameCommand& command) {
    ASSERT_TRUE(game.Post(command));
    game.DrainCommands();
}

// A test on a started transport game whose commands go through its
// session, on the shipped database read once for the suite.
class TransportGameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedDatabase()); }

    // The game started on a bare map of land, size x size, the company in
    // slot 0 holding the money.
    void StartOnLand(uint32_t size, int64_t money) {
        StartTransportGame(game_);
        ClearMapToLand(size);
        ASSERT_NE(GetPlayer(0), nullptr);
        SetCompanyMoney(0, money);
    }

    void Run(const GameCommand& command) { RunCommand(game_, command); }
    // Runs the command as the company in the slot.
    template <typename Command>
    void RunAs(uint8_t player, Command command) {
        command.SetPlayerId(player);
        Run(command);
    }

    Game game_;
};
