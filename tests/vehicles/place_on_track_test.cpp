// A vehicle laid on its way where it stands: the trail laid backwards from
// the head, the head moved forward until the whole vehicle fits, the signal
// a train holds in front of it, and a road vehicle whose new way turns back
// onto a lane that another vehicle drives in.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/route_planner.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "transport/station.h"
#include "vehicles/moving_object.h"
#include "vehicles/private_car.h"
#include "vehicles/vehicle.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/static_object_services.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The test's own types, one per mode from this row on.
constexpr int32_t kPlaceType = 975;
constexpr uint32_t kEast = 2;
constexpr uint32_t kNorth = 1;
constexpr uint32_t kSouth = 4;
constexpr uint32_t kWest = 8;

struct PlaceOnTrackTest : VehicleGameTest {
    PlaceOnTrackTest() {
        TestTypesByMode(kPlaceType, 2, "Place test");
        Fund();
    }
    ~PlaceOnTrackTest() override { GetUiState().TrainConflicts = 0; }

    // Stations of the mode at (10, 10) and (40, 10); false when the data
    // has none.
    static bool TwoStations(int32_t mode, Station*& a, Station*& b) {
        a = TestStationOf(mode, 10, 10);
        b = TestStationOf(mode, 40, 10);
        return a && b;
    }

    // A vehicle of the mode scheduled over two stations and placed at the
    // first; null when that fails.
    Vehicle* Placed(int32_t mode, Station* a, Station* b) {
        Vehicle* vehicle = Buy(kPlaceType + mode);
        return vehicle && Schedule(*vehicle, {a, b}) && vehicle->Place() ? vehicle : nullptr;
    }

    // Two road stops joined by a road south of them, a vehicle placed at
    // the first; null when that fails.
    Vehicle* RoadLine(LayoutTile& pa, LayoutTile& pb) {
        Station* a = nullptr;
        Station* b = nullptr;
        if (!JoinTestRoadStops(a, b, pa, pb) || pa.y + 5 >= 30)
            return nullptr;
        return Placed(0, a, b);
    }

    // Track along row 40 from x 10 to 30, away from the stations.
    static bool LayTrackAlongRow40() {
        RouteNetwork net;
        net.Path(1, {{10, 40}, {30, 40}});
        return LayTestTrack(net);
    }

    static std::unique_ptr<WaypointList> Way(std::initializer_list<std::pair<uint32_t, uint32_t>> points) {
        auto route = std::make_unique<WaypointList>(10);
        for (const auto& p : points)
            route->Add(p.first, p.second);
        return route;
    }
};

// Whether a train laid on the track takes the signal in front of it, by
// the train-conflict setting and the signal's preview mark.
struct SignalHoldCase {
    const char* what;
    uint8_t conflicts;
    bool preview;
    bool held;
};
constexpr SignalHoldCase kSignalHoldCases[] = {
    {"the setting on", 1, false, true},
    {"the setting off", 0, false, false},
    {"a signal only previewed", 1, true, false},
};

