#include "transport/route_demolition.h"

#include "transport/build_route_planner.h"
#include "transport/pathfinder.h"
#include "transport/route_construction.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "transport/station.h"
#include "world/bridge_span.h"
#include "world/cell_rows.h"
#include "world/prices.h"
#include "world/world_map.h"
#include "world/world_services.h"

#include "data/generated/route_tables.h"

#include <algorithm>
#include <bit>
#include <map>
#include <set>
#include <vector>

namespace {

uint32_t DemolitionLayerOf(uint32_t mode) {
    return mode == 1 ? 1u : 2u;
}

bool Owns(const MapRouteLayers& map, uint32_t x, uint32_t y, uint32_t mask, uint32_t player) {
    return (map.GetEdgeHeightMatchMask(x, y, int32_t(player)) & mask) == mask;
}

// A moving object holds a lane of the tile on the ground: a town car in
// the tile's own slots, a vehicle in the lanes of the vehicles' layer.
bool HoldsVehicle(const MapRouteObjects& map, uint32_t x, uint32_t y) {
    return map.GetRouteSlotValue(x, y, 0, 0, 0) != 0 || map.GetRouteSlotValue(x, y, 1, 0, 0) != 0 ||
           VehicleOnTile(1, x, y, 0) || VehicleOnTile(2, x, y, 0);
}

// The tile's own way that a demolition of the mode may take: a route cell
// without a building or span, of the mode's layer.
bool CarriesWay(const MapRouteLayers& map, uint32_t x, uint32_t y, uint32_t mode) {
    if (map.Grid().GetCellKind(x, y) != kCellRoute || map.GetLayer1Object(x, y) != 0 ||
        map.GetLayer2Object(x, y) != 0)
        return false;
    if (mode == 2 && map.GetRouteByte(x, y) != 0)
        return false;
    return map.GetRouteDirections(DemolitionLayerOf(mode), x, y) != 0;
}

bool IsCrossing(const MapRouteLayers& map, uint32_t x, uint32_t y) {
    return map.Grid().GetCellKind(x, y) == kCellRoute && map.GetRouteSubKind(x, y) == 3;
}

// What a demolition of an area has already dealt with, so that an object
// over several of its tiles is priced and taken once, and what it found.
// A price-only pass changes nothing in the world: it notes the tiles whose
// way its earlier tiles took and the directions they cut, so that it prices
// what the demolition, going tile by tile, takes.
struct AreaPass {
    std::set<uint32_t> chains;
    // The tiles of the switches and crossings taken: the track put back
    // under them stays, as it lay before the piece was laid.
    std::set<uint64_t> pieceTiles;
    std::set<uint64_t> taken;
    std::map<uint64_t, uint32_t> cut;
    uint32_t found = 0;
};

uint64_t TileKey(uint32_t x, uint32_t y) {
    return (uint64_t(y) << 32) | x;
}

// The directions of the tile's way a price-only pass has cut so far.
uint32_t CutDirections(const AreaPass* pass, uint32_t x, uint32_t y) {
    if (!pass)
        return 0;
    const auto it = pass->cut.find(TileKey(x, y));
    return it == pass->cut.end() ? 0 : it->second;
}

// Whether a tunnel's portal in either slot of the tile has its entrance
// there while a vehicle is in the tunnel.
bool UsedTunnelEntranceOn(const MapRouteLayers& map, uint32_t x, uint32_t y) {
    for (const uint32_t id : {map.GetLayer1Object(x, y), map.GetLayer2Object(x, y)}) {
        BridgeSpan* span = id != 0 ? GetBridgeSpan(id) : nullptr;
        if (span && span->IsTunnelEntranceAt(int32_t(x), int32_t(y)) && span->IsChainInUse())
            return true;
    }
    return false;
}

// Whether the arm of the company's way leaving (x, y) along d may be taken
// with the tile: it runs through the company's crossings to a piece of the
// company facing back, or ends on open ground (a tile a price-only pass
// has taken, too). An arm into the entrance of a tunnel a vehicle is in
// sets `portal`: the way before it stays until the vehicle is out.
bool ArmFollowed(const WorldMap& map, uint32_t x, uint32_t y, uint32_t d, uint32_t mode, uint32_t player,
                 const AreaPass* pass, bool& portal) {
    int32_t dx = 0, dy = 0;
    OffsetOfDirection(uint8_t(d), dx, dy);
    const uint32_t straight = StraightThrough(d);
    const uint32_t back = ReverseDirection(uint8_t(d));
    uint32_t cx = x, cy = y;
    // A crossing chain cannot be longer than the map.
    for (uint32_t guard = 0; guard < kMaxMapSize; ++guard) {
        cx = uint32_t(int32_t(cx) + dx);
        cy = uint32_t(int32_t(cy) + dy);
        if (!map.InMap(cx, cy) || HoldsVehicle(map, cx, cy))
            return false;
        if (pass && pass->taken.count(TileKey(cx, cy)))
            return true;
        const uint32_t kind = map.GetCellKind(cx, cy);
        if (kind == kCellPlain || kind == kCellDecoration) {
            if (UsedTunnelEntranceOn(map, cx, cy)) {
                portal = true;
                return false;
            }
            return map.GetLayer1Object(cx, cy) == 0 || map.GetLayer2Object(cx, cy) == 0;
        }
        if (kind != kCellRoute)
            return false;
        if (IsCrossing(map, cx, cy)) {
            if ((mode == 2 && map.GetRouteByte(cx, cy) != 0) || !Owns(map, cx, cy, straight, player) ||
                map.GetRouteDirections(DemolitionLayerOf(mode), cx, cy) != straight)
                return false;
            continue;
        }
        return CarriesWay(map, cx, cy, mode) &&
               (map.GetRouteDirections(DemolitionLayerOf(mode), cx, cy) & ~CutDirections(pass, cx, cy) &
                back) &&
               Owns(map, cx, cy, back, player);
    }
    return false;
}

// The directions of the mask that lead into a road station's tile beside
// (x, y): a stop joined the road there.
uint32_t StopJoins(const MapBuildingCells& map, uint32_t x, uint32_t y, uint32_t mask) {
    uint32_t joins = 0;
    for (uint32_t d = 1; d <= 8; d <<= 1) {
        int32_t dx = 0, dy = 0;
        OffsetOfDirection(uint8_t(d), dx, dy);
        const uint32_t nx = uint32_t(int32_t(x) + dx), ny = uint32_t(int32_t(y) + dy);
        if (!(mask & d) || !map.Grid().InMap(nx, ny))
            continue;
        const Station* station = GetStation(map.GetCellBuilding(nx, ny));
        if (station && station->GetMode() == kModeRoad)
            joins |= d;
    }
    return joins;
}

// Takes the arm away: the mode's layer out of every crossing passed, the
// direction back out of the piece at its end.
int64_t RemoveArm(uint32_t x, uint32_t y, uint32_t d, uint32_t mode, uint32_t row, bool priceOnly,
                  AreaPass* pass) {
    WorldMap& map = GetWorldMap();
    int32_t dx = 0, dy = 0;
    OffsetOfDirection(uint8_t(d), dx, dy);
    const uint32_t back = ReverseDirection(uint8_t(d));
    const uint32_t layer = DemolitionLayerOf(mode);
    int64_t cost = 0;
    uint32_t cx = x, cy = y;
    for (uint32_t guard = 0; guard < kMaxMapSize; ++guard) {
        cx = uint32_t(int32_t(cx) + dx);
        cy = uint32_t(int32_t(cy) + dy);
        if (!map.InMap(cx, cy) || map.GetCellKind(cx, cy) != kCellRoute || HoldsVehicle(map, cx, cy))
            return cost;
        // A tile the pass has taken is open ground by now.
        if (priceOnly && pass && pass->taken.count(TileKey(cx, cy)))
            return cost;
        TileEditRecord record = ReadTileEdit(cx, cy, mode);
        cost += GetRouteDemolitionCost(int32_t(map.GetRouteTypeAt(layer, cx, cy)));
        if (priceOnly && pass) {
            if (record.sub == 3)
                pass->taken.insert(TileKey(cx, cy));
            else
                pass->cut[TileKey(cx, cy)] |= back;
        }
        if (record.sub == 3) {
            if (!priceOnly) {
                record.owner[std::countr_zero(d)] = kNoDirectionOwner;
                record.owner[std::countr_zero(back)] = kNoDirectionOwner;
                record.mask = 0;
                record.sub = mode == 1 ? 2 : 1;
                WriteTileBack(record, mode, row, false, 0);
            }
            continue;
        }
        if (!priceOnly) {
            record.mask &= ~back;
            record.owner[std::countr_zero(back)] = kNoDirectionOwner;
            if (mode == 1) {
                // A track keeps a shape it can be driven on.
                if (record.mask == 1 || record.mask == 4)
                    record.mask = 5;
                else if (record.mask == 2 || record.mask == 8)
                    record.mask = 10;
                else if (std::popcount(record.mask) == 3)
                    record.mask = 15;
                // The directions the reshaping adds belong to the piece's
                // owner: an unowned direction would leave track that nobody
                // may take away once its last owned direction goes.
                uint32_t keeper = kNoDirectionOwner;
                for (uint32_t k = 0; k < 4; ++k)
                    if ((record.mask & (1u << k)) && record.owner[k] != kNoDirectionOwner)
                        keeper = record.owner[k];
                for (uint32_t k = 0; k < 4; ++k)
                    if ((record.mask & (1u << k)) && record.owner[k] == kNoDirectionOwner)
                        record.owner[k] = keeper;
            }
            if (record.mask == 0)
                record.sub = 0;
            WriteTileBack(record, mode, row, false, 0);
        }
        return cost;
    }
    return cost;
}

} // namespace

