// A signal block that runs over a bridge or through a tunnel holds the
// trains on it: a train whose head stands on any tile of the bridge or
// tunnel, its ends included, is in the block of the signals on either side,
// and counts in the one it heads into.
#include "data/generated/route_tables.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/route_planner.h"
#include "transport/signals.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/bridge_span.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int32_t kSpanTrain = 934;
// A line north-south along x = kSpanLineX; its tiles kSpanTop to the chain's
// bottom run over a bridge or through a tunnel, with signals before and
// beyond it.
constexpr int32_t kSpanLineX = 20, kSpanTop = 21, kSpanBridgeBottom = 32, kSpanTunnelBottom = 27;
constexpr uint32_t kSpanNorthSignalY = 10, kSpanSouthSignalY = 40;
constexpr uint32_t kSpanNorth = 0, kSpanSouth = 2;

// The first shipped RouteBuilder row of a track bridge (1) or tunnel (2).
int32_t ShippedTrackChainRow(int32_t isBridge) {
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        if (r && r->IsBridge == isBridge && r->RouteType == 1 && r->ConstructionCost > 0)
            return row;
    }
    return -1;
}

struct ChainLineWorld : VehicleTestGame {
    explicit ChainLineWorld(bool aTunnel)
        : tunnel(aTunnel), bottom(aTunnel ? kSpanTunnelBottom : kSpanBridgeBottom) {
        TestVehicleType(kSpanTrain, "Span train", 1, 6);
        Fund();
        RouteNetwork net;
        // The pieces before the ends run on into the chain.
        PathAroundASpan(net, 1, kSpanLineX, kSpanTop, uint32_t(bottom), true);
        net.Apply();
        const int32_t row = ShippedTrackChainRow(tunnel ? 2 : 1);
        built = row >= 0 && BuildBridge(kSpanLineX, kSpanTop, kSpanLineX, bottom, row, 0) != 0;
        SetUpScheduleStations(stops, 54, 58, 54);
    }

    // A train running south from the line's north end that stops with its
    // head on (kSpanLineX, y); null when it does not get there.
    Vehicle* TrainStoppedAt(int32_t y) {
        Vehicle* train = Buy(kSpanTrain);
        if (!train)
            return nullptr;
        SendOffTestVehicle(*train, stops, {{kSpanLineX, 12}, {kSpanLineX, 13}},
                           WayTo(kSpanLineX, uint32_t(y)));
        for (uint32_t frame = 0; frame < 120000 / 25 && train->Trail()[0].y != y; ++frame)
            RunFrames(1);
        if (train->Trail()[0].y != y)
            return nullptr;
        RunFrames(40);
        return train->Trail()[0].x == kSpanLineX && train->Trail()[0].y == y ? train : nullptr;
    }

    bool tunnel;
    int32_t bottom;
    bool built = false;
    Station* stops[2] = {nullptr, nullptr};
};

struct SignalSpanTest : testing::Test {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }
};

TEST_F(SignalSpanTest, TheBlockOverABridgeOrThroughATunnelHoldsTheTrainsOnIt) {
    struct Case {
        const char* what;
        bool tunnel;
        // The head's tile; 0 for no train.
        int32_t head;
    };
    for (const Case& c : {
             Case{"no train by the bridge", false, 0},
             Case{"a train on the bridge's near end", false, kSpanTop},
             Case{"a train on the bridge", false, 26},
             Case{"a train on the bridge's far end", false, kSpanBridgeBottom},
             Case{"no train by the tunnel", true, 0},
             Case{"a train in the tunnel's near mouth", true, kSpanTop},
             Case{"a train in the tunnel", true, 24},
             Case{"a train in the tunnel's far mouth", true, kSpanTunnelBottom},
         }) {
        SCOPED_TRACE(c.what);
        ChainLineWorld world(c.tunnel);
        ASSERT_TRUE(world.built);
        const bool train = c.head != 0;
        if (train) {
            ASSERT_NE(world.TrainStoppedAt(c.head), nullptr);
        }
        // The signals come once the train stands, so that it reserved
        // nothing on its way: the blocks are as the walks find them.
        const Signal* north = CreateSignal(uint32_t(kSpanLineX), kSpanNorthSignalY, 0);
        const Signal* south = CreateSignal(uint32_t(kSpanLineX), kSpanSouthSignalY, 0);
        ASSERT_NE(north, nullptr);
        ASSERT_NE(south, nullptr);
        RefreshSignalsIfDirty();
        // One block between the two signals, over the chain.
        ASSERT_EQ(north->directions[kSpanSouth].bounding.size(), 1u);
        EXPECT_EQ(north->directions[kSpanSouth].bounding[0], (SignalLink{south->id, kSpanNorth}));
        // Seen from both sides; counted only by the signal it heads for.
        EXPECT_EQ(north->directions[kSpanSouth].blocked, train ? 1 : 0);
        EXPECT_EQ(north->directions[kSpanSouth].counter, 0);
        EXPECT_EQ(south->directions[kSpanNorth].blocked, train ? 1 : 0);
        EXPECT_EQ(south->directions[kSpanNorth].counter, train ? 1 : 0);
        EXPECT_EQ(IsSignalBlocked(north->id, kSpanSouth), train);
        // Beyond the signals the line is free.
        EXPECT_FALSE(IsSignalBlocked(south->id, kSpanSouth));
        EXPECT_FALSE(IsSignalBlocked(north->id, kSpanNorth));
    }
}

} // namespace
