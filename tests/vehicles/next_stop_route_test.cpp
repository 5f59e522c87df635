// The way a vehicle plans to its next stop: the notice its owner gets when
// there is none, a train's own way out of another platform than the one its
// stop sets, and a ship that backs along its trail onto its new way.
#include "data/generated/route_tables.h"
#include "gameloop/vehicle_commands.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/route_construction.h"
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The test's own types, one per mode from this row on.
constexpr int32_t kNextStopType = 960;

struct NextStopRouteTest : VehicleGameTest {
    NextStopRouteTest() {
        TestTypesByMode(kNextStopType, 3, "Next stop test");
        Fund();
    }

    // A vehicle of the mode scheduled over the stops and placed at the
    // first; null when that fails.
    Vehicle* Placed(int32_t mode, const std::vector<Station*>& stops) {
        Vehicle* vehicle = Buy(kNextStopType + mode);
        return vehicle && Schedule(*vehicle, stops) && vehicle->Place() ? vehicle : nullptr;
    }

    // Two road stops joined by road, and their load points.
    struct RoadStops {
        Station* a = nullptr;
        Station* b = nullptr;
        LayoutTile pa, pb;
    };
    // A bus scheduled over two such stops and placed at the first; null
    // when that fails.
    Vehicle* BusBetween(RoadStops& stops) {
        return JoinTestRoadStops(stops.a, stops.b, stops.pa, stops.pb) ? Placed(0, {stops.a, stops.b})
                                                                       : nullptr;
    }

    static bool Is(const Waypoint& w, int32_t x, int32_t y) {
        return w.x == uint32_t(x) && w.y == uint32_t(y);
    }
    static bool EndsAt(const WaypointList* route, const LayoutTile& tile) {
        return route && route->Count() > 0 && Is(route->Get(route->Count() - 1), tile.x, tile.y);
    }
};

TEST_F(NextStopRouteTest, TheOwnerIsToldOnceThatAVehicleFindsNoWayUntilItFindsOne) {
    Station* a = TestStationOf(1, 10, 10);
    Station* b = TestStationOf(1, 40, 10);
    ASSERT_TRUE(a && b);
    LayoutTile pa, pb;
    ASSERT_TRUE(a->GetLoadPoint(1, pa) && b->GetLoadPoint(1, pb));
    JoinTestStations(1, a, b, {{uint32_t(pa.x), uint32_t(pa.y)}, {uint32_t(pb.x), uint32_t(pb.y)}});
    // One stop only: the next station is the current one, no way.
    Vehicle* train = Placed(1, {a});
    ASSERT_NE(train, nullptr);
    const int32_t standing = train->GetState();
    struct Case {
        const char* what;
        int32_t owner;
        int32_t state;
        bool told;
    };
    const Case cases[] = {
        {"a vehicle of no company", -1, standing, false},
        {"a vehicle waiting to be placed", 0, kStateWaitsPlacing, false},
        {"another company's vehicle", 1, standing, true},
        {"the local player's vehicle", 0, standing, true},
        {"told already: it stays told", 0, standing, true},
    };
    // The mark is part of the saved world: every peer of a network game
    // sets it alike, whichever company plays on its machine (the owner's,
    // or one whose company is none of these).
    Player* const local = GetCurrentPlayer();
    ASSERT_NE(local, nullptr);
    for (Player* const here : {local, static_cast<Player*>(nullptr)}) {
        SetCurrentPlayer(here);
        ASSERT_TRUE(Schedule(*train, {a}));
        for (const Case& c : cases) {
            train->SetOwner(c.owner);
            train->SetState(c.state);
            EXPECT_FALSE(train->PlanRouteToNextStop(false)) << c.what;
            EXPECT_EQ(train->HasNoRouteNotice(), c.told)
                << c.what << (here ? " on the owner's machine" : " on another machine");
        }
        // Another stop clears it for the next round.
        ASSERT_TRUE(Schedule(*train, {a, b}));
        train->SetState(standing);
        ASSERT_TRUE(train->PlanRouteToNextStop(false));
    }
    SetCurrentPlayer(local);
    train->SetOwner(0);
    ASSERT_TRUE(Schedule(*train, {a}));
    EXPECT_FALSE(train->PlanRouteToNextStop(false));
    ASSERT_TRUE(train->HasNoRouteNotice());
    // Another stop: the way is found and the notice goes.
    ASSERT_TRUE(Schedule(*train, {a, b}));
    train->SetState(standing);
    ASSERT_TRUE(train->PlanRouteToNextStop(false));
    EXPECT_TRUE(EndsAt(train->GetRoute(), pb));
    EXPECT_FALSE(train->HasNoRouteNotice());
}

