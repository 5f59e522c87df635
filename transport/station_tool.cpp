#include "transport/station_tool.h"

#include "data/generated/route_tables.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "transport/station_tiles.h"
#include "world/directions.h"
#include "world/prices.h"
#include "world/world.h"
#include "world/world_map.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

struct StationToolState : WorldAttachment {
    StationTool tool;
};

using station_tiles::AreaFree;
using station_tiles::TileInMap;

// A station on the tile, or one whose way leads onto it (a stop's or a
// platform's end): the place is not free for another station. A station
// merely beside the tile leaves it free: stations side by side form one
// group.
bool StationOn(int32_t x, int32_t y) {
    return StationOnTile(x, y) != nullptr;
}

template <typename Visit>
bool AllTiles(int32_t x, int32_t y, int32_t w, int32_t h, Visit&& visit) {
    for (int32_t ty = y; ty < y + h; ++ty)
        for (int32_t tx = x; tx < x + w; ++tx)
            if (!visit(tx, ty))
                return false;
    return true;
}

// The directions a station area of the mask lets its track run: along the
// axis for a single direction, within the mask otherwise.
uint32_t AllowedTrack(uint8_t mask) {
    for (const DirectionStep& step : kDirections)
        if (step.mask == mask && (mask == 1 || mask == 2 || mask == 4 || mask == 8))
            return mask | step.oppositeMask;
    return mask;
}

} // namespace

bool StationTrackRowFits(uint32_t& stationRow, uint32_t tileRow) {
    if (stationRow == 0) {
        stationRow = tileRow;
        return true;
    }
    if (tileRow == stationRow)
        return true;
    const RouteBuilderRow* a = RouteBuilderTable::Find(int32_t(tileRow));
    const RouteBuilderRow* b = RouteBuilderTable::Find(int32_t(stationRow));
    return a && b && a->CanCrossTrack && b->CanCrossTrack;
}

namespace {

// The rail test, tile by tile over every area.
class RailTest {
public:
    RailTest(int32_t player, int64_t& cost) : player_(player), cost_(cost) {}

    bool Area(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t mask) {
        const WorldMap& map = GetWorldMap();
        const bool tiles = AllTiles(x, y, w, h, [&](int32_t tx, int32_t ty) {
            if (!TileInMap(map, tx, ty))
                return false;
            const uint32_t ux = uint32_t(tx), uy = uint32_t(ty);
            if (map.GetBuildingAt(ux, uy) != 0 && !StationOn(tx, ty)) {
                int32_t cost = 0;
                if (!AreaFree(tx, ty, 1, 1, cost))
                    return false;
                cost_ += cost;
            } else if (!map.CanPlaceRouteTile(ux, uy, mask) || map.HasRoad(ux, uy)) {
                return false;
            }
            if (StationOn(tx, ty))
                return false;
            return !map.HasTrack(ux, uy) || TrackFits(ux, uy, mask);
        });
        return tiles && map.IsAreaBuildable(uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), 3);
    }

private:
    // Track already on the tile: one row for the whole station (or rows
    // that may cross), the player's own, no tunnel mouth, along the axis.
    bool TrackFits(uint32_t x, uint32_t y, uint8_t mask) {
        const WorldMap& map = GetWorldMap();
        if (!StationTrackRowFits(trackRow_, map.GetRouteTypeAt(1, x, y)))
            return false;
        const uint32_t directions = map.GetTrackDirections(x, y);
        if (!map.IsTrackOwnedBy(x, y, player_, false))
            return false;
        if (map.TouchesTunnelEntrance(x, y))
            return false;
        // An area without way directions (a building, the whole station)
        // leaves the track's course to the areas that have them.
        return mask == 0 || (directions & ~AllowedTrack(mask)) == 0;
    }

    int32_t player_;
    int64_t& cost_;
    uint32_t trackRow_ = 0;
};

// The land test of road and air stations: free (once cleared), without
// ways or water, on no other station.
bool LandTile(int32_t x, int32_t y, bool tunnelTest, int64_t& cost) {
    int32_t tileCost = 0;
    if (!station_tiles::LandTileFree(CurrentWorld(), x, y, tunnelTest, StationOn, tileCost))
        return false;
    cost += tileCost;
    return true;
}

