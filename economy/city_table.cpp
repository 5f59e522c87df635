// Making, finding, stepping and pre-growing the towns of a world's table.
#include "economy/city_table.h"

#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "data/generated/terrain_tables.h"
#include "data/generated/town_tables.h"
#include "economy/city.h"
#include "economy/city_config.h"
#include "economy/factory.h"
#include "economy/town_predicates.h"
#include "world/catchment.h"
#include "world/directions.h"
#include "world/game_clock.h"
#include "world/living_building.h"
#include "world/object_manager.h"
#include "world/random_streams.h"
#include "world/special_building.h"
#include "world/static_object_services.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_warnings.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

City* CreateCity(int32_t x, int32_t y, int32_t width, int32_t height, int32_t style) {
    return CreateCity(CurrentWorld(), x, y, width, height, style);
}

// Takes the lowest free slot from 1 up and returns null, with nothing allocated, when the table is
// full or the centre is off the map. The town enters the table before its roads are laid, then the
// base grids are computed and the buildings' influence is applied on top of them.
City* CreateCity(World& world, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style) {
    CityTable& table = TownTable(world);
    int32_t slot = 1;
    while (slot <= kMaxCities && table.slots[size_t(slot)])
        ++slot;
    if (slot > kMaxCities || x < 0 || y < 0 || !world.Map().InMap(uint32_t(x), uint32_t(y)))
        return nullptr;
    auto city = std::make_unique<City>();
    city->world_ = &world;
    city->centreX_ = x;
    city->centreY_ = y;
    city->growthState_ = kGrowPlanBlock;
    city->lastGridTime_ = -kGridPeriod;
    // UpdateCities runs a step once growthTime_ plus the growth delay is at or below its time, so
    // at time 0 a town with a delay of up to 60000 is already due.
    city->growthTime_ = -60000;
    city->speed_ = 1.0f;
    // Even sides grow by one before the clamp, since an odd side has a middle tile: 20 becomes 21,
    // and 0 or a negative width ends as 1.
    city->width_ = std::clamp(width % 2 == 0 ? width + 1 : width, 1, kMaxTownSide);
    city->height_ = std::clamp(height % 2 == 0 ? height + 1 : height, 1, kMaxTownSide);
    city->SetStyle(style);
    city->index_ = slot;
    city->CreateCentreFactory();
    city->SizeTileData();
    // The move below empties the unique_ptr, so the plain pointer is taken first; the table owns
    // the town from then on.
    City* made = city.get();
    table.slots[size_t(slot)] = std::move(city);
    // The count is the highest index used so far, not the number of living towns, so loops up to
    // it must skip empty slots.
    table.count = std::max(table.count, slot);
    made->LayCentreCross();
    // Upgrades roads until UpgradeRoad has nothing more to report, with 1000 rounds as the upper
    // bound.
    for (int32_t i = 0; i < 1000 && made->UpgradeRoad(); ++i) {
    }
    made->ComputeBaseGrids();
    made->ApplyBuildingInfluence();
    made->growthFactorFlags_ = {};
    made->spareFlag_ = 0;
    made->factoryCounts_ = {};
    made->specialLevel_ = 0;
    made->specialInProgress_ = 0;
    return made;
}

int32_t AddCity(std::unique_ptr<City> city, int32_t index) {
    return AddCity(CurrentWorld(), std::move(city), index);
}

// Index 0 asks for the lowest free slot; any other index must be in range and free. On failure it
// returns 0 and the town passed in is destroyed with the parameter.
int32_t AddCity(World& world, std::unique_ptr<City> city, int32_t index) {
    CityTable& table = TownTable(world);
    if (!city)
        return 0;
    if (index == 0) {
        index = 1;
        while (index <= kMaxCities && table.slots[size_t(index)])
            ++index;
    }
    // Also catches a full table, where the search above ends at kMaxCities + 1.
    if (index < 1 || index > kMaxCities || table.slots[size_t(index)])
        return 0;
    city->index_ = index;
    city->world_ = &world;
    table.slots[size_t(index)] = std::move(city);
    table.count = std::max(table.count, index);
    return index;
}

City* GetCity(int32_t index) {
    return GetCity(CurrentWorld(), index);
}

City* GetCity(World& world, int32_t index) {
    if (index < 1 || index > kMaxCities)
        return nullptr;
    return world.Attached<CityTable>().slots[size_t(index)].get();
}

int32_t GetCityCount() {
    return GetCityCount(CurrentWorld());
}

int32_t GetCityCount(World& world) {
    return world.Attached<CityTable>().count;
}

void ClearCityTable() {
    DeleteAllCities(false);
}

void DeleteCity(int32_t index) {
    DeleteCity(CurrentWorld(), index);
}

// The count and the cursor stay as they are: UpdateCities passes over the empty slot, and
// CreateCity or AddCity may fill it again.
void DeleteCity(World& world, int32_t index) {
    if (index >= 1 && index <= kMaxCities)
        TownTable(world).slots[size_t(index)].reset();
}

void DeleteAllCities(bool removeFromMap) {
    DeleteAllCities(CurrentWorld(), removeFromMap);
}

void DeleteAllCities(World& world, bool removeFromMap) {
    CityTable& table = TownTable(world);
    for (auto& slot : table.slots) {
        // Demolish has to run while the town still exists, so it comes before the reset.
        if (slot && removeFromMap)
            slot->Demolish();
        slot.reset();
    }
    table.count = 0;
    table.cursor = 0;
}

