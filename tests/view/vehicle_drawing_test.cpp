// The vehicle drawing's rules: the share of a step, headings on plain track
// and in curves, the rotation picture, when an engine smokes, the arcs of
// turns, special-track pieces and switches, and aircraft in the air.
#include "data/database.h"
#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "data/generated/tables.h"
#include "data/generated/vehicle_tables.h"
#include "data/value_table.h"
#include "engine/demo_scene.h"
#include "engine/draw_item.h"
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/quad_draw.h"
#include "engine/surfaces.h"
#include "engine/tiled_image.h"
#include "engine/view_hooks.h"
#include "engine/viewport.h"
#include "files/virtual_file_system.h"
#include "platform/file.h"
#include "tests/engine/null_engine.h"
#include "tests/shipped_data.h"
#include "tests/view/posed_town_car.h"
#include "tests/view/shipped_view_fixture.h"
#include "tests/view/sort_item.h"
#include "tests/world/world_fixture.h"
#include "transport/special_track.h"
#include "vehicles/aircraft_routes.h"
#include "vehicles/movers.h"
#include "vehicles/moving_object.h"
#include "vehicles/private_car.h"
#include "vehicles/schedule.h"
#include "vehicles/train_platform.h"
#include "vehicles/vehicle.h"
#include "view/map_view_state.h"
#include "view/mover_depth.h"
#include "view/object_drawing.h"
#include "view/text_queue.h"
#include "view/vehicle_drawing.h"
#include "world/bridge_span.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(VehicleDrawingTest, WakeFraction) {
    struct Case {
        uint32_t t, previous, next;
        float expected;
    };
    const Case cases[] = {
        {150, 100, 200, 0.5f},
        {300, 100, 200, 1.0f},      // late: at most 1
        {100, 100, 100, 1.0f},      // just woken: on the new tile
        {5, 0xFFFFFFF6u, 15, 0.6f}, // the clock wrapped between the wakes
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(WakeFraction(c.t, c.previous, c.next), c.expected) << c.t;
}

TEST(VehicleDrawingTest, CarHeadingOnStraightTrackAndInCurves) {
    struct Case {
        float p;
        uint32_t k, dPrev, dMid, dNext;
        uint8_t own;
        float expected;
    };
    const Case cases[] = {
        {0.3f, 1, 2, 2, 2, 0, 0.25f},    // straight east
        {0.75f, 1, 1, 1, 2, 0, 0.0625f}, // north turning east, past the tile's centre
        {0.25f, 1, 1, 2, 2, 0, 0.1875f}, // the eighth after the centre
        {0.75f, 1, 2, 2, 1, 0, 0.1875f}, // east turning north
        {0.75f, 1, 1, 1, 8, 0, 0.9375f}, // north turning west wraps below a whole turn
        {0.5f, 2, 0, 2, 2, 4, 0.5f},     // no direction behind: the vehicle's own
        {0.5f, 1, 3, 3, 3, 0, 0.125f},   // a diagonal step keeps its heading
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CarHeading(c.p, c.k, c.dPrev, c.dMid, c.dNext, c.own), c.expected)
            << c.p << " " << c.dPrev << c.dMid << c.dNext;
}

TEST(VehicleDrawingTest, RotationPictures) {
    EXPECT_EQ(RotationIndex(0.0f, 8), 4); // north: the pictures start facing south
    EXPECT_EQ(RotationIndex(0.5f, 8), 0);
    EXPECT_EQ(RotationIndex(0.25f, 16), 12);
    EXPECT_EQ(RotationIndex(0.49f, 8), 0); // rounds to 8, which is 0
    EXPECT_EQ(RotationIndex(0.3f, 0), 0);
}

TEST(VehicleDrawingTest, CurveWithoutItsArcKeepsTheStraightPlace) {
    ValueTable t, m;
    float dx = 0, dy = 0;
    // Straight track, or tables that hold no arc for the turn.
    EXPECT_FALSE(CurveOffset(t, m, 1.0f, 2, 2, 0.5f, 1.0f, dx, dy));
    EXPECT_FALSE(CurveOffset(t, m, 1.0f, 1, 2, 0.5f, 1.0f, dx, dy));
    t.Resize(16, 4);
    m.Resize(8, 4);
    EXPECT_FALSE(CurveOffset(t, m, 0.0f, 1, 2, 0.5f, 1.0f, dx, dy)); // no path length
    // North into east: row 1 (east), group 0 (north); a quarter arc.
    t.SetCell(0, 1, 0.0f);
    t.SetCell(1, 1, 90.0f);
    t.SetCell(2, 1, 60.0f);
    t.SetCell(3, 1, 20.0f);
    m.SetCell(0, 1, 10.0f);
    m.SetCell(1, 1, -5.0f);
    ASSERT_TRUE(CurveOffset(t, m, 1.0f, 1, 2, 0.0f, 1.0f, dx, dy));
    EXPECT_NEAR(dx, 70.0f, 1e-3f);
    EXPECT_NEAR(dy, -5.0f, 1e-3f);
    ASSERT_TRUE(CurveOffset(t, m, 1.0f, 1, 2, 1.0f, 2.0f, dx, dy));
    EXPECT_NEAR(dx, 20.0f, 1e-3f);
    EXPECT_NEAR(dy, 30.0f, 1e-3f);
}

TEST(VehicleDrawingTest, WhenAnEngineSmokes) {
    SmokeInputs base;
    base.now = 1000;
    base.lastPuff = 800;
    base.tileTime = 1000; // direction 0: a puff every 250 ms
    base.moveMask = 2;
    struct Case {
        const char* what;
        uint32_t lastPuff, moveMask, random;
        float condition;
        int32_t kind;
        bool expected;
    };
    const Case cases[] = {
        {"too soon", 800, 2, 0, 100.0f, 0, false},
        {"due", 750, 2, 99, 100.0f, 0, true},
        {"kind 2 waits three quarters of a tile", 300, 2, 0, 100.0f, 2, false},
        {"kind 2 due", 250, 2, 0, 100.0f, 2, true},
        {"worn: p = 1, random 1 puffs", 0, 2, 1, 10.0f, 0, true},
        {"worn: random 2 does not", 0, 2, 2, 10.0f, 0, false},
        {"a condition below 0 counts as 0", 0, 2, 0, -5.0f, 0, true},
        {"no direction", 0, 0, 0, 100.0f, 0, false},
        {"two opposite bits", 0, 5, 0, 100.0f, 0, false},
    };
    for (const Case& c : cases) {
        SmokeInputs in = base;
        in.lastPuff = c.lastPuff;
        in.moveMask = c.moveMask;
        in.random = c.random;
        in.condition = c.condition;
        in.kind = c.kind;
        EXPECT_EQ(SmokeDue(in), c.expected) << c.what;
    }
    EXPECT_EQ(SmokeGrey(100.0f), 255u);
    EXPECT_EQ(SmokeGrey(50.0f), 64u);
    EXPECT_EQ(SmokeGrey(-3.0f), 0u);
    EXPECT_EQ(SmokeGrey(200.0f), 255u);
}

// The shipped arcs of turning road vehicles and of trains in plain-track
// curves run from the middle of the side a vehicle comes in by to the
// middle of the side it leaves by, at every zoom; straight on and turning
// about have no arc.
TEST(VehicleDrawingTest, ShippedTurnsRunFromSideToSide) {
    // The shipped tables are process-wide: later tests expect them empty.
    struct TablesReset {
        ~TablesReset() { ResetAllTables(); }
    } reset;
    Database db;
    ASSERT_TRUE(LoadShippedDatabase(db));
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    const SpecialTracksRow* plain = SpecialTracksTable::Find(7);
    ASSERT_NE(constants, nullptr);
    ASSERT_NE(plain, nullptr);
    // A side's middle relative to the tile's anchor: map steps (1, 0) and
    // (0, 1) are (60, 20) and (-60, 20) on the screen at zoom 1.
    struct Step {
        uint32_t mask;
        float mx, my;
    };
    const Step steps[] = {{1, 0, -1}, {2, 1, 0}, {4, 0, 1}, {8, -1, 0}};
    const auto side = [](const Step& st, float sign, float s, float& x, float& y) {
        x = sign * 0.5f * (st.mx - st.my) * 60.0f * s;
        y = sign * 0.5f * (st.mx + st.my) * 20.0f * s;
    };
    for (const float s : {1.0f, 0.5f}) {
        for (const Step& in : steps) {
            for (const Step& out : steps) {
                float dx = 0, dy = 0;
                const bool turns =
                    in.mask != out.mask && (in.mask | out.mask) != 5 && (in.mask | out.mask) != 10;
                EXPECT_EQ(RoadCurveOffset(constants->TruckCurveTable, in.mask, out.mask, 0.5f, s, dx, dy),
                          turns)
                    << in.mask << " to " << out.mask;
                EXPECT_EQ(CurveOffset(plain->TrainCurveTable, plain->CurveMiddlePoint, plain->PathLength,
                                      in.mask, out.mask, 0.5f, s, dx, dy),
                          turns)
                    << in.mask << " to " << out.mask;
                if (!turns)
                    continue;
                float ex = 0, ey = 0, xx = 0, xy = 0;
                side(in, -1.0f, s, ex, ey);
                side(out, 1.0f, s, xx, xy);
                for (const bool road : {true, false}) {
                    const auto at = [&](float u, float& x, float& y) {
                        if (road)
                            return RoadCurveOffset(constants->TruckCurveTable, in.mask, out.mask, u, s, x, y);
                        return CurveOffset(plain->TrainCurveTable, plain->CurveMiddlePoint, plain->PathLength,
                                           in.mask, out.mask, u, s, x, y);
                    };
                    const std::string what = std::string(road ? "road " : "rail ") + std::to_string(in.mask) +
                                             " to " + std::to_string(out.mask) + " at zoom " +
                                             std::to_string(s);
                    ASSERT_TRUE(at(0.0f, dx, dy)) << what;
                    EXPECT_NEAR(dx, ex, 0.5f) << what;
                    EXPECT_NEAR(dy, ey, 0.5f) << what;
                    ASSERT_TRUE(at(1.0f, dx, dy)) << what;
                    EXPECT_NEAR(dx, xx, 0.5f) << what;
                    EXPECT_NEAR(dy, xy, 0.5f) << what;
                    // Halfway it has cut the corner: off the chord between
                    // the two sides' middles, towards the tile's middle.
                    ASSERT_TRUE(at(0.5f, dx, dy)) << what;
                    const float cx = (ex + xx) / 2, cy = (ey + xy) / 2;
                    EXPECT_LT(std::hypot(dx, dy * 3.0f), std::hypot(cx, cy * 3.0f)) << what;
                }
            }
        }
    }
    // Tunnel portals have four ramp steps; the fifth row is a bridge's.
    EXPECT_GE(constants->RampHeightLevels.RowCount(), 5u);
    EXPECT_EQ(constants->RampRotationAngles.RowCount(), 4u);
    EXPECT_EQ(constants->RampHeightLevels.Cell(0, 4), 1.0f) << "a bridge lifts as high as its deck";
    SpecialTracksTable::Clear();
    VehicleConstantsTable::Clear();
}

// Ramps that rise by a quarter of a tile height a step to a deck a tile
// high, turned by 10 degrees on every ramp.
void SetRampConstants(VehicleConstantsRow& c) {
    c.RampHeightLevels.Resize(1, 5);
    c.RampRotationAngles.Resize(4, 4);
    const float levels[5] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (uint32_t k = 0; k < 5; ++k)
        c.RampHeightLevels.SetCell(0, k, levels[k]);
    for (uint32_t d = 0; d < 4; ++d)
        for (uint32_t k = 0; k < 4; ++k)
            c.RampRotationAngles.SetCell(k, d, 10.0f);
}

// A bridge along x on row 5: a ramp over tiles 3 and 4, the deck over 5
// to 7, a ramp over 8 and 9; and a tunnel along y under column 12: a
// portal over rows 2 to 5, its inside over 6 and 7, a portal over 8 to
// 11. The ramp steps rise by a quarter of a tile height. The bridge lies
// in the tiles' first object slot, the tunnel in their second.
class RampLiftTest : public WorldTest {
protected:
    void SetUp() override {
        ResetWorld(16, 16);
        SetRampConstants(*VehicleConstantsTable::GetOrCreateRow(0));
        RouteBuilderTable::GetOrCreateRow(30)->IsBridge = 1; // the bridge's deck and route
        RouteBuilderTable::GetOrCreateRow(31)->IsBridge = 2; // a tunnel route
        RouteBuilderTable::GetOrCreateRow(32);               // ramp graphics
        const int32_t along = int32_t(BridgeSpan::kOrientationAlongX);
        BridgeSpan* previous = nullptr;
        for (const auto [x0, x1, row] : {std::array{3, 4, 32}, std::array{5, 7, 30}, std::array{8, 9, 32}}) {
            BridgeSpan* span = CreateBridgeSpan(x0, 5, x1, 5, 30, 0);
            ASSERT_NE(span, nullptr);
            span->SetPieceGraphics(along, row, 0, 2);
            if (previous) {
                span->SetPrev(previous->GetId());
                previous->SetNext(span->GetId());
            }
            previous = span;
        }
        const int32_t alongY = int32_t(BridgeSpan::kOrientationAlongY);
        previous = nullptr;
        for (const auto [y0, y1, row] : {std::array{2, 5, 32}, std::array{6, 7, 31}, std::array{8, 11, 32}}) {
            BridgeSpan* span = CreateBridgeSpan(12, y0, 12, y1, 31, 0);
            ASSERT_NE(span, nullptr);
            span->SetPieceGraphics(alongY, row, 0, 4);
            if (previous) {
                span->SetPrev(previous->GetId());
                previous->SetNext(span->GetId());
            }
            previous = span;
        }
        ASSERT_EQ(Map().GetLayer1Object(12, 6), 0u);
        ASSERT_NE(Map().GetLayer2Object(12, 6), 0u);
    }
    void TearDown() override {
        VehicleConstantsTable::Clear();
        RouteBuilderTable::Clear();
        WorldTest::TearDown();
    }
};

