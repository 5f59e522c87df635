// A vehicle's pace as it steps along a straight track: wear per square,
// the slower pace of a heavy train or of the vehicle ahead, the bounded
// gain in speed, and a steam engine's stop at a water tower.
#include "data/generated/vehicle_tables.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_types.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/small_static_objects.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int32_t kPaceTrain = 970;
constexpr int32_t kPaceSteam = 971;
constexpr int32_t kPaceWaggon = 972;
constexpr uint32_t kTrackY = 20;
constexpr uint32_t kTrackEnd = 60;
constexpr uint32_t kPaceTime = 1000;

struct PaceWorld : VehicleTestGame {
    PaceWorld() {
        for (int32_t type : {kPaceTrain, kPaceSteam, kPaceWaggon}) {
            VehicleRow* row = TestVehicleType(type, "Pace unit", 1, type == kPaceSteam ? 5 : 6);
            row->TravelTimeMsPerSquare = int32_t(kPaceTime);
            row->TractivePower = type == kPaceWaggon ? 0 : 100;
            // Gains its full pace at once unless a test says otherwise.
            row->Accelaration = 100000;
            row->WaterDemandPerSquare = type == kPaceSteam ? 10.0f : 0.0f;
            row->DetoriationPerSquare = 0.5f;
        }
        Fund();
        RouteNetwork net;
        net.Path(1, {{4, kTrackY}, {kTrackEnd, kTrackY}});
        net.Apply();
        SetUpScheduleStations(stops, 50, 56, 50);
    }

    // A train of the type whose head stands at x heading east, with a way
    // to the track's end; its speed type is its own. Assembled, it is a
    // consist of itself weighing 50; else a lone unit as bought.
    Vehicle* TrainAt(int32_t type, uint32_t x, bool assembled = true) {
        Vehicle* train = Buy(type);
        if (!train)
            return nullptr;
        ScheduleBetween(*train, stops);
        auto route = std::make_unique<WaypointList>();
        route->Add(kTrackEnd, kTrackY);
        train->SetState(kStateMoving);
        train->SetHead(int32_t(x - 1), int32_t(kTrackY));
        train->SetHead(int32_t(x), int32_t(kTrackY));
        train->SetRoute(std::move(route));
        train->SetRoutePosition(0);
        if (assembled) {
            train->SetUnit(0, train->GetId());
            train->UpdateConsistLimits();
            train->SetTrainWeight(50.0f);
        }
        train->ClaimLanes();
        train->WakeNow();
        return train;
    }

    // One step taken now; the head's x afterwards.
    static int32_t StepNow(Vehicle& train) {
        train.WakeNow();
        train.Step();
        int32_t x = 0, y = 0;
        train.GetHeadPosition(x, y);
        return x;
    }

    // A water tower north of the track at x = 30, each fill adding 40 in
    // 700 ms to engines below 25, no braking ahead of it.
    static WaterTower* PlaceFillingTower(VehicleConstantsRow& constants) {
        auto* tower = dynamic_cast<WaterTower*>(CreateMapObject(kCategoryBuilding, WaterTower::kSubtype));
        if (!tower || !tower->Place(30, int32_t(kTrackY) - 1, WaterTower::kSubtype, 1, 1, 1))
            return nullptr;
        constants.WaterLoadingAmount = 40.0f;
        constants.WaterLoadingTime = 700;
        constants.WaterRefuelLimit = 25.0f;
        constants.BreakingDistance = 0;
        return tower;
    }

    Station* stops[2] = {nullptr, nullptr};
};

struct VehiclePaceTest : testing::Test {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }
    void TearDown() override { GetUiState() = UiState{}; }

    std::unique_ptr<PaceWorld> world = std::make_unique<PaceWorld>();
};