namespace {

// The company's bridge or tunnel of the mode hanging at the tile, or null.
BridgeSpan* OwnSpanAt(uint32_t x, uint32_t y, uint32_t mode, uint32_t player) {
    BridgeSpan* span = SpanOnTile(x, y);
    if (!span || span->GetOwner() != int32_t(player))
        return nullptr;
    const RouteBuilderRow* row = RouteBuilderTable::Find(span->GetRouteType());
    return row && uint32_t(row->RouteType) == mode ? span : nullptr;
}

// The lowest id of a chain: one key for all its pieces.
uint32_t ChainKey(BridgeSpan& span) {
    uint32_t key = span.GetId();
    for (const BridgeSpan* piece : span.GetChain())
        key = std::min(key, piece->GetId());
    return key;
}

SpecialTrack* PieceOnTile(uint32_t x, uint32_t y) {
    return dynamic_cast<SpecialTrack*>(GetWorldMap().FindSpecialTrack(x, y));
}

bool PieceHoldsVehicle(const SpecialTrack& piece) {
    for (const auto& [index, entry] : piece.Entries())
        if (entry.slot[0] != 0 || entry.slot[1] != 0)
            return true;
    return false;
}

// The company's switch or crossing on the tile, priced and, unless only
// priced, taken away with the track under it put back. 0 for another's
// piece or one a vehicle stands on.
int64_t DemolishPiece(SpecialTrack& piece, uint32_t player, bool priceOnly, AreaPass* pass) {
    if (piece.GetOwner() != int32_t(player) || PieceHoldsVehicle(piece))
        return 0;
    if (pass) {
        const MapBuildingCells& map = GetWorldMap();
        for (int32_t ly = 0; ly < piece.GetHeight(); ++ly)
            for (int32_t lx = 0; lx < piece.GetWidth(); ++lx) {
                const uint32_t tx = uint32_t(piece.GetX() + lx), ty = uint32_t(piece.GetY() + ly);
                if (map.Grid().InMap(tx, ty) && map.GetBuildingAt(tx, ty) == piece.GetId())
                    pass->pieceTiles.insert(TileKey(tx, ty));
            }
        ++pass->found;
    }
    const int64_t cost = GetSpecialTrackDemolitionCost(piece.GetType(), piece.GetRouteType());
    if (!priceOnly) {
        const bool isSwitch = piece.IsSwitch();
        RemoveSpecialTrack(&piece);
        if (isSwitch)
            GetWorldMap().MarkTrackNetworkChangedAtNotedTiles();
    }
    return cost;
}

int64_t DemolishTile(uint32_t x, uint32_t y, uint32_t mode, uint32_t player, bool priceOnly, AreaPass* pass) {
    WorldMap& map = GetWorldMap();
    if (!map.InMap(x, y) || (mode != 1 && mode != 2))
        return 0;
    if (pass && pass->pieceTiles.count(TileKey(x, y)))
        return 0;
    if (mode == 1) {
        if (SpecialTrack* piece = PieceOnTile(x, y))
            return DemolishPiece(*piece, player, priceOnly, pass);
    }
    if (BridgeSpan* span = OwnSpanAt(x, y, mode, player)) {
        // A chain is priced once however many of its tiles the area holds.
        if (pass && !pass->chains.insert(ChainKey(*span)).second)
            return 0;
        const int64_t cost = span->GetChainDemolitionCost();
        if (cost != 0 && !priceOnly)
            RemoveBridgeChain(span, 1);
        return cost;
    }
    const uint32_t layer = DemolitionLayerOf(mode);
    if (mode == 1 && map.GetCellKind(x, y) == kCellRoute && map.GetRouteSignal(x, y) != 0) {
        if ((map.GetEdgeHeightMatchMask(x, y, int32_t(player)) & map.GetTrackDirections(x, y)) == 0)
            return 0;
        if (!priceOnly) {
            DeleteSignal(map.GetRouteSignal(x, y));
            map.SetRouteSignal(x, y, 0);
        }
        return GetSignalDemolitionCost(0);
    }
    if (!CarriesWay(map, x, y, mode) || HoldsVehicle(map, x, y))
        return 0;
    // A rail station's platform track goes with the station, never alone.
    if (mode == 1) {
        const Station* station = GetStation(map.GetCellBuilding(x, y));
        if (station && station->GetMode() == kModeTrack)
            return 0;
    }
    if (priceOnly && pass && pass->taken.count(TileKey(x, y)))
        return 0;
    const uint32_t cut = priceOnly ? CutDirections(pass, x, y) : 0;
    const uint32_t mask = map.GetRouteDirections(layer, x, y) & ~cut;
    if (mask == 0)
        return 0;
    const uint32_t owned = map.GetEdgeHeightMatchMask(x, y, int32_t(player)) & mask;
    if (owned == 0)
        return 0;
    if (IsCrossing(map, x, y) && ((mask != 5 && mask != 10) || owned != mask))
        return 0;
    const uint32_t row = map.GetRouteTypeAt(layer, x, y);
    uint32_t followed = 0;
    bool portal = false;
    for (uint32_t d = 1; d <= 8; d <<= 1)
        if ((owned & d) && ArmFollowed(map, x, y, d, mode, player, priceOnly ? pass : nullptr, portal))
            followed |= d;
    if (portal)
        return 0;
    int64_t cost = 0;
    for (uint32_t d = 1; d <= 8; d <<= 1)
        if (followed & d)
            cost += RemoveArm(x, y, d, mode, row, priceOnly, pass);
    TileEditRecord record = ReadTileEdit(x, y, mode);
    if (priceOnly)
        record.mask &= ~cut;
    record.mask &= ~followed;
    for (uint32_t d = 0; d < 4; ++d)
        if (followed & (1u << d))
            record.owner[d] = kNoDirectionOwner;
    // A road left leading only into the stops that joined it goes as a
    // whole: nothing but the road taken away led there.
    if (mode == 2 && followed != 0 && (record.mask & ~StopJoins(map, x, y, record.mask)) == 0) {
        for (uint32_t d = 0; d < 4; ++d)
            if (record.mask & (1u << d))
                record.owner[d] = kNoDirectionOwner;
        record.mask = 0;
    }
    if (mode == 1 || record.mask == 0) {
        cost += GetRouteDemolitionCost(int32_t(row));
        if (priceOnly && pass)
            pass->taken.insert(TileKey(x, y));
        if (!priceOnly) {
            for (uint32_t d = 0; d < 4; ++d)
                if (record.mask & (1u << d))
                    record.owner[d] = kNoDirectionOwner;
            record.mask = 0;
            record.sub = record.sub == 3 ? (mode == 1 ? 2 : 1) : 0;
            WriteTileBack(record, mode, row, false, 0);
        }
    } else if (followed != 0) {
        cost += GetRouteDemolitionCost(int32_t(row));
        if (priceOnly && pass)
            pass->cut[TileKey(x, y)] |= followed;
        if (!priceOnly)
            WriteTileBack(record, mode, row, false, 0);
    }
    return cost;
}

} // namespace

