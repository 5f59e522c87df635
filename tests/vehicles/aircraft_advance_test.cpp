// Aircraft at airports: the claim on a stand and the runway at the end of
// the way in, the holding circuit and the queue while the airport is full,
// the runway given up after landing and after take-off, the release of
// everything an aircraft holds when it is sold, and a game saved while
// aircraft hold going on as one that ran straight through.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "gameloop/vehicle_commands.h"
#include "platform/endian.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "vehicles/aircraft_routes.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_motion.h"
#include "vehicles/vehicle_services.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The test's own aircraft types, past the shipped rows: a plane, an
// airship and a helicopter.
constexpr int32_t kPlane = 910;
constexpr int32_t kAirship = 911;
constexpr int32_t kHelicopter = 912;
// An aircraft of none of the three kinds.
constexpr int32_t kOtherAircraft = 913;

struct AircraftTest : VehicleGameTest {
    AircraftTest() {
        for (auto [type, kind] :
             {std::pair{kPlane, 14}, {kAirship, 15}, {kHelicopter, 16}, {kOtherAircraft, 13}})
            TestVehicleType(type, "Test aircraft " + std::to_string(kind), kModeAir, kind);
        Fund();
    }

    // A station of the kind (airfield 9, heliport 11) at (x, y), written
    // into the map.
    static Station* Airport(int32_t kind, int32_t x, int32_t y) {
        auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
        station->SetUp(0, 1, kind, x, y);
        PlaceTestStations({station});
        return station;
    }

    Vehicle* BuyFor(int32_t type, const std::vector<Station*>& stops) {
        Vehicle* v = Buy(type);
        return v && Schedule(*v, stops) ? v : nullptr;
    }

    // Two airfields with one stand each to offer and three planes flying
    // between them: the later ones wait, hold and take turns.
    std::vector<Vehicle*> SetUpContention(Station*& a, Station*& b) {
        a = Airport(9, 10, 10);
        b = Airport(9, 40, 30);
        for (Station* s : {a, b})
            for (uint32_t n = 2; n <= s->LoadAreaCount(); ++n)
                s->SetLoadAreaReserved(n, true);
        std::vector<Vehicle*> planes;
        for (int i = 0; i < 3; ++i)
            if (Vehicle* v = BuyFor(kPlane, {a, b}))
                planes.push_back(v);
        return planes;
    }

    // Whether the aircraft has begun to hold since it last took off (a new
    // one records no time for its first holding).
    static bool HoldingTimeRecorded(const Vehicle& v) {
        const uint32_t start = v.Block().holdingSince;
        return start != 0xFFFFFFFFu && start != 1000000u;
    }

    // Whether the station holds nothing of the vehicle: no reserved stand,
    // free runway, no queue place.
    static void ExpectNothingHeld(const Station& station, ObjectHandle id, const std::string& what) {
        for (uint32_t n = 1; n <= station.LoadAreaCount(); ++n)
            EXPECT_FALSE(station.IsLoadAreaReserved(n)) << what << " stand " << n;
        EXPECT_EQ(station.GetBusySlot(), 0u) << what;
        EXPECT_FALSE(station.HasVehicle(id)) << what;
    }
};

// An aircraft on its way in, one tile short of the end of its way: the
// check of that last tile decides whether it comes down, holds or waits.
struct ArrivalCase {
    const char* name;
    int32_t type;
    int32_t kind;      // the station kind flown to
    uint8_t busySlot;  // the runway's holder before the check
    uint32_t reserved; // stands held by others (bit n - 1 for stand n)
    uint32_t queued;   // other aircraft already in the queue
    bool answer;       // whether the aircraft may enter the tile
    uint32_t stand;    // the stand it claims, 0 for none
    bool holds;        // whether it flies the holding circuit
    bool inQueue;      // whether it has a queue place afterwards
};

