/*
 * Answers yes-or-no questions about single map tiles for the towns' site searches, and picks one
 * site from those a search finds. The predicates share one signature, so a grid search can call
 * them in turn; each casts its untyped last parameter to a fixed type, and a caller passing
 * another type breaks it silently. Zero rejects a tile and nonzero accepts it, and a few return
 * the bit of a direction instead of 1. They build on the small helpers at the top, which turn
 * signed coordinates into map lookups. PickSite sits above them and runs a search a second time
 * when several sites tie.
 */
#include "economy/town_predicates.h"

#include "data/generated/route_tables.h"
#include "economy/city.h"
#include "economy/city_plan.h"
#include "world/directions.h"
#include "world/living_building.h"
#include "world/object_manager.h"
#include "world/random_streams.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_services.h"

#include <vector>

namespace {

// Bit of each index into kDirections. Directions 0 and 2 add up to 5, 1 and 3 to 10, the two axes
// CanTakeTownRoad works with.
constexpr uint32_t kMask[4] = {1, 2, 4, 8};

// The sign tests must come before the conversion: -1 would turn into 4294967295 as an unsigned
// coordinate. Callers can therefore pass x + dx at the map's edge without a check of their own.
bool TownInMap(World& world, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && world.Map().InMap(uint32_t(x), uint32_t(y));
}

bool TownHasRoad(World& world, int32_t x, int32_t y) {
    return TownInMap(world, x, y) && world.Map().HasRoad(uint32_t(x), uint32_t(y));
}

bool TownHasTrack(World& world, int32_t x, int32_t y) {
    return TownInMap(world, x, y) && world.Map().HasTrack(uint32_t(x), uint32_t(y));
}

// A road belongs to the town when its route byte equals the town's index. TownHasRoad comes first,
// so the byte is not read for a tile off the map or without road.
bool TownRoadAt(int32_t x, int32_t y, const City& town) {
    World& world = town.GetWorld();
    return TownHasRoad(world, x, y) &&
           world.Map().GetRouteByte(uint32_t(x), uint32_t(y)) == uint32_t(town.GetIndex());
}

// With no hook installed, no tile counts as having a station.
bool StationNear(World& world, int32_t x, int32_t y) {
    const auto& hook = world.services.stationAtTile;
    return hook && TownInMap(world, x, y) && hook(uint32_t(x), uint32_t(y)) != nullptr;
}

// Makes no bounds test. Both callers have already established that the tile is on the map.
bool AttachedObject(World& world, int32_t x, int32_t y) {
    const MapRouteLayers& map = world.Map();
    return map.GetLayer1Object(uint32_t(x), uint32_t(y)) != 0 ||
           map.GetLayer2Object(uint32_t(x), uint32_t(y)) != 0;
}

} // namespace

LivingBuilding* TownHouseAt(int32_t x, int32_t y) {
    return TownHouseAt(CurrentWorld(), x, y);
}

LivingBuilding* TownHouseAt(World& world, int32_t x, int32_t y) {
    uint32_t id = 0;
    // Success also means the id resolves to an object, which is why the pointer below is used
    // without a null test.
    if (!HoldsBuilding(world, x, y, &id))
        return nullptr;
    // Every building of the house subtype is a LivingBuilding.
    MapObject* building = BuildingFromId(world, id);
    return building->GetSubtype() == LivingBuilding::kSubtype ? static_cast<LivingBuilding*>(building)
                                                              : nullptr;
}

bool HoldsBuilding(int32_t x, int32_t y, uint32_t* id) {
    return HoldsBuilding(CurrentWorld(), x, y, id);
}

// Writes id only on success; after false the caller's variable keeps its old value.
bool HoldsBuilding(World& world, int32_t x, int32_t y, uint32_t* id) {
    if (!TownInMap(world, x, y))
        return false;
    const MapBuildingCells& map = world.Map();
    if (map.Grid().GetCellKind(uint32_t(x), uint32_t(y)) != kCellFootprint)
        return false;
    const uint32_t building = map.GetBuildingAt(uint32_t(x), uint32_t(y));
    // An id without an object behind it counts as no building.
    if (building == 0 || !BuildingFromId(world, building))
        return false;
    if (id)
        *id = building;
    return true;
}