int64_t DemolishRouteTile(uint32_t x, uint32_t y, uint32_t mode, uint32_t player, bool priceOnly) {
    return DemolishTile(x, y, mode, player, priceOnly, nullptr);
}

namespace {

int64_t DemolishRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mode, uint32_t player,
                     bool priceOnly, AreaPass& pass) {
    const MapGrid& map = GetWorldMap();
    if (x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0 || !map.InMap(uint32_t(x1), uint32_t(y1)) ||
        !map.InMap(uint32_t(x2), uint32_t(y2)))
        return 0;
    const uint32_t x0 = uint32_t(std::min(x1, x2)), xe = uint32_t(std::max(x1, x2));
    const uint32_t y0 = uint32_t(std::min(y1, y2)), ye = uint32_t(std::max(y1, y2));
    int64_t cost = 0;
    for (uint32_t y = y0; y <= ye; ++y)
        for (uint32_t x = x0; x <= xe; ++x) {
            const int64_t tile = DemolishTile(x, y, mode, player, priceOnly, &pass);
            if (tile != 0)
                ++pass.found;
            cost += tile;
        }
    return cost;
}

} // namespace

int64_t DemolishRouteRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mode, uint32_t player,
                          bool priceOnly, uint32_t* found) {
    AreaPass pass;
    const int64_t cost = DemolishRect(x1, y1, x2, y2, mode, player, priceOnly, pass);
    if (found)
        *found = pass.found;
    return cost;
}