TEST_F(RampLiftTest, CarsRiseOverRampsAndStayUpOnTheDeck) {
    constexpr int32_t kTileHeight = 20;
    struct Case {
        const char* what;
        int32_t before[2], behind[2], ahead[2];
        float lift; // at the middle of the square
        bool tilted;
        int32_t wider; // quarters the sort rectangle grows by on either side
    };
    const Case cases[] = {
        {"coming onto the ramp", {1, 5}, {2, 5}, {3, 5}, 2.5f, true, 2},
        {"up the ramp", {2, 5}, {3, 5}, {4, 5}, 7.5f, true, 2},
        {"onto the deck", {3, 5}, {4, 5}, {5, 5}, 15.0f, false, 2},
        {"along the deck", {5, 5}, {6, 5}, {7, 5}, 20.0f, false, 2},
        {"onto the far ramp", {6, 5}, {7, 5}, {8, 5}, 20.0f, false, 2},
        {"down the far ramp", {7, 5}, {8, 5}, {9, 5}, 17.5f, true, 2},
        {"off the ramp", {8, 5}, {9, 5}, {10, 5}, 7.5f, true, 2},
        {"past the bridge", {9, 5}, {10, 5}, {11, 5}, 0.0f, false, 0},
        {"back down the near ramp", {5, 5}, {4, 5}, {3, 5}, 17.5f, true, 2},
        {"under the deck, across the row", {6, 3}, {6, 4}, {6, 5}, 0.0f, false, 0},
        {"beside the bridge", {2, 4}, {3, 4}, {4, 4}, 0.0f, false, 0},
        {"into the tunnel's portal: it sinks", {12, 0}, {12, 1}, {12, 2}, -2.5f, true, 0},
        {"inside the tunnel: a whole tile down", {12, 5}, {12, 6}, {12, 7}, -20.0f, false, 0},
        {"at the map's edge", {14, 5}, {15, 5}, {16, 5}, 0.0f, false, 0},
    };
    for (const Case& c : cases) {
        float angle = 99.0f;
        EngineRect sort{40, 40, 44, 44};
        EXPECT_FLOAT_EQ(
            TrainCarLift(CurrentWorld(), c.before, c.behind, c.ahead, 0.5f, angle, kTileHeight, &sort),
            c.lift)
            << c.what;
        EXPECT_EQ(angle != 0.0f, c.tilted) << c.what << ": angle " << angle;
        EXPECT_EQ(sort.left, 40 - c.wider) << c.what;
        EXPECT_EQ(sort.right, 44 + c.wider) << c.what;
        EXPECT_EQ(sort.top, 40) << c.what;
        EXPECT_EQ(sort.bottom, 44) << c.what;
    }
    // The bridge is over its tiles; a tunnel is no span overhead.
    EXPECT_NE(BridgeAbove(CurrentWorld(), 6, 5), nullptr);
    EXPECT_EQ(BridgeAbove(CurrentWorld(), 12, 6), nullptr);
    EXPECT_NE(SpanAt(CurrentWorld(), 12, 6), nullptr);
    // Without the ramp table's deck row a car keeps to the ground there.
    float angle = 0.0f;
    VehicleConstantsTable::FindMutable(0)->RampHeightLevels.Resize(1, 4);
    EXPECT_EQ(RampHeight(CurrentWorld(), 6, 5, 2, angle), 0.0f);
    VehicleConstantsTable::Clear();
    const int32_t before[2] = {2, 5}, behind[2] = {3, 5}, ahead[2] = {4, 5};
    EXPECT_EQ(TrainCarLift(CurrentWorld(), before, behind, ahead, 0.5f, angle, kTileHeight), 0.0f);
}

// The level of a trail tile is its trail flag, recorded as the vehicle
// steps: a vehicle on the ground over a span's tiles stays at level 0 (a
// train crossing over a road tunnel is drawn).
TEST_F(RampLiftTest, TrailLevelsByFlagAndSpan) {
    Vehicle v;
    v.Init(0, -1, 0);
    struct Case {
        const char* what;
        int32_t x, y;
        uint8_t flag;
        uint32_t level;
    };
    const Case cases[] = {
        {"open ground", 1, 1, 0, 0},
        {"the bridge's ramp, in the first slot", 4, 5, 0, 0},
        {"the bridge's deck", 6, 5, 0, 0},
        {"over the tunnel's portal, in the second slot", 12, 3, 0, 0},
        {"a flag of the track layer's tunnel", 1, 1, 1, 1},
        {"a flag of the road layer's tunnel", 1, 1, 2, 2},
        {"a flag before the span", 12, 3, 1, 1},
        {"off the map", -3, 40, 0, 0},
    };
    for (const Case& c : cases) {
        v.SetHead(c.x, c.y);
        v.SetTrailLevel(0, c.flag);
        EXPECT_EQ(v.GetTrailLevel(0), c.level) << c.what;
        // The level goes along with the tile as the trail moves on.
        v.SetHead(0, 0);
        EXPECT_EQ(v.GetTrailLevel(1), c.level) << c.what;
    }
    EXPECT_EQ(v.GetTrailLevel(Vehicle::kTrail), 0u);
}

// How a car is queued over and under the spans of the same world: raised
// cars stay on the map's layer clear of the railings' strips and tilt on
// ramps; a car in the tunnel goes over the spans' layer; a car passing
// under the bridge sorts under it, one in the tunnel has no bridge over it.
TEST_F(RampLiftTest, CarsAreLayeredOverAndUnderSpans) {
    const EngineRect sort{24, 20, 28, 24}, screen{-30, 0, 150, 60};
    struct Case {
        const char* what;
        float lift, angle;
        uint32_t dMid;
        std::vector<TrailPoint> covered;
        int32_t layer;
        uint16_t flags;
        float degrees;
        EngineRect sort;
    };
    const Case cases[] = {
        {"up a ramp, east", 7.5f, 10.0f, 2, {{4, 5}}, 1, 0, 10.0f, {24, 21, 28, 23}},
        {"along the deck, west", 20.0f, 0.0f, 8, {{6, 5}, {5, 5}}, 1, 0, 0.0f, {24, 21, 28, 23}},
        {"along the deck, north", 20.0f, 0.0f, 1, {{6, 5}}, 1, 0, 0.0f, {25, 20, 27, 24}},
        {"a diagonal step on the deck", 20.0f, 0.0f, 3, {{6, 5}}, 1, 0, 0.0f, sort},
        {"inside the tunnel, south", -20.0f, 0.0f, 4, {{12, 6}, {12, 7}}, 2, 1 | 16 | 2, 0.0f, sort},
        {"under the deck, south", 0.0f, 0.0f, 4, {{6, 4}, {6, 5}}, 1, 1 | 16 | 0x200, 0.0f, {24, 18, 28, 26}},
        {"beside the bridge, north", 0.0f, 0.0f, 1, {{2, 6}, {2, 5}}, 1, 1 | 4, 0.0f, sort},
        {"a diagonal step", 0.0f, 0.0f, 3, {{6, 5}}, 1, 1, 0.0f, sort},
    };
    for (const Case& c : cases) {
        const CarLayering out =
            LayerCar(CurrentWorld(), c.lift, c.angle, c.dMid, sort, screen, c.covered, 120, 0);
        EXPECT_EQ(out.layer, c.layer) << c.what;
        EXPECT_EQ(out.flags, c.flags) << c.what;
        EXPECT_EQ(out.degrees, c.degrees) << c.what;
        EXPECT_EQ(out.sort.left, c.sort.left) << c.what;
        EXPECT_EQ(out.sort.top, c.sort.top) << c.what;
        EXPECT_EQ(out.sort.right, c.sort.right) << c.what;
        EXPECT_EQ(out.sort.bottom, c.sort.bottom) << c.what;
    }
}

// A car on a bridge's deck is drawn over the deck and its far side and
// under the near railing, wherever the layer's sort put it: the pieces'
// pictures stand on the strips of their footprint DrawBridgeSpan gives
// them, the car on the sort rectangle LayerCar gives it, and the map's
// movers' mend places it.
TEST_F(RampLiftTest, ACarOnTheDeckIsDrawnBetweenItsSides) {
    constexpr uint32_t kDeckKey = 0x800a32, kCarKey = 0x10000f3;
    const EngineRect screen{0, 0, 200, 120};
    const auto item = [&](const EngineRect& sort, uint32_t key, uint32_t pick) {
        DrawItem it = SortItem(sort, key, screen);
        it.param1 = pick;
        return it;
    };
    struct Case {
        const char* what;
        int32_t x, y, fx, fy; // the deck piece's tile and footprint
        bool alongX;
        uint32_t dMid;
        EngineRect carSort;
    };
    const Case cases[] = {
        {"a train car east along x", 5, 5, 3, 1, true, 2, {22, 22, 29, 23}},
        {"a bus west on the far lane", 5, 5, 3, 1, true, 8, {24, 20, 28, 21}},
        {"a bus west over the whole tile", 5, 5, 3, 1, true, 8, {24, 20, 28, 24}},
        {"a train car south along y", 12, 6, 1, 2, false, 4, {49, 26, 50, 29}},
        {"a bus north on the near lane", 12, 6, 1, 2, false, 1, {51, 24, 52, 28}},
    };
    enum : uint32_t { kFar = 1, kNear = 2, kCar = 3 };
    for (const Case& c : cases) {
        const EngineRect far = FootprintRectOf(c.x, c.y, c.alongX ? 3 : 1, c.fx, c.fy);
        const EngineRect near = FootprintRectOf(c.x, c.y, c.alongX ? 4 : 2, c.fx, c.fy);
        const CarLayering as = LayerCar(CurrentWorld(), 20.0f, 0.0f, c.dMid, c.carSort, screen, {}, 120, 0);
        EXPECT_EQ(as.layer, 1) << c.what;
        DrawLayer layer;
        layer.items = {item(far, kDeckKey, kFar), item(near, kDeckKey - 1, kNear),
                       item(as.sort, kCarKey, kCar)};
        // The sort may leave the car before, between or after the sides.
        for (const std::vector<uint32_t>& sorted :
             {std::vector<uint32_t>{2, 0, 1}, std::vector<uint32_t>{0, 2, 1},
              std::vector<uint32_t>{0, 1, 2}}) {
            layer.order = sorted;
            MendMapMoverDepth(layer);
            std::vector<uint32_t> picks;
            for (const uint32_t i : layer.order)
                picks.push_back(layer.items[i].param1);
            EXPECT_EQ(picks, (std::vector<uint32_t>{kFar, kCar, kNear}))
                << c.what << ", sorted " << sorted[0] << sorted[1] << sorted[2];
        }
    }
}

// A car's sort rectangle lies between its trail points k + 1 and k at its
// fraction p: a strip across its way, n + 1 quarters deep along it.
TEST(VehicleDrawingTest, CarSortRectangleOnTheTrail) {
    Vehicle v;
    v.Init(0, -1, 0);
    for (const auto [x, y] : {std::array{10, 21}, {10, 20}, {11, 20}, {12, 20}})
        v.SetHead(x, y);
    struct Case {
        const char* what;
        uint32_t k;
        float p;
        uint32_t direction;
        int32_t n;
        QuarterRect expected;
    };
    const Case cases[] = {
        {"halfway east to the head", 0, 0.5f, 2, 4, {46, 82, 51, 83}},
        {"arrived east", 1, 1.0f, 2, 2, {44, 82, 47, 83}},
        {"a quarter north", 2, 0.25f, 1, 2, {42, 83, 43, 86}},
        {"no single direction: one quarter", 0, 0.5f, 3, 4, {46, 80, 47, 81}},
        {"beyond the trail: on its last point", 500, 0.5f, 4, 2, {1, 0, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(v.GetCarSortRect(c.k, c.p, c.direction, c.n), c.expected) << c.what;
}

// The order a car shows at the current stop: the product wanted in its
// slot when the train carries it (each earlier slot wanting the same takes
// a unit) or the car already is of it, 2 (nothing shown) while another
// product is still to be loaded into it.
TEST_F(RampLiftTest, SlotOrdersAtTheCurrentStop) {
    Vehicle v;
    v.Init(0, -1, 0);
    int32_t product = 7;
    EXPECT_EQ(v.GetSlotOrder(0, product), 0u);
    EXPECT_EQ(product, -1) << "without a schedule";
    VehicleSchedule schedule(false, 0);
    schedule.SetMode(1);
    schedule.InsertStationStop(0, 1000, 0, 1);
    std::array<int32_t, StopRecord::kProductSlots> products;
    products.fill(-1);
    products[0] = 2, products[1] = 2, products[2] = 3, products[3] = -1;
    schedule.SetProducts(0, 4, products);
    v.SetSchedule(&schedule);
    ASSERT_NE(v.GetSchedule(), nullptr);
    v.SetCar(0, {2, 0, 1, -1, -1});
    v.SetCar(1, {2, 0, 0, -1, -1});
    v.SetCar(3, {5, 0, 1, -1, -1});
    struct Case {
        const char* what;
        uint32_t slot, order;
        int32_t product;
    };
    const Case cases[] = {
        {"the train carries the product", 0, 0, 2},
        {"its one unit went to the slot before: the car is of it", 1, 0, 2},
        {"another product to load into an empty car", 2, 2, -1},
        {"nothing wanted, the car still loaded", 3, 2, -1},
        {"nothing wanted, nothing in the car", 4, 0, -1},
    };
    for (const Case& c : cases) {
        product = 7;
        EXPECT_EQ(v.GetSlotOrder(c.slot, product), c.order) << c.what;
        EXPECT_EQ(product, c.product) << c.what;
    }
    EXPECT_TRUE(v.HasCargoForSlot(0));
    EXPECT_FALSE(v.HasCargoForSlot(1));
    EXPECT_TRUE(v.GetProductToLoad(2, product));
    EXPECT_EQ(product, 3);
}

// A small piece whose every arc (row r, group g) starts at 10 r + g
// degrees and spans 40, about the anchor with radius 100, so that a place
// tells the angle it was taken at.
class PieceDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        curves.Resize(16, 4);
        middles.Resize(8, 4);
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t g = 0; g < 4; ++g) {
                curves.SetCell(4 * g, r, float(10 * r + g));
                curves.SetCell(4 * g + 1, r, 40.0f);
                curves.SetCell(4 * g + 2, r, 100.0f);
                curves.SetCell(4 * g + 3, r, 100.0f);
            }
        piece.curves = &curves;
        piece.middles = &middles;
        piece.pathLength = 4.0f;
        piece.points = 4;
    }
    // The angle of a place, in degrees 0 to 360.
    static float Angle(float dx, float dy) {
        const float a = std::atan2(dy, dx) * 57.29578f;
        return a < 0.0f ? a + 360.0f : a;
    }

    ValueTable curves, middles;
    PieceArcs piece;
};

