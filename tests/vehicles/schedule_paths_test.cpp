// The paths a schedule gives its train between two rail stations on a
// straight line with a loop beside it: planned along the stored route or
// straight, checked against the map, and around a broken stretch.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/vehicle_commands.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/route_planner.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_services.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SchedulePathsTest : VehicleGameTest {
    // The first rail station kind with at least `platforms` load points.
    static Station* RailStation(int32_t x, int32_t y, uint32_t platforms = 1) {
        return TestStationOf(1, x, y, 0, platforms);
    }

    // Stations a and b joined by a straight track from a's first load
    // point to b's, with a loop north of it from x 20 to x 30 (and, when
    // asked, one south of it from x 32 to x 35); a schedule keeping routes
    // between them.
    bool SetUpLine(bool southLoop = false) {
        a = RailStation(10, 10);
        b = RailStation(40, 10);
        if (!a || !b || !a->GetLoadPoint(1, pa) || !b->GetLoadPoint(1, pb) || pa.y != pb.y || pa.y < 8 ||
            pb.x <= 36)
            return false;
        y = uint32_t(pa.y);
        CreateRoutePlanners();
        RouteNetwork net;
        net.Path(1, {{uint32_t(pa.x), y}, {uint32_t(pb.x), y}});
        net.Path(1, {{20, y}, {20, y - 4}, {30, y - 4}, {30, y}});
        if (southLoop)
            net.Path(1, {{32, y}, {32, y + 4}, {35, y + 4}, {35, y}});
        net.Apply();
        PlaceTestStations({a, b});
        RebuildRoutePlannerGraph(1);
        schedule = std::make_unique<VehicleSchedule>(true, 0);
        schedule->SetMode(1);
        schedule->InsertStationStop(0, a->GetId(), 0, 1);
        schedule->InsertStationStop(1, b->GetId(), 0, 1);
        return schedule->GetRoute(0) != nullptr;
    }

    // Two stations of two platforms, their first platforms joined by a
    // straight track; at x 35 a spur turns south off it and comes round to
    // the far station's second platform from the south. A schedule keeping
    // routes heads for the first.
    bool SetUpSpur() {
        a = RailStation(10, 10, 2);
        b = RailStation(40, 10, 2);
        if (!a || !b || !a->GetLoadPoint(1, pa) || !b->GetLoadPoint(1, pb) || !b->GetLoadPoint(2, pb2) ||
            pa.y != pb.y || pb2.y != pb.y || pb2.x <= pb.x || pb.x <= 36)
            return false;
        y = uint32_t(pa.y);
        spurY = y + 6;
        CreateRoutePlanners();
        RouteNetwork net;
        net.Path(1, {{uint32_t(pa.x), y}, {uint32_t(pb.x), y}});
        net.Path(1, {{35, y}, {35, spurY}, {uint32_t(pb2.x), spurY}, {uint32_t(pb2.x), y}});
        net.Apply();
        for (Station* station : {a, b}) {
            UpdateMapTiles(*station);
            station->PlaceFootprint(false);
        }
        RebuildRoutePlannerGraph(1);
        schedule = std::make_unique<VehicleSchedule>(true, 0);
        schedule->SetMode(1);
        schedule->InsertStationStop(0, a->GetId(), 0, 1);
        schedule->InsertStationStop(1, b->GetId(), 0, 1);
        return schedule->GetRoute(0) != nullptr && schedule->GetStopLoadPoint(1) == 1;
    }

    // Breaks the straight line at x (or the tile dy rows north of it).
    void Break(uint32_t x, uint32_t dy = 0) { BreakAt(x, y - dy); }
    void BreakAt(uint32_t x, uint32_t ty) {
        GetWorldMap().ResetCell(x, ty);
        GetWorldMap().MarkTrackNetworkChanged();
        RebuildRoutePlannerGraph(1);
    }

    static bool Passes(const WaypointList& list, uint32_t x, uint32_t y) {
        bool met = false;
        list.VisitTiles(
            [&](uint32_t tx, uint32_t ty, uint8_t, uint8_t, uint32_t) { met = met || (tx == x && ty == y); });
        return met;
    }
    static bool EndsAt(const WaypointList& list, const LayoutTile& tile) {
        return list.Count() > 0 && list.Get(list.Count() - 1).x == uint32_t(tile.x) &&
               list.Get(list.Count() - 1).y == uint32_t(tile.y);
    }

    Station* a = nullptr;
    Station* b = nullptr;
    LayoutTile pa, pb, pb2;
    uint32_t y = 0;
    uint32_t spurY = 0;
    std::unique_ptr<VehicleSchedule> schedule;
};

