/*
 * Grows a town one small action at a time: it counts houses, plans blocks and adds or improves
 * houses, roads and special buildings. Update waits out the growth delay, refreshes the influence
 * grids and lets RunState do one step and choose the next. The census taken before an upgrade sets
 * the population and size class that the delay and the special buildings read afterwards. Sites
 * are searched on two grids, blended first from terrain, roads and centre and then with the
 * influence of buildings. A town needs its world from HomeCity before nearly all of this can run.
 */
#include "economy/city.h"

#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "data/generated/terrain_tables.h"
#include "data/generated/town_tables.h"
#include "economy/city_config.h"
#include "economy/city_table.h"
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

namespace {

// The town roads' route types: the plain road, and from its year on the
// asphalt road. (Row 10 of the shipped route types is a bridge ramp, whose
// graphics row saved bridges name, so the asphalt road has a row of its own.)
constexpr uint32_t kAsphaltRoadRow = 21;
constexpr uint32_t kPlainRoadRow = 8;

// Negative coordinates are refused before the cast, which would turn -1 into 4294967295.
bool InMap(World& world, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && world.Map().InMap(uint32_t(x), uint32_t(y));
}

uint32_t CurrentYear(World& world) {
    const GameClock* clock = GetGameClock(world);
    return clock ? clock->GetCurrentYear() : kFirstYear;
}

void RequestObjectRedraw(World& world) {
    if (world.staticServices.requestObjectRedraw)
        world.staticServices.requestObjectRedraw();
}

// A house look (variant) of a level for the site, none (variant 0) when the
// tile set has no looks of that level. The number of looks comes from the
// installed pictures, so the choice mixes the site with the world's random
// state without drawing from it: how many pictures a folder holds never
// changes how the world goes on, and peers or processes with other picture
// folders stay in step.
uint8_t PickVariant(World& world, uint8_t tileSet, uint32_t level, int32_t x, int32_t y) {
    const int32_t variants = GetLivingBuildingValue(tileSet, 0, level - 1);
    if (variants <= 0)
        return 0;
    // The same site, level and random state give the same look. The shifts and multiplications
    // carry high bits down into the low ones, on which the final remainder depends most; with 3
    // looks the result is 0, 1 or 2.
    uint32_t h = world.gameRandom.State() ^ uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^
                 level * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return uint8_t(h % uint32_t(variants));
}

// Removes the route layer above mode m of a tile: a crossing loses its
// track for a plain road (m = 2).
void ClearRouteLayer(WorldMap& map, int32_t x, int32_t y, uint32_t m) {
    // Nothing else is touched. Mode 3, which callers pass for a tile with track, leaves a crossing
    // whole.
    if (map.GetCellKind(uint32_t(x), uint32_t(y)) == kCellRoute &&
        map.GetRouteSubKind(uint32_t(x), uint32_t(y)) == 3 && m == 2)
        map.SetRouteKindAndClear(uint32_t(x), uint32_t(y), 2);
}

// The growth influence of a building: a special building's or a factory's
// CityGrowingInfluence, as a signed byte.
int32_t GrowthInfluence(MapObject& building) {
    // Only the low byte of the table value counts, read as signed: 200 becomes -56. A type without
    // a row, or another kind of building such as a house, has no influence.
    if (auto* special = dynamic_cast<SpecialBuilding*>(&building)) {
        const SpecialBuildingTownRow* row = SpecialBuildingTownTable::Find(special->GetType());
        return row ? int32_t(int8_t(uint8_t(row->CityGrowingInfluence))) : 0;
    }
    if (auto* factory = dynamic_cast<Factory*>(&building)) {
        const FactoryRow* row = FactoryTable::Find(factory->GetTypeIndex());
        return row ? int32_t(int8_t(uint8_t(row->CityGrowingInfluence))) : 0;
    }
    return 0;
}

} // namespace

namespace {

// Each world holds its own function. While it is empty, PlaceSpecialBuilding works with 2 by 2
// tiles.
struct SpecialBuildingFootprintHook {
    std::function<bool(int32_t, int32_t&, int32_t&)> footprint;
};

} // namespace

// Index, centre and size must be set before this call, since SizeTileData derives the grids' place
// and dimensions from them. The world pointer comes first because SizeTileData asks GetWorld for
// the map.
void HomeCity(City& city, World& world) {
    city.world_ = &world;
    // The grids search the map of the town's world.
    city.SizeTileData();
}

std::function<bool(int32_t type, int32_t& w, int32_t& h)>& SpecialBuildingFootprint() {
    return SpecialBuildingFootprint(CurrentWorld());
}

std::function<bool(int32_t type, int32_t& w, int32_t& h)>& SpecialBuildingFootprint(World& world) {
    return world.HookTable<SpecialBuildingFootprintHook>().footprint;
}

std::array<uint32_t, 5>& CityCensus() {
    return CityCensus(CurrentWorld());
}

// The towns of a world share this one array: entry 0 is the total and entries 1 to 4 count by
// level. It describes the town whose TakeCensus ran last, so read it before another town is
// counted.
std::array<uint32_t, 5>& CityCensus(World& world) {
    return TownTable(world).census;
}

uint32_t GetTownRoadType() {
    return GetTownRoadType(CurrentWorld());
}

// Both years must have come: with a configured year of 1950 and a route type that starts in 1960,
// asphalt begins in 1960. If either row is missing the plain road stays.
uint32_t GetTownRoadType(World& world) {
    const CityGrowingConfigRow* config = CityGrowingConfigTable::Find(0);
    const RouteBuilderRow* asphalt = RouteBuilderTable::Find(int32_t(kAsphaltRoadRow));
    const int64_t year = CurrentYear(world);
    if (config && asphalt && year >= config->AsphaltRoadStartingYear && year >= asphalt->StartYear)
        return kAsphaltRoadRow;
    return kPlainRoadRow;
}

City::City() = default;

// The centre factory belongs to the town and goes with it. Its id is looked up first because the
// object may have gone before the town, and the world must still exist at this point.
City::~City() {
    // A town that never took a slot in a world has no factory there.
    if (world_ && centreFactory_ != 0 && MapObjectFromId(*world_, centreFactory_))
        DeleteMapObject(*world_, centreFactory_);
}

World& City::GetWorld() const {
    // The dereference below relies on this call not returning.
    if (!world_)
        world_detail::NoWorldBound();
    return *world_;
}

bool City::Contains(int32_t x, int32_t y) const {
    // Both edges are left out: with centre 50 and width 20, x runs from 41 to 59. CellOf also
    // takes 40, so the two tests differ on the first column and row.
    return centreX_ - width_ / 2 < x && x < centreX_ + width_ / 2 && centreY_ - height_ / 2 < y &&
           y < centreY_ + height_ / 2;
}

