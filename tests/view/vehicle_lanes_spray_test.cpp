// Road vehicles drawn on the lane they hold on their tile, ships throwing
// up spray as they run straight, and the splash fading over its lifetime;
// on the Null device with the shipped data and art.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "engine/draw_item.h"
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/viewport.h"
#include "tests/transport/route_network.h"
#include "tests/view/posed_town_car.h"
#include "tests/view/shipped_view_fixture.h"
#include "transport/waypoint_list.h"
#include "vehicles/moving_object.h"
#include "vehicles/private_car.h"
#include "vehicles/train_composition.h"
#include "vehicles/train_platform.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_trail.h"
#include "view/screen_effects.h"
#include "view/vehicle_drawing.h"
#include "view/vehicle_spray.h"
#include "world/bridge_span.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The road lanes' displacements all zero: a vehicle is drawn on the road's
// middle.
void ClearRoadLanes() {
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    constants->RoadDispX.Resize(4, 4);
    constants->RoadDispY.Resize(4, 4);
}

// East into east `right` to the right of the road's middle and `down` below
// it, west into west as far the other way.
void SetRoadLanes(float right, float down) {
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    constants->RoadDispX.SetCell(1, 1, right);
    constants->RoadDispY.SetCell(1, 1, down);
    constants->RoadDispX.SetCell(3, 3, -right);
    constants->RoadDispY.SetCell(3, 3, -down);
}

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

// The lane a bus holds on its head tile, of those the simulation keeps by
// heading (east: the first), decides its side of the road: its own way's
// lane, or none, keeps it to the side of its way; holding only the other
// way's it crosses to the other side, unless its own is held by a vehicle
// coming the other way, which keeps to its own side. The map cells' lanes
// are the towns' cars': a bus named there is not drawn by them.
TEST_F(LaneSprayTest, ABusIsDrawnOnTheLaneItHolds) {
    RouteNetwork roads;
    roads.Run(0, 4, 12, 20, 12);
    roads.Apply();
    Vehicle* bus = Laid(kBusType, 12, 1);
    Vehicle* eastbound = Laid(kBusType, 13, 1);
    Vehicle* westbound = Laid(kBusType, 11, -1);
    ASSERT_TRUE(bus && eastbound && westbound);
    ASSERT_EQ(bus->GetConnectionType(), 0);
    ASSERT_EQ(LaneForHeading(0, 2), 0u);

    ClearRoadLanes();
    const std::optional<EngineRect> middle = Drawn(*bus, 0);
    ASSERT_TRUE(middle.has_value());
    // East into east: a lane 10 right and 5 down of the road's middle;
    // west into west the other side.
    SetRoadLanes(10.0f, 5.0f);
    const float s = Viewport::GetZoomScale();
    const int32_t dx = int32_t(10.0f * s), dy = int32_t(5.0f * s);
    ASSERT_NE(dx, 0);

    struct Case {
        const char* what;
        ObjectHandle own, other; // the holders of the east and the west lane
        ObjectHandle cell;       // the holder of the map cell's second lane
        int32_t side;
    };
    const ObjectHandle self = bus->GetId();
    const Case cases[] = {
        {"no lane held", 0, 0, 0, 1},
        {"its own way's lane", self, 0, 0, 1},
        {"the other way's lane, its own free", 0, self, 0, -1},
        {"the other way's lane behind one going its way", eastbound->GetId(), self, 0, -1},
        {"the other way's lane beside one coming the other way", westbound->GetId(), self, 0, 1},
        {"both lanes its own", self, self, 0, 1},
        {"its own lane, named in the map cell's second", self, 0, self, 1},
        {"no lane held, named in the map cell's second", 0, 0, self, 1},
    };
    WorldMap& map = GetWorldMap();
    for (const Case& c : cases) {
        SetLaneHolder(0, 12, 12, 0, c.own);
        SetLaneHolder(0, 12, 12, 1, c.other);
        map.SetRouteSlotValue(12, 12, 1, c.cell, 0, 15);
        const std::optional<EngineRect> at = Drawn(*bus, 0);
        ASSERT_TRUE(at.has_value()) << c.what;
        EXPECT_EQ(at->left - middle->left, c.side * dx) << c.what;
        EXPECT_EQ(at->top - middle->top, c.side * dy) << c.what;
        // Looking holds no lane.
        EXPECT_EQ(PeekLaneHolder(0, 12, 12, 0), c.own) << c.what;
        EXPECT_EQ(PeekLaneHolder(0, 12, 12, 1), c.other) << c.what;
    }
}

