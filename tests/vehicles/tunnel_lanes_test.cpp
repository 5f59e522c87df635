// Trains on a line with a track tunnel under a crossing line: the trail
// records the level of each tile (1 inside the tunnel, 0 outside), the
// lanes inside the tunnel are apart from those of the track above it, a
// game saved with a train below and one above goes on after loading as the
// unsaved one does, and a train keeps the tiles of the safety distance
// behind it. A tunnel of the shipped track tunnel row, laid as construction
// lays one, is found by the route search and runs its trains at level 1.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "gameloop/saved_game.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/route_planner.h"
#include "transport/station.h"
#include "vehicles/moving_object.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_motion.h"
#include "world/bridge_span.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kTunnelTrain = 921, kTunnelBus = 922;
// A line north-south along x = kTunnelLineX whose tiles kTunnelTop to
// kTunnelBottom run in a track tunnel, and a line east-west along y =
// kTunnelCrossY above the tunnel. On the road the tunnel is a short one,
// down to kRoadTunnelBottom, and the road above crosses it at
// kRoadTunnelCrossY.
constexpr int32_t kTunnelLineX = 20, kTunnelTop = 21, kTunnelBottom = 27, kTunnelCrossY = 24;
constexpr int32_t kRoadTunnelBottom = 24, kRoadTunnelCrossY = 22;
// RouteBuilder rows the world retunes, put back afterwards: one whose spans
// lie in the track layer, one whose spans lie in the road layer and a piece
// row that makes a span a tunnel.
constexpr int32_t kTunnelSpanTrackRow = 9, kTunnelSpanRoadRow = 15, kTunnelSpanPieceRow = 16;

struct TunnelRowsKept {
    TunnelRowsKept() {
        for (int32_t r : {kTunnelSpanTrackRow, kTunnelSpanRoadRow, kTunnelSpanPieceRow})
            kept.emplace_back(r, *RouteBuilderTable::GetOrCreateRow(r));
    }
    ~TunnelRowsKept() {
        for (const auto& [r, row] : kept)
            *RouteBuilderTable::GetOrCreateRow(r) = row;
    }
    TunnelRowsKept(const TunnelRowsKept&) = delete;
    TunnelRowsKept& operator=(const TunnelRowsKept&) = delete;
    std::vector<std::pair<int32_t, RouteBuilderRow>> kept;
};

using TunnelTile = std::pair<int32_t, int32_t>;

bool InTunnel(TrailPoint p) {
    return p.x == kTunnelLineX && p.y >= kTunnelTop && p.y <= kTunnelBottom;
}

// The lines of track (mode 1) or road (mode 0) with the tunnel of that way.
struct TunnelLineWorld : VehicleTestGame {
    explicit TunnelLineWorld(uint32_t aMode = 1) : mode(aMode) {
        TestVehicleType(kTunnelTrain, "Tunnel train", 1, 6);
        TestVehicleType(kTunnelBus, "Tunnel bus", 0, 1);
        Fund();
        const bool road = mode == 0;
        RouteBuilderTable::GetOrCreateRow(kTunnelSpanTrackRow)->IsBridge = 1;
        RouteBuilderTable::GetOrCreateRow(kTunnelSpanRoadRow)->IsBridge = 2;
        RouteBuilderTable::GetOrCreateRow(kTunnelSpanPieceRow)->IsBridge = 0;
        crossY = road ? kRoadTunnelCrossY : kTunnelCrossY;
        RouteNetwork net;
        net.Path(mode, {{uint32_t(kTunnelLineX), 4}, {uint32_t(kTunnelLineX), 50}});
        net.Path(mode, {{4, uint32_t(crossY)}, {50, uint32_t(crossY)}});
        net.Apply();
        tunnel =
            CreateBridgeSpan(kTunnelLineX, kTunnelTop, kTunnelLineX, road ? kRoadTunnelBottom : kTunnelBottom,
                             road ? kTunnelSpanRoadRow : kTunnelSpanTrackRow, 0);
        if (tunnel)
            tunnel->SetPieceGraphics(int32_t(BridgeSpan::kOrientationAlongY), kTunnelSpanPieceRow, 0, 0);
        SetUpScheduleStations(stops, 54, 58, 54);
    }

