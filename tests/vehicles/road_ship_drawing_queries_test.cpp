// What the drawing asks of road vehicles and ships: their sort rectangles
// (the road twin of the rail rule and the ship's strip as wide as its
// scaled length), the headings of a road vehicle through a turn and of a
// ship on its way and turning, and the screen offsets of a road vehicle's
// lane and of a ship.
#include "data/generated/vehicle_tables.h"
#include "platform/clock.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "transport/waypoint_list.h"
#include "vehicles/vehicle.h"
#include "world/game_clock.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

// The constants row the tests retune, put back afterwards.
struct DrawConstantsKept {
    DrawConstantsKept() : kept(*VehicleConstantsTable::GetOrCreateRow(0)) {}
    ~DrawConstantsKept() { *VehicleConstantsTable::GetOrCreateRow(0) = kept; }
    DrawConstantsKept(const DrawConstantsKept&) = delete;
    DrawConstantsKept& operator=(const DrawConstantsKept&) = delete;
    VehicleConstantsRow kept;
};

// A vehicle whose trail runs from (10, 21) north to (10, 20), then east to
// (12, 20), its head.
void LayBend(Vehicle& v) {
    v.Init(0, -1, 0);
    for (const auto [x, y] : {std::array{10, 21}, {10, 20}, {11, 20}, {12, 20}})
        v.SetHead(x, y);
}