bool City::CellOf(int32_t x, int32_t y, uint32_t& column, uint32_t& row) const {
    // With centre 50 and width 20, x = 40 gives column 0, x = 59 gives column 19 and x = 60 is
    // refused. The 64-bit arithmetic keeps far-off coordinates from overflowing.
    const int64_t c = int64_t(x) - centreX_ + width_ / 2, r = int64_t(y) - centreY_ + height_ / 2;
    if (c < 0 || r < 0 || c >= width_ || r >= height_)
        return false;
    column = uint32_t(c);
    row = uint32_t(r);
    return true;
}

// Level 0 means no reservation. It is also the answer outside the rectangle and while the array
// does not yet have the size of the town.
uint8_t City::GetReservation(int32_t x, int32_t y) const {
    uint32_t column = 0, row = 0;
    if (!CellOf(x, y, column, row) || reservedLots_.size() != size_t(width_) * size_t(height_))
        return 0;
    return reservedLots_[size_t(row) * size_t(width_) + column];
}

// A site outside the rectangle is ignored without notice; level 0 gives a lot back.
void City::SetReservation(int32_t x, int32_t y, uint8_t level) {
    uint32_t column = 0, row = 0;
    if (CellOf(x, y, column, row) && reservedLots_.size() == size_t(width_) * size_t(height_))
        reservedLots_[size_t(row) * size_t(width_) + column] = level;
}

void City::SetName(const std::string& name) {
    name_ = name.substr(0, kMaxCityNameChars);
    // The second cut ends the name at its first zero byte, so the stored length agrees with what a
    // C string reader sees.
    name_ = name_.substr(0, strnlen(name_.c_str(), kMaxCityNameChars));
}

void City::SetStyle(int32_t style) {
    style_ = style;
    // Reset first, so an unknown style leaves zeros and no values of the former style. Such zero
    // weights make ComputeBaseGrids warn and skip its blending.
    styleValues_ = {};
    const CityStyleRow* row = CityStyleTable::Find(style);
    if (!row) {
        WorldWarning("towns: town style %d has no CityStyle row", style);
        return;
    }
    // styleValues_ is indexed with StyleValue constants, so the order of this list has to agree
    // with them.
    const int32_t values[13] = {row->BlockSizeDistributionSet,
                                row->BuildingDistributionSet,
                                row->Shape_TerrainInfluence,
                                row->Shape_BuildingInfluence,
                                row->Shape_CenterInfluence,
                                row->Shape_RoadInfluence,
                                row->Distribution_TerrainInfluence,
                                row->Distribution_BuildingInfluence,
                                row->Distribution_CenterInfluence,
                                row->Distribution_RoadInfluence,
                                row->PlaceReservationPropability,
                                row->XDim,
                                row->YDim};
    for (size_t i = 0; i < 13; ++i)
        styleValues_[i] = uint32_t(values[i]);
    uint32_t bits = 0;
    static_assert(sizeof(bits) == sizeof(row->BaseSpeed));
    // The array holds integers, so the speed is stored there as its raw float bits. Calculations
    // use speed_ instead.
    std::memcpy(&bits, &row->BaseSpeed, sizeof bits);
    styleValues_[kBaseSpeed] = bits;
    // The speed multiplies the growth delay, so a larger value means slower growth. A negative,
    // infinite or NaN entry counts as 1.
    speed_ = std::isfinite(row->BaseSpeed) && row->BaseSpeed >= 0.0f ? row->BaseSpeed : 1.0f;
}

uint8_t City::GetCurrentTileSet() const {
    const CityStyleRow* row = CityStyleTable::Find(style_);
    if (!row || row->TileSet.RowCount() == 0)
        return 0;
    const ValueTable& sets = row->TileSet;
    const int64_t year = CurrentYear(GetWorld());
    // The first row applies whatever its year is. After it the last row whose year has come wins,
    // so rows should stand in rising order: with years 1900, 1950 and 1980 for sets 2, 4 and 5,
    // the year 1960 gives 4.
    int32_t chosen = sets.IntCell(1, 0);
    for (uint32_t i = 1; i < sets.RowCount(); ++i)
        if (sets.IntCell(0, i) <= year)
            chosen = sets.IntCell(1, i);
    return chosen < 0 ? 0 : uint8_t(chosen);
}

// Works with two percentages that start at 100. With a base of 1000, two factories of influence 50
// make 200 percent and one special building of -20 makes 80 percent, which gives 1600; a speed of
// 0.5 halves that to 800. UINT32_MAX stands for no growth.
uint32_t City::GetGrowthDelay() const {
    int64_t factories = 100;
    for (uint32_t i = 0; i < factoryCounts_.size(); ++i)
        if (factoryCounts_[i] > 0)
            if (const FactoryRow* row = FactoryTable::Find(int32_t(i)))
                factories += int64_t(factoryCounts_[i]) * row->CityGrowingInfluence;
    // The cap holds the factories' share to four times the base delay. There is no lower bound, so
    // strongly negative influences can take the product below zero, which the range test further
    // down turns into no growth.
    factories = std::min<int64_t>(factories, 400);
    int64_t specials = 100;
    for (uint32_t j = 0; j < specialBuildingCounts_.size(); ++j)
        if (specialBuildingCounts_[j] > 0)
            if (const SpecialBuildingTownRow* row = SpecialBuildingTownTable::Find(int32_t(j)))
                specials += row->CityGrowingInfluence;
    // The floor keeps this factor positive, so special buildings can shorten the delay to 30
    // percent at most.
    specials = std::max<int64_t>(specials, 30);
    const CityGrowingConfigRow* config = CityGrowingConfigTable::Find(0);
    // sizeClass_ dates from the last TakeCensus, so the delay follows the population at that time
    // and not the live count.
    const int32_t base = config ? config->CitySizeBaseUpdateDelay.IntCell(0, sizeClass_) : -1;
    // A missing base delay means no growth; a product beyond the signed
    // range saturates instead of wrapping.
    if (base < 0)
        return UINT32_MAX;
    const double d = double(specials) / 100.0 * (double(factories) / 100.0) * double(base);
    // Written as a negation so that NaN is caught along with negative values.
    if (!(d >= 0.0) || d >= 2147483648.0)
        return UINT32_MAX;
    // The product is cut to a whole number before the speed is applied, so its fraction is lost
    // first.
    const double delay = double(uint32_t(int32_t(d))) * double(speed_);
    if (!(delay >= 0.0))
        return 0;
    if (delay >= 4294967295.0)
        return UINT32_MAX;
    return uint32_t(delay);
}

MapObject* City::LinkedObject() const {
    return centreFactory_ ? MapObjectFromId(GetWorld(), centreFactory_) : nullptr;
}