TEST_F(PlaceOnTrackTest, TheHeadMovesForwardUntilTheWholeVehicleFitsAndTheTrailRepeatsItsEnd) {
    Station* a = nullptr;
    Station* b = nullptr;
    ASSERT_TRUE(TwoStations(0, a, b));
    Vehicle* car = Placed(0, a, b);
    ASSERT_NE(car, nullptr);
    // A road from x 10 to 30 on row 40.
    RouteNetwork net;
    net.Path(0, {{10, 40}, {30, 40}});
    net.Apply();
    struct Case {
        const char* what;
        int32_t headX;
        int32_t rejectX; // a column the extra test refuses, -1 for none
        bool placed;
        int32_t placedX;
        uint32_t routePosition;     // of the way (12, 40) -> (30, 40)
        std::vector<int32_t> trail; // x of trail points 0.., the last repeated
    };
    const Case cases[] = {
        {"way enough behind it", 20, -1, true, 20, 0, {20, 19, 18, 17}},
        {"the road ends behind its tail", 11, -1, true, 12, 1, {12, 11, 10}},
        {"two squares forward", 10, -1, true, 12, 1, {12, 11, 10}},
        {"its length + 1 squares forward, the most", 9, -1, true, 12, 1, {12, 11, 10}},
        {"no room within reach: it stays", 8, -1, false, 0, 0, {}},
        {"a tile the extra test refuses", 20, 18, true, 21, 0, {21, 20, 19}},
    };
    for (const Case& c : cases) {
        car->ReleaseReservations();
        ASSERT_TRUE(car->PlaceOnTrack(25, 40, kWest)) << c.what;
        car->SetOccupiedLength(3);
        car->SetRoute(Way({{12, 40}, {30, 40}}));
        car->SetRoutePosition(0);
        const std::vector<TrailPoint> before = car->Trail().ToVector();
        Vehicle::TilePredicate reject;
        if (c.rejectX >= 0)
            reject = [&c](int32_t x, int32_t) { return x != c.rejectX; };
        car->ReleaseReservations();
        EXPECT_EQ(car->PlaceOnTrack(c.headX, 40, kEast, reject), c.placed) << c.what;
        EXPECT_EQ(car->GetRoutePosition(), c.routePosition) << c.what;
        const auto& trail = car->Trail();
        ASSERT_EQ(trail.size(), Vehicle::kTrail) << c.what;
        if (!c.placed) {
            // Left as it stood, still facing west.
            EXPECT_EQ(car->GetHeading(), kWest) << c.what;
            for (uint32_t i = 0; i < Vehicle::kTrail; ++i)
                EXPECT_TRUE(trail[i].x == before[i].x && trail[i].y == before[i].y) << c.what << " at " << i;
            continue;
        }
        int32_t x = 0, y = 0;
        car->GetHeadPosition(x, y);
        EXPECT_EQ(x, c.placedX) << c.what;
        EXPECT_EQ(y, 40) << c.what;
        EXPECT_EQ(car->GetHeading(), kEast) << c.what;
        int32_t px = 0, py = 0;
        car->GetPosition(px, py);
        EXPECT_EQ(px, c.placedX) << c.what;
        for (uint32_t i = 0; i < Vehicle::kTrail; ++i) {
            const int32_t expected = c.trail[std::min<size_t>(i, c.trail.size() - 1)];
            EXPECT_EQ(trail[i].x, expected) << c.what << " at " << i;
            EXPECT_EQ(trail[i].y, 40) << c.what << " at " << i;
        }
        // It holds the lane of each square it stands on.
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(GetLaneHolder(0, c.placedX - k, 40, LaneForHeading(0, kEast)), car->GetId())
                << c.what << " at " << k;
    }
}

TEST_F(PlaceOnTrackTest, ATrainPlacedOnTheTrackHoldsTheSignalInFrontWhereTrainsWatchForEachOther) {
    Station* a = nullptr;
    Station* b = nullptr;
    ASSERT_TRUE(TwoStations(1, a, b));
    Vehicle* train = Placed(1, a, b);
    ASSERT_NE(train, nullptr);
    // Track on row 40, x 10 to 30.
    ASSERT_TRUE(LayTrackAlongRow40());
    for (const SignalHoldCase& c : kSignalHoldCases) {
        Signal* signal = CreateSignal(21, 40, 0);
        ASSERT_NE(signal, nullptr) << c.what;
        signal->preview = c.preview ? 1 : 0;
        const uint32_t id = signal->id;
        GetUiState().TrainConflicts = c.conflicts;
        train->ReleaseReservations();
        ASSERT_TRUE(train->PlaceOnTrack(20, 40, kEast)) << c.what;
        // Held against trains coming from the east, heading west.
        EXPECT_EQ(signal->directions[3].blocked != 0, c.held) << c.what;
        EXPECT_EQ(signal->directions[1].blocked, 0) << c.what;
        DeleteSignal(id);
    }
}