int64_t PriceRouteRectAfterClearing(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mode,
                                    uint32_t player, const std::vector<TilePoint>& cleared, uint32_t* found) {
    AreaPass pass;
    for (const TilePoint& tile : cleared)
        if (tile.x >= 0 && tile.y >= 0)
            pass.taken.insert(TileKey(uint32_t(tile.x), uint32_t(tile.y)));
    const int64_t cost = DemolishRect(x1, y1, x2, y2, mode, player, true, pass);
    if (found)
        *found = pass.found;
    return cost;
}

void RevertRouteLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mode, uint32_t player) {
    WorldMap& map = GetWorldMap();
    if ((mode != 1 && mode != 2) || x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0 ||
        !map.InMap(uint32_t(x1), uint32_t(y1)) || !map.InMap(uint32_t(x2), uint32_t(y2)))
        return;
    const uint32_t layer = DemolitionLayerOf(mode);
    const uint32_t x0 = uint32_t(std::min(x1, x2)), xe = uint32_t(std::max(x1, x2));
    const uint32_t y0 = uint32_t(std::min(y1, y2)), ye = uint32_t(std::max(y1, y2));
    const bool alongX = x0 != xe;
    // One tile of the company's switch or crossing: a piece that was
    // bought gets its committed route type back and stands finished; a
    // preview goes.
    if (mode == 1 && x0 == xe && y0 == ye) {
        if (SpecialTrack* piece = PieceOnTile(x0, y0)) {
            if (piece->GetOwner() != int32_t(player))
                return;
            const bool isSwitch = piece->IsSwitch();
            if (piece->CommittedRouteType() >= 0) {
                piece->SetRouteType(uint32_t(piece->CommittedRouteType()));
                piece->SetPositionFlag(false);
                piece->SetCount(false);
            } else {
                RemoveSpecialTrack(piece);
            }
            if (isSwitch)
                map.MarkTrackNetworkChangedAtNotedTiles();
            return;
        }
    }
    // A tentative bridge or tunnel along the line goes first: removed, or
    // given back the row it had before.
    for (uint32_t y = y0; y <= ye; ++y) {
        for (uint32_t x = x0; x <= xe; ++x) {
            BridgeSpan* span = OwnSpanAt(x, y, mode, player);
            if (!span || (span->GetFlags() & BridgeSpan::kFlagTentative) == 0 ||
                span->GetOrientation() !=
                    (alongX ? BridgeSpan::kOrientationAlongX : BridgeSpan::kOrientationAlongY))
                continue;
            if (span->GetSavedRouteType() < 0) {
                RemoveBridgeChain(span, 0);
            } else {
                span->SetChainRouteType(span->GetSavedRouteType());
                span->SetChainUnderConstruction(false);
                span->SetChainTentative(false);
            }
        }
    }
    for (uint32_t y = y0; y <= ye; ++y) {
        for (uint32_t x = x0; x <= xe; ++x) {
            if (map.GetCellKind(x, y) != kCellRoute || map.GetLayer1Object(x, y) != 0 ||
                map.GetLayer2Object(x, y) != 0)
                continue;
            // A rail station's platform run keeps the station's track: a
            // tentative line laid no piece on it.
            std::vector<PathPoint> run;
            int32_t owner = -1;
            if (mode == 1 && LoadingAreaRun(x, y, run, owner))
                continue;
            uint32_t line = alongX ? 10u : 5u;
            if (x == x0 && y == y0)
                line = alongX ? 2u : 4u;
            if (x == xe && y == ye)
                line = alongX ? 8u : 1u;
            const TileEditRecord read = ReadTileEdit(x, y, mode);
            // Only the company's own pieces are taken back.
            if ((map.GetEdgeHeightMatchMask(x, y, int32_t(player)) & read.mask & line) == 0)
                continue;
            TileEditRecord record = read;
            for (uint32_t d = 0; d < 4; ++d)
                if (line & (1u << d))
                    record.owner[d] = kNoDirectionOwner;
            record.mask &= ~(line & record.mask);
            const uint32_t keptMask = uint32_t(std::max(0, map.GetSavedDirections(layer, x, y)));
            if (map.GetRouteFlagA(layer, x, y) && keptMask != 0) {
                record.mask = keptMask;
                (mode == 1 ? record.trackRow : record.roadRow) = map.GetSavedRouteType(layer, x, y);
                for (uint32_t d = 0; d < 4; ++d)
                    record.owner[d] = read.owner[d];
            }
            if (record.mask == 0)
                record.sub = read.sub == 3 ? (mode == 1 ? 2 : 1) : 0;
            WriteTileBack(record, mode, mode == 1 ? record.trackRow : record.roadRow, false, 0);
        }
    }
}

