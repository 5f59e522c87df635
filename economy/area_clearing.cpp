/*
 * Decides whether a rectangle can be built on once its town houses are gone, and clears those
 * houses. IsAreaFree tests the tiles one by one and prices each house it meets; ClearArea runs
 * that same test before it deletes anything, so a refused rectangle is left as it was. Clearing
 * also raises a flag kept with the world. InstallStationsOnTownLand hands both functions to the
 * station code as hooks bound to one world, with look-ups for towns and factories beside them.
 */
#include "economy/area_clearing.h"

#include "economy/city.h"
#include "economy/factory.h"
#include "gameloop/game.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_upgrade.h"
#include "world/living_building.h"
#include "world/object_manager.h"
#include "world/world.h"

#include <algorithm>
#include <set>

namespace {

struct AreaClearingState : WorldAttachment {
    bool townBuildingDemolished = false;
};

// Rectangles beyond this many tiles a side come from damaged input.
constexpr int32_t kMaxSide = 4096;

// The house on a tile, or null; a tile is usable when it passes the
// footprint test or holds a house.
const LivingBuilding* ClearingHouseAt(World& world, uint32_t x, uint32_t y) {
    return dynamic_cast<const LivingBuilding*>(BuildingFromId(world, world.Map().GetBuildingAt(x, y)));
}

bool TileUsable(World& world, uint32_t x, uint32_t y) {
    WorldMap& map = world.Map();
    if (!map.InMap(x, y))
        return false;
    if (map.PlaceFootprint(x, y, 0, 1, 1, 1))
        return true;
    if (map.HasRoad(x, y) || map.HasTrack(x, y) || map.IsWater(x, y))
        return false;
    // The tile has already failed the footprint test, so without a building that clearing could
    // remove it stays refused.
    const uint32_t id = map.GetBuildingAt(x, y);
    if (id == 0)
        return false;
    const MapObject* object = BuildingFromId(world, id);
    // A handle that names no building stands in nobody's way.
    return !object || ClearingHouseAt(world, x, y) != nullptr;
}

int64_t HouseCost(const LivingBuilding& house) {
    return house.GetHouseDemolitionCost();
}

// A rectangle with a zero side passes, so IsAreaFree then calls it free at cost 0.
bool RectUsable(int32_t x, int32_t y, int32_t w, int32_t h) {
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 && w <= kMaxSide && h <= kMaxSide;
}

} // namespace

bool IsAreaFree(int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost) {
    return IsAreaFree(CurrentWorld(), x, y, w, h, cost);
}

bool IsAreaFree(World& world, int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost) {
    cost = 0;
    if (!RectUsable(x, y, w, h))
        return false;
    // A house that covers several tiles is met once per tile; the set of ids prices it only the
    // first time. A house on four tiles at a cost of 300 adds 300, not 1200.
    std::set<ObjectHandle> houses;
    int64_t total = 0;
    for (int32_t ty = y; ty < y + h; ++ty) {
        for (int32_t tx = x; tx < x + w; ++tx) {
            if (!TileUsable(world, uint32_t(tx), uint32_t(ty)))
                return false;
            if (const LivingBuilding* house = ClearingHouseAt(world, uint32_t(tx), uint32_t(ty)))
                if (houses.insert(house->GetId()).second)
                    total += HouseCost(*house);
        }
    }
    // The sum runs in 64 bits and stops at the largest int32_t instead of wrapping to a negative
    // cost.
    cost = int32_t(std::min<int64_t>(total, INT32_MAX));
    return true;
}

bool ClearArea(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t flag, int32_t& cost) {
    return ClearArea(CurrentWorld(), x, y, w, h, flag, cost);
}

// The flag parameter has no name because its value changes nothing here.
bool ClearArea(World& world, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t, int32_t& cost) {
    int32_t free = 0;
    if (!IsAreaFree(world, x, y, w, h, free))
        return false;
    // The caller's cost is the starting value: with 500 passed in and two houses at 300 each, 1100
    // comes back. IsAreaFree writes to a separate variable so that it cannot reset this sum.
    int64_t total = cost;
    for (int32_t ty = y; ty < y + h; ++ty) {
        for (int32_t tx = x; tx < x + w; ++tx) {
            // No set of counted houses is kept here; the single charge for a larger house rests on
            // its deletion taking it off its other tiles.
            const LivingBuilding* house = ClearingHouseAt(world, uint32_t(tx), uint32_t(ty));
            if (!house)
                continue;
            // The cost must be read before the deletion, which ends the life of the house.
            total += HouseCost(*house);
            TownBuildingDemolished(world) = true;
            DeleteMapObject(world, house->GetId());
        }
    }
    cost = int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    return true;
}

bool& TownBuildingDemolished() {
    return TownBuildingDemolished(CurrentWorld());
}

bool& TownBuildingDemolished(World& world) {
    return world.Attached<AreaClearingState>().townBuildingDemolished;
}

void InstallStationsOnTownLand(Game& game) {
    InstallStations(game.GetWorld());
    InstallStationCommands(game);
    InstallStationUpgradeCommands(game);
    StationHooks& hooks = GetStationHooks(game.GetWorld());
    // The hooks capture this reference, so the world must live as long as they can be called.
    World& world = game.GetWorld();
    hooks.isAreaFree = [&world](int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost) {
        return IsAreaFree(world, x, y, w, h, cost);
    };
    hooks.clearArea = [&world](int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost) {
        return ClearArea(world, x, y, w, h, 0, cost);
    };
    hooks.townAt = [&world](int32_t x, int32_t y, std::string& name) -> int32_t {
        // Town indices start at 1, which leaves 0 to mean no town. Where two towns contain the
        // tile, the lower index wins.
        for (int32_t i = 1; i <= GetCityCount(world); ++i) {
            const City* city = GetCity(world, i);
            if (city && city->Contains(x, y)) {
                name = city->GetName();
                return i;
            }
        }
        return 0;
    };
    hooks.factoryType = [](const MapObject& building) -> int32_t {
        const auto* factory = dynamic_cast<const Factory*>(&building);
        return factory ? factory->GetFactoryTyp() : -1;
    };
    // A town keeps one served mark per company slot.
    hooks.townServed = [&world](int32_t town, int32_t company) {
        // An unknown town or a company outside the flag range is ignored.
        City* city = GetCity(world, town);
        if (city && company >= 0 && company < kCityServiceFlags)
            city->ServiceFlags()[company] = 1;
    };
}