TEST_F(PlaceOnTrackTest, ARoadVehicleTurningBackOntoAHeldLaneKeepsItsOldWay) {
    LayoutTile pa, pb;
    Vehicle* car = RoadLine(pa, pb);
    Vehicle* other = Buy(kPlaceType);
    ASSERT_TRUE(car && other);
    // Out on the road south of its stop; its way to the next stop goes on
    // southwards.
    const int32_t x = pa.x, y = pa.y + 3;
    const uint32_t ownLaneNorth = LaneForHeading(0, kNorth);
    const uint32_t laneSouth = LaneForHeading(0, kSouth);
    ASSERT_NE(ownLaneNorth, laneSouth);
    struct Case {
        const char* what;
        uint32_t facing;
        bool southLaneHeld;
        bool ownLaneHeld;
        bool found;
    };
    const Case cases[] = {
        {"turning back onto a held lane, its own clear", kNorth, true, false, false},
        {"turning back onto a clear lane", kNorth, false, false, true},
        {"turning back with both lanes held", kNorth, true, true, true},
        {"going on ahead in a held lane", kSouth, true, false, true},
    };
    for (const Case& c : cases) {
        car->ReleaseReservations();
        car->SetState(kStateBlockedOnTrack);
        ASSERT_TRUE(car->PlaceOnTrack(x, y, c.facing)) << c.what;
        car->SetRoute(nullptr);
        if (c.southLaneHeld)
            SetLaneHolder(0, x, y, laneSouth, other->GetId());
        if (c.ownLaneHeld)
            SetLaneHolder(0, x, y, ownLaneNorth, other->GetId());
        EXPECT_EQ(car->PlanRouteToNextStop(false), c.found) << c.what;
        int32_t hx = 0, hy = 0;
        car->GetHeadPosition(hx, hy);
        EXPECT_EQ(hx, x) << c.what;
        EXPECT_EQ(hy, y) << c.what;
        if (!c.found) {
            // The old way (none) stays, and so does the vehicle.
            EXPECT_EQ(car->GetRoute(), nullptr) << c.what;
            EXPECT_EQ(car->GetHeading(), c.facing) << c.what;
            EXPECT_EQ(car->Trail()[1].y, y + 1) << c.what;
            EXPECT_FALSE(car->HasNoRouteNotice()) << c.what;
        } else {
            // Laid on the new way, facing along it: its tail behind it to
            // the north.
            const WaypointList* route = car->GetRoute();
            ASSERT_NE(route, nullptr) << c.what;
            ASSERT_LT(car->GetRoutePosition(), route->Count()) << c.what;
            EXPECT_EQ(route->Get(car->GetRoutePosition()).x, uint32_t(x)) << c.what;
            EXPECT_EQ(route->Get(car->GetRoutePosition()).y, uint32_t(y)) << c.what;
            EXPECT_EQ(car->GetHeading(), kSouth) << c.what;
            EXPECT_EQ(car->Trail()[1].x, x) << c.what;
            EXPECT_EQ(car->Trail()[1].y, y - 1) << c.what;
            if (!c.southLaneHeld) {
                EXPECT_EQ(GetLaneHolder(0, x, y, laneSouth), car->GetId()) << c.what;
            }
        }
        for (uint32_t lane = 0; lane < 2; ++lane)
            if (GetLaneHolder(0, x, y, lane) == other->GetId())
                SetLaneHolder(0, x, y, lane, 0);
    }
}

TEST_F(PlaceOnTrackTest, ARoadVehicleLaidOnItsWayWhereItStandsDrivesOnToItsNextStop) {
    LayoutTile pa, pb;
    Vehicle* car = RoadLine(pa, pb);
    ASSERT_NE(car, nullptr);
    // Out on the road facing back to its stop, without a way.
    ASSERT_TRUE(car->PlaceOnTrack(pa.x, pa.y + 3, kNorth));
    car->SetRoute(nullptr);
    car->SetState(kStateBlockedOnTrack);
    bool arrived = false;
    for (uint32_t t = car->GetWakeTime(); t <= 60000 && !arrived; t += 100) {
        UpdateMovingObjects(t);
        int32_t x = 0, y = 0;
        car->GetHeadPosition(x, y);
        // It turns round and never drives back into its old stop.
        ASSERT_FALSE(x == pa.x && y < pa.y + 3) << "at " << t;
        arrived = x == pb.x && y == pb.y &&
                  (car->GetState() == kStateUnloading || car->GetState() == kStateLoading);
    }
    EXPECT_TRUE(arrived);
    EXPECT_EQ(car->GetCurrentStop(), 1u);
}