// What a road stop's entrance needs beyond its ground (judged with the
// stop's other rules): no station on it, and no other stop entered from a
// tile beside it.
bool RoadEntranceApart(const LayoutTile& entry) {
    if (!TileInMap(entry.x, entry.y) || StationOn(entry.x, entry.y))
        return false;
    for (uint32_t d = 0; d < 4; ++d) {
        const int32_t nx = entry.x + kDirections[d].dx, ny = entry.y + kDirections[d].dy;
        if (!TileInMap(nx, ny))
            continue;
        int32_t ex = 0, ey = 0;
        const Station* other = StationAtTile(nx, ny);
        if (other && other->GetEntryPoint(ex, ey) && ex == nx && ey == ny)
            return false;
    }
    return true;
}

bool WaterAreaTile(int32_t x, int32_t y) {
    return station_tiles::ClearTileFree(GetWorldMap(), x, y, true, StationOn);
}

// The tiles a water station makes its own water: its loading areas, its
// connection points and its areas with a direction mask.
std::set<std::pair<int32_t, int32_t>> StationWaterTiles(int32_t kind, uint32_t rotationBit, int32_t x,
                                                        int32_t y) {
    std::set<std::pair<int32_t, int32_t>> tiles;
    const auto add = [&](const LayoutRect& rect) {
        for (int32_t ty = rect.y; ty < rect.y + rect.h; ++ty)
            for (int32_t tx = rect.x; tx < rect.x + rect.w; ++tx)
                tiles.insert({tx, ty});
    };
    for (uint32_t n = 1; n < StationLayout::kLoadAreas; ++n) {
        LayoutRect rect;
        if (GetLayoutLoadArea(kind, n, rotationBit, x, y, rect))
            add(rect);
    }
    for (uint32_t n = 0; n < StationLayout::kConnPoints; ++n) {
        LayoutTile tile;
        if (GetLayoutConnPoint(kind, n, rotationBit, x, y, tile))
            tiles.insert({tile.x, tile.y});
    }
    for (uint32_t n = 0; n < StationLayout::kAreas; ++n) {
        LayoutRect rect;
        if (GetLayoutArea(kind, n, rotationBit, x, y, rect) && rect.mask != 0)
            add(rect);
    }
    return tiles;
}

// Whether a ship may step between the two tiles beside each other, as the
// water route search lets it: across a corner only where neither tile
// holds a bridge or tunnel and the one it steps onto no building.
bool ShipMayStep(int32_t fx, int32_t fy, int32_t tx, int32_t ty) {
    if (fx == tx || fy == ty)
        return true;
    const WorldMap& map = GetWorldMap();
    return map.GetLayer1Object(uint32_t(tx), uint32_t(ty)) == 0 &&
           map.GetLayer1Object(uint32_t(fx), uint32_t(fy)) == 0 &&
           map.GetBuildingAt(uint32_t(tx), uint32_t(ty)) == 0;
}

// Ships come in over a water station's own water: every berth must join,
// over that water and the water of the stations beside it, a water-route
// cell of the open water. A stage by a river, a narrow inlet or a pond is
// built for nothing: no ship ever reaches it.
bool BerthsReachOpenWater(int32_t kind, uint32_t rotationBit, int32_t x, int32_t y) {
    const MapBuildingCells& map = GetWorldMap();
    const std::set<std::pair<int32_t, int32_t>> own = StationWaterTiles(kind, rotationBit, x, y);
    const auto waterway = [&](int32_t tx, int32_t ty) {
        return TileInMap(map.Grid(), tx, ty) &&
               map.Grid().GetCellKind(uint32_t(tx), uint32_t(ty)) == kCellWaterway;
    };
    const auto stationWater = [&](int32_t tx, int32_t ty) {
        return GetStation(map.GetCellBuilding(uint32_t(tx), uint32_t(ty))) != nullptr;
    };
    bool anyBerth = false;
    for (uint32_t n = 1; n < StationLayout::kLoadPoints; ++n) {
        LayoutTile berth;
        if (!GetLayoutLoadPoint(kind, n, rotationBit, x, y, berth))
            continue;
        anyBerth = true;
        std::set<std::pair<int32_t, int32_t>> seen{{berth.x, berth.y}};
        std::vector<std::pair<int32_t, int32_t>> open{{berth.x, berth.y}};
        bool reached = false;
        while (!open.empty()) {
            const auto [fx, fy] = open.back();
            open.pop_back();
            if (!own.contains({fx, fy}) && waterway(fx, fy) && !stationWater(fx, fy)) {
                reached = true;
                break;
            }
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t tx = fx + dx, ty = fy + dy;
                    if ((dx == 0 && dy == 0) || !TileInMap(map.Grid(), tx, ty) || seen.contains({tx, ty}))
                        continue;
                    const bool usable = own.contains({tx, ty}) || waterway(tx, ty);
                    if (!usable || !ShipMayStep(fx, fy, tx, ty))
                        continue;
                    seen.insert({tx, ty});
                    open.push_back({tx, ty});
                }
            }
        }
        if (!reached)
            return false;
    }
    return anyBerth;
}

