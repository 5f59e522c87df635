// A new world from the map generator on the default game data: the same
// seed gives the same saved game, a generated game saves, loads and saves
// again to the same bytes, and the map holds together afterwards.
#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "data/generated/terrain_tables.h"
#include "data/generated/town_tables.h"
#include "data/generated/vehicle_tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "gameloop/station_commands.h"
#include "platform/clock.h"
#include "tests/economy/shipped_game.h"
#include "tests/economy/square_world.h"
#include "tests/gameloop/saved_game_checks.h"
#include "tests/sanitizer_build.h"
#include "transport/station.h"
#include "vehicles/moving_object.h"
#include "vehicles/private_car.h"
#include "vehicles/schedule_list.h"
#include "world/building.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/living_building.h"
#include "world/map_check.h"
#include "world/object_manager.h"
#include "world/prices.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

class GeneratedWorldTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartShippedGame(game_)); }
    // The towns, objects and hooks go with the game's world.
    void TearDown() override { InstallPath() = "."; }

    std::vector<uint8_t> Generate(uint32_t seed, uint32_t size = 256, uint32_t startYear = 1850) {
        EXPECT_TRUE(GenerateNewWorld(game_, SquareWorld(size, seed, startYear)));
        return SavedGameBytes(game_);
    }

    // Whether a road tile carries a road type of the twentieth century.
    static bool HasPavedRoad() {
        const WorldMap& map = GetWorldMap();
        for (uint32_t y = 0; y < map.GetHeight(); ++y)
            for (uint32_t x = 0; x < map.GetWidth(); ++x)
                if (map.HasRoad(x, y))
                    if (const RouteBuilderRow* r =
                            RouteBuilderTable::Find(int32_t(map.GetRouteTypeAt(2, x, y)));
                        r && r->RouteType == 2 && r->StartYear >= 1900)
                        return true;
        return false;
    }

    Game game_;
};

// Smaller maps under the sanitizers, whose towns grow many times slower.
constexpr uint32_t kSeedMapSize = kSanitizerBuild ? 128 : 256;

TEST_F(GeneratedWorldTest, TheSameSeedGivesTheSameWorld) {
    std::vector<uint8_t> a = Generate(11, kSeedMapSize);
    std::vector<uint8_t> b = Generate(11, kSeedMapSize);
    std::vector<uint8_t> c = Generate(12, kSeedMapSize);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Nor does the time the world before it ran: its houses are stamped
    // with the new world's time, not the old one's.
    plat::Clock::Advance(150000);
    ASSERT_NE(GetGameClock(), nullptr);
    EXPECT_GT(GetGameClock()->GetTime(), 100000u);
    EXPECT_TRUE(Generate(11, kSeedMapSize) == a);
}

TEST_F(GeneratedWorldTest, AGeneratedWorldSavesLoadsAndSavesTheSame) {
    std::vector<uint8_t> saved = Generate(3);
    ASSERT_TRUE(LoadGameFromMemory(game_, saved));
    std::vector<uint8_t> again;
    ASSERT_TRUE(SaveGameToMemory(game_, again));
    EXPECT_EQ(again, saved);
}

TEST_F(GeneratedWorldTest, TheMapHoldsTogetherWithTownsAndFactories) {
    Generate(5);
    EXPECT_TRUE(MapCheck::CheckCells());
    EXPECT_TRUE(MapCheck());
    const WorldMap& map = GetWorldMap();
    EXPECT_EQ(map.GetWidth(), 256u);
    EXPECT_EQ(game_.MapWidth(), 256u);

    uint32_t towns = 0;
    for (int32_t i = 1; i <= GetCityCount(); ++i) {
        if (const City* city = GetCity(i)) {
            ++towns;
            EXPECT_FALSE(city->GetName().empty());
            EXPECT_GE(city->GetSizeClass(), 1u);
        }
    }
    // NrOfCities asks for 1 + 2 + 3 towns on 256 tiles of width.
    EXPECT_EQ(towns, 6u);

    std::vector<MapObject*> buildings;
    GetMapObjects(buildings, kSelectCategory, kCategoryBuilding, 0, 0);
    uint32_t factories = 0;
    for (MapObject* object : buildings) {
        auto* building = dynamic_cast<Building*>(object);
        ASSERT_NE(building, nullptr);
        EXPECT_GE(building->GetX(), 0);
        EXPECT_GE(building->GetY(), 0);
        EXPECT_LE(building->GetX() + building->GetWidth(), int32_t(map.GetWidth()));
        EXPECT_LE(building->GetY() + building->GetHeight(), int32_t(map.GetHeight()));
        auto* factory = dynamic_cast<Factory*>(object);
        if (factory && factory->GetFactoryTyp() != kTownCentreFactoryKind) {
            ++factories;
            EXPECT_FALSE(factory->GetName().empty());
        }
    }
    EXPECT_GT(factories, 0u);
}

