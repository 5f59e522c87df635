// The station placement tool of the construction dialogs and the computer
// players: where a station of a row may stand, tested tile by tile per
// transport mode, with the money that clearing its place costs, and the
// search for a harbour spot near a clicked cell.
#pragma once

#include <cstdint>
#include <functional>

class World;

// The tool's state: the planned origin, the rotation index (0 to 3), the
// Station row, and what the last test found.
struct StationTool {
    uint32_t x = 0;
    uint32_t y = 0;
    uint8_t rotation = 0;
    uint32_t row = 0;
    uint32_t placeable = 0;
    // Money for the buildings that must be cleared, summed by the tests.
    uint32_t clearingCost = 0;
};

class Station;

// The station on a tile: on its ways, its water or its buildings; null for
// none.
Station* StationOnTile(int32_t x, int32_t y);
Station* StationOnTile(World& world, int32_t x, int32_t y);
// The station a click on the tile means: the one on it, else the one whose
// ground holds it (a harbour's shed and the land beside it name no station).
Station* StationCoveringTile(int32_t x, int32_t y);
Station* StationCoveringTile(World& world, int32_t x, int32_t y);

// The tool of the construction dialogs, kept for the whole game.
StationTool& GetStationTool();
StationTool& GetStationTool(World& world);

// A rectangle of the station's layout at the place: its corner, extent and
// turned direction mask.
using StationAreaVisitor = std::function<bool(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t mask)>;
// A graphic part of the layout: its class, frame and tile.
using StationPartVisitor = std::function<bool(int32_t type, int32_t frame, int32_t x, int32_t y)>;

// Walks the footprint of a station of the row placed at (x, y) with the
// rotation bit: its areas, its loading areas (a rail platform widened by
// the track piece beyond each end, unless !runEnds), its points as single
// tiles, then its graphic parts. False as soon as a visitor refuses. Unless
// skipSignalCost, a rail station adds the signals of its platforms to
// signalCost.
bool VisitStationTiles(int32_t x, int32_t y, int32_t row, uint32_t rotationBit,
                       const StationPartVisitor& parts, const StationAreaVisitor& areas, bool skipSignalCost,
                       int64_t* signalCost, bool runEnds = true);

// The rule for track already under a rail station: one RouteBuilder row
// for the whole station, or rows that may both cross. stationRow is the row
// met first (0 before any); false when the tile's row cannot join it.
bool StationTrackRowFits(uint32_t& stationRow, uint32_t tileRow);

// The rules of the kind's mode for a station at (x, y) with the rotation
// bit for the player, tile by tile over its whole footprint: clear ground,
// no way across it or track of others, no other station on it, and for a
// water station berths that ships can reach from open water; cost gains
// what the tiles' clearing costs. The build command's test runs it too, so
// that the tool offers what the command builds. Only the tool asks it of a
// rail platform's ends (runEnds): it offers a station whose ends are clear,
// while the command builds one whatever lies there and leaves another's
// track or station at an end as it is.
bool StationModeFits(int32_t kind, uint32_t rotationBit, int32_t x, int32_t y, int32_t player, bool runEnds,
                     int64_t& cost);

// Whether the station build the tool posts would be accepted at the tool's
// place (the game asks its build command; the layer below runs the
// command's own test).
using StationBuildTest = std::function<bool(const StationTool& tool)>;

// The tool's test at its place for the player: its own walk of the row's
// mode (which alone asks a rail platform's ends, and sums the clearing
// cost), then buildAccepts. Sets placeable and the clearing cost.
bool FitStationTool(StationTool& tool, int32_t player, const StationBuildTest& buildAccepts);
bool FitStationTool(World& world, StationTool& tool, int32_t player, const StationBuildTest& buildAccepts);

// That test with the build command's own test of the place.
bool CanPlaceStation(StationTool& tool, int32_t player);

// What keeps a road station from its place, as the player is told: its
// ground must be clear land, off every way and apart from other stations.
enum class RoadStopObstacle : uint8_t {
    None,
    MapEdge,
    Road,
    Track,
    Water,
    // A building that may not be cleared, or ground that takes none.
    Ground,
    Station,
    TunnelEntrance,
};
// The first obstacle on the footprint of a road station of the row at
// (x, y) with the rotation bit, in the order the placement test meets them;
// None where the ground is clear (another rule may still refuse).
RoadStopObstacle FindRoadStopObstacle(int32_t kind, uint32_t rotationBit, int32_t x, int32_t y);
RoadStopObstacle FindRoadStopObstacle(World& world, int32_t kind, uint32_t rotationBit, int32_t x, int32_t y);

// Tries the cells up to four squares around (x, y), column by column, each
// with the four rotations from the tool's own: the first harbour place that
// fits (FitStationTool with buildAccepts; CanPlaceStation without) is left
// in the tool. Nothing fits: the tool keeps its place, false.
bool FindWaterStationSpot(StationTool& tool, int32_t x, int32_t y, int32_t player,
                          const StationBuildTest& buildAccepts = nullptr);
bool FindWaterStationSpot(World& world, StationTool& tool, int32_t x, int32_t y, int32_t player,
                          const StationBuildTest& buildAccepts = nullptr);

// The price of the tool's station at its row's current graphic set and the
// clearing cost.
int64_t StationToolCost(const StationTool& tool);
int64_t StationToolCost(World& world, const StationTool& tool);

// The rotation count of a row, at least 1.
uint32_t StationRotationCount(int32_t row);