TEST_F(SchedulePathsTest, AVehiclesPathFollowsTheStoredRouteOrIsSearched) {
    ASSERT_TRUE(SetUpLine());
    const uint32_t point = schedule->GetStopLoadPoint(1);
    LayoutTile goal;
    ASSERT_TRUE(b->GetLoadPoint(point, goal));
    struct Case {
        const char* what;
        bool useStored;
        bool force;
        int32_t startX; // -1: from the stop's load point
    };
    const Case cases[] = {
        {"from the stop, searched with the stored route", true, false, -1},
        {"from the stop, the route computed anew first", true, true, -1},
        {"from a tile on the route: its rest", false, false, 25},
        {"from the loop, off the route: searched", false, false, 20},
    };
    for (const Case& c : cases) {
        WaypointList path;
        if (c.startX >= 0)
            path.Add(uint32_t(c.startX), c.startX == 20 ? y - 4 : y);
        ASSERT_TRUE(schedule->PlanVehiclePath(0, 1, path, 0, c.useStored, c.force)) << c.what;
        EXPECT_TRUE(EndsAt(path, goal)) << c.what;
        EXPECT_TRUE(Passes(path, 35, y)) << c.what;
    }
    // A schedule without routes goes straight to a point of the station.
    VehicleSchedule plain(false, 0);
    plain.SetMode(1);
    plain.InsertStationStop(0, a->GetId(), 0, 1);
    plain.InsertStationStop(1, b->GetId(), 0, 1);
    WaypointList path;
    ASSERT_TRUE(plain.PlanVehiclePath(0, 1, path, 0, true, false));
    EXPECT_EQ(path.Get(path.Count() - 1).y, y);
    // No way to the stop: false, the path as it was.
    Break(35);
    WaypointList kept;
    kept.Add(25, y);
    EXPECT_FALSE(schedule->PlanVehiclePath(0, 1, kept, 0, true, true));
    ASSERT_EQ(kept.Count(), 1u);
    EXPECT_EQ(kept.Get(0).x, 25u);
}

TEST_F(SchedulePathsTest, ABrokenRouteIsComputedAnewOrReportedAndAStuckVehicleIsLedAroundIt) {
    ASSERT_TRUE(SetUpLine());
    ASSERT_TRUE(schedule->ValidateRoute(0));
    EXPECT_FALSE(Passes(*schedule->GetRoute(0), 25, y - 4));
    // A break between the loop's ends: the route takes the loop.
    Break(25);
    ASSERT_TRUE(schedule->ValidateRoutesFrom(0));
    ASSERT_NE(schedule->GetRoute(0), nullptr);
    EXPECT_TRUE(Passes(*schedule->GetRoute(0), 25, y - 4));
    EXPECT_FALSE(Passes(*schedule->GetRoute(0), 25, y));
    // A break where no loop helps: no route can be made.
    Break(35);
    EXPECT_FALSE(schedule->ValidateRoute(0));
}