// The islands carry their forests, single trees and rocks, and the
// generator's decoration pass lays them: thousands on the land of a
// 256 x 256 map, none on water; the factories that need trees around them
// find them, so their lines are placed too.
TEST_F(GeneratedWorldTest, TheLandCarriesTreesAndTheWoodlandFactoriesFindThem) {
    Generate(5);
    WorldMap& map = GetWorldMap();
    uint32_t trees = 0, onWater = 0;
    for (uint32_t y = 0; y < map.GetHeight(); ++y)
        for (uint32_t x = 0; x < map.GetWidth(); ++x) {
            const WorldCell& cell = *map.CellAt(x, y);
            if (cell.Kind() != kCellDecoration || !(cell.word1 & decoration_bits::kOriginBit))
                continue;
            ++trees;
            const TerrainRow* terrain = TerrainTable::Find(int32_t(cell.TerrainIndex()));
            onWater += terrain && terrain->IsWater ? 1 : 0;
        }
    EXPECT_GT(trees, 3000u);
    EXPECT_EQ(onWater, 0u);

    std::vector<MapObject*> buildings;
    GetMapObjects(buildings, kSelectCategory, kCategoryBuilding, 0, 0);
    uint32_t woodland = 0;
    for (MapObject* object : buildings) {
        const auto* factory = dynamic_cast<Factory*>(object);
        const FactoryRow* type = factory ? FactoryTable::Find(factory->GetTypeIndex()) : nullptr;
        const FactoryPlacingTypesRow* placing =
            type ? FactoryPlacingTypesTable::Find(type->PlacingTyp) : nullptr;
        if (!placing || placing->NeedsTrees == -1)
            continue;
        ++woodland;
        EXPECT_TRUE(FactoryPlacingTest(factory->GetX(), factory->GetY(), type->PlacingTyp))
            << factory->GetName();
    }
    EXPECT_GT(woodland, 0u) << "no factory that needs trees was placed";
}

// A generated game saved half-way and loaded ends where the game that ran
// on ends: the loop's times, the town update's turn and the houses' stream
// travel with the save, so the towns grow alike.
TEST_F(GeneratedWorldTest, ALoadedGameContinuesExactly) {
    auto run = [this](int frames) {
        for (int i = 0; i < frames; ++i) {
            game_.AdvanceFrame(25);
            game_.Step();
        }
    };
    auto hash = [this] { return GameHash(game_); };
    // A game of the first year, and one whose towns lay and pave their
    // roads as the asphalt road.
    for (const uint32_t year : {1850u, 1925u}) {
        SCOPED_TRACE(year);
        Generate(7, year == 1850 ? 256 : kSeedMapSize, year);
        const uint32_t startPopulation = TotalPopulation();
        run(6000);
        std::vector<uint8_t> half;
        ASSERT_TRUE(SaveGameToMemory(game_, half));
        run(6000);
        const uint32_t whole = hash();
        // What the run is to carry: growing towns in the first year, paved
        // town roads in the later one.
        if (year == 1850)
            EXPECT_GT(TotalPopulation(), startPopulation)
                << "the towns must grow for the test to mean anything";
        else
            EXPECT_TRUE(HasPavedRoad()) << "the towns must have paved roads for the test to mean anything";

        ASSERT_TRUE(LoadGameFromMemory(game_, half));
        run(6000);
        EXPECT_EQ(hash(), whole);
    }
}

