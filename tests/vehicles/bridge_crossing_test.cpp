// A train crosses a track bridge laid as construction lays one, with long
// deck modules of three tiles in its middle: the train goes over every tile
// of it, one after another, the long pieces' tiles among them. The route
// search of track and road goes over such a bridge as over open way, and a
// train and a bus scheduled across one reach the far stop.
#include "data/generated/route_tables.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_motion.h"
#include "world/bridge_span.h"
#include "world/game_clock.h"
#include "world/static_object_services.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kBridgeTrain = 931;
constexpr int32_t kCrossedLineX = 20, kCrossedBridgeTop = 21, kCrossedBridgeBottom = 32;
constexpr int32_t kCrossedLongFrame = 2, kCrossedLongTiles = 3;

// The first RouteBuilder row of a bridge of the planner mode's ways (1
// track, 0 road) in the shipped data, -1 for none.
int32_t ShippedBridgeRow(uint32_t mode) {
    const int32_t routeType = mode == kRouteModeTrack ? 1 : 2;
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        if (r && r->IsBridge == 1 && r->RouteType == routeType && r->ConstructionCost > 0)
            return row;
    }
    return -1;
}

// A line north-south along x = kCrossedLineX of track (mode 1) or road
// (mode 0) with a bridge over its tiles kCrossedBridgeTop to
// kCrossedBridgeBottom, whose deck pictures are three tiles long, and
// branches east at junctions on both sides of it.
struct LaidBridgeWorld : VehicleTestGame {
    static constexpr uint32_t kNorthJunctionY = 8, kSouthJunctionY = 45;
    explicit LaidBridgeWorld(uint32_t mode = kRouteModeTrack) {
        TestVehicleType(kBridgeTrain, "Bridge train", 1, 6);
        Fund();
        StaticServices().pieceExtent = [](int32_t, int32_t frame, int32_t, bool) {
            return frame == kCrossedLongFrame ? kCrossedLongTiles : 1;
        };
        RouteNetwork net;
        // The pieces before the ramps run on onto the bridge.
        PathAroundASpan(net, mode, kCrossedLineX, kCrossedBridgeTop, kCrossedBridgeBottom, true);
        net.Path(mode, {{uint32_t(kCrossedLineX), kNorthJunctionY}, {30, kNorthJunctionY}});
        net.Path(mode, {{uint32_t(kCrossedLineX), kSouthJunctionY}, {30, kSouthJunctionY}});
        net.Apply();
        const int32_t row = ShippedBridgeRow(mode);
        built = row >= 0 && BuildBridge(kCrossedLineX, kCrossedBridgeTop, kCrossedLineX, kCrossedBridgeBottom,
                                        row, 0) != 0;
        SetUpScheduleStations(stops, 54, 58, 54);
    }

    bool built = false;
    Station* stops[2] = {nullptr, nullptr};
};

struct BridgeCrossingTest : testing::Test {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }
    void SetUp() override {
        ASSERT_TRUE(world.built);
        // The bridge has long pieces, each on all of its tiles.
        const BridgeSpan* top =
            GetBridgeSpan(GetWorldMap().GetLayer1Object(kCrossedLineX, kCrossedBridgeTop));
        ASSERT_NE(top, nullptr);
        int32_t longPieces = 0;
        for (BridgeSpan* piece : const_cast<BridgeSpan*>(top)->GetChain()) {
            if (piece->Y1() - piece->Y0() + 1 != kCrossedLongTiles)
                continue;
            ++longPieces;
            for (int32_t y = piece->Y0(); y <= piece->Y1(); ++y)
                EXPECT_EQ(GetWorldMap().GetLayer1Object(kCrossedLineX, uint32_t(y)), piece->GetId()) << y;
        }
        ASSERT_EQ(longPieces, 2);
    }
    LaidBridgeWorld world;
};