// Fits the per-tile data to the town's rectangle. Contents survive while the size is the same, but
// the links are renewed on each call, because index or centre may have changed without a change of
// size.
void City::SizeTileData() {
    const uint32_t w = uint32_t(width_), h = uint32_t(height_);
    const int32_t left = centreX_ - width_ / 2, top = centreY_ - height_ / 2;
    if (reservedLots_.size() != size_t(w) * h)
        reservedLots_.assign(size_t(w) * h, 0);
    for (CitySiteGrid& grid : grids_) {
        if (grid.GetWidth() != w || grid.GetHeight() != h)
            grid.Resize(w, h);
        grid.Link(uint32_t(index_), left, top, &GetWorld().Map());
    }
    if (plan_.GetWidth() != w || plan_.GetHeight() != h)
        plan_.Resize(w, h);
    plan_.Link(uint32_t(index_), left, top);
}

// Lays or relays one road tile. Track on the tile selects mode 3, which keeps the crossing;
// without track a leftover crossing is first reduced to a plain road.
void City::MakeTownRoad(int32_t x, int32_t y, uint32_t mask) {
    WorldMap& map = GetWorld().Map();
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    ClearRouteLayer(map, x, y, map.HasTrack(ux, uy) ? 3 : 2);
    map.PlaceTownRoad(ux, uy, mask);
    map.SetRouteType(2, ux, uy, GetTownRoadType(GetWorld()));
    // The town's index on the tile marks the road as its own. ComputeBaseGrids spreads influence
    // from such tiles and Demolish removes them.
    map.SetRouteByte(ux, uy, uint32_t(index_));
}

void City::LayCentreCross() {
    World& world = GetWorld();
    WorldMap& map = world.Map();
    MakeTownRoad(centreX_, centreY_, 15);
    struct Arm {
        int32_t dx, dy;
        uint32_t mask;
    };
    // Each bit of a mask is one of the four directions. The arms beside the centre along x take 10
    // (bits 1 and 3), those along y take 5 (bits 0 and 2), and the centre takes 15, which is all
    // four.
    const Arm arms[4] = {{-1, 0, 10}, {1, 0, 10}, {0, -1, 5}, {0, 1, 5}};
    // Arms go only where a road may lie: not over water or a building.
    for (const Arm& arm : arms) {
        const int32_t x = centreX_ + arm.dx, y = centreY_ + arm.dy;
        if (InMap(world, x, y) && map.CanBuildRouteAt(uint32_t(x), uint32_t(y)))
            MakeTownRoad(x, y, arm.mask);
    }
    // Connections are worked out only after the whole cross is laid; done arm by arm, the centre
    // would be judged against neighbours that are not there yet.
    map.UpdateRoadConnections(uint32_t(centreX_), uint32_t(centreY_));
    for (const Arm& arm : arms) {
        const int32_t x = centreX_ + arm.dx, y = centreY_ + arm.dy;
        // An arm may have been skipped, so the road is asked for again.
        if (InMap(world, x, y) && map.HasRoad(uint32_t(x), uint32_t(y)))
            map.UpdateRoadConnections(uint32_t(x), uint32_t(y));
    }
    map.SetRouteByte(uint32_t(centreX_), uint32_t(centreY_), uint32_t(index_));
}

void City::CreateCentreFactory() {
    auto* factory = dynamic_cast<Factory*>(CreateMapObject(GetWorld(), kCategoryBuilding, kFactorySubtype));
    if (!factory) {
        // An id of 0 means no centre factory; LinkedObject and the destructor both test for it.
        centreFactory_ = 0;
        return;
    }
    factory->SetTypeIndex(kTownCentreFactoryType);
    factory->SetOwner(kNeutralOwner);
    factory->SetPosition(centreX_, centreY_);
    factory->SetExtent(1, 1);
    // The factory finds its town by this index from now on.
    factory->SetLinkValue(index_);
    centreFactory_ = factory->GetId();
}

uint32_t City::CountInhabitants() const {
    World& world = GetWorld();
    uint32_t inhabitants = 0;
    // The bounds include both ends: with centre 50 and width 20 the walk covers x from 40 to 60.
    // CountAllTownInhabitants and TakeCensus use the same limits, and the counts agree only while
    // they do.
    for (int32_t y = centreY_ - height_ / 2; y <= centreY_ + height_ / 2; ++y) {
        for (int32_t x = centreX_ - width_ / 2; x <= centreX_ + width_ / 2; ++x) {
            if (!InMap(world, x, y) || !HoldsBuilding(world, x, y))
                continue;
            const LivingBuilding* house = TownHouseAt(world, x, y);
            // A house counts only at its own position, so one that covers several tiles is not
            // added again on the others.
            if (!house || house->GetTown() != uint32_t(index_) || house->GetX() != x || house->GetY() != y)
                continue;
            const uint32_t level = house->GetLevel();
            // Houses of another level add nothing, and a negative population counts as 0 so that
            // it cannot wrap the unsigned sum.
            if (level >= 1 && level <= 4)
                inhabitants += uint32_t(std::max(house->GetHousePopulation(), 0));
        }
    }
    return inhabitants;
}

void CountAllTownInhabitants(World& world) {
    // Each house counts for its own town at its own tile, as the walk over
    // a town's rectangle finds it: one pass over the houses serves every
    // town, where the walks would look at every tile of every rectangle.
    CityTable& table = TownTable(world);
    std::array<uint32_t, kMaxCities + 1> inhabitants{};
    std::vector<MapObject*> houses;
    // The selection by category and subtype is what makes the static_cast in the loop valid.
    GetMapObjects(world, houses, kSelectCategory | kSelectSubtype, kCategoryBuilding,
                  LivingBuilding::kSubtype, 0);
    const MapBuildingCells& map = world.Map();
    for (const MapObject* object : houses) {
        const auto* house = static_cast<const LivingBuilding*>(object);
        const uint32_t index = house->GetTown();
        // The town number is checked against the range before it becomes an index; slot 0 is not
        // used for a town.
        const City* city = index >= 1 && index <= uint32_t(kMaxCities) ? table.slots[index].get() : nullptr;
        if (!city)
            continue;
        const int32_t x = house->GetX(), y = house->GetY();
        if (x < city->centreX_ - city->width_ / 2 || x > city->centreX_ + city->width_ / 2 ||
            y < city->centreY_ - city->height_ / 2 || y > city->centreY_ + city->height_ / 2)
            continue;
        // The house stands at its own tile (TownHouseAt(x, y) == house), with
        // one look-up of the building the tile names.
        if (!InMap(world, x, y) || map.Grid().GetCellKind(uint32_t(x), uint32_t(y)) != kCellFootprint ||
            BuildingFromId(world, map.GetBuildingAt(uint32_t(x), uint32_t(y))) != house)
            continue;
        const uint32_t level = house->GetLevel();
        if (level >= 1 && level <= 4)
            inhabitants[index] += uint32_t(std::max(house->GetHousePopulation(), 0));
    }
    // Each town in the table gets the same stamp, also one with no houses, so its next
    // GetPopulation returns the stored number at once.
    const uint64_t changes = BuildingChangeCount(world);
    for (int32_t i = 1; i <= kMaxCities; ++i) {
        if (City* city = table.slots[size_t(i)].get()) {
            city->inhabitants_ = inhabitants[size_t(i)];
            city->inhabitantsCountedAt_ = changes;
        }
    }
}

