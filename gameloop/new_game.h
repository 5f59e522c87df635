// New game and world reset: from nothing to a started, empty game on a
// 256 x 256 map with a fresh local session, and back to an empty world.
#pragma once

#include <cstdint>
#include <string>

class Game;

inline constexpr uint32_t kNewGameMapSize = 256;
// Maps are square or oblong, even-sized, at most this many tiles a side.
inline constexpr uint32_t kLargestMapSide = 2048;

// The loop's globals to their empty state: not started, timestamps 0, no
// mission goals.
void ResetGameGlobals(Game& game);
// An empty, started world of the map size; the clock starts again.
void NewGameInit(Game& game, uint32_t mapWidth = kNewGameMapSize, uint32_t mapHeight = kNewGameMapSize);
// Empties every part of the world in the reset's order.
void ResetWorld(Game& game);
// Starts a game unless one runs: a new local session (a network session
// made for it is kept), the globals reset, the empty world, the random
// generator seeded, the session running.
void StartGame(Game& game, uint32_t seed);

// Reads the game database "config/MDConfig.gen" and the interface texts
// "config/ingame.txt" under the base folder; with reload set, both are
// emptied first. False, with a log line, when either cannot be read. The
// game data must be whole: a database that fails to read or lacks a table,
// and a "station_config.txt" or "config/city_config.txt" that is damaged or
// lacks what the tables name, fail with GameDataFault set.
bool LoadGameTexts(const std::string& baseFolder, bool reload);
// The same with a region's database at databasePath (its "Root" table is
// not applied); without reload it is read over the tables in use, so that
// the values it holds replace those (a campaign mission's own rules).
bool LoadRegionTexts(const std::string& baseFolder, const std::string& databasePath, bool reload);
// Why the last LoadGameTexts or LoadRegionTexts refused the game data, naming the file; empty
// when it did not (the interface texts alone may still have failed). A game
// that found its station layouts or town plan rules damaged when it started
// or loaded reports that here too (ReportGameDataFault).
const std::string& GameDataFault();
// Keeps why the game data a started game reads is damaged, naming the file,
// for GameDataFault until the data is read again; the game's starter says it
// (a tool that runs a world without the data need not).
void ReportGameDataFault(std::string fault);