TEST_F(BridgeCrossingTest, ATrainRunsOverEveryTileOfTheBridge) {
    Vehicle* train = world.Buy(kBridgeTrain);
    ASSERT_NE(train, nullptr);
    SendOffTestVehicle(*train, world.stops, {{kCrossedLineX, 11}, {kCrossedLineX, 12}},
                       WayTo(kCrossedLineX, 40));
    std::vector<int32_t> heads;
    for (uint32_t frame = 0; frame < 120000 / 25 && train->Trail()[0].y < 36; ++frame) {
        world.RunFrames(1);
        const TrailPoint head = train->Trail()[0];
        ASSERT_EQ(head.x, kCrossedLineX);
        if (heads.empty() || heads.back() != head.y)
            heads.push_back(head.y);
    }
    EXPECT_GE(train->Trail()[0].y, 36);
    // Tile by tile, with no jump over a long piece.
    for (size_t i = 1; i < heads.size(); ++i)
        EXPECT_EQ(heads[i], heads[i - 1] + 1) << i;
}

struct BridgeRouteTest : testing::Test {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }
};

// Along the line the search goes over the bridge from one end to the
// other, both ways, and counts every tile of it; from branch to branch it
// goes over the junctions' graph, whose edge between them runs over the
// bridge. Only a step onto the bridge at one of its ends comes down at the
// other; a step off it goes on to the next tile.
TEST_F(BridgeRouteTest, TheSearchOfTrackAndRoadGoesOverTheBridge) {
    for (const uint32_t mode : {kRouteModeTrack, kRouteModeRoad}) {
        SCOPED_TRACE(mode == kRouteModeTrack ? "track" : "road");
        LaidBridgeWorld world(mode);
        ASSERT_TRUE(world.built);
        RoutePlanner* planner = GetRoutePlanner(mode);
        ASSERT_NE(planner, nullptr);
        for (const auto& [from, to] : {std::pair{10, 40}, std::pair{40, 10}}) {
            SCOPED_TRACE(from);
            WaypointList list;
            const uint32_t cost =
                planner->FindRoute(uint32_t(kCrossedLineX), uint32_t(from), uint32_t(kCrossedLineX),
                                   uint32_t(to), &list, nullptr, nullptr);
            EXPECT_EQ(cost, uint32_t(std::abs(to - from) + 1));
            ASSERT_GE(list.Count(), 2u);
            for (uint32_t i = 0; i < list.Count(); ++i)
                EXPECT_EQ(list.Get(i).x, uint32_t(kCrossedLineX)) << i;
        }
        WaypointList list;
        EXPECT_EQ(planner->FindRoute(28, LaidBridgeWorld::kNorthJunctionY, 28,
                                     LaidBridgeWorld::kSouthJunctionY, &list, nullptr, nullptr),
                  8 + (LaidBridgeWorld::kSouthJunctionY - LaidBridgeWorld::kNorthJunctionY) + 8);
        uint32_t x = 0, y = 0;
        ASSERT_TRUE(NextTileAlong(uint32_t(kCrossedLineX), uint32_t(kCrossedBridgeTop), 2, x, y));
        EXPECT_EQ(y, uint32_t(kCrossedBridgeBottom + 1));
        ASSERT_TRUE(NextTileAlong(uint32_t(kCrossedLineX), uint32_t(kCrossedBridgeBottom), 0, x, y));
        EXPECT_EQ(y, uint32_t(kCrossedBridgeTop - 1));
        ASSERT_TRUE(NextTileAlong(uint32_t(kCrossedLineX), uint32_t(kCrossedBridgeTop), 0, x, y));
        EXPECT_EQ(y, uint32_t(kCrossedBridgeTop - 1));
        ASSERT_TRUE(NextTileAlong(uint32_t(kCrossedLineX), uint32_t(kCrossedBridgeBottom), 2, x, y));
        EXPECT_EQ(y, uint32_t(kCrossedBridgeBottom + 1));
    }
}