// The stored count holds as long as the world's building change count equals the one noted with
// it. A difference starts one count for the whole table.
uint32_t City::GetPopulation() const {
    World& world = GetWorld();
    const uint64_t changes = BuildingChangeCount(world);
    if (inhabitantsCountedAt_ == changes)
        return inhabitants_;
    // A building placed or gone anywhere leaves every town's count behind,
    // and the town centres ask theirs one after another (every station
    // built relinks them): one pass over the houses counts them all.
    CountAllTownInhabitants(world);
    // The common count reaches only towns that have a slot in the table. A town outside it still
    // carries the old stamp here and walks its own rectangle.
    if (inhabitantsCountedAt_ != changes) {
        inhabitants_ = CountInhabitants();
        inhabitantsCountedAt_ = changes;
    }
    return inhabitants_;
}

uint8_t City::GetSizeClass() const {
    // Follows the live population, while the member sizeClass_ keeps the class of the last census.
    return uint8_t(GetCitySizeClass(GetPopulation()));
}

// Recounts houses and reserved lots by level and derives the population and size class. Reserved
// lots count like houses in the shares but bring no inhabitants: 8 houses and 2 lots give a total
// of 10.
void City::TakeCensus() {
    World& world = GetWorld();
    std::array<uint32_t, 5>& census = CityCensus(world);
    census = {};
    reservedByLevel_ = {};
    const uint32_t before = population_;
    population_ = 0;
    for (int32_t y = centreY_ - height_ / 2; y <= centreY_ + height_ / 2; ++y) {
        for (int32_t x = centreX_ - width_ / 2; x <= centreX_ + width_ / 2; ++x) {
            if (!InMap(world, x, y))
                continue;
            // A building decides its tile alone; a reservation is read only where none stands.
            if (HoldsBuilding(world, x, y)) {
                const LivingBuilding* house = TownHouseAt(world, x, y);
                if (!house || house->GetTown() != uint32_t(index_) || house->GetX() != x ||
                    house->GetY() != y)
                    continue;
                const uint32_t level = house->GetLevel();
                if (level < 1 || level > 4)
                    continue;
                ++census[0];
                ++census[level];
                population_ += uint32_t(std::max(house->GetHousePopulation(), 0));
                continue;
            }
            const uint8_t r = GetReservation(x, y);
            if (r >= 1 && r <= 4) {
                ++census[0];
                ++census[r];
                ++reservedByLevel_[r];
            }
        }
    }
    houses_ = census[0];
    sizeClass_ = uint8_t(GetCitySizeClass(population_));
    // Stations are refreshed only when the number differs from the former census, which spares
    // that work on the many counts that change nothing.
    if (population_ != before)
        RefreshStations(world);
}

int32_t City::UpgradeHouses() {
    TakeCensus();
    const std::array<uint32_t, 5> census = CityCensus(GetWorld());
    if (census[0] == 0)
        return 0;
    const BuildingSizeSet& targets = GetBuildingSizeSet(styleValues_[kBuildingSet]);
    // Tries the highest level first and stops after one success, so a call changes at most one
    // site's level.
    for (uint32_t level = 4; level >= 1; --level) {
        // A site is a house of one of the two levels below or a lot reserved
        // for this level or those: with none in the census the search would
        // find none.
        uint32_t sources = reservedByLevel_[level];
        // Level 4 adds the houses of levels 3 and 2, level 2 adds those of level 1, and level 1
        // adds none and depends on reserved lots alone.
        for (uint32_t below = level - 1; below >= 1 && below + 2 >= level; --below)
            sources += census[below];
        // Compares whole percentages: 10 of 80 sites at a level are 12 percent, which falls short
        // of a target of 15. The early return on an empty census protects this division.
        if (uint64_t(census[level]) * 100 / census[0] <
                targets[std::min<uint32_t>(sizeClass_, 5)][level - 1] &&
            sources > 0 && UpgradeHouse(level)) {
            // Each upgrade also brings one outdated house to the current tile set, so the town's
            // look changes gradually.
            RestyleHouse();
            return 1;
        }
    }
    return 0;
}

int32_t City::UpgradeHouse(uint32_t level) {
    World& world = GetWorld();
    HouseLevelParam param{this, level};
    const Predicate list[] = {
        {InMapPredicate, &world}, {HouseOfLevelBelow, &param}, {NeighboursAllowLevel, &param}};
    int32_t x = 0, y = 0;
    if (!PickSite(world, grids_[kGridDistribution], 1, list, false, false, x, y))
        return 0;
    const uint8_t tileSet = GetCurrentTileSet();
    // A house on the site is raised in place and remains the same object. Otherwise the site is a
    // reserved lot, and a new house starts directly at the wanted level.
    if (LivingBuilding* house = TownHouseAt(world, x, y)) {
        house->SetLevel(uint8_t(level));
        house->Rebuild(PickVariant(world, tileSet, level, x, y));
        house->SetStyle(tileSet);
    } else {
        auto* built = dynamic_cast<LivingBuilding*>(
            CreateMapObject(world, kCategoryBuilding, LivingBuilding::kSubtype));
        if (!built)
            return 0;
        built->Init(uint8_t(index_), tileSet, uint8_t(level), PickVariant(world, tileSet, level, x, y));
        // A house that finds no place is deleted again, so no object is left without a tile, and
        // the reservation stays for a later try.
        if (!built->Place(x, y, LivingBuilding::kSubtype, 1, 1, 0)) {
            DeleteMapObject(world, built->GetId());
            return 0;
        }
    }
    RequestObjectRedraw(world);
    // The lot is given back only after the building stands. A leftover reservation would count
    // again in the census if the house were removed later.
    SetReservation(x, y, 0);
    return 1;
}