TEST_F(PieceDrawingTest, CarsFollowThePiecesArcByRotationAndWay) {
    struct Case {
        int32_t rotation, a, b;
        float p;
        uint32_t d;
        bool placed;
        float degrees; // start + (span / path length) x (index + share)
    };
    const Case cases[] = {
        {0, 0, 1, 0.75f, 2, true, 12.0f + 10.0f * 1.25f}, // forwards: row 1, group 2, index b
        {0, 0, 1, 0.25f, 2, true, 12.0f + 10.0f * 0.75f}, // before the middle: index a
        {0, 2, 1, 0.75f, 8, true, 3.0f + 10.0f * 2.25f},  // backwards at rotation 0: length - 1 - b
        {1, 2, 1, 0.75f, 8, true, 10.0f + 10.0f * 2.25f}, // backwards at rotation 1: n - 1 - b, row 1 group 0
        {2, 1, 2, 0.75f, 8, true, 30.0f + 10.0f * 2.25f}, // forwards at rotation 2: row 3 group 0
        {3, 1, 2, 0.75f, 1, true, 1.0f + 10.0f * 2.25f},  // forwards at rotation 3: row 0 group 1
        {0, -1, 0, 0.75f, 2, true, 12.0f + 10.0f * 0.25f}, // coming onto the piece
        {0, -1, 0, 0.25f, 2, false, 0.0f},                 // not on it yet: plain-track rules
        {0, -1, 3, 0.75f, 8, true, 3.0f + 10.0f * 0.25f},  // onto its last point: backwards
        {4, 0, 1, 0.75f, 2, false, 0.0f},                  // no such rotation
    };
    for (const Case& c : cases) {
        piece.rotation = c.rotation;
        float dx = 0, dy = 0;
        ASSERT_EQ(PieceCarOffset(piece, c.a, c.b, c.p, c.d, 1.0f, dx, dy), c.placed)
            << c.rotation << " " << c.a << " " << c.b << " " << c.p;
        if (c.placed) {
            EXPECT_NEAR(Angle(dx, dy), c.degrees, 1e-2f)
                << c.rotation << " " << c.a << " " << c.b << " " << c.p;
        }
    }
    // A piece of one point is driven forwards in its rotation's direction.
    piece.points = 1;
    piece.rotation = 1;
    float dx = 0, dy = 0;
    ASSERT_TRUE(PieceCarOffset(piece, 0, 0, 0.75f, 4, 1.0f, dx, dy));
    EXPECT_NEAR(Angle(dx, dy), 23.0f + 2.5f, 1e-2f);
    ASSERT_TRUE(PieceCarOffset(piece, 0, 0, 0.75f, 1, 1.0f, dx, dy));
    EXPECT_NEAR(Angle(dx, dy), 10.0f + 2.5f, 1e-2f);
    // Tables without the arc, or no path length: the plain rules.
    piece.points = 4;
    piece.rotation = 0;
    curves.SetCell(4 * 2 + 2, 1, -1.0f);
    EXPECT_FALSE(PieceCarOffset(piece, 0, 1, 0.75f, 2, 1.0f, dx, dy));
    piece.pathLength = 0.0f;
    EXPECT_FALSE(PieceCarOffset(piece, 0, 2, 0.75f, 8, 1.0f, dx, dy));
}

TEST_F(PieceDrawingTest, CarHeadingsOnAPiece) {
    struct Case {
        int32_t rotation, a, b;
        float p;
        bool turned;
        float heading;
    };
    const Case cases[] = {
        {0, 0, 1, 0.75f, true, 0.5f - 0.25f * 1.25f / 4}, // forwards 0.5 to 0.25 over four points
        {0, 0, 1, 0.25f, true, 0.5f - 0.25f * 0.75f / 4},
        {0, 2, 1, 0.75f, true, 0.75f + 0.25f * 2.25f / 4}, // backwards 0.75 to 1.0
        {3, 1, 2, 0.5f, true, 0.25f - 0.25f * 2.0f / 4},   // exactly the middle takes the point behind
        {1, -1, 0, 0.5f, false, 0.0f},
    };
    for (const Case& c : cases) {
        piece.rotation = c.rotation;
        float h = -1.0f;
        ASSERT_EQ(PieceCarHeading(piece, c.a, c.b, c.p, 0, h), c.turned) << c.rotation << " " << c.a << c.b;
        if (c.turned) {
            EXPECT_FLOAT_EQ(h, c.heading) << c.rotation << " " << c.a << c.b << " " << c.p;
        }
    }
}

TEST_F(PieceDrawingTest, CarsOnASwitchTakeTheirBranch) {
    piece.points = 4;
    piece.pathLength = 1.0f; // a switch spans 2.5 points whatever its length
    struct Case {
        const char* what;
        int32_t type, rotation;
        SwitchCar car;
        bool placed;
        float degrees;
    };
    const auto car = [](int32_t a, int32_t b, float p, uint32_t prev, uint32_t mid, uint32_t next,
                        uint32_t entry = 0, uint32_t exit = 0) {
        SwitchCar c;
        c.a = a;
        c.b = b;
        c.p = p;
        c.dPrev = prev;
        c.dMid = mid;
        c.dNext = next;
        c.entry = entry;
        c.exit = exit;
        return c;
    };
    const Case cases[] = {
        {"first branch forwards", 0, 0, car(0, 1, 0.75f, 2, 2, 4), true, 23.0f + 16.0f * 1.25f},
        {"second branch forwards", 0, 0, car(1, 2, 0.75f, 2, 2, 4), true, 32.0f + 16.0f * 2.25f},
        {"first branch backwards", 0, 0, car(2, 1, 0.75f, 8, 8, 1), true, 1.0f + 16.0f * 2.25f},
        {"type 1, rotation 1, backwards on the second", 1, 1, car(3, 2, 0.75f, 8, 8, 1), true,
         1.0f + 16.0f * 1.25f},
        {"before the middle with no point behind", 0, 1, car(-1, 1, 0.25f, 2, 4, 4), true,
         30.0f - 16.0f * 0.25f},
        {"straight through", 0, 0, car(0, 1, 0.75f, 2, 2, 2), false, 0.0f},
        {"leaving the piece on a straight way", 0, 0, car(-1, -1, 0.75f, 2, 4, 4), false, 0.0f},
        {"off its last point forwards into a curve", 1, 0, car(3, -1, 0.75f, 4, 4, 2), false, 0.0f},
        {"off its last point forwards, before the middle", 1, 0, car(3, -1, 0.25f, 4, 4, 2), false, 0.0f},
        {"off its first point backwards into a curve", 1, 0, car(0, -1, 0.75f, 1, 1, 8), false, 0.0f},
        {"onto an end, the way ahead straight", 0, 0, car(-1, 0, 0.75f, 2, 2, 2, 2, 2), false, 0.0f},
        {"onto an end, the way ahead turning", 0, 0, car(-1, 0, 0.75f, 2, 2, 2, 2, 4), true,
         23.0f + 16.0f * 0.25f},
        {"rotation 2, first branch forwards: row 0, group 0", 0, 2, car(0, 1, 0.75f, 2, 2, 4), true,
         0.0f + 16.0f * 1.25f},
        {"rotation 3, second branch backwards: row 3, group 1", 1, 3, car(3, 2, 0.75f, 8, 8, 1), true,
         31.0f + 16.0f * 1.25f},
        {"no rotation beyond 3", 0, 4, car(0, 1, 0.75f, 2, 2, 4), false, 0.0f},
        {"switch type 2 has no arcs", 2, 0, car(0, 1, 0.75f, 2, 2, 4), false, 0.0f},
    };
    for (const Case& c : cases) {
        piece.switchType = c.type;
        piece.rotation = c.rotation;
        float dx = 0, dy = 0;
        ASSERT_EQ(SwitchCarOffset(piece, c.car, 1.0f, dx, dy), c.placed) << c.what;
        if (c.placed) {
            EXPECT_NEAR(Angle(dx, dy), c.degrees, 1e-2f) << c.what;
        }
    }
}

TEST_F(PieceDrawingTest, SwitchHeadingsRunAlongTheBranch) {
    struct Case {
        int32_t type, rotation, a, b;
        float p, heading;
    };
    // The branch run first turns by its table's sixteenth over 2.5 points;
    // the second goes on from the heading reached where the branches meet
    // (1.5 points along) back to its own end heading at the end of the way
    // (3.5 points along, the middle of the last point).
    const float metForward = 0.5f + 0.0625f * 1.5f / 2.5f;
    const float metBackward = 0.25f - 0.0625f * 1.5f / 2.5f;
    const Case cases[] = {
        {0, 0, 0, 1, 0.75f, 0.5f + 0.0625f * 1.25f / 2.5f}, // first branch: 0.5 towards 0.5625
        {0, 0, 0, 1, 1.0f, metForward},                     // where the branches meet
        {0, 0, 1, 2, 0.0f, metForward},                     // the same point, on the second
        {0, 0, 1, 2, 0.75f, metForward + (0.5f - metForward) * 0.75f / 2.0f}, // second: back to 0.5
        {0, 0, 1, 3, 1.0f, 0.5f},                                             // at the way's end
        {1, 0, 3, 2, 0.75f, 1.0f - 0.0625f * 1.25f / 2.5f}, // backwards on the second: 1.0 to 0.9375
        {1, 1, 2, 1, 0.75f, metBackward + (0.25f - metBackward) * 0.75f / 2.0f}, // then the first
        {1, 2, 0, 1, 0.75f, 1.0f - 0.0625f * 1.25f / 2.5f},  // a half turn on: 1.0 towards 0.9375
        {0, 3, 3, 2, 0.75f, 0.75f + 0.0625f * 1.25f / 2.5f}, // backwards, 0.75 towards 0.8125
    };
    for (const Case& c : cases) {
        piece.switchType = c.type;
        piece.rotation = c.rotation;
        float h = -1.0f;
        ASSERT_TRUE(SwitchCarHeading(piece, c.a, c.b, c.p, h));
        EXPECT_FLOAT_EQ(h, c.heading) << c.type << c.rotation << " " << c.a << c.b << " " << c.p;
    }
    piece.rotation = 4;
    float h = 0;
    EXPECT_FALSE(SwitchCarHeading(piece, 0, 1, 0.5f, h));
}