// The road twin interpolates only inside 0 to 1 (both coordinates then
// stay on trail point k; the rail rule keeps following x) and is n, not
// n + 1, quarters deep. An aircraft sorts by the moving objects' own
// strip: the rail rule's points, n quarters deep.
TEST(RoadShipDrawingQueriesTest, RoadAndAirSortRectanglesAgainstTheRailTwin) {
    Vehicle v;
    LayBend(v);
    struct Case {
        const char* what;
        uint32_t k;
        float p;
        uint32_t direction;
        int32_t n;
        QuarterRect road, rail, air;
    };
    const Case cases[] = {
        {"halfway east", 0, 0.5f, 2, 4, {46, 82, 50, 83}, {46, 82, 51, 83}, {46, 82, 50, 83}},
        {"just leaving, east", 0, 0.0f, 2, 4, {44, 82, 48, 83}, {44, 82, 49, 83}, {44, 82, 48, 83}},
        {"arrived, west", 0, 1.0f, 8, 2, {48, 81, 50, 82}, {48, 81, 51, 82}, {48, 81, 50, 82}},
        {"past the step, east", 0, 1.5f, 2, 4, {48, 82, 52, 83}, {50, 82, 55, 83}, {50, 82, 54, 83}},
        {"before the step, east", 0, -0.5f, 2, 4, {48, 82, 52, 83}, {42, 82, 47, 83}, {42, 82, 46, 83}},
        {"a quarter north", 2, 0.25f, 1, 2, {42, 83, 43, 85}, {42, 83, 43, 86}, {42, 83, 43, 85}},
        {"before the step, south", 2, -0.25f, 4, 2, {41, 80, 42, 82}, {41, 80, 42, 83}, {41, 80, 42, 82}},
        {"no single direction: one quarter",
         0,
         0.5f,
         3,
         4,
         {46, 80, 47, 81},
         {46, 80, 47, 81},
         {46, 80, 47, 81}},
        {"beyond the trail: on its last point", 500, 0.5f, 1, 2, {2, 0, 3, 2}, {2, 0, 3, 3}, {2, 0, 3, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v.GetRoadSortRect(c.k, c.p, c.direction, c.n), c.road) << c.what;
        EXPECT_EQ(v.GetCarSortRect(c.k, c.p, c.direction, c.n), c.rail) << c.what;
        EXPECT_EQ(v.GetAirSortRect(c.k, c.p, c.direction, c.n), c.air) << c.what;
    }
}

// A quarter turn is spread over the curve tile: an eighth before its
// middle, an eighth after it; the way ahead of the head is its heading
// byte, and at the trail's end the step ahead names the heading.
TEST(RoadShipDrawingQueriesTest, RoadHeadingTurnsOverTheCurveTile) {
    struct Case {
        const char* what;
        uint32_t k;
        float p;
        uint8_t headingByte;
        float heading;
    };
    // East along y 21 from x 9 to 11, then north to the head at (11, 20).
    const Case cases[] = {
        {"on the straight before the bend", 1, 0.25f, 1, 0.25f},
        {"past the middle of the tile before the bend", 1, 0.75f, 1, 0.1875f},
        {"before the middle of the bend", 0, 0.25f, 1, 0.0625f},
        {"out of the bend, on north", 0, 0.75f, 1, 0.0f},
        {"turning west after north", 0, 0.75f, 8, 0.9375f},
        {"no heading byte: straight on", 0, 0.75f, 0, 0.0f},
        {"at the trail's end: the step ahead", 3, 0.5f, 1, 0.25f},
    };
    for (const Case& c : cases) {
        Vehicle v;
        v.Init(0, -1, 0);
        for (const auto [x, y] : {std::array{9, 21}, {10, 21}, {11, 21}, {11, 20}})
            v.SetHead(x, y);
        v.SetHeading(c.headingByte);
        EXPECT_FLOAT_EQ(v.GetRoadHeading(c.p, c.k), c.heading) << c.what;
    }
}

// A ship's strip lies across its way, 2 n ShipScaleFactor / L quarters to
// either side of its point along the way (each end cut to an integer).
TEST(RoadShipDrawingQueriesTest, ShipSortRectangleIsAsWideAsTheScaledShip) {
    DrawConstantsKept constants;
    VehicleConstantsRow* row = VehicleConstantsTable::GetOrCreateRow(0);
    row->VehicleFieldDivisor = 16;
    struct Case {
        const char* what;
        TrailPoint a, b;
        float p;
        uint32_t direction;
        int32_t n;
        float scale;
        QuarterRect expected;
    };
    const Case cases[] = {
        {"halfway north", {10, 20}, {10, 19}, 0.5f, 1, 16, 1.0f, {40, 76, 42, 80}},
        {"a quarter south", {10, 19}, {10, 20}, 0.25f, 4, 16, 1.0f, {40, 76, 42, 80}},
        {"halfway east", {10, 20}, {11, 20}, 0.5f, 2, 16, 1.0f, {41, 80, 45, 82}},
        {"just leaving, west", {11, 20}, {10, 20}, 0.0f, 8, 16, 1.0f, {43, 80, 47, 82}},
        {"past the step, east", {10, 20}, {11, 20}, 1.5f, 2, 16, 1.0f, {45, 80, 49, 82}},
        {"a width cut to whole quarters", {10, 20}, {10, 19}, 0.5f, 1, 8, 1.5f, {40, 76, 42, 79}},
        {"a diagonal: the quarters of the tile", {10, 20}, {11, 19}, 0.5f, 3, 16, 1.0f, {44, 76, 46, 78}},
        {"no scale set: drawn and sorted unscaled", {10, 20}, {11, 20}, 0.5f, 2, 16, 0.0f, {41, 80, 45, 82}},
    };
    for (const Case& c : cases) {
        row->ShipScaleFactor = c.scale;
        EXPECT_EQ(Vehicle::GetShipSortRect(c.a, c.b, c.b, c.p, c.direction, c.n), c.expected) << c.what;
    }
}

constexpr int32_t kPlainShip = 944, kShipWithCars = 945;

struct ShipHeadingTest : VehicleGameTest {
    ShipHeadingTest() {
        TestVehicleType(kPlainShip, "Plain ship", 2, 1)->LoadShownAsCars = 0;
        TestVehicleType(kShipWithCars, "Barge train", 2, 1)->LoadShownAsCars = 1;
        GetGameClock()->SetSpeed(1.0f);
    }
    // The ship between its last two wake-ups, at `share` of the step (the
    // clock moved on that far); past 1 the clock is beyond the next one.
    static void StepAt(Vehicle& v, float share) {
        v.WakeNow();
        v.ScheduleStep(1000);
        plat::Clock::Advance(uint32_t(share * 1000.0f));
        GetGameClock()->GetTime();
    }
};

// A ship without cars keeps the side it last moved to; turning, it swings
// from the direction it came in by: a quarter towards the side the route
// value names (right while it is kept, left when it changes), or half a
// turn about where it goes on the way it came; the heading stays within
// one turn.
TEST_F(ShipHeadingTest, AShipWithoutCarsSwingsAboutItsMiddle) {
    struct Case {
        const char* what;
        int32_t state;
        std::array<std::array<int32_t, 2>, 3> trail; // tail to head
        uint32_t value;                              // the route value at the position
        float share;
        float heading;
    };
    // The entry before the route position has the value 7.
    const Case cases[] = {
        {"moving: the side it last moved to", kStateMoving, {{{10, 12}, {11, 12}, {11, 13}}}, 7, 0.5f, 0.75f},
        {"east into south, value kept", kStateTurning, {{{10, 12}, {11, 12}, {11, 13}}}, 7, 0.5f, 0.375f},
        {"east into north, value kept", kStateTurning, {{{10, 12}, {11, 12}, {11, 11}}}, 7, 0.5f, 0.125f},
        {"north into west, value kept", kStateTurning, {{{11, 13}, {11, 12}, {10, 12}}}, 7, 0.5f, 0.875f},
        {"east into north, value changed", kStateTurning, {{{10, 12}, {11, 12}, {11, 11}}}, 8, 0.5f, 0.375f},
        {"about, east on", kStateTurning, {{{10, 12}, {11, 12}, {12, 12}}}, 8, 0.5f, 0.5f},
        {"about, west on, past a full turn",
         kStateTurning,
         {{{12, 12}, {11, 12}, {10, 12}}},
         8,
         0.75f,
         0.125f},
        {"past its next wake-up: the whole swing",
         kStateTurning,
         {{{10, 12}, {11, 12}, {11, 13}}},
         7,
         1.5f,
         0.5f},
        {"at its wake-up: the swing's start",
         kStateTurning,
         {{{10, 12}, {11, 12}, {11, 13}}},
         7,
         0.0f,
         0.25f},
    };
    for (const Case& c : cases) {
        Vehicle* v = NewTestVehicle(kPlainShip, 0);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(v->IsShipWithoutCars());
        for (const auto [x, y] : c.trail)
            v->SetHead(x, y);
        v->SetOccupiedLength(3);
        v->SetSideHeading(8);
        v->SetHeading(4);
        auto route = std::make_unique<WaypointList>();
        route->Add(10, 12);
        route->Add(11, 12);
        route->SetValue(0, 7);
        v->SetRoute(std::move(route));
        v->SetRoutePosition(1);
        v->SetRouteValue(c.value);
        v->SetState(c.state);
        StepAt(*v, c.share);
        EXPECT_FLOAT_EQ(v->GetShipHeading(0), c.heading) << c.what;
        DeleteMapObject(v->GetId());
    }
}

// A ship that shows cars turns with its trail as a train's car does, by
// the ship's headings (the diagonals between the sides), the fraction of
// its step standing in for the car's; standing, it is drawn at the step's
// end.
TEST_F(ShipHeadingTest, AShipWithCarsTurnsWithItsTrail) {
    struct Case {
        const char* what;
        int32_t state;
        std::array<std::array<int32_t, 2>, 3> trail; // tail to head
        uint8_t heading;                             // the way ahead of the head
        float share;
        float expected;
    };
    const Case cases[] = {
        {"straight east", kStateMoving, {{{10, 12}, {11, 12}, {12, 12}}}, 2, 0.25f, 0.25f},
        {"before the middle: straight", kStateMoving, {{{10, 12}, {11, 12}, {12, 12}}}, 4, 0.25f, 0.25f},
        {"past the middle, turning south", kStateMoving, {{{10, 12}, {11, 12}, {12, 12}}}, 4, 0.75f, 0.3125f},
        {"past the middle, turning north", kStateMoving, {{{10, 12}, {11, 12}, {12, 12}}}, 1, 0.75f, 0.1875f},
        {"north, turning west", kStatePassing, {{{11, 14}, {11, 13}, {11, 12}}}, 8, 0.75f, 0.9375f},
        {"out of a turn, before the middle",
         kStateMoving,
         {{{10, 12}, {11, 12}, {11, 13}}},
         4,
         0.25f,
         0.4375f},
        {"standing: at the step's end", kStateReadyToGo, {{{10, 12}, {11, 12}, {12, 12}}}, 4, 0.25f, 0.375f},
        {"along a diagonal", kStateMoving, {{{10, 14}, {11, 13}, {12, 12}}}, 3, 0.5f, 0.125f},
    };
    for (const Case& c : cases) {
        Vehicle* v = NewTestVehicle(kShipWithCars, 0);
        ASSERT_NE(v, nullptr);
        ASSERT_FALSE(v->IsShipWithoutCars());
        for (const auto [x, y] : c.trail)
            v->SetHead(x, y);
        v->SetHeading(c.heading);
        v->SetState(c.state);
        StepAt(*v, c.share);
        EXPECT_FLOAT_EQ(v->GetShipHeading(0), c.expected) << c.what;
        DeleteMapObject(v->GetId());
    }
}

constexpr int32_t kOffsetBus = 941, kOffsetShip = 942, kOffsetPlane = 943;

struct DrawOffsetTest : VehicleGameTest {
    DrawOffsetTest() {
        TestVehicleType(kOffsetBus, "Offset bus", 0, 1);
        TestVehicleType(kOffsetShip, "Offset ship", 2, 1);
        TestVehicleType(kOffsetPlane, "Offset plane", 3, 14);
        VehicleConstantsRow* row = VehicleConstantsTable::GetOrCreateRow(0);
        row->RoadDispX.Resize(4, 4);
        row->RoadDispY.Resize(4, 4);
        // Row: the arrival's direction; column: the leaving one.
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c) {
                row->RoadDispX.SetCell(c, r, float(10 * (r + 1) + c));
                row->RoadDispY.SetCell(c, r, -float(10 * (r + 1) + c));
            }
    }
    DrawConstantsKept constants;
};

