// The route planner's shared tile helpers: the bits of a route row, a
// layer's directions, crossing tiles and the spans of tunnels and bridges,
// read by both the graph build and the searches.
#pragma once

#include "transport/route_planner.h"
#include "transport/special_track.h"
#include "world/directions.h"
#include "world/world_map.h"

#include <bit>
#include <cstdint>
#include <cstdlib>

namespace route_planner_bits {

inline constexpr uint32_t kNoRoute = 0;

inline uint32_t LayerOf(uint32_t mode) {
    return mode == kRouteModeRoad ? 2 : 1;
}

inline bool HasLayer(uint32_t sub, uint32_t mode) {
    if (mode == kRouteModeRoad)
        return sub == 2 || sub == 3 || sub == 8;
    return sub == 1 || sub == 3;
}

inline uint32_t DirIndex(uint32_t mask) {
    return uint32_t(std::countr_zero(mask & 15));
}

inline uint32_t Opposite(uint32_t d) {
    return (d + 2) & 3;
}

// A table rather than std::popcount, which without a popcount instruction
// is a library call on every tile of a graph build.
inline uint32_t NibbleDirections(uint32_t nibble) {
    static constexpr uint8_t kCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    return kCount[nibble & 15];
}

// Notes of a graph build per tile besides the usable directions (bits 0-3).
constexpr uint8_t kWalkNode = 16;
constexpr uint8_t kWalkCrossing = 32;
// A tile holding a piece of a tunnel or bridge, where a walk asks the
// piece for the way on.
constexpr uint8_t kWalkSpan = 64;

// The turns a node allows (bit side * 4 + d), for a tile of the given track
// directions: on a four-way tile and a straight piece only straight on,
// anywhere else every turn but back out (RouteStepPenalty's rule).
inline uint16_t TurnsOf(uint32_t trackDirections) {
    uint16_t turns = 0;
    const bool straightOnly = trackDirections == 15 || trackDirections == 5 || trackDirections == 10;
    for (uint32_t a = 0; a < 4; ++a)
        for (uint32_t d = 0; d < 4; ++d)
            if (a != d && (!straightOnly || d == Opposite(a)))
                turns = uint16_t(turns | (1u << (a * 4 + d)));
    return turns;
}

// The bits of a tile's route row, false on any other tile.
inline bool RouteBits(const MapGrid& map, uint32_t x, uint32_t y, uint32_t& bits) {
    const WorldCell* cell = map.FindCell(x, y);
    if (!cell || cell->Kind() != kCellRoute || cell->RowBits() >= map.Rows().route.Size())
        return false;
    bits = map.Rows().route[cell->RowBits()].bits;
    return true;
}

// Whether the mode's layer of a route row is under construction (flag A).
inline bool UnderConstruction(uint32_t bits, uint32_t mode) {
    return ((bits >> (mode == kRouteModeRoad ? 28 : 29)) & 1) != 0;
}

inline uint32_t LayerDirections(uint32_t bits, uint32_t mode) {
    return (bits >> (mode == kRouteModeRoad ? 14 : 18)) & 15;
}

// The special track piece under a tile, if any.
inline const SpecialTrack* TrackPieceAt(const MapRouteObjects& map, uint32_t x, uint32_t y) {
    return dynamic_cast<const SpecialTrack*>(map.FindSpecialTrack(x, y));
}

// A tile of crossing ways that a train passes without a choice: a level
// crossing of track and road (straight on), or a piece's tile of three or
// four sides each of which leads on by one way (a crossing, two curves).
inline bool StraightOnlyTile(const WorldMap& map, uint32_t x, uint32_t y) {
    if (map.IsTrackRoadCrossing(x, y))
        return true;
    const SpecialTrack* piece = TrackPieceAt(map, x, y);
    return piece && !piece->IsSwitch() && std::popcount(piece->GetRouteMask(int32_t(x), int32_t(y))) >= 3 &&
           piece->OneExitPerSide(int32_t(x), int32_t(y));
}

// Where a train heading cd goes on over a tile of crossing ways with the
// usable mask: straight on over a level crossing, along the way it entered
// by over a piece.
inline uint32_t CrossingOnward(const MapRouteObjects& map, uint32_t x, uint32_t y, uint32_t mask,
                               uint32_t cd) {
    if (const SpecialTrack* piece = TrackPieceAt(map, x, y))
        return piece->ExitsFrom(int32_t(x), int32_t(y), Opposite(cd)) & mask;
    return mask & DirectionMask(cd);
}

// The node number kept on a tile: a route cell's own field read directly,
// a special track's through the map.
inline uint32_t TileNodeId(const MapRouteObjects& map, uint32_t x, uint32_t y) {
    const MapGrid& grid = map.Grid();
    const WorldCell* cell = grid.FindCell(x, y);
    if (!cell)
        return 0;
    if (cell->Kind() == kCellRoute)
        return cell->RowBits() < grid.Rows().route.Size() ? grid.Rows().route[cell->RowBits()].nodeId : 0;
    return map.GetTileNodeId(x, y);
}

// The far end of the tunnel or bridge a step from (x, y) in direction d
// goes into; false where it goes into neither.
inline bool SpanFarEnd(uint32_t x, uint32_t y, uint32_t d, uint32_t& endX, uint32_t& endY) {
    return TunnelFarEnd(x, y, d, endX, endY) || BridgeFarEnd(x, y, d, endX, endY);
}

// The tiles a step from (x, y) in direction d passes under ground or over
// a bridge: the length of the tunnel or bridge it goes into less its first
// tile, else 0.
inline uint32_t SpanLengthAlong(uint32_t x, uint32_t y, uint32_t d) {
    uint32_t endX = 0, endY = 0;
    if (!SpanFarEnd(x, y, d, endX, endY))
        return 0;
    return uint32_t(std::abs(int64_t(endX) - int64_t(x)) + std::abs(int64_t(endY) - int64_t(y)));
}

// Whether the tile's slots hold a piece: only such a tile may be a
// tunnel's mouth or a bridge's end, so that elsewhere the span lookups
// answer nothing.
inline bool TileHoldsPieces(const MapRouteLayers& map, uint32_t x, uint32_t y) {
    return map.GetLayer1Object(x, y) != 0 || map.GetLayer2Object(x, y) != 0;
}

// A walk's step from (x, y) in direction d, to the next tile: what
// NextTileAlong answers, with the tiles a tunnel or bridge passes under or
// over (SpanLengthAlong) in `passed`. `pieces` is TileHoldsPieces of the
// tile: without them the step is a plain one.
inline bool StepAlong(const WorldMap& map, bool pieces, uint32_t& x, uint32_t& y, uint32_t d,
                      uint32_t& passed) {
    if (pieces) {
        passed = SpanLengthAlong(x, y, d);
        return NextTileAlong(x, y, d, x, y);
    }
    passed = 0;
    x += uint32_t(kDirections[d & 3].dx);
    y += uint32_t(kDirections[d & 3].dy);
    return map.InMap(x, y);
}

} // namespace route_planner_bits