TEST(VehicleDrawingTest, AircraftClimbCruiseAndLandWithTheirShadow) {
    struct Case {
        bool fromGround, toGround;
        float f, lift;
    };
    const Case cases[] = {
        {true, true, 0.5f, 0.0f},                                 // taxiing
        {true, false, 0.5f, 30.0f},                               // climbing over the first tile
        {false, false, 0.2f, 60.0f}, {false, true, 0.75f, 15.0f}, // coming down
        {false, true, 3.0f, 0.0f},                                // a late share is at most the whole step
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(AircraftLift(c.fromGround, c.toGround, c.f, 40), c.lift)
            << c.fromGround << c.toGround;
    EXPECT_EQ(AircraftShadowAlpha(0.0f, 40), 0u);
    EXPECT_EQ(AircraftShadowAlpha(30.0f, 40), 120u);
    EXPECT_EQ(AircraftShadowAlpha(60.0f, 40), 80u);
    EXPECT_EQ(AircraftShadowAlpha(600.0f, 40), 80u);
    EXPECT_EQ(AircraftShadowAlpha(10.0f, 0), 0u);
    // The shadow's record is white with that alpha; none on the ground.
    EXPECT_EQ(AircraftShadowColour(30.0f, 40), 120u << 24 | 0xFFFFFFu);
    EXPECT_EQ(AircraftShadowColour(600.0f, 40), 80u << 24 | 0xFFFFFFu);
    EXPECT_EQ(AircraftShadowColour(0.0f, 40), 0u);

    // Rotor pictures: `frames` of them per rotation time.
    EXPECT_EQ(RotorFrame(0, 200.0f, 4), 0);
    EXPECT_EQ(RotorFrame(149, 200.0f, 4), 2);
    EXPECT_EQ(RotorFrame(250, 200.0f, 4), 1);
    EXPECT_EQ(RotorFrame(0xFFFFFFFFu, 200.0f, 4), int32_t((0xFFFFFFFFull / 50) % 4));
    EXPECT_EQ(RotorFrame(100, 0.0f, 4), 0);
    EXPECT_EQ(RotorFrame(100, 200.0f, 0), 0);
    EXPECT_EQ(RotorFrame(100, std::nanf(""), 4), 0);
}

// The shipped switch at rotations 0 and 1: a train that takes its branch
// leaves the straight line at the switch's first tile and comes out on
// the parallel line one column over, along the switch's arcs and without
// a jump, either way it runs; placed on the plain line before and after.
class ShippedSwitchTest : public WorldTest {
protected:
    static void SetUpTestSuite() {
        Database db;
        ASSERT_TRUE(LoadShippedDatabase(db));
    }
    // The shipped tables are process-wide: later tests expect them empty.
    static void TearDownTestSuite() { ResetAllTables(); }
    void SetUp() override {
        WorldTest::SetUp();
        InstallSpecialTracks();
    }

    static uint32_t Step(const std::array<int32_t, 2>& from, const std::array<int32_t, 2>& to) {
        const int32_t dx = to[0] - from[0], dy = to[1] - from[1];
        return dy == -1 ? 1u : dx == 1 ? 2u : dy == 1 ? 4u : dx == -1 ? 8u : 0u;
    }
    // A car on the piece between route tiles j and j + 1, going on to j + 2.
    static SwitchCar CarAlong(const SpecialTrack& piece, const std::vector<std::array<int32_t, 2>>& route,
                              size_t j) {
        SwitchCar car;
        car.a = piece.GetPathIndexAt(route[j][0], route[j][1]);
        car.b = piece.GetPathIndexAt(route[j + 1][0], route[j + 1][1]);
        car.dPrev = Step(route[j - 1], route[j]);
        car.dMid = Step(route[j], route[j + 1]);
        car.dNext = Step(route[j + 1], route[j + 2]);
        return car;
    }
};

TEST_F(ShippedSwitchTest, ACarOnTheBranchFollowsTheSwitchsArcs) {
    using Tile = std::array<int32_t, 2>;
    // Tiles in the switch's own frame: (column, row) at rotation 0, its
    // straight line in column 0 from its first tile (0, 0) southwards, its
    // branch through (0, 1), (1, 1) and (1, 2).
    const std::vector<Tile> branch = {{0, -2}, {0, -1}, {0, 0}, {0, 1}, {1, 1}, {1, 2}, {1, 3}, {1, 4}};
    struct Case {
        const char* what;
        uint8_t rotation;
        bool backwards;
        Tile end; // the frame tile whose middle the arcs end on
    };
    const Case cases[] = {
        {"rotation 0, running south onto the branch", 0, false, {1, 2}},
        {"rotation 0, running north off the branch", 0, true, {0, 0}},
        {"rotation 1, running west onto the branch", 1, false, {1, 2}},
        {"rotation 1, running east off the branch", 1, true, {0, 0}},
        {"rotation 2, running north onto the branch", 2, false, {1, 2}},
        {"rotation 2, running south off the branch", 2, true, {0, 0}},
        {"rotation 3, running east onto the branch", 3, false, {1, 2}},
        {"rotation 3, running west off the branch", 3, true, {0, 0}},
    };
    for (const Case& c : cases) {
        SpecialTrack* piece = CreateSpecialTrack(20, 20, c.rotation, 0, 1, 0);
        ASSERT_NE(piece, nullptr) << c.what;
        ASSERT_TRUE(piece->IsSwitch()) << c.what;
        const PieceArcs arcs = PieceArcsOf(*piece);
        // A frame tile on the map: column c, row r lies at (2 - r, c) from
        // the piece's origin at rotation 1, (1 - c, 2 - r) at rotation 2,
        // (r, 1 - c) at rotation 3.
        const auto onMap = [&](const Tile& t) {
            switch (c.rotation) {
            case 0:
                return Tile{20 + t[0], 20 + t[1]};
            case 1:
                return Tile{20 + 2 - t[1], 20 + t[0]};
            case 2:
                return Tile{20 + 1 - t[0], 20 + 2 - t[1]};
            default:
                return Tile{20 + t[1], 20 + 1 - t[0]};
            }
        };
        // The screen offset of a point (tiles, from the origin tile's middle).
        const auto offset = [](float mx, float my) {
            return std::array<float, 2>{(mx - my) * 60, (mx + my) * 20};
        };
        std::vector<Tile> route;
        for (const Tile& t : branch)
            route.push_back(onMap(t));
        if (c.backwards)
            std::reverse(route.begin(), route.end());
        for (size_t i = 2; i < 6; ++i)
            EXPECT_EQ(piece->GetPathIndexAt(route[i][0], route[i][1]), int32_t(c.backwards ? 5 - i : i - 2))
                << c.what;
        std::array<float, 2> last{};
        bool first = true, offTheLine = false;
        for (size_t j = 1; j + 2 < route.size(); ++j) {
            SwitchCar car = CarAlong(*piece, route, j);
            car.entry = 2; // the route turns ahead: the branch is taken
            car.exit = 4;
            for (int32_t step = 0; step <= 16; ++step) {
                car.p = float(step) / 16.0f;
                const float sx = float(route[j][0]) + float(route[j + 1][0] - route[j][0]) * car.p - 20.0f;
                const float sy = float(route[j][1]) + float(route[j + 1][1] - route[j][1]) * car.p - 20.0f;
                const std::array<float, 2> straight = offset(sx, sy);
                float dx = 0, dy = 0;
                std::array<float, 2> at = straight;
                if (SwitchCarOffset(arcs, car, 1.0f, dx, dy)) {
                    at = {dx, dy};
                    offTheLine = offTheLine || std::hypot(dx - straight[0], dy - straight[1]) > 10.0f;
                } else {
                    // Where the switch gives no place the car runs straight on.
                    EXPECT_TRUE(car.dPrev == car.dMid && car.dMid == car.dNext)
                        << c.what << ": step " << j << " at " << car.p;
                }
                // A sixteenth of a square is 4.7 pixels on the straight.
                if (!first) {
                    EXPECT_LT(std::hypot(at[0] - last[0], at[1] - last[1]), 7.0f)
                        << c.what << ": step " << j << " at " << car.p;
                }
                first = false;
                last = at;
            }
        }
        EXPECT_TRUE(offTheLine) << c.what;
        // The arcs end in the middle of the tile after the turn.
        const Tile end = onMap(c.end);
        const size_t j = 4;
        SwitchCar car;
        car.a = piece->GetPathIndexAt(route[j][0], route[j][1]);
        car.b = piece->GetPathIndexAt(route[j + 1][0], route[j + 1][1]);
        ASSERT_EQ(route[j + 1], end) << c.what;
        car.dPrev = Step(route[j - 1], route[j]);
        car.dMid = Step(route[j], route[j + 1]);
        car.dNext = Step(route[j + 1], route[j + 2]);
        car.p = 1.0f;
        float dx = 0, dy = 0;
        ASSERT_TRUE(SwitchCarOffset(arcs, car, 1.0f, dx, dy)) << c.what;
        const std::array<float, 2> middle = offset(float(end[0] - 20), float(end[1] - 20));
        EXPECT_NEAR(dx, middle[0], 1.5f) << c.what;
        EXPECT_NEAR(dy, middle[1], 1.5f) << c.what;
        RemoveSpecialTrack(piece);
    }
}

// The heading of a car taking the shipped switch's branch, as the drawing
// turns it (the switch's heading where it places the car, the plain-track
// heading elsewhere), runs without a jump, in every rotation and either
// way: between neighbouring sixteenths of a square it turns no more than
// the switch's tables turn in one sixteenth.
TEST_F(ShippedSwitchTest, TheHeadingRunsSmoothlyThroughTheSwitch) {
    using Tile = std::array<int32_t, 2>;
    const std::vector<Tile> branch = {{0, -2}, {0, -1}, {0, 0}, {0, 1}, {1, 1}, {1, 2}, {1, 3}, {1, 4}};
    const float step = 0.0625f / 2.5f / 16.0f;
    for (const uint8_t rotation : {0, 1, 2, 3}) {
        for (const bool backwards : {false, true}) {
            SpecialTrack* piece = CreateSpecialTrack(20, 20, rotation, 0, 1, 0);
            ASSERT_NE(piece, nullptr);
            const PieceArcs arcs = PieceArcsOf(*piece);
            std::vector<Tile> route;
            for (const Tile& t : branch) {
                switch (rotation) {
                case 0:
                    route.push_back({20 + t[0], 20 + t[1]});
                    break;
                case 1:
                    route.push_back({20 + 2 - t[1], 20 + t[0]});
                    break;
                case 2:
                    route.push_back({20 + 1 - t[0], 20 + 2 - t[1]});
                    break;
                default:
                    route.push_back({20 + t[1], 20 + 1 - t[0]});
                    break;
                }
            }
            if (backwards)
                std::reverse(route.begin(), route.end());
            const std::string what =
                "rotation " + std::to_string(rotation) + (backwards ? ", backwards" : "");
            float last = -1.0f;
            bool turned = false;
            for (size_t j = 1; j + 2 < route.size(); ++j) {
                SwitchCar car = CarAlong(*piece, route, j);
                car.entry = 2;
                car.exit = 4;
                for (int32_t sixteenth = 0; sixteenth <= 16; ++sixteenth) {
                    car.p = float(sixteenth) / 16.0f;
                    float dx = 0, dy = 0, h = 0;
                    if (SwitchCarOffset(arcs, car, 1.0f, dx, dy)) {
                        ASSERT_TRUE(SwitchCarHeading(arcs, car.a, car.b, car.p, h)) << what;
                    } else {
                        h = CarHeading(car.p, 1, car.dPrev, car.dMid, car.dNext, uint8_t(car.dMid));
                    }
                    if (last >= 0.0f) {
                        // Headings are fractions of a turn: 0.99 is next to 0.0.
                        float turn = std::fabs(h - last);
                        turn = std::min(turn, 1.0f - turn);
                        EXPECT_LE(turn, step * 1.01f) << what << ": step " << j << " at " << car.p;
                        turned = turned || turn > 0.0f;
                    }
                    last = h;
                }
            }
            EXPECT_TRUE(turned) << what;
            RemoveSpecialTrack(piece);
        }
    }
}

// A car runs straight over the shipped crossing, either way: the piece
// has no arcs, so it neither moves the car off its line nor turns it.
TEST_F(ShippedSwitchTest, ACarCrossesTheCrossingStraight) {
    for (const uint8_t rotation : {0, 1}) {
        SpecialTrack* crossing = CreateSpecialTrack(30, 30, rotation, 1, 1, 0);
        ASSERT_NE(crossing, nullptr);
        ASSERT_FALSE(crossing->IsSwitch());
        const PieceArcs arcs = PieceArcsOf(*crossing);
        const int32_t at = crossing->GetPathIndexAt(30, 30);
        ASSERT_EQ(at, 0);
        struct Case {
            int32_t a, b;
            float p;
            uint32_t d;
            float heading; // the plain-track heading it keeps
        };
        const Case cases[] = {
            {-1, at, 0.75f, 2, 0.25f}, {at, -1, 0.25f, 2, 0.25f}, {-1, at, 0.75f, 4, 0.5f},
            {at, -1, 0.25f, 8, 0.75f}, {-1, at, 0.6f, 1, 0.0f},
        };
        for (const Case& c : cases) {
            float dx = 0, dy = 0, heading = c.heading;
            EXPECT_FALSE(PieceCarPlace(arcs, c.a, c.b, c.p, c.d, 1.0f, dx, dy, heading))
                << int(rotation) << " " << c.d;
            EXPECT_EQ(heading, c.heading) << int(rotation) << " " << c.d;
        }
        RemoveSpecialTrack(crossing);
    }
}

// A car under a span that crosses its way: its sort rectangle (the tile
// (10, 20)) grows along its way by one quarter, and by one more for each
// quarter tile width (30 pixels) its picture reaches beyond the
// rectangle's corners, which lie from x = -660 to -540 on the screen.
TEST(VehicleDrawingTest, SortRectangleUnderASpanGrowsAlongTheWay) {
    struct Case {
        const char* what;
        EngineRect screen;
        uint32_t d;
        int32_t tileWidth;
        EngineRect expected;
    };
    const Case cases[] = {
        {"east, reaching 40 pixels out on both sides", {-700, 0, -500, 50}, 2, 120, {38, 80, 46, 84}},
        {"west, reaching 70 out on the left", {-730, 0, -540, 50}, 8, 120, {37, 80, 45, 84}},
        {"south: the screen's left is the larger y", {-700, 0, -530, 50}, 4, 120, {40, 79, 44, 86}},
        {"north, within the corners", {-650, 0, -560, 50}, 1, 120, {40, 79, 44, 85}},
        {"a diagonal is left as it is", {-700, 0, -500, 50}, 3, 120, {40, 80, 44, 84}},
        {"a view without width", {-700, 0, -500, 50}, 2, 0, {40, 80, 44, 84}},
    };
    for (const Case& c : cases) {
        EngineRect sort{40, 80, 44, 84};
        WidenSortRectUnderSpan(c.screen, c.d, sort, c.tileWidth, 0);
        EXPECT_EQ(sort.left, c.expected.left) << c.what;
        EXPECT_EQ(sort.top, c.expected.top) << c.what;
        EXPECT_EQ(sort.right, c.expected.right) << c.what;
        EXPECT_EQ(sort.bottom, c.expected.bottom) << c.what;
    }
}

} // namespace

namespace {

// Vehicles drawn whole on the Null device with the shipped data and art:
// a standing vehicle with its head on (12, 12) and its trail running back
// west, in a 32 x 32 world around the view's middle.
class DrawnVehicleTest : public ShippedViewTest {
protected:
    static constexpr int32_t kEngineType = 8, kBusType = 0;
    static constexpr int32_t kCoal = 2;

