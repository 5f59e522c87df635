// The world model's part of a game: the world's clock drives the loop, its
// players fill the company slots and answer the mission goals, and the
// world's sections, resets and periodic updates are its own. The game
// builder runs these steps among those of the layers above, in its order.
#pragma once

#include "gameloop/game.h"
#include "gameloop/loop_clock.h"

#include <cstdint>
#include <memory>
#include <optional>

// The loop's view of the current world's clock, made anew.
std::unique_ptr<LoopClock> CreateWorldModelClock();
bool WorldModelHasPlayer(uint8_t slot);
void WorldModelMapSize(uint32_t& width, uint32_t& height);

// Ends the events, empties the world and creates the local company and the
// neutral player again.
void ResetWorldModel();
// An empty world of the map size with its two players.
void InitWorldModel(uint32_t mapWidth, uint32_t mapHeight);
// Repairs a loaded world: the house variants counted, mixed terrain blocks
// and mountains in open water mended. The derived state follows apart.
void RepairLoadedWorldModel();
// Which stations serve which buildings and towns: derived, not saved.
void RebuildWorldModelLinks();

void UpdateWorldModelPeriod();
void UpdateWorldModelMonth();
void UpdateWorldModelEvents();
void UpdateWorldModelEventsDaily();
void UpdateWorldModelPlayersMonthly();
void UpdateWorldModelTime(uint32_t t);
void UpdateWorldModelPlayers();
void UpdateWorldModelYear();
void EndWorldModelEvents();

// What the mission goals read of the world model.
uint32_t WorldModelYear();
std::optional<int64_t> WorldModelLocalMoney();
std::optional<int64_t> WorldModelLocalStatistic(uint32_t row, uint32_t column);

// The world model's saved-game sections ("WoM", objects, players, events)
// and the decorations that a construction took away, posted through the
// game's session.
void InstallWorldModelSections(Game& game);