namespace {

// The town of index 1 to last whose centre is nearest (x, y) by the
// Manhattan distance, closer than bestDistance; 0 when there is none.
int32_t NearestCityUpTo(World& world, int32_t x, int32_t y, int32_t last, int64_t bestDistance) {
    int32_t best = 0;
    for (int32_t i = 1; i <= last; ++i) {
        const City* city = GetCity(world, i);
        if (!city)
            continue;
        // Widened to 64 bits before subtracting, so that far-apart coordinates cannot overflow.
        int64_t d = std::abs(int64_t(x) - city->GetCentreX()) + std::abs(int64_t(y) - city->GetCentreY());
        // Strictly less, so of two equally near towns the lower index wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

} // namespace

int32_t NearestTown(int32_t x, int32_t y) {
    return NearestTown(CurrentWorld(), x, y);
}

int32_t NearestTown(World& world, int32_t x, int32_t y) {
    return NearestCityUpTo(world, x, y, GetCityCount(world), INT64_MAX);
}

int32_t FindNearestCity(int32_t x, int32_t y) {
    // Looks through every slot instead of stopping at the count, and the limit is exclusive: a
    // town at distance 9999 is found, one at 10000 is not.
    return NearestCityUpTo(CurrentWorld(), x, y, kMaxCities, 10000);
}

uint32_t GetCitySizeClass(uint32_t population) {
    const CityGrowingConfigRow* config = CityGrowingConfigTable::Find(0);
    for (uint32_t i = 0; i < 5; ++i) {
        // A missing limit is no limit: the search ends at this class.
        int32_t limit = config ? config->CityPopulationSizeLimit.IntCell(0, i + 1) : -1;
        // A limit belongs to the class above it: with a first limit of 500, a population of 499 is
        // class 0 and 500 goes on to the next limit. Past all five limits the class is 5.
        if (limit < 0 || int64_t(population) < int64_t(limit))
            return i;
    }
    return 5;
}

// Each call serves one slot and moves the cursor on, so with a count of 4 a town gets its turn
// every fourth call; an empty slot uses up its turn too.
void UpdateCities(World& world, uint32_t t) {
    CityTable& table = TownTable(world);
    if (table.count <= 0)
        return;
    // SetCityCursor accepts values beyond the current count, so the cursor is brought back into
    // range before use.
    if (table.cursor >= table.count)
        table.cursor = 0;
    // The cursor counts from 0, the slots from 1.
    if (City* city = table.slots[size_t(table.cursor + 1)].get()) {
        // A town that fell behind catches up, one growth step after another.
        while (city->growthTime_ + int64_t(city->GetGrowthDelay()) <= int64_t(t)) {
            city->RefreshGridsAt(int64_t(t));
            // The loop does not change growthTime_ itself: it ends when the calls in it move the
            // due time past t, or when the step returns zero.
            if (!(table.pregrowing ? city->RunStatePregrowing() : city->RunState(false)))
                break;
        }
    }
    table.cursor = (table.cursor + 1) % table.count;
}

uint32_t GetCityCursor(World& world) {
    return uint32_t(TownTable(world).cursor);
}

bool SetCityCursor(World& world, uint32_t cursor) {
    if (cursor >= uint32_t(kMaxCities))
        return false;
    TownTable(world).cursor = int32_t(cursor);
    return true;
}

// Replays the years from kFirstYear to the clock's year as bursts of UpdateCities calls, with the
// map generator flag off meanwhile and on afterwards. Without a clock there are no years to
// replay.
void PregrowCities(World& world) {
    SetMapGeneratorFlag(world, false);
    const GameClock* clock = GetGameClock(world);
    const uint32_t year = clock ? clock->GetCurrentYear() : kFirstYear;
    // The years are unsigned, so an earlier year must give 0 here instead of wrapping to a huge
    // count.
    const uint32_t years = year > kFirstYear ? year - kFirstYear : 0;
    CityTable& table = TownTable(world);
    // Makes UpdateCities run RunStatePregrowing instead of RunState until it is cleared below.
    table.pregrowing = true;
    for (int32_t i = 1; i <= GetCityCount(world); ++i)
        if (City* city = GetCity(world, i))
            city->quietActions_ = 0;
    for (uint32_t done = 0; done < years; ++done) {
        const uint64_t ticks = clock ? clock->GetTicks() : 0;
        // Capped so that adding 100 for each call of the year still fits in 32 bits.
        const uint32_t t0 =
            uint32_t(std::min<uint64_t>(ticks * 100, UINT32_MAX - 100 * kPregrowCallsPerYear));
        for (uint32_t k = 0; k < kPregrowCallsPerYear; ++k)
            UpdateCities(world, t0 + 100 * k);
    }
    table.pregrowing = false;
    SetMapGeneratorFlag(world, true);
    // The calls above passed times running ahead of t0, so the towns' timers are set back to the
    // present game time.
    if (years > 0)
        ResetCityTimers(world);
}

void ResetCityTimers() {
    ResetCityTimers(CurrentWorld());
}

// With both times at the present, a town's next growth step falls due one full growth delay from
// now.
void ResetCityTimers(World& world) {
    const int64_t now = int64_t(CurrentGameTimeMs(world));
    for (int32_t i = 1; i <= GetCityCount(world); ++i)
        if (City* city = GetCity(world, i)) {
            city->SetGrowthTime(now);
            city->SetLastGridTime(now);
        }
}

void ClearCityServiceFlags() {
    ClearCityServiceFlags(CurrentWorld());
}

void ClearCityServiceFlags(World& world) {
    for (int32_t i = 1; i <= GetCityCount(world); ++i)
        if (City* city = GetCity(world, i))
            std::fill(city->ServiceFlags(), city->ServiceFlags() + 19, uint8_t(0));
}
