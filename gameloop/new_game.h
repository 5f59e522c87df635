// New game and world reset: from nothing to a started, empty game on a
// 256 x 256 map with a fresh local session, and back to an empty world.
#pragma once

#include "data/load_result.h"

#include <cstdint>
#include <string>
#include <utility>

class Game;

inline constexpr uint32_t kNewGameMapSize = 256;
// Maps are square or oblong, even-sized, at most this many tiles a side.
inline constexpr uint32_t kLargestMapSide = 2048;

// The loop's globals to their empty state: not started, timestamps 0, no
// mission goals.
void ResetGameGlobals(Game& game);
// An empty, started world of the map size; the clock starts again.
// Refused, with the reason naming the file, when the game data the world
// reads for it (the station layouts, the town plan rules) cannot be read
// or is damaged: the world stands, but no game should run on it.
LoadResult NewGameInit(Game& game, uint32_t mapWidth = kNewGameMapSize, uint32_t mapHeight = kNewGameMapSize);
// Empties every part of the world in the reset's order.
void ResetWorld(Game& game);
// Starts a game unless one runs: a new local session (a network session
// made for it is kept), the globals reset, the empty world, the random
// generator seeded, the session running. Refused as NewGameInit is; done
// when a game already runs.
LoadResult StartGame(Game& game, uint32_t seed);

// The game data read: refused, with the reason naming the file, when the
// game database or the interface texts cannot be used. DataDamaged tells a
// refused game database (one that fails to read or lacks a table), which
// no game runs on, from interface texts that alone failed.
class GameDataResult : public LoadResult {
public:
    GameDataResult() = default;
    GameDataResult(LoadResult result, bool dataDamaged)
        : LoadResult(std::move(result)), dataDamaged_(dataDamaged) {}
    bool DataDamaged() const { return dataDamaged_; }

private:
    bool dataDamaged_ = false;
};

// Reads the game database "config/MDConfig.gen" and the interface texts
// "config/ingame.txt" under the base folder; with reload set, both are
// emptied first. Refused when either cannot be read; the caller says why.
GameDataResult LoadGameTexts(const std::string& baseFolder, bool reload);
// The same with a region's database at databasePath (its "Root" table is
// not applied); without reload it is read over the tables in use, so that
// the values it holds replace those (a campaign mission's own rules).
GameDataResult LoadRegionTexts(const std::string& baseFolder, const std::string& databasePath, bool reload);
// The result as given, its reason written to the game log when refused: for
// callers whose log is where a refused load is said.
GameDataResult LoggedRefusal(GameDataResult result);
