#include "transport/route_search.h"

#include "data/generated/route_tables.h"
#include "data/generated/terrain_tables.h"
#include "data/generated/vehicle_tables.h"
#include "platform/endian.h"
#include "transport/path_costs.h"
#include "transport/pathfinder.h"
#include "transport/special_track.h"
#include "transport/transport_log.h"
#include "transport/water_bodies.h"
#include "world/bridge_span.h"
#include "world/cell_planes.h"
#include "world/cell_rows.h"
#include "world/directions.h"
#include "world/mountain.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/special_track.h"
#include "world/world.h"
#include "world/world_services.h"

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <vector>

namespace {

// The water cache's key: the packed to-point above the packed from-point,
// each x in the low and y in the high 16 bits.
uint64_t WaterKey(uint32_t fromX, uint32_t fromY, uint32_t toX, uint32_t toY) {
    const uint64_t from = (fromX & 0xFFFFu) | ((fromY & 0xFFFFu) << 16);
    const uint64_t to = (toX & 0xFFFFu) | ((toY & 0xFFFFu) << 16);
    return (to << 32) | from;
}

// The per-world state of the route searches.
struct RouteSearchState : WorldAttachment {
    // Null routes are pairs without one.
    struct WaterEntry {
        std::unique_ptr<WaypointList> route;
        uint32_t cost = 0;
    };
    std::map<uint64_t, WaterEntry> waterCache;
    RouteSearchReport last;
    // The water searches' pathfinder; each search runs to its end in one
    // call.
    Pathfinder waterFinder;
    bool waterFinderReady = false;
    // The stretches of water, read again once the water-route cells changed.
    WaterBodies waterBodies;
};

RouteSearchState& State() {
    return CurrentWorld().Attached<RouteSearchState>();
}

// The stations' answers, per world.
StationRouteHooks& StationRules() {
    return CurrentWorld().HookTable<StationRouteHooks>();
}

bool WaterStepCheck(const PathStep& to, const PathStep* from, void*) {
    const WorldMap& map = GetWorldMap();
    if (map.GetCellKind(to.x, to.y) != kCellWaterway)
        return false;
    if (!from || (from->x == to.x || from->y == to.y))
        return true;
    if (map.GetLayer1Object(to.x, to.y) != 0 || map.GetLayer1Object(from->x, from->y) != 0)
        return false;
    return map.GetBuildingAt(to.x, to.y) == 0;
}

} // namespace

Pathfinder& WaterRoutePathfinder() {
    RouteSearchState& state = State();
    if (!state.waterFinderReady) {
        ConfigureWaterPathfinder(state.waterFinder);
        state.waterFinder.SetStepCheck(WaterStepCheck);
        state.waterFinderReady = true;
    }
    return state.waterFinder;
}

