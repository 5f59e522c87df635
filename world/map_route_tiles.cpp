// Route tiles on the tile map: laying and clearing track and road cells,
// town roads, keeping neighbouring route directions consistent, bridge and
// tunnel spans over tiles.
#include "world/map_route_tiles.h"

#include "data/generated/route_tables.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/span_piece.h"
#include "world/world_services.h"

#include <algorithm>

namespace {

// The station lookup is an optional hook; while it is not set, every tile reads as having no
// station.
MapObject* StationAt(uint32_t x, uint32_t y) {
    return Services().stationAtTile ? Services().stationAtTile(x, y) : nullptr;
}

// Without the hook the mask is 0, so a station then links to nothing outside itself.
uint32_t ConnectionMask(MapObject* station, uint32_t x, uint32_t y) {
    return Services().stationConnectionMask ? Services().stationConnectionMask(station, x, y) : 0;
}

// A type with no table row counts as one that cannot be joined to another type.
bool CanCrossTrack(uint32_t type) {
    const RouteBuilderRow* row = RouteBuilderTable::Find(int32_t(type));
    return row && row->CanCrossTrack;
}

// Not a plain yes or no: the span methods below compare the column with 1 and with 2 to choose a
// slot. A type without a row gives 0.
int32_t CarriedIsBridge(const SpanPiece& span) {
    return RouteBuilderTable::ColumnOr(span.GetRouteType(), &RouteBuilderRow::IsBridge, 0);
}

} // namespace

// Turns a cell into the kind that sub stands for: 1 track, 2 road, 3 both, 8 a route cell with no
// type set here, 4 waterway, 0 plain. Directions are left alone; SetRouteKindAndClear deals with
// those.
void MapRouteTiles::SetRouteKind(uint32_t x, uint32_t y, uint32_t sub) {
    WorldMap& map = Map();
    WorldCell* cell = map.FindCell(x, y);
    if (!cell)
        return;
    if (cell->Kind() == kCellDecoration)
        map.RemoveDecorationAt(x, y);
    switch (sub) {
    case 1:
    case 2:
    case 3:
    case 8:
        // The sub kind is stored in the route row, so the cell has to become a route cell before
        // it is set.
        ChangeKind(*cell, kCellRoute);
        SetRouteSubKind(*cell, sub);
        if (sub == 2 || sub == 3)
            ::SetRouteType(*cell, 2, kTownRoadType);
        // Track starts with type 0. UpdateTrackConnections drops links to a neighbour whose type
        // reads 0, so the real type must be in place before neighbours are joined.
        if (sub == 1 || sub == 3)
            ::SetRouteType(*cell, 1, 0);
        break;
    case 4:
        ChangeKind(*cell, kCellWaterway);
        break;
    case 0:
        ChangeKind(*cell, kCellPlain);
        break;
    default:
        return;
    }
    MapGrid::InvalidateMiniMap(int32_t(x), int32_t(y), int32_t(x + 1), int32_t(y + 1));
}

// Removes directions of the layer that the new kind no longer carries: road for 1, track for 2 and
// 8. Kind 3 keeps both and registers the crossing with the current game time.
void MapRouteTiles::SetRouteKindAndClear(uint32_t x, uint32_t y, uint32_t sub) {
    WorldMap& map = Map();
    SetRouteKind(x, y, sub);
    if (sub == 1)
        map.SetRoadDirections(x, y, 0);
    else if (sub == 2 || sub == 8)
        map.SetTrackDirections(x, y, 0);
    else if (sub == 3)
        map.RegisterCrossing(x, y, CurrentGameTimeMs());
}

// Lays a road tile with the given directions, making a crossing where track already runs. The
// result is true on every path, off the map included.
bool MapRouteTiles::PlaceTownRoad(uint32_t x, uint32_t y, uint32_t directions) {
    WorldMap& map = Map();
    WorldCell* cell = map.FindCell(x, y);
    if (!cell)
        return true;
    if (::GetRouteDirections(*cell, 1) != 0) {
        // The crossed track keeps its type, so it stays connected.
        SetRouteSubKind(*cell, 3);
        ::SetRouteType(*cell, 2, kTownRoadType);
        MapGrid::InvalidateMiniMap(int32_t(x), int32_t(y), int32_t(x + 1), int32_t(y + 1));
        map.RegisterCrossing(x, y, CurrentGameTimeMs());
        map.SetRoadDirections(x, y, directions);
        return true;
    }
    if (cell->Kind() == kCellDecoration)
        map.RemoveDecorationAt(x, y);
    ChangeKind(*cell, kCellRoute);
    SetRouteSubKind(*cell, 2);
    ::SetRouteType(*cell, 2, kTownRoadType);
    MapGrid::InvalidateMiniMap(int32_t(x), int32_t(y), int32_t(x + 1), int32_t(y + 1));
    // Clears the track layer of the new road tile, so that the neighbour updates do not take it
    // for a crossing.
    map.SetTrackDirections(x, y, 0);
    map.SetRoadDirections(x, y, directions);
    return true;
}