bool FootprintFree(int32_t x, int32_t y) {
    return FootprintFree(CurrentWorld(), x, y);
}

bool FootprintFree(World& world, int32_t x, int32_t y) {
    return TownInMap(world, x, y) && world.Map().PlaceFootprint(uint32_t(x), uint32_t(y), 0, 1, 1, 1);
}

int32_t InMapPredicate(int32_t, int32_t x, int32_t y, void* world) {
    return TownInMap(*static_cast<World*>(world), x, y) ? 1 : 0;
}

int32_t FootprintTestPredicate(int32_t, int32_t x, int32_t y, void* world) {
    return FootprintFree(*static_cast<World*>(world), x, y) ? 1 : 0;
}

int32_t TileFreeForHouse(int32_t, int32_t x, int32_t y, void* param) {
    World& world = *static_cast<World*>(param);
    return !HoldsBuilding(world, x, y) && FootprintFree(world, x, y) ? 1 : 0;
}

// Accepts a free tile or one under a house of this very town. Another town's house, or a building
// that is no house, fails both tests.
int32_t TileFreeOrOwnHouse(int32_t, int32_t x, int32_t y, void* town) {
    World& world = static_cast<City*>(town)->GetWorld();
    if (!HoldsBuilding(world, x, y) && FootprintFree(world, x, y))
        return 1;
    const LivingBuilding* house = TownHouseAt(world, x, y);
    return house && house->GetTown() == uint32_t(static_cast<City*>(town)->GetIndex()) ? 1 : 0;
}

// Unlike PlanIsLot and PlanIsRoad, a refusal here leaves BlockedByPlan alone.
int32_t PlanIsOpen(int32_t, int32_t x, int32_t y, void* plan) {
    const CityPlan& p = *static_cast<CityPlan*>(plan);
    if (!p.InPlan(x, y))
        return 0;
    return p.GetValue(x, y) == kPlanOpen ? 1 : 0;
}

namespace {

// Whether the plan holds the value at the tile; a tile that does not
// blocks the search by the plan.
int32_t PlanHolds(const void* plan, int32_t x, int32_t y, uint8_t value) {
    const CityPlan& p = *static_cast<const CityPlan*>(plan);
    if (p.InPlan(x, y) && p.GetValue(x, y) == value)
        return 1;
    // The flag is only raised here and no predicate in this group lowers it, so it stays set even
    // when later tiles pass.
    BlockedByPlan() = true;
    return 0;
}

} // namespace

int32_t PlanIsLot(int32_t, int32_t x, int32_t y, void* plan) {
    return PlanHolds(plan, x, y, kPlanLot);
}

int32_t PlanIsRoad(int32_t, int32_t x, int32_t y, void* plan) {
    return PlanHolds(plan, x, y, kPlanRoad);
}

int32_t NotReserved(int32_t, int32_t x, int32_t y, void* town) {
    return static_cast<City*>(town)->GetReservation(x, y) == 0 ? 1 : 0;
}

int32_t NoWaterNear(int32_t, int32_t x, int32_t y, void* waterDistance) {
    const WaterDistanceParam& param = *static_cast<WaterDistanceParam*>(waterDistance);
    // With n = 3 the radius is 2 and the square covers 5 x 5 tiles around x, y. An n of 1 or less
    // accepts the tile without looking at the map.
    const int32_t radius = param.n - 1;
    if (radius < 1)
        return 1;
    World& world = *param.world;
    const MapTerrain& map = world.Map();
    // Tiles of the square beyond the map's edge are skipped, so they never count as water.
    for (int32_t j = y - int32_t(radius); j <= y + int32_t(radius); ++j)
        for (int32_t i = x - int32_t(radius); i <= x + int32_t(radius); ++i)
            if (TownInMap(world, i, j) && map.IsWater(uint32_t(i), uint32_t(j)))
                return 0;
    return 1;
}