    static void Lay(Vehicle& v, int32_t type, int32_t headX) {
        v.Init(type, -1, 0);
        for (int32_t x = headX - 6; x <= headX; ++x)
            v.SetHead(x, 12);
        v.SetState(kStateReadyToGo);
    }
    // What one drawing of the vehicle at t queues, by layer.
    static std::vector<std::pair<int32_t, DrawItem>> Draw(Vehicle& v, uint32_t t) {
        ClearLayers();
        VehicleDrawStateOf().drawnRevision.clear();
        DrawVehicle(v, t);
        return Queued();
    }
    // What the drawing queued, by layer.
    static std::vector<std::pair<int32_t, DrawItem>> Queued() {
        std::vector<std::pair<int32_t, DrawItem>> out;
        for (int32_t layer = 0; layer < 6; ++layer)
            for (const DrawItem& item : Engine::Layer(layer)->items)
                out.emplace_back(layer, item);
        return out;
    }
    // A bus listed among the moving objects, moving halfway from
    // LayRoadBridge's first deck tile to its second; null when none could
    // be made.
    static Vehicle* ListedBusOnTheDeck() {
        RegisterMapObjectClass(kCategoryMoving, kVehicleSubtype,
                               [](int32_t) { return std::make_unique<Vehicle>(); });
        auto* v = dynamic_cast<Vehicle*>(CreateMapObject(kCategoryMoving, kVehicleSubtype));
        RegisterMapObjectClass(kCategoryMoving, kVehicleSubtype, nullptr);
        if (!v)
            return nullptr;
        Lay(*v, kBusType, 12);
        v->SetState(kStateMoving);
        v->ScheduleStep(1000, false);
        return v;
    }
    // A car queued on the map's layer without flags, which the movers'
    // depth mend places among the houses, trees and bridge pieces; raised
    // onto LayRoadBridge's deck (row 12), its footprint across the way
    // clear of the strips the deck's far side and near railing stand on.
    static void ExpectUprightOnTheDeckRow(const std::pair<int32_t, DrawItem>& queued, bool raised,
                                          const std::string& what) {
        EXPECT_EQ(queued.first, 1) << what;
        EXPECT_EQ(queued.second.flags, 0) << what;
        if (raised) {
            EXPECT_GE(queued.second.y1, 4 * 12 + 1) << what;
            EXPECT_LE(queued.second.y2, 4 * 12 + 3) << what;
        }
    }
    // A car drawn over LayRoadBridge's road where it is drawn without it,
    // lifted by `lift` tile heights, upright on the deck's row.
    static void ExpectLiftedOverTheRoad(const std::pair<int32_t, DrawItem>& over, const DrawItem& bare,
                                        float lift, const std::string& what) {
        int32_t tileW = 0, tileH = 0;
        Viewport::GetTileSize(tileW, tileH);
        ASSERT_GT(tileH, 0);
        EXPECT_EQ(over.second.dest.left, bare.dest.left) << what;
        EXPECT_NEAR(float(bare.dest.top - over.second.dest.top), lift * float(tileH), 1.0f) << what;
        ExpectUprightOnTheDeckRow(over, lift > 0.0f, what);
    }
    // A road bridge along x on row 12: a ramp over tiles 9 and 10, the deck
    // over 11 to 13, a ramp over 14 and 15; ramp steps a quarter of a tile
    // height each. False when a piece could not be made.
    static bool LayRoadBridge() {
        VehicleConstantsRow* constants = VehicleConstantsTable::FindMutable(0);
        if (!constants)
            return false;
        SetRampConstants(*constants);
        RouteBuilderRow* route = RouteBuilderTable::GetOrCreateRow(30); // the deck and the bridge's route
        route->IsBridge = 1;
        route->RouteType = 2;
        RouteBuilderTable::GetOrCreateRow(32)->IsBridge = 0; // ramp graphics
        BridgeSpan* previous = nullptr;
        for (const auto [x0, x1, row] :
             {std::array{9, 10, 32}, std::array{11, 13, 30}, std::array{14, 15, 32}}) {
            BridgeSpan* span = CreateBridgeSpan(x0, 12, x1, 12, 30, 0);
            if (!span)
                return false;
            span->SetPieceGraphics(int32_t(BridgeSpan::kOrientationAlongX), row, 0, 2);
            if (previous) {
                span->SetPrev(previous->GetId());
                previous->SetNext(span->GetId());
            }
            previous = span;
        }
        return true;
    }
};

// A train car shows the product it carries for the current stop over its
// picture while the labels are on: in the car's sort rectangle two layers
// up, picked as the car; not while a product is still to be loaded into
// it, and not inside a tunnel of the road layer. The car sorts by the
// strip across its way between its trail points.
TEST_F(DrawnVehicleTest, TrainCarsShowTheirCargo) {
    for (int32_t row = 0; row < ProductTable::RowCount(); ++row)
        if (ProductTable::Find(row)) {
            EXPECT_TRUE(GraphicSets::HasFrameFile(6, row, 90)) << "no icon for product " << row;
        }
    struct Case {
        const char* what;
        bool labels;
        int32_t carIndex;
        int32_t product, amount;
        uint32_t mode;
        uint8_t levelAhead, levelBehind; // trail flags at k and k + 1
        size_t cars, icons;
    };
    const Case cases[] = {
        {"labels off", false, 0, kCoal, 1, 0, 0, 0, 1, 0},
        {"a loaded car shows its product", true, 0, kCoal, 1, 0, 0, 0, 1, 1},
        {"a car still to be loaded shows none", true, 0, -1, 0, 0, 0, 0, 1, 0},
        {"a car outside the car list", true, -1, kCoal, 1, 0, 0, 0, 1, 0},
        {"waiting behind the platform: the icon without the car", true, 0, kCoal, 1, 2, 0, 0, 0, 1},
        {"coming out of a road-layer tunnel", true, 0, kCoal, 1, 0, 0, 2, 1, 0},
        {"inside a road-layer tunnel: nothing", true, 0, kCoal, 1, 0, 2, 0, 0, 0},
        {"inside a track-layer tunnel", true, 0, kCoal, 1, 0, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Vehicle v;
        Lay(v, kEngineType, 12);
        ASSERT_EQ(v.GetConnectionType(), 1);
        VehicleSchedule schedule(false, 0);
        schedule.SetMode(1);
        schedule.InsertStationStop(0, 1000, 0, 1);
        std::array<int32_t, StopRecord::kProductSlots> products;
        products.fill(-1);
        products[0] = kCoal;
        schedule.SetProducts(0, 1, products);
        v.SetSchedule(&schedule);
        v.SetState(kStateReadyToGo);
        v.SetCar(0, {c.product, 0, c.amount, -1, -1});
        Vehicle::MotionRecord m{};
        m.sprite = uint32_t(kEngineType);
        m.carIndex = uint32_t(c.carIndex);
        m.length = uint32_t(CarLengthUnit()); // a square long, in the shipped length unit
        m.mode = c.mode;
        m.x = 12, m.y = 12;
        m.progress = std::bit_cast<uint32_t>(0.5f);
        v.SetMotionRecords({m});
        v.SetTrailLevel(0, c.levelAhead);
        v.SetTrailLevel(1, c.levelBehind);
        VehicleDrawStateOf().labels = c.labels;
        const auto drawn = Draw(v, 0);
        size_t cars = 0, icons = 0;
        const DrawItem* car = nullptr;
        const DrawItem* icon = nullptr;
        for (const auto& [layer, item] : drawn) {
            EXPECT_EQ(item.orderKey, v.GetId() << 4 | 3u) << c.what;
            if (layer == 1)
                ++cars, car = &item;
            else if (layer == 3)
                ++icons, icon = &item;
            else
                ADD_FAILURE() << c.what << ": an image in layer " << layer;
        }
        EXPECT_EQ(cars, c.cars) << c.what;
        EXPECT_EQ(icons, c.icons) << c.what;
        if (icon) {
            // The sort rectangle of a car a square long, halfway east.
            const QuarterRect sort = v.GetCarSortRect(0, 0.5f, 2, 4);
            EXPECT_EQ(sort, (QuarterRect{46, 50, 51, 51})) << c.what;
            EXPECT_EQ((QuarterRect{icon->x1, icon->y1, icon->x2, icon->y2}), sort) << c.what;
            if (car) {
                EXPECT_EQ((QuarterRect{car->x1, car->y1, car->x2, car->y2}), sort) << c.what;
                EXPECT_NE(icon->texture, car->texture) << c.what;
                EXPECT_NEAR((icon->dest.left + icon->dest.right) / 2, (car->dest.left + car->dest.right) / 2,
                            1)
                    << c.what;
                EXPECT_LT(icon->dest.bottom, (car->dest.top + car->dest.bottom) / 2) << c.what;
            }
        }
    }
}

// While the labels are on, a road vehicle shows above its picture a line
// per cargo kind its cars are for: the product's icon with "loaded/cars"
// beside it, in the order the car list names the kinds, the first lowest.
// Cars for no kind count for nothing; without any kind, or with the labels
// off, there is no label.
TEST_F(DrawnVehicleTest, TheLoadLabelCountsLoadedCarsPerKind) {
    constexpr int32_t kMail = 1;
    struct Case {
        const char* what;
        bool labels;
        std::vector<std::pair<int32_t, int32_t>> cars; // product, amount
        std::vector<std::string> texts;
        std::vector<int32_t> icons; // the products, line by line
    };
    const Case cases[] = {
        {"labels off", false, {{kCoal, 5}}, {}, {}},
        {"one kind, all loaded", true, {{kCoal, 5}, {kCoal, 1}}, {"2/2"}, {kCoal}},
        {"one kind, one of three loaded", true, {{kCoal, 0}, {kCoal, 7}, {kCoal, 0}}, {"1/3"}, {kCoal}},
        {"two kinds in car-list order",
         true,
         {{kMail, 0}, {kCoal, 3}, {kMail, 2}},
         {"1/2", "1/1"},
         {kMail, kCoal}},
        {"cars for no kind are left out", true, {{-1, 4}, {kCoal, 0}}, {"0/1"}, {kCoal}},
        {"no kind: no label", true, {}, {}, {}},
    };
    for (const Case& c : cases) {
        Vehicle v;
        Lay(v, kBusType, 12);
        for (size_t i = 0; i < c.cars.size(); ++i)
            v.SetCar(uint32_t(i), {c.cars[i].first, 0, c.cars[i].second, -1, -1});
        VehicleDrawStateOf().labels = c.labels;
        TextQueueOf().items.clear();
        const auto drawn = Draw(v, 0);
        ASSERT_FALSE(drawn.empty()) << c.what;
        const EngineRect bus = drawn[0].second.dest;
        std::vector<std::string> texts;
        std::vector<const TextQueueItem*> icons;
        for (const TextQueueItem& item : TextQueueOf().items) {
            if (item.image)
                icons.push_back(&item);
            else
                texts.push_back(item.text);
            EXPECT_LE(item.rect.bottom, bus.top) << c.what << ": above the picture";
        }
        EXPECT_EQ(texts, c.texts) << c.what;
        ASSERT_EQ(icons.size(), c.icons.size()) << c.what;
        for (size_t i = 0; i < icons.size(); ++i) {
            EXPECT_EQ(icons[i]->image, SpriteFetch(6, c.icons[i], 90)) << c.what << " line " << i;
            if (i > 0) {
                EXPECT_LE(icons[i]->rect.bottom, icons[i - 1]->rect.top) << c.what << ": stacked upwards";
            }
        }
    }
    VehicleDrawStateOf().labels = false;
    TextQueueOf().items.clear();
}

// A frame that queues the vehicles of the last one again (nothing they
// are drawn from changed, the view scrolled) queues their load labels
// again too, moved with the view.
TEST_F(DrawnVehicleTest, LoadLabelsAreQueuedAgainWithTheirVehicle) {
    RegisterMapObjectClass(kCategoryMoving, kVehicleSubtype,
                           [](int32_t) { return std::make_unique<Vehicle>(); });
    auto* v = dynamic_cast<Vehicle*>(CreateMapObject(kCategoryMoving, kVehicleSubtype));
    RegisterMapObjectClass(kCategoryMoving, kVehicleSubtype, nullptr);
    ASSERT_NE(v, nullptr);
    Lay(*v, kBusType, 12);
    v->SetCar(0, {kCoal, 0, 3, -1, -1});
    v->SetCar(1, {kCoal, 0, 0, -1, -1});
    VehicleDrawStateOf().labels = true;
    const auto frame = [] {
        ClearLayers();
        TextQueueOf().items.clear();
        DrawMovingObjects(CurrentWorld(), 1000);
        return TextQueueOf().items;
    };
    ForgetMoverReplay(CurrentWorld());
    const auto first = frame();
    ASSERT_EQ(first.size(), 2u) << "the icon and its text";
    const ScreenPoint origin = Viewport::GetOrigin();
    Viewport::SetOrigin({origin.x + 37, origin.y - 21});
    const auto again = frame();
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(again[i].rect.left, first[i].rect.left + 37) << i;
        EXPECT_EQ(again[i].rect.top, first[i].rect.top - 21) << i;
        EXPECT_EQ(again[i].text, first[i].text) << i;
        EXPECT_EQ(again[i].image, first[i].image) << i;
    }
    EXPECT_EQ(again[1].text, "1/2");
    Viewport::SetOrigin(origin);
    VehicleDrawStateOf().labels = false;
    TextQueueOf().items.clear();
}

// Over an electric engine of a moving train a flash turns on and off at
// random game times: while on it is drawn one layer over the car, grey by
// the train's condition, at the smoke position of the car's direction off
// the picture's middle. A standing train or another engine has none, and
// the drawing keeps the flash to itself: the vehicle's saved state stays
// as it was.
TEST_F(DrawnVehicleTest, AnElectricEngineFlashesWhileItMoves) {
    VehicleRow* row = VehicleTable::FindMutable(kEngineType);
    ASSERT_NE(row, nullptr);
    ASSERT_GT(row->SmokePosition.RowCount(), 0u);
    struct Case {
        const char* what;
        int32_t vehicleType;
        int32_t state;
        uint32_t nextFlash; // the unit's next turn of the flash
        bool wasOn, on;
        size_t flashes;
    };
    const Case cases[] = {
        {"turned on", kElectricEngineTypes[0], kStateMoving, 0, false, true, 1},
        {"the other electric type", kElectricEngineTypes[1], kStateMoving, 0, false, true, 1},
        {"on until its time", kElectricEngineTypes[0], kStateMoving, 5000, true, true, 1},
        {"turned off", kElectricEngineTypes[0], kStateMoving, 0, true, false, 0},
        {"standing", kElectricEngineTypes[0], kStateReadyToGo, 0, true, true, 0},
        {"not electric", 5, kStateMoving, 0, true, true, 0},
    };
    const int32_t saved = row->VehicleType;
    for (const Case& c : cases) {
        row->VehicleType = c.vehicleType;
        Vehicle v;
        Lay(v, kEngineType, 12);
        v.SetState(c.state);
        v.SetCondition(40.0f);
        Vehicle::MotionRecord m{};
        m.sprite = uint32_t(kEngineType);
        m.carIndex = uint32_t(-1);
        m.length = uint32_t(CarLengthUnit());
        m.x = 12, m.y = 12;
        m.progress = std::bit_cast<uint32_t>(0.5f);
        v.SetMotionRecords({m});
        VehicleDrawState& d = VehicleDrawStateOf();
        d.flashOn[v.GetId()] = c.wasOn;
        d.nextFlash[v.GetId()] = c.nextFlash;
        const auto block = v.Block();
        const auto drawn = Draw(v, 3000);
        EXPECT_EQ(v.Block(), block) << c.what;
        EXPECT_EQ(d.flashOn[v.GetId()], c.on) << c.what;
        const DrawItem* car = nullptr;
        std::vector<const DrawItem*> flashes;
        for (const auto& [layer, item] : drawn)
            if (layer == 1)
                car = &item;
            else if (layer == 2 && item.orderKey == 0)
                flashes.push_back(&item);
        ASSERT_NE(car, nullptr) << c.what;
        ASSERT_EQ(flashes.size(), c.flashes) << c.what;
        if (flashes.empty())
            continue;
        EXPECT_GT(d.nextFlash[v.GetId()], c.nextFlash == 0 ? 2999u : 4999u) << c.what;
        EXPECT_EQ(flashes[0]->colour, 0xFF666666u) << c.what << ": grey by the condition";
        // Heading east (row 1 of the smoke positions) from the middle.
        const float s = Viewport::GetZoomScale();
        const int32_t middleX = (car->dest.left + car->dest.right) / 2,
                      middleY = (car->dest.top + car->dest.bottom) / 2;
        EXPECT_NEAR(flashes[0]->dest.left, middleX + row->SmokePosition.CellOr(0, 1, 0.0f) * s, 1.0f)
            << c.what;
        EXPECT_NEAR(flashes[0]->dest.top, middleY + row->SmokePosition.CellOr(1, 1, 0.0f) * s, 1.0f)
            << c.what;
    }
    row->VehicleType = saved;
}

// A train shows every car of its consist, one behind the other, in its
// owner's colour: the engine in its type's picture, each waggon in the
// waggon pictures (their own graphic kind) of its row in sixteen
// rotations, a loaded waggon in its loaded frame. A car without a picture
// ends the train's drawing.
TEST_F(DrawnVehicleTest, ATrainShowsEveryCar) {
    // Waggons rows 2 (coal) and 0 (passengers); kind 2 is a car.
    constexpr int32_t kWaggonKind = 17, kCoalRow = 2, kCoachRow = 0;
    constexpr uint32_t kCar = 2, kOwner = 4;
    MapViewOf().colourShown[kOwner] = 1;
    Vehicle v;
    v.Init(kEngineType, int32_t(kOwner), 0);
    for (int32_t x = 6; x <= 12; ++x)
        v.SetHead(x, 12);
    v.SetState(kStateReadyToGo);
    // The engine, a loaded coal waggon (car 0) and an empty coach (car 1),
    // spread on the trail a square each.
    const auto record = [](uint32_t kind, int32_t number, uint32_t loadedFrame, int32_t car) {
        Vehicle::MotionRecord m{};
        m.kind = kind;
        m.sprite = uint32_t(number);
        m.loadedFrame = loadedFrame;
        m.carIndex = uint32_t(car);
        m.length = uint32_t(CarLengthUnit());
        return m;
    };
    v.SetMotionRecords(
        {record(0, kEngineType, 0, -1), record(kCar, kCoalRow, 1, 0), record(kCar, kCoachRow, 1, 1)});
    v.SpreadCarsOnTrail();
    v.SetCar(0, {kCoal, 0, 10, -1, -1});
    const auto& motion = v.MotionRecords();
    ASSERT_EQ(motion.size(), 3u);
    // The picture of rotation r of a kind's number and frame, in the
    // owner's colour set.
    const auto picture = [](int32_t kind, int32_t number, int32_t frame, int32_t r) {
        GraphicSets::SetFieldA(uint8_t(r));
        GraphicSets::SelectColour(VehicleColourOf(GetPlayer(kOwner)));
        const TiledImage* image = SpriteFetch(kind, number, frame);
        return image && !image->textures.empty() ? std::optional(TextureHandle(image->textures[0]))
                                                 : std::nullopt;
    };
    // Heading east: rotation 6 of the engine's eight, 12 of a waggon's sixteen.
    const auto engine = picture(11, kEngineType, 0, 6);
    const auto coal = picture(kWaggonKind, kCoalRow, 1, 12), coach = picture(kWaggonKind, kCoachRow, 0, 12);
    ASSERT_TRUE(engine && coal && coach);
    // Pictures of their own: not those of an empty waggon, of the index
    // eight rotations would give, or of the other row.
    EXPECT_NE(coal, picture(kWaggonKind, kCoalRow, 0, 12));
    EXPECT_NE(coach, picture(kWaggonKind, kCoachRow, 0, 6));
    EXPECT_NE(coal, coach);

    const auto carsDrawn = [&] {
        std::vector<DrawItem> cars;
        for (const auto& [layer, item] : Draw(v, 0))
            if (layer == 1)
                cars.push_back(item);
        return cars;
    };
    const std::vector<DrawItem> cars = carsDrawn();
    MapViewOf().colourShown[kOwner] = 0;
    ASSERT_EQ(cars.size(), 3u);
    EXPECT_EQ(cars[0].texture, *engine);
    EXPECT_EQ(cars[1].texture, *coal);
    EXPECT_EQ(cars[2].texture, *coach);
    EXPECT_NE(cars[0].colour, 0xFFFFFFFFu);
    for (const DrawItem& car : cars)
        EXPECT_EQ(car.colour, cars[0].colour);
    // Laid west along the track behind the engine.
    EXPECT_GT(cars[0].dest.left, cars[1].dest.left);
    EXPECT_GT(cars[1].dest.left, cars[2].dest.left);

    // The coal waggon made a unit of no known type: it has no picture, and
    // the train's drawing ends there.
    auto records = motion;
    records[1].kind = 0;
    records[1].sprite = 999;
    v.SetMotionRecords(records);
    const std::vector<DrawItem> cut = carsDrawn();
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].texture, *engine);
}