namespace {

const SpanPiece* SpanInSlot(uint32_t x, uint32_t y, uint32_t selector) {
    const MapRouteLayers& map = GetWorldMap();
    const uint32_t id = selector == 1   ? map.GetLayer1Object(x, y)
                        : selector == 2 ? map.GetLayer2Object(x, y)
                                        : 0;
    return id ? dynamic_cast<const SpanPiece*>(MapObjectFromId(id)) : nullptr;
}

// The span rules of road and track: -1 when the selected slot holds no span
// (the cell decides), else the answer.
int32_t SpanRule(uint32_t x, uint32_t y, uint32_t wanted, uint32_t selector) {
    const SpanPiece* span = SpanInSlot(x, y, selector);
    if (!span)
        return -1;
    // A span being built or torn down (flag 0 or 1) carries nothing.
    if (const auto* bridge = dynamic_cast<const BridgeSpan*>(span);
        bridge &&
        (bridge->GetFlags() & (BridgeSpan::kFlagUnderConstruction | BridgeSpan::kFlagTentative)) != 0)
        return 0;
    const uint32_t orientation = span->GetOrientation();
    if (wanted & orientation)
        return int32_t(orientation);
    return -1;
}

bool HasRoadType(const WorldMap& map, uint32_t x, uint32_t y) {
    return map.GetRouteTypeAt(2, x, y) != 0 || map.GetRouteSubKind(x, y) == 8;
}

// The 4-bit direction field of a layer under construction, when its 5-bit
// field is set and flag B allows it; 0 otherwise.
uint32_t PendingDirections(const MapRouteLayers& map, uint32_t layer, uint32_t x, uint32_t y) {
    const WorldCell* cell = map.Grid().FindCell(x, y);
    if (!cell || GetSavedRouteType(*cell, layer) == 0 || !map.GetRouteFlagB(layer, x, y))
        return 0;
    const int32_t field = GetSavedDirections(*cell, layer);
    return field > 0 ? uint32_t(field) : 0;
}

uint32_t DirectionIndex(uint8_t mask) {
    return StraightDirectionFromMask(mask);
}

int32_t Penalty(int32_t VehicleConstantsRow::*column) {
    const VehicleConstantsRow* row = VehicleConstantsTable::Find(0);
    return row ? row->*column : 0;
}

uint32_t PenaltyCost(int32_t VehicleConstantsRow::*column) {
    const int32_t value = Penalty(column);
    return value <= 0 ? 0 : std::min<uint32_t>(uint32_t(value), kRouteCostImpossible);
}

// Whether the selected slot holds a bridge piece whose chain ends at the
// tile, where ways join the bridge.
bool BridgeEndInSlot(uint32_t x, uint32_t y, uint32_t selector) {
    const auto* bridge = dynamic_cast<const BridgeSpan*>(SpanInSlot(x, y, selector));
    return bridge && !bridge->IsTunnel() && bridge->IsChainEndAt(int32_t(x), int32_t(y));
}

// 1 or 2 for the slot holding a tunnel with its entrance at the tile or,
// failing that, a bridge ending there; else 0.
uint32_t FindSpanEntrance(uint32_t x, uint32_t y) {
    if (const uint32_t tunnel = FindTunnelEntrance(x, y))
        return tunnel;
    for (uint32_t selector = 1; selector <= 2; ++selector)
        if (BridgeEndInSlot(x, y, selector))
            return selector;
    return 0;
}

// The route type a vehicle arriving in the arrival direction runs on: a
// tunnel's with its entrance here along that direction; a bridge's ramps'
// where the bridge ends here along that direction (the deck's row names no
// kind of track; retyping a chain compares the ramps' too); else the
// track's.
uint32_t RouteTypeUnderVehicle(World& world, uint32_t x, uint32_t y, uint8_t arrival) {
    for (uint32_t selector = 1; selector <= 2; ++selector) {
        const SpanPiece* span = SpanInSlot(x, y, selector);
        if (!span || !(span->GetOrientation() & arrival))
            continue;
        if (span->IsTunnel() && span->IsTunnelEntranceAt(int32_t(x), int32_t(y)))
            return uint32_t(span->GetRouteType());
        if (BridgeEndInSlot(x, y, selector)) {
            const RouteBuilderRow* row = RouteBuilderTable::Find(span->GetRouteType());
            return row && row->RampIndex > 0 ? uint32_t(row->RampIndex) : uint32_t(span->GetRouteType());
        }
    }
    return world.Map().GetRouteTypeAt(1, x, y);
}

bool IsStop(const RouteVehicle* vehicle, const MapObject& station) {
    return vehicle && (vehicle->currentStop == station.GetId() || vehicle->nextStop == station.GetId());
}

struct ExcludedFilter {
    uint32_t x = 0;
    uint32_t y = 0;
    uint8_t mask = 0;
    TileCostFn next = nullptr;
    void* nextContext = nullptr;
};

uint32_t ExcludedDirectionFilter(uint32_t x, uint32_t y, uint32_t arrival, uint32_t leaving, void* context,
                                 uint32_t mode) {
    const auto& filter = *static_cast<const ExcludedFilter*>(context);
    if (x == filter.x && y == filter.y && (leaving & filter.mask))
        return kRouteCostImpossible;
    return filter.next ? filter.next(x, y, arrival, leaving, filter.nextContext, mode) : 0;
}

struct ExtraCostCombiner {
    TileCostFn extra = nullptr;
    void* extraContext = nullptr;
    TileCostFn next = nullptr;
    void* nextContext = nullptr;
};

// The extra cost is a 16-bit amount; a forbidden step stays forbidden
// rather than wrapping into a cheap one.
uint32_t CombineExtraCost(uint32_t x, uint32_t y, uint32_t arrival, uint32_t leaving, void* context,
                          uint32_t mode) {
    const auto& combiner = *static_cast<const ExtraCostCombiner*>(context);
    const uint32_t extra = combiner.extra(x, y, arrival, leaving, combiner.extraContext, mode);
    uint32_t cost = extra >= kRouteCostImpossible ? kRouteCostImpossible : (extra & 0xFFFFu);
    if (combiner.next)
        cost = AddRouteCosts(cost, combiner.next(x, y, arrival, leaving, combiner.nextContext, mode));
    return cost;
}

// Whether two water-route cells lie on stretches of water that nothing
// joins: the search between them would flood the first stretch and give up.
// False for any other pair, which the search answers as ever.
bool WaterApart(RouteSearchState& state, const WorldMap& map, uint32_t fromX, uint32_t fromY, uint32_t toX,
                uint32_t toY) {
    if ((fromX == toX && fromY == toY) || map.GetCellKind(fromX, fromY) != kCellWaterway ||
        map.GetCellKind(toX, toY) != kCellWaterway)
        return false;
    if (!state.waterBodies.Current(map))
        state.waterBodies.Build(map);
    return state.waterBodies.BodyAt(fromX, fromY) != state.waterBodies.BodyAt(toX, toY);
}

uint32_t WaterSearch(World& world, uint32_t fromX, uint32_t fromY, uint32_t toX, uint32_t toY,
                     WaypointList* list) {
    RouteSearchState& state = State();
    WorldMap& map = world.Map();
    // A changed water network (a station laid kind-4 cells, a loaded map)
    // makes every kept answer suspect.
    if (map.WaterNetworkChanged()) {
        state.waterCache.clear();
        map.ClearWaterNetworkChanged();
    }
    const uint64_t key = WaterKey(fromX, fromY, toX, toY);
    const WaypointList* route = nullptr;
    if (auto it = state.waterCache.find(key); it != state.waterCache.end()) {
        route = it->second.route.get();
        state.last = RouteSearchReport{it->second.cost, 0, true};
    } else if (WaterApart(state, map, fromX, fromY, toX, toY)) {
        state.last = RouteSearchReport{};
        state.waterCache.emplace(key, RouteSearchState::WaterEntry{nullptr, 0});
    } else {
        RouteSearchReport report;
        std::unique_ptr<WaypointList> found = WaterRouteSearch(fromX, fromY, toX, toY, &report);
        state.last = report;
        route = found.get();
        // Running out of store says nothing about the map: not kept.
        if (!found && WaterRoutePathfinder().StoreFull())
            return 0;
        state.waterCache.emplace(key, RouteSearchState::WaterEntry{std::move(found), report.cost});
    }
    if (!route)
        return 0;
    if (list)
        list->Append(*route);
    return route->Count();
}

} // namespace