// A road stop has one point: the one search that lays the way decides
// whether there is one.
TEST_F(NextStopRouteTest, ABusLeavingForARoadStopTakesTheWayOrStandsWithTheNotice) {
    RoadStops stops;
    Vehicle* bus = BusBetween(stops);
    ASSERT_NE(bus, nullptr);
    const LayoutTile& pb = stops.pb;
    const int32_t standing = bus->GetState();
    struct Case {
        const char* what;
        bool cut;
        bool found;
    };
    const Case cases[] = {
        {"the road whole", false, true},
        {"the road cut on its way along y 30", true, false},
    };
    for (const Case& c : cases) {
        if (c.cut) {
            GetWorldMap().ResetCell(25, 30);
            GetWorldMap().MarkRoadNetworkChanged();
        }
        const WaypointList before = bus->GetRoute() ? *bus->GetRoute() : WaypointList();
        bus->SetState(standing);
        EXPECT_EQ(bus->PlanRouteToNextStop(false), c.found) << c.what;
        EXPECT_EQ(bus->HasNoRouteNotice(), !c.found) << c.what;
        if (c.found) {
            EXPECT_TRUE(EndsAt(bus->GetRoute(), pb)) << c.what;
            continue;
        }
        // The way it had stays as it was, tile for tile.
        ASSERT_NE(bus->GetRoute(), nullptr) << c.what;
        ASSERT_EQ(bus->GetRoute()->Count(), before.Count()) << c.what;
        for (uint32_t i = 0; i < before.Count(); ++i)
            EXPECT_TRUE(Is(bus->GetRoute()->Get(i), int32_t(before.Get(i).x), int32_t(before.Get(i).y)))
                << c.what << ", point " << i;
    }
}

// A bus lays each new way in the storage of the one it gave up at the
// stop: round after round it leaves each stop on the way it took the first
// time, entry for entry, with the room a new list has.
TEST_F(NextStopRouteTest, ABusLeavesEachStopOnTheSameWayEveryRound) {
    RoadStops stops;
    Vehicle* bus = BusBetween(stops);
    ASSERT_NE(bus, nullptr);
    const LayoutTile &pa = stops.pa, &pb = stops.pb;
    // The way's image as it sets off from each stop, by the stop it leaves.
    std::vector<std::vector<uint8_t>> firstWay(2);
    uint32_t departures = 0;
    bool hadWay = bus->GetRoute() != nullptr;
    ASSERT_TRUE(RunUntil(20000, [&] {
        const WaypointList* route = bus->GetRoute();
        const bool setsOff = !hadWay && route && bus->GetState() == kStateMoving;
        hadWay = route != nullptr;
        if (!setsOff)
            return false;
        const uint32_t from = bus->GetCurrentStop();
        EXPECT_LT(from, 2u);
        if (from >= 2)
            return true;
        if (firstWay[from].empty())
            firstWay[from] = route->Image();
        else
            EXPECT_EQ(route->Image(), firstWay[from]) << "departure " << departures << " from stop " << from;
        return ++departures == 6;
    }));
    EXPECT_TRUE(EndsAt(bus->GetRoute(), pa) || EndsAt(bus->GetRoute(), pb));
}

