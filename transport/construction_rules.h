// Where new road or track may run: the tile check that decides whether a
// way of a route builder row may lie on one tile, entered along a back
// direction, and the step check that the build planner's pathfinder asks
// for every move from a tile onto its neighbour.
#pragma once

#include "gameloop/route_query_context.h"
#include "platform/zeroed_memory.h"
#include "transport/path_costs.h"
#include "transport/pathfinder.h"

#include <cstdint>
#include <vector>

class MapRouteLayers;
class World;

// Flag bits of a plan: spans over water and foreign track (1), spans under
// them (2), a route free of the start's row and column (8), whose track
// bends only where a curve piece fits; curve pieces laid on those bends (8
// and 16 together).
inline constexpr uint32_t kPlanBridges = 1;
inline constexpr uint32_t kPlanTunnels = 2;
inline constexpr uint32_t kPlanFreeRoute = 8;
inline constexpr uint32_t kPlanCurvePieces = 16;

// A bridge or tunnel that a search accepted: its length (8 plus the tiles
// between the ramps) and its rectangle, from the first ramp tile to the
// tile after the far ramp.
struct SpanSegment {
    uint32_t length = 0;
    uint32_t x0 = 0;
    uint32_t y0 = 0;
    uint32_t x1 = 0;
    uint32_t y1 = 0;
    bool Holds(uint32_t x, uint32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// What one call of a plan's search reads of each tile again and again,
// kept for the call (the map may change between calls): whether a tunnel's
// portal lies beside the tile and whether a station stands at or by it.
// Words tagged with the call's number (1-255, then all are cleared).
class BuildTileMemo {
public:
    // Begins a call on the map's tiles; what earlier calls read is gone.
    void NextCall(uint32_t width, uint32_t height);
    bool PortalBeside(uint32_t x, uint32_t y);
    bool StationAtOrBy(uint32_t x, uint32_t y);
    // Whether a bridge or tunnel piece hangs at the tile (false off the map).
    bool HoldsPiece(uint32_t x, uint32_t y);
    // Whether the tile is open ground to a plain way of the route type: a
    // plain cell of buildable land on the map with no piece, station or
    // portal at or beside it that would fix or refuse the way's directions
    // (for track, no track station's connection facing it either), and
    // that neither a build hook nor the trial (null for none) closes. The
    // route type and the trial stay the same through a call. Asked twice a
    // step, so what the call knows already is read inline.
    bool OpenGround(uint32_t x, uint32_t y, uint32_t routeType, const RouteQueryContext* trial = nullptr) {
        const size_t index = size_t(y) * width_ + x;
        if (x < width_ && index < words_.size()) {
            const uint16_t word = words_[index];
            if ((word >> 8) == call_ && (word & kOpenKnown))
                return (word & kOpen) != 0;
        }
        return ReadOpenGround(x, y, routeType, trial);
    }

    // Whether the call has read the tile as open ground already (false too
    // where it has not read it): one comparison.
    bool KnownOpen(uint32_t x, uint32_t y) const {
        return x < width_ && y < height_ && (words_[size_t(y) * width_ + x] & kOpenBits) == openWord_;
    }

private:
    bool ReadOpenGround(uint32_t x, uint32_t y, uint32_t routeType, const RouteQueryContext* trial);
    // The reads above on the map or world the caller has at hand.
    bool PieceAt(const MapRouteLayers& map, uint32_t x, uint32_t y);
    bool PortalAround(const MapRouteLayers& map, uint32_t x, uint32_t y);
    bool StationAt(World& world, uint32_t x, uint32_t y);
    bool ClosedByHooks(World& world, uint32_t x, uint32_t y, const RouteQueryContext* trial);
    static constexpr uint16_t kPortalKnown = 1, kPortal = 2, kStationKnown = 4, kStation = 8,
                              kPieceKnown = 16, kPiece = 32, kOpenKnown = 64, kOpen = 128;
    // The call's tag and the open-ground bits of a word.
    static constexpr uint16_t kOpenBits = 0xff00 | kOpenKnown | kOpen;
    uint16_t& Word(uint32_t x, uint32_t y);

    // Zero-filled as pages are touched: a call reads a small part of a
    // large map.
    plat::ZeroedArray<uint16_t> words_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint16_t call_ = 0;
    // A word of this call read as open ground, masked by kOpenBits.
    uint16_t openWord_ = 0;
    // Whether the world has build hooks, once the call has asked.
    enum class HookList : uint8_t { Unknown, Empty, Some } hooks_ = HookList::Unknown;
};

// What a search of the build planner knows of its plan.
struct BuildSearchContext {
    PathRect window;
    PathPoint start;
    PathPoint goal;
    // The route builder row of the way and its route type (1 track, 2 road).
    uint32_t wayRow = 0;
    uint32_t routeType = 0;
    uint32_t flags = 0;
    // The company that builds.
    int32_t player = 0;
    // The bridge or tunnel row of a span plan, 0 for a plain way.
    uint32_t spanRow = 0;
    // The spans a plain plan's search accepted (flags 1 or 2), and the
    // length of the last one.
    uint32_t lastSpanLength = 0;
    std::vector<SpanSegment> segments;
    // The planner's memo while one of its search calls runs, else null.
    BuildTileMemo* memo = nullptr;
    // The trial a query plans for (its stations to come, the ground it
    // keeps clear) while the query plans, else null.
    const RouteQueryContext* trial = nullptr;
};

// The layer of the other way type: road for a track plan, track for road.
inline uint32_t OtherRouteLayer(uint32_t routeType) {
    return routeType == 1 ? 2 : 1;
}
// The special track laid on the bends of a route.
inline constexpr uint8_t kCurvePieceType = 7;
// The rotation of a curve piece joining the two directions of a bend mask
// (3, 6, 12, 9 give 0 to 3), 255 for any other mask.
uint32_t CurveRotation(uint32_t curveMask);

// A direction mask with its opposite directions added.
inline uint32_t StraightThrough(uint32_t mask) {
    return (mask | ReverseDirection(uint8_t(mask))) & 15;
}

// Whether an existing piece of row existingRow may be replaced by newRow:
// either row 0, or the new row not older and keeping an overhead line.
bool CanUpgradeRouteType(uint32_t existingRow, uint32_t newRow);

// Whether the way may lie on (x, y) entered along back (0 at a plan's end
// tested alone): free buildable ground, the plan's own way, or the other
// way type crossed at right angles where both rows allow it. Without flag 8
// the tile must lie on the start's row or column. atEnd: the tile is the
// plan's start or goal, where the way may end on what fixes its directions.
bool RouteTileAllowed(uint32_t x, uint32_t y, uint32_t back, const BuildSearchContext& context,
                      bool atEnd = true);

// The directions that something on the tile leaves a new way of the route
// type (a station's track, a special track, a span the search accepted), 0
// for none; -1 when nothing fixes them. context may be null.
int32_t GetFixedWayMask(uint32_t x, uint32_t y, uint32_t routeType, const BuildSearchContext* context);
// Whether a step along back may enter or leave the tile as far as a
// building on it goes: none, or a special track whose rails run that way
// (a one-tile piece: along back) or that is a switch.
bool BuildingAllowsStep(uint32_t x, uint32_t y, uint32_t back, uint32_t routeType);
// The tile carries the other way type and none of the route type's.
bool CarriesOnlyOtherWay(uint32_t x, uint32_t y, uint32_t routeType);

// Whether a bridge of the plan may pass over the tile: water, or track
// that is not the planner's own (for road: track that no road may cross).
bool CanBridgeOver(uint32_t x, uint32_t y, const BuildSearchContext& context);
// Whether a tunnel of the plan may pass under the tile: water, buildings,
// or way that is not the planner's own, with no tunnel there yet.
bool CanTunnelUnder(uint32_t x, uint32_t y, const BuildSearchContext& context);
using SpanTileTest = bool (*)(uint32_t x, uint32_t y, const BuildSearchContext& context);
// Measures a span from (x, y) along the move opposite to back: four ramp
// tiles, the middle tiles, four ramp tiles and the tile after them. The
// length (8 plus the middle tiles) with out set to the rectangle, 0 when no
// span fits.
uint32_t MeasureSpan(uint32_t x, uint32_t y, uint32_t back, SpanTileTest middle, SpanTileTest ramp,
                     const BuildSearchContext& context, SpanSegment& out);
// The newest bridge and tunnel rows (0 when none) that end in the way row
// and are built by the year; without one, the newest that end in a ramp or
// portal row of their own and carry the way's kind of train.
void ChooseSpanRows(uint32_t wayRow, int64_t year, uint32_t& bridgeRow, uint32_t& tunnelRow);
// Whether the bridge or tunnel row may be laid for a way of the row, its
// trains crossing it: the span ends in that way, or in a ramp or portal
// piece of its own and carries the way's kind of track.
bool SpanRowServesWay(uint32_t spanRow, uint32_t wayRow);

// Open buildable land: no water, no station at or next to it (nor one the
// trial plans there), nothing hanging in its attachment slots, nothing
// built on it (nor ground the trial keeps clear).
bool IsFreeGround(uint32_t x, uint32_t y);
bool IsFreeGroundInTrial(uint32_t x, uint32_t y, const RouteQueryContext* trial);
bool IsFreeGround(World& world, uint32_t x, uint32_t y, const RouteQueryContext* trial = nullptr);
// Whether a step along back may enter or leave the tile with respect to the
// tunnels of the route type whose portals lie next to it.
bool TunnelEntranceAllowsStep(uint32_t x, uint32_t y, uint32_t back, uint32_t routeType);
// The bridge or tunnel kind of a route builder row: 0 none, 1 bridge, 2
// tunnel.
uint32_t SpanKindOf(uint32_t row);

// Tests a higher layer may register (a marked area, land closed to the
// company): true refuses the tile to new road and track, its ramps and its
// steps. Registered tests are asked in the order they were added.
using BuildTilePredicate = bool (*)(uint32_t x, uint32_t y, void* param);
void AddBuildTilePredicate(BuildTilePredicate test, void* param);
void RemoveBuildTilePredicate(BuildTilePredicate test, void* param);
void AddBuildTilePredicate(World& world, BuildTilePredicate test, void* param);
void RemoveBuildTilePredicate(World& world, BuildTilePredicate test, void* param);
// The registered tests, then the trial's closed ground (null for none).
bool IsBlockedByBuildHooks(uint32_t x, uint32_t y, const RouteQueryContext* trial = nullptr);

// The pathfinder's step check; context is a BuildSearchContext.
bool RouteStepAllowed(const PathStep& to, const PathStep* from, void* context);