// Rebuilds the tile's road mask side by side from its neighbours, and also writes the matching bit
// into each neighbour it joins. A tile left with no road falls back to track, or to plain ground
// if it has none.
void MapRouteTiles::UpdateRoadConnections(uint32_t x, uint32_t y) {
    WorldMap& map = Map();
    WorldCell* cell = map.FindCell(x, y);
    if (!cell || cell->Kind() != kCellRoute)
        return;
    uint32_t m = map.GetRoadDirections(x, y);
    MapObject* s1 = StationAt(x, y);
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t bit = DirectionMask(i), opposite = OppositeDirectionMask(i);
        uint32_t nx = x + uint32_t(kDirections[i].dx), ny = y + uint32_t(kDirections[i].dy);
        uint32_t neighbourRoad = map.GetRoadDirections(nx, ny);
        if (!map.InMap(nx, ny) || neighbourRoad == 0) {
            m &= ~bit;
            continue;
        }
        // A tile beside a tunnel entrance is joined only if its road runs on in the same
        // direction: going by bit 1, a neighbour with road 5 is accepted and one with 10 is not.
        if (map.TouchesTunnelEntrance(nx, ny) && !(neighbourRoad & bit)) {
            m &= ~bit;
            continue;
        }
        // Neither tile points at the other, so there is no link to keep or to make.
        if (!(m & bit) && !(neighbourRoad & opposite))
            continue;
        MapObject* s2 = StationAt(nx, ny);
        bool connectable = true;
        // Two station tiles join only within one station. With a single station its mask decides,
        // read as the direction of travel into it: opposite when the station is here, bit when it
        // is next door.
        if (s1 && s2)
            connectable = s1 == s2;
        else if (s1)
            connectable = (ConnectionMask(s1, x, y) & opposite) != 0;
        else if (s2)
            connectable = (ConnectionMask(s2, nx, ny) & bit) != 0;
        if (connectable) {
            // Track already uses this edge on one of the tiles, and road and track do not share an
            // edge.
            if ((map.GetTrackDirections(x, y) & bit) || (map.GetTrackDirections(nx, ny) & opposite)) {
                m &= ~bit;
            } else {
                map.SetRoadDirections(nx, ny, neighbourRoad | opposite);
                m |= bit;
            }
        } else if (!(neighbourRoad & opposite)) {
            // Reached only when the neighbour does not lead here either; if it does, this tile's
            // bit stays as it was.
            m &= ~bit;
        }
    }
    if (m != 0) {
        // A crossing keeps its road mask as laid, even where a side found no partner.
        if (::GetRouteSubKind(*cell) != 3)
            map.SetRoadDirections(x, y, m);
        return;
    }
    if (map.GetTrackDirections(x, y) != 0) {
        if (map.IsTrackRoadCrossing(x, y)) {
            // The type is saved because turning the crossing back into track resets it to 0; it is
            // put back once the road is gone.
            uint32_t type = map.GetRouteTypeAt(1, x, y);
            SetRouteSubKind(*cell, 1);
            ::SetRouteType(*cell, 1, 0);
            MapGrid::InvalidateMiniMap(int32_t(x), int32_t(y), int32_t(x + 1), int32_t(y + 1));
            map.SetRoadDirections(x, y, 0);
            ::SetRouteType(*cell, 1, type);
        }
        return;
    }
    ChangeKind(*cell, kCellPlain);
    MapGrid::InvalidateMiniMap(int32_t(x), int32_t(y), int32_t(x + 1), int32_t(y + 1));
}