TEST_F(PlaceOnTrackTest, ATrainWithoutAWayIsLaidAlongItsNewWayWhereItStands) {
    Station* a = nullptr;
    Station* b = nullptr;
    ASSERT_TRUE(TwoStations(1, a, b));
    LayoutTile pa, pb;
    ASSERT_TRUE(a->GetLoadPoint(1, pa) && b->GetLoadPoint(1, pb));
    ASSERT_LT(pa.y + 5, 30);
    CreateRoutePlanners();
    RouteNetwork net;
    net.Path(1, {{uint32_t(pa.x), uint32_t(pa.y)},
                 {uint32_t(pa.x), 30},
                 {uint32_t(pb.x), 30},
                 {uint32_t(pb.x), uint32_t(pb.y)}});
    ASSERT_TRUE(LayTestTrack(net));
    PlaceTestStations({a, b});
    RebuildRoutePlannerGraph(1);
    Vehicle* train = Placed(1, a, b);
    ASSERT_NE(train, nullptr);
    // Out on the track south of its platform, facing back to it.
    const int32_t x = pa.x, y = pa.y + 4;
    train->ReleaseReservations();
    ASSERT_TRUE(train->PlaceOnTrack(x, y, kNorth));
    train->SetRoute(nullptr);
    train->SetState(kStateBlockedOnTrack);
    ASSERT_TRUE(train->PlanRouteToNextStop(false));
    int32_t hx = 0, hy = 0;
    train->GetHeadPosition(hx, hy);
    EXPECT_EQ(hx, x);
    EXPECT_EQ(hy, y);
    // Facing along the way south, its trail behind it to the north.
    EXPECT_EQ(train->GetHeading(), kSouth);
    const uint32_t length = train->GetOccupiedLength();
    for (uint32_t i = 0; i < Vehicle::kTrail; ++i) {
        const int32_t back = int32_t(std::min(i, length - 1));
        EXPECT_EQ(train->Trail()[i].x, x) << i;
        EXPECT_EQ(train->Trail()[i].y, y - back) << i;
    }
    const WaypointList* route = train->GetRoute();
    ASSERT_NE(route, nullptr);
    ASSERT_LT(train->GetRoutePosition(), route->Count());
    EXPECT_EQ(route->Get(train->GetRoutePosition()).y, uint32_t(y));
}

} // namespace

// Track taken up ahead of a running train ends its way there: the train
// does not run on over the bare ground but waits before it.
TEST_F(PlaceOnTrackTest, ATrainWaitsBeforeTrackTakenUpAheadOfIt) {
    Station* sa = nullptr;
    Station* sb = nullptr;
    ASSERT_TRUE(TwoStations(1, sa, sb));
    Vehicle* train = Placed(1, sa, sb);
    ASSERT_NE(train, nullptr);
    ASSERT_TRUE(LayTrackAlongRow40());
    train->ReleaseReservations();
    ASSERT_TRUE(train->PlaceOnTrack(20, 40, kEast));
    train->SetRoute(Way({{20, 40}, {30, 40}}));
    train->SetRoutePosition(0);
    train->SetState(kStateMoving);
    EXPECT_TRUE(train->CanAdvanceTo(21, 40, kEast));
    WorldMap& map = GetWorldMap();
    map.SetTrackDirections(21, 40, 0);
    map.SetRouteKind(21, 40, 0);
    ASSERT_FALSE(map.HasTrack(21, 40));
    EXPECT_FALSE(train->CanAdvanceTo(21, 40, kEast));
}