// The purchase and schedule windows show a pace as a speed in the unit of
// the game's region, as the shipped data names it.
TEST_F(VehiclePaceTest, ASpeedIsShownInTheRegionsUnit) {
    const int32_t region = CurrentRegion();
    CurrentRegion() = 1;
    EXPECT_EQ(FormatSpeed(900.0f), "57 km/h");
    CurrentRegion() = 2;
    EXPECT_EQ(FormatSpeed(900.0f), "34 mph");
    CurrentRegion() = region;
}

TEST_F(VehiclePaceTest, EveryUnitWearsAndCountsEachSquareItMoves) {
    GetUiState().Difficulty = 1;
    GetUiState().MissionDifficulty = 1;
    Vehicle* train = world->TrainAt(kPaceTrain, 20);
    Vehicle* waggon = world->Buy(kPaceWaggon);
    ASSERT_TRUE(train && waggon);
    train->SetUnit(1, waggon->GetId());
    for (int32_t step = 1; step <= 3; ++step) {
        ASSERT_EQ(PaceWorld::StepNow(*train), 20 + step);
        for (Vehicle* unit : {train, waggon}) {
            EXPECT_EQ(unit->GetTilesTravelled(), uint32_t(step));
            EXPECT_FLOAT_EQ(unit->GetCondition(), 100.0f - 0.5f * float(step));
        }
    }
}

TEST_F(VehiclePaceTest, AHeavierTrainTakesLongerPerSquare) {
    struct Case {
        float weight;
        uint32_t time;
    };
    // Up to its power a train keeps its pace; at 1.5 times its power it
    // keeps half of it.
    const Case cases[] = {{50.0f, kPaceTime}, {100.0f, kPaceTime}, {150.0f, 2 * kPaceTime}};
    uint32_t x = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        Vehicle* train = world->TrainAt(kPaceTrain, x);
        ASSERT_NE(train, nullptr);
        train->SetTrainWeight(c.weight);
        ASSERT_EQ(PaceWorld::StepNow(*train), int32_t(x + 1));
        EXPECT_EQ(train->GetTimePerTile(), c.time);
        EXPECT_EQ(train->GetWakeTime() - train->GetPreviousWake(), c.time);
        x += 12;
    }
}

TEST_F(VehiclePaceTest, ATrainTakesTheSlowerPaceOfTheOneAheadOfIt) {
    struct Case {
        uint32_t aheadTime;
        uint32_t expected;
    };
    const Case cases[] = {{3000, 3000}, {400, kPaceTime}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aheadTime);
        Vehicle* train = world->TrainAt(kPaceTrain, 20);
        Vehicle* ahead = world->TrainAt(kPaceTrain, 22);
        ASSERT_TRUE(train && ahead);
        ahead->ScheduleStep(c.aheadTime, false);
        EXPECT_EQ(train->GetAllowedSpeed(), c.expected);
        DeleteMapObject(ahead->GetId());
        EXPECT_EQ(train->GetAllowedSpeed(), kPaceTime);
        DeleteMapObject(train->GetId());
    }
}

// A step's look ahead hands its next tile on to the pace only while the
// head stands where that look began, heading for the same way point at the
// same level: a look from anywhere else (as before a new way was taken) is
// passed over and the way ahead of the head is read.
TEST_F(VehiclePaceTest, APaceTakesTheLookAheadsTileOnlyFromWhereItBegan) {
    struct Case {
        const char* what;
        int32_t dx;
        uint32_t position, level;
        uint32_t expected;
    };
    const Case cases[] = {
        {"from the head", 0, 0, 0, 3000},
        {"from another tile", -1, 0, 0, kPaceTime},
        {"for another way point", 0, 1, 0, kPaceTime},
        {"at another level", 0, 0, 1, kPaceTime},
    };
    Vehicle* train = world->TrainAt(kPaceTrain, 20);
    // Not on the train's next tile but further on, where the look ahead
    // given names it.
    Vehicle* ahead = world->TrainAt(kPaceTrain, 31);
    ASSERT_TRUE(train && ahead);
    ahead->ScheduleStep(3000, false);
    const float pull = train->GetPullFactor();
    for (const Case& c : cases) {
        Vehicle::StepAhead step;
        step.read = true;
        step.more = true;
        step.from = {20 + c.dx, int32_t(kTrackY), 2, c.position, c.level};
        step.next = {30, int32_t(kTrackY), 2, 0, 0};
        EXPECT_EQ(train->GetAllowedSpeed(pull, &step), c.expected) << c.what;
    }
    EXPECT_EQ(train->GetAllowedSpeed(pull), kPaceTime);
}