    // A moving vehicle of the world's mode with its head at from, the tile
    // behind it one step back, and a way on to `to` in a straight line,
    // where it stops.
    Vehicle* TrainAlong(TunnelTile from, TunnelTile to) {
        Vehicle* train = Buy(mode == 0 ? kTunnelBus : kTunnelTrain);
        if (!train)
            return nullptr;
        const auto [dx, dy] = StepToward(from, to);
        SendOffTestVehicle(*train, stops, {{from.first - dx, from.second - dy}, from},
                           WayTo(uint32_t(to.first), uint32_t(to.second)));
        return train;
    }

    // Runs frames until the vehicle's head stands on the tile; false when
    // it does not get there within two game minutes.
    bool RunUntilHeadAt(const Vehicle& train, TunnelTile at) {
        for (uint32_t frame = 0; frame < 120000 / 25; ++frame) {
            if (train.Trail()[0].x == at.first && train.Trail()[0].y == at.second)
                return true;
            RunFrames(1);
        }
        return false;
    }

    TunnelRowsKept rows;
    uint32_t mode = 1;
    int32_t crossY = kTunnelCrossY;
    BridgeSpan* tunnel = nullptr;
    Station* stops[2] = {nullptr, nullptr};
};

struct TunnelLanesTest : testing::Test {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }
    void SetUp() override { ASSERT_NE(world->tunnel, nullptr); }
    void TearDown() override { GetUiState().TrainConflicts = 0; }

    // Whether the vehicle holds a lane of (x, y) at the level.
    static bool Holds(const Vehicle& v, TrailPoint p, uint32_t level) {
        const uint32_t mode = uint32_t(v.GetConnectionType());
        return GetLaneHolder(mode, p.x, p.y, 0, level) == v.GetId() ||
               GetLaneHolder(mode, p.x, p.y, 1, level) == v.GetId();
    }

    std::unique_ptr<TunnelLineWorld> world = std::make_unique<TunnelLineWorld>();
};

// Southwards through the tunnel: every occupied trail tile is at level 1
// inside it and 0 outside, and the train holds the lanes of its tiles at
// their level only.
TEST_F(TunnelLanesTest, ATrainThroughATunnelRunsAtLevelOneInsideAndHoldsTheLanesThere) {
    Vehicle* train = world->TrainAlong({kTunnelLineX, 12}, {kTunnelLineX, 40});
    ASSERT_NE(train, nullptr);
    bool below = false;
    for (uint32_t frame = 0; frame < 120000 / 25 && train->Trail()[0].y < 36; ++frame) {
        world->RunFrames(1);
        for (uint32_t i = 0; i < train->GetOccupiedLength(); ++i) {
            const TrailPoint p = train->Trail()[i];
            if (p.y < 12)
                continue;
            const uint32_t level = InTunnel(p) ? 1 : 0;
            ASSERT_EQ(train->TrailFlags()[i], level) << p.x << "," << p.y;
            EXPECT_TRUE(Holds(*train, p, level)) << p.x << "," << p.y;
            EXPECT_FALSE(Holds(*train, p, 1 - level)) << p.x << "," << p.y;
            below = below || level == 1;
        }
    }
    EXPECT_TRUE(below);
    EXPECT_GE(train->Trail()[0].y, 36);
}

// A bus on a road laid over a track tunnel runs on the ground: the tunnel
// below is not the road's.
TEST_F(TunnelLanesTest, ABusOverATrackTunnelStaysOnTheGround) {
    world.reset();
    world = std::make_unique<TunnelLineWorld>(0);
    BridgeSpan* track = CreateBridgeSpan(kTunnelLineX, 30, kTunnelLineX, 33, kTunnelSpanTrackRow, 0);
    ASSERT_NE(track, nullptr);
    track->SetPieceGraphics(int32_t(BridgeSpan::kOrientationAlongY), kTunnelSpanPieceRow, 0, 0);
    Vehicle* bus = world->TrainAlong({kTunnelLineX, 28}, {kTunnelLineX, 40});
    ASSERT_NE(bus, nullptr);
    bool over = false;
    for (uint32_t frame = 0; frame < 120000 / 25 && bus->Trail()[0].y < 36; ++frame) {
        world->RunFrames(1);
        const TrailPoint head = bus->Trail()[0];
        over = over || (head.y >= 30 && head.y <= 33);
        ASSERT_EQ(bus->TrailFlags()[0], 0u) << head.y;
    }
    EXPECT_TRUE(over);
}