// Where trains watch for each other, a train does not move onto a tile
// another train holds, unless both only share a special-track piece on
// different paths; a train found ahead on the way is judged the same way
// whatever the setting.
TEST_F(PlaceOnTrackTest, TrainsMeetingOnATileWaitOrPassByTheSettingAndThePieceTheyShare) {
    Station* sa = nullptr;
    Station* sb = nullptr;
    ASSERT_TRUE(TwoStations(1, sa, sb));
    Vehicle* train = Placed(1, sa, sb);
    Vehicle* other = Placed(1, sb, sa);
    ASSERT_TRUE(train && other);
    ASSERT_TRUE(LayTrackAlongRow40());
    InstallSpecialTracks();
    // A plain one-tile piece and a switch, away from the line: the rule
    // reads only which piece each train holds.
    constexpr uint8_t kPlainPiece = 46, kSwitchPiece = 47;
    for (uint8_t type : {kPlainPiece, kSwitchPiece}) {
        SpecialTracksRow* row = SpecialTracksTable::GetOrCreateRow(type);
        row->AreaDescription.Resize(1, 1);
        row->AreaDescription.SetCell(0, 0, 2.0f);
        row->PathTable.Resize(2, 1);
        row->PathTable.SetCell(0, 0, 0.0f);
        row->PathTable.SetCell(1, 0, 0.0f);
        row->IsSwitch = type == kSwitchPiece ? 1 : 0;
    }
    SpecialTrack* plain = CreateSpecialTrack(50, 50, 0, kPlainPiece, 1, 0);
    SpecialTrack* plain2 = CreateSpecialTrack(52, 50, 0, kPlainPiece, 1, 0);
    SpecialTrack* sw = CreateSpecialTrack(54, 50, 0, kSwitchPiece, 1, 0);
    ASSERT_TRUE(plain && plain2 && sw);
    enum Piece { kNone, kPlain, kPlain2, kSwitch };
    auto id = [&](Piece p) {
        return p == kPlain ? plain->GetId() : p == kPlain2 ? plain2->GetId() : p == kSwitch ? sw->GetId() : 0;
    };
    struct Case {
        const char* what;
        uint8_t conflicts;
        bool wayAhead; // the train has a way on east, so its look-ahead sees the other
        Piece own, others;
        uint32_t otherFacing;
        bool moves;
    };
    const Case cases[] = {
        {"setting off: the train passes the other", 0, false, kNone, kNone, kEast, true},
        {"setting on, plain track: it waits", 1, false, kNone, kNone, kEast, false},
        {"setting on, on the same plain piece: it waits", 1, false, kPlain, kPlain, kEast, false},
        {"setting on, on different pieces: it passes", 1, false, kPlain, kPlain2, kEast, true},
        {"setting on, a switch run over the same way: it waits", 1, false, kSwitch, kSwitch, kEast, false},
        {"setting on, a switch run over the other way: it passes", 1, false, kSwitch, kSwitch, kWest, true},
        {"look-ahead, plain track: it waits", 0, true, kNone, kNone, kEast, false},
        {"look-ahead, the same plain piece: it waits", 0, true, kPlain, kPlain, kEast, false},
        {"look-ahead, a switch run over the other way: it passes", 0, true, kSwitch, kSwitch, kWest, true},
        {"look-ahead, setting on, different pieces: it passes", 1, true, kPlain, kPlain2, kEast, true},
    };
    for (const Case& c : cases) {
        GetUiState().TrainConflicts = c.conflicts;
        train->ReleaseReservations();
        other->ReleaseReservations();
        ASSERT_TRUE(other->PlaceOnTrack(21, 40, c.otherFacing)) << c.what;
        ASSERT_TRUE(train->PlaceOnTrack(20, 40, kEast)) << c.what;
        train->SetRoute(c.wayAhead ? Way({{20, 40}, {30, 40}}) : nullptr);
        train->SetRoutePosition(0);
        train->SetTrailObject(0, id(c.own));
        other->SetTrailObject(0, id(c.others));
        train->SetState(kStateMoving);
        other->SetState(kStateMoving);
        EXPECT_EQ(train->CanAdvanceTo(21, 40, kEast), c.moves) << c.what;
        if (!c.moves) {
            EXPECT_EQ(train->GetBlockerId(), other->GetId()) << c.what;
        }
    }
}

