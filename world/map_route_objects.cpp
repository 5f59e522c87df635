// Route reads and edits that special tracks and span pieces over a cell
// answer for.
#include "world/map_route_objects.h"

#include "data/generated/terrain_tables.h"
#include "world/directions.h"
#include "world/object_manager.h"
#include "world/span_piece.h"
#include "world/special_track.h"

#include <algorithm>

// Runs from the cheapest test to the dearest: cell kind, object lookup, subtype, and only then the
// cast. Most methods here ask this first and fall back on the cell when it gives null.
SpecialTrackBase* MapRouteObjects::FindSpecialTrack(uint32_t x, uint32_t y) const {
    const WorldCell* cell = Grid().FindCell(x, y);
    if (!cell || cell->Kind() != kCellFootprint)
        return nullptr;
    MapObject* object = MapObjectFromId(GetFootprintBuilding(*cell));
    // The id may resolve to nothing, and other buildings stand on footprints too, so both are
    // sorted out before the cast.
    if (!object || object->GetSubtype() != kSpecialTrackSubtype)
        return nullptr;
    return dynamic_cast<SpecialTrackBase*>(object);
}

// A special track answers for layer 1 only. For other layers the result is 0, and the cell below
// is not consulted.
uint32_t MapRouteObjects::GetRouteTypeAt(uint32_t layer, uint32_t x, uint32_t y) const {
    if (const SpecialTrackBase* track = FindSpecialTrack(x, y))
        return layer == 1 ? uint32_t(track->GetRouteType()) : 0;
    const WorldCell* cell = Grid().FindCell(x, y);
    return cell ? ::GetRouteType(*cell, layer) : 0;
}

uint32_t MapRouteObjects::GetTileNodeId(uint32_t x, uint32_t y) const {
    if (const SpecialTrackBase* track = FindSpecialTrack(x, y))
        return track->GetNodeId(int32_t(x), int32_t(y));
    const WorldCell* cell = Grid().FindCell(x, y);
    return cell ? ::GetTileNodeId(*cell) : 0;
}

// Chooses between track and cell just as GetTileNodeId does, so that a value written here is read
// back from the same place. Off the map nothing is written.
void MapRouteObjects::SetTileNodeId(uint32_t x, uint32_t y, uint32_t v) {
    if (SpecialTrackBase* track = FindSpecialTrack(x, y))
        track->SetNodeId(int32_t(x), int32_t(y), v);
    else if (WorldCell* cell = Grid().FindCell(x, y))
        ::SetTileNodeId(*cell, v);
}

// Only source 0 is redirected to a special track; with another source the cell is read even where
// such a track stands. SetRouteSlotValue has to keep the same split.
uint32_t MapRouteObjects::GetRouteSlotValue(uint32_t x, uint32_t y, uint32_t i, uint32_t source,
                                            uint32_t mask) const {
    if (source == 0)
        if (const SpecialTrackBase* track = FindSpecialTrack(x, y))
            return track->GetCellSlot(int32_t(x), int32_t(y), i, mask);
    const WorldCell* cell = Grid().FindCell(x, y);
    return cell ? ::GetRouteSlotValue(*cell, i, source, mask) : 0;
}

void MapRouteObjects::SetRouteSlotValue(uint32_t x, uint32_t y, uint32_t i, uint32_t v, uint32_t source,
                                        uint32_t mask) {
    SpecialTrackBase* track = source == 0 ? FindSpecialTrack(x, y) : nullptr;
    if (track)
        track->SetCellSlot(int32_t(x), int32_t(y), i, v, mask);
    else if (WorldCell* cell = Grid().FindCell(x, y))
        ::SetRouteSlotValue(*cell, i, v, source, mask);
}

// Asks for the owner of each direction the tile really has: a mask of 5 checks bits 1 and 4. A
// tile without track passes, as no direction can object.
bool MapRouteObjects::IsTrackOwnedBy(uint32_t x, uint32_t y, int32_t player, bool ignoreSpecialTrack) const {
    const uint32_t track = Layers().GetTrackDirections(x, y);
    for (uint32_t d = 1; d <= 8; d <<= 1) {
        if ((track & d) == 0)
            continue;
        const int32_t owner = GetTrackOwner(x, y, d, ignoreSpecialTrack);
        if (owner >= 0 && owner != player)
            return false;
    }
    return true;
}