// Stations of every kind near the first town: saved, loaded and saved to the
// same bytes, and a game continued after a load ends where the straight one does.
TEST_F(GeneratedWorldTest, AGameWithStationsSavesLoadsAndContinuesExactly) {
    Generate(7);
    const City* town = GetCity(1);
    ASSERT_NE(town, nullptr);
    // A road stop, a rail station, a landing stage and an airfield where
    // each first fits, searched outwards from the town's centre.
    for (uint32_t kind : {0u, 4u, 7u, 9u}) {
        const size_t before = AllStations().size();
        for (int32_t r = 4; r < 60 && AllStations().size() == before; r += 2) {
            for (int32_t d = -r; d <= r && AllStations().size() == before; d += 2) {
                for (const auto& [dx, dy] :
                     {std::pair{d, -r}, std::pair{d, r}, std::pair{-r, d}, std::pair{r, d}}) {
                    const int32_t x = town->GetCentreX() + dx, y = town->GetCentreY() + dy;
                    if (x < 8 || y < 8 || x > 240 || y > 240)
                        continue;
                    BuildStationCommand build(uint32_t(x), uint32_t(y), 0, kind, 0, 0);
                    build.SetPlayerId(0);
                    game_.Post(build);
                    game_.DrainCommands();
                    if (AllStations().size() != before)
                        break;
                }
            }
        }
    }
    ASSERT_GE(AllStations().size(), 2u) << "a road stop and a rail station at least";

    std::vector<uint8_t> saved;
    ASSERT_TRUE(SaveGameToMemory(game_, saved));
    ASSERT_TRUE(LoadGameFromMemory(game_, saved));
    std::vector<uint8_t> again;
    ASSERT_TRUE(SaveGameToMemory(game_, again));
    EXPECT_EQ(again, saved);

    auto run = [this](int frames) {
        for (int i = 0; i < frames; ++i) {
            game_.AdvanceFrame(25);
            game_.Step();
        }
    };
    run(3000);
    std::vector<uint8_t> half;
    ASSERT_TRUE(SaveGameToMemory(game_, half));
    run(3000);
    std::vector<uint8_t> whole;
    ASSERT_TRUE(SaveGameToMemory(game_, whole));
    ASSERT_TRUE(LoadGameFromMemory(game_, half));
    run(3000);
    std::vector<uint8_t> continued;
    ASSERT_TRUE(SaveGameToMemory(game_, continued));
    EXPECT_EQ(SavedGameHash(whole), SavedGameHash(continued));

    // A reset of the running world leaves it empty, the same each time.
    ResetWorld(game_);
    EXPECT_TRUE(AllStations().empty());
    EXPECT_EQ(GetScheduleCount(), 0u);
    std::vector<uint8_t> reset;
    ASSERT_TRUE(SaveGameToMemory(game_, reset));
    ResetWorld(game_);
    std::vector<uint8_t> resetAgain;
    ASSERT_TRUE(SaveGameToMemory(game_, resetAgain));
    EXPECT_EQ(resetAgain, reset);
}

// The clock stands while the map is made, and the new world's clock runs.
TEST_F(GeneratedWorldTest, TheClockStandsWhileTheMapIsMade) {
    std::vector<float> speeds;
    ASSERT_TRUE(GenerateNewWorld(game_, SquareWorld(128), [&](int32_t, float, float) {
        speeds.push_back(GetGameClock() ? GetGameClock()->GetSpeed() : -1.0f);
    }));
    ASSERT_FALSE(speeds.empty());
    for (float speed : speeds)
        EXPECT_EQ(speed, 0.0f);
    ASSERT_NE(GetGameClock(), nullptr);
    EXPECT_EQ(GetGameClock()->GetSpeed(), 1.0f);
}

TEST_F(GeneratedWorldTest, SettingsThatMakeNoMapLeaveTheWorldAlone) {
    Generate(5);
    std::vector<uint8_t> before;
    ASSERT_TRUE(SaveGameToMemory(game_, before));
    for (uint32_t size : {0u, 255u, 4096u}) {
        EXPECT_FALSE(GenerateNewWorld(game_, SquareWorld(size))) << size;
    }
    std::vector<uint8_t> after;
    ASSERT_TRUE(SaveGameToMemory(game_, after));
    EXPECT_EQ(after, before);
}