TEST_F(PlaceOnTrackTest, ATrainLaidAgainAtItsPlatformHoldsTheSignalInFrontWhereTrainsWatchForEachOther) {
    Station* a = nullptr;
    Station* b = nullptr;
    ASSERT_TRUE(TwoStations(1, a, b));
    Vehicle* train = Placed(1, a, b);
    ASSERT_NE(train, nullptr);
    LayoutRect rect;
    ASSERT_TRUE(a->GetLoadAreaRect(1, rect));
    // The head at the platform's far end, facing out along its long side.
    const bool across = rect.w > rect.h;
    const int32_t hx = across ? rect.x + rect.w - 1 : rect.x, hy = across ? rect.y : rect.y + rect.h - 1;
    const uint32_t facing = across ? kEast : kSouth;
    const int32_t fx = across ? hx + 1 : hx, fy = across ? hy : hy + 1;
    RouteNetwork net;
    net.Path(
        1, {{uint32_t(fx), uint32_t(fy)}, {uint32_t(across ? fx + 3 : fx), uint32_t(across ? fy : fy + 3)}});
    ASSERT_TRUE(LayTestTrack(net));
    // Held against trains coming the other way.
    const uint32_t against = across ? 3 : 0, along = across ? 1 : 2;
    // Laid there first, the train takes its platform's block whatever the
    // setting; laid again while it keeps that hold, only the setting makes
    // it hold the signal now in front of it.
    {
        GetUiState().TrainConflicts = 0;
        Signal* signal = CreateSignal(uint32_t(fx), uint32_t(fy), 0);
        ASSERT_NE(signal, nullptr);
        const uint32_t sid = signal->id;
        train->PlaceAtPlatform(hx, hy, facing);
        EXPECT_NE(signal->directions[against].blocked, 0);
        DeleteSignal(sid);
    }
    for (const SignalHoldCase& c : kSignalHoldCases) {
        Signal* signal = CreateSignal(uint32_t(fx), uint32_t(fy), 0);
        ASSERT_NE(signal, nullptr) << c.what;
        signal->preview = c.preview ? 1 : 0;
        const uint32_t sid = signal->id;
        GetUiState().TrainConflicts = c.conflicts;
        train->PlaceAtPlatform(hx, hy, facing);
        EXPECT_EQ(signal->directions[against].blocked != 0, c.held) << c.what;
        EXPECT_EQ(signal->directions[along].blocked, 0) << c.what;
        DeleteSignal(sid);
    }
}

namespace {

// Two ships meeting on open water pass each other, whichever way each is
// bound; only a broken ship holds the other back. A ship that is passing
// already is passed as it is; any other is set passing (waiting to, when
// it stands) and so is the ship that comes.
TEST_F(PlaceOnTrackTest, ShipsMeetingOnTheWaterPassEachOther) {
    constexpr int32_t kPassingShip = 976;
    TestVehicleType(kPassingShip, "Passing ship", 2, 1);
    struct Case {
        const char* what;
        uint32_t otherFacing;
        int32_t otherState;
        bool moves;
        int32_t otherAfter;
        int32_t after; // the coming ship's state
    };
    const Case cases[] = {
        {"meeting a moving ship", kEast, kStateMoving, true, kStatePassing, kStatePassing},
        {"meeting a ship that waits", kEast, kStateBlockedOnTrack, true, kStateWaitsPassing, kStatePassing},
        {"meeting a ship already passing", kEast, kStatePassing, true, kStatePassing, kStateMoving},
        {"meeting a ship waiting to pass", kEast, kStateWaitsPassing, true, kStateWaitsPassing, kStateMoving},
        {"meeting a ship standing in a harbour bay", kEast, kStateReadyToGo, true, kStateWaitsPassing,
         kStatePassing},
        {"meeting a broken ship", kEast, kStateBroken, false, kStateBroken, kStateMoving},
        {"behind a ship bound the same way", kWest, kStateMoving, true, kStatePassing, kStatePassing},
        {"behind a standing ship bound the same way", kWest, kStateBlockedOnTrack, true, kStateWaitsPassing,
         kStatePassing},
    };
    for (const Case& c : cases) {
        Vehicle* ship = NewTestVehicle(kPassingShip, 0);
        Vehicle* other = NewTestVehicle(kPassingShip, 0);
        ASSERT_TRUE(ship && other) << c.what;
        // The ship at (21, 30) bound west; the other at (20, 30).
        ship->SetHead(22, 30);
        ship->SetHead(21, 30);
        other->SetHead(c.otherFacing == kEast ? 19 : 21, 30);
        other->SetHead(20, 30);
        ship->SetState(kStateMoving);
        other->SetState(c.otherState);
        for (Vehicle* v : {ship, other}) {
            v->SetOccupiedLength(1);
            v->ClaimLanes();
        }
        EXPECT_EQ(ship->CanAdvanceTo(20, 30, kWest), c.moves) << c.what;
        EXPECT_EQ(ship->GetBlockerId(), c.moves ? 0u : other->GetId()) << c.what;
        EXPECT_EQ(ship->GetState(), c.after) << c.what;
        EXPECT_EQ(other->GetState(), c.otherAfter) << c.what;
        for (Vehicle* v : {ship, other}) {
            v->ReleaseReservations();
            DeleteMapObject(v->GetId());
        }
    }
}

} // namespace