bool VehicleMayUse(int32_t vehicleType, uint32_t routeType) {
    const RouteBuilderRow* row = RouteBuilderTable::Find(int32_t(routeType));
    switch (vehicleType) {
    case 5:
    case 6:
        return row && row->CanCrossTrack;
    case 7:
    case 8:
        return row && row->OverheadLine;
    case 9:
        return row && row->IsMonoRail;
    case 10:
        return row && row->IsSupraConductor;
    case 17:
        return row && row->IsHorseTrack;
    default:
        return true;
    }
}

const RouteSearchReport& LastRouteSearch() {
    return State().last;
}

uint32_t SearchRouteByMode(World& world, uint32_t mode, uint32_t fromX, uint32_t fromY, uint32_t toX,
                           uint32_t toY, WaypointList* list, const RouteVehicle* vehicle, int32_t playerSlot,
                           uint8_t excludedMask, TileCostFn extraCost, void* extraContext) {
    WorldScope scope(world);
    return SearchRouteByMode(mode, fromX, fromY, toX, toY, list, vehicle, playerSlot, excludedMask, extraCost,
                             extraContext);
}

uint32_t SearchRouteByMode(uint32_t mode, uint32_t fromX, uint32_t fromY, uint32_t toX, uint32_t toY,
                           WaypointList* list, const RouteVehicle* vehicle, int32_t playerSlot,
                           uint8_t excludedMask, TileCostFn extraCost, void* extraContext) {
    World& world = CurrentWorld();
    RouteSearchState& state = State();
    state.last = RouteSearchReport{};
    switch (mode) {
    case kModeRoad: {
        ExcludedFilter filter{toX, toY, excludedMask, nullptr, nullptr};
        RoutePlanner& planner = EnsureRoutePlanner(kRouteModeRoad);
        planner.SetExcludedDirections(excludedMask, toX, toY);
        // The filter answers from the query and the mask alone.
        const uint32_t cost = planner.FindRouteKept(world.Map(), toX, toY, fromX, fromY, list,
                                                    excludedMask ? ExcludedDirectionFilter : nullptr,
                                                    excludedMask ? &filter : nullptr, excludedMask);
        state.last.cost = cost;
        return cost;
    }
    case kModeTrack: {
        RouteStepContext stepContext{vehicle, uint8_t(playerSlot < 0 ? 0 : playerSlot)};
        TileCostFn callback = playerSlot >= 0 ? RouteStepCheck : nullptr;
        void* context = playerSlot >= 0 ? &stepContext : nullptr;
        ExcludedFilter filter{fromX, fromY, excludedMask, callback, context};
        if (excludedMask) {
            callback = ExcludedDirectionFilter;
            context = &filter;
        }
        ExtraCostCombiner combiner{extraCost, extraContext, callback, context};
        if (extraCost) {
            callback = CombineExtraCost;
            context = &combiner;
        }
        RoutePlanner& planner = EnsureRoutePlanner(kRouteModeTrack);
        planner.SetExcludedDirections(excludedMask, fromX, fromY);
        const uint32_t cost = planner.FindRoute(toX, toY, fromX, fromY, list, callback, context);
        state.last.cost = cost;
        return cost;
    }
    case kModeWater:
        return WaterSearch(world, fromX, fromY, toX, toY, list);
    case kModeAir: {
        const uint32_t cost = DirectAirRoute(fromX, fromY, toX, toY, list);
        state.last.cost = cost;
        return cost;
    }
    default:
        return 0;
    }
}