bool NoPartCheck(int32_t, int32_t, int32_t, int32_t) {
    return true;
}

} // namespace

Station* StationOnTile(int32_t x, int32_t y) {
    return StationOnTile(CurrentWorld(), x, y);
}

Station* StationOnTile(World& world, int32_t x, int32_t y) {
    const MapBuildingCells& map = world.Map();
    if (!TileInMap(map.Grid(), x, y))
        return nullptr;
    if (Station* station = StationAtTile(world, x, y))
        return station;
    if (Station* station = GetStation(world, map.GetCellBuilding(uint32_t(x), uint32_t(y))))
        return station;
    return GetStation(world, map.GetBuildingAt(uint32_t(x), uint32_t(y)));
}

Station* StationCoveringTile(int32_t x, int32_t y) {
    return StationCoveringTile(CurrentWorld(), x, y);
}

Station* StationCoveringTile(World& world, int32_t x, int32_t y) {
    if (Station* station = StationOnTile(world, x, y))
        return station;
    if (!TileInMap(world.Map(), x, y))
        return nullptr;
    for (Station* station : AllStations(world)) {
        LayoutRect whole;
        if (station->GetAreaRect(3, whole) && x >= whole.x && x < whole.x + whole.w && y >= whole.y &&
            y < whole.y + whole.h)
            return station;
    }
    return nullptr;
}

StationTool& GetStationTool() {
    return CurrentWorld().Attached<StationToolState>().tool;
}

StationTool& GetStationTool(World& world) {
    return world.Attached<StationToolState>().tool;
}

uint32_t StationRotationCount(int32_t row) {
    const StationRow* station = StationTable::Find(row);
    // A row without rotations stands in its one unturned position.
    return station && station->NrOfRotations > 0 ? uint32_t(std::min(station->NrOfRotations, 4)) : 1;
}

bool VisitStationTiles(int32_t x, int32_t y, int32_t row, uint32_t rotationBit,
                       const StationPartVisitor& parts, const StationAreaVisitor& areas, bool skipSignalCost,
                       int64_t* signalCost, bool runEnds) {
    const StationRow* station = StationTable::Find(row);
    const StationLayout* layout = GetLayoutForKind(row);
    if (!station || !layout || RotationIndex(rotationBit) < 0)
        return false;
    // Each area is visited once: areas that overlap do not pay twice.
    for (uint32_t n = 0; n < StationLayout::kAreas; ++n) {
        LayoutRect rect;
        if (GetLayoutArea(row, n, rotationBit, x, y, rect) && areas &&
            !areas(rect.x, rect.y, rect.w, rect.h, rect.mask))
            return false;
    }
    const bool rail = station->ConnectionType == kModeTrack;
    const bool alongY = RotationIndex(rotationBit) % 2 == 0;
    uint32_t platforms = 0;
    for (uint32_t n = 1; n < StationLayout::kLoadAreas; ++n) {
        LayoutRect rect;
        if (!GetLayoutLoadArea(row, n, rotationBit, x, y, rect))
            continue;
        ++platforms;
        if (rail && runEnds)
            rect = WithRunEnds(rect, alongY);
        if (areas && !areas(rect.x, rect.y, rect.w, rect.h, rect.mask))
            return false;
    }
    for (uint32_t n = 0; n < StationLayout::kPoints; ++n) {
        LayoutTile tile;
        if (GetLayoutPoint(row, n, rotationBit, x, y, tile) && areas &&
            !areas(tile.x, tile.y, 1, 1, tile.mask))
            return false;
    }
    int32_t w = 0, h = 0;
    GetStationSize(row, 0, w, h);
    for (const LayoutPart& part : layout->parts) {
        LayoutTile tile;
        if (!part.used || !TurnLayoutPoint(part.x, part.y, 0, w, h, rotationBit, x, y, tile))
            continue;
        if (parts && !parts(part.c, part.v, tile.x, tile.y))
            return false;
    }
    if (rail && !skipSignalCost && signalCost)
        *signalCost += int64_t(platforms) * GetSignalPrice(0);
    return true;
}

