// The track and lanes of stations' load areas: the pieces a station lays
// on its tiles, whether a tile is another company's, and the load areas'
// track laid, upgraded or priced.
#include "transport/station_construction.h"

#include "data/generated/route_tables.h"
#include "transport/construction_rules.h"
#include "transport/route_search.h"
#include "transport/signals.h"
#include "transport/station_tiles.h"
#include "world/directions.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/special_track.h"
#include "world/world.h"

#include <algorithm>

namespace {

// Whether one of the tile's two vehicle places is taken.
bool TileHoldsVehicle(int32_t x, int32_t y) {
    const MapRouteObjects& map = GetWorldMap();
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    return map.GetRouteSlotValue(ux, uy, 0, 0, 0) != 0 || map.GetRouteSlotValue(ux, uy, 1, 0, 0) != 0;
}

// Layer 1 is track; any other value goes to the road side. WriteStationTrackPiece passes only 1 or
// 2.
void RefreshWayTile(uint32_t layer, uint32_t x, uint32_t y) {
    MapRouteTiles& map = GetWorldMap();
    if (layer == 1)
        map.UpdateTrackConnections(x, y);
    else
        map.UpdateRoadConnections(x, y);
}

} // namespace

// Puts one tile of way under a building and returns its price. A tile that already carries the row
// only has its marks and building handle renewed, for 0. A priceOnly call returns the price before
// the first write. Otherwise the tile is cleared if it is no route yet, typed, connected and given
// the building's handle. A tile off the map costs 0 and changes nothing.
int64_t WriteStationTrackPiece(int32_t x, int32_t y, uint32_t row, uint32_t mask, bool priceOnly,
                               bool refresh, bool planned, ObjectHandle building) {
    if (!station_tiles::TileInMap(x, y))
        return 0;
    WorldMap& map = GetWorldMap();
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    const RouteBuilderRow* way = RouteBuilderTable::Find(int32_t(row));
    // Row 0 (no way) stands for station track.
    const uint32_t layer = way && way->RouteType == 2 ? 2u : 1u;
    const bool route = map.GetCellKind(ux, uy) == kCellRoute;
    const uint32_t old = route ? map.GetRouteTypeAt(layer, ux, uy) : 0;
    const uint32_t kept = route ? map.GetSavedRouteType(1, ux, uy) : 0;
    const uint32_t directions = route ? map.GetRouteDirections(layer, ux, uy) : 0;
    // The route test matters for row 0: on bare ground old is 0 as well, and without the test
    // station track would never be laid there.
    if (route && old == row) {
        // A price asked for never writes: the demolition tool asks it
        // while it draws.
        if (priceOnly)
            return 0;
        if (directions == 0 || !planned) {
            map.SetRouteFlagB(layer, ux, uy, planned);
            StationTrackMarked() = true;
        }
        if (refresh) {
            if (old != 0)
                RefreshWayTile(layer, ux, uy);
        } else if (directions == 0) {
            // Only a piece without directions takes the mask, so existing connections are not
            // overwritten.
            map.SetRouteDirections(layer, ux, uy, mask);
        }
        if (!planned)
            map.SetRouteFlagA(layer, ux, uy, false);
        map.SetCellBuilding(ux, uy, building);
        return 0;
    }
    // A replaced way is charged for its removal as well: with 20 to demolish the old and 100 to
    // build the row, the piece costs 120. A bare tile pays only the 100.
    const int64_t cost = int64_t(old != 0 ? GetRouteDemolitionCost(int32_t(old)) : 0) +
                         int64_t(GetRouteConstructionCost(int32_t(row)));
    if (priceOnly)
        return cost;
    if (!route) {
        int32_t cleared = 0;
        station_tiles::ClearTiles(x, y, 1, 1, cleared);
        if (map.GetCellKind(ux, uy) != kCellRoute)
            map.SetRouteKind(ux, uy, layer);
    }
    // A way that runs on from the piece keeps its directions: a junction at
    // a platform's end stays a junction.
    if (row != 0 || directions == 0) {
        // Row 0 over a way that already has directions skips both writes, so the type of that way
        // stays too; the building handle below is still set.
        map.SetRouteType(layer, ux, uy, row);
        map.SetRouteDirections(layer, ux, uy, directions != 0 ? directions : mask);
    }
    map.SetCellBuilding(ux, uy, building);
    if (const MapObject* owner = BuildingFromId(building))
        map.SetEdgeHeights(ux, uy, owner->GetOwner(), mask);
    if (row != kept)
        map.SetRouteFlagB(layer, ux, uy, planned);
    if (refresh) {
        // Row 0 has no way of its own to refresh. Its four neighbours (d = 1, 2, 4, 8) are visited
        // instead, and those with a way on the same layer get their connections recomputed.
        if (row != 0) {
            RefreshWayTile(layer, ux, uy);
        } else {
            for (uint32_t d = 1; d <= 8; d <<= 1) {
                int32_t dx = 0, dy = 0;
                OffsetOfDirection(uint8_t(d), dx, dy);
                if (station_tiles::TileInMap(x + dx, y + dy) &&
                    map.GetRouteTypeAt(layer, uint32_t(x + dx), uint32_t(y + dy)) != 0)
                    RefreshWayTile(layer, uint32_t(x + dx), uint32_t(y + dy));
            }
        }
    }
    return cost;
}