void BringRouteGraphUpToDate(uint32_t mode) {
    if (mode == kModeRoad || mode == kModeTrack)
        EnsureRoutePlanner(mode == kModeRoad ? kRouteModeRoad : kRouteModeTrack).BringUpToDate();
}

bool RouteGraphBehindMap(uint32_t mode) {
    if (mode != kModeRoad && mode != kModeTrack)
        return false;
    const RoutePlanner* road = GetRoutePlanner(kRouteModeRoad);
    const RoutePlanner* track = GetRoutePlanner(kRouteModeTrack);
    return !road || !track || !(mode == kModeRoad ? road : track)->UpToDate();
}

uint32_t DirectAirRoute(uint32_t fromX, uint32_t fromY, uint32_t toX, uint32_t toY, WaypointList* list) {
    if (!list)
        return 1;
    const int64_t dx = int64_t(toX) - fromX;
    const int64_t dy = int64_t(toY) - fromY;
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t ady = dy < 0 ? -dy : dy;
    const uint32_t first = list->Count();
    list->Add(fromX, fromY);
    if (dx != 0 && dy != 0) {
        const int64_t d = std::min(adx, ady);
        const uint32_t cx = uint32_t(int64_t(fromX) + (toX > fromX ? d : -d));
        const uint32_t cy = uint32_t(int64_t(fromY) + (toY > fromY ? d : -d));
        if (cx != toX || cy != toY)
            list->Add(cx, cy);
    }
    list->Add(toX, toY);
    list->SetValue(first, 0);
    list->SetValue(list->Count() - 1, 0);
    return uint32_t(adx + ady);
}

