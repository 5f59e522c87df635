// A bus bought and scheduled by commands drives between two road stops
// over the road graph.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "gameloop/vehicle_commands.h"
#include "platform/endian.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/route_planner.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_services.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/player_statistics.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Drives a bus from purchase to arrival and checks what the game shows and books on the way.
// SetUpLine builds the stops and the road, buys the bus and schedules it; the tests then advance
// the game through UpdateMovingObjects or RunFrames and read the bus's state, head position and
// tiles travelled. A stop counts as served once the bus is unloading or loading. The load points
// that SetUpLine hands back through pa and pb are the tiles on which the bus is expected to halt.
struct BusRouteTest : VehicleGameTest {
    BusRouteTest() {
        TestVehicleType(kBus, "Test bus", 0, -1);
        Fund();
    }

    // Two road stops joined by a road, and a bus of the given type bought
    // and scheduled between them by commands.
    Vehicle* SetUpLine(LayoutTile& pa, LayoutTile& pb, int32_t type = kBus) {
        Station* a = TestStationOf(0, 10, 20);
        Station* b = TestStationOf(0, 40, 20);
        EXPECT_NE(a, nullptr);
        EXPECT_NE(b, nullptr);
        if (!a || !b)
            return nullptr;
        EXPECT_TRUE(a->GetLoadPoint(1, pa));
        EXPECT_TRUE(b->GetLoadPoint(1, pb));
        // A road from one load point to the other.
        JoinTestStations(0, a, b,
                         {{uint32_t(pa.x), uint32_t(pa.y)},
                          {uint32_t(pa.x), 30},
                          {uint32_t(pb.x), 30},
                          {uint32_t(pb.x), uint32_t(pb.y)}});
        // The bus must be the only vehicle, as the continued game finds it again as the first
        // entry of AllVehicles().
        if (!AllVehicles().empty())
            return nullptr;
        Vehicle* bus = Buy(type);
        // Null when either the purchase or the schedule fails, so each test asserts the pointer
        // before it uses the bus.
        return bus && Schedule(*bus, {a, b}) ? bus : nullptr;
    }

    static constexpr int32_t kBus = 5;
};

TEST_F(BusRouteTest, ABusScheduledByCommandsReachesBothStops) {
    LayoutTile pa, pb;
    Vehicle* bus = SetUpLine(pa, pb);
    ASSERT_NE(bus, nullptr);
    std::set<std::pair<int32_t, int32_t>> reached;
    // Time runs in steps of 100 up to 200000, which bounds the wait to 2001 updates if the bus
    // never arrives.
    for (uint32_t t = 0; t <= 200000 && reached.size() < 2; t += 100) {
        UpdateMovingObjects(t);
        if (bus->GetState() == kStateUnloading || bus->GetState() == kStateLoading) {
            int32_t x = 0, y = 0;
            bus->GetHeadPosition(x, y);
            // The set keeps one entry per tile, so a bus that stays at the first stop for many
            // steps still counts once and the loop goes on to a second tile.
            reached.insert({x, y});
        }
    }
    EXPECT_TRUE(reached.count({pa.x, pa.y})) << "first stop";
    EXPECT_TRUE(reached.count({pb.x, pb.y})) << "second stop";
}

TEST_F(BusRouteTest, AShippedBusIsBoughtAndServesAStop) {
    // The first passenger road vehicle of the shipped data.
    int32_t type = -1;
    // Takes the lowest matching row. kBus is skipped because the fixture's constructor has already
    // put its test type into the same table.
    for (int32_t t = 0; t < VehicleTable::RowCount() && type < 0; ++t) {
        const VehicleRow* row = VehicleTable::Find(t);
        if (t != kBus && row && row->ConnectionType == 0 && row->PassengerCapacity > 0)
            type = t;
    }
    ASSERT_GE(type, 0);
    Player* player = GetPlayer(0);
    ASSERT_NE(player, nullptr);
    // Read before SetUpLine, so the difference checked below covers the stops, the road and the
    // schedule too: only the purchase price may leave the account.
    const int64_t before = player->GetMoney();
    LayoutTile pa, pb;
    Vehicle* bus = SetUpLine(pa, pb, type);
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->GetTypeIndex(), type);
    EXPECT_EQ(player->GetMoney(), before - VehicleTable::Find(type)->PurchasePrice);
    bool served = false;
    for (uint32_t t = 0; t <= 200000 && !served; t += 100) {
        UpdateMovingObjects(t);
        served = bus->GetState() == kStateUnloading || bus->GetState() == kStateLoading;
    }
    EXPECT_TRUE(served);
}

TEST_F(BusRouteTest, AContinuedGameWithABusReachesTheSameWorld) {
    LayoutTile pa, pb;
    Vehicle* bus = SetUpLine(pa, pb);
    ASSERT_NE(bus, nullptr);
    // Gets the bus under way first, so the game is saved in the middle of a journey and not at its
    // start.
    RunFrames(400);
    // Finds the bus through AllVehicles() and not through the pointer held above. A failed
    // ASSERT_EQ returns from this lambda only, before the first element is read.
    const auto travelled = [] {
        ASSERT_EQ(AllVehicles().size(), 1u);
        EXPECT_GT(AllVehicles()[0]->GetTilesTravelled(), 0u);
    };
    ExpectGoesOnAsUnsaved(
        game, [&] { RunFrames(1200); }, GoesOnChecks::AfterFirstRun(travelled));
}

TEST_F(BusRouteTest, ArrivingAtAStopPaysTheWayTravelled) {
    constexpr uint32_t kRunningCostsRow = 1;
    LayoutTile pa, pb;
    // Type 0 and not kBus: the test needs a row with a positive travelling cost, which is asserted
    // next, or nothing might be booked for the way.
    Vehicle* bus = SetUpLine(pa, pb, 0);
    ASSERT_NE(bus, nullptr);
    ASSERT_GT(VehicleTable::Find(0)->TravellingCostPerSquare, 0.0f);
    const PlayerStatistics* accounts = GetPlayer(0)->GetStatistics();
    ASSERT_NE(accounts, nullptr);
    const int64_t before = accounts->GetValue(kRunningCostsRow, 0);
    bool atSecond = false;
    // Only the second stop ends the loop. Being served at the first one is not enough, as the bus
    // may not have travelled yet.
    for (uint32_t t = 0; t <= 200000 && !atSecond; t += 100) {
        UpdateMovingObjects(t);
        int32_t x = 0, y = 0;
        bus->GetHeadPosition(x, y);
        // Served at once on arrival: unloading, or loading when nothing
        // was left to unload.
        atSecond = (bus->GetState() == kStateUnloading || bus->GetState() == kStateLoading) && x == pb.x &&
                   y == pb.y;
    }
    ASSERT_TRUE(atSecond);
    const uint32_t travelled = bus->GetTilesTravelled();
    EXPECT_GT(travelled, 0u);
    EXPECT_GT(accounts->GetValue(kRunningCostsRow, 0), before) << "the way there is booked as running costs";
}

} // namespace
