// A train coming into its next station takes the way its station's layout
// gives the platform, where that way starts on the tile it comes in by, and
// searches one otherwise; one crossing the platform from its side does not
// arrive there. Looking ahead over a junction, a train stops at
// another station whose platform on its way is taken. Trains waiting for
// each other at stations are set passing by the deadlock resolution.
#include "data/generated/route_tables.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "vehicles/moving_object.h"
#include "vehicles/vehicle.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kArrivalTrain = 931;
// A halt of the test's own whose layout gives its platform a way in from
// its north end: down the platform to its south end, marked 7 there.
constexpr int32_t kArrivalHaltRow = 60;
constexpr int64_t kArrivalHaltLayout = 900;
constexpr uint32_t kArrivalMark = 7;
constexpr const char* kArrivalHaltText = "STATION_DESC_BEGIN 900\n"
                                         "AREA 0 1 0 1 3 0\n"
                                         "AREA 3 0 0 1 3 0\n"
                                         "AREA 5 1 0 1 3 0\n"
                                         "LOAD_AREA 1 0 0 0 3 5\n"
                                         "LOAD_POINT 1 0 1 5\n"
                                         "CONN_POINT 1 0 0 1\n"
                                         "CONN_POINT 2 0 3 4\n"
                                         "PART 0 0 1 1 0\n"
                                         "ROUTE 0 2 0 0 4 0 0 3 4 7\n"
                                         "STATION_DESC_END\n";

struct StationArrivalTest : VehicleGameTest {
    StationArrivalTest() {
        TestVehicleType(kArrivalTrain, "Arrival test engine", 1, 6);
        Fund();
        EXPECT_EQ(GetStationLayouts().Read(kArrivalHaltText, "arrival test"), 0u);
        StationRow* row = StationTable::GetOrCreateRow(kArrivalHaltRow);
        *row = *StationTable::Find(3);
        row->LayoutIndex = int32_t(kArrivalHaltLayout);
        CreateRoutePlanners();
    }

    // The column of a halt's platform track.
    static uint32_t PlatformX(const Station& halt) {
        LayoutTile point;
        EXPECT_TRUE(halt.GetLoadPoint(1, point));
        return uint32_t(point.x);
    }

    Station* Halt(int32_t x, int32_t y) {
        auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
        station->SetUp(0, 1, kArrivalHaltRow, x, y);
        return station;
    }

    // Track down x from y0 to y1, and along the path given, of the first
    // route type that lays track.
    static void Track(uint32_t x, uint32_t y0, uint32_t y1,
                      std::initializer_list<std::pair<uint32_t, uint32_t>> path = {}) {
        const int32_t trackRow = FirstTrackRouteRow();
        ASSERT_GE(trackRow, 0);
        RouteNetwork net;
        net.Path(1, {{x, y0}, {x, y1}});
        if (path.size() != 0)
            net.Path(1, path);
        net.Apply();
        for (uint32_t ty = 0; ty < 64; ++ty)
            for (uint32_t tx = 0; tx < 64; ++tx)
                if (net.Mask(1, tx, ty) != 0)
                    GetWorldMap().SetRouteType(1, tx, ty, uint32_t(trackRow));
    }

    static bool Marked(const WaypointList* route) {
        for (uint32_t i = 0; route && i < route->Count(); ++i)
            if (route->GetValue(i) == kArrivalMark)
                return true;
        return false;
    }
};

// Between two such halts on one line, the train comes into the southern one
// by its north end and follows the layout's way down the platform; back at
// the northern one it comes in by the south end, where the layout's way
// does not start, and searches its way in.
TEST_F(StationArrivalTest, ATrainFollowsTheLayoutsWayInOnlyWhereItStartsOnTheTileItEntersBy) {
    Station* north = Halt(10, 10);
    Station* south = Halt(10, 24);
    Track(PlatformX(*north), 6, 34);
    PlaceTestStations({north, south});
    RebuildRoutePlannerGraph(1);
    Vehicle* train = Buy(kArrivalTrain);
    ASSERT_TRUE(train && Schedule(*train, {north, south}));
    ASSERT_TRUE(train->Place());
    for (Station* goal : {south, north}) {
        bool arrived = false, marked = false;
        for (uint32_t frame = 0; frame < 6000 && !arrived; ++frame) {
            RunFrames(1);
            arrived = train->GetState() == kStateLoading && train->GetStationUnderVehicle() == goal;
            marked = marked || Marked(train->GetRoute());
        }
        ASSERT_TRUE(arrived) << "state " << train->GetState() << " at " << train->Trail()[0].x << " "
                             << train->Trail()[0].y;
        int32_t hx = 0, hy = 0;
        train->GetHeadPosition(hx, hy);
        if (goal == south) {
            EXPECT_TRUE(marked);
            // At the platform's south end, where the layout's way ends.
            EXPECT_EQ(hy, south->GetOriginY() + 3);
        } else {
            EXPECT_FALSE(marked);
        }
    }
}