// Takes one free lot beside a road and either reserves it or builds a level 1 house there. Both
// return 1, so RunState charges the same delay for a reservation as for a house.
int32_t City::BuildHouse() {
    World& world = GetWorld();
    WaterDistanceParam dry{&world, 2};
    const Predicate list[] = {{InMapPredicate, &world}, {PlanIsLot, &plan_},   {TileFreeForHouse, &world},
                              {NotReserved, this},      {RoadNeighbour, this}, {NoWaterNear, &dry},
                              {SiteFlagClear, &world}};
    CitySiteGrid& grid = grids_[kGridDistribution];
    int32_t x = 0, y = 0;
    uint32_t count = 0;
    const int32_t p = grid.FindSitePruning(0, list, x, y, count, false, false);
    std::vector<CitySiteGrid::Hit>& results = grid.GetLayer(0).results;
    if (p == CitySiteGrid::kNothing || count == 0 || results.empty())
        return 0;
    // Two remainders keep the index inside the list when count is larger than the stored hits: a
    // draw of 35 with count 12 and 8 hits gives 11, then 3. A single candidate draws nothing and
    // leaves the world's random state alone.
    const CitySiteGrid::Hit hit = results[count >= 2 ? world.gameRandom.Next() % count % results.size() : 0];
    x = int32_t(hit.x);
    y = int32_t(hit.y);
    CitySiteGrid::Layer& layer = grid.GetLayer(0);
    const std::span<const CitySiteGrid::Tile> bucket = layer.Bucket(size_t(p));
    // The position noted with the hit is where the search starts, or 0 if it lies beyond the end.
    // The chosen tile leaves its bucket even if building on it fails below.
    for (size_t k = hit.position < bucket.size() ? hit.position : 0; k < bucket.size(); ++k) {
        if (bucket[k].x == hit.x && bucket[k].y == hit.y) {
            layer.Erase(size_t(p), k);
            break;
        }
    }
    // With a style value of 30, the draws 0 to 30 reserve the lot. UpgradeHouse can turn it into a
    // house later.
    if (world.gameRandom.Next() % 100 <= styleValues_[kPlaceReservation]) {
        SetReservation(x, y, 1);
        return 1;
    }
    const uint8_t tileSet = GetCurrentTileSet();
    auto* house =
        dynamic_cast<LivingBuilding*>(CreateMapObject(world, kCategoryBuilding, LivingBuilding::kSubtype));
    if (!house)
        return 0;
    house->Init(uint8_t(index_), tileSet, 1, PickVariant(world, tileSet, 1, x, y));
    if (!house->Place(x, y, LivingBuilding::kSubtype, 1, 1, 0)) {
        DeleteMapObject(world, house->GetId());
        return 0;
    }
    RestyleHouse();
    RequestObjectRedraw(world);
    SetReservation(x, y, 0);
    return 1;
}

// Gives one house of an older tile set the current one, or returns 0 when there is none.
// UpgradeHouses and BuildHouse use it as a side step and ignore the result.
int32_t City::RestyleHouse() {
    World& world = GetWorld();
    TileSetParam param{this, GetCurrentTileSet()};
    const Predicate list[] = {{InMapPredicate, &world}, {OutdatedHouseOfTown, &param}};
    int32_t x = 0, y = 0;
    if (!PickSite(world, grids_[kGridDistribution], 1, list, false, false, x, y))
        return 0;
    LivingBuilding* house = TownHouseAt(world, x, y);
    if (!house)
        return 0;
    house->SetStyle(param.tileSet);
    return 1;
}

int32_t City::TryBuildSpecialBuilding() {
    if (specialInProgress_ != 0)
        return 0;
    const CityGrowingConfigRow* config = CityGrowingConfigTable::Find(0);
    // The population needed grows with specialLevel_, one table entry per attempt. A negative or
    // absent entry stops special buildings.
    const int32_t threshold = config ? config->SpecialBuildingLevels.IntCell(0, specialLevel_) : -1;
    if (threshold < 0 || int64_t(population_) < threshold)
        return 0;
    std::vector<int32_t> candidates;
    int32_t largest = INT32_MIN;
    for (int32_t j = 0; j < 256; ++j) {
        const SpecialBuildingTownRow* row = SpecialBuildingTownTable::Find(j);
        // A type the town already has is passed over, so a town gets at most one of each type this
        // way.
        if (!row || specialBuildingCounts_[size_t(j)] != 0 || !IsSpecialBuildingAllowedInStyle(j, style_) ||
            int64_t(row->RequiredPopulation) > int64_t(population_))
            continue;
        // Only the most demanding types within reach stay in the list. With 5000 inhabitants and
        // requirements of 1000, 4000, 4000 and 9000, the two types at 4000 remain and the draw
        // decides between them.
        if (row->RequiredPopulation > largest) {
            largest = row->RequiredPopulation;
            candidates.clear();
        }
        if (row->RequiredPopulation == largest)
            candidates.push_back(j);
    }
    if (candidates.empty())
        return 0;
    const int32_t type = candidates[GetWorld().gameRandom.Next() % uint32_t(candidates.size())];
    // Type 0 is valid, so the number is stored one higher to keep 0 for nothing in progress.
    specialInProgress_ = uint32_t(type) + 1;
    const int32_t placed = PlaceSpecialBuilding(type);
    // The level rises even when no place was found, so the town then waits for the next threshold
    // and does not search again at this one.
    ++specialLevel_;
    specialInProgress_ = 0;
    return placed;
}

int32_t City::PlaceSpecialBuilding(int32_t type) {
    World& world = GetWorld();
    int32_t w = 2, h = 2;
    const auto& footprint = SpecialBuildingFootprint(world);
    if (footprint && !footprint(type, w, h))
        return 0;
    // The size comes from a hook, so it is held to 1 to 16 tiles a side before the searches and
    // loops use it.
    if (w < 1 || h < 1 || w > 16 || h > 16)
        return 0;
    // Each parameter wraps a single-tile test, so that RectAll can ask it for the tiles of the
    // whole footprint. They live on the stack and must outlast both searches.
    RectParam inMap{w, h, InMapPredicate, &world};
    RectParam onLots{w, h, PlanIsLot, &plan_};
    RectParam free{w, h, TileFreeOrOwnHouse, this};
    RectTownParam road{w, h, this};
    WaterDistanceParam water{&world, 2};
    RectParam dry{w, h, NoWaterNear, &water};
    RectParam clear{w, h, SiteFlagClear, &world};
    Predicate list[] = {{RectAll, &inMap},          {RectAll, &onLots}, {RectAll, &free},
                        {RoadAlongsideRect, &road}, {RectAll, &dry},    {RectAll, &clear}};
    CitySiteGrid& grid = grids_[kGridDistribution];
    int32_t x = 0, y = 0;
    if (!PickSite(world, grid, 2, list, false, false, x, y)) {
        // The second search gives up the wish for planned lots. Repeating the map test in that
        // slot switches the condition off without changing the length of the list.
        list[1] = {RectAll, &inMap};
        if (!PickSite(world, grid, 2, list, false, false, x, y))
            return 0;
    }
    for (int32_t j = y; j < y + h; ++j) {
        for (int32_t i = x; i < x + w; ++i) {
            uint32_t id = 0;
            // The tile is asked at the moment its turn comes, so a building already deleted
            // through a neighbouring tile is not deleted again.
            if (HoldsBuilding(world, i, j, &id))
                DeleteMapObject(world, id);
        }
    }
    auto* building =
        dynamic_cast<SpecialBuilding*>(CreateMapObject(world, kCategoryBuilding, SpecialBuilding::kSubtype));
    if (!building)
        return 0;
    building->Init(uint8_t(index_), type);
    if (!building->Place(x, y, SpecialBuilding::kSubtype, w, h, 0)) {
        DeleteMapObject(world, building->GetId());
        return 0;
    }
    RequestObjectRedraw(world);
    return 1;
}