TEST_F(GeneratedWorldTest, TownsGrowUpToALaterStartYear) {
    ASSERT_TRUE(GenerateNewWorld(game_, SquareWorld(kSeedMapSize, 5)));
    uint32_t early = 0;
    for (int32_t i = 1; i <= GetCityCount(); ++i)
        early += GetCity(i) ? GetCity(i)->GetPopulation() : 0;
    ASSERT_TRUE(GenerateNewWorld(game_, SquareWorld(kSeedMapSize, 5, 1870)));
    uint32_t later = 0;
    for (int32_t i = 1; i <= GetCityCount(); ++i)
        later += GetCity(i) ? GetCity(i)->GetPopulation() : 0;
    EXPECT_GT(later, early);
    EXPECT_EQ(game_.Clock().GetCurrentYear(), 1870u);
    EXPECT_TRUE(GetMapGeneratorFlag(game_.GetWorld()));
    // Pre-grown towns keep to their plans and wait from the start year on.
    for (int32_t i = 1; i <= GetCityCount(); ++i) {
        const City* city = GetCity(i);
        if (!city)
            continue;
        EXPECT_TRUE(city->GetPlan().IsPlanned());
        EXPECT_EQ(city->GetGrowthTime(), int64_t(CurrentGameTimeMs()));
    }
    for (LivingBuilding* house : BuildingsOf<LivingBuilding>(LivingBuilding::kSubtype)) {
        const City* city = GetCity(house->GetTown());
        ASSERT_NE(city, nullptr);
        EXPECT_EQ(city->GetPlan().GetValue(house->GetX(), house->GetY()), kPlanLot);
        EXPECT_EQ(house->GetShownLevel(), house->GetLevel()) << "pre-grown houses stand finished";
    }
}

// Towns grown past the asphalt road's year lay and upgrade their roads as
// a road type the map draws and road vehicles take, never a bridge's or a
// track's row.
TEST_F(GeneratedWorldTest, TownRoadsOfALaterStartYearAreRoads) {
    ASSERT_TRUE(GenerateNewWorld(game_, SquareWorld(kSeedMapSize, 5, 1925)));
    const WorldMap& map = GetWorldMap();
    std::map<uint32_t, uint32_t> rows;
    for (uint32_t y = 0; y < map.GetHeight(); ++y)
        for (uint32_t x = 0; x < map.GetWidth(); ++x)
            if (map.HasRoad(x, y) && !map.IsSpecialTrackAt(x, y) && map.GetLayer2Object(x, y) == 0)
                ++rows[map.GetRouteTypeAt(2, x, y)];
    ASSERT_FALSE(rows.empty());
    for (const auto& [row, count] : rows) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(int32_t(row));
        ASSERT_NE(r, nullptr) << "route type " << row << " on " << count << " tiles";
        EXPECT_EQ(r->RouteType, 2) << r->RouteName << " on " << count << " road tiles";
        EXPECT_EQ(r->IsBridge, 0) << r->RouteName << " on " << count << " road tiles";
    }
    EXPECT_TRUE(HasPavedRoad()) << "no town road is paved";
}

// A 512 x 512 map at the default densities founds the towns that
// NrOfCities asks for per 512 tiles of width (2 + 4 + 6), and the world is
// linked up with the factory lines' factories in it: the products in use
// are those the factories make, and each town centre is linked to every
// other town centre and attraction.
TEST_F(GeneratedWorldTest, AWideMapFoundsItsTownsAndLinksItsFactoriesBeforeGrowth) {
    ASSERT_TRUE(GenerateNewWorld(game_, SquareWorld(512, 4242)));
    WorldScope scope(game_.GetWorld());
    int32_t towns = 0;
    for (int32_t i = 1; i <= GetCityCount(); ++i)
        towns += GetCity(i) ? 1 : 0;
    EXPECT_EQ(towns, 12);

    std::set<ObjectHandle> centres;
    std::set<uint32_t> made;
    for (const Factory* f : AllFactories()) {
        const int32_t kind = f->GetFactoryTyp();
        if (kind == kTownCentreFactoryKind || kind == 6)
            centres.insert(f->GetId());
        if (kind != kTownCentreFactoryKind)
            for (const auto& [p, record] : f->GetOutputs())
                made.insert(uint32_t(p));
    }
    EXPECT_FALSE(made.empty());
    for (uint32_t p : made)
        EXPECT_TRUE(TestProductFlag(p)) << "product " << p;
    for (const Factory* f : AllFactories()) {
        if (f->GetFactoryTyp() != kTownCentreFactoryKind)
            continue;
        std::set<ObjectHandle> others = centres;
        others.erase(f->GetId());
        EXPECT_EQ(f->GetLinkedFactories(), others) << f->GetDisplayName();
    }
}