// A train setting off from a stop, on along its line or turning back at its
// end (its head steps back onto the square behind it, and the trail folds
// there). Over every frame of the standstill, the step off, the step after
// it and a wait at a signal, each car is drawn once, in order from the head
// back, with its middle as far along the trail as the lengths of the cars
// ahead and half its own put it (the trail taken unfolded while it is
// folded under the train): a car longer than a square runs and stands
// right behind the one ahead, with no gap.
TEST_F(DrawnVehicleTest, ATrainSettingOffIsDrawnWholeAndInOrder) {
    constexpr int32_t kWaggonKind = 17, kCoachRow = 0;
    constexpr uint32_t kOwner = 4;
    struct Case {
        const char* what;
        std::array<int32_t, 3> squares; // the engine's and the coaches' lengths
        bool turning;                   // back at the end of the line, else on
    };
    const Case cases[] = {
        {"cars a square long, turning back", {1, 1, 1}, true},
        {"a coach two squares long behind the engine, turning back", {1, 2, 1}, true},
        {"a coach two squares long behind the engine, going on", {1, 2, 1}, false},
        {"a coach three squares long, going on", {1, 3, 1}, false},
        {"an engine two squares long, going on", {2, 1, 1}, false},
        {"an engine two squares long, turning back", {2, 1, 1}, true},
    };
    MapViewOf().colourShown[kOwner] = 1;
    // Every picture of the coach, so that the engine's is told from them.
    std::vector<TextureHandle> coach;
    for (int32_t r = 0; r < 16; ++r) {
        GraphicSets::SetFieldA(uint8_t(r));
        GraphicSets::SetFieldB(0);
        GraphicSets::SelectColour(VehicleColourOf(GetPlayer(kOwner)));
        if (const TiledImage* image = SpriteFetch(kWaggonKind, kCoachRow, 0);
            image && !image->textures.empty())
            coach.push_back(TextureHandle(image->textures[0]));
    }
    ASSERT_FALSE(coach.empty());
    const auto isCoach = [&](TextureHandle t) {
        return std::find(coach.begin(), coach.end(), t) != coach.end();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vehicle v;
        v.Init(kEngineType, int32_t(kOwner), 0);
        // Standing at the end of the line at (12, 12), come in from the west.
        for (int32_t x = 4; x <= 12; ++x)
            v.SetHead(x, 12);
        v.SetHeading(2);
        v.SetState(kStateReadyToGo);
        std::vector<Vehicle::MotionRecord> records;
        for (size_t i = 0; i < c.squares.size(); ++i) {
            Vehicle::MotionRecord m{};
            m.kind = i == 0 ? 0 : 2;
            m.sprite = uint32_t(i == 0 ? kEngineType : kCoachRow);
            m.carIndex = uint32_t(-1);
            m.length = uint32_t(c.squares[i] * CarLengthUnit());
            records.push_back(m);
        }
        v.SetMotionRecords(records);
        v.SpreadCarsOnTrail();
        const auto anchor = [&](uint32_t k) {
            const TrailPoint at = v.Trail()[k];
            const ScreenPoint a = Viewport::GetTileAnchor(at.x, at.y);
            return std::array<float, 2>{float(a.x), float(a.y)};
        };
        // The point d squares back along the trail from trail point 0.
        const auto along = [&](float d) {
            const uint32_t k = uint32_t(d);
            const float b = d - float(k);
            const auto a = anchor(k), next = anchor(k + 1);
            return std::array<float, 2>{a[0] + (next[0] - a[0]) * b, a[1] + (next[1] - a[1]) * b};
        };
        // How far back the middle of car i lies, the head's square point
        // being `head` back: as far as the cars ahead and half its own
        // length reach, less the half square of the head's.
        const auto middleOf = [&](uint32_t i, float head) {
            float back = 0.0f;
            for (uint32_t j = 0; j < i; ++j)
                back += float(c.squares[j]);
            return head + back + float(c.squares[i]) / 2 - 0.5f;
        };
        std::optional<std::array<float, 2>> offset; // of a picture's middle from its car's point
        // The cars drawn at t against their points.
        const auto checkFrame = [&](uint32_t t, const std::string& when, auto&& pointOf) {
            SCOPED_TRACE(when);
            std::vector<DrawItem> cars;
            for (const auto& [layer, item] : Draw(v, t))
                if (layer == 1)
                    cars.push_back(item);
            ASSERT_EQ(cars.size(), 3u);
            EXPECT_FALSE(isCoach(cars[0].texture)) << "the engine's picture first";
            EXPECT_TRUE(isCoach(cars[1].texture) && isCoach(cars[2].texture));
            for (uint32_t i = 0; i < 3; ++i) {
                const auto at = pointOf(i);
                const std::array<float, 2> middle{float(cars[i].dest.left + cars[i].dest.right) / 2,
                                                  float(cars[i].dest.top + cars[i].dest.bottom) / 2};
                if (!offset)
                    offset = std::array<float, 2>{middle[0] - at[0], middle[1] - at[1]};
                EXPECT_NEAR(middle[0] - at[0], (*offset)[0], 2.0f) << "car " << i;
                EXPECT_NEAR(middle[1] - at[1], (*offset)[1], 2.0f) << "car " << i;
            }
        };
        // Standing at the stop, and kept there by a signal ahead.
        for (const int32_t standing : {kStateReadyToGo, kStateBlockedOnTrack}) {
            v.SetState(standing);
            checkFrame(0, "standing in state " + std::to_string(standing),
                       [&](uint32_t i) { return along(middleOf(i, 0.0f)); });
        }
        // Where car i is drawn, the head's square point `head` back: along
        // the trail, or re-formed while it is folded under the train.
        float fold = 0.0f;
        const auto drawnAt = [&](uint32_t i, float head) {
            const float rear = middleOf(2, head);
            if (!c.turning || fold == 0.0f || rear <= fold)
                return along(middleOf(i, head));
            const float d = middleOf(i, head) - (rear - fold);
            return along(d < 0.0f ? 2.0f * fold - d : d);
        };
        // Each step as the drive takes it: the head moves, the cars are timed
        // for the step and brought to its start.
        v.ScheduleStep(5000);
        v.SetState(kStateMoving);
        constexpr uint32_t kStep = 1000;
        const int32_t way = c.turning ? -1 : 1;
        for (const auto& [x, departing] : {std::pair{12 + way, true}, std::pair{12 + 2 * way, false}}) {
            v.AdvanceUnits(v.GetWakeTime() - 1);
            v.SetHead(x, 12);
            v.SetHeading(c.turning ? 8 : 2);
            v.ScheduleStep(kStep, true); // and the time per square
            v.TimeCarsForStep(kStep, departing);
            const uint32_t start = v.GetPreviousWake();
            v.AdvanceUnits(start);
            // Turning back, the trail folds at its point 1 and, a step on,
            // at 2. While the rear car would lie past the fold, the train is
            // drawn re-formed behind the engine in the new direction: the
            // rear car's middle on the fold, the others before it in order,
            // the engine on the squares mirrored ahead of the head (where
            // the train came from) when they are not enough.
            fold = departing ? 1.0f : 2.0f;
            for (const uint32_t ms : {0u, 250u, 500u, 750u}) {
                const float p = float(ms) / float(kStep);
                checkFrame(start + ms,
                           std::string(departing ? "the step off" : "the step after") + ", p " +
                               std::to_string(p),
                           [&](uint32_t i) { return drawnAt(i, 1.0f - p); });
            }
        }
        // Held at a signal at the end of that step, or waiting to pass a
        // train: the cars stand where the step took them.
        v.AdvanceUnits(v.GetWakeTime() - 1);
        for (const int32_t held : {kStateBlockedOnTrack, kStateWaitsPassing}) {
            v.SetState(held);
            v.ScheduleStep(3000);
            for (const uint32_t ms : {0u, 1500u})
                checkFrame(v.GetPreviousWake() + ms, "held in state " + std::to_string(held),
                           [&](uint32_t i) { return drawnAt(i, 0.0f); });
        }
    }
    MapViewOf().colourShown[kOwner] = 0;
}

// Road vehicles are drawn by the road's own rules, on their lane: over a
// level crossing (a special-track piece) exactly as on plain road, coming
// onto it, on it and leaving it, whatever the trail records of the piece.
TEST_F(DrawnVehicleTest, RoadVehiclesRunStraightOverACrossing) {
    for (const int32_t headX : {11, 12, 13}) {
        for (const float share : {0.25f, 0.75f}) {
            Vehicle v;
            Lay(v, kBusType, headX);
            ASSERT_EQ(v.GetConnectionType(), 0);
            v.SetState(kStateMoving);
            v.ScheduleStep(1000, false);
            const uint32_t t = v.GetPreviousWake() + uint32_t(1000.0f * share);
            const auto plain = Draw(v, t);
            ASSERT_EQ(plain.size(), 1u) << headX << " at " << share;
            SpecialTrack* crossing = CreateSpecialTrack(12, 12, 1, 1, 1, 0);
            ASSERT_NE(crossing, nullptr);
            ASSERT_FALSE(crossing->IsSwitch());
            for (uint32_t k = 0; k < 3; ++k)
                if (v.Trail()[k].x == 12)
                    v.SetTrailObject(k, crossing->GetId());
            const auto over = Draw(v, t);
            ASSERT_EQ(over.size(), 1u) << headX << " at " << share;
            EXPECT_EQ(over[0].first, plain[0].first);
            EXPECT_EQ(over[0].second.dest, plain[0].second.dest) << headX << " at " << share;
            EXPECT_EQ(over[0].second.texture, plain[0].second.texture) << headX << " at " << share;
            RemoveSpecialTrack(crossing);
        }
    }
}

// The first shipped type of the transport mode that passes the test, -1
// for none.
template <typename Test>
int32_t ShippedTypeOf(int32_t mode, Test&& test) {
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type)
        if (const VehicleRow* row = VehicleTable::Find(type);
            row && row->ConnectionType == mode && test(*row))
            return type;
    return -1;
}

// An aircraft flying east between (11, 12) and (12, 12) sorts by the
// moving objects' strip along its way, not by a square about its point:
// in the air and its shadow on the ground alike.
TEST_F(DrawnVehicleTest, AnAircraftSortsByItsStripAlongItsWay) {
    const int32_t type =
        ShippedTypeOf(3, [](const VehicleRow& row) { return row.VehicleType != kHelicopterType; });
    ASSERT_GE(type, 0);
    Vehicle v;
    Lay(v, type, 12);
    v.SetState(kStateMoving);
    v.ScheduleStep(1000, false);
    const auto drawn = Draw(v, v.GetPreviousWake() + 500);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NE(drawn[0].first, drawn[1].first); // the aircraft and its shadow
    for (const auto& [layer, item] : drawn) {
        const QuarterRect sort{item.x1, item.y1, item.x2, item.y2};
        EXPECT_EQ(sort.left, 46) << "layer " << layer;
        EXPECT_EQ(sort.top, 50) << "layer " << layer;
        EXPECT_EQ(sort.bottom, 51) << "layer " << layer;
        EXPECT_GE(sort.right - sort.left, 2) << "layer " << layer;
        EXPECT_EQ(sort, v.GetAirSortRect(0, 0.5f, 2, sort.right - sort.left)) << "layer " << layer;
    }
    EXPECT_EQ(drawn[0].second.x2, drawn[1].second.x2);
    // The shadow is laid over the ground by its alpha, not multiplied in.
    for (const auto& [layer, item] : drawn)
        if (layer == 1) {
            EXPECT_EQ(item.colour >> 24, AircraftShadowAlpha(60.0f, 40));
            EXPECT_EQ(item.stateBlock, Engine::SpriteStateBlock(1, 1, item.colour));
        }
}

// A ship without cars is drawn by the side it last moved to, whatever the
// step it is drawn on and the way ahead of it.
TEST_F(DrawnVehicleTest, AShipIsDrawnByItsHeading) {
    const int32_t type = ShippedTypeOf(
        2, [](const VehicleRow& row) { return row.LoadShownAsCars == 0 && row.NrOfRotations >= 4; });
    ASSERT_GE(type, 0);
    struct Case {
        int32_t step;  // +1 laid east, -1 west
        uint8_t ahead; // the way ahead of the head
        uint8_t side;  // the side last moved to
    };
    const auto texture = [&](const Case& c) {
        Vehicle v;
        v.Init(type, -1, 0);
        for (int32_t i = 6; i >= 0; --i)
            v.SetHead(12 - c.step * i, 12);
        v.SetHeading(c.ahead);
        v.SetSideHeading(c.side);
        v.SetState(kStateMoving);
        v.ScheduleStep(1000, false);
        std::optional<TextureHandle> drawnAs;
        for (const auto& [layer, item] : Draw(v, v.GetPreviousWake() + 500))
            if (layer == 1)
                drawnAs = item.texture;
        return drawnAs;
    };
    const std::optional<TextureHandle> west = texture({-1, 8, 8});
    ASSERT_TRUE(west.has_value());
    EXPECT_EQ(texture({1, 2, 8}), west);
    EXPECT_EQ(texture({1, 4, 8}), west);
    EXPECT_NE(texture({1, 2, 2}), west);
}

