// Look-ups on a vehicle's trail, on trails laid by hand on a small map:
// where a tile lies on the trail, how far it runs straight, the middle of
// a ship, the route entry a trail tile heads for, the stop's platform,
// the route types a kind may use, lanes held by others, an aircraft's
// step time in a shared tile, and the trail's level in tunnels.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/station.h"
#include "vehicles/moving_object.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/bridge_span.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kQueryTrain = 985, kQueryBus = 986, kQueryShip = 987, kQueryPlane = 988;
// RouteBuilder rows the tests retune, put back afterwards: a plain track
// row, a row whose spans hang in the track layer, one whose spans lie in
// the road layer, and a piece row that makes a span a tunnel.
constexpr int32_t kTileRow = 1, kTrackLayerRow = 9, kRoadLayerRow = 15, kTunnelPieceRow = 16;

struct RouteRowsKept {
    explicit RouteRowsKept(std::initializer_list<int32_t> rows) {
        for (int32_t r : rows)
            kept.emplace_back(r, *RouteBuilderTable::GetOrCreateRow(r));
    }
    ~RouteRowsKept() {
        for (const auto& [r, row] : kept)
            *RouteBuilderTable::GetOrCreateRow(r) = row;
    }
    RouteRowsKept(const RouteRowsKept&) = delete;
    RouteRowsKept& operator=(const RouteRowsKept&) = delete;
    std::vector<std::pair<int32_t, RouteBuilderRow>> kept;
};

struct TrailQueriesTest : VehicleGameTest {
    TrailQueriesTest() {
        TestVehicleType(kQueryTrain, "Query train", 1, 6)->LoadShownAsCars = 1;
        TestVehicleType(kQueryBus, "Query bus", 0, 1)->LoadShownAsCars = 1;
        TestVehicleType(kQueryShip, "Query ship", 2, 1)->LoadShownAsCars = 0;
        TestVehicleType(kQueryPlane, "Query plane", 3, 15);
    }

    // A vehicle whose trail runs through the tiles, head first, occupying
    // `length` of them.
    static Vehicle* Laid(int32_t type, const std::vector<TrailPoint>& tiles, uint32_t heading,
                         uint32_t length) {
        Vehicle* v = NewTestVehicle(type, 0);
        if (!v)
            return nullptr;
        for (auto it = tiles.rbegin(); it != tiles.rend(); ++it)
            v->SetHead(it->x, it->y);
        v->SetOccupiedLength(length);
        v->SetHeading(heading);
        return v;
    }

    // A span piece over the tiles along y with the route row and piece row.
    static BridgeSpan* SpanAlongY(int32_t x, int32_t y0, int32_t y1, int32_t routeRow, int32_t pieceRow) {
        BridgeSpan* span = CreateBridgeSpan(x, y0, x, y1, routeRow, 0);
        if (span)
            span->SetPieceGraphics(int32_t(BridgeSpan::kOrientationAlongY), pieceRow, 0, 0);
        return span;
    }

    RouteRowsKept rows{kTileRow, kTrackLayerRow, kRoadLayerRow, kTunnelPieceRow};
};