void City::UpgradeRoadTile(int32_t x, int32_t y) {
    World& world = GetWorld();
    WorldMap& map = world.Map();
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    if (!map.HasRoad(ux, uy))
        return;
    // The mode equals the sub kind the tile ought to have: 3 for road with track, 2 for road
    // alone.
    const uint32_t m = map.HasTrack(ux, uy) ? 3 : 2;
    // One call does one thing: a tile whose sub kind is too high only loses the extra layer, and
    // its road type is compared on a later call.
    if (map.GetRouteSubKind(ux, uy) > m)
        ClearRouteLayer(map, x, y, m);
    else if (map.GetRouteTypeAt(2, ux, uy) != GetTownRoadType(world))
        map.SetRouteType(2, ux, uy, GetTownRoadType(world));
}

// Replaces old road tiles one per call. The first call fills layer 0 of the shape grid with the
// tiles found and later calls take them from the front; an empty list sets roadUpgradeDone_, which
// ends the work.
int32_t City::UpgradeRoad() {
    World& world = GetWorld();
    if (GetTownRoadType(world) != kAsphaltRoadRow || roadUpgradeDone_ != 0)
        return 0;
    CitySiteGrid& grid = grids_[kGridShape];
    if (!grid.IsBuilt(0)) {
        const Predicate list[] = {
            {InMapPredicate, &world}, {RoadOfTownToUpgrade, this}, {RoadNextToSite, this}};
        int32_t x = 0, y = 0;
        uint32_t count = 0;
        grid.FindAllSites(0, list, x, y, count, false, false);
    }
    std::vector<CitySiteGrid::Hit>& results = grid.GetLayer(0).results;
    if (results.empty()) {
        roadUpgradeDone_ = 1;
        return 0;
    }
    const CitySiteGrid::Hit hit = results.front();
    results.erase(results.begin());
    UpgradeRoadTile(int32_t(hit.x), int32_t(hit.y));
    // The list may be older than the map, so the town marks the tile only if a road is still
    // there.
    if (world.Map().HasRoad(hit.x, hit.y))
        world.Map().SetRouteByte(hit.x, hit.y, uint32_t(index_));
    return 1;
}

// Returns 2 for an upgraded tile, 1 for a new road and 0 for nothing. Upgrades come first, so no
// new road is laid while old tiles still wait for asphalt.
int32_t City::BuildRoad() {
    if (UpgradeRoad())
        return 2;
    World& world = GetWorld();
    WaterDistanceParam dry{&world, 2};
    const Predicate list[] = {{InMapPredicate, &world}, {PlanIsRoad, &plan_}, {CanTakeTownRoad, &world},
                              {RoadNeighbour, this},    {NoWaterNear, &dry},  {SiteFlagClear, &world}};
    int32_t x = 0, y = 0;
    if (!PickSite(world, grids_[kGridShape], 1, list, true, true, x, y))
        return 0;
    WorldMap& map = world.Map();
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    // The track's type and directions are read before the road is laid, because they are needed
    // afterwards to set the crossing right.
    const bool track = map.HasTrack(ux, uy);
    const uint32_t trackType = map.GetRouteTypeAt(1, ux, uy);
    const uint32_t trackDirections = map.GetTrackDirections(ux, uy);
    MakeTownRoad(x, y, 15);
    map.UpdateRoadConnections(ux, uy);
    if (track) {
        // The road must cross the track at a right angle: track along 5 gives road along 10, and
        // other track gives road along 5.
        const uint32_t axis = trackDirections != 5 ? 5 : 10;
        map.SetRoadDirections(ux, uy, axis);
        map.SetRouteType(1, ux, uy, trackType);
        // The road goes on across the neighbouring tracks along its axis.
        bool open[4] = {false, false, false, false};
        for (uint32_t d = 0; d < 4; ++d)
            open[d] = (axis & (1u << d)) != 0;
        // Walks outward both ways along the axis. With parallel tracks at distances 1 and 2, both
        // become crossings, and the plain tile at distance 3 still gets a road before that
        // direction closes. The map's edge or a tile that takes no route closes it too, so the
        // loop ends.
        for (int32_t distance = 1; open[0] || open[1] || open[2] || open[3]; ++distance) {
            for (uint32_t d = 0; d < 4; ++d) {
                if (!open[d])
                    continue;
                const int32_t nx = x + kDirections[d].dx * distance, ny = y + kDirections[d].dy * distance;
                if (!InMap(world, nx, ny) || !map.CanBuildRouteAt(uint32_t(nx), uint32_t(ny))) {
                    open[d] = false;
                    continue;
                }
                const bool crossing = map.HasTrack(uint32_t(nx), uint32_t(ny));
                const uint32_t ownType = map.GetRouteTypeAt(1, uint32_t(nx), uint32_t(ny));
                const uint32_t ownTrack = map.GetTrackDirections(uint32_t(nx), uint32_t(ny));
                MakeTownRoad(nx, ny, axis);
                map.UpdateRoadConnections(uint32_t(nx), uint32_t(ny));
                UpgradeRoadTile(nx, ny);
                if (crossing) {
                    // Each crossing is set square to its own track, which need not run like the
                    // first one.
                    map.SetRoadDirections(uint32_t(nx), uint32_t(ny), ownTrack != 5 ? 5 : 10);
                    map.SetRouteType(1, uint32_t(nx), uint32_t(ny), ownType);
                } else {
                    open[d] = false;
                }
            }
        }
    }
    RequestObjectRedraw(world);
    // A new road can put lots beside a road that had none, so earlier search results of the
    // distribution grid must not be reused.
    grids_[kGridDistribution].ClearBuilt(3);
    return 1;
}