// The types of the private cars on the map, with how many of each.
std::map<int32_t, uint32_t> PrivateCarsOnTheMap() {
    std::map<int32_t, uint32_t> cars;
    ForEachMovingObject([&](MovingObject& object) {
        if (auto* car = dynamic_cast<PrivateCar*>(&object))
            ++cars[car->GetCarType()];
        return true;
    });
    return cars;
}

// The endless game's start year on a map whose towns have cars of an old
// type driving: the clock stands at the start of that year, the towns have
// grown up to it, no car of the old year is left, neither on the map nor in
// the towns' counts, and the cars that come next are of the start year's
// type.
TEST_F(GeneratedWorldTest, AnEndlessGameStartYearGrowsTheTownsAndRenewsTheCars) {
    struct CarType {
        int32_t row, from, until;
    };
    ValueTable& limits = CityGrowingConfigTable::GetOrCreateRow(0)->CitySizeNrPKWs;
    struct Restore {
        ValueTable& limits;
        ValueTable kept;
        ~Restore() {
            PrivateCarTable::Clear();
            limits = kept;
        }
    } restore{limits, limits};
    limits.Resize(1, 6);
    for (uint32_t sizeClass = 0; sizeClass < 6; ++sizeClass)
        limits.SetCell(0, sizeClass, 3);
    for (const CarType& t : {CarType{0, 1850, 1855}, CarType{1, 1858, 2100}}) {
        PrivateCarRow* row = PrivateCarTable::GetOrCreateRow(t.row);
        row->ConnectionType = kPrivateCarConnectionType;
        row->RegionCode = -1;
        row->YearOfIntroduction = t.from;
        row->YearOfDiscard = t.until;
        row->TravelTimeMsPerSquare = 400;
    }
    auto playUntilCars = [this] {
        for (int i = 0; i < 4000 && PrivateCarsOnTheMap().empty(); ++i) {
            game_.AdvanceFrame(25);
            game_.Step();
        }
    };
    Generate(7);
    playUntilCars();
    WorldScope scope(game_.GetWorld());
    const std::map<int32_t, uint32_t> old = PrivateCarsOnTheMap();
    ASSERT_FALSE(old.empty()) << "the towns must have cars for the test to mean anything";
    EXPECT_EQ(old.begin()->first, 0);
    EXPECT_EQ(old.size(), 1u);
    const uint32_t before = TotalPopulation();

    StartEndlessGameYear(game_, 1860);
    EXPECT_EQ(game_.Clock().GetCurrentYear(), 1860u);
    EXPECT_EQ(game_.Clock().GetMonth(), 0u);
    EXPECT_GT(TotalPopulation(), before);
    EXPECT_TRUE(PrivateCarsOnTheMap().empty());
    for (int32_t i = 1; i <= GetCityCount(); ++i)
        EXPECT_EQ(PrivateCarCount(uint32_t(i)), 0u) << "town " << i;
    playUntilCars();
    const std::map<int32_t, uint32_t> cars = PrivateCarsOnTheMap();
    EXPECT_FALSE(cars.empty());
    EXPECT_EQ(cars.count(0), 0u) << "a car of a type discarded before the start year";
}

// A generated game with towns and factories, in a world of its own.
struct PlayedGame {
    explicit PlayedGame(uint32_t seed) {
        GameBuilder().Assemble(game);
        StartGame(game, seed);
        EXPECT_TRUE(GenerateNewWorld(game, SquareWorld(128, seed)));
    }
    uint32_t Hash() { return GameHash(game); }
    uint32_t Towns() {
        WorldScope scope(game.GetWorld());
        return uint32_t(GetCityCount());
    }