// Two buses meeting on a road tile hold the lanes of their own ways, as
// the simulation gives them, and each is drawn on the side of its own way,
// as it is alone there: they pass side by side, neither crossing over.
TEST_F(LaneSprayTest, TwoBusesMeetingOnARoadKeepToTheirOwnSides) {
    RouteNetwork roads;
    roads.Run(0, 4, 12, 20, 12);
    roads.Apply();
    Vehicle* east = Laid(kBusType, 12, 1);
    Vehicle* west = Laid(kBusType, 12, -1);
    ASSERT_TRUE(east && west);

    ClearRoadLanes();
    const std::optional<EngineRect> eastMiddle = Drawn(*east, 0), westMiddle = Drawn(*west, 0);
    ASSERT_TRUE(eastMiddle && westMiddle);
    // Each way keeps to its right: east 10 right and 5 down of the road's
    // middle, west as far the other way.
    SetRoadLanes(10.0f, 5.0f);
    const float s = Viewport::GetZoomScale();
    const int32_t dx = int32_t(10.0f * s), dy = int32_t(5.0f * s);
    ASSERT_NE(dx, 0);

    InvalidateLanes();
    ASSERT_EQ(GetLaneHolder(0, 12, 12, 0), east->GetId());
    ASSERT_EQ(GetLaneHolder(0, 12, 12, 1), west->GetId());
    struct Case {
        const char* what;
        Vehicle* bus;
        const EngineRect* middle;
        int32_t side;
    };
    const Case cases[] = {
        {"eastbound", east, &*eastMiddle, 1},
        {"westbound", west, &*westMiddle, -1},
    };
    const auto check = [&](const Case& c, const char* alone) {
        const std::optional<EngineRect> at = Drawn(*c.bus, 0);
        ASSERT_TRUE(at.has_value()) << c.what << alone;
        EXPECT_EQ(at->left - c.middle->left, c.side * dx) << c.what << alone;
        EXPECT_EQ(at->top - c.middle->top, c.side * dy) << c.what << alone;
    };
    for (const Case& c : cases)
        check(c, ", meeting the other");
    // Each alone on the tile, the other's lane let go.
    for (const Case& c : cases) {
        const uint32_t lane = c.bus == east ? 1 : 0;
        const ObjectHandle other = GetLaneHolder(0, 12, 12, lane);
        SetLaneHolder(0, 12, 12, lane, 0);
        check(c, ", alone");
        SetLaneHolder(0, 12, 12, lane, other);
    }
}

