// A train that is done at its stop: a steam train first fills up at a
// station with a water tank. A worn-out train breaks down only on a square
// it has moved onto, also the first one after its stop.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/station.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_motion.h"
#include "world/object_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

constexpr int32_t kDepartEngine = 975;
constexpr int32_t kDepartSteam = 976;
constexpr int32_t kDepartSlowStarter = 977;
constexpr uint32_t kDepartY = 20;

struct DepartureWorld : VehicleTestGame {
    DepartureWorld() {
        for (const auto& [type, kind, start] :
             {std::tuple{kDepartEngine, 6, 2500}, std::tuple{kDepartSteam, 5, 0},
              std::tuple{kDepartSlowStarter, 6, 4000}}) {
            VehicleRow* row = TestVehicleType(type, "Departing unit", 1, kind);
            row->TravelTimeMsPerSquare = 1000;
            row->TractivePower = 100;
            row->Accelaration = 100000;
            row->StartSpeed = start;
        }
        Fund();
        RouteNetwork net;
        net.Path(1, {{4, kDepartY}, {60, kDepartY}});
        net.Apply();
        SetUpScheduleStations(stops, 50, 56, 50);
        SetStopServiceHook([](Vehicle&) { return 0u; });
    }

    // A train of the types (the first leads) standing on the track, done
    // unloading at its first stop, its time per tile `time`.
    Vehicle* DoneAtStop(std::initializer_list<int32_t> types, uint32_t time = 1000) {
        Vehicle* train = nullptr;
        uint32_t i = 0;
        for (int32_t type : types) {
            Vehicle* unit = Buy(type);
            if (!unit)
                return nullptr;
            if (!train) {
                train = unit;
                ScheduleBetween(*train, stops);
                train->SetHead(19, int32_t(kDepartY));
                train->SetHead(20, int32_t(kDepartY));
            } else {
                unit->SetState(kStateCoupled);
            }
            train->SetUnit(i++, unit->GetId());
        }
        if (!train || !train->GetSchedule())
            return nullptr;
        train->UpdateConsistLimits();
        train->SetState(kStateUnloading);
        train->ScheduleStep(time, false);
        train->WakeNow();
        return train;
    }

    Station* stops[2] = {nullptr, nullptr};
};

struct StationDepartureTest : testing::Test {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }
    std::unique_ptr<DepartureWorld> world = std::make_unique<DepartureWorld>();
};

TEST_F(StationDepartureTest, ASteamTrainFillsUpBeforeLeavingAStationWithAWaterTank) {
    struct Case {
        const char* what;
        bool tank;
        std::initializer_list<int32_t> types;
        int32_t state;
    };
    const Case cases[] = {
        {"a tank and a steam unit behind", true, {kDepartEngine, kDepartSteam}, kStateTankingWaterInStation},
        {"a tank and a steam engine leading", true, {kDepartSteam}, kStateTankingWaterInStation},
        {"a tank and no steam unit", true, {kDepartEngine}, kStateReadyToGo},
        {"a steam unit and no tank", false, {kDepartEngine, kDepartSteam}, kStateReadyToGo},
    };
    // An extension row of its own with the water tank's type.
    constexpr int32_t kTankRow = 40;
    StationExtentionTable::GetOrCreateRow(kTankRow)->Type = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.tank)
            world->stops[0]->AddExtension(uint32_t(kTankRow));
        Vehicle* train = world->DoneAtStop(c.types);
        ASSERT_NE(train, nullptr);
        Vehicle* steam = nullptr;
        for (uint32_t i = 0; i < Vehicle::kUnits; ++i)
            if (Vehicle* unit = train->GetUnit(i) ? GetVehicle(train->GetUnit(i)) : nullptr;
                unit && unit->GetTypeIndex() == kDepartSteam)
                steam = unit;
        if (steam)
            steam->SetWater(30.0f);
        train->Step();
        EXPECT_EQ(train->GetState(), c.state);
        // It takes water until full, then is ready to go.
        for (int i = 0; i < 200 && train->GetState() == kStateTankingWaterInStation; ++i) {
            train->WakeNow();
            train->Step();
        }
        EXPECT_EQ(train->GetState(), kStateReadyToGo);
        if (steam) {
            EXPECT_EQ(steam->GetWater(), c.tank ? 100.0f : 30.0f);
        }
        world = nullptr;
        world = std::make_unique<DepartureWorld>();
    }
}

TEST_F(StationDepartureTest, AWornOutTrainBreaksDownOnTheSquareItHasJustTravelled) {
    struct Case {
        const char* what;
        int32_t state;
    };
    // Running on, and setting off from its stop: either way it moves one
    // square, wears for it, and breaks down there.
    const Case cases[] = {{"running", kStateMoving}, {"setting off", kStateReadyToGo}};
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    const int32_t savedThreshold = constants->BreakDownTreshold;
    constants->BreakDownTreshold = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vehicle* train = world->DoneAtStop({kDepartEngine});
        ASSERT_NE(train, nullptr);
        auto route = std::make_unique<WaypointList>();
        route->Add(60, kDepartY);
        train->SetRoute(std::move(route));
        train->SetRoutePosition(0);
        train->SetState(c.state);
        train->SetCondition(0.0f);
        train->ClaimLanes();
        train->WakeNow();
        train->Step();
        int32_t x = 0, y = 0;
        train->GetHeadPosition(x, y);
        EXPECT_EQ(x, 21);
        EXPECT_EQ(train->GetTilesTravelled(), 1u);
        EXPECT_EQ(train->GetState(), kStateReadyToBeRemoved);
        world = nullptr;
        world = std::make_unique<DepartureWorld>();
    }
    constants->BreakDownTreshold = savedThreshold;
}

} // namespace