// GetTrackOwner comes here once its short path over the route row cannot answer. When special
// tracks are to be ignored, or none stands here, the cell's own reading is returned.
int32_t MapRouteObjects::GetTrackOwnerOfObjects(uint32_t x, uint32_t y, uint32_t mask,
                                                bool ignoreSpecialTrack) const {
    const WorldCell* cell = Grid().FindCell(x, y);
    if (!cell)
        return -1;
    if (!ignoreSpecialTrack)
        if (const SpecialTrackBase* track = FindSpecialTrack(x, y))
            return track->GetEdgeHeight(mask);
    return ::GetEdgeHeight(*cell, mask);
}

bool MapRouteObjects::IsNextToCurvePiece(uint32_t x, uint32_t y) const {
    constexpr int32_t kCurvePiece = 7; // a row of the special track table
    for (uint32_t d = 0; d < 4; ++d) {
        // Unsigned arithmetic wraps at the border: a step of -1 from x = 0 gives 4294967295, which
        // lies outside the map, so the lookup finds no track.
        uint32_t nx = x + uint32_t(kDirections[d].dx), ny = y + uint32_t(kDirections[d].dy);
        const SpecialTrackBase* track = FindSpecialTrack(nx, ny);
        if (track && track->GetType() == kCurvePiece)
            return true;
    }
    return false;
}

// The tile itself must be a route cell, but the tunnel piece is looked for on its four neighbours,
// in both of their slots.
bool MapRouteObjects::TouchesTunnelEntrance(uint32_t x, uint32_t y) const {
    const WorldCell* cell = Grid().FindCell(x, y);
    if (!cell || cell->Kind() != kCellRoute)
        return false;
    for (uint32_t d = 0; d < 4; ++d) {
        uint32_t nx = x + uint32_t(kDirections[d].dx), ny = y + uint32_t(kDirections[d].dy);
        const WorldCell* neighbour = Grid().FindCell(nx, ny);
        if (!neighbour)
            continue;
        for (uint32_t slot = 0; slot < 2; ++slot) {
            auto* piece = dynamic_cast<const SpanPiece*>(MapObjectFromId(GetSlotObject(*neighbour, slot)));
            // Being a tunnel piece is not enough: the entrance has to be on this very neighbour
            // tile.
            if (piece && piece->IsTunnel() && piece->IsTunnelEntranceAt(int32_t(nx), int32_t(ny)))
                return true;
        }
    }
    return false;
}

// Two cases: without a road, the tile must be free of tunnels and buildings; with one, the new way
// must cross it at a right angle. Terrain has the last word in both.
bool MapRouteObjects::CanPlaceRouteTile(uint32_t x, uint32_t y, uint32_t straight) const {
    const WorldCell* cell = Grid().FindCell(x, y);
    if (!cell)
        return false;
    const TerrainRow* terrain = TerrainTable::Find(int32_t(cell->TerrainIndex()));
    bool canBuild = terrain && terrain->CanBuildRoute;
    uint32_t road = ::GetRouteDirections(*cell, 2);
    if (road == 0) {
        for (uint32_t slot = 0; slot < 2; ++slot) {
            auto* piece = dynamic_cast<const SpanPiece*>(MapObjectFromId(GetSlotObject(*cell, slot)));
            if (piece && piece->IsTunnel())
                return false;
        }
        if (cell->Kind() == kCellFootprint)
            return false;
        return canBuild;
    }
    // 5 joins bits 1 and 4, 10 joins bits 2 and 8: the two straight roads. Bends, ends and
    // junctions such as 7 cannot be crossed.
    if (road != 5 && road != 10)
        return false;
    // The new way has to use exactly the two free sides: for road 5 that is 5 ^ 15 = 10, for road
    // 10 it is 5.
    if (straight != (road ^ 15))
        return false;
    return canBuild;
}

bool MapRouteObjects::IsStraightSpanInsideMap(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    const MapGrid& grid = Grid();
    if (!grid.InMap(x0, y0) || !grid.InMap(x1, y1))
        return false;
    // Ends that differ in both coordinates form a diagonal, which is no straight span.
    if (x0 != x1 && y0 != y1)
        return false;
    // The border tests below take the first corner as the lower one, so the ends are put in order
    // first.
    MapGrid::OrderCorners(x0, y0, x1, y1);
    // One tile must remain beyond each end along the span: on a map 100 wide, x may run from 1 to
    // 98. Across the span there is no such margin, and a single tile passes without one.
    if (x0 != x1)
        return x0 > 0 && x1 < grid.GetWidth() - 1;
    if (y0 != y1)
        return y0 > 0 && y1 < grid.GetHeight() - 1;
    return true;
}