// The track counterpart of UpdateRoadConnections. It also matches track types, carries owners
// across each link and leaves no track with a single open end.
void MapRouteTiles::UpdateTrackConnections(uint32_t x, uint32_t y) {
    WorldMap& map = Map();
    WorldCell* cell = map.FindCell(x, y);
    if (!cell || cell->Kind() != kCellRoute)
        return;
    uint32_t m = map.GetTrackDirections(x, y);
    // Stays 0 for a tile without track directions, which the type test below then treats as a type
    // of its own.
    uint32_t t0 = m != 0 ? map.GetRouteTypeAt(1, x, y) : 0;
    MapObject* s1 = ::GetCellBuilding(*cell) != 0 ? StationAt(x, y) : nullptr;
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t bit = DirectionMask(i), opposite = OppositeDirectionMask(i);
        uint32_t nx = x + uint32_t(kDirections[i].dx), ny = y + uint32_t(kDirections[i].dy);
        uint32_t neighbourTrack = map.GetTrackDirections(nx, ny);
        uint32_t tn = neighbourTrack != 0 ? map.GetRouteTypeAt(1, nx, ny) : 0;
        // A neighbour whose type is still 0 counts as having no track, even if its directions are
        // set.
        if (!map.InMap(nx, ny) || neighbourTrack == 0 || tn == 0) {
            m &= ~bit;
            continue;
        }
        if (map.TouchesTunnelEntrance(nx, ny) && !(neighbourTrack & bit)) {
            m &= ~bit;
            continue;
        }
        if (!(m & bit) && !(neighbourTrack & opposite))
            continue;
        bool connectable = true;
        // Equal types always fit; different ones need both rows to allow it.
        if (t0 != tn && (!CanCrossTrack(t0) || !CanCrossTrack(tn)))
            connectable = false;
        MapObject* s2 = map.GetCellBuilding(nx, ny) != 0 ? StationAt(nx, ny) : nullptr;
        // Unlike roads, two different stations may be linked, provided both masks agree. Tiles of
        // the same station match none of these cases and are not restricted.
        if (s1 && s2 && s1 != s2)
            connectable =
                connectable && (ConnectionMask(s2, nx, ny) & bit) && (ConnectionMask(s1, x, y) & opposite);
        else if (s1 && !s2)
            connectable = connectable && (ConnectionMask(s1, x, y) & opposite);
        else if (s2 && !s1)
            connectable = connectable && (ConnectionMask(s2, nx, ny) & bit);
        if ((map.GetRoadDirections(x, y) & bit) || (map.GetRoadDirections(nx, ny) & opposite))
            connectable = false;
        if (!connectable) {
            m &= ~bit;
            continue;
        }
        map.SetTrackDirections(nx, ny, neighbourTrack | opposite);
        m |= bit;
        // The owner travels over the link: this tile's edge is copied to the neighbour's facing
        // edge, and only if it has none does the neighbour's owner come back. Where both are set,
        // this tile wins.
        int32_t h = map.GetTrackOwner(x, y, bit, false);
        if (h > -1) {
            map.SetEdgeHeights(nx, ny, h, opposite);
        } else {
            int32_t hn = map.GetTrackOwner(nx, ny, opposite, false);
            if (hn > -1)
                map.SetEdgeHeights(x, y, hn, bit);
        }
    }
    bool single = m == 1 || m == 2 || m == 4 || m == 8;
    // A track must not stop on the road, so the tile on the far side gets track too. At (10, 20)
    // with m = 1, tile (10, 21) receives bit 1, which points back at the crossing.
    if (single && ::GetRouteSubKind(*cell) == 3) {
        // The track ends in the crossing: lead it on through the road.
        uint32_t bx = x, by = y;
        if (m == 1)
            by = y + 1;
        else if (m == 2)
            bx = x - 1;
        else if (m == 4)
            by = y - 1;
        else
            bx = x + 1;
        // Also catches the wrapped coordinate when x or y was 0.
        if (map.InMap(bx, by)) {
            // Existing track on the far tile is only extended; an empty tile is first made a track
            // cell.
            if (map.GetTrackDirections(bx, by) == 0)
                SetRouteKindAndClear(bx, by, 1);
            map.SetTrackDirections(bx, by, map.GetTrackDirections(bx, by) | m);
            int32_t h = map.GetTrackOwner(x, y, m, false);
            if (h > -1)
                map.SetEdgeHeights(bx, by, h, m);
        }
    }
    // A lone end is drawn out to a full straight: 1 or 4 becomes 5, 2 or 8 becomes 10. Curves such
    // as 3 stay as they are.
    if (m == 1 || m == 4)
        m = 5;
    else if (m == 2 || m == 8)
        m = 10;
    if (m != 0) {
        map.SetTrackDirections(x, y, m);
        return;
    }
    // No track is left but a road is: a crossing goes back to being a town road, and its track
    // mask is cleared.
    if (map.GetRoadDirections(x, y) != 0) {
        if (map.IsTrackRoadCrossing(x, y)) {
            SetRouteSubKind(*cell, 2);
            ::SetRouteType(*cell, 2, kTownRoadType);
            MapGrid::InvalidateMiniMap(int32_t(x), int32_t(y), int32_t(x + 1), int32_t(y + 1));
            map.SetTrackDirections(x, y, 0);
        }
        return;
    }
    ChangeKind(*cell, kCellPlain);
    MapGrid::InvalidateMiniMap(int32_t(x), int32_t(y), int32_t(x + 1), int32_t(y + 1));
}