TEST_F(TrailQueriesTest, FindTrailIndexTakesTheFirstTileAtTheLevelAndOneWithout) {
    Vehicle* v = Laid(kQueryTrain, {{10, 10}, {11, 10}, {12, 10}, {12, 11}, {12, 10}}, 8, 5);
    ASSERT_NE(v, nullptr);
    v->SetTrailLevel(2, 1);
    struct Case {
        int32_t x, y;
        uint32_t level;
        int32_t index;
    };
    const Case cases[] = {
        {10, 10, 0, 0}, {12, 11, 0, 3}, {12, 10, 1, 2}, {12, 10, 0, 4}, // the first visit is at another level
        {10, 10, 1, 1},                                                 // on the trail, not at that level
        {30, 30, 0, 1},                                                 // not on the trail at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(v->FindTrailIndex(c.x, c.y, c.level), c.index) << c.x << "," << c.y << " level " << c.level;
}

TEST_F(TrailQueriesTest, FindStraightTrailEndFindsTheFirstTileOffTheHeadsLine) {
    struct Case {
        const char* what;
        int32_t type;
        std::vector<TrailPoint> tiles;
        uint32_t heading, length;
        int32_t end;
    };
    const Case cases[] = {
        {"straight along y", kQueryTrain, {{10, 10}, {10, 11}, {10, 12}, {10, 13}, {10, 14}}, 1, 4, 0},
        {"bend behind the head", kQueryTrain, {{10, 10}, {10, 11}, {11, 11}, {12, 11}, {13, 11}}, 1, 4, 2},
        {"bend past the length", kQueryTrain, {{10, 10}, {10, 11}, {10, 12}, {11, 12}, {12, 12}}, 1, 2, 0},
        {"along x", kQueryTrain, {{10, 10}, {11, 10}, {12, 10}, {12, 11}, {12, 12}}, 8, 4, 3},
        {"the tile just past the length counts", kQueryTrain, {{10, 10}, {10, 11}, {11, 11}}, 1, 1, 0},
        {"the tile at the length counts", kQueryTrain, {{10, 10}, {10, 11}, {11, 11}}, 1, 2, 2},
        {"road vehicles have none", kQueryBus, {{10, 10}, {10, 11}, {11, 11}, {12, 11}}, 1, 3, 0},
    };
    for (const Case& c : cases) {
        Vehicle* v = Laid(c.type, c.tiles, c.heading, c.length);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->FindStraightTrailEnd(), c.end) << c.what;
    }
}

TEST_F(TrailQueriesTest, MiddleHeadingOfAShipWithoutCarsFollowsItsTrail) {
    const std::vector<TrailPoint> tiles = {{10, 10}, {11, 10}, {11, 11}, {11, 12}, {11, 13}};
    struct Case {
        const char* what;
        int32_t type;
        uint32_t length, heading;
    };
    const Case cases[] = {
        {"ship of four: from point 2 to point 1", kQueryShip, 4, 1},
        {"ship of one: from point 1 to the head", kQueryShip, 1, 8},
        {"a train keeps its heading", kQueryTrain, 4, 2},
    };
    for (const Case& c : cases) {
        Vehicle* v = Laid(c.type, tiles, 2, c.length);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->GetMiddleHeading(), c.heading) << c.what;
    }
}

// A way north along x = 10: entries at y 20, 14, 12, 10 and 6 with values
// 4 to 8 (or the entry at y 10 valued 0, as the head's route value); the
// vehicle's head at y 10 heading for y 6.
std::unique_ptr<WaypointList> NorthWay(bool zeroAtHead) {
    auto way = std::make_unique<WaypointList>();
    const uint32_t ys[] = {20, 14, 12, 10, 6};
    for (uint32_t i = 0; i < 5; ++i) {
        way->Add(10, ys[i]);
        way->SetValue(i, zeroAtHead && i == 3 ? 0 : 4 + i);
    }
    return way;
}

TEST_F(TrailQueriesTest, RouteLookUpsAlongTheTrail) {
    const std::vector<TrailPoint> tiles = {{10, 10}, {10, 11}, {10, 12}, {10, 13}, {10, 14}};
    Vehicle* v = Laid(kQueryBus, tiles, 1, 4);
    ASSERT_NE(v, nullptr);
    v->SetRoute(NorthWay(false));
    v->SetRoutePosition(4);
    // Trail tiles head for the entry in front of them; at entry 1 the
    // look-up stops.
    const std::pair<uint32_t, uint32_t> indexes[] = {{0, 4}, {1, 3}, {2, 2}, {3, 2}, {4, 1}, {100, 1}};
    for (const auto& [k, r] : indexes)
        EXPECT_EQ(v->GetRouteIndexForTrail(k), r) << "trail tile " << k;

    // The middle (point 2, y 12) stands on entry 2: its value.
    EXPECT_EQ(v->GetRouteValueAtMiddle(), 6u);
    // Heading for entry 3, the middle stands on the entry just passed.
    v->SetRoutePosition(3);
    EXPECT_EQ(v->GetRouteValueAtMiddle(), 6u);
    // Entry 3's value equals the head's route value: that one is taken.
    v->SetRoute(NorthWay(true));
    v->SetRoutePosition(4);
    EXPECT_EQ(v->GetRouteValueAtMiddle(), 0u);
}