// The lane of every tile a bus and its trailer stand on, at the level it
// holds there, decides that car's side: the trailer's tile the trailer's,
// the head's the bus's; inside a tunnel the tunnel's lanes, on a road
// bridge's deck the deck's, not those of the ground that the way runs
// over or under.
TEST_F(LaneSprayTest, EachCarIsDrawnOnTheLaneOfItsTileAndLevel) {
    RouteNetwork roads;
    roads.Run(0, 4, 12, 20, 12);
    roads.Apply();
    const int32_t unit = CarLengthUnit();
    Vehicle::MotionRecord head{}, trailer{};
    head.kind = 0;
    head.sprite = uint32_t(kBusType);
    head.length = uint32_t(unit);
    trailer.kind = uint32_t(kPartCar);
    trailer.sprite = 0; // the first trailer pictures
    trailer.length = uint32_t(unit);
    head.carIndex = trailer.carIndex = uint32_t(-1);

    ClearRoadLanes();
    const float s = Viewport::GetZoomScale();
    const int32_t dx = int32_t(4.0f * s), dy = int32_t(2.0f * s);
    ASSERT_NE(dx, 0);

    // A road bridge whose deck runs along the row over tiles 11 to 13.
    RouteBuilderRow* bridgeRoute = RouteBuilderTable::GetOrCreateRow(30);
    bridgeRoute->IsBridge = 1;
    bridgeRoute->RouteType = 2;
    constexpr uint32_t kGround = 0, kTunnel = 2;
    struct Case {
        const char* what;
        bool bridge;
        uint8_t trailLevel; // of the head's and the trailer's tiles
        int32_t x;          // the tile where the bus holds the far lane
        uint32_t level;     // and its level
        int32_t busSide, trailerSide;
    };
    const Case cases[] = {
        {"the head's tile", false, 0, 12, kGround, -1, 1},
        {"the trailer's tile", false, 0, 11, kGround, 1, -1},
        {"in a tunnel, the head's tile", false, 2, 12, kTunnel, -1, 1},
        {"in a tunnel, the trailer's tile", false, 2, 11, kTunnel, 1, -1},
        {"in a tunnel, the ground's lane above it", false, 2, 12, kGround, 1, 1},
        {"on the deck, the head's tile", true, 0, 12, kLaneLevelDeck, -1, 1},
        {"on the deck, the trailer's tile", true, 0, 11, kLaneLevelDeck, 1, -1},
        {"on the deck, the road's lane beneath it", true, 0, 12, kGround, 1, 1},
    };
    for (const Case& c : cases) {
        DeleteAllMapObjects();
        if (c.bridge) {
            BridgeSpan* deck = CreateBridgeSpan(11, 12, 13, 12, 30, 0);
            ASSERT_NE(deck, nullptr) << c.what;
            deck->SetPieceGraphics(int32_t(BridgeSpan::kOrientationAlongX), 30, 0, 2);
        }
        Vehicle* bus = Laid(kBusType, 12, 1);
        ASSERT_NE(bus, nullptr) << c.what;
        bus->SetMotionRecords({head, trailer});
        bus->SetTrailLevel(0, c.trailLevel);
        bus->SetTrailLevel(1, c.trailLevel);
        bus->SetState(kStateMoving);
        bus->ScheduleStep(1000, false);
        // Halfway to the head tile: the bus between trail points 1 and 0,
        // the trailer a square behind it, between 2 and 1.
        const uint32_t t = bus->GetPreviousWake() + 500;
        ASSERT_EQ(bus->GetLaneLevel(0), c.bridge ? kLaneLevelDeck : c.trailLevel) << c.what;
        // Its pictures' places, bus first (it is east of its trailer).
        const auto places = [&] {
            ClearLayers();
            VehicleDrawStateOf().drawnRevision.clear();
            DrawVehicle(*bus, t);
            std::vector<EngineRect> out;
            for (int32_t layer = 0; layer < 6; ++layer)
                for (const DrawItem& item : Items(layer))
                    out.push_back(item.dest);
            std::sort(out.begin(), out.end(), [](const EngineRect& a, const EngineRect& b) {
                return a.left + a.right > b.left + b.right;
            });
            return out;
        };
        ClearRoadLanes();
        const std::vector<EngineRect> middle = places();
        ASSERT_EQ(middle.size(), 2u) << c.what;
        SetRoadLanes(4.0f, 2.0f);
        for (const int32_t x : {11, 12})
            for (const uint32_t level : {kGround, kTunnel, kLaneLevelDeck})
                for (const uint32_t lane : {0u, 1u})
                    SetLaneHolder(0, x, 12, lane, 0, level);
        SetLaneHolder(0, c.x, 12, 1, bus->GetId(), c.level);
        const std::vector<EngineRect> at = places();
        ASSERT_EQ(at.size(), 2u) << c.what;
        const int32_t sides[2] = {c.busSide, c.trailerSide};
        for (size_t car = 0; car < 2; ++car) {
            EXPECT_EQ(at[car].left - middle[car].left, sides[car] * dx)
                << c.what << (car ? ", trailer" : ", bus");
            EXPECT_EQ(at[car].top - middle[car].top, sides[car] * dy)
                << c.what << (car ? ", trailer" : ", bus");
        }
    }
}