TEST_F(VehiclePaceTest, SpeedGrowsByTheAccelerationPerSquareAtMost) {
    struct Case {
        int32_t acceleration;
        uint32_t before;
        uint32_t after;
    };
    const Case cases[] = {
        {300, 2000, 1700},
        {300, 1200, kPaceTime},
        // No acceleration in the data still gains a millisecond.
        {0, 2000, 1999},
        // Slower than before is taken at once.
        {300, 400, kPaceTime},
    };
    uint32_t x = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.acceleration << " from " << c.before);
        VehicleTable::FindMutable(kPaceTrain)->Accelaration = c.acceleration;
        Vehicle* train = world->TrainAt(kPaceTrain, x);
        ASSERT_NE(train, nullptr);
        train->ScheduleStep(c.before, false);
        ASSERT_EQ(PaceWorld::StepNow(*train), int32_t(x + 1));
        EXPECT_EQ(train->GetTimePerTile(), c.after);
        x += 10;
    }
}

TEST_F(VehiclePaceTest, ABlockedTrainSetsOffAgainAtHalfItsPace) {
    Vehicle* train = world->TrainAt(kPaceTrain, 20);
    Vehicle* ahead = world->TrainAt(kPaceTrain, 21);
    ASSERT_TRUE(train && ahead);
    ASSERT_EQ(PaceWorld::StepNow(*train), 20);
    EXPECT_EQ(train->GetState(), kStateBlockedOnTrack);
    EXPECT_EQ(train->GetTimePerTile(), 2 * kPaceTime);
}

TEST_F(VehiclePaceTest, AThirstySteamEngineStopsAtAWaterTowerFillsUpAndGoesOn) {
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    const VehicleConstantsRow saved = *constants;
    ASSERT_NE(PaceWorld::PlaceFillingTower(*constants), nullptr);

    Vehicle* engine = world->TrainAt(kPaceSteam, 29);
    ASSERT_NE(engine, nullptr);
    engine->SetWater(20.0f);
    ASSERT_EQ(PaceWorld::StepNow(*engine), 30);
    // On the tower's tile it stops to take water, one fill per wait.
    EXPECT_EQ(PaceWorld::StepNow(*engine), 30);
    EXPECT_EQ(engine->GetState(), kStateTankingWater);
    EXPECT_EQ(engine->GetWakeTime() - engine->GetPreviousWake(), 700u);
    for (float expected : {50.0f, 90.0f}) {
        EXPECT_EQ(PaceWorld::StepNow(*engine), 30);
        EXPECT_FLOAT_EQ(engine->GetWater(), expected);
        EXPECT_EQ(engine->GetState(), kStateTankingWater);
    }
    // Full, it moves on in the same step.
    EXPECT_EQ(PaceWorld::StepNow(*engine), 31);
    EXPECT_EQ(engine->GetState(), kStateMoving);
    EXPECT_FLOAT_EQ(engine->GetWater(), 90.0f);
    EXPECT_EQ(PaceWorld::StepNow(*engine), 32);

    // A fill that adds nothing does not hold the engine there for good.
    constants->WaterLoadingAmount = 0.0f;
    DeleteMapObject(engine->GetId());
    Vehicle* dry = world->TrainAt(kPaceSteam, 29);
    ASSERT_NE(dry, nullptr);
    dry->SetWater(20.0f);
    PaceWorld::StepNow(*dry);
    PaceWorld::StepNow(*dry);
    ASSERT_EQ(dry->GetState(), kStateTankingWater);
    EXPECT_EQ(PaceWorld::StepNow(*dry), 31);
    *constants = saved;
}