// A vehicle standing in the tunnel under the crossing line does not hold
// up one running over it, nor the reverse, on track where trains watch for
// each other and on the road.
TEST_F(TunnelLanesTest, VehiclesBelowAndAboveATunnelTileDoNotBlockEachOther) {
    struct Case {
        const char* what;
        uint32_t mode;
        bool standsBelow;
    };
    for (const Case& c : {
             Case{"a train over a train in the tunnel", 1, true},
             Case{"a train under a train on the crossing line", 1, false},
             Case{"a bus over a bus in the tunnel", 0, true},
             Case{"a bus under a bus on the crossing road", 0, false},
         }) {
        SCOPED_TRACE(c.what);
        // One world at a time: the old one goes first.
        world.reset();
        world = std::make_unique<TunnelLineWorld>(c.mode);
        ASSERT_NE(world->tunnel, nullptr);
        GetUiState().TrainConflicts = 1;
        const int32_t y = world->crossY;
        const TunnelTile crossing{kTunnelLineX, y};
        const TunnelTile along[2] = {{kTunnelLineX, 14}, {kTunnelLineX, 40}};
        const TunnelTile across[2] = {{10, y}, {40, y}};
        const TunnelTile* stand = c.standsBelow ? along : across;
        const TunnelTile* pass = c.standsBelow ? across : along;
        Vehicle* stander = world->TrainAlong(stand[0], crossing);
        ASSERT_NE(stander, nullptr);
        ASSERT_TRUE(world->RunUntilHeadAt(*stander, crossing));
        world->RunFrames(40);
        const uint32_t level = c.standsBelow ? (c.mode == 1 ? 1 : 2) : 0;
        ASSERT_EQ(stander->TrailFlags()[0], level);
        ASSERT_TRUE(Holds(*stander, TrailPoint{crossing.first, crossing.second}, level));
        Vehicle* passer = world->TrainAlong(pass[0], pass[1]);
        ASSERT_NE(passer, nullptr);
        EXPECT_TRUE(world->RunUntilHeadAt(*passer, pass[1]));
        EXPECT_EQ(stander->Trail()[0].x, crossing.first);
        EXPECT_EQ(stander->Trail()[0].y, crossing.second);
    }
}

// A game saved while one train stands in the tunnel and another runs over
// it goes on after loading as the unsaved one does: the levels are saved
// with the trails and the lanes made anew from them hold the same trains.
TEST_F(TunnelLanesTest, AGameSavedWithATrainInTheTunnelGoesOnExactly) {
    GetUiState().TrainConflicts = 1;
    const TunnelTile crossing{kTunnelLineX, kTunnelCrossY};
    Vehicle* below = world->TrainAlong({kTunnelLineX, 14}, crossing);
    ASSERT_NE(below, nullptr);
    ASSERT_TRUE(world->RunUntilHeadAt(*below, crossing));
    Vehicle* above = world->TrainAlong({12, kTunnelCrossY}, {40, kTunnelCrossY});
    ASSERT_NE(above, nullptr);
    world->RunFrames(20);
    ExpectGoesOnAsUnsaved(world->game, [&] { world->RunFrames(400); });
}

// A running train holds the lanes of its occupied tiles and of the safety
// distance behind them, and lets go of the tile that falls out of it; off
// the line it lets go of all of them.
TEST_F(TunnelLanesTest, ATrainKeepsTheTilesOfTheSafetyDistanceBehindIt) {
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    const int32_t oldSafety = constants->SafetyDistanceBetweenTrains;
    for (const int32_t safety : {0, 2, 5}) {
        SCOPED_TRACE(safety);
        constants->SafetyDistanceBetweenTrains = safety;
        // One world at a time: the old one goes first.
        world.reset();
        world = std::make_unique<TunnelLineWorld>();
        // East along the crossing line, clear of the tunnel.
        Vehicle* train = world->TrainAlong({6, kTunnelCrossY}, {48, kTunnelCrossY});
        ASSERT_NE(train, nullptr);
        ASSERT_TRUE(world->RunUntilHeadAt(*train, {16, kTunnelCrossY}));
        for (uint32_t frame = 0; frame < 400; ++frame) {
            world->RunFrames(1);
            const int32_t head = train->Trail()[0].x;
            const int32_t covered = int32_t(train->GetOccupiedLength()) + safety;
            for (int32_t x = 4; x < 50; ++x) {
                const bool held = Holds(*train, TrailPoint{x, kTunnelCrossY}, 0);
                ASSERT_EQ(held, x <= head && x > head - covered) << "head " << head << " tile " << x;
            }
        }
        train->ReleaseReservations();
        for (int32_t x = 4; x < 50; ++x)
            EXPECT_FALSE(Holds(*train, TrailPoint{x, kTunnelCrossY}, 0)) << x;
    }
    constants->SafetyDistanceBetweenTrains = oldSafety;
}