// A screen offset at the view's zoom scale s in tiles of the map: the
// projection puts a step along x at (60, 20) and one along y at (-60, 20).
struct MapOffset {
    float x, y;
};
MapOffset ToMap(float dx, float dy, float s) {
    const float u = dx / (60.0f * s), v = dy / (20.0f * s);
    return {(u + v) / 2, (v - u) / 2};
}
// How far b lies to the right of a traveller heading along `heading`
// (screen's y downwards, as the map's), and how far ahead.
float RightOf(MapOffset heading, MapOffset b) {
    return heading.x * b.y - heading.y * b.x;
}
float AheadOf(MapOffset heading, MapOffset b) {
    return heading.x * b.x + heading.y * b.y;
}

// The middle of the one image a drawing queues, and the same with the lane
// displacements all nought: the road's middle line.
struct DrawnMiddles {
    float x, y, baseX, baseY;
};
template <typename Draw>
std::optional<DrawnMiddles> DrawnWithAndWithoutLanes(Draw draw) {
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    const auto middle = [&]() -> std::optional<std::pair<float, float>> {
        for (int32_t layer = 0; layer < 6; ++layer)
            Engine::ResetLayer(layer);
        VehicleDrawStateOf().drawnRevision.clear();
        if (draw() != 1 || Engine::Layer(1)->items.size() != 1)
            return std::nullopt;
        const EngineRect& r = Engine::Layer(1)->items[0].dest;
        return std::pair{float(r.left + r.right) / 2, float(r.top + r.bottom) / 2};
    };
    const auto lanes = middle();
    const ValueTable keptX = constants->RoadDispX, keptY = constants->RoadDispY;
    ClearRoadLanes();
    const auto base = middle();
    constants->RoadDispX = keptX;
    constants->RoadDispY = keptY;
    if (!lanes || !base)
        return std::nullopt;
    return DrawnMiddles{lanes->first, lanes->second, base->first, base->second};
}
std::optional<DrawnMiddles> DrawnWithAndWithoutLanes(Vehicle& v, uint32_t t) {
    return DrawnWithAndWithoutLanes([&] { return DrawVehicle(v, t); });
}

// Along samples of one drawn mover a twentieth of a step apart, each is on
// its own side of the road, right of the road's middle line as it heads,
// neither crossing the middle nor leaving the road, and none jumps from
// the one before: the displacement moves by a pixel or two at most. The
// side is measured from the lift that the two ways of a straight road have
// in common (it stands the pictures on the road).
void ExpectRightHandSideWithoutAJump(const std::vector<DrawnMiddles>& samples, const std::string& what) {
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    ASSERT_NE(constants, nullptr);
    const float liftX = (constants->RoadDispX.CellOr(1, 1, 0) + constants->RoadDispX.CellOr(3, 3, 0)) / 2;
    const float liftY = (constants->RoadDispY.CellOr(1, 1, 0) + constants->RoadDispY.CellOr(3, 3, 0)) / 2;
    const float s = Viewport::GetZoomScale();
    for (size_t i = 1; i + 1 < samples.size(); ++i) {
        const DrawnMiddles &p = samples[i], &q = samples[i - 1];
        const float laneX = p.x - p.baseX - liftX * s, laneY = p.y - p.baseY - liftY * s;
        // The heading along the road's middle line about this sample.
        const MapOffset heading = ToMap(samples[i + 1].baseX - q.baseX, samples[i + 1].baseY - q.baseY, s);
        const float length = std::hypot(heading.x, heading.y);
        if (length == 0.0f)
            continue; // the same point drawn twice, at a step's end and the next one's start
        const float right = RightOf({heading.x / length, heading.y / length}, ToMap(laneX, laneY, s));
        EXPECT_GE(right, 0.1f) << what << ", sample " << i;
        EXPECT_LE(right, 0.3f) << what << ", sample " << i;
        EXPECT_LE(std::abs((p.x - p.baseX) - (q.x - q.baseX)), 2.0f * s + 1) << what << ", sample " << i;
        EXPECT_LE(std::abs((p.y - p.baseY) - (q.y - q.baseY)), 2.0f * s + 1) << what << ", sample " << i;
    }
}