std::unique_ptr<WaypointList> WaterRouteSearch(uint32_t fromX, uint32_t fromY, uint32_t toX, uint32_t toY,
                                               RouteSearchReport* report) {
    const MapGrid& map = GetWorldMap();
    if (map.GetWidth() == 0 || map.GetHeight() == 0)
        return nullptr;
    Pathfinder& finder = WaterRoutePathfinder();
    const PathRect rect{0, 0, int32_t(map.GetWidth()) - 1, int32_t(map.GetHeight()) - 1};
    const int32_t setup = finder.Setup(PathPoint{int32_t(fromX), int32_t(fromY)},
                                       PathPoint{int32_t(toX), int32_t(toY)}, rect, 8);
    const int32_t result = setup == Pathfinder::kReady ? finder.SearchToCompletion() : setup;
    if (report) {
        report->expansions = finder.Expansions();
        report->cached = false;
    }
    if (result == Pathfinder::kNoPath && finder.StoreFull())
        TransportWarning("water route (%u, %u) to (%u, %u): the search ran out of store", fromX, fromY, toX,
                         toY);
    if (result != Pathfinder::kGoalReached)
        return nullptr;
    const std::vector<PathStep>& path = finder.GetPath();
    if (path.empty())
        return nullptr;
    auto list = std::make_unique<WaypointList>();
    uint8_t lastDirection = 0;
    for (size_t i = path.size(); i-- > 1;) {
        const PathStep& step = path[i];
        const PathStep& next = path[i - 1];
        const uint8_t direction = DirectionBetween(step.x, step.y, next.x, next.y);
        if (i == path.size() - 1 || direction != lastDirection)
            list->Add(step.x, step.y);
        lastDirection = direction;
    }
    list->Add(path.front().x, path.front().y);
    if (report)
        report->cost = path.front().g;
    return list;
}

const WaypointList* CachedWaterRoute(uint32_t fromX, uint32_t fromY, uint32_t toX, uint32_t toY) {
    World& world = CurrentWorld();
    if (WaterSearch(world, fromX, fromY, toX, toY, nullptr) == 0)
        return nullptr;
    auto it = State().waterCache.find(WaterKey(fromX, fromY, toX, toY));
    return it == State().waterCache.end() ? nullptr : it->second.route.get();
}

void ClearWaterRouteCache() {
    State().waterCache.clear();
}

size_t WaterRouteCacheSize() {
    return State().waterCache.size();
}

void NoteWaterNetworkChanged() {
    ClearWaterRouteCache();
}

namespace {

// The water and the tiles that may be marked, one bit a tile, read from
// the cells.
void ReadWaterBits(const MapGrid& map, std::vector<uint64_t>& water, std::vector<uint64_t>& candidates) {
    const uint32_t width = map.GetWidth(), height = map.GetHeight();
    const std::vector<WorldCell>& cells = map.GetGrid();
    // A word's tiles get a byte each, eight bytes then packed to eight bits
    // at once, so that no chain of shifts runs through the row.
    constexpr uint8_t kWater = 1, kOpen = 2;
    // Both marks by a cell's kind and terrain: the terrain's flags are
    // looked up once per terrain.
    constexpr uint32_t kTerrains = 1024, kLookSize = kTerrains * 8;
    std::vector<uint8_t> look(kLookSize);
    for (uint32_t t = 0; t < kTerrains; ++t) {
        const TerrainRow* row = TerrainTable::Find(int32_t(t));
        for (uint32_t kind = 0; kind < 8; ++kind)
            look[(t << 3) | kind] = uint8_t((row && row->IsWater ? kWater : 0) |
                                            (row && row->IsNavigable && kind != kCellWaterway ? kOpen : 0));
    }
    const size_t words = (size_t(width) + 63) / 64;
    water.assign(words * height, 0);
    candidates.assign(words * height, 0);
    uint8_t marks[64];
    for (uint32_t y = 0; y < height; ++y) {
        const WorldCell* row = &cells[size_t(y) * width];
        for (size_t w = 0; w < words; ++w) {
            const uint32_t x0 = uint32_t(w * 64), n = std::min<uint32_t>(64, width - x0);
            for (uint32_t k = 0; k < n; ++k)
                marks[k] = look[row[x0 + k].KindAndTerrain()];
            for (uint32_t k = n; k < 64; ++k)
                marks[k] = kWater;
            water[size_t(y) * words + w] = PackByteBits(marks, kWater);
            candidates[size_t(y) * words + w] = PackByteBits(marks, kOpen);
        }
    }
}

} // namespace

