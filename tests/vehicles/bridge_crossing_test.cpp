// A train crosses a track bridge laid as construction lays one, with long
// deck modules of three tiles in its middle: the train goes over every tile
// of it, one after another, the long pieces' tiles among them.
#include "data/generated/route_tables.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_motion.h"
#include "world/bridge_span.h"
#include "world/static_object_services.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int32_t kBridgeTrain = 931;
constexpr int32_t kCrossedLineX = 20, kCrossedBridgeTop = 21, kCrossedBridgeBottom = 32;
constexpr int32_t kCrossedLongFrame = 2, kCrossedLongTiles = 3;

// The first RouteBuilder row of a track bridge in the shipped data, -1 for
// none.
int32_t ShippedTrackBridgeRow() {
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        if (r && r->IsBridge == 1 && r->RouteType == 1 && r->ConstructionCost > 0)
            return row;
    }
    return -1;
}

// A line north-south along x = kCrossedLineX with a bridge over its tiles
// kCrossedBridgeTop to kCrossedBridgeBottom, whose deck pictures are three tiles long,
// and branches east at junctions on both sides of it.
struct LaidBridgeWorld : VehicleTestGame {
    static constexpr uint32_t kNorthJunctionY = 8, kSouthJunctionY = 45;
    LaidBridgeWorld() {
        TestVehicleType(kBridgeTrain, "Bridge train", 1, 6);
        Fund();
        StaticServices().pieceExtent = [](int32_t, int32_t frame, int32_t, bool) {
            return frame == kCrossedLongFrame ? kCrossedLongTiles : 1;
        };
        RouteNetwork net;
        net.Path(1,
                 {{uint32_t(kCrossedLineX), 4}, {uint32_t(kCrossedLineX), uint32_t(kCrossedBridgeTop - 1)}});
        net.Path(1, {{uint32_t(kCrossedLineX), uint32_t(kCrossedBridgeBottom + 1)},
                     {uint32_t(kCrossedLineX), 50}});
        net.Path(1, {{uint32_t(kCrossedLineX), kNorthJunctionY}, {30, kNorthJunctionY}});
        net.Path(1, {{uint32_t(kCrossedLineX), kSouthJunctionY}, {30, kSouthJunctionY}});
        net.Apply();
        // The pieces before the ramps run on onto the bridge.
        GetWorldMap().SetTrackDirections(uint32_t(kCrossedLineX), uint32_t(kCrossedBridgeTop - 1), 5);
        GetWorldMap().SetTrackDirections(uint32_t(kCrossedLineX), uint32_t(kCrossedBridgeBottom + 1), 5);
        const int32_t row = ShippedTrackBridgeRow();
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
    ScheduleBetween(*train, world.stops);
    auto route = std::make_unique<WaypointList>();
    route->Add(uint32_t(kCrossedLineX), 40);
    train->SetState(kStateMoving);
    train->SetHead(kCrossedLineX, 11);
    train->SetHead(kCrossedLineX, 12);
    train->SetRoute(std::move(route));
    train->SetRoutePosition(0);
    train->ClaimLanes();
    train->WakeNow();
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

} // namespace