// A bus with its trail laid along the points, the last its head; moving
// (a step of 1000 ms from its previous wake) with its heading `heading`.
Vehicle* LaidAlong(const std::vector<std::pair<int32_t, int32_t>>& points, uint32_t heading) {
    auto* v = dynamic_cast<Vehicle*>(CreateMapObject(kCategoryMoving, kVehicleSubtype));
    if (!v)
        return nullptr;
    v->Init(0, -1, 0);
    for (const auto& [x, y] : points)
        v->SetHead(x, y);
    v->SetState(kStateMoving);
    v->ScheduleStep(1000, false);
    v->SetHeading(heading);
    return v;
}

// With the shipped lane displacements, two buses meeting on a straight
// road, along either axis, are drawn side by side, apart by about half the
// road's picture (a little over half a tile wide), each to the right of
// the other as it faces: they pass on their right-hand sides. One holding
// only the other way's lane is drawn on that way's side, though the lanes
// are lifted alike to stand the pictures on the road (no mirror image of
// each other about its middle line).
TEST_F(LaneSprayTest, BusesMeetingOnAStraightRoadPassOnTheirRightHandSides) {
    struct Case {
        const char* what;
        int32_t dx, dy; // the first bus's step; the second comes the other way
        uint32_t heading, opposite;
    };
    const Case cases[] = {
        {"along x", 1, 0, 2, 8},
        {"along y", 0, 1, 4, 1},
    };
    const float s = Viewport::GetZoomScale();
    for (const Case& c : cases) {
        DeleteAllMapObjects();
        RouteNetwork roads;
        roads.Run(0, 4, 12, 20, 12);
        roads.Run(0, 12, 4, 12, 20);
        roads.Apply();
        std::vector<std::pair<int32_t, int32_t>> one, other;
        for (int32_t i = 6; i >= 0; --i) {
            one.emplace_back(12 - c.dx * i, 12 - c.dy * i);
            other.emplace_back(12 + c.dx * i, 12 + c.dy * i);
        }
        Vehicle* a = LaidAlong(one, c.heading);
        Vehicle* b = LaidAlong(other, c.opposite);
        ASSERT_TRUE(a && b) << c.what;
        a->SetState(kStateReadyToGo);
        b->SetState(kStateReadyToGo);
        InvalidateLanes();
        const std::optional<DrawnMiddles> at = DrawnWithAndWithoutLanes(*a, 0);
        const std::optional<DrawnMiddles> bt = DrawnWithAndWithoutLanes(*b, 0);
        ASSERT_TRUE(at && bt) << c.what;
        // Both stand on the tile's middle line without the displacements.
        EXPECT_NEAR(at->baseX, bt->baseX, 1.0f) << c.what;
        EXPECT_NEAR(at->baseY, bt->baseY, 1.0f) << c.what;
        const MapOffset heading{float(c.dx), float(c.dy)};
        const MapOffset apart = ToMap(at->x - bt->x, at->y - bt->y, s);
        const float across = RightOf(heading, apart);
        EXPECT_GE(across, 0.2f) << c.what;
        EXPECT_LE(across, 0.45f) << c.what;
        EXPECT_NEAR(AheadOf(heading, apart), 0.0f, 0.05f) << c.what;
        // Holding the other way's lane alone, the first is drawn where
        // the second was.
        const uint32_t own = LaneForHeading(0, c.heading);
        SetLaneHolder(0, 12, 12, own, 0);
        SetLaneHolder(0, 12, 12, 1 - own, a->GetId());
        const std::optional<DrawnMiddles> far = DrawnWithAndWithoutLanes(*a, 0);
        ASSERT_TRUE(far) << c.what;
        const MapOffset off = ToMap(far->x - bt->x, far->y - bt->y, s);
        EXPECT_NEAR(RightOf(heading, off), 0.0f, 0.05f) << c.what << ", on the far lane";
        EXPECT_NEAR(AheadOf(heading, off), 0.0f, 0.05f) << c.what << ", on the far lane";
    }
}