void MarkOpenWaterTiles() {
    MarkOpenWaterTiles(CurrentWorld());
}

void MarkOpenWaterTiles(World& world) {
    ClearWaterRouteCache();
    WorldMap& map = world.Map();
    const StationRouteHooks& stations = StationRules();
    const uint32_t width = map.GetWidth(), height = map.GetHeight();
    if (map.GetGrid().size() < size_t(width) * height)
        return;
    // One bit a tile, 64 tiles a word, for the water and for the tiles
    // that may be marked (navigable, not yet waterway): after a load they
    // stand as its cell planes, else the cells are read once. Bits past the
    // map's right edge count as water, as the edge does.
    std::vector<uint64_t> water, candidates;
    if (std::unique_ptr<CellPlanes> planes = map.TakePlanes()) {
        water = std::move(planes->bits[CellPlanes::kWet]);
        candidates = std::move(planes->bits[CellPlanes::kOpen]);
    } else {
        ReadWaterBits(map, water, candidates);
    }
    const size_t words = (size_t(width) + 63) / 64;
    // Open water, as IsOpenWater tells it: water (or the map's edge) at the
    // four tiles along each axis. Runs of four are found by doubling: bit x
    // of a run word tells that tiles x to x + 3 (of a row, or of a column
    // from that row down) are all water.
    constexpr uint64_t kAll = ~uint64_t(0);
    const auto waterAt = [&](int64_t y, size_t w) {
        return y < 0 || y >= int64_t(height) ? kAll : water[size_t(y) * words + w];
    };
    // Column runs of rows y - 4 .. height - 1, row y at (y + 4) * words.
    std::vector<uint64_t> columnRuns((size_t(height) + 4) * words);
    for (int64_t y = -4; y < int64_t(height); ++y)
        for (size_t w = 0; w < words; ++w)
            columnRuns[size_t(y + 4) * words + w] =
                waterAt(y, w) & waterAt(y + 1, w) & waterAt(y + 2, w) & waterAt(y + 3, w);
    const auto columnRun = [&](int64_t y, size_t w) {
        return y >= int64_t(height) ? kAll : columnRuns[size_t(y + 4) * words + w];
    };
    // Row runs, word w of the row at w + 1: the words either side stand for
    // the water beyond the map's edges, and the runs that reach into the row
    // from them are found as those of the row's own words.
    std::vector<uint64_t> pairs(words + 2, kAll), rowRuns(words + 2, kAll);
    for (uint32_t y = 0; y < height; ++y) {
        const uint64_t* wetRow = &water[size_t(y) * words];
        const auto wetAt = [&](size_t i) { return i == 0 || i > words ? kAll : wetRow[i - 1]; };
        for (size_t i = 0; i <= words; ++i)
            pairs[i] = wetAt(i) & ((wetAt(i) >> 1) | (wetAt(i + 1) << 63));
        for (size_t i = 0; i <= words; ++i)
            rowRuns[i] = pairs[i] & ((pairs[i] >> 2) | (pairs[i + 1] << 62));
        for (size_t w = 0; w < words; ++w) {
            uint64_t open = candidates[size_t(y) * words + w];
            if (open == 0)
                continue;
            // The run from x + 1 on, and the run from x - 4 on.
            const uint64_t right = (rowRuns[w + 1] >> 1) | (rowRuns[w + 2] << 63);
            const uint64_t left = (rowRuns[w + 1] << 4) | (rowRuns[w] >> 60);
            open &= right & left & columnRun(int64_t(y) + 1, w) & columnRun(int64_t(y) - 4, w);
            for (; open != 0; open &= open - 1) {
                const uint32_t x = uint32_t(w * 64) + uint32_t(std::countr_zero(open));
                if (stations.stationNear && stations.stationNear(x, y))
                    continue;
                map.SetRouteKind(x, y, 4);
            }
        }
    }
}