// Sorts the caller's own corners through the references, then visits the rectangle, both ends
// included and cut off at the map's far borders. The noted area is one tile wider on each side,
// computed in signed 64 bits so that 0 - 1 gives -1 and does not wrap.
template <typename Visit>
void MapRouteTiles::VisitSpanRect(uint32_t& x0, uint32_t& y0, uint32_t& x1, uint32_t& y1, Visit&& visit) {
    WorldMap& map = Map();
    MapGrid::OrderCorners(x0, y0, x1, y1);
    // A tunnel or bridge leads the ways at its ends on: the route graphs
    // read its tiles anew.
    map.NoteNetworkRect(int64_t(x0) - 1, int64_t(y0) - 1, int64_t(x1) + 1, int64_t(y1) + 1);
    for (uint32_t y = y0; y <= y1 && y < map.GetHeight(); ++y)
        for (uint32_t x = x0; x <= x1 && x < map.GetWidth(); ++x)
            visit(x, y);
}

// Writes the span's id into one slot of every tile it covers: slot 0 if its column reads 1,
// otherwise slot 1.
void MapRouteTiles::AttachSpanToRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t spanId) {
    WorldMap& map = Map();
    auto* span = dynamic_cast<const SpanPiece*>(MapObjectFromId(spanId));
    uint32_t slot = span && CarriedIsBridge(*span) == 1 ? 0 : 1;
    VisitSpanRect(x0, y0, x1, y1, [&](uint32_t x, uint32_t y) {
        // A decoration cell has nowhere to hold a piece, so the decoration goes before the id is
        // attached.
        if (map.CellAt(x, y)->Kind() == kCellDecoration)
            map.RemoveDecorationAt(x, y);
        SetAttachment(*map.CellAt(x, y), spanId, slot);
    });
}

// Call it while the span's object can still be found by id. Without the object the slots are
// emptied, but the tile before a tunnel entrance is not cleared.
bool MapRouteTiles::DetachSpanFromRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t spanId) {
    WorldMap& map = Map();
    auto* span = dynamic_cast<const SpanPiece*>(MapObjectFromId(spanId));
    uint32_t slot = span && CarriedIsBridge(*span) == 2 ? 1 : 0;
    VisitSpanRect(x0, y0, x1, y1, [&](uint32_t x, uint32_t y) { SetAttachment(*map.CellAt(x, y), 0, slot); });
    if (!span || !span->IsTunnel())
        return true;
    // A portal also clears the tile in front of its entrance.
    uint32_t fx, fy, sx, sy;
    // The corners are sorted by now. For x from 10 to 12, a piece with a next one clears tile 9
    // and updates tile 8; one without clears 13 and updates 14.
    if (y0 == y1) {
        fy = sy = y0;
        fx = span->HasNext() ? x0 - 1 : x1 + 1;
        sx = span->HasNext() ? x0 - 2 : x1 + 2;
    } else if (x0 == x1) {
        fx = sx = x0;
        fy = span->HasNext() ? y0 - 1 : y1 + 1;
        sy = span->HasNext() ? y0 - 2 : y1 + 2;
    } else {
        // Neither a row nor a column, so there is no front tile to name; the slots have been
        // emptied all the same.
        return false;
    }
    // Covers a front tile beyond the border, wrapped values included, and leaves water as it is.
    if (!map.InMap(fx, fy) || map.IsWater(fx, fy))
        return true;
    // The front tile is reset first, so that the road behind it no longer finds a neighbour there
    // and drops its link.
    map.ResetCell(fx, fy);
    if (map.InMap(sx, sy) && map.HasRoad(sx, sy))
        UpdateRoadConnections(sx, sy);
    return true;
}