    Game game;
};

constexpr uint32_t kFrameMs = 25;
constexpr int kFrames = 4000;

uint32_t HashPlayedAlone(uint32_t seed) {
    plat::Clock::UseFake(0);
    PlayedGame played(seed);
    for (int frame = 0; frame < kFrames; ++frame) {
        plat::Clock::Advance(kFrameMs);
        played.game.Step();
    }
    return played.Hash();
}

// Two games from two seeds live side by side, each in its own world: stepped
// in turn, each ends with the hash it has when played alone.
TEST_F(GeneratedWorldTest, TwoWorldsPlayedInTurnEachGiveTheirOwnHash) {
    const uint32_t aloneA = HashPlayedAlone(21);
    const uint32_t aloneB = HashPlayedAlone(22);
    EXPECT_NE(aloneA, aloneB);

    plat::Clock::UseFake(0);
    PlayedGame a(21);
    PlayedGame b(22);
    EXPECT_GT(a.Towns(), 0u);
    EXPECT_GT(b.Towns(), 0u);
    for (int frame = 0; frame < kFrames; ++frame) {
        // Both games run on the one frame time.
        plat::Clock::Advance(kFrameMs);
        a.game.Step();
        b.game.Step();
    }
    EXPECT_EQ(a.Hash(), aloneA);
    EXPECT_EQ(b.Hash(), aloneB);
}

// Two sets of settings that differ in every choice the generator's passes
// read.
NewWorldOptions NorthernEurope() {
    return SquareWorld(kSeedMapSize, 31);
}

NewWorldOptions SouthernAmerica() {
    NewWorldOptions options = SquareWorld(kSeedMapSize, 32, 1860);
    MapGeneratorSettings& s = options.settings;
    s.RegionCode = 2;
    s.Climate = 2;
    s.OverlapIslands = 0;
    s.TargetLandCoverage = 35;
    s.MountainIslandShare = 8;
    s.FertileIslandShare = 30;
    s.TownDensity = 150;
    s.FactoryDensity = 60;
    return options;
}

// A game of its own, assembled and started as the fixture's, with a
// generated world.
std::vector<uint8_t> GeneratedAlone(const NewWorldOptions& options) {
    Game game;
    GameBuilder().Assemble(game);
    StartGame(game, 1);
    EXPECT_TRUE(GenerateNewWorld(game, options));
    return SavedGameBytes(game);
}

// Two games make their worlds in one process, one while the other is still
// placing its islands, then one after the other: the settings, the islands
// loaded and whether houses grow belong to each run, so each world is the
// one its settings make alone.
TEST_F(GeneratedWorldTest, WorldsMadeInTurnWithOtherSettingsAreEachTheirOwn) {
    const NewWorldOptions a = NorthernEurope(), b = SouthernAmerica();
    const std::vector<uint8_t> aloneA = GeneratedAlone(a), aloneB = GeneratedAlone(b);
    ASSERT_FALSE(aloneA == aloneB);

    Game first, second;
    for (Game* game : {&first, &second}) {
        GameBuilder().Assemble(*game);
        StartGame(*game, 1);
    }
    bool nested = false;
    ASSERT_TRUE(GenerateNewWorld(first, a, [&](int32_t phase, float, float) {
        if (phase != 0 || nested)
            return;
        nested = true;
        EXPECT_TRUE(GenerateNewWorld(second, b));
    }));
    EXPECT_TRUE(nested);
    EXPECT_TRUE(SavedGameBytes(first) == aloneA) << "the world made around the other";
    EXPECT_TRUE(SavedGameBytes(second) == aloneB) << "the world made inside the other's run";

    ASSERT_TRUE(GenerateNewWorld(second, b));
    ASSERT_TRUE(GenerateNewWorld(first, a));
    EXPECT_TRUE(SavedGameBytes(first) == aloneA) << "the world made after the other";
    EXPECT_TRUE(SavedGameBytes(second) == aloneB) << "the world made before the other";
    EXPECT_TRUE(GetMapGeneratorFlag(first.GetWorld()));
    EXPECT_TRUE(GetMapGeneratorFlag(second.GetWorld()));
}

} // namespace
