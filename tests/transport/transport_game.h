// The start of the transport tests' games: a game through the transport
// layer on a fake clock from 0, started with seed 1, and the terrain rows
// of their maps (land that takes buildings and ways, navigable water that
// takes neither).
#pragma once

#include "data/generated/terrain_tables.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"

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