// A line crossing a halt's platform from its side: a train bound for the
// halt that comes along the platform takes it and the layout's way (where
// that way starts on the tile it enters), while one crossing the platform
// takes nothing and keeps its own way.
TEST_F(StationArrivalTest, OnlyATrainComingAlongThePlatformArrivesOnIt) {
    Station* home = Halt(40, 40);
    Station* halt = Halt(20, 20);
    const uint32_t x = PlatformX(*halt);
    // The platform runs down x from y 20 to 23; the crossing line along y 21.
    Track(x, 14, 30, {{x - 6, 21}, {x + 6, 21}});
    PlaceTestStations({halt});
    RebuildRoutePlannerGraph(1);
    struct Case {
        const char* what;
        int32_t fromX, fromY, toX, toY;
        uint32_t heading;
        bool arrives, layoutWay;
    };
    const int32_t px = int32_t(x);
    const Case cases[] = {
        {"along, into the north end", px, 19, px, 20, 4, true, true},
        {"along, into the south end", px, 24, px, 23, 1, true, false},
        {"across, eastwards", px - 1, 21, px, 21, 2, false, false},
        {"across, westwards", px + 1, 21, px, 21, 8, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vehicle* train = Buy(kArrivalTrain);
        ASSERT_TRUE(train && Schedule(*train, {home, halt}));
        // Its own way runs on beyond the tile it enters.
        auto way = std::make_unique<WaypointList>();
        way->Add(uint32_t(c.fromX), uint32_t(c.fromY));
        way->Add(uint32_t(c.toX + 5 * (c.toX - c.fromX)), uint32_t(c.toY + 5 * (c.toY - c.fromY)));
        train->SetRoute(std::move(way));
        train->SetRoutePosition(1);
        train->SetState(kStateMoving);
        train->SetHead(c.fromX - (c.toX - c.fromX), c.fromY - (c.toY - c.fromY));
        train->SetHead(c.fromX, c.fromY);
        EXPECT_TRUE(train->CanAdvanceTo(c.toX, c.toY, c.heading));
        EXPECT_EQ(train->GetReservedSlot(), c.arrives ? 1u : 0u);
        EXPECT_EQ(halt->IsLoadAreaReserved(1), c.arrives);
        EXPECT_EQ(Marked(train->GetRoute()), c.layoutWay);
        if (!c.arrives) {
            ASSERT_EQ(train->GetRoute()->Count(), 2u);
            EXPECT_EQ(train->GetRoute()->Get(1).x, uint32_t(c.toX + 5 * (c.toX - c.fromX)));
        }
        halt->SetLoadAreaReserved(1, false);
        DeleteMapObject(train->GetId());
    }
}

// A train coming down a line onto a junction right before a halt that is
// not its own looks on into the halt: the train standing on the platform
// there holds it; a free platform holds nobody.
TEST_F(StationArrivalTest, ALookAheadOverAJunctionEndsAtTheNextStationsPlatform) {
    Station* home = Halt(40, 40);
    Station* halt = Halt(20, 12);
    const uint32_t x = PlatformX(*halt);
    // A branch leaves the line eastwards at y = 11, right before the halt's
    // ground.
    Track(x, 2, 30, {{x, 11}, {x + 5, 11}});
    PlaceTestStations({halt});
    RebuildRoutePlannerGraph(1);
    ASSERT_NE(GetRouteNodeId(x, 11, kModeTrack), 0u);
    for (bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "platform taken" : "platform free");
        Vehicle* standing = nullptr;
        if (taken) {
            standing = Buy(kArrivalTrain);
            ASSERT_TRUE(standing && Schedule(*standing, {halt, home}));
            ASSERT_TRUE(standing->Place());
        }
        Vehicle* train = Buy(kArrivalTrain);
        ASSERT_TRUE(train && Schedule(*train, {home, halt}));
        auto way = std::make_unique<WaypointList>();
        way->Add(x, 9);
        way->Add(x, 30);
        train->SetRoute(std::move(way));
        train->SetRoutePosition(1);
        train->SetState(kStateMoving);
        train->SetHead(int32_t(x), 9);
        train->SetHead(int32_t(x), 10);
        EXPECT_EQ(train->CheckRailWayAhead(1), taken ? standing->GetId() : 0u);
        DeleteMapObject(train->GetId());
        if (standing)
            DeleteMapObject(standing->GetId());
    }
}

// Two trains that wait for each other: where both stand at stations, the
// deadlock resolution sets the ones it leaves waiting on the track to
// passing; out on the line it leaves them as they are.
TEST_F(StationArrivalTest, TrainsLeftWaitingInACycleAtStationsPass) {
    Station* north = Halt(10, 10);
    Station* south = Halt(20, 10);
    PlaceTestStations({north, south});
    struct Case {
        const char* what;
        int32_t y;
        int32_t after;
    };
    const Case cases[] = {
        {"both at a station", 12, kStatePassing},
        {"both out on the line", 30, kStateBlockedOnTrack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vehicle* trains[2] = {Buy(kArrivalTrain), Buy(kArrivalTrain)};
        for (int32_t i = 0; i < 2; ++i) {
            ASSERT_TRUE(trains[i] && Schedule(*trains[i], {i == 0 ? north : south, i == 0 ? south : north}));
            const int32_t x = PlatformX(i == 0 ? *north : *south);
            trains[i]->SetHead(x, c.y - 1);
            trains[i]->SetHead(x, c.y);
            trains[i]->SetState(kStateBlockedOnTrack);
        }
        trains[0]->SetBlocker(trains[1]->GetId());
        trains[1]->SetBlocker(trains[0]->GetId());
        ResolveDeadlocks();
        for (Vehicle* train : trains)
            EXPECT_EQ(train->GetState(), c.after);
        for (Vehicle* train : trains)
            DeleteMapObject(train->GetId());
    }
}

} // namespace