TEST_F(TrailQueriesTest, CurrentStopPlatformLooksBackForAStopThatNamesOne) {
    Fund();
    Station* stations[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        stations[i] = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
        ASSERT_NE(stations[i], nullptr);
        stations[i]->SetUp(0, 1, 0, int32_t(10 + 8 * i), 40);
    }
    struct Case {
        const char* what;
        int32_t type;
        uint32_t loadPoints[3];
        uint32_t platform;
    };
    const Case cases[] = {
        {"train: the last stop's platform, one more", kQueryTrain, {0, 0, 3}, 4},
        {"road vehicle: the platform itself", kQueryBus, {0, 0, 3}, 3},
        {"the current stop names one", kQueryTrain, {2, 0, 3}, 3},
        {"no stop names one: train", kQueryTrain, {0, 0, 0}, 1},
        {"no stop names one: road vehicle", kQueryBus, {0, 0, 0}, 1},
        {"a type that shows no cars", kQueryShip, {0, 0, 3}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vehicle* v = Buy(c.type);
        ASSERT_NE(v, nullptr);
        VehicleSchedule form(false, 0);
        for (uint32_t i = 0; i < 3; ++i)
            form.InsertStationStop(i, stations[i]->GetId(), 0, 1);
        v->SetSchedule(&form);
        ASSERT_NE(v->GetSchedule(), nullptr);
        ASSERT_EQ(v->GetCurrentStop(), 0u);
        for (uint32_t i = 0; i < 3; ++i)
            v->GetSchedule()->SetStopLoadPoint(i, c.loadPoints[i]);
        EXPECT_EQ(v->GetCurrentStopPlatform(), c.platform);
    }
}

TEST_F(TrailQueriesTest, CanUseRouteAtReadsTheKindsColumnOfTheRouteType) {
    RouteNetwork net;
    net.Path(1, {{20, 18}, {20, 26}});
    net.Apply();
    WorldMap& map = GetWorldMap();
    map.SetRouteType(1, 20, 22, uint32_t(kTileRow));
    ASSERT_EQ(map.GetRouteTypeAt(1, 20, 22), uint32_t(kTileRow));
    using Column = uint8_t RouteBuilderRow::*;
    struct Case {
        int32_t kind;
        Column set;
        bool may;
    };
    const Case cases[] = {
        {5, nullptr, false},
        {5, &RouteBuilderRow::CanCrossTrack, true},
        {6, &RouteBuilderRow::CanCrossTrack, true},
        {7, &RouteBuilderRow::OverheadLine, true},
        {8, nullptr, false},
        {9, &RouteBuilderRow::IsMonoRail, true},
        {9, &RouteBuilderRow::OverheadLine, false},
        {10, &RouteBuilderRow::IsSupraConductor, true},
        {17, &RouteBuilderRow::IsHorseTrack, true},
        {17, nullptr, false},
        {12, nullptr, true},
        {4, nullptr, true},
        {18, nullptr, true},
    };
    VehicleRow* type = VehicleTable::GetOrCreateRow(kQueryTrain);
    Vehicle* v = Laid(kQueryTrain, {{20, 22}, {20, 23}}, 1, 2);
    ASSERT_NE(v, nullptr);
    RouteBuilderRow* row = RouteBuilderTable::GetOrCreateRow(kTileRow);
    for (const Case& c : cases) {
        row->CanCrossTrack = row->OverheadLine = row->IsMonoRail = row->IsSupraConductor = row->IsHorseTrack =
            0;
        if (c.set)
            row->*c.set = 1;
        type->VehicleType = c.kind;
        EXPECT_EQ(v->CanUseRouteAt(20, 22, 1, 1), c.may) << "kind " << c.kind;
    }

    // A span in the track layer along y decides for a move along y on
    // that layer; across it, or on the road layer, the tile's track does.
    row->CanCrossTrack = 0;
    type->VehicleType = 5;
    RouteBuilderRow* spanRow = RouteBuilderTable::GetOrCreateRow(kTrackLayerRow);
    spanRow->IsBridge = 1;
    spanRow->CanCrossTrack = 1;
    ASSERT_NE(SpanAlongY(20, 21, 23, kTrackLayerRow, kTrackLayerRow), nullptr);
    ASSERT_NE(map.GetLayer1Object(20, 22), 0u);
    EXPECT_TRUE(v->CanUseRouteAt(20, 22, 1, 1));
    EXPECT_FALSE(v->CanUseRouteAt(20, 22, 2, 1));
    EXPECT_FALSE(v->CanUseRouteAt(20, 22, 1, 2));
}

// Over a bridge a train may go where its kind may use the way of the
// bridge's ramp (the bridge row names no kind); a tunnel's own row
// decides; station track written as row 0 keeps no kind off.
TEST_F(TrailQueriesTest, CanUseRouteAtTakesABridgesRampWayAndLetsRowZeroBe) {
    RouteNetwork net;
    net.Path(1, {{20, 18}, {20, 26}});
    net.Apply();
    WorldMap& map = GetWorldMap();
    VehicleTable::GetOrCreateRow(kQueryTrain)->VehicleType = 5;
    Vehicle* v = Laid(kQueryTrain, {{20, 21}, {20, 20}}, 4, 2);
    ASSERT_NE(v, nullptr);
    map.SetRouteType(1, 20, 22, 0);
    EXPECT_TRUE(v->CanUseRouteAt(20, 22, 4, 1)) << "station track";

    RouteBuilderRow* under = RouteBuilderTable::GetOrCreateRow(kRoadLayerRow);
    under->CanCrossTrack = 0;
    map.SetRouteType(1, 20, 22, uint32_t(kRoadLayerRow));
    RouteBuilderRow* span = RouteBuilderTable::GetOrCreateRow(kTrackLayerRow);
    RouteBuilderRow* ramp = RouteBuilderTable::GetOrCreateRow(kTileRow);
    span->RouteType = 1;
    span->RampIndex = kTileRow;
    ASSERT_NE(SpanAlongY(20, 21, 23, kTrackLayerRow, kTrackLayerRow), nullptr);
    struct Case {
        const char* what;
        int32_t isBridge;
        uint8_t spanCrosses, rampCrosses;
        bool may;
    };
    const Case cases[] = {
        {"a bridge whose ramp way the kind may use", 1, 0, 1, true},
        {"a bridge whose ramp way the kind may not use", 1, 1, 0, false},
        {"a tunnel of a row the kind may use", 2, 1, 0, true},
        {"a tunnel of a row the kind may not use", 2, 0, 1, false},
    };
    for (const Case& c : cases) {
        span->IsBridge = c.isBridge;
        span->CanCrossTrack = c.spanCrosses;
        ramp->CanCrossTrack = c.rampCrosses;
        EXPECT_EQ(v->CanUseRouteAt(20, 22, 4, 1), c.may) << c.what;
    }
}

TEST_F(TrailQueriesTest, TrailHeldByOtherLooksAtTheLanesOfItsTiles) {
    const ObjectHandle kPiece = 777, kOtherPiece = 778;
    struct Case {
        const char* what;
        int32_t type;
        int32_t holderX, holderY;
        uint32_t lane;
        bool holderIsSelf, ownPiece;
        ObjectHandle otherPiece;
        bool held;
    };
    const Case cases[] = {
        {"nobody holds a lane", kQueryTrain, -1, -1, 0, false, false, 0, false},
        {"another holds lane 1 of the middle", kQueryTrain, 10, 11, 1, false, false, 0, true},
        {"the vehicle holds it itself", kQueryTrain, 10, 11, 0, true, false, 0, false},
        {"held past the trail's length", kQueryTrain, 10, 13, 0, false, false, 0, false},
        {"on a piece: the holder is on the same piece", kQueryTrain, 10, 11, 0, false, true, kPiece, true},
        {"on a piece: the holder is on another piece", kQueryTrain, 10, 11, 0, false, true, kOtherPiece,
         false},
        {"a ship beside another ship", kQueryShip, 10, 12, 0, false, false, 0, true},
        {"an aircraft never", kQueryPlane, 10, 11, 0, false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vehicle* v = Laid(c.type, {{10, 10}, {10, 11}, {10, 12}, {10, 13}}, 1, 3);
        Vehicle* other = Laid(c.type, {{10, 11}, {11, 11}}, 8, 2);
        ASSERT_TRUE(v && other);
        if (c.ownPiece)
            v->SetTrailObject(1, kPiece);
        other->SetTrailObject(0, c.otherPiece);
        const uint32_t mode = uint32_t(v->GetConnectionType());
        if (c.holderX >= 0)
            SetLaneHolder(mode, c.holderX, c.holderY, c.lane, c.holderIsSelf ? v->GetId() : other->GetId());
        EXPECT_EQ(v->IsTrailHeldByOther(), c.held);
        if (c.holderX >= 0)
            SetLaneHolder(mode, c.holderX, c.holderY, c.lane, 0);
        DeleteMapObject(v->GetId());
        DeleteMapObject(other->GetId());
    }

    // A holder whose trail does not reach the tile holds no piece there,
    // whatever lies on its trail tile 1.
    Vehicle* v = Laid(kQueryTrain, {{10, 10}, {10, 11}, {10, 12}}, 1, 3);
    Vehicle* away = Laid(kQueryTrain, {{20, 20}, {20, 21}}, 1, 2);
    ASSERT_TRUE(v && away);
    v->SetTrailObject(1, kPiece);
    away->SetTrailObject(1, kPiece);
    SetLaneHolder(1, 10, 11, 0, away->GetId());
    EXPECT_FALSE(v->IsTrailHeldByOther());
    SetLaneHolder(1, 10, 11, 0, 0);
}

TEST_F(TrailQueriesTest, AirStepTimeIsLongerInATileSharedWithTheSameHeading) {
    struct Case {
        const char* what;
        int32_t kind;
        uint32_t otherHeading;
        int32_t otherX;
        uint32_t factor;
    };
    const Case cases[] = {
        {"helicopter behind another", 15, 2, 10, 4},
        {"the other heads elsewhere", 15, 4, 10, 1},
        {"the other is on another tile", 15, 2, 11, 1},
        {"a plane is not held up", 14, 2, 10, 1},
    };
    VehicleRow* type = VehicleTable::GetOrCreateRow(kQueryPlane);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        type->VehicleType = c.kind;
        Vehicle* v = Laid(kQueryPlane, {{10, 10}}, 2, 1);
        Vehicle* other = Laid(kQueryPlane, {{c.otherX, 10}}, c.otherHeading, 1);
        ASSERT_TRUE(v && other);
        other->SetState(kStateMoving);
        EXPECT_EQ(v->GetAirStepTime(), c.factor * v->GetSpeedLimit());
        DeleteMapObject(v->GetId());
        DeleteMapObject(other->GetId());
    }
}

TEST_F(TrailQueriesTest, TunnelLevelsOfTheNextTileAndOfTrailTiles) {
    RouteBuilderTable::GetOrCreateRow(kTrackLayerRow)->IsBridge = 1;
    RouteBuilderTable::GetOrCreateRow(kRoadLayerRow)->IsBridge = 2;
    RouteBuilderTable::GetOrCreateRow(kTunnelPieceRow)->IsBridge = 0;
    RouteNetwork net;
    net.Path(1, {{20, 10}, {20, 30}});
    net.Path(0, {{30, 10}, {30, 30}});
    net.Apply();
    // A track tunnel along x = 20 over y 14 to 16, a road tunnel along
    // x = 30 over y 20 to 23.
    ASSERT_NE(SpanAlongY(20, 14, 16, kTrackLayerRow, kTunnelPieceRow), nullptr);
    BridgeSpan* road = SpanAlongY(30, 20, 23, kRoadLayerRow, kTunnelPieceRow);
    ASSERT_NE(road, nullptr);
    ASSERT_NE(GetWorldMap().GetLayer1Object(20, 15), 0u);
    ASSERT_NE(GetWorldMap().GetLayer2Object(30, 21), 0u);

    struct NextCase {
        const char* what;
        TrailPoint head, next;
        uint8_t level, expected;
    };
    const NextCase next[] = {
        {"ground to ground", {20, 12}, {20, 13}, 0, 0},
        {"into the track tunnel", {20, 13}, {20, 14}, 0, 1},
        {"into the road tunnel", {30, 19}, {30, 20}, 0, 2},
        {"on in the track tunnel", {20, 14}, {20, 15}, 1, 1},
        {"out of the track tunnel", {20, 16}, {20, 17}, 1, 0},
        {"on in the road tunnel", {30, 20}, {30, 21}, 2, 2},
        {"out of the road tunnel", {30, 23}, {30, 24}, 2, 0},
        {"kept off a tunnel's tile", {20, 12}, {20, 13}, 2, 2},
        {"an unknown level is kept", {20, 12}, {20, 13}, 5, 5},
    };
    for (const NextCase& c : next) {
        Vehicle* v = Laid(kQueryBus, {c.head}, 1, 1);
        ASSERT_NE(v, nullptr);
        v->SetTrailLevel(0, c.level);
        EXPECT_EQ(v->GetLevelForNextTile(c.next.x, c.next.y), c.expected) << c.what;
        DeleteMapObject(v->GetId());
    }

    // Track: along the tunnel level 1, across it level 0.
    Vehicle* train = Laid(kQueryTrain, {{20, 15}}, 1, 1);
    ASSERT_NE(train, nullptr);
    EXPECT_EQ(train->UpdateTrackTunnelLevel(0, 1, true), 0u);
    EXPECT_EQ(train->UpdateTrackTunnelLevel(0, 1, false), 1u);
    train->UpdateTrackTunnelLevel(0, 2, true);
    EXPECT_EQ(train->UpdateTrackTunnelLevel(0, 0, false), 0u);

    // Road: by the distance to the end the move heads from, and whether a
    // further piece links on at the end it takes.
    struct RoadCase {
        const char* what;
        int32_t type, y;
        uint32_t mask;
        bool linked;
        uint8_t expected;
    };
    const RoadCase roads[] = {
        {"at the mouth, heading in", kQueryBus, 20, 4, false, 2},
        {"two in, heading in", kQueryBus, 21, 4, false, 2},
        {"at the far mouth, heading out", kQueryBus, 23, 4, false, 0},
        {"heading the other way, one from its end", kQueryBus, 21, 1, false, 9},
        {"linked on: a road vehicle two from the end", kQueryBus, 22, 4, true, 2},
        {"linked on: a train two from the end", kQueryTrain, 22, 4, true, 9},
        {"across the tunnel", kQueryBus, 21, 2, false, 9},
    };
    for (const RoadCase& c : roads) {
        road->SetNext(c.linked ? road->GetId() : 0);
        Vehicle* v = Laid(c.type, {{30, c.y}}, c.mask, 1);
        ASSERT_NE(v, nullptr);
        v->SetTrailLevel(0, 9);
        EXPECT_EQ(v->UpdateRoadTunnelLevel(0, c.mask, true), 0u) << c.what;
        EXPECT_EQ(v->UpdateRoadTunnelLevel(0, c.mask, false), c.expected) << c.what;
        DeleteMapObject(v->GetId());
    }
    road->SetNext(0);
}

} // namespace