bool StationModeFits(int32_t kind, uint32_t rotationBit, int32_t x, int32_t y, int32_t player, bool runEnds,
                     int64_t& cost) {
    const StationRow* row = StationTable::Find(kind);
    if (!row)
        return false;
    switch (row->ConnectionType) {
    case kModeTrack: {
        RailTest test(player, cost);
        return VisitStationTiles(
            x, y, kind, rotationBit, NoPartCheck,
            [&](int32_t ax, int32_t ay, int32_t w, int32_t h, uint8_t mask) {
                return test.Area(ax, ay, w, h, mask);
            },
            false, &cost, runEnds);
    }
    case kModeRoad: {
        LayoutTile entry;
        return VisitStationTiles(
                   x, y, kind, rotationBit, NoPartCheck,
                   [&](int32_t ax, int32_t ay, int32_t w, int32_t h, uint8_t) {
                       return AllTiles(ax, ay, w, h,
                                       [&](int32_t tx, int32_t ty) { return LandTile(tx, ty, true, cost); });
                   },
                   true, nullptr) &&
               GetLayoutPoint(kind, 0, rotationBit, x, y, entry) && RoadEntranceApart(entry);
    }
    case kModeWater:
        return VisitStationTiles(
                   x, y, kind, rotationBit, NoPartCheck,
                   [&](int32_t ax, int32_t ay, int32_t w, int32_t h, uint8_t) {
                       return AllTiles(ax, ay, w, h, WaterAreaTile);
                   },
                   true, nullptr) &&
               BerthsReachOpenWater(kind, rotationBit, x, y);
    case kModeAir: {
        LayoutTile entry;
        const bool tiles = VisitStationTiles(
            x, y, kind, rotationBit, NoPartCheck,
            [&](int32_t ax, int32_t ay, int32_t w, int32_t h, uint8_t) {
                return AllTiles(ax, ay, w, h,
                                [&](int32_t tx, int32_t ty) { return LandTile(tx, ty, false, cost); });
            },
            true, nullptr);
        if (tiles && GetLayoutPoint(kind, 0, rotationBit, x, y, entry))
            return TileInMap(entry.x, entry.y) && !StationOn(entry.x, entry.y);
        return tiles;
    }
    default:
        return false;
    }
}

bool FitStationTool(World& world, StationTool& tool, int32_t player, const StationBuildTest& buildAccepts) {
    // The mode's walk reaches the map, the stations and their hooks through
    // the world it is bound to.
    WorldScope scope(world);
    return FitStationTool(tool, player, buildAccepts);
}

bool FitStationTool(StationTool& tool, int32_t player, const StationBuildTest& buildAccepts) {
    tool.clearingCost = 0;
    tool.placeable = 0;
    const StationRow* row = StationTable::Find(int32_t(std::min<uint32_t>(tool.row, INT32_MAX)));
    if (!row)
        return false;
    const int32_t kind = int32_t(tool.row);
    const uint32_t rotationBit = 1u << (tool.rotation % StationRotationCount(kind));
    const int32_t x = int32_t(std::min<uint32_t>(tool.x, INT32_MAX)),
                  y = int32_t(std::min<uint32_t>(tool.y, INT32_MAX));
    // The tool shows what its own walk finds to clear; the build (the same
    // walk, but for the platforms' ends) decides as well.
    int64_t cost = 0;
    bool ok = StationModeFits(kind, rotationBit, x, y, player, true, cost) && buildAccepts(tool);
    // A harbour's price counts the buildings its berths clear, as the
    // build charges them.
    if (ok && row->ConnectionType == kModeWater) {
        int32_t commandCost = 0;
        CanPlaceStation(kind, rotationBit, x, y, player, commandCost);
        cost += commandCost;
    }
    tool.clearingCost = uint32_t(std::clamp<int64_t>(cost, 0, INT32_MAX));
    tool.placeable = ok ? 1 : 0;
    return ok;
}