const ArrivalCase kArrivals[] = {
    {"free airfield: first free stand and the runway", kPlane, 9, 0, 0, 0, true, 1, false, false},
    {"stand 1 taken: the next free one", kPlane, 9, 0, 1, 0, true, 2, false, false},
    {"runway busy: holds with a queue place", kPlane, 9, 3, 4, 0, true, 0, true, true},
    {"every stand taken: holds without a queue place", kPlane, 9, 0, 7, 0, true, 0, true, false},
    {"one free stand promised to a queued aircraft: holds", kPlane, 9, 0, 3, 1, true, 0, true, false},
    {"free heliport: a helicopter takes the pad", kHelicopter, 11, 0, 0, 0, true, 1, false, false},
    {"pad taken: a helicopter waits and does not hold", kHelicopter, 11, 0, 1, 0, false, 0, false, false},
    {"pad taken: an airship waits and does not hold", kAirship, 11, 0, 1, 0, false, 0, false, false},
    // The airship port's approach lies off its ground, at the landing strip's end.
    {"free airship port: an airship takes a stand", kAirship, 10, 0, 0, 0, true, 1, false, false},
    {"airship port's first stands taken: the next free one", kAirship, 10, 0, 3, 0, true, 3, false, false},
    {"airship port full: an airship waits and does not hold", kAirship, 10, 0, 63, 0, false, 0, false, false},
};

TEST_F(AircraftTest, AtTheEndOfItsWayAnAircraftComesDownHoldsOrWaitsByTheAirportsState) {
    for (const ArrivalCase& c : kArrivals) {
        SCOPED_TRACE(c.name);
        DeleteAllMapObjects();
        Station* home = Airport(c.kind, 10, 10);
        Station* goal = Airport(c.kind, 40, 10);
        Vehicle* v = BuyFor(c.type, {home, goal});
        ASSERT_NE(v, nullptr);
        goal->SetBusySlot(c.busySlot);
        for (uint32_t n = 1; n <= goal->LoadAreaCount(); ++n)
            goal->SetLoadAreaReserved(n, (c.reserved >> (n - 1)) & 1);
        for (uint32_t i = 0; i < c.queued; ++i)
            goal->AddKey(0x7000 + i);
        // In the air one tile before the approach.
        int32_t ax = 0, ay = 0;
        ASSERT_TRUE(GetAirportApproach(*goal, ax, ay));
        v->SetHead(ax, ay - 1);
        v->SetReservedSlot(0);
        auto way = std::make_unique<WaypointList>();
        way->Add(uint32_t(ax), uint32_t(ay - 1));
        way->Add(uint32_t(ax), uint32_t(ay));
        v->SetRoute(std::move(way));
        v->SetRoutePosition(1);

        EXPECT_EQ(v->CanAdvanceAir(ax, ay, 4), c.answer);
        EXPECT_EQ(v->GetReservedSlot(), c.stand);
        EXPECT_EQ(goal->HasVehicle(v->GetId()), c.inQueue);
        const WaypointList* route = v->GetRoute();
        ASSERT_NE(route, nullptr);
        const Waypoint& last = route->Get(route->Count() - 1);
        if (c.stand != 0) {
            // The runway and the stand are its; its way leads onto the stand.
            EXPECT_EQ(goal->GetBusySlot(), c.stand);
            EXPECT_TRUE(goal->IsLoadAreaReserved(c.stand));
            LayoutTile point;
            ASSERT_TRUE(goal->GetLoadPoint(c.stand, point));
            EXPECT_EQ(int32_t(last.x), point.x);
            EXPECT_EQ(int32_t(last.y), point.y);
        } else {
            EXPECT_EQ(goal->GetBusySlot(), c.busySlot);
        }
        if (c.holds) {
            // Once round the circuit, back to the approach.
            EXPECT_GT(route->Count(), 2u);
            EXPECT_EQ(int32_t(last.x), ax);
            EXPECT_EQ(int32_t(last.y), ay);
        } else if (c.stand == 0) {
            EXPECT_EQ(route->Count(), 2u);
        }
    }
}