namespace {

// A road taken back leaves no arm of the company's leading into the ground
// where it lay: the arm a neighbour got when the road was joined to it goes
// too. A station keeps its own road's ends, a level crossing its shape. (A
// track's end is left straight, as any demolition leaves it.)
void TakeJoiningArms(const std::vector<PathStep>& route, const std::vector<uint32_t>& takenAt,
                     uint32_t player) {
    WorldMap& map = GetWorldMap();
    std::set<uint64_t> onRoute;
    for (const PathStep& step : route)
        onRoute.insert(TileKey(step.x, step.y));
    for (size_t i = 0; i < route.size(); ++i)
        for (uint32_t d = 1; d <= 8; d <<= 1) {
            if (!(takenAt[i] & d))
                continue;
            int32_t dx = 0, dy = 0;
            OffsetOfDirection(uint8_t(d), dx, dy);
            const uint32_t nx = uint32_t(int32_t(route[i].x) + dx), ny = uint32_t(int32_t(route[i].y) + dy);
            const uint32_t back = ReverseDirection(uint8_t(d));
            if (!map.InMap(nx, ny) || onRoute.count(TileKey(nx, ny)) ||
                map.GetCellKind(nx, ny) != kCellRoute || IsCrossing(map, nx, ny) ||
                GetStation(map.GetCellBuilding(nx, ny)) || map.GetLayer1Object(nx, ny) != 0 ||
                map.GetLayer2Object(nx, ny) != 0 || !(map.GetRoadDirections(nx, ny) & back) ||
                map.GetTrackOwner(nx, ny, back, true) != int32_t(player))
                continue;
            TileEditRecord record = ReadTileEdit(nx, ny, 2);
            record.mask &= ~back;
            record.owner[std::countr_zero(back)] = kNoDirectionOwner;
            if (record.mask == 0)
                record.sub = 0;
            WriteTileBack(record, 2, record.roadRow, false, 0);
        }
}

} // namespace

