// A road vehicle whose way runs through a stop that is not its goal, as
// another company's stop built on a town road: it drives over the bays
// without taking one, but only once its way through the stop is clear. It
// used to run onto a bus standing in a bay and to stand in the bays itself,
// where it kept the stop's own vehicles out of them.
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/station.h"
#include "transport/waypoint_list.h"
#include "vehicles/vehicle.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

constexpr int32_t kStopBus = 969;
constexpr int32_t kOtherCompany = 1;

struct StopOnTheWayTest : VehicleGameTest {
    StopOnTheWayTest() {
        TestVehicleType(kStopBus, "Stop bus", 0, TestVehicleKind(0));
        Fund();
    }

    static std::pair<int32_t, int32_t> HeadOf(const Vehicle& v) {
        int32_t x = 0, y = 0;
        v.GetHeadPosition(x, y);
        return {x, y};
    }

    static bool Serving(const Vehicle& v) {
        return v.GetState() == kStateLoading || v.GetState() == kStateUnloading;
    }
};

TEST_F(StopOnTheWayTest, AnotherCompanysVehicleWaitsForTheBusInTheBayAndDrivesThrough) {
    if (!GetPlayer(uint32_t(kOtherCompany))) {
        ASSERT_TRUE(AddPlayer(std::make_unique<Player>(kOtherCompany), false));
    }
    // The company's line between two stops; the road through the first
    // one goes on north of it, its two tiles a lane straight through.
    Station* a = TestStationOf(0, 10, 20);
    Station* b = TestStationOf(0, 40, 20);
    LayoutTile pa, pb;
    ASSERT_TRUE(a && b && a->GetLoadPoint(1, pa) && b->GetLoadPoint(1, pb));
    JoinTestStations(
        0, a, b,
        {{uint32_t(pa.x), 8}, {uint32_t(pa.x), 30}, {uint32_t(pb.x), 30}, {uint32_t(pb.x), uint32_t(pb.y)}});
    for (int32_t y = pa.y - 1; y <= pa.y; ++y) {
        ASSERT_EQ(StationAtTile(pa.x, y), a);
        GetWorldMap().SetRoadDirections(uint32_t(pa.x), uint32_t(y), 5);
    }
    RebuildRoutePlannerGraph(0);
    Vehicle* bus = Buy(kStopBus);
    ASSERT_NE(bus, nullptr);
    ASSERT_TRUE(Schedule(*bus, {a, b}));
    // The bus stays in the bay while `held`, as one that waits for cargo.
    bool held = true;
    const ObjectHandle busId = bus->GetId();
    SetStopServiceHook([&](Vehicle& v) { return held && v.GetId() == busId ? 1u : 0u; });
    const auto inStop = [&](const Vehicle& v) {
        const auto [x, y] = HeadOf(v);
        return StationAtTile(x, y) == a;
    };
    for (uint32_t f = 0; f < 4000 && !(Serving(*bus) && inStop(*bus)); ++f)
        RunFrames(1);
    ASSERT_TRUE(Serving(*bus) && inStop(*bus));
    const std::pair<int32_t, int32_t> bay = HeadOf(*bus);

    // The other company's vehicle comes up the road from the south the way
    // the bus came in, bound north through the stop.
    Station* elsewhere[2] = {nullptr, nullptr};
    SetUpScheduleStations(elsewhere, 50, 56, 50);
    auto* other = NewTestVehicle(kStopBus, kOtherCompany);
    ASSERT_NE(other, nullptr);
    ScheduleBetween(*other, elsewhere);
    auto way = std::make_unique<WaypointList>();
    way->Add(uint32_t(pa.x), uint32_t(pa.y) + 3);
    way->Add(uint32_t(pa.x), 8);
    other->SetState(kStateMoving);
    other->SetHead(pa.x, pa.y + 4);
    other->SetHead(pa.x, pa.y + 3);
    other->SetOccupiedLength(1);
    other->SetRoute(std::move(way));
    other->SetRoutePosition(0);
    other->ClaimLanes();
    other->WakeNow();

    // While the bus stands in the bay the other waits before the stop.
    bool ranOntoTheBus = false;
    for (uint32_t f = 0; f < 2000; ++f) {
        RunFrames(1);
        ranOntoTheBus = ranOntoTheBus || HeadOf(*other) == bay;
        EXPECT_FALSE(inStop(*other)) << "frame " << f;
        if (inStop(*other))
            break;
    }
    EXPECT_FALSE(ranOntoTheBus) << "the other company's vehicle ran onto the bus in the bay";
    EXPECT_EQ(HeadOf(*bus), bay);

    // The bus goes on; the other drives through after it, and the bus
    // keeps serving its stops.
    held = false;
    uint32_t served = 0;
    uint32_t next = bus->GetNextStop();
    for (uint32_t f = 0; f < 8000; ++f) {
        RunFrames(1);
        served += bus->GetNextStop() != next ? 1 : 0;
        next = bus->GetNextStop();
    }
    SetStopServiceHook(nullptr);
    EXPECT_EQ(HeadOf(*other), std::pair(pa.x, 8)) << "the other company's vehicle drove through";
    EXPECT_GE(served, 4u) << "the bus kept serving its stops";
}

} // namespace