TEST_F(NextStopRouteTest, ATrainAtAnotherPlatformThanItsStopSetsFindsItsOwnWay) {
    // Two stations of two platforms; only the second platform of the first
    // and the first of the second are joined by track.
    Station* a = TestStationOf(1, 10, 10, 0, 2);
    Station* b = TestStationOf(1, 40, 10, 0, 2);
    ASSERT_TRUE(a && b);
    LayoutTile pa2, pb1, pb2;
    LayoutRect ra2;
    ASSERT_TRUE(a->GetLoadPoint(2, pa2) && a->GetLoadAreaRect(2, ra2) && b->GetLoadPoint(1, pb1) &&
                b->GetLoadPoint(2, pb2));
    ASSERT_GT(ra2.h, ra2.w) << "platforms along y";
    ASSERT_LT(ra2.y + ra2.h, 30);
    // The track is of a route type that the player's searches may use,
    // one that a build of the owner's could still be under way for.
    const int32_t trackRow = FirstTrackRouteRow();
    ASSERT_GE(trackRow, 0);
    CreateRoutePlanners();
    RouteNetwork net;
    net.Path(1, {{uint32_t(pa2.x), uint32_t(pa2.y)},
                 {uint32_t(pa2.x), 30},
                 {uint32_t(pb1.x), 30},
                 {uint32_t(pb1.x), uint32_t(pb1.y)}});
    ASSERT_TRUE(LayTestTrack(net));
    PlaceTestStations({a, b});
    RebuildRoutePlannerGraph(1);
    Vehicle* train = Buy(kNextStopType + 1);
    ASSERT_TRUE(train && Schedule(*train, {a, b}));
    // Placed at the second platform, while the stop names the first.
    VehicleSchedule& schedule = *train->GetSchedule();
    schedule.SetStopLoadPoint(0, 2);
    ASSERT_TRUE(train->Place());
    ASSERT_EQ(train->GetReservedSlot(), 2u);
    schedule.SetStopLoadPoint(0, 1);

    struct Case {
        const char* what;
        uint32_t nextPlatform;
        bool building;
        bool found;
    };
    const Case cases[] = {
        {"to the platform the next stop sets", 1, false, true},
        // Its own way goes to the first platform; the stop keeps its own.
        {"to the first platform when the set one has no way", 2, false, true},
        {"none while the owner's track is being built", 1, true, false},
    };
    for (const Case& c : cases) {
        schedule.SetStopLoadPoint(1, c.nextPlatform);
        GetConstructionQueue().Clear();
        if (c.building)
            AddConstructionStep(5, 60, 0, uint32_t(trackRow), 0, 0, 0, true);
        ASSERT_EQ(RblEntryHasRouteType(0, 1), c.building) << c.what;
        train->SetRoute(nullptr);
        EXPECT_EQ(train->PlanRouteToNextStop(true), c.found) << c.what;
        EXPECT_EQ(schedule.GetStopLoadPoint(1), c.nextPlatform) << c.what;
        if (!c.found) {
            EXPECT_EQ(train->GetRoute(), nullptr) << c.what;
            continue;
        }
        const WaypointList* route = train->GetRoute();
        ASSERT_NE(route, nullptr) << c.what;
        EXPECT_TRUE(EndsAt(route, pb1)) << c.what;
        // The way leaves southwards: it starts at the platform's north
        // end, so that the whole train runs over the platform.
        ASSERT_GE(route->Count(), 2u) << c.what;
        EXPECT_TRUE(Is(route->Get(0), pa2.x, ra2.y)) << c.what << ": " << route->Get(0).y;
        EXPECT_GT(route->Get(1).y, route->Get(0).y) << c.what;
    }
    GetConstructionQueue().Clear();

    // The track south cut, another one out of the platform's north end:
    // the way leaves northwards and starts at the platform's south end.
    schedule.SetStopLoadPoint(1, 1);
    // Laid over both platforms, so that their tiles keep both ways.
    const uint32_t southEnd = uint32_t(ra2.y + ra2.h - 1);
    RouteNetwork north;
    north.Path(1, {{uint32_t(pa2.x), southEnd},
                   {uint32_t(pa2.x), 4},
                   {uint32_t(pb1.x), 4},
                   {uint32_t(pb1.x), southEnd}});
    ASSERT_TRUE(LayTestTrack(north));
    GetWorldMap().ResetCell(uint32_t(pa2.x), 20);
    GetWorldMap().MarkTrackNetworkChanged();
    PlaceTestStations({a, b});
    RebuildRoutePlannerGraph(1);
    ASSERT_TRUE(train->PlanRouteToNextStop(true));
    const WaypointList* route = train->GetRoute();
    ASSERT_TRUE(route && route->Count() >= 2);
    EXPECT_TRUE(EndsAt(route, pb1));
    EXPECT_TRUE(Is(route->Get(0), pa2.x, int32_t(southEnd))) << route->Get(0).y;
    EXPECT_LT(route->Get(1).y, route->Get(0).y);
}

