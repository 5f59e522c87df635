// Enlarging a station to a larger row of its kind and bringing it to the
// newest graphic set: the tests the upgrade window and the computer players
// ask, the prices, and the execution of both commands.
#pragma once

#include <cstdint>

class Game;
class Station;
class World;

struct StationUpgradeRequest {
    uint32_t stationId = 0;
    int32_t targetRow = -1;
};

// The row a station row grows to by its upgrade path (0 or 1); -1 none.
int32_t GetStationUpgradeIndex(int32_t row, uint32_t path);
// The platform limit of a station's kind at its graphic set; -1 none.
int32_t GetStationPlatformLimit(const Station& station);
// The newest graphic set of the station's kind when it is newer than the
// station's own; -1 otherwise.
int32_t GetGrafikUpdate(const Station& station);
int32_t GetGrafikUpdate(World& world, const Station& station);

// Whether the station may grow to the target row for the player: a row of
// its kind, below the platform limit when it grows by one row, and its
// larger footprint (moved away from its entrance) free but for its own
// tiles. The planned origin goes to originX and originY.
bool CanUpgradeStation(const StationUpgradeRequest& request, int32_t player, int32_t* originX = nullptr,
                       int32_t* originY = nullptr);
// What growing to the target row costs: the price difference at the
// station's graphic set and, for rail, the signals of the new platforms.
int64_t GetStationUpgradeCost(const StationUpgradeRequest& request);
// What bringing the station to a graphic set costs.
int64_t GetStationRestyleCost(const Station& station, int32_t graphicSet);

// Whether a restyled rail station rewrites its cells (1) or keeps them as
// they are until the next rebuild (0).
uint8_t& RestyleRewritesTrack();

// Makes the game's upgrade and restyle commands act on its world.
void InstallStationUpgradeCommands(Game& game);
