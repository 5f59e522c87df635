#include "economy/private_car_spawn.h"

#include "data/generated/town_tables.h"
#include "economy/city.h"
#include "economy/city_site_grid.h"
#include "vehicles/private_car.h"
#include "world/living_building.h"
#include "world/object_manager.h"
#include "world/random_streams.h"
#include "world/world.h"
#include "world/world_map.h"

#include <vector>

namespace {

// Towns smaller than this get no cars.
constexpr uint32_t kMinimumInhabitants = 21;
// The distribution grid's search layer that the cars' road sites use.
constexpr uint32_t kSpawnLayer = 3;

bool IsDeadEnd(uint32_t mask) {
    mask &= 15;
    return mask == 1 || mask == 2 || mask == 4 || mask == 8;
}

bool IsHouseOf(World& world, int32_t x, int32_t y, uint32_t town) {
    const MapBuildingCells& map = world.Map();
    if (x < 0 || y < 0 || !map.Grid().InMap(uint32_t(x), uint32_t(y)))
        return false;
    const auto* house = dynamic_cast<const LivingBuilding*>(
        BuildingFromId(world, map.GetBuildingAt(uint32_t(x), uint32_t(y))));
    return house && house->GetTown() == town;
}

// A straight town road of the town beside one of its houses, with no dead
// end on it or next to it.
bool IsSpawnSite(World& world, int32_t x, int32_t y, uint32_t town) {
    const MapRouteLayers& map = world.Map();
    if (!map.HasRoad(uint32_t(x), uint32_t(y)) || map.GetRouteByte(uint32_t(x), uint32_t(y)) != town)
        return false;
    const uint32_t mask = map.GetRoadDirections(uint32_t(x), uint32_t(y)) & 15;
    if (mask != 5 && mask != 10)
        return false;
    static constexpr int32_t kSides[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    bool house = false;
    for (const auto& d : kSides) {
        const int32_t nx = x + d[0], ny = y + d[1];
        if (nx < 0 || ny < 0 || !map.Grid().InMap(uint32_t(nx), uint32_t(ny)))
            continue;
        if (IsDeadEnd(map.GetRoadDirections(uint32_t(nx), uint32_t(ny))))
            return false;
        house = house || IsHouseOf(world, nx, ny, town);
    }
    return house;
}

// The spawn search's parameter: the world and the town searched.
struct SpawnSearch {
    World& world;
    uint32_t town;
};

int32_t SpawnSiteTest(int32_t, int32_t x, int32_t y, void* param) {
    const auto& search = *static_cast<const SpawnSearch*>(param);
    return IsSpawnSite(search.world, x, y, search.town) ? 1 : 0;
}

// The road sites come from the town's distribution grid, best priority
// first; a site that fails the tests is dropped from the grid's layer for
// good, so that later passes do not test it again.
bool FindSpawnTile(World& world, City& city, uint32_t town, int32_t& x, int32_t& y) {
    CitySiteGrid& grid = city.GetDistributionGrid();
    SpawnSearch search{world, town};
    const Predicate predicates[] = {{SpawnSiteTest, &search}};
    int32_t fx = 0, fy = 0;
    uint32_t count = 0;
    grid.FindAllSites(kSpawnLayer, predicates, fx, fy, count, false, true);
    std::vector<std::pair<int32_t, int32_t>> candidates;
    for (const CitySiteGrid::Hit& hit : grid.GetLayer(kSpawnLayer).results)
        candidates.push_back({int32_t(hit.x), int32_t(hit.y)});
    while (!candidates.empty()) {
        const size_t pick = world.gameRandom.Next() % candidates.size();
        auto [cx, cy] = candidates[pick];
        if (PrivateCarSpawnTileFree(cx, cy)) {
            x = cx;
            y = cy;
            return true;
        }
        candidates.erase(candidates.begin() + std::ptrdiff_t(pick));
    }
    return false;
}

} // namespace

uint32_t PrivateCarLimit(uint32_t sizeClass) {
    const CityGrowingConfigRow* config = CityGrowingConfigTable::Find(0);
    const float limit = config ? config->CitySizeNrPKWs.CellOr(0, sizeClass, -1.0f) : -1.0f;
    // A class without an entry gets no cars rather than any number.
    return limit > 0.0f ? uint32_t(TruncateToInt(limit)) : 0;
}

void SpawnPrivateCars(World& world, uint32_t now) {
    if (!BeginPrivateCarPass(world, now))
        return;
    for (int32_t t = 1; t <= kMaxCities; ++t) {
        City* city = GetCity(world, t);
        if (!city || city->GetPopulation() < kMinimumInhabitants)
            continue;
        if (PrivateCarCount(world, uint32_t(t)) >= PrivateCarLimit(city->GetSizeClass()))
            continue;
        int32_t x = 0, y = 0;
        if (FindSpawnTile(world, *city, uint32_t(t), x, y))
            SpawnPrivateCar(uint32_t(t), x, y);
    }
}