namespace {

// What both tile questions answer alike: nothing off the map, the span rule
// of a bridge or tunnel for the road and track selectors that ask for it,
// and nothing for a road where no road type lies.
std::optional<uint32_t> CommonTileAnswer(const WorldMap& map, uint32_t x, uint32_t y, uint32_t mode,
                                         uint32_t wanted, uint32_t selector) {
    if (!map.InMap(x, y))
        return 0u;
    if ((mode == kModeRoad || mode == kModeTrack) && (selector == 1 || selector == 2))
        if (const int32_t span = SpanRule(x, y, wanted, selector); span >= 0)
            return uint32_t(span);
    if (mode == kModeRoad && !HasRoadType(map, x, y))
        return 0u;
    return std::nullopt;
}

} // namespace

uint32_t TilePassableForMode(uint32_t x, uint32_t y, uint32_t mode, uint32_t wanted, uint32_t selector) {
    const WorldMap& map = GetWorldMap();
    if (const std::optional<uint32_t> common = CommonTileAnswer(map, x, y, mode, wanted, selector))
        return *common;
    switch (mode) {
    case kModeRoad: {
        if (map.GetRouteFlagA(2, x, y)) {
            const WorldCell* cell = map.FindCell(x, y);
            const bool flagB = map.GetRouteFlagB(2, x, y);
            if (cell && GetSavedRouteType(*cell, 2) != 0 && flagB)
                return map.HasRoad(x, y) ? 1 : 0;
            if (flagB)
                return 0;
            const int32_t field = cell ? GetSavedDirections(*cell, 2) : 0;
            return field > 0 ? uint32_t(field) : 0;
        }
        return map.HasRoad(x, y) ? 1 : 0;
    }
    case kModeTrack: {
        if (selector == 0 && map.IsSpecialTrackAt(x, y))
            return 1;
        if (map.GetRouteTypeAt(1, x, y) == 0)
            return 0;
        if (map.GetRouteFlagA(1, x, y)) {
            const WorldCell* cell = map.FindCell(x, y);
            if (!cell || GetSavedRouteType(*cell, 1) == 0 || !map.GetRouteFlagB(1, x, y))
                return 0;
        }
        return map.HasTrack(x, y) ? 1 : 0;
    }
    case kModeWater:
        return map.GetCellKind(x, y) == kCellWaterway ? 1 : 0;
    case kModeAir:
        return 1;
    default:
        return 0;
    }
}

uint32_t TileUsableForMode(uint32_t x, uint32_t y, uint32_t mode, uint32_t wanted, uint32_t selector) {
    const WorldMap& map = GetWorldMap();
    if (const std::optional<uint32_t> common = CommonTileAnswer(map, x, y, mode, wanted, selector))
        return *common;
    switch (mode) {
    case kModeRoad:
        if (map.GetRouteFlagA(2, x, y))
            return PendingDirections(map, 2, x, y);
        return map.GetRoadDirections(x, y) & 0xFF;
    case kModeTrack: {
        // Switches and crossings report their directions once they are
        // pieces of their own; until then their cells decide.
        if (const auto* piece = dynamic_cast<const SpecialTrack*>(map.FindSpecialTrack(x, y)))
            return piece->GetRouteMask(int32_t(x), int32_t(y));
        if (map.GetRouteTypeAt(1, x, y) == 0)
            return 0;
        if (map.GetRouteFlagA(1, x, y))
            return PendingDirections(map, 1, x, y);
        return map.GetTrackDirections(x, y) & 0xFF;
    }
    case kModeWater: {
        if (map.GetCellKind(x, y) != kCellWaterway)
            return 0;
        uint32_t mask = 0;
        for (uint32_t d = 0; d < 4; ++d) {
            const uint32_t nx = uint32_t(int64_t(x) + kDirections[d].dx);
            const uint32_t ny = uint32_t(int64_t(y) + kDirections[d].dy);
            if (map.InMap(nx, ny) && map.GetCellKind(nx, ny) == kCellWaterway)
                mask |= 1u << d;
        }
        return mask;
    }
    case kModeAir:
        return 15;
    default:
        return 0;
    }
}

uint32_t FindTunnelEntrance(uint32_t x, uint32_t y) {
    for (uint32_t selector = 1; selector <= 2; ++selector) {
        const SpanPiece* span = SpanInSlot(x, y, selector);
        if (span && span->IsTunnel() && span->IsTunnelEntranceAt(int32_t(x), int32_t(y)))
            return selector;
    }
    return 0;
}