TEST_F(NextStopRouteTest, AShipOutOnTheWaterBacksOntoItsWayOrTakesItFromWhereItIs) {
    Station* a = TestStationOf(2, 10, 10);
    Station* b = TestStationOf(2, 40, 10);
    ASSERT_TRUE(a && b);
    LayoutTile pa, pb;
    ASSERT_TRUE(a->GetLoadPoint(1, pa) && b->GetLoadPoint(1, pb));
    ASSERT_LT(pa.y + 14, 40);
    LayTestWaterWay({{uint32_t(pa.x), uint32_t(pa.y)},
                     {uint32_t(pa.x), 40},
                     {uint32_t(pb.x), 40},
                     {uint32_t(pb.x), uint32_t(pb.y)}});
    PlaceTestStations({a, b});
    NoteWaterNetworkChanged();
    struct Case {
        const char* what;
        int32_t out; // squares sailed south from the stop
        bool backs;
    };
    const Case cases[] = {
        {"the stop within reach behind it", 3, true},
        {"nothing of the way within reach", 12, false},
    };
    for (const Case& c : cases) {
        Vehicle* ship = Placed(2, {a, b});
        ASSERT_NE(ship, nullptr) << c.what;
        for (int32_t k = 1; k <= c.out; ++k)
            ship->SetHead(pa.x, pa.y + k);
        ASSERT_TRUE(ship->PlanRouteToNextStop(false)) << c.what;
        const WaypointList* route = ship->GetRoute();
        ASSERT_NE(route, nullptr) << c.what;
        EXPECT_TRUE(EndsAt(route, pb)) << c.what;
        int32_t x = 0, y = 0;
        ship->GetHeadPosition(x, y);
        const int32_t expectedY = c.backs ? pa.y : pa.y + c.out;
        EXPECT_EQ(y, expectedY) << c.what;
        EXPECT_EQ(x, pa.x) << c.what;
        // The head stands on the way, at the route position.
        const uint32_t at = ship->GetRoutePosition();
        ASSERT_LT(at, route->Count()) << c.what;
        EXPECT_TRUE(Is(route->Get(at), x, y)) << c.what;
        SellVehicleCommand sell(ship->GetId(), 0);
        game.Post(sell);
        game.DrainCommands();
    }
}