TEST_F(AircraftTest, AnAirshipCallsAtBothAirshipPortsOfItsSchedule) {
    Station* a = Airport(10, 10, 10);
    Station* b = Airport(10, 40, 30);
    Vehicle* v = BuyFor(kAirship, {a, b});
    ASSERT_NE(v, nullptr);
    for (Station* goal : {b, a})
        EXPECT_TRUE(RunUntil(
            6000, [&] { return v->GetState() == kStateLoading && v->GetStationUnderVehicle() == goal; }))
            << "state " << v->GetState() << " at the port of " << goal->GetOriginX();
}

// Two helicopters on one line between heliports of one pad each, the far
// pad taken for a while: the first waits before it, and the one behind
// waits behind the first rather than fly onto its tile; once the pad is
// free both call at each heliport in turn, never on one tile.
TEST_F(AircraftTest, TwoHelicoptersBoundForOnePadNeverShareATile) {
    Station* a = Airport(11, 10, 10);
    Station* b = Airport(11, 30, 22);
    b->SetLoadAreaReserved(1, true);
    Vehicle* first = BuyFor(kHelicopter, {a, b});
    Vehicle* second = BuyFor(kHelicopter, {a, b});
    ASSERT_TRUE(first && second);
    const Vehicle* both[] = {first, second};
    std::vector<ObjectHandle> served[2];
    int32_t last[2] = {kStateDead, kStateDead};
    bool queued = false;
    for (uint32_t frame = 0; frame < 12000; ++frame) {
        if (frame == 3000)
            b->SetLoadAreaReserved(1, false);
        RunFrames(1);
        int32_t at[2][2] = {};
        for (size_t i = 0; i < 2; ++i) {
            both[i]->GetHeadPosition(at[i][0], at[i][1]);
            const int32_t state = both[i]->GetState();
            if (state == kStateLoading && last[i] != kStateLoading)
                if (Station* under = both[i]->GetStationUnderVehicle())
                    served[i].push_back(under->GetId());
            last[i] = state;
        }
        const bool flying = first->GetState() >= kStateMoving && second->GetState() >= kStateMoving;
        ASSERT_FALSE(flying && at[0][0] == at[1][0] && at[0][1] == at[1][1])
            << "both on " << at[0][0] << " " << at[0][1] << " at frame " << frame;
        queued = queued || (flying && (second->GetBlockerId() == first->GetId() ||
                                       first->GetBlockerId() == second->GetId()));
    }
    EXPECT_TRUE(queued) << "the one behind never caught up";
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_GE(served[i].size(), 3u) << "helicopter " << i;
        for (size_t k = 1; k < served[i].size(); ++k)
            EXPECT_NE(served[i][k], served[i][k - 1]) << "helicopter " << i << " at " << k;
    }
}

TEST_F(AircraftTest, AHoldingAircraftCutsItsWayBackInsteadOfGrowingIt) {
    Station* home = Airport(9, 10, 10);
    Station* goal = Airport(9, 40, 10);
    Vehicle* v = BuyFor(kPlane, {home, goal});
    ASSERT_NE(v, nullptr);
    for (uint32_t n = 1; n <= goal->LoadAreaCount(); ++n)
        goal->SetLoadAreaReserved(n, true);
    RunFrames(8000);
    ASSERT_NE(v->GetRoute(), nullptr);
    EXPECT_LT(v->GetRoute()->Count(), 60u);
    EXPECT_TRUE(HoldingTimeRecorded(*v));
    EXPECT_NE(v->GetStationUnderVehicle(), goal);
    // A stand comes free: it lands there.
    goal->SetLoadAreaReserved(2, false);
    EXPECT_TRUE(RunUntil(
        3000, [&] { return v->GetState() == kStateLoading && v->GetStationUnderVehicle() == goal; }));
    EXPECT_EQ(v->GetReservedSlot(), 2u);
}

