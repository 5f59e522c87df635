// A train that is done at its stop: a steam train first fills up at a
// station with a water tank. It sets off at the start speed of its slowest
// starter and gains its acceleration each square, and is heard setting
// off with its type's sound. A worn-out train breaks down only on a square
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

#include <algorithm>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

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

    // The train of DoneAtStop set off: done at the stop, then on a way
    // along the track to its end.
    Vehicle* SetOff(std::initializer_list<int32_t> types) {
        Vehicle* train = DoneAtStop(types);
        if (!train)
            return nullptr;
        train->Step();
        auto route = std::make_unique<WaypointList>();
        route->Add(60, kDepartY);
        train->SetRoute(std::move(route));
        train->SetRoutePosition(0);
        train->ClaimLanes();
        return train;
    }

    Station* stops[2] = {nullptr, nullptr};
};

// A start sound heard: the sound event at a tile.
struct Sound {
    uint32_t event;
    int32_t x, y;
    bool operator==(const Sound&) const = default;
    friend void PrintTo(const Sound& s, std::ostream* os) { *os << s.event << " at " << s.x << "," << s.y; }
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
    // The shipped water tank.
    int32_t tankRow = -1;
    for (int32_t id = 0; id < StationExtentionTable::RowCount() && tankRow < 0; ++id)
        if (const StationExtentionRow* row = StationExtentionTable::Find(id);
            row && row->Name == "Water tank")
            tankRow = id;
    ASSERT_GE(tankRow, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.tank)
            world->stops[0]->AddExtension(uint32_t(tankRow));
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

TEST_F(StationDepartureTest, ATrainSetsOffAtItsStartSpeedAndGainsItsAccelerationEachSquare) {
    struct Case {
        const char* what;
        std::initializer_list<int32_t> types;
        uint32_t start;
    };
    // The unit with the greatest start speed sets the train's; one
    // without a start speed changes nothing.
    const Case cases[] = {
        {"a single engine", {kDepartEngine}, 2500},
        {"a slower starter behind the engine", {kDepartEngine, kDepartSlowStarter}, 4000},
        {"a unit without a start speed behind", {kDepartEngine, kDepartSteam}, 2500},
    };
    constexpr uint32_t kGain = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t type : {kDepartEngine, kDepartSteam, kDepartSlowStarter})
            VehicleTable::GetOrCreateRow(type)->Accelaration = int32_t(kGain);
        Vehicle* train = world->SetOff(c.types);
        ASSERT_NE(train, nullptr);
        ASSERT_EQ(train->GetState(), kStateReadyToGo);
        EXPECT_EQ(train->GetTimePerTile(), c.start) << "done at its stop";
        const uint32_t cruise = train->GetSpeedLimit();
        ASSERT_LT(cruise, c.start);
        // Each square is its acceleration faster than the one before, until
        // it runs at its cruising time; each square's time is its wait.
        std::vector<uint32_t> times, waits, expected;
        for (uint32_t t = c.start, i = 0; i < 9; ++i) {
            t = std::max(t - std::min(t, kGain), cruise);
            expected.push_back(t);
            const uint32_t wake = train->GetWakeTime();
            train->Step();
            ASSERT_EQ(train->GetState(), kStateMoving) << i;
            times.push_back(train->GetTimePerTile());
            waits.push_back(train->GetWakeTime() - wake);
        }
        EXPECT_EQ(times, expected);
        EXPECT_EQ(waits, expected);
        EXPECT_EQ(expected.back(), cruise);
        world = nullptr;
        world = std::make_unique<DepartureWorld>();
    }
}

TEST_F(StationDepartureTest, ATrainSettingOffIsHeardOnceAtItsTileWhileVehicleSoundsAreOn) {
    struct Case {
        const char* what;
        bool on;
        int32_t state;
        int32_t sound;
        std::vector<Sound> heard;
    };
    // Heard at the tile it sets off from, with its type's sound row (not
    // the row of its type's number); not again for each square, nor when it
    // goes on after being blocked; never for a type without a sound.
    constexpr int32_t kWhistle = 11;
    const Case cases[] = {
        {"setting off from its stop",
         true,
         kStateReadyToGo,
         kWhistle,
         {{uint32_t(kWhistle), 20, int32_t(kDepartY)}}},
        {"setting off, its type without a sound", true, kStateReadyToGo, 0, {}},
        {"setting off with vehicle sounds off", false, kStateReadyToGo, kWhistle, {}},
        {"going on after being blocked", true, kStateBlockedOnTrack, kWhistle, {}},
        {"running on", true, kStateMoving, kWhistle, {}},
    };
    struct Unhook {
        ~Unhook() {
            VehicleStartSoundOf() = {};
            VehicleTable::GetOrCreateRow(kDepartEngine)->SoundIndex = 0;
        }
    } unhook;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Sound> heard;
        VehicleStartSoundHook& hook = VehicleStartSoundOf();
        hook.on = [&c] { return c.on; };
        hook.play = [&heard](uint32_t event, int32_t x, int32_t y) { heard.push_back({event, x, y}); };
        VehicleTable::GetOrCreateRow(kDepartEngine)->SoundIndex = c.sound;
        Vehicle* train = world->SetOff({kDepartEngine});
        ASSERT_NE(train, nullptr);
        train->SetState(c.state);
        for (int i = 0; i < 3; ++i) {
            train->WakeNow();
            train->Step();
        }
        int32_t x = 0, y = 0;
        train->GetHeadPosition(x, y);
        EXPECT_EQ(x, 23) << "it ran three squares";
        EXPECT_EQ(heard, c.heard);
        hook = {};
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