// Builds the two base grids from terrain, the town's own roads and its centre. The result leaves
// buildings out, so ApplyBuildingInfluence can start from it again and again.
void City::ComputeBaseGrids() {
    const uint32_t w = uint32_t(width_), h = uint32_t(height_);
    const int32_t left = centreX_ - width_ / 2, top = centreY_ - height_ / 2;
    CitySiteGrid roads, centre, terrain;
    for (CitySiteGrid* g : {&roads, &centre, &terrain}) {
        g->Resize(w, h);
        g->Link(uint32_t(index_), left, top, &GetWorld().Map());
    }
    World& world = GetWorld();
    const WorldMap& map = world.Map();
    for (int32_t y = top; y < top + height_; ++y) {
        for (int32_t x = left; x < left + width_; ++x) {
            if (!InMap(world, x, y))
                continue;
            // Roads without this town's index, such as those of a neighbouring town, do not
            // attract it.
            if (map.HasRoad(uint32_t(x), uint32_t(y)) &&
                map.GetRouteByte(uint32_t(x), uint32_t(y)) == uint32_t(index_))
                roads.SpreadCone(x, y, 100);
            const TerrainRow* row = map.TerrainAt(uint32_t(x), uint32_t(y));
            const int32_t value = row ? (row->IndexAttractivity & 0xFF) : 0;
            if (value != 0)
                terrain.SpreadTerrain(x, y, value);
        }
    }
    centre.SpreadCone(centreX_, centreY_, 100);
    // The values are stored unsigned; going through int32_t brings a negative weight back.
    auto weight = [this](StyleValue v) { return int64_t(int32_t(styleValues_[v])); };
    const int64_t shape[3] = {weight(kShapeTerrain), weight(kShapeRoad), weight(kShapeCenter)};
    const int64_t distribution[3] = {weight(kDistributionTerrain), weight(kDistributionRoad),
                                     weight(kDistributionCenter)};
    // The order of terrain, road and centre must be the same here as in both weight arrays, since
    // blend pairs them by position.
    const CitySiteGrid* sources[3] = {&terrain, &roads, &centre};
    auto blend = [&](CitySiteGrid& target, const int64_t* weights, const char* what) {
        const int64_t sum = weights[0] + weights[1] + weights[2];
        // Without this test the average below would divide by zero.
        if (sum == 0) {
            WorldWarning("towns: the %s weights of town style %d add up to 0, the grid stays empty", what,
                         style_);
            return;
        }
        for (uint32_t row = 0; row < h; ++row)
            for (uint32_t column = 0; column < w; ++column) {
                // A weighted average: cells of 40, 100 and 70 with weights 1, 2 and 1 give 310 /
                // 4, stored as 77.
                int64_t v = 0;
                for (int i = 0; i < 3; ++i)
                    v += int64_t(sources[i]->GetCell(column, row)) * weights[i];
                target.SetCell(column, row, int8_t(uint8_t(v / sum)));
            }
    };
    blend(grids_[kGridShapeBase], shape, "shape");
    blend(grids_[kGridDistributionBase], distribution, "distribution");
    gridState_ = 10;
}

// Mixes the influence of the present buildings into the base grids and writes the result to the
// grids that site searches use. Starting from the unchanged base each time keeps repeated
// refreshes from adding up.
void City::ApplyBuildingInfluence() {
    const uint32_t w = uint32_t(width_), h = uint32_t(height_);
    const int32_t left = centreX_ - width_ / 2, top = centreY_ - height_ / 2;
    CitySiteGrid buildings;
    buildings.Resize(w, h);
    buildings.Link(uint32_t(index_), left, top, &GetWorld().Map());
    World& world = GetWorld();
    for (int32_t y = top; y < top + height_; ++y) {
        for (int32_t x = left; x < left + width_; ++x) {
            uint32_t id = 0;
            if (!HoldsBuilding(world, x, y, &id))
                continue;
            MapObject* building = BuildingFromId(world, id);
            // A building spreads its influence once, from its own position, and not from each tile
            // it covers.
            if (!building || building->GetX() != x || building->GetY() != y)
                continue;
            const int32_t influence = GrowthInfluence(*building);
            if (influence != 0)
                buildings.SpreadAdd(x, y, influence);
        }
    }
    auto weight = [this](StyleValue v) { return int64_t(int32_t(styleValues_[v])); };
    auto blend = [&](CitySiteGrid& target, const CitySiteGrid& base, int64_t baseWeight,
                     int64_t buildingWeight) {
        const int64_t sum = baseWeight + buildingWeight;
        if (sum == 0)
            return;
        for (uint32_t row = 0; row < h; ++row)
            for (uint32_t column = 0; column < w; ++column) {
                // With a base cell of 60 at weight 4 and a building value of -30 at weight 1, the
                // cell becomes (-30 + 240) / 5 = 42. Cells keep their former content when the
                // weights add up to 0.
                const int64_t v = int64_t(buildings.GetCell(column, row)) * buildingWeight +
                                  int64_t(base.GetCell(column, row)) * baseWeight;
                target.SetCell(column, row, int8_t(uint8_t(v / sum)));
            }
    };
    // The base enters with the sum of the weights it was made from, so apart from rounding the
    // result is one average over all four influences.
    blend(grids_[kGridShape], grids_[kGridShapeBase],
          weight(kShapeTerrain) + weight(kShapeRoad) + weight(kShapeCenter), weight(kShapeBuilding));
    blend(grids_[kGridDistribution], grids_[kGridDistributionBase],
          weight(kDistributionTerrain) + weight(kDistributionRoad) + weight(kDistributionCenter),
          weight(kDistributionBuilding));
    gridState_ = 10;
}

// In repair mode a plan that validates is kept and the growth state stays as it is. Otherwise the
// plan is made anew and growth starts again with upgrading houses.
int32_t City::InitPlan(bool repair) {
    if (repair && plan_.Validate(GetWorld(), true) == 1)
        return 1;
    plan_.Clear();
    const int32_t result = CityPlanner(*this).PlanAll();
    growthState_ = kGrowUpgradeHouse;
    return result;
}

void City::RefreshGridsAt(int64_t t) {
    // Walking the rectangle for buildings is costly, so the grids are renewed only after more than
    // a full period. Between refreshes the searches use slightly old influence values.
    if (t > lastGridTime_ + kGridPeriod) {
        ApplyBuildingInfluence();
        lastGridTime_ = t;
    }
}

// Does the work of one state. A step without result moves on from special building to upgrade,
// house, road and back, and costs no growth time; a success charges the delay and returns to
// special buildings.
int32_t City::RunState(bool force) {
    // Taken before the step, because a census inside it may change the size class and with it the
    // delay.
    const uint32_t delay = GetGrowthDelay();
    auto grew = [&](uint32_t part) {
        if (!force)
            growthTime_ += int64_t(part);
        growthState_ = kGrowSpecialBuilding;
        return 1;
    };
    switch (growthState_) {
    case kGrowPlanBlock:
        // The state stays on planning until the planner answers 1, so this may take many calls.
        if (CityPlanner(*this).PlanBlocks(false) == 1)
            growthState_ = kGrowSpecialBuilding;
        return 0;
    case kGrowSpecialBuilding:
        // The result is not used: a special building costs no growth time, and the cycle goes on
        // either way.
        TryBuildSpecialBuilding();
        growthState_ = kGrowUpgradeHouse;
        return 0;
    case kGrowCheckPlan:
        growthState_ = plan_.Validate(GetWorld(), true) == 1 ? kGrowUpgradeHouse : kGrowPlanBlock;
        return 0;
    case kGrowUpgradeHouse:
        if (UpgradeHouses())
            return grew(delay);
        growthState_ = kGrowBuildHouse;
        return 0;
    case kGrowBuildHouse:
        if (BuildHouse())
            return grew(delay);
        growthState_ = kGrowBuildRoad;
        return 0;
    case kGrowUpgradeRoad:
        if (UpgradeRoad())
            return grew(delay);
        growthState_ = kGrowBuildRoad;
        return 0;
    case kGrowBuildRoad: {
        const int32_t built = BuildRoad();
        // Relaying an old tile is charged a fifteenth of the delay: 20 instead of 300.
        if (built != 0)
            return grew(built == 2 ? delay / 15 : delay);
        growthState_ = kGrowSpecialBuilding;
        return 0;
    }
    default:
        return 0;
    }
}