int32_t SiteFlagClear(int32_t, int32_t x, int32_t y, void* param) {
    World& world = *static_cast<World*>(param);
    return TownInMap(world, x, y) && world.Map().IsSiteFlagClear(uint32_t(x), uint32_t(y)) ? 1 : 0;
}

// Looks at the four diagonal tiles only. A road already on the map and one merely drawn in the
// plan count alike, but the tile must lie inside both.
int32_t DiagonalRoadNear(int32_t, int32_t x, int32_t y, void* blockSearch) {
    const BlockSearch& search = *static_cast<BlockSearch*>(blockSearch);
    const CityPlan& p = *search.plan;
    World& world = search.town->GetWorld();
    for (int32_t dy : {-1, 1})
        for (int32_t dx : {-1, 1})
            if (TownInMap(world, x + dx, y + dy) && p.InPlan(x + dx, y + dy) &&
                (TownHasRoad(world, x + dx, y + dy) || p.GetValue(x + dx, y + dy) == kPlanRoad))
                return 1;
    return 0;
}

// Returns the bit of the first direction that has a road of this town, not a union: roads in
// directions 1 and 3 give 2.
int32_t RoadNeighbour(int32_t, int32_t x, int32_t y, void* town) {
    const City& city = *static_cast<City*>(town);
    for (uint32_t d = 0; d < 4; ++d)
        if (TownRoadAt(x + kDirections[d].dx, y + kDirections[d].dy, city))
            return int32_t(kMask[d]);
    return 0;
}

int32_t RoadNextToSite(int32_t, int32_t x, int32_t y, void* town) {
    const City& city = *static_cast<City*>(town);
    // The centre passes even with no road around it. The 1 returned is also the bit of direction
    // 0, so the result alone does not prove a road there.
    if (x == city.GetCentreX() && y == city.GetCentreY())
        return 1;
    const MapRouteLayers& map = city.GetWorld().Map();
    for (uint32_t d = 0; d < 4; ++d) {
        const int32_t nx = x + kDirections[d].dx, ny = y + kDirections[d].dy;
        if (!TownRoadAt(nx, ny, city))
            continue;
        const uint32_t sub = map.GetRouteSubKind(uint32_t(nx), uint32_t(ny));
        // A town road of another sub-kind does not end the search; the remaining directions still
        // get their turn.
        if (sub == 2 || sub == 3)
            return int32_t(kMask[d]);
    }
    return 0;
}

// The rectangle starts at x, y and grows towards larger coordinates. Neighbours of its inner tiles
// are tested too, so in a rectangle of more than one tile a road inside it counts as well.
int32_t RoadAlongsideRect(int32_t, int32_t x, int32_t y, void* rectTown) {
    const RectTownParam& r = *static_cast<RectTownParam*>(rectTown);
    for (int32_t j = 0; j < r.h; ++j)
        for (int32_t i = 0; i < r.w; ++i)
            for (uint32_t d = 0; d < 4; ++d)
                if (TownRoadAt(x + i + kDirections[d].dx, y + j + kDirections[d].dy, *r.town))
                    return int32_t(kMask[d]);
    return 0;
}

// Lifts a one-tile predicate to a rectangle: w = 3, h = 2 at (10, 20) asks inner about x 10 to 12
// and y 20 to 21, stopping at the first refusal. An empty rectangle passes without a call to
// inner.
int32_t RectAll(int32_t priority, int32_t x, int32_t y, void* rect) {
    const RectParam& r = *static_cast<RectParam*>(rect);
    for (int32_t j = 0; j < r.h; ++j)
        for (int32_t i = 0; i < r.w; ++i)
            if (r.inner(priority, x + i, y + j, r.innerParam) == 0)
                return 0;
    return 1;
}