bool TileTakenByOthers(int32_t x, int32_t y, int32_t player, ObjectHandle station) {
    return TileTakenByOthers(CurrentWorld(), x, y, player, station);
}

// The tests go in order: another station's building settles it, then the owner of a special track
// piece alone, and only then the owners of plain track by direction. A tile with none of these, or
// off the map, is not taken.
bool TileTakenByOthers(World& world, int32_t x, int32_t y, int32_t player, ObjectHandle station) {
    const WorldMap& map = world.Map();
    if (!station_tiles::TileInMap(map, x, y))
        return false;
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    const ObjectHandle building = map.GetCellBuilding(ux, uy);
    if (building != 0 && building != station && GetStation(world, building))
        return true;
    if (const SpecialTrackBase* piece = map.FindSpecialTrack(ux, uy))
        return IsOtherCompanysWay(world, piece->GetOwner(), player);
    const uint32_t track = map.GetTrackDirections(ux, uy);
    bool other = false;
    for (uint32_t d = 1; d <= 8; d <<= 1) {
        if ((track & d) == 0)
            continue;
        const int32_t owner = map.GetTrackOwner(ux, uy, d, true);
        // One direction owned by the player frees the whole tile, whatever was found before. With
        // directions 5, another company owning 1 and the player owning 4, the result is false.
        if (owner == player)
            return false;
        other = other || IsOtherCompanysWay(world, owner, player);
    }
    return other;
}

