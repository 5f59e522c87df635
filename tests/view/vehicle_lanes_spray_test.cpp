// Road vehicles drawn on the lane they hold on their tile, ships throwing
// up spray as they run straight, and the splash fading over its lifetime;
// on the Null device with the shipped data and art.
#include "data/generated/vehicle_tables.h"
#include "engine/draw_item.h"
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/viewport.h"
#include "tests/transport/route_network.h"
#include "tests/view/shipped_view_fixture.h"
#include "vehicles/vehicle.h"
#include "view/screen_effects.h"
#include "view/vehicle_drawing.h"
#include "view/vehicle_spray.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace {

class LaneSprayTest : public ShippedViewTest {
protected:
    static constexpr int32_t kBusType = 0, kSprayShip = 944;

    void SetUp() override {
        ShippedViewTest::SetUp();
        RegisterMapObjectClass(kCategoryMoving, kVehicleSubtype,
                               [](int32_t) { return std::make_unique<Vehicle>(); });
    }
    void TearDown() override {
        DeleteAllScreenEffects();
        ShippedViewTest::TearDown();
        RegisterMapObjectClass(kCategoryMoving, kVehicleSubtype, nullptr);
    }

    // A vehicle on the map with its trail from `tail` tiles behind its
    // head at (x, 12), moving by `step` (+1 east, -1 west) along y 12.
    static Vehicle* Laid(int32_t type, int32_t x, int32_t step, int32_t tail = 6) {
        auto* v = dynamic_cast<Vehicle*>(CreateMapObject(kCategoryMoving, kVehicleSubtype));
        if (!v)
            return nullptr;
        v->Init(type, -1, 0);
        for (int32_t i = tail; i >= 0; --i)
            v->SetHead(x - step * i, 12);
        v->SetState(kStateReadyToGo);
        return v;
    }
    // The screen rectangle of the one image the vehicle queues at t.
    static std::optional<EngineRect> Drawn(Vehicle& v, uint32_t t) {
        ClearLayers();
        VehicleDrawStateOf().drawnRevision.clear();
        if (DrawVehicle(v, t) != 1 || Items(1).size() != 1)
            return std::nullopt;
        return Items(1)[0].dest;
    }
    // A ship type that throws up spray from two points of its picture.
    static VehicleRow* SprayShip() {
        VehicleRow* row = VehicleTable::GetOrCreateRow(kSprayShip);
        row->Name = "Spray ship";
        row->ConnectionType = 2;
        row->VehicleType = 1;
        row->NrOfRotations = 8;
        row->ShipSprayPosition.Resize(2, 8);
        return row;
    }
};