// A game saved while a steam engine stands at the tower between two fills
// goes on after loading as the unsaved one does: it fills up and moves on
// alike.
TEST_F(VehiclePaceTest, AGameSavedWhileAnEngineTakesWaterGoesOnExactly) {
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    const VehicleConstantsRow saved = *constants;
    ASSERT_NE(PaceWorld::PlaceFillingTower(*constants), nullptr);

    // A lone unit as bought: a loaded game weighs its trains anew, which
    // the weight that assembling sets by hand here would not survive.
    Vehicle* engine = world->TrainAt(kPaceSteam, 29, false);
    ASSERT_NE(engine, nullptr);
    engine->SetWater(20.0f);
    PaceWorld::StepNow(*engine);
    PaceWorld::StepNow(*engine);
    PaceWorld::StepNow(*engine);
    ASSERT_EQ(engine->GetState(), kStateTankingWater);
    ASSERT_FLOAT_EQ(engine->GetWater(), 50.0f);
    ExpectGoesOnAsUnsaved(world->game, [&] { world->RunFrames(200); });
    // The loaded game's engine went on: full, and past the tower.
    ASSERT_EQ(AllVehicles().size(), 1u);
    const Vehicle* loaded = AllVehicles().front();
    int32_t x = 0, y = 0;
    loaded->GetHeadPosition(x, y);
    EXPECT_GT(x, 31);
    EXPECT_EQ(loaded->GetState(), kStateMoving);
    *constants = saved;
}

TEST_F(VehiclePaceTest, AThirstyEngineBrakesAheadOfAWaterTowerAndAFullOneDoesNot) {
    auto* tower = dynamic_cast<WaterTower*>(CreateMapObject(kCategoryBuilding, WaterTower::kSubtype));
    ASSERT_NE(tower, nullptr);
    ASSERT_TRUE(tower->Place(30, int32_t(kTrackY) + 1, WaterTower::kSubtype, 1, 1, 1));
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    const VehicleConstantsRow saved = *constants;
    constants->WaterRefuelLimit = 25.0f;
    constants->BreakingDistance = 3;
    VehicleTable::FindMutable(kPaceSteam)->WaterDemandPerSquare = 0.0f;
    struct Case {
        float water;
        uint32_t times[4];
    };
    // The time per square after the steps onto x = 27 to 30: the nearer
    // the tower, the slower.
    const Case cases[] = {
        {20.0f, {kPaceTime, kPaceTime, 2 * kPaceTime, 3 * kPaceTime}},
        {60.0f, {kPaceTime, kPaceTime, kPaceTime, kPaceTime}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.water);
        Vehicle* engine = world->TrainAt(kPaceSteam, 26);
        ASSERT_NE(engine, nullptr);
        engine->SetWater(c.water);
        for (uint32_t i = 0; i < 4; ++i) {
            ASSERT_EQ(PaceWorld::StepNow(*engine), int32_t(27 + i));
            EXPECT_EQ(engine->GetTimePerTile(), c.times[i]) << "at " << 27 + i;
        }
        DeleteMapObject(engine->GetId());
    }
    *constants = saved;
}

TEST_F(VehiclePaceTest, AnEngineOutOfWaterCrawlsAtTheSlowestPace) {
    Vehicle* engine = world->TrainAt(kPaceSteam, 10);
    ASSERT_NE(engine, nullptr);
    engine->SetWater(5.0f);
    ASSERT_EQ(PaceWorld::StepNow(*engine), 11);
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    ASSERT_NE(constants, nullptr);
    EXPECT_FLOAT_EQ(engine->GetWater(), 0.0f);
    EXPECT_EQ(engine->GetTimePerTile(), uint32_t(constants->MinimumSpeed));
}

} // namespace