bool CanPlaceStation(StationTool& tool, int32_t player) {
    return FitStationTool(tool, player, [player](const StationTool& at) {
        const int32_t kind = int32_t(at.row);
        int32_t cost = 0;
        return CanPlaceStation(kind, 1u << (at.rotation % StationRotationCount(kind)),
                               int32_t(std::min<uint32_t>(at.x, INT32_MAX)),
                               int32_t(std::min<uint32_t>(at.y, INT32_MAX)), player, cost);
    });
}

RoadStopObstacle FindRoadStopObstacle(World& world, int32_t kind, uint32_t rotationBit, int32_t x,
                                      int32_t y) {
    WorldScope scope(world);
    return FindRoadStopObstacle(kind, rotationBit, x, y);
}

RoadStopObstacle FindRoadStopObstacle(int32_t kind, uint32_t rotationBit, int32_t x, int32_t y) {
    const WorldMap& map = GetWorldMap();
    RoadStopObstacle found = RoadStopObstacle::None;
    // The land rule of LandTile, one reason at a time.
    const auto tileObstacle = [&](int32_t tx, int32_t ty) {
        if (!TileInMap(map, tx, ty))
            return RoadStopObstacle::MapEdge;
        const uint32_t ux = uint32_t(tx), uy = uint32_t(ty);
        int32_t cost = 0;
        if (StationOn(tx, ty))
            return RoadStopObstacle::Station;
        if (map.HasRoad(ux, uy))
            return RoadStopObstacle::Road;
        if (map.HasTrack(ux, uy))
            return RoadStopObstacle::Track;
        if (map.IsWater(ux, uy))
            return RoadStopObstacle::Water;
        if (map.TouchesTunnelEntrance(ux, uy))
            return RoadStopObstacle::TunnelEntrance;
        if (!AreaFree(tx, ty, 1, 1, cost))
            return RoadStopObstacle::Ground;
        return RoadStopObstacle::None;
    };
    const bool clear = VisitStationTiles(
        x, y, kind, rotationBit, NoPartCheck,
        [&](int32_t ax, int32_t ay, int32_t w, int32_t h, uint8_t) {
            return AllTiles(ax, ay, w, h, [&](int32_t tx, int32_t ty) {
                found = tileObstacle(tx, ty);
                return found == RoadStopObstacle::None;
            });
        },
        true, nullptr);
    if (!clear)
        return found;
    LayoutTile entry;
    if (GetLayoutPoint(kind, 0, rotationBit, x, y, entry) && !RoadEntranceApart(entry))
        return RoadStopObstacle::Station;
    return RoadStopObstacle::None;
}

bool FindWaterStationSpot(World& world, StationTool& tool, int32_t x, int32_t y, int32_t player,
                          const StationBuildTest& buildAccepts) {
    WorldScope scope(world);
    return FindWaterStationSpot(tool, x, y, player, buildAccepts);
}

bool FindWaterStationSpot(StationTool& tool, int32_t x, int32_t y, int32_t player,
                          const StationBuildTest& buildAccepts) {
    const StationTool saved = tool;
    for (int32_t r = 0; r <= 4; ++r) {
        for (int32_t dx = -r; dx <= r; ++dx) {
            for (int32_t dy = -r; dy <= r; ++dy) {
                if (!TileInMap(x + dx, y + dy))
                    continue;
                tool.x = uint32_t(x + dx);
                tool.y = uint32_t(y + dy);
                for (uint32_t turn = 0; turn < 4; ++turn) {
                    tool.rotation = uint8_t((saved.rotation + turn) % 4);
                    if (buildAccepts ? FitStationTool(tool, player, buildAccepts)
                                     : CanPlaceStation(tool, player))
                        return true;
                }
            }
        }
    }
    tool = saved;
    tool.placeable = 0;
    return false;
}

int64_t StationToolCost(const StationTool& tool) {
    return StationToolCost(CurrentWorld(), tool);
}

int64_t StationToolCost(World& world, const StationTool& tool) {
    const int32_t kind = int32_t(std::min<uint32_t>(tool.row, INT32_MAX));
    return int64_t(GetStationPrice(world, kind, uint32_t(std::max(GetCurrentGrafikSet(world, kind), 0)))) +
           tool.clearingCost;
}
