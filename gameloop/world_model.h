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

// The loop's view of the world's clock, made anew.
std::unique_ptr<LoopClock> CreateWorldModelClock(World& world);
bool WorldModelHasPlayer(World& world, uint8_t slot);
void WorldModelMapSize(const World& world, uint32_t& width, uint32_t& height);

// Ends the events, empties the world and creates the local company and the
// neutral player again.
void ResetWorldModel(World& world);
// An empty world of the map size with its two players.
void InitWorldModel(World& world, uint32_t mapWidth, uint32_t mapHeight);
// Repairs a loaded world: the house variants counted, mixed terrain blocks
// and mountains in open water mended. The derived state follows apart.
void RepairLoadedWorldModel(World& world);
// Which stations serve which buildings and towns: derived, not saved.
void RebuildWorldModelLinks(World& world);

void UpdateWorldModelPeriod(World& world);
void UpdateWorldModelMonth(World& world);
void UpdateWorldModelEvents();
void UpdateWorldModelEventsDaily();
void UpdateWorldModelPlayersMonthly(World& world);
void UpdateWorldModelTime(World& world, uint32_t t);
void UpdateWorldModelPlayers(World& world);
void UpdateWorldModelYear(World& world);
void EndWorldModelEvents();

// What the mission goals read of the world model.
uint32_t WorldModelYear(World& world);
std::optional<int64_t> WorldModelLocalMoney(World& world);
std::optional<int64_t> WorldModelLocalStatistic(World& world, uint32_t row, uint32_t column);

// The world model's saved-game sections ("WoM", objects, players, events)
// and the decorations that a construction took away, posted through the
// game's session.
void InstallWorldModelSections(Game& game);