// A ship without cars swings about its middle where its way turns: it
// passes through the turning state there for a moment and sails on to its
// stop; a ship shown with cars turns with its trail.
TEST_F(NextStopRouteTest, AShipWithoutCarsTurnsAboutItsMiddleAtTheCorners) {
    Station* a = TestStationOf(2, 10, 10);
    Station* b = TestStationOf(2, 40, 10);
    ASSERT_TRUE(a && b);
    LayoutTile pa, pb;
    ASSERT_TRUE(a->GetLoadPoint(1, pa) && b->GetLoadPoint(1, pb));
    LayTestWaterWay({{uint32_t(pa.x), uint32_t(pa.y)},
                     {uint32_t(pa.x), 30},
                     {uint32_t(pb.x), 30},
                     {uint32_t(pb.x), uint32_t(pb.y)}});
    PlaceTestStations({a, b});
    NoteWaterNetworkChanged();
    VehicleRow* row = VehicleTable::GetOrCreateRow(kNextStopType + 2);
    const int32_t keptCars = row->LoadShownAsCars;
    for (const int32_t shownAsCars : {0, 1}) {
        SCOPED_TRACE(shownAsCars ? "a ship shown with cars" : "a ship without cars");
        row->LoadShownAsCars = shownAsCars;
        Vehicle* ship = Placed(2, {a, b});
        ASSERT_NE(ship, nullptr);
        ship->SetOccupiedLength(4);
        uint32_t turns = 0;
        bool arrived = false;
        for (int step = 0; step < 400 && !arrived; ++step) {
            ship->Update(ship->GetWakeTime());
            if (ship->GetState() == kStateTurning) {
                ++turns;
                // Turning lasts a moment; then it goes on.
                EXPECT_EQ(ship->GetWakeTime() - ship->GetPreviousWake(), 1u);
            }
            int32_t x = 0, y = 0;
            ship->GetHeadPosition(x, y);
            arrived = ship->GetState() == kStateArrives || (x == pb.x && y == pb.y);
        }
        EXPECT_TRUE(arrived) << "it reaches its stop";
        if (shownAsCars == 0)
            EXPECT_GE(turns, 2u) << "once at each corner at least";
        else
            EXPECT_EQ(turns, 0u);
        SellVehicleCommand sell(ship->GetId(), 0);
        game.Post(sell);
        game.DrainCommands();
    }
    row->LoadShownAsCars = keptCars;
}

// A train whose next stop's ground begins right where its last stop's ends
// gives up its slot there as it steps across: it takes the slot it reserved
// at its goal in, and leaves neither station reserved behind it.
TEST_F(NextStopRouteTest, ATrainStepsStraightFromItsPlatformOntoTheNextStationsAndIn) {
    Station* a = TestStationOf(1, 10, 10);
    ASSERT_NE(a, nullptr);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(GetStationSize(a->GetKind(), 0, w, h));
    Station* b = TestStationOf(1, 10, 10 + h);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->GetKind(), a->GetKind());
    LayoutTile pa, pb;
    ASSERT_TRUE(a->GetLoadPoint(1, pa) && b->GetLoadPoint(1, pb));
    ASSERT_EQ(pa.x, pb.x);
    CreateRoutePlanners();
    RouteNetwork net;
    net.Path(1, {{uint32_t(pa.x), 4}, {uint32_t(pa.x), uint32_t(20 + 2 * h)}});
    ASSERT_TRUE(LayTestTrack(net));
    PlaceTestStations({a, b});
    RebuildRoutePlannerGraph(1);
    // Nothing lies between the two stations' grounds.
    ASSERT_EQ(StationAtTile(pa.x, 10 + h - 1), a);
    ASSERT_EQ(StationAtTile(pa.x, 10 + h), b);
    Vehicle* train = Placed(1, {a, b});
    ASSERT_NE(train, nullptr);
    bool arrived = false;
    for (uint32_t frame = 0; frame < 4000 && !arrived; ++frame) {
        RunFrames(1);
        arrived = train->Trail()[0].x == pb.x && train->Trail()[0].y == pb.y;
    }
    EXPECT_TRUE(arrived) << "the train stands in state " << train->GetState() << " at " << train->Trail()[0].x
                         << " " << train->Trail()[0].y;
    EXPECT_FALSE(a->HasVehicle(train->GetId()));
    EXPECT_FALSE(a->IsLoadAreaReserved(1));
}

} // namespace