// A road vehicle, a ship or an aircraft is drawn with a picture of its own
// type's row, whatever kind (VehicleType) the type is of.
TEST_F(DrawnVehicleTest, ASingleUnitShowsItsOwnTypesPicture) {
    int32_t checked = 0;
    for (int32_t type = 0; type < VehicleTable::RowCount(); ++type) {
        const VehicleRow* row = VehicleTable::Find(type);
        if (!row || row->ConnectionType == 1)
            continue;
        std::vector<TextureHandle> own;
        for (int32_t r = 0; r < std::max(row->NrOfRotations, 1); ++r) {
            // A vehicle without an owner, in the colour set of none.
            GraphicSets::SetFieldA(uint8_t(r));
            GraphicSets::SetFieldB(0);
            GraphicSets::SelectColour(VehicleColourOf(nullptr));
            const TiledImage* picture = SpriteFetch(11, type, 0);
            ASSERT_TRUE(picture && !picture->textures.empty()) << "type " << type << " rotation " << r;
            own.push_back(TextureHandle(picture->textures[0]));
        }
        Vehicle v;
        Lay(v, type, 12);
        const auto drawn = Draw(v, 0);
        ASSERT_FALSE(drawn.empty()) << "type " << type;
        EXPECT_NE(std::find(own.begin(), own.end(), drawn[0].second.texture), own.end())
            << "type " << type << " of kind " << row->VehicleType;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// A vehicle in its owner's colour is that colour laid over the ground by
// its picture's alpha (the picture tinted), not multiplied into the ground.
TEST_F(DrawnVehicleTest, AnOwnerColourTintsThePictureUnderTheAlphaBlend) {
    constexpr uint32_t kNeutral = 4;
    MapViewOf().colourShown[kNeutral] = 1;
    Vehicle v;
    v.Init(kBusType, int32_t(kNeutral), 0);
    for (int32_t x = 6; x <= 12; ++x)
        v.SetHead(x, 12);
    v.SetState(kStateReadyToGo);
    int32_t tinted = 0;
    for (const auto& [layer, item] : Draw(v, 0)) {
        if (item.colour == 0 || item.colour == 0xFFFFFFFFu)
            continue;
        ++tinted;
        EXPECT_EQ(item.stateBlock, Engine::SpriteStateBlock(1, 1, item.colour)) << "layer " << layer;
    }
    MapViewOf().colourShown[kNeutral] = 0;
    EXPECT_GT(tinted, 0);
}

} // namespace

namespace {

// A road vehicle draws the cars its motion records hold behind its own
// picture: each trailer in the trailer pictures (their own graphic kind,
// sixteen rotations), its middle half the two lengths behind the middle of
// the car before it along the trail, on the same lane, moving with the
// head, and round a corner turned along its own stretch of road. Before,
// only the head was drawn and its trailers were left off the map.
// A vehicle that does not move keeps its pictures' places to the pixel as
// the view scrolls, also while they stand across the screen's top or left
// edge: the kept picture holds a vehicle that stands still only while its
// place does not change. A bus with its trailer and a train engine, each
// between two squares, with the view moved by a table of whole pixels.
TEST_F(DrawnVehicleTest, AVehicleKeepsItsPlaceToThePixelAsTheViewScrolls) {
    for (const int32_t type : {kBusType, kEngineType}) {
        Vehicle v;
        Lay(v, type, 12);
        v.SetState(kStateMoving);
        v.ScheduleStep(1000, false);
        const uint32_t t = v.GetPreviousWake() + 370;
        const ScreenPoint origin = Viewport::GetOrigin();
        const ScreenPoint anchor = Viewport::GetTileAnchor(12, 12);
        const auto before = Draw(v, t);
        ASSERT_FALSE(before.empty());
        // Far enough that the pictures stand partly and then wholly off the
        // screen's top-left corner, in steps that are not whole squares.
        for (const int32_t by : {7, 131, 263, 517, -7, -131, -263, -301, -333, -359, -397, -517}) {
            Viewport::SetOrigin({origin.x + by, origin.y + by});
            const ScreenPoint moved = Viewport::GetTileAnchor(12, 12);
            const int32_t dx = moved.x - anchor.x, dy = moved.y - anchor.y;
            const auto after = Draw(v, t);
            ASSERT_EQ(after.size(), before.size()) << type << " by " << by;
            for (size_t i = 0; i < after.size(); ++i) {
                const EngineRect& a = before[i].second.dest;
                const EngineRect& b = after[i].second.dest;
                EXPECT_EQ(b.left - a.left, dx) << type << " by " << by << ", picture " << i;
                EXPECT_EQ(b.top - a.top, dy) << type << " by " << by << ", picture " << i;
                EXPECT_EQ(b.right - b.left, a.right - a.left) << type << " by " << by << ", picture " << i;
            }
        }
        Viewport::SetOrigin(origin);
    }
}

// A car's motion record: its kind (0 the vehicle's own unit, 2 a
// trailer), its picture's number and its length.
Vehicle::MotionRecord MotionRecordOf(uint32_t kind, int32_t number, int32_t length) {
    Vehicle::MotionRecord m{};
    m.kind = kind;
    m.sprite = uint32_t(number);
    m.carIndex = uint32_t(-1);
    m.length = uint32_t(length);
    return m;
}

TEST_F(DrawnVehicleTest, ARoadVehiclesTrailersFollowItAlongTheRoad) {
    constexpr int32_t kTrailerKind = 21, kCoachTrailer = 0;
    constexpr uint32_t kCar = 2;
    const TruckTrailerRow* coach = TruckTrailerTable::Find(kCoachTrailer);
    ASSERT_TRUE(coach && coach->VehicleLength > 0);
    const int32_t unit = CarLengthUnit(), trailer = coach->VehicleLength;
    // The bus heads east to (12, 12); the trail behind it runs west to
    // (8, 12) and then north, so that a sixth trailer stands round the
    // corner.
    const auto lay = [&](Vehicle& v, size_t trailers) {
        v.Init(kBusType, -1, 0);
        for (int32_t y = 4; y <= 12; ++y)
            v.SetHead(8, y);
        for (int32_t x = 9; x <= 12; ++x)
            v.SetHead(x, 12);
        std::vector<Vehicle::MotionRecord> records = {MotionRecordOf(0, kBusType, unit)};
        for (size_t i = 0; i < trailers; ++i)
            records.push_back(MotionRecordOf(kCar, kCoachTrailer, trailer));
        v.SetMotionRecords(records);
    };
    const auto centre = [](const DrawItem& item) {
        return std::pair{(item.dest.left + item.dest.right) / 2, (item.dest.top + item.dest.bottom) / 2};
    };
    // The coach trailer's pictures heading east and south: rotations 12
    // and 0 of sixteen, in the colour set of no owner.
    const auto picture = [](int32_t rotation) {
        GraphicSets::SetFieldA(uint8_t(rotation));
        GraphicSets::SetFieldB(0);
        GraphicSets::SelectColour(VehicleColourOf(nullptr));
        const TiledImage* image = SpriteFetch(kTrailerKind, kCoachTrailer, 0);
        return image && !image->textures.empty() ? std::optional(TextureHandle(image->textures[0]))
                                                 : std::nullopt;
    };
    const auto east = picture(12), south = picture(0);
    ASSERT_TRUE(east && south);
    const ScreenPoint here = Viewport::GetTileAnchor(12, 12), west = Viewport::GetTileAnchor(11, 12);
    // The trailer's middle is this share of a square behind the bus's.
    const float gap = float(unit + trailer) / (2.0f * float(unit));

    // Standing, and moving at two points of its square: the trailer keeps
    // its place behind the bus.
    for (const float share : {-1.0f, 0.25f, 0.75f}) {
        Vehicle v;
        lay(v, 1);
        uint32_t t = 0;
        if (share >= 0.0f) {
            v.SetState(kStateMoving);
            v.ScheduleStep(1000, false);
            t = v.GetPreviousWake() + uint32_t(1000.0f * share);
        } else {
            v.SetState(kStateReadyToGo);
        }
        std::vector<DrawItem> drawn;
        for (const auto& [layer, item] : Draw(v, t))
            if (layer == 1)
                drawn.push_back(item);
        ASSERT_EQ(drawn.size(), 2u) << "at " << share;
        EXPECT_EQ(drawn[1].texture, *east) << "at " << share;
        EXPECT_EQ(drawn[1].orderKey, drawn[0].orderKey);
        const auto [bx, by] = centre(drawn[0]);
        const auto [tx, ty] = centre(drawn[1]);
        EXPECT_NEAR(tx - bx, gap * float(west.x - here.x), 2.0f) << "at " << share;
        EXPECT_NEAR(ty - by, gap * float(west.y - here.y), 2.0f) << "at " << share;
        // It sorts west of the bus, on the bus's row.
        EXPECT_LT(drawn[1].x1, drawn[0].x1) << "at " << share;
        EXPECT_EQ(drawn[1].y1, drawn[0].y1) << "at " << share;
    }

    // Six trailers: the last one stands on the stretch north of the
    // corner, heading south along it.
    Vehicle v;
    lay(v, 6);
    v.SetState(kStateReadyToGo);
    std::vector<DrawItem> drawn;
    for (const auto& [layer, item] : Draw(v, 0))
        if (layer == 1)
            drawn.push_back(item);
    ASSERT_EQ(drawn.size(), 7u);
    EXPECT_EQ(drawn[6].texture, *south);
    EXPECT_GE(drawn[6].x1, 32);
    EXPECT_LE(drawn[6].x2, 36);
    EXPECT_LE(drawn[6].y2, 48);
}

// A bus and its trailer on the road bridge (LayRoadBridge) rise and sink
// along the ramps and
// ride on the deck as train cars do: each lifted by its own place on the
// bridge; on the ground and raised alike an upright sprite of the map's
// layer, placed by the movers' depth mend.
TEST_F(DrawnVehicleTest, ARoadVehicleAndItsTrailerRideUpOntoABridge) {
    constexpr int32_t kTrailerKind = 21, kCoachTrailer = 0;
    constexpr uint32_t kCar = 2;
    const int32_t unit = CarLengthUnit();
    ASSERT_NE(SpriteFetch(kTrailerKind, kCoachTrailer, 0), nullptr);
    // Halfway along the square to its head tile, the trailer a square
    // behind: the bus at the middle of trail points 1 to 0, the trailer of
    // 2 to 1. The two pictures, bus first.
    const auto draw = [&](int32_t headX) {
        Vehicle v;
        Lay(v, kBusType, headX);
        v.SetMotionRecords({MotionRecordOf(0, kBusType, unit), MotionRecordOf(kCar, kCoachTrailer, unit)});
        v.SetState(kStateMoving);
        v.ScheduleStep(1000, false);
        auto drawn = Draw(v, v.GetPreviousWake() + 500);
        std::sort(drawn.begin(), drawn.end(),
                  [](const auto& a, const auto& b) { return a.second.dest.left > b.second.dest.left; });
        return drawn;
    };
    struct Case {
        int32_t headX;
        float busLift, trailerLift; // in tile heights
    };
    const Case cases[] = {
        {9, 0.125f, 0.0f},    // the bus comes onto the ramp
        {10, 0.375f, 0.125f}, // both on the way up
        {12, 1.0f, 0.75f},    // the bus on the deck, the trailer coming onto it
        {13, 1.0f, 1.0f},     // both on the deck
        {16, 0.375f, 0.875f}, // on the way down
        {18, 0.0f, 0.0f},     // past the bridge
    };
    std::vector<std::vector<std::pair<int32_t, DrawItem>>> plain;
    for (const Case& c : cases)
        plain.push_back(draw(c.headX));

    ASSERT_TRUE(LayRoadBridge());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto over = draw(c.headX);
        ASSERT_EQ(plain[i].size(), 2u) << c.headX;
        ASSERT_EQ(over.size(), 2u) << c.headX;
        const float lifts[2] = {c.busLift, c.trailerLift};
        for (size_t car = 0; car < 2; ++car) {
            const std::string what =
                (car == 0 ? "bus" : "trailer") + std::string(" with its head on ") + std::to_string(c.headX);
            ExpectLiftedOverTheRoad(over[car], plain[i][car].second, lifts[car], what);
        }
    }
}

// A bus on the deck of a road bridge is drawn above the water it stands
// over: its picture names it, so that a click on the picture (where the
// ground below is another tile) picks it.
TEST_F(DrawnVehicleTest, ABusOnABridgeIsPickedWhereItsPictureIs) {
    ASSERT_TRUE(LayRoadBridge());
    Vehicle* v = ListedBusOnTheDeck();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->GetId(), 0u);
    const auto drawn = Draw(*v, v->GetPreviousWake() + 500);
    ASSERT_FALSE(drawn.empty());
    const auto& [layer, bus] = drawn[0];
    ASSERT_EQ(layer, 1) << "lifted onto the deck";
    ASSERT_TRUE(Engine::SortLayer(layer));
    const uint32_t code = v->GetId() << 4 | 3u;
    // The top of the ground tiles the bus's picture covers.
    const int32_t groundTop = std::min(Viewport::TileBounds(11, 12).top, Viewport::TileBounds(12, 12).top);
    int32_t picked = 0, aboveItsTile = 0;
    for (int32_t y = bus.dest.top; y < bus.dest.bottom; ++y)
        for (int32_t x = bus.dest.left; x < bus.dest.right; ++x)
            if (Engine::PickItemAt(layer, {x, y}) == code) {
                ++picked;
                aboveItsTile += y < groundTop ? 1 : 0;
            }
    EXPECT_GT(picked, 0);
    EXPECT_GT(aboveItsTile, 0) << "the picture stands above the ground tiles of its trail";
    EXPECT_EQ(Engine::PickItemAt(layer, {bus.dest.left - 1, bus.dest.top - 1}), 0u);
}

// A bus on the deck of the road bridge (LayRoadBridge), drawn with the
// deck's pieces about it and sorted with the map view's mend: over each
// piece's deck and far side, under its near railing.
TEST_F(DrawnVehicleTest, ABusOnTheDeckIsDrawnUnderTheNearRailing) {
    ASSERT_TRUE(LayRoadBridge());
    // Listed, its pictures carry a mover's order key.
    Vehicle* v = ListedBusOnTheDeck();
    ASSERT_NE(v, nullptr);
    Draw(*v, v->GetPreviousWake() + 500);
    DrawLayer& layer = *Engine::Layer(1);
    ASSERT_EQ(layer.items.size(), 1u) << "the bus, raised, on the map's layer";
    const uint32_t bus = layer.items[0].orderKey;
    const MapObject* span = MapObjectFromId(GetWorldMap().GetLayer1Object(11, 12));
    ASSERT_NE(span, nullptr);
    ASSERT_EQ(DrawMapObject(*span), 2) << "the deck's two pictures";
    Engine::SetLayerOrderMend(1, MendMapMoverDepth);
    ASSERT_TRUE(Engine::SortLayer(1));
    Engine::SetLayerOrderMend(1, nullptr);
    // Each picture by its order key: the near one, queued first, has one
    // less than the deck's.
    const uint32_t deck = layer.items[2].orderKey;
    std::vector<uint32_t> keys;
    for (const uint32_t i : layer.order)
        keys.push_back(layer.items[i].orderKey);
    EXPECT_EQ(keys, (std::vector<uint32_t>{deck, bus, deck - 1}));
}