// With vehicleCheck set this only prices the track and looks for vehicles. Otherwise it writes the
// track of load area n and one tile beyond each free end, then sets signals at the ends if build
// is true or deletes the area's signals if not; the track is written in both cases. A result of 0
// can mean no load area, a vehicle in the way or nothing to pay.
int64_t Station::BuildLoadAreaTrack(int32_t kind, uint32_t n, ObjectHandle station, uint32_t rotation,
                                    int32_t x, int32_t y, uint32_t routeType, bool vehicleCheck, bool planned,
                                    bool build) {
    LayoutRect rect;
    if (!GetLayoutLoadArea(kind, n, rotation, x, y, rect))
        return 0;
    // An even rotation index runs the area along y. At (10, 20) with w 1 and h 4, the ends are
    // (10, 19) and (10, 24), both just outside the rectangle.
    const bool alongY = RotationIndex(rotation) % 2 == 0;
    const LayoutTile ends[2] = {
        alongY ? LayoutTile{rect.x, rect.y - 1, 0} : LayoutTile{rect.x - 1, rect.y, 0},
        alongY ? LayoutTile{rect.x, rect.y + rect.h, 0} : LayoutTile{rect.x + rect.w, rect.y, 0}};
    // An end on another station's tile or another company's track is not
    // the station's to lay, signal or clear.
    const Station* self = GetStation(station);
    const int32_t owner = self ? self->GetOwner() : -1;
    // The map test is needed beside the other: TileTakenByOthers answers false off the map, which
    // alone would read as free.
    const bool endFree[2] = {station_tiles::TileInMap(ends[0].x, ends[0].y) &&
                                 !TileTakenByOthers(ends[0].x, ends[0].y, owner, station),
                             station_tiles::TileInMap(ends[1].x, ends[1].y) &&
                                 !TileTakenByOthers(ends[1].x, ends[1].y, owner, station)};
    int64_t cost = 0;
    bool blocked = false;
    const auto piece = [&](int32_t tx, int32_t ty) {
        if (blocked || !station_tiles::TileInMap(tx, ty))
            return;
        if (vehicleCheck && TileHoldsVehicle(tx, ty)) {
            blocked = true;
            return;
        }
        // vehicleCheck is passed on as priceOnly, so the pass that can be blocked writes nothing
        // and a vehicle found midway leaves no half-laid track.
        cost += WriteStationTrackPiece(tx, ty, routeType, rect.mask, vehicleCheck, false, planned, station);
    };
    station_tiles::ForTiles(rect, piece);
    for (uint32_t i = 0; i < 2; ++i)
        if (endFree[i])
            piece(ends[i].x, ends[i].y);
    if (blocked)
        return 0;
    if (vehicleCheck || GetUiState().DifficultySwitch == 0)
        return cost;
    MapRouteLayers& map = GetWorldMap();
    if (build) {
        for (uint32_t i = 0; i < 2; ++i) {
            const LayoutTile& end = ends[i];
            if (!endFree[i] || !map.HasTrack(uint32_t(end.x), uint32_t(end.y)))
                continue;
            // A preview's signals take no part in the blocks until the
            // station is built.
            if (Signal* signal = GetSignal(map.GetRouteSignal(uint32_t(end.x), uint32_t(end.y)))) {
                if (signal->preview && !planned)
                    signal->Commit();
                MarkSignalsDirty();
            } else if (Signal* created = CreateSignal(uint32_t(end.x), uint32_t(end.y), 0)) {
                created->preview = planned ? 1 : 0;
            }
        }
        return cost;
    }
    const auto unsignal = [&](int32_t tx, int32_t ty) {
        if (station_tiles::TileInMap(tx, ty))
            if (const Signal* signal = GetSignal(map.GetRouteSignal(uint32_t(tx), uint32_t(ty))))
                DeleteSignal(signal->id);
    };
    station_tiles::ForTiles(rect, unsignal);
    for (uint32_t i = 0; i < 2; ++i)
        if (endFree[i])
            unsignal(ends[i].x, ends[i].y);
    return cost;
}

// Replaces existing track with the row over one load area and its run ends; tiles without track
// stay bare. Only a built rail station of the player qualifies. The search ends at the first area
// that holds the tile, so one call changes one area.
int64_t LayLoadAreaTrackAt(int32_t x, int32_t y, uint32_t row, int32_t player) {
    if (!station_tiles::TileInMap(x, y) || row == 0)
        return 0;
    WorldMap& map = GetWorldMap();
    // The piece beyond a platform's end names the station too.
    Station* station = GetStation(map.GetCellBuilding(uint32_t(x), uint32_t(y)));
    if (!station)
        station = StationAtTile(x, y);
    if (!station || station->GetMode() != kModeTrack || station->GetOwner() != player || station->IsPlanned())
        return 0;
    const bool alongY = station->GetRotationIndex() % 2 == 0;
    for (uint32_t n = 1; n <= station->LoadAreaCount(); ++n) {
        LayoutRect area;
        if (!station->GetLoadAreaRect(n, area) || area.mask == 0)
            continue;
        const LayoutRect wide = WithRunEnds(area, alongY);
        if (x < wide.x || x >= wide.x + wide.w || y < wide.y || y >= wide.y + wide.h)
            continue;
        int64_t cost = 0;
        station_tiles::ForTiles(wide, [&](int32_t tx, int32_t ty) {
            if (!station_tiles::TileInMap(tx, ty))
                return;
            const uint32_t ux = uint32_t(tx), uy = uint32_t(ty);
            const uint32_t old = map.GetRouteTypeAt(1, ux, uy);
            if (!map.HasTrack(ux, uy) || old == row || map.GetCellBuilding(ux, uy) != station->GetId() ||
                !CanUpgradeRouteType(old, row))
                return;
            map.SetRouteType(1, ux, uy, row);
            // Only the difference in construction price counts, with no demolition. From 80 to 200
            // a tile adds 120; from 200 to 80 it adds 0, so a cheaper tile cannot offset a dearer
            // one.
            const int64_t price = int64_t(GetRouteConstructionCost(int32_t(row))) -
                                  (old != 0 ? int64_t(GetRouteConstructionCost(int32_t(old))) : 0);
            cost += std::max<int64_t>(price, 0);
        });
        return cost;
    }
    return 0;
}
