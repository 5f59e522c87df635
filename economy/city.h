// Towns: a centre tile with its rectangle, a name, a style and the
// population of its houses, kept in a table of 100 slots addressed by the
// town index 1..100. A town lays out street blocks by its plan, builds and
// raises houses on planned lots, adds special buildings and builds and
// upgrades its roads, one step at a time as its growth delay allows; every
// choice among equal sites is a draw of the game's generator.
#pragma once

#include "economy/city_plan.h"
#include "economy/city_site_grid.h"
#include "files/record_layout.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class World;

class MapObject;

inline constexpr int32_t kMaxCities = 100;
// A town's served marks, one per company slot.
inline constexpr int32_t kCityServiceFlags = 19;
inline constexpr size_t kMaxCityNameChars = 63;
// The factory row every town owns for its passengers and mail.
inline constexpr int32_t kTownCentreFactoryType = 999;
inline constexpr int32_t kMaxHouseLevel = 4;
// Growth states.
enum : uint32_t {
    kGrowPlanBlock = 0,
    kGrowSpecialBuilding = 1,
    kGrowCheckPlan = 2,
    kGrowUpgradeHouse = 3,
    kGrowBuildHouse = 4,
    kGrowUpgradeRoad = 5,
    kGrowBuildRoad = 6,
};
// Search layers of the grids.
inline constexpr uint32_t kGridShapeBase = 0, kGridShape = 1, kGridDistributionBase = 2,
                          kGridDistribution = 3;

struct CityArea {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A town's saved block ("cit1", 568 bytes; city_save.cpp lays it out).
#define MD_CITY_FIELDS(F)                                                                                    \
    F(int32_t, centreX_, 0)                                                                                  \
    F(int32_t, centreY_, 4)                                                                                  \
    F(int32_t, width_, 8)                                                                                    \
    F(int32_t, height_, 12)                                                                                  \
    F(uint8_t, sizeClass_, 18)                                                                               \
    F(uint32_t, population_, 20)                                                                             \
    F(uint32_t, growthState_, 24)                                                                            \
    F(uint32_t, gridState_, 28)                                                                              \
    F(int32_t, style_, 32)                                                                                   \
    F(int32_t, index_, 36)                                                                                   \
    F(int64_t, lastGridTime_, 40)                                                                            \
    F(int64_t, growthTime_, 48)                                                                              \
    F(std::string, name_, 56, 64)                                                                            \
    F(RecordBytes<19>, growthFactorFlags_, 120)                                                              \
    F(uint8_t, spareFlag_, 139)                                                                              \
    F(RecordBytes<32>, factoryCounts_, 140)                                                                  \
    F(uint32_t, specialLevel_, 172)                                                                          \
    F(uint32_t, specialInProgress_, 176)                                                                     \
    F(RecordBytes<256>, specialBuildingCounts_, 180)                                                         \
    F(float, speed_, 436, 1.0f)                                                                              \
    F(StyleValues, styleValues_, 440)                                                                        \
    F(RecordBytes<52>, reserved_, 496)                                                                       \
    F(RecordBytes<kCityServiceFlags>, serviceFlags_, 548)                                                    \
    F(uint8_t, roadUpgradeDone_, 567)

class City {
public:
    // The copied CityStyle values, in their saved order.
    enum StyleValue : uint32_t {
        kBlockSet,
        kBuildingSet,
        kShapeTerrain,
        kShapeBuilding,
        kShapeCenter,
        kShapeRoad,
        kDistributionTerrain,
        kDistributionBuilding,
        kDistributionCenter,
        kDistributionRoad,
        kPlaceReservation,
        kXDim,
        kYDim,
        kBaseSpeed,
        kStyleValues
    };

    // An empty town for loading: every field zero, no town-centre factory.
    City();
    // Deletes the town-centre factory; the table slot is emptied by the table.
    ~City();
    City(const City&) = delete;
    City& operator=(const City&) = delete;

    // One action of the growth state; 1 when it was a growth step. Without
    // force nothing happens before the growth delay has passed.
    int32_t Update(uint32_t t, bool force);
    // Removes the town's houses, special buildings and roads from the map.
    void Demolish();
    void TakeCensus();
    int32_t UpgradeHouses();
    int32_t UpgradeHouse(uint32_t level);
    int32_t BuildHouse();
    int32_t RestyleHouse();
    int32_t TryBuildSpecialBuilding();
    int32_t PlaceSpecialBuilding(int32_t type);
    int32_t UpgradeRoad();
    int32_t BuildRoad();
    void ComputeBaseGrids();
    void ApplyBuildingInfluence();
    // Lays the plan (checking it first with repair); the planner's answer.
    int32_t InitPlan(bool repair);