// The lane a bus holds on its head tile decides its side of the road: the
// first lane, or none, keeps it to the side of its own way; holding the
// second it crosses to the other side, unless the first is held by a
// vehicle coming the other way, which keeps to its own side.
TEST_F(LaneSprayTest, ABusIsDrawnOnTheLaneOfItsRouteSlot) {
    RouteNetwork roads;
    roads.Run(0, 4, 12, 20, 12);
    roads.Apply();
    Vehicle* bus = Laid(kBusType, 12, 1);
    Vehicle* eastbound = Laid(kBusType, 13, 1);
    Vehicle* westbound = Laid(kBusType, 11, -1);
    ASSERT_TRUE(bus && eastbound && westbound);
    ASSERT_EQ(bus->GetConnectionType(), 0);

    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    constants->RoadDispX.Resize(4, 4);
    constants->RoadDispY.Resize(4, 4);
    const std::optional<EngineRect> middle = Drawn(*bus, 0);
    ASSERT_TRUE(middle.has_value());
    // East into east: a lane 10 right and 5 down of the road's middle.
    constants->RoadDispX.SetCell(1, 1, 10.0f);
    constants->RoadDispY.SetCell(1, 1, 5.0f);
    const float s = Viewport::GetZoomScale();
    const int32_t dx = int32_t(10.0f * s), dy = int32_t(5.0f * s);
    ASSERT_NE(dx, 0);

    struct Case {
        const char* what;
        ObjectHandle lane0, lane1;
        int32_t side;
    };
    const ObjectHandle self = bus->GetId();
    const Case cases[] = {
        {"no lane held", 0, 0, 1},
        {"the first lane", self, 0, 1},
        {"the second lane, the first free", 0, self, -1},
        {"the second lane behind one going the same way", eastbound->GetId(), self, -1},
        {"the second lane beside one coming the other way", westbound->GetId(), self, 1},
        {"both lanes its own", self, self, 1},
    };
    WorldMap& map = GetWorldMap();
    for (const Case& c : cases) {
        map.SetRouteSlotValue(12, 12, 0, c.lane0, 0, 15);
        map.SetRouteSlotValue(12, 12, 1, c.lane1, 0, 15);
        ASSERT_EQ(map.GetRouteSlotValue(12, 12, 1, 0, 15), c.lane1) << c.what;
        const std::optional<EngineRect> at = Drawn(*bus, 0);
        ASSERT_TRUE(at.has_value()) << c.what;
        EXPECT_EQ(at->left - middle->left, c.side * dx) << c.what;
        EXPECT_EQ(at->top - middle->top, c.side * dy) << c.what;
    }
}

// A ship moving on a straight run throws up a splash at most every half
// step; none while it turns, with smoke off, off a straight run or for a
// type without spray points. The drawing leaves the ship as it was.
TEST_F(LaneSprayTest, AShipSpraysOnStraightRunsEveryHalfStep) {
    SprayShip();
    struct Case {
        const char* what;
        int32_t state;
        bool smoke, straight, sprayPoints;
        uint32_t splashes; // at the step's start, just before its half, at its half
    };
    const Case cases[] = {
        {"moving straight", kStateMoving, true, true, true, 2},
        {"passing another ship", kStatePassing, true, true, true, 2},
        {"turning", kStateTurning, true, true, true, 0},
        {"smoke off", kStateMoving, false, true, true, 0},
        {"off a straight run", kStateMoving, true, false, true, 0},
        {"a type without spray points", kStateMoving, true, true, false, 0},
    };
    for (const Case& c : cases) {
        SprayShip()->ShipSprayPosition.Resize(c.sprayPoints ? 2 : 0, c.sprayPoints ? 8 : 0);
        Vehicle* ship = Laid(kSprayShip, 12, 1);
        ASSERT_NE(ship, nullptr);
        ASSERT_EQ(ship->GetConnectionType(), 2);
        if (!c.straight)
            ship->SetHead(12, 11); // the run turns north at its head
        ship->SetState(c.state);
        ship->ScheduleStep(1000, false);
        DeleteAllScreenEffects();
        VehicleDrawState& d = VehicleDrawStateOf();
        d.smoke = c.smoke;
        d.spraysMade = 0;
        const uint32_t start = ship->GetPreviousWake() + 1000;
        const auto block = ship->Block();
        for (const uint32_t t : {start, start + 499, start + 500}) {
            d.drawnRevision.clear();
            DrawVehicle(*ship, t);
        }
        // When it last sprayed is the drawing's to keep, not the ship's.
        EXPECT_EQ(ship->Block(), block) << c.what;
        EXPECT_EQ(d.spraysMade, c.splashes) << c.what;
        EXPECT_EQ(ScreenEffectsOf().effects.size(), c.splashes) << c.what;
        if (c.splashes > 0) {
            const auto* splash = dynamic_cast<const SprayEffect*>(ScreenEffectsOf().effects.front().get());
            ASSERT_NE(splash, nullptr) << c.what;
            EXPECT_EQ(splash->X(), ship->Trail()[0].x) << c.what;
            EXPECT_EQ(splash->Y(), ship->Trail()[0].y) << c.what;
            EXPECT_EQ(splash->Lifetime(), ship->GetStepTime()) << c.what;
        }
        DeleteMapObject(ship->GetId());
    }
}