// The bus drawn with and without lanes at 21 moments over its step, added
// to the samples; a failure names the moment it was not drawn at.
testing::AssertionResult SampleTheStep(Vehicle& bus, std::vector<DrawnMiddles>& samples) {
    for (int32_t step = 0; step <= 20; ++step) {
        const std::optional<DrawnMiddles> at =
            DrawnWithAndWithoutLanes(bus, bus.GetPreviousWake() + uint32_t(step) * 50);
        if (!at)
            return testing::AssertionFailure() << "not drawn at step " << step;
        samples.push_back(*at);
    }
    return testing::AssertionSuccess();
}

// Tiles east along row 12 from x to the corner at (12, 12), then four
// north (turnDy -1) or south (1).
std::vector<std::pair<int32_t, int32_t>> CornerPath(int32_t x, int32_t turnDy) {
    std::vector<std::pair<int32_t, int32_t>> path;
    for (; x <= 12; ++x)
        path.emplace_back(x, 12);
    for (int32_t k = 1; k <= 4; ++k)
        path.emplace_back(12, 12 + k * turnDy);
    return path;
}

// A bus turning left or right is drawn on its own side of the road all
// through the turn, never crossing the middle nor leaving the road, and
// moves on without a jump from step to step: the displacement blends from
// one tile's into the next's. Its side is measured from the lift that the
// two ways of a straight road have in common (it stands the pictures on
// the road).
TEST_F(LaneSprayTest, ATurningBusKeepsToItsSideWithoutAJump) {
    struct Case {
        const char* what;
        int32_t turnDy; // the step after the corner at (12, 12)
        uint32_t after;
    };
    const Case cases[] = {{"turning left", -1, 1}, {"turning right", 1, 4}};
    for (const Case& c : cases) {
        RouteNetwork roads;
        roads.Path(0, {{4, 12}, {12, 12}, {12, uint32_t(12 + 6 * c.turnDy)}});
        roads.Apply();
        const std::vector<std::pair<int32_t, int32_t>> path = CornerPath(4, c.turnDy);
        std::vector<DrawnMiddles> samples;
        // Heads from two tiles before the corner to two after it.
        for (size_t head = 6; head + 1 < path.size(); ++head) {
            DeleteAllMapObjects();
            const auto& [hx, hy] = path[head];
            const auto& [nx, ny] = path[head + 1];
            const uint32_t heading = nx > hx ? 2 : ny < hy ? 1 : 4;
            Vehicle* bus = LaidAlong({path.begin(), path.begin() + ptrdiff_t(head) + 1}, heading);
            ASSERT_NE(bus, nullptr) << c.what;
            ASSERT_TRUE(SampleTheStep(*bus, samples)) << c.what << ", head " << head;
        }
        ExpectRightHandSideWithoutAJump(samples, c.what);
    }
}

// The direction mask of a single step from a to b.
uint8_t StepMask(std::pair<int32_t, int32_t> a, std::pair<int32_t, int32_t> b) {
    return b.first > a.first ? 2 : b.first < a.first ? 8 : b.second > a.second ? 4 : 1;
}