// A bus and its trailer on a road crossing under the road bridge
// (LayRoadBridge) southwards stay on the ground: coming up to the deck's
// row, under it and past it, each is drawn where it is without the bridge,
// never lifted onto the deck.
TEST_F(DrawnVehicleTest, ARoadVehicleAndItsTrailerPassUnderABridge) {
    constexpr int32_t kCoachTrailer = 0, kUnderX = 12;
    constexpr uint32_t kCar = 2;
    const int32_t unit = CarLengthUnit();
    for (uint32_t y = 4; y <= 20; ++y)
        GetWorldMap().PlaceTownRoad(uint32_t(kUnderX), y, 5);
    // Halfway along the square to its head tile on the column; the two
    // pictures, bus first.
    const auto draw = [&](int32_t headY) {
        Vehicle v;
        v.Init(kBusType, -1, 0);
        for (int32_t y = headY - 6; y <= headY; ++y)
            v.SetHead(kUnderX, y);
        v.SetMotionRecords({MotionRecordOf(0, kBusType, unit), MotionRecordOf(kCar, kCoachTrailer, unit)});
        v.SetState(kStateMoving);
        v.ScheduleStep(1000, false);
        auto drawn = Draw(v, v.GetPreviousWake() + 500);
        std::sort(drawn.begin(), drawn.end(),
                  [](const auto& a, const auto& b) { return a.second.dest.top > b.second.dest.top; });
        return drawn;
    };
    const int32_t heads[] = {11, 12, 13, 14};
    std::vector<std::vector<std::pair<int32_t, DrawItem>>> plain;
    for (const int32_t headY : heads)
        plain.push_back(draw(headY));
    ASSERT_TRUE(LayRoadBridge());
    for (size_t i = 0; i < std::size(heads); ++i) {
        const auto under = draw(heads[i]);
        ASSERT_EQ(plain[i].size(), 2u) << heads[i];
        ASSERT_EQ(under.size(), 2u) << "drawn, not hidden, with its head on " << heads[i];
        for (size_t car = 0; car < 2; ++car) {
            const std::string what =
                (car == 0 ? "bus" : "trailer") + std::string(" with its head on ") + std::to_string(heads[i]);
            EXPECT_EQ(under[car].second.dest, plain[i][car].second.dest) << what;
        }
    }
}

// A town car on the road bridge rises and sinks along its ramps and rides
// on its deck as the bus does, by the same places: lifted by its place on
// the bridge, an upright sprite of the map's layer on and off it.
TEST_F(DrawnVehicleTest, ATownCarRidesUpOntoARoadBridge) {
    const int32_t look = PicturedTownCarType();
    ASSERT_GE(look, 0);
    // Halfway along its step east onto x.
    const auto draw = [&](int32_t x) {
        PosedTownCar car;
        car.pose = TownCarStepPose({{x - 2, 12}, {x - 1, 12}, {x, 12}, 2, 2, 2}, look);
        ClearLayers();
        DrawMover(car, 1500);
        return Queued();
    };
    struct Case {
        int32_t x;
        float lift; // in tile heights
    };
    const Case cases[] = {{9, 0.125f}, {10, 0.375f}, {12, 1.0f}, {16, 0.375f}, {18, 0.0f}};
    std::vector<std::vector<std::pair<int32_t, DrawItem>>> plain;
    for (const Case& c : cases)
        plain.push_back(draw(c.x));
    ASSERT_TRUE(LayRoadBridge());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto over = draw(c.x);
        ASSERT_EQ(plain[i].size(), 1u) << c.x;
        ASSERT_EQ(over.size(), 1u) << "drawn, not hidden under the deck, on " << c.x;
        ExpectLiftedOverTheRoad(over[0], plain[i][0].second, c.lift, std::to_string(c.x));
    }
}

// A town car on a road crossing under the road bridge (LayRoadBridge)
// stays on the ground where the deck lies over it: halfway along its step
// south onto a deck's tile it is drawn where it is without the bridge, over
// the spans' layer of its road's way (2, along y); on a junction beneath
// the deck it is hidden by the deck.
TEST_F(DrawnVehicleTest, ATownCarUnderARoadBridgeStaysOnTheGround) {
    const int32_t look = PicturedTownCarType();
    ASSERT_GE(look, 0);
    struct Case {
        const char* what;
        int32_t x;     // of the road along y
        uint32_t road; // at the tile under the deck
        bool shown;
    };
    const Case cases[] = {{"a straight road", 12, 5, true}, {"a junction", 11, 7, false}};
    // Halfway along its step south onto the deck's row.
    const auto draw = [&](int32_t x) {
        PosedTownCar car;
        car.pose = TownCarStepPose({{x, 10}, {x, 11}, {x, 12}, 4, 4, 4}, look);
        ClearLayers();
        DrawMover(car, 1500);
        return Queued();
    };
    std::vector<std::vector<std::pair<int32_t, DrawItem>>> plain;
    for (const Case& c : cases) {
        for (uint32_t y = 10; y <= 14; ++y)
            GetWorldMap().PlaceTownRoad(uint32_t(c.x), y, y == 12 ? c.road : 5);
        plain.push_back(draw(c.x));
    }
    ASSERT_TRUE(LayRoadBridge());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const auto under = draw(c.x);
        ASSERT_EQ(plain[i].size(), 1u);
        if (!c.shown) {
            EXPECT_TRUE(under.empty()) << "hidden by the deck";
            continue;
        }
        ASSERT_EQ(under.size(), 1u);
        EXPECT_EQ(under[0].first, 2) << "the layer of its road's way";
        EXPECT_EQ(under[0].second.dest.left, plain[i][0].second.dest.left);
        EXPECT_EQ(under[0].second.dest.top, plain[i][0].second.dest.top) << "not lifted";
    }
}

// A town car that turned onto a junction and is held there before the tile
// it turns to (one the road search does not let it onto) waits with its
// directions cleared: it is drawn turning that way, as it stood at the end
// of its step onto the junction, not straight on across it.
TEST_F(DrawnVehicleTest, ATownCarHeldWhereItTurnsAtAJunctionStaysTurned) {
    RegisterMoverClasses();
    const int32_t look = PicturedTownCarType();
    ASSERT_GE(look, 0);
    // The one car type on offer.
    for (int32_t row = 0; row < PrivateCarTable::RowCount(); ++row)
        if (PrivateCarRow* car = PrivateCarTable::FindMutable(row))
            car->ConnectionType = row == look ? kPrivateCarConnectionType : 0;
    PrivateCarRow* type = PrivateCarTable::FindMutable(look);
    type->RegionCode = int32_t(CurrentRegion());
    type->YearOfIntroduction = 0;
    type->YearOfDiscard = 100000;
    ClearPrivateCarTable();
    ASSERT_TRUE(BeginPrivateCarPass(CurrentWorld(), 1000000));
    // A road along row 12 from x 8 to 16 and one south from the junction at
    // (12, 12) to y 16.
    for (uint32_t x = 8; x <= 16; ++x)
        GetWorldMap().PlaceTownRoad(x, 12, x == 8 ? 2 : x == 16 ? 8 : x == 12 ? 14 : 10);
    for (uint32_t y = 13; y <= 16; ++y)
        GetWorldMap().PlaceTownRoad(12, y, y == 16 ? 1 : 5);
    // A car heading east from (11, 12) that turns south on the junction.
    PrivateCar* car = nullptr;
    for (int32_t tries = 0; tries < 200 && !car; ++tries) {
        car = SpawnPrivateCar(1, 11, 12);
        ASSERT_NE(car, nullptr);
        while (car->GetDirection() != 2) {
            car->ReleaseReservations();
            car->Init(1, 11, 12);
            car->Reserve();
        }
        car->Step();
        uint8_t entry = 0, exit = 0;
        int32_t x = 0, y = 0;
        if (car->GetX() != 12 || !car->GetRouteStep(0, x, y, entry, exit) || exit != 4) {
            DeleteMapObject(car->GetId());
            car = nullptr;
        }
    }
    ASSERT_NE(car, nullptr);
    const auto draw = [&] {
        ClearLayers();
        DrawMover(*car, car->GetNextStep());
        return Queued();
    };
    const auto turning = draw();
    ASSERT_EQ(turning.size(), 1u);
    // The road south is one the road search refuses: the car is held.
    GetWorldMap().SetRouteType(2, 12, 13, 0);
    car->Step();
    ASSERT_EQ(car->GetX(), 12);
    ASSERT_EQ(car->GetDirection(), 0) << "held with its directions cleared";
    const auto held = draw();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].second.dest, turning[0].second.dest) << "not moved across the junction";
    EXPECT_EQ(held[0].second.texture, turning[0].second.texture) << "still turned south";
    DeleteMapObject(car->GetId());
}

// A town car held before a tile it may not enter waits with its directions
// cleared; it stays where, and turned as, it was drawn at the end of its
// last step east onto (12, 12): on a straight road, on a bend turning south
// and straight on over a junction.
TEST_F(DrawnVehicleTest, AWaitingTownCarKeepsItsPlaceAndHeading) {
    const int32_t look = PicturedTownCarType();
    ASSERT_GE(look, 0);
    struct Case {
        const char* what;
        uint32_t road; // at (12, 12)
        uint8_t next;  // the way it was to leave by
    };
    const Case cases[] = {{"a straight road", 10, 2}, {"a bend", 12, 4}, {"a junction", 15, 2}};
    const auto draw = [&](uint8_t before, uint8_t previous, uint8_t next) {
        PosedTownCar car;
        car.pose = TownCarStepPose({{10, 12}, {11, 12}, {12, 12}, before, previous, next}, look);
        ClearLayers();
        DrawMover(car, 2000);
        return Queued();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetWorldMap().PlaceTownRoad(12, 12, c.road);
        const auto driving = draw(2, 2, c.next);
        const auto waiting = draw(0, 0, 0);
        ASSERT_EQ(driving.size(), 1u);
        ASSERT_EQ(waiting.size(), 1u);
        EXPECT_EQ(waiting[0].first, driving[0].first);
        EXPECT_EQ(waiting[0].second.dest, driving[0].second.dest) << "not moved aside";
        EXPECT_EQ(waiting[0].second.texture, driving[0].second.texture) << "not turned";
    }
}

// A town car posed for the drawing that counts how often it is asked.
class CountedTownCar : public PosedTownCar {
public:
    bool GetPose(MoverPose& out) const override {
        ++Asked();
        return PosedTownCar::GetPose(out);
    }
    static int32_t& Asked() {
        static int32_t asked = 0;
        return asked;
    }
};

// While the world, its clock, the zoom and the switches stand still, the
// moving objects near the view are queued again as they were (moved with
// the view) without being placed anew, and what is queued is what a fresh
// drawing queues; each kind of change draws them anew.
TEST_F(DrawnVehicleTest, MoversAreQueuedAgainOnlyWhileNothingTheyAreDrawnFromChanged) {
    const int32_t look = PicturedTownCarType();
    ASSERT_GE(look, 0);
    RegisterMapObjectClass(kCategoryMoving, kPrivateCarSubtype,
                           [](int32_t) { return std::make_unique<CountedTownCar>(); });
    // Cars halfway along their steps east and south about the view's middle.
    std::vector<CountedTownCar*> cars;
    for (int32_t i = 0; i < 6; ++i) {
        auto* car = dynamic_cast<CountedTownCar*>(CreateMapObject(kCategoryMoving, kPrivateCarSubtype));
        ASSERT_NE(car, nullptr);
        const bool east = i % 2 == 0;
        const PoseTile at = {9 + i, 10 + i / 2};
        const PoseTile from = east ? PoseTile{at.first - 1, at.second} : PoseTile{at.first, at.second - 1};
        const uint8_t way = east ? 2 : 4;
        car->pose = TownCarStepPose({from, from, at, way, way, way}, look);
        car->SetPosition(at.first, at.second);
        cars.push_back(car);
    }
    const auto frame = [](uint32_t t) {
        ClearLayers();
        CountedTownCar::Asked() = 0;
        DrawMovingObjects(CurrentWorld(), t);
        return Queued();
    };
    const auto same = [](const std::vector<std::pair<int32_t, DrawItem>>& a,
                         const std::vector<std::pair<int32_t, DrawItem>>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            const DrawItem &x = a[i].second, &y = b[i].second;
            if (a[i].first != b[i].first || !(x.dest == y.dest) || x.destF != y.destF || x.x1 != y.x1 ||
                x.y1 != y.y1 || x.x2 != y.x2 || x.y2 != y.y2 || x.mode != y.mode ||
                x.stateBlock != y.stateBlock || x.flags != y.flags || x.colour != y.colour ||
                x.orderKey != y.orderKey || x.texture != y.texture || x.param1 != y.param1 ||
                x.params != y.params)
                return false;
        }
        return true;
    };
    constexpr int32_t kCars = 6;
    uint32_t t = 1500;
    struct Case {
        const char* change;
        std::function<void()> make;
        bool drawnAnew;
    };
    const ScreenPoint origin = Viewport::GetOrigin();
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a scroll",
         [&] {
             Viewport::SetOrigin({origin.x + 37, origin.y - 21});
         },
         false},
        {"the clock", [&] { t += 100; }, true},
        {"a tick or a command", [] { ++CurrentWorld().changes; }, true},
        {"a car moved", [&] { cars[3]->SetPosition(cars[3]->GetX() + 1, cars[3]->GetY()); }, true},
        {"a tick woke the cars", [&] { UpdateMovingObjects(t); }, true},
        {"the zoom", [] { Viewport::SetZoomLevel(9); }, true},
        {"the labels", [] { VehicleDrawStateOf().labels = !VehicleDrawStateOf().labels; }, true},
        {"a texture freed", [this] { Engine::DeleteTexture(MakeTexture(4, 4)); }, true},
        {"a whole redraw", [] { ForgetMoverReplay(CurrentWorld()); }, true},
    };
    for (const Case& c : cases) {
        frame(t);
        c.make();
        const auto again = frame(t);
        EXPECT_EQ(CountedTownCar::Asked(), c.drawnAnew ? kCars : 0) << c.change;
        EXPECT_FALSE(again.empty()) << c.change;
        ForgetMoverReplay(CurrentWorld());
        EXPECT_TRUE(same(again, frame(t))) << c.change;
        EXPECT_EQ(CountedTownCar::Asked(), kCars) << c.change;
    }
}

} // namespace
