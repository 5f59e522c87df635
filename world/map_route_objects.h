// The route data that objects standing over the tile map's cells keep or
// answer for: special tracks (their route type, node ids, slots and edge
// heights), the way's owner by direction, node ids and slot values, and the
// checks that look at bridge and tunnel pieces. A part of the map beside its
// grid (see map_grid.h) that reads the route layers; reads keep no state, so
// that a search may run them beside other readers.
#pragma once

#include "world/map_grid.h"

#include <cstdint>

class MapRouteLayers;
class SpecialTrackBase;

class MapRouteObjects {
public:
    // The grid the part stands on.
    inline MapGrid& Grid();
    inline const MapGrid& Grid() const;

    // The special track standing on the tile, or null.
    SpecialTrackBase* FindSpecialTrack(uint32_t x, uint32_t y) const;
    bool IsSpecialTrackAt(uint32_t x, uint32_t y) const { return FindSpecialTrack(x, y) != nullptr; }
    uint32_t GetRouteTypeAt(uint32_t layer, uint32_t x, uint32_t y) const;
    uint32_t GetTileNodeId(uint32_t x, uint32_t y) const;
    void SetTileNodeId(uint32_t x, uint32_t y, uint32_t v);
    uint32_t GetRouteSlotValue(uint32_t x, uint32_t y, uint32_t i, uint32_t source, uint32_t mask) const;
    void SetRouteSlotValue(uint32_t x, uint32_t y, uint32_t i, uint32_t v, uint32_t source, uint32_t mask);
    // The player slot owning the way of one direction mask, -1 for nobody.
    // A bridge or ramp piece or a special track on the cell answers with its
    // own edge height instead (SpanPiece / SpecialTrackBase::GetEdgeHeight).
    inline int32_t GetTrackOwner(uint32_t x, uint32_t y, uint32_t mask, bool ignoreSpecialTrack) const;
    // Whether every track direction of the tile is the player's or nobody's
    // (a negative reading).
    bool IsTrackOwnedBy(uint32_t x, uint32_t y, int32_t player, bool ignoreSpecialTrack) const;
    // Whether one of the four straight neighbours holds a curve piece.
    bool IsNextToCurvePiece(uint32_t x, uint32_t y) const;
    bool TouchesTunnelEntrance(uint32_t x, uint32_t y) const;
    // Whether a route tile may be laid: a way of the given straight
    // directions may cross a straight road.
    bool CanPlaceRouteTile(uint32_t x, uint32_t y, uint32_t straight) const;
    bool IsStraightSpanInsideMap(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const;

private:
    inline const MapRouteLayers& Layers() const;
    // GetTrackOwner where a piece or a special track may answer.
    int32_t GetTrackOwnerOfObjects(uint32_t x, uint32_t y, uint32_t mask, bool ignoreSpecialTrack) const;

    MD_MAP_PART(MapRouteObjects);
};

int32_t MapRouteObjects::GetTrackOwner(uint32_t x, uint32_t y, uint32_t mask, bool ignoreSpecialTrack) const {
    const MapGrid& grid = Grid();
    if (!grid.InMap(x, y))
        return -1;
    const WorldCell& cell = *grid.CellAt(x, y);
    const uint32_t kind = cell.Kind();
    if (kind == kCellRoute) {
        const CellRowPool<RouteCell>& routes = grid.Rows().route;
        if (cell.RowBits() >= routes.Size())
            return -1;
        const RouteCell& row = routes[cell.RowBits()];
        // Without an attached piece the route row answers alone.
        if (row.slot[0] == 0 && row.slot[1] == 0) {
            const uint32_t sub = row.bits & 15;
            const int edge = mask == 1 ? 0 : mask == 2 ? 1 : mask == 4 ? 2 : mask == 8 ? 3 : -1;
            if (sub < 1 || sub > 3 || edge < 0)
                return -1;
            const int32_t v = (row.edgeHeights >> (4 * edge)) & 15;
            return v >= 8 ? v - 16 : v;
        }
    } else if (kind == kCellDecoration || kind >= kCellKindCount || cell.RowBits() == 0) {
        // Nowhere to hold a piece, or no row that holds one.
        return -1;
    }
    return GetTrackOwnerOfObjects(x, y, mask, ignoreSpecialTrack);
}

// The parts' accessors are defined with the map.
#include "world/world_map.h"