// A splash stands where the ship is drawn, moved by the spray point of the
// ship's rotation picture (times the ship's scale, 1 when none is set).
TEST_F(LaneSprayTest, ASplashStandsAtTheShipsSprayPoint) {
    VehicleRow* row = SprayShip();
    const auto splashOf = [](int32_t x) -> const SprayEffect* {
        Vehicle* ship = Laid(kSprayShip, x, 1);
        if (!ship)
            return nullptr;
        ship->SetState(kStateMoving);
        ship->SetSideHeading(2); // it last moved east
        ship->ScheduleStep(1000, false);
        DeleteAllScreenEffects();
        VehicleDrawStateOf().drawnRevision.clear();
        DrawVehicle(*ship, ship->GetPreviousWake() + 1000);
        const auto& effects = ScreenEffectsOf().effects;
        return effects.size() == 1 ? dynamic_cast<const SprayEffect*>(effects.front().get()) : nullptr;
    };
    const SprayEffect* plain = splashOf(12);
    ASSERT_NE(plain, nullptr);
    const int32_t dx = plain->Dx(), dy = plain->Dy();
    // Heading east: rotation picture 2 of 8.
    row->ShipSprayPosition.SetCell(0, 2, 10.0f);
    row->ShipSprayPosition.SetCell(1, 2, -4.0f);
    const SprayEffect* moved = splashOf(12);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Dx(), dx + 10);
    EXPECT_EQ(moved->Dy(), dy - 4);
}

// A splash fades in over the first sixth of its lifetime, stays whole to
// the first quarter and fades out to its end, growing all the while; it is
// drawn from its own picture in white with that alpha.
TEST_F(LaneSprayTest, ASplashFadesInAndOutOverItsLifetime) {
    struct Case {
        uint32_t elapsed, lifetime, alpha;
        float scale;
    };
    const Case cases[] = {
        {0, 1200, 0, 0.2f},       {100, 1200, 127, 0.325f},  {200, 1200, 255, 0.45f},
        {300, 1200, 255, 0.575f}, {650, 1200, 155, 1.0125f}, {1199, 1200, 0, 1.69875f},
        {1200, 1200, 0, 1.7f},    {5000, 1200, 0, 1.7f},     {10, 0, 0, 0.2f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SprayAlpha(c.elapsed, c.lifetime), c.alpha) << c.elapsed << " of " << c.lifetime;
        EXPECT_FLOAT_EQ(SprayScale(c.elapsed, c.lifetime), c.scale) << c.elapsed << " of " << c.lifetime;
    }

    ASSERT_TRUE(GraphicSets::HasFrameFile(kSprayPictureKind, kSprayPictureNumber, 0));
    SprayEffect splash(2, 12, 12, 0, 0, 1200, 1000);
    int32_t previousWidth = 0;
    for (const uint32_t elapsed : {100u, 300u, 650u}) {
        ClearLayers();
        splash.Draw(1000 + elapsed);
        ASSERT_EQ(splash.ImagesDrawn(), 1u) << elapsed;
        ASSERT_EQ(Items(1).size(), 1u) << elapsed;
        const DrawItem& item = Items(1)[0];
        EXPECT_EQ(item.colour, SprayAlpha(elapsed, 1200) << 24 | 0x00FFFFFFu) << elapsed;
        EXPECT_GT(item.dest.right - item.dest.left, previousWidth) << elapsed;
        previousWidth = item.dest.right - item.dest.left;
    }
    ClearLayers();
    splash.Draw(1000 + 1201);
    EXPECT_EQ(splash.ImagesDrawn(), 0u);
    EXPECT_TRUE(splash.IsDone(1000 + 1201));
    EXPECT_FALSE(splash.IsDone(1000 + 1200));
}

} // namespace