int32_t HouseOfLevelBelow(int32_t, int32_t x, int32_t y, void* houseLevel) {
    const HouseLevelParam& p = *static_cast<HouseLevelParam*>(houseLevel);
    World& world = p.town->GetWorld();
    const uint8_t below1 = uint8_t(p.level - 1), below2 = uint8_t(p.level - 2);
    // On a built tile the house alone decides and the reservation is not consulted. For level 4,
    // houses of this town at level 3 or 2 pass.
    if (HoldsBuilding(world, x, y)) {
        const LivingBuilding* house = TownHouseAt(world, x, y);
        return house && house->GetTown() == uint32_t(p.town->GetIndex()) &&
                       (house->GetLevel() == below1 || house->GetLevel() == below2)
                   ? 1
                   : 0;
    }
    // A reservation may also equal the level itself: 4, 3 or 2 for level 4. The test against 0
    // matters at level 2, where below2 is 0 and an unreserved tile would otherwise match.
    const uint8_t r = p.town->GetReservation(x, y);
    return r != 0 && (r == uint8_t(p.level) || r == below1 || r == below2) ? 1 : 0;
}

int32_t NeighboursAllowLevel(int32_t, int32_t x, int32_t y, void* houseLevel) {
    const HouseLevelParam& p = *static_cast<HouseLevelParam*>(houseLevel);
    World& world = p.town->GetWorld();
    for (uint32_t d = 0; d < 4; ++d) {
        const int32_t nx = x + kDirections[d].dx, ny = y + kDirections[d].dy;
        if (!TownInMap(world, nx, ny))
            continue;
        if (HoldsBuilding(world, nx, ny)) {
            const LivingBuilding* house = TownHouseAt(world, nx, ny);
            // A neighbouring house may be at most two levels lower: for level 4, a level 1 house
            // refuses (3 < 4) and a level 2 house does not. Adding 2 on this side avoids an
            // unsigned wrap that subtracting from a small level would cause.
            if (house && uint32_t(house->GetLevel()) + 2 < p.level)
                return 0;
            continue;
        }
        // A neighbour with no building, road or track is tolerated only when the town has reserved
        // it and the level is 1 or 2. From level 3 on, such a neighbour always refuses.
        if (!TownHasRoad(world, nx, ny) && !TownHasTrack(world, nx, ny) &&
            (p.town->GetReservation(nx, ny) == 0 || p.level > 2))
            return 0;
    }
    return 1;
}

int32_t OutdatedHouseOfTown(int32_t, int32_t x, int32_t y, void* tileSet) {
    const TileSetParam& p = *static_cast<TileSetParam*>(tileSet);
    const LivingBuilding* house = TownHouseAt(p.town->GetWorld(), x, y);
    return house && house->GetTown() == uint32_t(p.town->GetIndex()) && house->GetStyle() != p.tileSet ? 1
                                                                                                       : 0;
}

int32_t RoadOfTownToUpgrade(int32_t, int32_t x, int32_t y, void* town) {
    const City& city = *static_cast<City*>(town);
    World& world = city.GetWorld();
    if (!TownHasRoad(world, x, y) || StationNear(world, x, y) || AttachedObject(world, x, y) ||
        world.Map().TouchesTunnelEntrance(uint32_t(x), uint32_t(y)))
        return 0;
    const WorldMap& map = world.Map();
    const uint32_t owner = map.GetRouteByte(uint32_t(x), uint32_t(y));
    // Road with route byte 0 passes whatever its type. The town's own road passes only while its
    // type differs from the current town road type, so a converted tile stops matching.
    if (owner == 0)
        return 1;
    return owner == uint32_t(city.GetIndex()) &&
                   map.GetRouteTypeAt(2, uint32_t(x), uint32_t(y)) != GetTownRoadType(world)
               ? 1
               : 0;
}