uint32_t RouteStepCheck(uint32_t x, uint32_t y, uint32_t arrival, uint32_t leaving, void* context,
                        uint32_t mode) {
    World& world = CurrentWorld();
    const auto* step = static_cast<const RouteStepContext*>(context);
    const RouteVehicle* vehicle = step ? step->vehicle : nullptr;
    const uint32_t usable = TileUsableForMode(x, y, mode, leaving, FindSpanEntrance(x, y));
    if (usable == 0)
        return kRouteCostImpossible;

    const MapRouteObjects& map = world.Map();
    int32_t owner = map.GetTrackOwner(x, y, leaving, false);
    if (const SpecialTrackBase* track = map.FindSpecialTrack(x, y))
        owner = track->GetOwner();
    if (step && IsOtherCompanysWay(owner, int32_t(step->playerSlot)))
        return kRouteCostImpossible;

    if (vehicle && !VehicleMayUse(vehicle->vehicleType, RouteTypeUnderVehicle(world, x, y, arrival)))
        return kRouteCostImpossible;

    const StationRouteHooks& stations = StationRules();
    MapObject* station = stations.stationNear ? stations.stationNear(x, y) : nullptr;
    if (std::popcount(usable) >= 3) {
        if (station)
            return IsStop(vehicle, *station)
                       ? 0
                       : PenaltyCost(&VehicleConstantsRow::RoutingPassThroughStationPenalty);
        const uint32_t index = DirectionIndex(arrival);
        uint8_t reference = arrival;
        if (index < 4) {
            const uint8_t left = uint8_t(1u << ((index + 3) % 4));
            if (usable & left)
                reference = left;
        }
        return leaving == reference ? PenaltyCost(&VehicleConstantsRow::RoutingTurnLeftPenalty) : 0;
    }
    if (station && stations.stationMode && stations.stationMode(*station) == int32_t(kModeTrack)) {
        if (!IsStop(vehicle, *station))
            return PenaltyCost(&VehicleConstantsRow::RoutingPassThroughStationPenalty);
        uint8_t exit = 0;
        bool required = false;
        if (!stations.exitRule || !stations.exitRule(*station, x, y, exit, required))
            return 0;
        return (leaving == exit) == required
                   ? 0
                   : PenaltyCost(&VehicleConstantsRow::RoutingWrongStationExitPenalty);
    }
    return 0;
}

uint32_t GetRouteNodeId(uint32_t x, uint32_t y, uint32_t) {
    return GetWorldMap().GetTileNodeId(x, y);
}

void SetRouteNodeId(uint32_t x, uint32_t y, uint32_t id, uint32_t) {
    GetWorldMap().SetTileNodeId(x, y, id);
}

bool HasNetworkChanged(uint32_t mode) {
    const MapChangeMarks& map = GetWorldMap();
    switch (mode) {
    case kModeRoad:
        return map.RoadNetworkChanged();
    case kModeTrack:
        return map.TrackNetworkChanged();
    case kModeWater:
        return map.WaterNetworkChanged();
    default:
        return false;
    }
}

void ClearNetworkChanged(uint32_t mode) {
    MapChangeMarks& map = GetWorldMap();
    switch (mode) {
    case kModeRoad:
        map.ClearRoadNetworkChanged();
        break;
    case kModeTrack:
        map.ClearTrackNetworkChanged();
        break;
    case kModeWater:
        map.ClearWaterNetworkChanged();
        break;
    default:
        break;
    }
}

void SetStationRouteHooks(World& world, const StationRouteHooks& hooks) {
    world.HookTable<StationRouteHooks>() = hooks;
}

uint32_t StationConnectionForMode(uint32_t x, uint32_t y, uint32_t mode) {
    World& world = CurrentWorld();
    const StationRouteHooks& stations = StationRules();
    if (!stations.stationNear || !stations.stationMode || !world.services.stationConnectionMask)
        return 0;
    MapObject* station = stations.stationNear(x, y);
    if (!station || stations.stationMode(*station) != int32_t(mode))
        return 0;
    return world.services.stationConnectionMask(station, x, y);
}