    void SetName(const std::string& name);
    const std::string& GetName() const { return name_; }
    void SetStyle(int32_t style);
    int32_t GetIndex() const { return index_; }
    int32_t GetCentreX() const { return centreX_; }
    int32_t GetCentreY() const { return centreY_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    int32_t GetStyle() const { return style_; }
    uint32_t GetStyleValue(StyleValue v) const { return styleValues_[v]; }
    // The inhabitants of the town's houses as they stand now, and their
    // size class. The growth decides on its own last census instead, which
    // it takes at each round.
    uint32_t GetPopulation() const;
    uint8_t GetSizeClass() const;
    // The population and size class of the growth's last census.
    uint32_t GetCensusPopulation() const { return population_; }
    uint8_t GetCensusSizeClass() const { return sizeClass_; }
    uint32_t GetGrowthState() const { return growthState_; }
    void SetGrowthState(uint32_t state) { growthState_ = state; }
    // Houses and reserved lots of the last census.
    uint32_t GetHouseCount() const { return houses_; }
    int64_t GetGrowthTime() const { return growthTime_; }
    void SetGrowthTime(int64_t t) { growthTime_ = t; }
    int64_t GetLastGridTime() const { return lastGridTime_; }
    void SetLastGridTime(int64_t t) { lastGridTime_ = t; }
    bool IsRoadUpgradeDone() const { return roadUpgradeDone_ != 0; }
    // The rectangle without its outermost rows and columns.
    bool Contains(int32_t x, int32_t y) const;
    // Whether a map tile lies in the town rectangle, with its cell.
    bool CellOf(int32_t x, int32_t y, uint32_t& column, uint32_t& row) const;
    uint8_t GetReservation(int32_t x, int32_t y) const;
    void SetReservation(int32_t x, int32_t y, uint8_t level);
    CityArea GetBuiltArea() const;
    uint32_t GetGrowthDelay() const;
    // The tile set of the style for the current year.
    uint8_t GetCurrentTileSet() const;
    // Per SpecialBuildingTown row, the special buildings standing in the town.
    uint8_t* SpecialBuildingCounts() { return specialBuildingCounts_.data(); }
    uint32_t GetSpecialBuildingLevel() const { return specialLevel_; }
    uint8_t* FactoryCounts() { return factoryCounts_.data(); }
    uint8_t* ServiceFlags() { return serviceFlags_.data(); }
    // The town-centre factory's id, 0 without one.
    uint32_t GetCentreFactoryId() const { return centreFactory_; }
    MapObject* LinkedObject() const;
    CitySiteGrid& GetGrid(uint32_t which) { return grids_[which]; }
    CitySiteGrid& GetShapeBaseGrid() { return grids_[kGridShapeBase]; }
    CitySiteGrid& GetDistributionGrid() { return grids_[kGridDistribution]; }
    CityPlan& GetPlan() { return plan_; }
    const CityPlan& GetPlan() const { return plan_; }

    // The world whose table holds the town: its steps reach the map, the
    // objects and the generator through it.
    World& GetWorld() const;

    // The town's chunks, both directions (city_save.cpp).
    bool SerializeCity();
    // The search layers of the town's grids, both directions.
    void TransferLayers();

private:
    friend City* CreateCity(World& world, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style);
    friend bool LoadCities(World& world);
    friend int32_t AddCity(World& world, std::unique_ptr<City> city, int32_t index);
    friend void UpdateCities(World& world, uint32_t t);
    friend void PregrowCities(World& world);
    friend void CountAllTownInhabitants(World& world);
    // The saved record's field table (city_save.cpp).
    friend struct CityRecordFields;
    // Points the town at the world whose table holds it.
    friend void HomeCity(City& city, World& world);

    // Sizes the per-tile data and links the grids and the plan.
    void SizeTileData();
    void LayCentreCross();
    // Runs the state's action; 1 after a growth step.
    int32_t RunState(bool force);
    // RunState for the pre-growth, which skips the actions of a town that
    // went a whole cycle without any effect while no town changed anything:
    // they would fail again alike.
    int32_t RunStatePregrowing();
    void RefreshGridsAt(int64_t t);
    void UpgradeRoadTile(int32_t x, int32_t y);
    void MakeTownRoad(int32_t x, int32_t y, uint32_t mask);
    void CreateCentreFactory();
    // Sums the inhabitants of the town's houses, with no other effect.
    uint32_t CountInhabitants() const;

    using StyleValues = std::array<uint32_t, kStyleValues>;

    World* world_ = nullptr;
    MD_CITY_FIELDS(MD_RECORD_MEMBER)
    uint32_t centreFactory_ = 0;
    std::array<CitySiteGrid, 4> grids_;
    CityPlan plan_;
    std::vector<uint8_t> reservedLots_;
    uint32_t houses_ = 0;
    // Reserved lots by level, of the last census.
    std::array<uint32_t, 5> reservedByLevel_{};
    // The pre-growth's run of actions without effect: its length, the
    // towns' change count when it began, and the census it took.
    uint32_t quietActions_ = 0;
    uint64_t quietSince_ = 0;
    std::array<uint32_t, 5> quietCensus_{};
    // The inhabitants counted at the buildings' change count kept with
    // them (a count no world reaches before its first building).
    mutable uint32_t inhabitants_ = 0;
    mutable uint64_t inhabitantsCountedAt_ = UINT64_MAX;
};

// Counts the inhabitants of every town's houses at once, for the towns'
// populations asked next (after a load, before the catchment passes).
void CountAllTownInhabitants(World& world);
// Founds a town at a tile in the first free slot: its town-centre factory,
// the cross of roads at its centre, the road upgrade and the grids. Null
// when the table is full or the tile is off the map.
City* CreateCity(int32_t x, int32_t y, int32_t width, int32_t height, int32_t style);
City* CreateCity(World& world, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style);
// Stores a town at an index (0: the first free slot), raising the count to
// it; the index used, or 0 when the slot is taken or out of range.
int32_t AddCity(std::unique_ptr<City> city, int32_t index);
int32_t AddCity(World& world, std::unique_ptr<City> city, int32_t index);
// The town of index 1..100, or null.
City* GetCity(int32_t index);
City* GetCity(World& world, int32_t index);
// The highest index filled since the table was last cleared.
int32_t GetCityCount();
int32_t GetCityCount(World& world);
// Empties all 100 slots and the counters, deleting the towns (their houses
// and roads stay on the map).
void ClearCityTable();
// Deletes one town (its slot stays empty; the count stays).
void DeleteCity(int32_t index);
void DeleteCity(World& world, int32_t index);
// Deletes every town and clears the table; with removeFromMap the towns'
// houses and roads go too.
void DeleteAllCities(bool removeFromMap = false);
void DeleteAllCities(World& world, bool removeFromMap = false);

// The town whose centre is nearest to (x, y) by Manhattan distance, the
// lower index of equals; 0 when there is none.
int32_t NearestTown(int32_t x, int32_t y);
int32_t NearestTown(World& world, int32_t x, int32_t y);
// As NearestTown, but 0 unless a centre lies nearer than 10000.
int32_t FindNearestCity(int32_t x, int32_t y);
// 0..5: the first i (0..4) whose CityPopulationSizeLimit row i + 1 the
// population stays below; a missing row ends the search at i.
uint32_t GetCitySizeClass(uint32_t population);
// The town road's route type: 10 (asphalt) from its years on, else 8.
uint32_t GetTownRoadType();
uint32_t GetTownRoadType(World& world);
// The census counters of the last census: total, then levels 1..4.
std::array<uint32_t, 5>& CityCensus();
std::array<uint32_t, 5>& CityCensus(World& world);

// The world loop's town update: serves the town at the cursor, as many
// steps as it is due, then moves the cursor on.
void UpdateCities(World& world, uint32_t t);
uint32_t GetCityCursor(World& world);
bool SetCityCursor(World& world, uint32_t cursor);
// Grows the towns for the years from 1850 to the clock's year, 9000 town
// updates a year.
void PregrowCities(World& world);
inline constexpr uint32_t kPregrowCallsPerYear = 9000;
// Sets every town's growth time and last grid time to the clock's time.
void ResetCityTimers();
void ResetCityTimers(World& world);
void ClearCityServiceFlags();
void ClearCityServiceFlags(World& world);

// The footprint of a special-building type (from its graphic); without a
// provider every type is 2 x 2.
std::function<bool(int32_t type, int32_t& w, int32_t& h)>& SpecialBuildingFootprint();
std::function<bool(int32_t type, int32_t& w, int32_t& h)>& SpecialBuildingFootprint(World& world);

// The "city" section of a saved game. Loading expects the map objects
// already loaded; it refuses (false) indexes, sizes and names that do not
// hold together.
bool SaveCities(World& world);
bool LoadCities(World& world);