// Three planes on one line whose airfields offer one stand each: they
// take turns, the later ones holding while the stand is taken; no two are
// ever down on one stand and each reaches every stop in turn.
TEST_F(AircraftTest, PlanesSharingOneStandHoldAndLandInTurn) {
    Station* a = nullptr;
    Station* b = nullptr;
    const std::vector<Vehicle*> planes = SetUpContention(a, b);
    ASSERT_EQ(planes.size(), 3u);
    std::vector<std::vector<ObjectHandle>> served(planes.size());
    std::vector<int32_t> last(planes.size(), kStateDead);
    bool held = false;
    for (uint32_t frame = 0; frame < 9000; ++frame) {
        RunFrames(1);
        std::vector<std::pair<int32_t, int32_t>> down;
        for (size_t i = 0; i < planes.size(); ++i) {
            const int32_t state = planes[i]->GetState();
            if (state == kStateLoading || state == kStateUnloading) {
                int32_t x = 0, y = 0;
                planes[i]->GetHeadPosition(x, y);
                for (const auto& other : down)
                    ASSERT_NE(other, std::make_pair(x, y)) << "two planes on one stand, frame " << frame;
                down.emplace_back(x, y);
            }
            if (state == kStateLoading && last[i] != kStateLoading) {
                Station* under = planes[i]->GetStationUnderVehicle();
                ASSERT_NE(under, nullptr) << "frame " << frame;
                served[i].push_back(under->GetId());
            }
            last[i] = state;
            held = held || HoldingTimeRecorded(*planes[i]);
        }
    }
    EXPECT_TRUE(held);
    for (size_t i = 0; i < planes.size(); ++i) {
        ASSERT_GE(served[i].size(), 3u) << "plane " << i;
        for (size_t k = 1; k < served[i].size(); ++k)
            EXPECT_NE(served[i][k], served[i][k - 1]) << "plane " << i << " at " << k;
    }
}

// Sold in each stage of its claim, an aircraft leaves no stand, runway or
// queue place behind at either airport.
struct SaleCase {
    const char* name;
    std::function<bool(const Vehicle&, const Station& home, const Station& goal)> reached;
};

TEST_F(AircraftTest, SellingAnAircraftFreesItsStandRunwayAndQueuePlaceInEveryStage) {
    const SaleCase cases[] = {
        {"at its stand",
         [](const Vehicle& v, const Station&, const Station&) { return v.GetState() == kStateLoading; }},
        {"on the runway taking off",
         [](const Vehicle& v, const Station& home, const Station&) {
             return v.GetReservedSlot() != 0 && home.GetBusySlot() == v.GetReservedSlot() &&
                    v.GetStationUnderVehicle() == &home;
         }},
        {"holding",
         [](const Vehicle& v, const Station&, const Station& goal) {
             return goal.HasVehicle(v.GetId()) && v.GetReservedSlot() == 0;
         }},
        {"landing",
         [](const Vehicle& v, const Station&, const Station& goal) {
             return v.GetReservedSlot() != 0 && goal.GetBusySlot() == v.GetReservedSlot();
         }},
    };
    for (const SaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteAllMapObjects();
        Station* home = Airport(9, 10, 10);
        Station* goal = Airport(9, 40, 30);
        Vehicle* v = BuyFor(kPlane, {home, goal});
        ASSERT_NE(v, nullptr);
        const ObjectHandle id = v->GetId();
        // Holding: the goal's runway is busy for a while.
        const bool holding = std::string(c.name) == "holding";
        if (holding)
            goal->SetBusySlot(3);
        ASSERT_TRUE(RunUntil(8000, [&] { return c.reached(*v, *home, *goal); }));
        if (holding)
            goal->SetBusySlot(0);
        SellVehicleCommand sell(id, 0);
        game.Post(sell);
        game.DrainCommands();
        ASSERT_EQ(GetVehicle(id), nullptr);
        ExpectNothingHeld(*home, id, "home");
        ExpectNothingHeld(*goal, id, "goal");
    }
}