// A train's search over the bridge asks the vehicle's kind of track there:
// the bridge carries the track of its ramps, which a steam engine on
// timber track runs on and a monorail on its own track does not.
TEST_F(BridgeRouteTest, ATrainsSearchOverTheBridgeAsksItsKindOfTrack) {
    struct Case {
        const char* what;
        int32_t vehicleType;
        // The RouteBuilder row of the ways on both sides.
        uint32_t wayRow;
        bool found;
    };
    LaidBridgeWorld world;
    ASSERT_TRUE(world.built);
    for (const Case& c : {Case{"a steam engine", 6, 1, true}, Case{"a monorail", 9, 5, false}}) {
        SCOPED_TRACE(c.what);
        WorldMap& map = GetWorldMap();
        for (uint32_t y = 0; y < map.GetHeight(); ++y)
            for (uint32_t x = 0; x < map.GetWidth(); ++x)
                if (map.GetTrackDirections(x, y) != 0)
                    map.SetRouteType(1, x, y, c.wayRow);
        const RouteVehicle vehicle{c.vehicleType, 0, 0};
        WaypointList list;
        const uint32_t cost =
            SearchRouteByMode(kModeTrack, 28, LaidBridgeWorld::kNorthJunctionY, 28,
                              LaidBridgeWorld::kSouthJunctionY, &list, &vehicle, 0, 0, nullptr, nullptr);
        EXPECT_EQ(cost != 0, c.found);
    }
}

// A train and a bus scheduled between two stops whose only way runs over a
// bridge get from the first stop across it to the second.
TEST_F(BridgeRouteTest, AVehicleScheduledAcrossABridgeReachesTheFarStop) {
    constexpr int32_t kVehicleType = 940;
    for (const uint32_t mode : {kRouteModeTrack, kRouteModeRoad}) {
        SCOPED_TRACE(mode == kRouteModeTrack ? "train" : "bus");
        VehicleTestGame game;
        TestVehicleType(kVehicleType, "Bridge crosser", int32_t(mode), TestVehicleKind(int32_t(mode)));
        VehicleTestGame::Fund();
        Station* a = TestStationOf(int32_t(mode), 10, 10);
        Station* b = TestStationOf(int32_t(mode), 40, 10);
        ASSERT_TRUE(a && b);
        LayoutTile pa, pb;
        ASSERT_TRUE(a->GetLoadPoint(1, pa) && b->GetLoadPoint(1, pb));
        // Track runs straight on from the platforms; road leaves the stops
        // southwards and runs along row 30. The bridge spans ten tiles of
        // the row.
        const uint32_t ax = uint32_t(pa.x), ay = uint32_t(pa.y), bx = uint32_t(pb.x), by = uint32_t(pb.y);
        const uint32_t row = mode == kRouteModeTrack ? ay : 30;
        const uint32_t first = ax + 8, last = ax + 17;
        ASSERT_LT(last + 1, bx);
        CreateRoutePlanners();
        RouteNetwork net;
        if (mode == kRouteModeTrack) {
            net.Path(mode, {{ax, ay}, {first - 1, row}});
            net.Path(mode, {{last + 1, row}, {bx, by}});
        } else {
            net.Path(mode, {{ax, ay}, {ax, row}, {first - 1, row}});
            net.Path(mode, {{last + 1, row}, {bx, row}, {bx, by}});
        }
        net.Mask(mode, first - 1, row) |= DirectionMask(1);
        net.Mask(mode, last + 1, row) |= DirectionMask(3);
        net.Apply();
        ASSERT_NE(
            BuildBridge(int32_t(first), int32_t(row), int32_t(last), int32_t(row), ShippedBridgeRow(mode), 0),
            0);
        PlaceTestStations({a, b});
        RebuildRoutePlannerGraph(mode);
        Vehicle* vehicle = game.Buy(kVehicleType);
        ASSERT_NE(vehicle, nullptr);
        ASSERT_TRUE(game.Schedule(*vehicle, {a, b}));
        bool arrived = false;
        for (uint32_t frame = 0; frame < 120000 / 25 && !arrived; ++frame) {
            game.RunFrames(1);
            arrived = vehicle->GetState() == kStateLoading && vehicle->GetStationUnderVehicle() == b;
        }
        EXPECT_TRUE(arrived);
    }
}

} // namespace