// A town car turning left or right keeps to its own side of the road all
// through the turn and moves on without a jump: the displacement of the
// tile it leaves blends into the one of the tile it enters, as a bus's.
TEST_F(LaneSprayTest, ATurningTownCarKeepsToItsSideWithoutAJump) {
    const int32_t look = PicturedTownCarType();
    ASSERT_GE(look, 0);
    struct Case {
        const char* what;
        int32_t turnDy; // the step after the corner at (12, 12)
    };
    const Case cases[] = {{"turning left", -1}, {"turning right", 1}};
    for (const Case& c : cases) {
        const std::vector<std::pair<int32_t, int32_t>> path = CornerPath(8, c.turnDy);
        std::vector<DrawnMiddles> samples;
        // Each step from two tiles before the corner to two after it.
        for (size_t i = 2; i + 1 < path.size(); ++i) {
            PosedTownCar car;
            car.pose = TownCarStepPose({path[i - 2], path[i - 1], path[i], StepMask(path[i - 2], path[i - 1]),
                                        StepMask(path[i - 1], path[i]), StepMask(path[i], path[i + 1])},
                                       look);
            for (uint32_t step = 0; step <= 20; ++step) {
                const std::optional<DrawnMiddles> at =
                    DrawnWithAndWithoutLanes([&] { return DrawMover(car, 1000 + step * 50); });
                ASSERT_TRUE(at) << c.what << ", step " << i << " at " << step;
                samples.push_back(*at);
            }
        }
        ExpectRightHandSideWithoutAJump(samples, c.what);
    }
}

// A bus following its route round a corner keeps to its own side of the
// road, also while it runs rear first (route value 1, which turns its
// pictures about and makes the lanes read the leaving direction before
// the arriving one): the two ways' lanes meet at a corner in one point
// whichever way the turn is taken.
TEST_F(LaneSprayTest, ABusOnItsRouteKeepsToItsSideAlsoRunningRearFirst) {
    struct Case {
        const char* what;
        int32_t turnDy; // the step after the corner at (12, 12)
        uint32_t value;
    };
    const Case cases[] = {{"turning left", -1, 0},
                          {"turning right", 1, 0},
                          {"turning left rear first", -1, 1},
                          {"turning right rear first", 1, 1}};
    for (const Case& c : cases) {
        RouteNetwork roads;
        const uint32_t endY = uint32_t(12 + 6 * c.turnDy);
        roads.Path(0, {{4, 12}, {12, 12}, {12, endY}});
        roads.Apply();
        const std::vector<std::pair<int32_t, int32_t>> path = CornerPath(4, c.turnDy);
        std::vector<DrawnMiddles> samples;
        for (size_t head = 6; head + 1 < path.size(); ++head) {
            DeleteAllMapObjects();
            const auto& [hx, hy] = path[head];
            Vehicle* bus = LaidAlong({path.begin(), path.begin() + ptrdiff_t(head) + 1},
                                     StepMask(path[head], path[head + 1]));
            ASSERT_NE(bus, nullptr) << c.what;
            auto route = std::make_unique<WaypointList>(3);
            route->Add(4, 12);
            route->Add(12, 12);
            route->Add(12, endY);
            route->ComputeDirections();
            bus->SetRoute(std::move(route));
            // The entry it heads for: past the corner once it stands on it.
            bus->SetRoutePosition(hx == 12 ? 2 : 1);
            bus->SetRouteValue(c.value);
            ASSERT_TRUE(SampleTheStep(*bus, samples)) << c.what << ", head " << head;
        }
        ExpectRightHandSideWithoutAJump(samples, c.what);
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
        splash.Draw(CurrentWorld(), 1000 + elapsed);
        ASSERT_EQ(splash.ImagesDrawn(), 1u) << elapsed;
        ASSERT_EQ(Items(1).size(), 1u) << elapsed;
        const DrawItem& item = Items(1)[0];
        EXPECT_EQ(item.colour, SprayAlpha(elapsed, 1200) << 24 | 0x00FFFFFFu) << elapsed;
        EXPECT_GT(item.dest.right - item.dest.left, previousWidth) << elapsed;
        previousWidth = item.dest.right - item.dest.left;
    }
    ClearLayers();
    splash.Draw(CurrentWorld(), 1000 + 1201);
    EXPECT_EQ(splash.ImagesDrawn(), 0u);
    EXPECT_TRUE(splash.IsDone(CurrentWorld(), 1000 + 1201));
    EXPECT_FALSE(splash.IsDone(CurrentWorld(), 1000 + 1200));
}

} // namespace