// A road vehicle takes the lane of the directions its route has on the
// tile its trail tile heads for, whatever the masks it is given; without
// a route it keeps them. Asked for the other way's lane it takes that of
// one coming through the tile the other way. Ships sit by a fixed offset,
// higher along y; aircraft by none. All scaled by the zoom and cut to
// integers.
TEST_F(DrawOffsetTest, LanesFromTheRouteAndTheShipsOffset) {
    // North from (10, 20) to (10, 12), then east to (14, 12); the bus has
    // turned the corner and heads for the route's last entry.
    auto route = std::make_unique<WaypointList>();
    route->Add(10, 20);
    route->Add(10, 12);
    route->Add(14, 12);
    route->ComputeDirections();
    Vehicle* bus = NewTestVehicle(kOffsetBus, 0);
    Vehicle* plainBus = NewTestVehicle(kOffsetBus, 0);
    Vehicle* ship = NewTestVehicle(kOffsetShip, 0);
    Vehicle* plane = NewTestVehicle(kOffsetPlane, 0);
    ASSERT_TRUE(bus && plainBus && ship && plane);
    for (Vehicle* v : {bus, plainBus, ship, plane})
        for (const auto [x, y] : {std::array{10, 14}, {10, 13}, {10, 12}, {11, 12}})
            v->SetHead(x, y);
    bus->SetRoute(std::move(route));
    bus->SetRoutePosition(2);
    struct Case {
        const char* what;
        const Vehicle* v;
        uint32_t k;
        int32_t x, y;
        uint32_t a, b;
        float zoom;
        int32_t dx, dy;
        bool otherWay = false;
    };
    const Case cases[] = {
        {"the corner: north into east", bus, 1, 10, 12, 8, 8, 1.0f, 11, -11},
        {"the corner at double zoom", bus, 1, 10, 12, 8, 8, 2.0f, 22, -22},
        {"along the way east", bus, 0, 11, 12, 1, 1, 1.0f, 21, -21},
        {"along the way north, at half zoom", bus, 2, 10, 13, 2, 2, 0.5f, 5, -5},
        {"no route: the masks given", plainBus, 0, 11, 12, 4, 8, 1.0f, 33, -33},
        {"the other way round the corner: west into south", bus, 1, 10, 12, 8, 8, 1.0f, 42, -42, true},
        {"no route, the other way: east into north", plainBus, 0, 11, 12, 4, 8, 1.0f, 20, -20, true},
        {"a ship asked for the other way", ship, 0, 11, 12, 1, 1, 1.0f, 16, -16, true},
        {"a ship arriving along y", ship, 0, 11, 12, 1, 1, 1.0f, 16, -16},
        {"a ship arriving along x", ship, 0, 11, 12, 2, 2, 1.0f, 16, -8},
        {"a ship at three quarters zoom", ship, 0, 11, 12, 8, 8, 0.75f, 12, -6},
        {"an aircraft: none", plane, 0, 11, 12, 2, 2, 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t dx = -99, dy = -99;
        c.v->GetDrawOffset(c.k, c.x, c.y, c.a, c.b, c.zoom, dx, dy, c.otherWay);
        EXPECT_EQ(dx, c.dx) << c.what;
        EXPECT_EQ(dy, c.dy) << c.what;
    }
}

// A bus without a route that holds a load area of the station it stands
// in takes its lane from the area's way out (layout route area + 63): the
// directions into and out of the tile on that way, not the masks given.
TEST_F(DrawOffsetTest, ABusInAStationSlotTakesTheLaneOfItsWayOut) {
    // The shipped layouts with ways out are the airports': the rule does
    // not ask what the station serves.
    Station* station = nullptr;
    WaypointList way;
    for (int32_t mode = 0; mode < 4 && way.Count() == 0; ++mode) {
        station = TestStationOf(mode, 20, 20);
        if (station && !AppendLayoutRoute(station->GetKind(), 1 + 63, station->GetRotation(),
                                          station->GetOriginX(), station->GetOriginY(), way))
            DeleteMapObject(station->GetId());
    }
    ASSERT_NE(station, nullptr);
    PlaceTestStations({station});
    ASSERT_GE(way.Count(), 2u);
    const Waypoint& on = way.Get(1);
    ASSERT_EQ(StationAtTile(int32_t(on.x), int32_t(on.y)), station);
    const uint32_t arrival = way.Get(0).direction, leaving = on.direction;
    ASSERT_NE(StraightDirectionFromMask(arrival), 4u);
    ASSERT_NE(StraightDirectionFromMask(leaving), 4u);
    ASSERT_NE(leaving, OppositeDirectionMask(StraightDirectionFromMask(arrival)));
    // Masks that name another lane than the way's.
    const uint32_t given = OppositeDirectionMask(StraightDirectionFromMask(leaving));
    const int32_t expected =
        10 * int32_t(StraightDirectionFromMask(arrival) + 1) + int32_t(StraightDirectionFromMask(leaving));
    Vehicle* bus = NewTestVehicle(kOffsetBus, 0);
    ASSERT_NE(bus, nullptr);
    bus->SetHead(int32_t(on.x), int32_t(on.y));
    struct Case {
        const char* what;
        uint32_t slot;
        int32_t dx;
    };
    const int32_t givenLane =
        10 * int32_t(StraightDirectionFromMask(given) + 1) + int32_t(StraightDirectionFromMask(given));
    const Case cases[] = {
        {"holding area 1", 1, expected},
        {"holding no area: the masks given", 0, givenLane},
    };
    for (const Case& c : cases) {
        bus->SetReservedSlot(c.slot);
        int32_t dx = 0, dy = 0;
        bus->GetDrawOffset(0, int32_t(on.x), int32_t(on.y), given, given, 1.0f, dx, dy);
        EXPECT_EQ(dx, c.dx) << c.what;
        EXPECT_EQ(dy, -c.dx) << c.what;
    }
}

} // namespace