TEST_F(SchedulePathsTest, AStuckVehicleTakesTheLoopToALaterPointOfItsRoute) {
    ASSERT_TRUE(SetUpLine());
    Break(25);
    struct Case {
        const char* what;
        uint32_t x;
        bool found;
    };
    const Case cases[] = {
        // Before the loop: on to the far stop, never back along the route.
        {"ahead of the loop", 18, true},
        {"past the loop", 32, true},
    };
    for (const Case& c : cases) {
        WaypointList path;
        path.Add(c.x, y);
        EXPECT_EQ(schedule->Detour(0, c.x, y, path), c.found) << c.what;
        if (!c.found)
            continue;
        EXPECT_EQ(path.Get(0).x, c.x) << c.what;
        EXPECT_TRUE(EndsAt(path, pb)) << c.what;
        EXPECT_FALSE(Passes(path, c.x - 1, y)) << c.what;
    }
    // With the loop broken too there is no way on: the path stays as it was.
    Break(25, 4);
    WaypointList path;
    path.Add(19, y);
    EXPECT_FALSE(schedule->Detour(0, 19, y, path));
    EXPECT_EQ(path.Count(), 1u);
}

TEST_F(SchedulePathsTest, AJunctionWhereAnotherPlatformCanBeReachedIsASegmentTileAndTakingItTurnsThere) {
    ASSERT_TRUE(SetUpSpur());
    schedule->BuildSegmentTiles();
    const uint8_t spur = 4;
    struct Case {
        const char* what;
        uint32_t x;
        bool junction;
    };
    const Case cases[] = {
        {"the spur's junction", 35, true},
        {"plain track before it", 25, false},
        {"plain track after it", 37, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(schedule->IsTileOnSegment(0, c.x, y), c.junction) << c.what;
        uint8_t mask = 0;
        EXPECT_EQ(schedule->IsBranchTile(0, c.x, y, 2, mask), c.junction) << c.what;
        if (c.junction) {
            EXPECT_EQ(mask, 2 | spur) << c.what << ": onward and the spur, never back";
        }
    }
    ASSERT_EQ(schedule->GetSegmentTiles(0).size(), 1u);
    EXPECT_EQ(schedule->GetSegmentTiles(0)[0].direction, 2);
    // On the way back the junction leads on west, never back east.
    ASSERT_EQ(schedule->GetSegmentTiles(1).size(), 1u);
    EXPECT_EQ(schedule->GetSegmentTiles(1)[0].branchMask & 10, 8);
    // Not a junction: nothing changes.
    EXPECT_FALSE(schedule->TakeBranch(0, 25, y));
    EXPECT_EQ(schedule->GetStopLoadPoint(1), 1u);
    // At the junction the turn after east is the spur, to the second platform.
    ASSERT_TRUE(schedule->TakeBranch(0, 35, y));
    EXPECT_EQ(schedule->GetStopLoadPoint(1), 2u);
    ASSERT_NE(schedule->GetRoute(0), nullptr);
    EXPECT_TRUE(EndsAt(*schedule->GetRoute(0), pb2));
    EXPECT_TRUE(Passes(*schedule->GetRoute(0), 36, spurY));
}

TEST_F(SchedulePathsTest, WaterSchedulesKeepNoSegmentTilesAndAirRoutesHaveNoDirectionsToTurnTo) {
    const uint32_t directions[] = {4, 4, 4, 0};
    for (uint32_t mode = 0; mode < 4; ++mode)
        EXPECT_EQ(VehicleSchedule::DirectionCount(mode), directions[mode]) << mode;
    ASSERT_TRUE(SetUpSpur());
    schedule->BuildSegmentTiles();
    ASSERT_TRUE(schedule->IsTileOnSegment(0, 35, y));
    struct Case {
        uint32_t mode;
        bool onSegment;
    };
    // Mode 2 answers no without looking; mode 3 finds no junction anew.
    const Case cases[] = {{2, false}, {3, false}, {1, true}};
    for (const Case& c : cases) {
        schedule->SetMode(c.mode);
        schedule->BuildSegmentTiles();
        EXPECT_EQ(schedule->IsTileOnSegment(0, 35, y), c.onSegment) << c.mode;
    }
    schedule->SetMode(3);
    schedule->BuildSegmentTiles();
    EXPECT_FALSE(schedule->TakeBranch(0, 35, y));
    EXPECT_EQ(schedule->GetStopLoadPoint(1), 1u);
}

TEST_F(SchedulePathsTest, ARatingKeptBeforeTheTrackChangedIsNotUsedAfterIt) {
    ASSERT_TRUE(SetUpLine());
    const uint32_t before = schedule->RateLoadPoint(1, 1, 0);
    ASSERT_GT(before, 0u);
    // The break makes the way longer (round the loop); the graph's rebuild
    // drops what the schedules kept.
    Break(25);
    const uint32_t after = schedule->RateLoadPoint(1, 1, 0);
    EXPECT_GT(after, before);
    // The loop cut too, the change only marked and the graph not built
    // again yet: what was kept is not used either.
    GetWorldMap().ResetCell(25, y - 4);
    GetWorldMap().MarkTrackNetworkChanged();
    EXPECT_EQ(schedule->RateLoadPoint(1, 1, 0), 0u);
}

TEST_F(SchedulePathsTest, ARouteLeavingAChangedStationStartsAnewAndJoinsItsOldCourse) {
    ASSERT_TRUE(SetUpLine());
    // Only schedules that run a vehicle are touched.
    auto run = std::make_unique<VehicleSchedule>(true, 77);
    run->SetMode(1);
    run->InsertStationStop(0, a->GetId(), 0, 1);
    run->InsertStationStop(1, b->GetId(), 0, 1);
    ASSERT_NE(run->GetRoute(0), nullptr);
    const uint32_t count = run->GetRoute(0)->Count();
    const uint32_t idle = schedule->GetRoute(0)->Count();
    schedule->RerouteFromStation(a->GetId());
    ASSERT_NE(schedule->GetRoute(0), nullptr);
    EXPECT_EQ(schedule->GetRoute(0)->Count(), idle);
    // Another station: its routes stay.
    run->RerouteFromStation(b->GetId() + 1000);
    ASSERT_NE(run->GetRoute(0), nullptr);
    EXPECT_EQ(run->GetRoute(0)->Count(), count);
    // The same way again: it joins the old route at once, which stays.
    run->RerouteFromStation(a->GetId());
    ASSERT_NE(run->GetRoute(0), nullptr);
    EXPECT_EQ(run->GetRoute(0)->Count(), count);
    EXPECT_TRUE(EndsAt(*run->GetRoute(0), pb));
    // Broken between the loop's ends: the new start runs round the loop and
    // the route still ends at the far stop, without a gap.
    run->RebuildRoutes(77);
    ASSERT_NE(run->GetRoute(0), nullptr);
    Break(25);
    run->RerouteFromStation(a->GetId());
    ASSERT_NE(run->GetRoute(0), nullptr);
    const WaypointList& route = *run->GetRoute(0);
    EXPECT_TRUE(Passes(route, 25, y - 4));
    EXPECT_FALSE(Passes(route, 25, y));
    EXPECT_TRUE(EndsAt(route, pb));
    EXPECT_EQ(route.Get(0).x, uint32_t(pa.x));
    for (uint32_t i = 0; i + 1 < route.Count(); ++i) {
        const Waypoint& p = route.Get(i);
        const Waypoint& q = route.Get(i + 1);
        EXPECT_TRUE(p.x == q.x || p.y == q.y) << "a gap after point " << i;
    }
    // No way at all: the route stays as it was.
    Break(35);
    run->RerouteFromStation(a->GetId());
    ASSERT_NE(run->GetRoute(0), nullptr);
    EXPECT_TRUE(Passes(*run->GetRoute(0), 25, y - 4));
}

TEST_F(SchedulePathsTest, ARouteBrokenPastWhereTheNewStartJoinsItIsTakenWholeFromTheNewWay) {
    ASSERT_TRUE(SetUpLine(true));
    auto run = std::make_unique<VehicleSchedule>(true, 77);
    run->SetMode(1);
    run->InsertStationStop(0, a->GetId(), 0, 1);
    run->InsertStationStop(1, b->GetId(), 0, 1);
    // The route runs round the north loop, then straight on past the south
    // one.
    Break(25);
    run->RebuildRoutes(77);
    ASSERT_NE(run->GetRoute(0), nullptr);
    ASSERT_TRUE(Passes(*run->GetRoute(0), 25, y - 4));
    ASSERT_TRUE(Passes(*run->GetRoute(0), 33, y));
    // Broken past the north loop, where the new way first meets the old
    // route: the route takes the south loop at once, not only when the
    // train departs.
    Break(33);
    run->RerouteFromStation(a->GetId());
    ASSERT_NE(run->GetRoute(0), nullptr);
    const WaypointList& route = *run->GetRoute(0);
    EXPECT_TRUE(Passes(route, 25, y - 4));
    EXPECT_TRUE(Passes(route, 33, y + 4));
    EXPECT_FALSE(Passes(route, 33, y));
    EXPECT_TRUE(EndsAt(route, pb));
    for (uint32_t i = 0; i + 1 < route.Count(); ++i) {
        const Waypoint& p = route.Get(i);
        const Waypoint& q = route.Get(i + 1);
        EXPECT_TRUE(p.x == q.x || p.y == q.y) << "a gap after point " << i;
    }
    const uint32_t count = route.Count();
    EXPECT_TRUE(run->ValidateRoute(0));
    ASSERT_NE(run->GetRoute(0), nullptr);
    EXPECT_EQ(run->GetRoute(0)->Count(), count) << "the route holds as it stands";
}

TEST_F(SchedulePathsTest, AVehicleWhosePlatformCannotBeReachedIsLedToAnotherOne) {
    ASSERT_TRUE(SetUpSpur());
    // Cut between the spur and the first platform.
    Break(37);
    WaypointList path;
    EXPECT_FALSE(schedule->PlanVehiclePath(0, 1, path, 0, true, false));
    EXPECT_EQ(path.Count(), 0u);
    ASSERT_TRUE(schedule->Repath(0, path));
    EXPECT_EQ(schedule->GetStopLoadPoint(1), 2u);
    EXPECT_TRUE(EndsAt(path, pb2));
    // Neither platform: the stop keeps its point and the path stays empty.
    BreakAt(36, spurY);
    schedule->SetStopLoadPoint(1, 1);
    WaypointList none;
    EXPECT_FALSE(schedule->Repath(0, none));
    EXPECT_EQ(schedule->GetStopLoadPoint(1), 1u);
    EXPECT_EQ(none.Count(), 0u);
}

TEST_F(SchedulePathsTest, ATrainPlanningFromWhereItStandsFollowsItsScheduleToAPlatformItCanReach) {
    ASSERT_TRUE(SetUpSpur());
    // A train of the test's own type, bought and scheduled by command
    // between the two stations, placed at the first.
    constexpr int32_t kTrainType = 950;
    TestVehicleType(kTrainType, "Test train", 1, 6);
    Fund();
    Vehicle* train = Buy(kTrainType);
    ASSERT_NE(train, nullptr);
    std::vector<uint8_t> flat;
    ASSERT_TRUE(schedule->WriteFlat(flat, kMaxPayloadSize));
    SetScheduleCommand set(train->GetId(), flat);
    game.Post(set);
    game.DrainCommands();
    ASSERT_NE(train->GetSchedule(), nullptr);
    ASSERT_TRUE(train->Place());
    // The first platform of the far station cannot be reached any more: the
    // way from where the train stands leads to the second, which the
    // schedule now names.
    Break(37);
    ASSERT_TRUE(train->PlanRouteToNextStop(false));
    ASSERT_NE(train->GetRoute(), nullptr);
    EXPECT_TRUE(EndsAt(*train->GetRoute(), pb2));
    EXPECT_EQ(train->GetSchedule()->GetStopLoadPoint(1), 2u);
    // Neither platform: no way, and the train keeps none.
    BreakAt(36, spurY);
    EXPECT_FALSE(train->PlanRouteToNextStop(false));
}

} // namespace