// The first RouteBuilder row of a track tunnel in the shipped data, -1 for
// none.
int32_t ShippedTrackTunnelRow() {
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        if (r && r->IsBridge == 2 && r->RouteType == 1)
            return row;
    }
    return -1;
}

// A track tunnel laid as construction lays one: the shipped tunnel row
// hangs its pieces in the second attachment slot (only its two end pieces
// are portals), and the track runs up to the tiles before its mouths, not
// through it.
struct LaidTunnelWorld : VehicleTestGame {
    static constexpr uint32_t kNorthJunctionY = 8, kSouthJunctionY = 45;
    // The span of the row (the shipped track tunnel unless given) and an
    // engine of the kind.
    explicit LaidTunnelWorld(int32_t row = ShippedTrackTunnelRow(), int32_t kind = 6) {
        TestVehicleType(kTunnelTrain, "Tunnel train", 1, kind);
        Fund();
        RouteNetwork net;
        PathAroundASpan(net, 1, kTunnelLineX, kTunnelTop, kTunnelBottom, false);
        // Branches east at junctions on both sides of the tunnel, so that
        // the stretch through it is an edge between two nodes.
        net.Path(1, {{uint32_t(kTunnelLineX), kNorthJunctionY}, {30, kNorthJunctionY}});
        net.Path(1, {{uint32_t(kTunnelLineX), kSouthJunctionY}, {30, kSouthJunctionY}});
        net.Apply();
        // The pieces before the mouths run on into the tunnel.
        GetWorldMap().SetTrackDirections(uint32_t(kTunnelLineX), uint32_t(kTunnelTop - 1), 5);
        GetWorldMap().SetTrackDirections(uint32_t(kTunnelLineX), uint32_t(kTunnelBottom + 1), 5);
        built = row >= 0 && BuildBridge(kTunnelLineX, kTunnelTop, kTunnelLineX, kTunnelBottom, row, 0) != 0;
        SetUpScheduleStations(stops, 54, 58, 54);
    }

    bool built = false;
    Station* stops[2] = {nullptr, nullptr};
};

struct LaidTunnelTest : testing::Test {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }
    void SetUp() override {
        ASSERT_TRUE(world.built);
        ASSERT_EQ(GetWorldMap().GetLayer1Object(uint32_t(kTunnelLineX), uint32_t(kTunnelTop)), 0u);
        ASSERT_NE(GetWorldMap().GetLayer2Object(uint32_t(kTunnelLineX), uint32_t(kTunnelTop)), 0u);
    }
    LaidTunnelWorld world;
};

// The track search walks through the tunnel from one end of the line to
// the other, both ways, and counts its tiles.
TEST_F(LaidTunnelTest, TheRouteSearchGoesThroughTheTunnel) {
    RoutePlanner* planner = GetRoutePlanner(1);
    ASSERT_NE(planner, nullptr);
    for (const auto& [from, to] : {std::pair{10, 40}, std::pair{40, 10}}) {
        SCOPED_TRACE(from);
        WaypointList list;
        const uint32_t cost =
            planner->FindRoute(uint32_t(kTunnelLineX), uint32_t(from), uint32_t(kTunnelLineX), uint32_t(to),
                               &list, nullptr, nullptr);
        EXPECT_EQ(cost, uint32_t(std::abs(to - from) + 1));
        ASSERT_GE(list.Count(), 2u);
        for (uint32_t i = 0; i < list.Count(); ++i)
            EXPECT_EQ(list.Get(i).x, uint32_t(kTunnelLineX)) << i;
    }
    // From branch to branch the search goes over the junctions' graph: the
    // edge between them runs through the tunnel, and its steps count as on
    // open track.
    WaypointList list;
    EXPECT_EQ(planner->FindRoute(28, LaidTunnelWorld::kNorthJunctionY, 28, LaidTunnelWorld::kSouthJunctionY,
                                 &list, nullptr, nullptr),
              8 + (LaidTunnelWorld::kSouthJunctionY - LaidTunnelWorld::kNorthJunctionY) + 8);
    // Only into the tunnel's mouth does a step jump: out of it, it goes on
    // to the next tile.
    uint32_t x = 0, y = 0;
    ASSERT_TRUE(NextTileAlong(uint32_t(kTunnelLineX), uint32_t(kTunnelTop), 2, x, y));
    EXPECT_EQ(y, uint32_t(kTunnelBottom + 1));
    ASSERT_TRUE(NextTileAlong(uint32_t(kTunnelLineX), uint32_t(kTunnelTop), 0, x, y));
    EXPECT_EQ(y, uint32_t(kTunnelTop - 1));
    ASSERT_TRUE(NextTileAlong(uint32_t(kTunnelLineX), uint32_t(kTunnelBottom), 0, x, y));
    EXPECT_EQ(y, uint32_t(kTunnelTop - 1));
}