int32_t City::RunStatePregrowing() {
    World& world = GetWorld();
    CityTable& table = TownTable(world);
    const uint32_t state = growthState_;
    const bool cycling = state == kGrowSpecialBuilding || state == kGrowUpgradeHouse ||
                         state == kGrowBuildHouse || state == kGrowBuildRoad;
    // Four quiet steps in a row are one full round of the cycle. If no town has changed anything
    // since, another round would find nothing either, so only the state moves on. These
    // transitions must match those RunState makes after a step without result.
    if (cycling && quietActions_ >= 4 && quietSince_ == table.changes) {
        switch (state) {
        case kGrowSpecialBuilding:
            growthState_ = kGrowUpgradeHouse;
            break;
        case kGrowUpgradeHouse:
            // A real step would have left this town's census in the shared array, so the saved
            // copy is put there.
            CityCensus(world) = quietCensus_;
            growthState_ = kGrowBuildHouse;
            break;
        case kGrowBuildHouse:
            growthState_ = kGrowBuildRoad;
            break;
        default:
            growthState_ = kGrowSpecialBuilding;
            break;
        }
        return 0;
    }
    // Notes what a step can change even when it returns 0, such as a random draw or a higher
    // special level. A difference in one of them means the step was not quiet.
    const uint32_t random = world.gameRandom.State(), special = specialLevel_;
    const uint8_t roadDone = roadUpgradeDone_;
    const uint32_t population = population_;
    const int32_t grew = RunState(false);
    const bool quiet = cycling && grew == 0 && random == world.gameRandom.State() &&
                       special == specialLevel_ && roadDone == roadUpgradeDone_ && population == population_;
    if (!quiet) {
        quietActions_ = 0;
        // The counter belongs to all towns of the table, so a change here also ends the quiet
        // rounds of the others.
        ++table.changes;
        return grew;
    }
    // Quiet steps counted before another town's change prove nothing now, so the count starts
    // again from the present number.
    if (quietActions_ == 0 || quietSince_ != table.changes) {
        quietActions_ = 0;
        quietSince_ = table.changes;
    }
    ++quietActions_;
    // Tests the state from before the step, since RunState has already moved growthState_ on.
    if (state == kGrowUpgradeHouse)
        quietCensus_ = CityCensus(world);
    return grew;
}

int32_t City::Update(uint32_t t, bool force) {
    // The sum is made in 64 bits, so the no-growth delay of UINT32_MAX cannot wrap round to an
    // early time.
    if (!force && growthTime_ + int64_t(GetGrowthDelay()) > int64_t(t))
        return 0;
    RefreshGridsAt(int64_t(t));
    return RunState(force);
}

// Shrinks the town's rectangle, clipped to the map, until each side touches a house. Both corners
// are included: houses at (12, 8) and (15, 11) give 12, 8, 15, 11.
CityArea City::GetBuiltArea() const {
    World& world = GetWorld();
    const MapGrid& map = world.Map();
    if (map.GetWidth() == 0 || map.GetHeight() == 0)
        return {centreX_, centreY_, centreX_, centreY_};
    int32_t left = std::max(centreX_ - width_ / 2, 0), top = std::max(centreY_ - height_ / 2, 0);
    int32_t right = std::min(centreX_ - width_ / 2 + width_, int32_t(map.GetWidth()) - 1);
    int32_t bottom = std::min(centreY_ - height_ / 2 + height_, int32_t(map.GetHeight()) - 1);
    auto house = [this, &world](int32_t x, int32_t y) {
        const LivingBuilding* h = TownHouseAt(world, x, y);
        return h && h->GetTown() == uint32_t(index_);
    };
    auto rowHas = [&](int32_t y, int32_t x0, int32_t x1) {
        for (int32_t x = x0; x <= x1; ++x)
            if (house(x, y))
                return true;
        return false;
    };
    auto columnHas = [&](int32_t x, int32_t y0, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y)
            if (house(x, y))
                return true;
        return false;
    };
    while (top <= bottom && !rowHas(top, left, right))
        ++top;
    // Without any house the area is the centre tile.
    if (top > bottom)
        return {centreX_, centreY_, centreX_, centreY_};
    // A row with a house has been found by now, so the remaining loops stop at a house, and their
    // own limits keep the sides from passing each other.
    while (right > left && !columnHas(right, top, bottom))
        --right;
    while (bottom > top && !rowHas(bottom, left, right))
        --bottom;
    while (left < right && !columnHas(left, top, bottom))
        ++left;
    return {left, top, right, bottom};
}

void City::Demolish() {
    World& world = GetWorld();
    WorldMap& map = world.Map();
    // Remembers the removed road tiles, because their neighbours can be judged only when the last
    // of them is gone.
    std::vector<std::pair<uint32_t, uint32_t>> cleared;
    // The rectangle's part on the map.
    const int32_t top = std::max(centreY_ - height_ / 2, 0), left = std::max(centreX_ - width_ / 2, 0);
    // The far edge is added in 64 bits and then held to the last row of the map, so a town near
    // the border does not reach beyond it.
    const int32_t bottom = std::min<int64_t>(int64_t(centreY_) + height_ / 2, int64_t(map.GetHeight()) - 1);
    const int32_t right = std::min<int64_t>(int64_t(centreX_) + width_ / 2, int64_t(map.GetWidth()) - 1);
    for (int32_t y = top; y <= bottom; ++y) {
        for (int32_t x = left; x <= right; ++x) {
            if (!InMap(world, x, y))
                continue;
            const uint32_t ux = uint32_t(x), uy = uint32_t(y);
            uint32_t id = 0;
            if (HoldsBuilding(world, x, y, &id)) {
                MapObject* building = BuildingFromId(world, id);
                auto* house = dynamic_cast<LivingBuilding*>(building);
                auto* special = dynamic_cast<SpecialBuilding*>(building);
                // Only houses and special buildings of this town go; other buildings inside the
                // rectangle stay.
                if ((house && house->GetTown() == uint32_t(index_)) ||
                    (special && special->GetTown() == uint32_t(index_)))
                    DeleteMapObject(world, id);
            } else if (map.GetCellKind(ux, uy) == kCellRoute && map.HasRoad(ux, uy) &&
                       !map.HasTrack(ux, uy) && map.GetRouteByte(ux, uy) == uint32_t(index_)) {
                // Reached only for a road without track that carries this town's index, so
                // crossings and the roads of others remain.
                map.ResetCell(ux, uy);
                cleared.push_back({ux, uy});
            }
        }
    }
    // Roads that led into the town keep only the directions that still go
    // somewhere.
    for (auto [x, y] : cleared)
        for (uint32_t d = 0; d < 4; ++d)
            map.UpdateRoadConnections(x + uint32_t(kDirections[d].dx), y + uint32_t(kDirections[d].dy));
}