int32_t CanTakeTownRoad(int32_t, int32_t x, int32_t y, void* param) {
    World& world = *static_cast<World*>(param);
    if (!TownInMap(world, x, y))
        return 0;
    const WorldMap& map = world.Map();
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    // Road with a nonzero route byte is refused, this town's own included; road with byte 0 goes
    // on to the other tests.
    if (map.HasRoad(ux, uy) && map.GetRouteByte(ux, uy) != 0)
        return 0;
    if (AttachedObject(world, x, y) || !map.CanBuildRouteAt(ux, uy) || StationNear(world, x, y) ||
        map.TouchesTunnelEntrance(ux, uy))
        return 0;
    if (!map.HasTrack(ux, uy))
        return 1;
    const uint32_t track = map.GetTrackDirections(ux, uy);
    const RouteBuilderRow* type = RouteBuilderTable::Find(int32_t(map.GetRouteTypeAt(1, ux, uy)));
    // Only straight track, mask 5 or 10, of a type that may cross a street can be crossed.
    if ((track != 5 && track != 10) || !type || !type->CanCrossStreet)
        return 0;
    // The road must run across the track: track 5 gives axis 10. m then gathers on which of the
    // two sides road already lies.
    const uint32_t axis = track == 5 ? 10 : 5;
    uint32_t m = 0;
    for (uint32_t d = 0; d < 4; ++d)
        if ((axis & kMask[d]) && TownHasRoad(world, x + kDirections[d].dx, y + kDirections[d].dy))
            m |= kMask[d];
    if (m == 0)
        return 0;
    if (m == axis)
        return 1;
    // With road on one side only, the far side must be reachable. For track 5 and road in
    // direction 1, m is 2 and missing is 8, so the walk goes in direction 3.
    const uint32_t missing = axis & ~m;
    const uint32_t d = DirectionFromMask(missing);
    // Steps over parallel tracks until the first tile without track, whose buildability decides. A
    // station or a track of another direction on the way refuses, and so does running off the map.
    for (int32_t nx = x + kDirections[d].dx, ny = y + kDirections[d].dy; TownInMap(world, nx, ny);
         nx += kDirections[d].dx, ny += kDirections[d].dy) {
        if (StationNear(world, nx, ny))
            return 0;
        if (!map.HasTrack(uint32_t(nx), uint32_t(ny)))
            return map.CanBuildRouteAt(uint32_t(nx), uint32_t(ny)) ? 1 : 0;
        if (map.GetTrackDirections(uint32_t(nx), uint32_t(ny)) != track)
            return 0;
    }
    return 0;
}

// Keeps state between calls: tiles of another priority are not counted, and only the target-th one
// passes. A CountParam therefore serves a single search.
int32_t CountToTarget(int32_t priority, int32_t, int32_t, void* count) {
    CountParam& c = *static_cast<CountParam*>(count);
    if (priority != c.priority)
        return 0;
    return ++c.counter == c.target ? 1 : 0;
}

bool PickSite(CitySiteGrid& grid, uint32_t layer, std::span<const Predicate> predicates, bool pruning,
              bool prune, int32_t& x, int32_t& y) {
    return PickSite(CurrentWorld(), grid, layer, predicates, pruning, prune, x, y);
}

bool PickSite(World& world, CitySiteGrid& grid, uint32_t layer, std::span<const Predicate> predicates,
              bool pruning, bool prune, int32_t& x, int32_t& y) {
    uint32_t count = 0;
    const int32_t p = pruning ? grid.FindSitePruning(layer, predicates, x, y, count, false, prune)
                              : grid.FindSite(layer, predicates, x, y, count, false, prune);
    if (p == CitySiteGrid::kNothing || count == 0)
        return false;
    // A lone hit keeps the x and y of the first search and draws no random number, so the game's
    // generator advances only for a real choice.
    if (count == 1)
        return true;
    // The target runs from 1 to count: with 3 hits, a draw of 7 gives 7 % 3 + 1 = 2, the second
    // hit.
    CountParam chosen{p, 0, world.gameRandom.Next() % count + 1};
    std::vector<Predicate> list(predicates.begin(), predicates.end());
    list.push_back({CountToTarget, &chosen});
    uint32_t again = 0;
    const int32_t q = pruning ? grid.FindSitePruning(layer, list, x, y, again, true, prune)
                              : grid.FindSite(layer, list, x, y, again, true, false);
    return q != CitySiteGrid::kNothing;
}