namespace {

// A bus and a town's car on one road see each other: the car waits behind
// the bus, and the bus behind the car, each with the other as its blocker;
// a car coming the other way is passed.
TEST_F(PlaceOnTrackTest, BusesAndTownCarsWaitBehindEachOther) {
    constexpr int32_t kCarBus = 977;
    TestVehicleType(kCarBus, "Road bus", 0, 1);
    const uint32_t region = CurrentRegion();
    CurrentRegion() = 1;
    PrivateCarRow* type = PrivateCarTable::GetOrCreateRow(0);
    const PrivateCarRow kept = *type;
    type->ConnectionType = kPrivateCarConnectionType;
    type->RegionCode = 1;
    type->YearOfIntroduction = 0;
    type->YearOfDiscard = 100000;
    type->TravelTimeMsPerSquare = 400;
    WorldMap& map = GetWorldMap();
    for (uint32_t x = 5; x <= 15; ++x)
        map.PlaceTownRoad(x, 10, x == 5 ? 2 : x == 15 ? 8 : 10);
    ASSERT_TRUE(BeginPrivateCarPass(CurrentWorld(), CurrentGameTimeMs() + 1000000));
    auto carFacing = [](int32_t x, uint8_t direction) {
        return TurnedToHeading(SpawnPrivateCar(1, x, 10), direction);
    };
    Vehicle* bus = NewTestVehicle(kCarBus, 0);
    ASSERT_NE(bus, nullptr);
    // The bus at (9, 10) bound east.
    bus->SetHead(8, 10);
    bus->SetHead(9, 10);
    bus->SetState(kStateMoving);
    bus->SetOccupiedLength(1);
    bus->ClaimLanes();
    bus->SetRoute(Way({{9, 10}, {15, 10}}));
    bus->SetRoutePosition(1);

    // A car behind the bus, bound east, stays behind it.
    PrivateCar* behind = carFacing(8, kEast);
    ASSERT_NE(behind, nullptr);
    behind->Step();
    EXPECT_EQ(behind->GetX(), 8);
    EXPECT_EQ(behind->GetBlockerId(), bus->GetId());
    DeleteMapObject(behind->GetId());

    // A car in a cycle of waiting with the bus is taken off the road by the
    // deadlock resolution, and the bus tries its step again at once.
    PrivateCar* caught = carFacing(8, kEast);
    ASSERT_NE(caught, nullptr);
    caught->Step();
    ASSERT_EQ(caught->GetBlockerId(), bus->GetId());
    const ObjectHandle caughtId = caught->GetId();
    const uint32_t cars = PrivateCarCount(1);
    bus->SetBlocker(caughtId);
    ResolveDeadlocks();
    EXPECT_EQ(GetMovingObject(caughtId), nullptr);
    EXPECT_EQ(PrivateCarCount(1), cars - 1);
    EXPECT_NE(bus->GetBlockerId(), caughtId) << "the bus took its step, no longer held by the car";
    bus->ReleaseReservations();
    bus->SetHead(8, 10);
    bus->SetHead(9, 10);
    bus->ClaimLanes();
    bus->SetRoutePosition(1);

    // A car ahead of the bus, bound east, holds the bus back; one coming
    // the other way is passed.
    struct Case {
        const char* what;
        uint8_t facing;
        bool busMoves;
    };
    for (const Case& c : {Case{"a car ahead bound the same way", uint8_t(kEast), false},
                          Case{"a car coming the other way", uint8_t(kWest), true}}) {
        PrivateCar* car = carFacing(10, c.facing);
        ASSERT_NE(car, nullptr) << c.what;
        EXPECT_EQ(bus->CanAdvanceTo(10, 10, kEast), c.busMoves) << c.what;
        EXPECT_EQ(bus->GetBlockerId(), c.busMoves ? 0u : car->GetId()) << c.what;
        DeleteMapObject(car->GetId());
    }
    bus->ReleaseReservations();
    *type = kept;
    CurrentRegion() = region;
}

} // namespace