TEST_F(AircraftTest, SellingALandingPlaneLeavesTheStandOfTheAirportItLeftAlone) {
    // The plane lands on stand 1 of b; meanwhile another has taken stand 1
    // of a, the airport the plane came from.
    Station* a = Airport(9, 10, 10);
    Station* b = Airport(9, 40, 30);
    Vehicle* v = BuyFor(kPlane, {a, b});
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(RunUntil(
        4000, [&] { return v->GetReservedSlot() != 0 && b->GetBusySlot() == v->GetReservedSlot(); }));
    const uint32_t stand = v->GetReservedSlot();
    a->SetLoadAreaReserved(stand, true);
    SellVehicleCommand sell(v->GetId(), 0);
    game.Post(sell);
    game.DrainCommands();
    EXPECT_TRUE(a->IsLoadAreaReserved(stand));
    EXPECT_FALSE(b->IsLoadAreaReserved(stand));
    EXPECT_EQ(b->GetBusySlot(), 0u);
}

TEST_F(AircraftTest, AGameSavedWhileAPlaneHoldsGoesOnAsOneRunThrough) {
    Station* a = nullptr;
    Station* b = nullptr;
    ASSERT_EQ(SetUpContention(a, b).size(), 3u);
    ASSERT_TRUE(RunUntil(8000, [&] {
        for (Vehicle* v : AllVehicles())
            if (v->GetReservedSlot() == 0 && !v->GetStationUnderVehicle() && HoldingTimeRecorded(*v))
                return true;
        return false;
    }));
    ExpectGoesOnAsUnsaved(
        game, [&] { RunFrames(1500); }, GoesOnChecks::ResavingAlike());
}

} // namespace

// Out on its way, an aircraft meets another that flies its way with its
// head on the tile ahead: a helicopter or an airship keeps off that tile
// and waits for it; a plain aircraft flies onto it and slows to four times
// its time per square there, a plane keeps its pace. One crossing its way
// keeps nobody off.
TEST_F(AircraftTest, AnAircraftMeetingAnotherOfItsHeadingKeepsOffOrSlowsByItsKind) {
    struct Case {
        const char* what;
        int32_t type;
        uint32_t otherHeading;
        bool enters;
        uint32_t factor;
    };
    const Case cases[] = {
        {"a helicopter keeps off", kHelicopter, 2, false, 0},
        {"an airship keeps off", kAirship, 2, false, 0},
        {"a helicopter crossing the other's way flies on", kHelicopter, 4, true, 1},
        {"a plain aircraft flies onto the tile and slows", kOtherAircraft, 2, true, 4},
        {"a plane is not held up", kPlane, 2, true, 1},
    };
    Station* home = Airport(9, 10, 10);
    Station* goal = Airport(9, 40, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vehicle* v = BuyFor(c.type, {home, goal});
        Vehicle* other = BuyFor(kHelicopter, {home, goal});
        ASSERT_TRUE(v && other);
        auto way = std::make_unique<WaypointList>();
        way->Add(20, 25);
        way->Add(30, 25);
        v->SetRoute(std::move(way));
        v->SetRoutePosition(1);
        v->SetHead(19, 25);
        v->SetHead(20, 25);
        v->SetState(kStateMoving);
        // The other one's head already stands on the tile ahead, come from
        // the west or the north by its heading.
        auto otherWay = std::make_unique<WaypointList>();
        otherWay->Add(21, 25);
        otherWay->Add(c.otherHeading == 2 ? 30 : 21, c.otherHeading == 2 ? 25 : 35);
        other->SetRoute(std::move(otherWay));
        other->SetRoutePosition(1);
        other->SetHead(c.otherHeading == 2 ? 20 : 21, c.otherHeading == 2 ? 25 : 24);
        other->SetHead(21, 25);
        other->SetHeading(c.otherHeading);
        other->SetState(kStateMoving);
        v->WakeNow();
        v->Step();
        int32_t x = 0, y = 0;
        v->GetHeadPosition(x, y);
        if (c.enters) {
            ASSERT_EQ(x, 21);
            EXPECT_EQ(v->GetTimePerTile(), c.factor * v->GetSpeedLimit());
        } else {
            EXPECT_EQ(x, 20);
            EXPECT_EQ(v->GetBlockerId(), other->GetId());
        }
        DeleteMapObject(v->GetId());
        DeleteMapObject(other->GetId());
    }
}
