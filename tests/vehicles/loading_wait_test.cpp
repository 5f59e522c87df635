// The wait after each car served at a stop: the constants' time per car,
// more for a train longer than its platform, less where the station has the
// extension that speeds up the product's loading.
#include "data/generated/vehicle_tables.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/station.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_loading.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int32_t kWaitEngine = 930;
// Coal: loaded faster at a goods shed.
constexpr int32_t kWaitFreight = 2;
constexpr int32_t kGoodsShed = 4;
constexpr uint32_t kPerCar = 1200;
constexpr uint32_t kOverlength = 300;

// One world for each case: two track stations joined by a track, a train
// bound for them that takes a unit of freight for each car it is asked to
// carry, and the loading constants of the case.
struct LoadingWaitWorld : VehicleTestGame {
    const QuarterSquareCars quarterSquares;
    LoadingWaitWorld() {
        VehicleRow* engine = TestVehicleType(kWaitEngine, "Waiting engine", 1, TestVehicleKind(1));
        engine->TractivePower = 100000;
        engine->CanCarryProduct = 0;
        Fund();
        savedHooks = GetVehicleCargoHooks();
        GetVehicleCargoHooks().takeProduct = [](const Station&, int32_t) { return true; };
        VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
        saved = *constants;
        constants->LoadingTimePerOneCar = int32_t(kPerCar);
        constants->LoadingTimePenaltyforOverlength = int32_t(kOverlength);
    }
    ~LoadingWaitWorld() {
        *VehicleConstantsTable::GetOrCreateRow(0) = saved;
        GetVehicleCargoHooks() = savedHooks;
    }

    // The train placed at the first of two stations (platforms of at least
    // `platform` squares), with `cars` waggons of freight to load there.
    Vehicle* PlacedTrain(int32_t platform, uint32_t cars, bool shed) {
        a = TestStationOf(1, 10, 10, platform);
        b = TestStationOf(1, 40, 10, platform);
        LayoutTile pa, pb;
        if (!a || !b || !a->GetLoadPoint(1, pa) || !b->GetLoadPoint(1, pb))
            return nullptr;
        JoinTestStations(1, a, b, {{uint32_t(pa.x), uint32_t(pa.y)}, {uint32_t(pb.x), uint32_t(pb.y)}});
        if (shed) {
            if (!a->CanAddExtension(kGoodsShed))
                return nullptr;
            a->AddExtension(kGoodsShed);
        }
        Vehicle* train = Buy(kWaitEngine);
        const std::vector<int32_t> freight(cars, kWaitFreight);
        if (!train || !Schedule(*train, {a, b}, {freight, {}}))
            return nullptr;
        // The first frame places it at its platform, loading.
        for (uint32_t i = 0; i < 4 && train->GetState() != kStateLoading; ++i)
            RunFrames(1);
        return train->GetState() == kStateLoading ? train : nullptr;
    }

    // Runs frames until the train's next wait begins (its wake time
    // moves); the length of that wait.
    uint32_t NextWait(Vehicle& train) {
        const uint32_t wake = train.GetWakeTime();
        for (uint32_t i = 0; i < 2000 && train.GetWakeTime() == wake; ++i)
            RunFrames(1);
        return train.GetWakeTime() - train.GetPreviousWake();
    }

    // Game ms from the train's placing until it is done at the stop.
    uint32_t TimeAtStop(Vehicle& train) {
        const uint32_t start = train.GetPreviousWake();
        for (uint32_t i = 0; i < 20000 && train.GetState() == kStateLoading; ++i)
            RunFrames(1);
        return train.GetState() == kStateLoading ? 0 : train.GetPreviousWake() - start;
    }

    VehicleConstantsRow saved;
    VehicleCargoHooks savedHooks;
    Station* a = nullptr;
    Station* b = nullptr;
};

struct LoadingWaitTest : testing::Test {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }
};

TEST_F(LoadingWaitTest, EachServedCarIsFollowedByTheLoadingTimeOfTheStation) {
    const float shedFactor = StationExtentionTable::Find(kGoodsShed)->TimeBonus;
    ASSERT_LT(shedFactor, 1.0f) << "the shipped goods shed loads faster";
    struct Case {
        const char* what;
        int32_t platform; // the least platform length asked of the station
        uint32_t cars;
        bool shed;
        bool overlength;
    };
    const Case cases[] = {
        {"a train that fits its platform", 5, 2, false, false},
        {"the same at a station with a goods shed", 5, 2, true, false},
        {"a train longer than its platform", 5, 8, false, true},
        {"the same with a goods shed: the penalty is sped up too", 5, 8, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto world = std::make_unique<LoadingWaitWorld>();
        Vehicle* train = world->PlacedTrain(c.platform, c.cars, c.shed);
        ASSERT_NE(train, nullptr);
        const uint32_t wait = world->NextWait(*train);
        EXPECT_EQ(train->GetServedCar(), kWaitFreight);
        // The train is made up for the stop by its first service.
        const uint32_t area = world->a->GetLoadAreaLength();
        const uint32_t length = train->GetTrailLength();
        ASSERT_GE(area, uint32_t(c.platform));
        ASSERT_EQ(length > area, c.overlength) << length << " squares at a platform of " << area;
        float expected = float(kPerCar);
        if (c.overlength)
            expected += float(length - area) * float(kOverlength);
        if (c.shed)
            expected *= shedFactor;
        EXPECT_EQ(wait, uint32_t(expected));
        // The next car waits as long.
        EXPECT_EQ(world->NextWait(*train), uint32_t(expected));
    }
}

TEST_F(LoadingWaitTest, AGoodsShedSendsAFreightTrainOnSooner) {
    uint32_t times[2] = {};
    for (const bool shed : {false, true}) {
        SCOPED_TRACE(shed ? "with a goods shed" : "without");
        LoadingWaitWorld world;
        Vehicle* train = world.PlacedTrain(5, 3, shed);
        ASSERT_NE(train, nullptr);
        times[shed] = world.TimeAtStop(*train);
        // Three cars loaded, each followed by its wait.
        EXPECT_GE(times[shed], 3 * uint32_t(float(kPerCar) * (shed ? 0.5f : 1.0f)));
    }
    EXPECT_LT(times[1], times[0]);
}

} // namespace