void RemoveBuiltRoute(const std::vector<PathStep>& route, uint32_t player, uint32_t mode) {
    if (mode != 1 && mode != 2)
        return;
    WorldMap& map = GetWorldMap();
    const uint32_t layer = DemolitionLayerOf(mode);
    std::vector<uint32_t> takenAt(route.size(), 0);
    uint32_t previousBack = 0;
    for (size_t i = 0; i < route.size(); ++i) {
        const PathStep& step = route[i];
        const uint32_t back = step.back & 15u;
        const uint32_t line = i == 0 ? back : (ReverseDirection(uint8_t(previousBack)) | back) & 15u;
        previousBack = back;
        const uint32_t x = step.x, y = step.y;
        if (!map.InMap(x, y))
            continue;
        if (mode == 1) {
            // A platform keeps its station's track.
            std::vector<PathPoint> run;
            int32_t owner = -1;
            if (LoadingAreaRun(x, y, run, owner))
                continue;
            if (SpecialTrack* piece = PieceOnTile(x, y)) {
                if (piece->GetOwner() == int32_t(player))
                    RemoveSpecialTrack(piece);
                continue;
            }
        } else if (map.GetCellKind(x, y) == kCellRoute &&
                   (GetStation(map.GetCellBuilding(x, y)) || map.GetRouteByte(x, y) != 0)) {
            // A road station keeps its road, a town its streets.
            continue;
        }
        if (BridgeSpan* span = SpanOnTile(x, y)) {
            const RouteBuilderRow* row = RouteBuilderTable::Find(span->GetRouteType());
            if (span->GetOwner() == int32_t(player) && row && uint32_t(row->RouteType) == mode)
                RemoveBridgeChain(span, 1);
            continue;
        }
        if (map.GetCellKind(x, y) != kCellRoute ||
            (map.GetEdgeHeightMatchMask(x, y, int32_t(player)) & 15) == 0)
            continue;
        const uint32_t straight = (line & 10) ? 10u : (line & 5) ? 5u : 0u;
        TileEditRecord record = ReadTileEdit(x, y, mode);
        // What the tile holds of the line goes, its bends too: the end
        // pieces of a route hold one direction of it only, and a bend
        // keeps the arm across the straight line.
        const uint32_t taken = (straight | line) & record.mask;
        if (taken == 0)
            continue;
        for (uint32_t d = 0; d < 4; ++d)
            if (taken & (1u << d))
                record.owner[d] = kNoDirectionOwner;
        record.mask &= ~taken;
        takenAt[i] = taken;
        // A crossing keeps the other way.
        if (record.mask == 0)
            record.sub = record.sub == 3 ? (mode == 1 ? 2 : 1) : 0;
        WriteTileBack(record, mode, layer == 1 ? record.trackRow : record.roadRow, false, 0);
    }
    if (mode == 2)
        TakeJoiningArms(route, takenAt, player);
}