// The first shipped RouteBuilder row of a track span of the kind (1 a
// bridge, 2 a tunnel) with or without the overhead line; -1 for none.
int32_t ShippedTrackSpanRow(int32_t kind, bool overhead) {
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        if (r && r->IsBridge == kind && r->RouteType == 1 && r->ConstructionCost > 0 &&
            (r->OverheadLine != 0) == overhead)
            return row;
    }
    return -1;
}

// A train of the world heading south from above the span; how far south
// its head gets within two game minutes (it stops at y 36).
int32_t RunSouthThroughTheSpan(LaidTunnelWorld& world) {
    Vehicle* train = world.Buy(kTunnelTrain);
    if (!train)
        return -1;
    SendOffTestVehicle(*train, world.stops, {{kTunnelLineX, 11}, {kTunnelLineX, 12}},
                       WayTo(kTunnelLineX, 40));
    for (uint32_t frame = 0; frame < 120000 / 25 && train->Trail()[0].y < 36; ++frame)
        world.RunFrames(1);
    return train->Trail()[0].y;
}

// With the shipped rows an electric engine (kinds 7 and 8) passes through
// an electrified tunnel and over an electrified bridge and stops before a
// plain one; a steam engine (kind 6) passes every one.
TEST(LaidSpanKinds, ElectricEnginesPassOnlyTheElectrifiedSpans) {
    LoadShippedVehicleData();
    struct Case {
        const char* what;
        int32_t span; // 1 a bridge, 2 a tunnel
        bool overhead;
        int32_t kind;
        bool passes;
    };
    const Case cases[] = {
        {"steam, plain tunnel", 2, false, 6, true},
        {"steam, electrified tunnel", 2, true, 6, true},
        {"electric, plain tunnel", 2, false, 7, false},
        {"electric, electrified tunnel", 2, true, 7, true},
        {"electric 8, electrified tunnel", 2, true, 8, true},
        {"steam, plain bridge", 1, false, 6, true},
        {"steam, electrified bridge", 1, true, 6, true},
        {"electric, plain bridge", 1, false, 7, false},
        {"electric, electrified bridge", 1, true, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t row = ShippedTrackSpanRow(c.span, c.overhead);
        ASSERT_GE(row, 0);
        LaidTunnelWorld world(row, c.kind);
        ASSERT_TRUE(world.built);
        const int32_t reached = RunSouthThroughTheSpan(world);
        EXPECT_EQ(reached >= 36, c.passes) << reached;
        if (!c.passes) {
            EXPECT_LT(reached, kTunnelTop + 1);
        }
    }
}

// A train runs at level 1 on every tile of the tunnel, its portals
// included, holds its lanes there at that level, and comes up at level 0
// beyond it.
TEST_F(LaidTunnelTest, ATrainRunsBelowTheGroundInTheTunnel) {
    Vehicle* train = world.Buy(kTunnelTrain);
    ASSERT_NE(train, nullptr);
    SendOffTestVehicle(*train, world.stops, {{kTunnelLineX, 11}, {kTunnelLineX, 12}},
                       WayTo(kTunnelLineX, 40));
    bool below = false;
    for (uint32_t frame = 0; frame < 120000 / 25 && train->Trail()[0].y < 36; ++frame) {
        world.RunFrames(1);
        const TrailPoint head = train->Trail()[0];
        const uint32_t level = InTunnel(head) ? 1 : 0;
        ASSERT_EQ(train->TrailFlags()[0], level) << head.y;
        EXPECT_EQ(GetLaneHolder(1, head.x, head.y, 0, level) == train->GetId() ||
                      GetLaneHolder(1, head.x, head.y, 1, level) == train->GetId(),
                  true)
            << head.y;
        below = below || level == 1;
    }
    EXPECT_TRUE(below);
    EXPECT_GE(train->Trail()[0].y, 36);
}

} // namespace
