// A train at its platform holds the platform's signal block until it
// leaves or is sold; a train taken off the line gives up the blocks on its
// trail and the one it reserved ahead (walking ahead under tunnels, and
// along its platform in a station); cars on special-track pieces take the
// piece's time per square.
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/vehicle_commands.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/route_planner.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "vehicles/schedule.h"
#include "vehicles/train_platform.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_motion.h"
#include "vehicles/vehicle_services.h"
#include "world/bridge_span.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The test's engine, past the shipped rows and the other tests' ones.
constexpr int32_t kSignalTrainType = 920;
// A one-cell piece whose real path is half again as long as its drawn one.
constexpr uint8_t kLongPieceType = 40;

struct TrainSignalTest : VehicleGameTest {
    TrainSignalTest() {
        InstallSpecialTracks();
        TestVehicleType(kSignalTrainType, "Signal test engine", 1, 6);
        Fund();
    }

    // A halt with its origin at (x, y).
    static Station* Halt(int32_t x, int32_t y) { return TestStationOf(1, x, y); }

    // Two halts on a straight track through their load points, an engine
    // bought and scheduled between them.
    Vehicle* SetUpLine() {
        a = Halt(10, 10);
        b = Halt(40, 10);
        if (!a || !b || !a->GetLoadPoint(1, pa) || !b->GetLoadPoint(1, pb))
            return nullptr;
        CreateRoutePlanners();
        RouteNetwork net;
        // The track runs on past both platforms, so that signals beyond
        // them stand on it.
        net.Path(1, {{uint32_t(pa.x) - 3, uint32_t(pa.y)}, {uint32_t(pb.x) + 3, uint32_t(pb.y)}});
        net.Apply();
        PlaceTestStations({a, b});
        RebuildRoutePlannerGraph(1);
        Vehicle* train = Buy(kSignalTrainType);
        return train && Schedule(*train, {a, b}) ? train : nullptr;
    }

    // The directions (index 0 north .. 3 west) in which the signal's block
    // is held or counted.
    static uint32_t HeldMask(uint32_t id) {
        const Signal* signal = GetSignal(id);
        uint32_t mask = 0;
        for (uint32_t d = 0; d < 4 && signal; ++d)
            if (signal->directions[d].blocked || signal->directions[d].counter)
                mask |= 1u << d;
        return mask;
    }

    bool StandsAt(const Vehicle& train, const Station* station) const {
        return train.GetState() == kStateLoading && train.GetStationUnderVehicle() == station;
    }

    Station* a = nullptr;
    Station* b = nullptr;
    LayoutTile pa, pb;
};

constexpr uint32_t kWestMask = 8;
constexpr uint32_t kEastMask = 2;

TEST_F(TrainSignalTest, ATrainHoldsThePlatformBlockBeyondItsHeadFromArrivalToDeparture) {
    Vehicle* train = SetUpLine();
    ASSERT_NE(train, nullptr);
    // Signals on the tiles beyond both platforms' ends and one in the
    // middle of the line.
    const uint32_t y = uint32_t(pa.y);
    const uint32_t beyondB = CreateSignal(uint32_t(pb.x) + 1, y, 0)->id;
    const uint32_t beyondA = CreateSignal(uint32_t(pa.x) - 1, y, 0)->id;
    const int32_t middleX = pa.x + 15;
    ASSERT_NE(CreateSignal(uint32_t(middleX), y, 0), nullptr);
    RefreshSignalsIfDirty();
    ASSERT_EQ(HeldMask(beyondB), 0u);

    // At each platform, looking back from the signal beyond the head, the
    // platform's block is held. Off the platform the train is still in that
    // block up to the middle signal: only once past it is the block free.
    struct Stop {
        const char* what;
        Station* station;
        uint32_t signal;
        uint32_t back;
        int32_t leaving; // -1 westwards, 1 eastwards
    };
    for (const Stop& stop :
         {Stop{"east halt", b, beyondB, kWestMask, -1}, Stop{"west halt", a, beyondA, kEastMask, 1}}) {
        uint32_t frame = 0;
        for (; frame < 4000 && !StandsAt(*train, stop.station); ++frame)
            RunFrames(1);
        ASSERT_TRUE(StandsAt(*train, stop.station)) << stop.what;
        EXPECT_NE(HeldMask(stop.signal) & stop.back, 0u) << stop.what << ": held while it stands";
        for (; frame < 8000 && train->GetStationUnderVehicle() == stop.station; ++frame)
            RunFrames(1);
        ASSERT_EQ(train->GetStationUnderVehicle(), nullptr) << stop.what;
        EXPECT_NE(HeldMask(stop.signal) & stop.back, 0u) << stop.what << ": held while it is in the block";
        auto passed = [&] { return (train->Trail()[0].x - middleX) * stop.leaving > 0; };
        for (; frame < 12000 && !passed(); ++frame)
            RunFrames(1);
        ASSERT_TRUE(passed()) << stop.what;
        EXPECT_EQ(HeldMask(stop.signal) & stop.back, 0u) << stop.what << ": free once it left the block";
    }
}

TEST_F(TrainSignalTest, ATrainSoldAtItsPlatformGivesUpThePlatformBlock) {
    Vehicle* train = SetUpLine();
    ASSERT_NE(train, nullptr);
    const uint32_t beyondB = CreateSignal(uint32_t(pb.x) + 1, uint32_t(pb.y), 0)->id;
    RefreshSignalsIfDirty();
    for (uint32_t frame = 0; frame < 4000 && !StandsAt(*train, b); ++frame)
        RunFrames(1);
    ASSERT_TRUE(StandsAt(*train, b));
    ASSERT_NE(HeldMask(beyondB) & kWestMask, 0u);
    SellVehicleCommand sell(train->GetId(), 0);
    game.Post(sell);
    game.DrainCommands();
    EXPECT_EQ(HeldMask(beyondB), 0u);
}

TEST_F(TrainSignalTest, ATrainLeavesAPlatformBlockItCouldNotReserveWithItsHolder) {
    Vehicle* train = SetUpLine();
    ASSERT_NE(train, nullptr);
    const uint32_t beyondB = CreateSignal(uint32_t(pb.x) + 1, uint32_t(pb.y), 0)->id;
    RefreshSignalsIfDirty();
    // Another train holds the block behind the signal before this one
    // comes in: the arrival cannot reserve it, so the departure must not
    // give it up.
    ASSERT_TRUE(GetSignal(beyondB)->Reserve(kWestMask));
    uint32_t frame = 0;
    for (; frame < 4000 && !StandsAt(*train, b); ++frame)
        RunFrames(1);
    ASSERT_TRUE(StandsAt(*train, b));
    for (; frame < 8000 && train->GetStationUnderVehicle() == b; ++frame)
        RunFrames(1);
    ASSERT_EQ(train->GetStationUnderVehicle(), nullptr);
    EXPECT_NE(HeldMask(beyondB) & kWestMask, 0u) << "the other train's block was given up";
    // Its holder gives it up in the end, and the next stop at the platform
    // holds and frees it as before.
    GetSignal(beyondB)->Release(kWestMask);
    for (; frame < 16000 && !StandsAt(*train, b); ++frame)
        RunFrames(1);
    ASSERT_TRUE(StandsAt(*train, b));
    EXPECT_NE(HeldMask(beyondB) & kWestMask, 0u);
    for (; frame < 20000 && train->GetStationUnderVehicle() == b; ++frame)
        RunFrames(1);
    ASSERT_EQ(train->GetStationUnderVehicle(), nullptr);
    EXPECT_EQ(HeldMask(beyondB) & kWestMask, 0u);
}

TEST_F(TrainSignalTest, RecomputedBlocksAreTheOnesTheTrainHolds) {
    Vehicle* train = SetUpLine();
    ASSERT_NE(train, nullptr);
    const int32_t middleX = pa.x + 15;
    const uint32_t middle = CreateSignal(uint32_t(middleX), uint32_t(pa.y), 0)->id;
    RefreshSignalsIfDirty();
    // A track change (or a loaded game) recomputes every block from where
    // the trains stand: on the signal's tile, or just past it, the train is
    // in the block it heads into and no other.
    for (const int32_t headX : {middleX, middleX + 1}) {
        uint32_t frame = 0;
        for (; frame < 4000 && train->Trail()[0].x != headX; ++frame)
            RunFrames(1);
        ASSERT_EQ(train->Trail()[0].x, headX);
        const uint32_t held = HeldMask(middle);
        EXPECT_EQ(held, 1u << 1) << "head at " << headX;
        MarkSignalsDirty();
        RefreshSignalsIfDirty();
        EXPECT_EQ(HeldMask(middle), held) << "head at " << headX;
    }
}

// Runs the train of the line until its head is `ahead` tiles past the west
// platform, heading east.
bool DriveEastTo(TrainSignalTest& test, Vehicle& train, int32_t ahead) {
    for (uint32_t frame = 0; frame < 8000; ++frame) {
        if (train.Trail()[0].x == test.pa.x + ahead && train.GetHeading() == kEastMask)
            return true;
        test.RunFrames(1);
    }
    return false;
}

// The train set off from the west halt and is inside the block between a
// signal west of the platform and one east of it: it never passed a
// signal into that block. Found there by the blocks' computation, or come
// in after it, once past the east signal it is out of the block, which is
// free for the next train, and in the block beyond.
void LeaveTheStartingBlock(TrainSignalTest& test, bool counted) {
    Vehicle* train = test.SetUpLine();
    ASSERT_NE(train, nullptr);
    ASSERT_TRUE(DriveEastTo(test, *train, 3));
    const uint32_t y = uint32_t(test.pa.y);
    const int32_t eastX = test.pa.x + 8;
    const uint32_t west = CreateSignal(uint32_t(test.pa.x) - 3, y, 0)->id;
    const uint32_t east = CreateSignal(uint32_t(eastX), y, 0)->id;
    RefreshSignalsIfDirty();
    ASSERT_NE(TrainSignalTest::HeldMask(west) & kEastMask, 0u);
    if (!counted)
        for (const uint32_t id : {west, east})
            for (Signal::Direction& d : GetSignal(id)->directions) {
                d.blocked = 0;
                d.counter = 0;
            }
    for (uint32_t frame = 0; frame < 8000 && train->Trail()[0].x <= eastX; ++frame)
        test.RunFrames(1);
    ASSERT_GT(train->Trail()[0].x, eastX);
    EXPECT_EQ(TrainSignalTest::HeldMask(west) & kEastMask, 0u);
    EXPECT_EQ(TrainSignalTest::HeldMask(east) & kWestMask, 0u);
    EXPECT_NE(TrainSignalTest::HeldMask(east) & kEastMask, 0u) << "the block it went on into";
    // The next train's way in from the west.
    EXPECT_TRUE(GetSignal(west)->Reserve(kEastMask));
}

TEST_F(TrainSignalTest, ATrainCountedInTheBlockItSetOffInFreesItWhenLeavingThroughASignal) {
    LeaveTheStartingBlock(*this, true);
}

TEST_F(TrainSignalTest, ATrainThatCameIntoTheBlockUncountedLeavesItFreeAndEntersTheNext) {
    LeaveTheStartingBlock(*this, false);
}

// A train just bought is set down at its platform, its whole trail on one
// tile and without a heading. From then on it is in the block around the
// platform, as a recomputation of the blocks also finds it, so that no
// other train is let in before it sets off; leaving through a signal it
// gives the block up.
TEST_F(TrainSignalTest, ATrainJustPlacedHoldsItsBlockUntilItLeavesIt) {
    Vehicle* train = SetUpLine();
    ASSERT_NE(train, nullptr);
    const uint32_t y = uint32_t(pa.y);
    const int32_t eastX = pa.x + 8;
    const uint32_t west = CreateSignal(uint32_t(pa.x) - 3, y, 0)->id;
    const uint32_t east = CreateSignal(uint32_t(eastX), y, 0)->id;
    RefreshSignalsIfDirty();
    ASSERT_EQ(HeldMask(west) | HeldMask(east), 0u);
    uint32_t frame = 0;
    for (; frame < 4000 && train->GetState() == kStateWaitsPlacing; ++frame)
        RunFrames(1);
    ASSERT_TRUE(StandsAt(*train, a));
    const TrailPoint head = train->Trail()[0];
    ASSERT_EQ(train->GetHeadingAt(head.x, head.y), 0u) << "set down without a heading";
    for (const bool recomputed : {false, true}) {
        SCOPED_TRACE(recomputed ? "recomputed" : "as placed");
        if (recomputed) {
            MarkSignalsDirty();
            RefreshSignalsIfDirty();
        }
        EXPECT_NE(HeldMask(west) & kEastMask, 0u);
        EXPECT_NE(HeldMask(east) & kWestMask, 0u);
        EXPECT_FALSE(GetSignal(west)->Reserve(kEastMask)) << "another train let into its block";
    }
    for (; frame < 8000 && train->Trail()[0].x <= eastX; ++frame)
        RunFrames(1);
    ASSERT_GT(train->Trail()[0].x, eastX);
    EXPECT_EQ(HeldMask(west) & kEastMask, 0u);
    EXPECT_EQ(HeldMask(east) & kWestMask, 0u);
    EXPECT_TRUE(GetSignal(west)->Reserve(kEastMask));
}

// A switch on the line parts the way west of it into the line and a spur
// beside it, a signal on each facing the switch: the two blocks overlap on
// the track east of the switch, and neither ends at the other's signal. A
// train found there by a recomputation is in both; once it left westwards
// through the line's signal, the spur's block is free again, not held with
// nothing in it until the blocks are next recomputed.
TEST_F(TrainSignalTest, ATrainLeavingOverlappingBlocksAtASwitchFreesBoth) {
    Vehicle* train = SetUpLine();
    ASSERT_NE(train, nullptr);
    const int32_t y = pa.y;
    // The shipped switch turned a quarter: its straight way over (sx ..
    // sx + 2, y), its branch off (sx + 1, y) down and back west along the
    // row below, where a spur runs on. Timber track, as the switch is.
    const int32_t sx = pa.x + 14;
    RouteNetwork net;
    net.Path(1, {{uint32_t(sx), uint32_t(y + 1)}, {uint32_t(sx - 5), uint32_t(y + 1)}});
    net.Apply();
    constexpr uint32_t kTimber = 1;
    WorldMap& map = GetWorldMap();
    for (uint32_t ty = 0; ty < map.GetHeight(); ++ty)
        for (uint32_t tx = 0; tx < map.GetWidth(); ++tx)
            if (map.GetCellKind(tx, ty) == kCellRoute && map.GetTrackDirections(tx, ty) != 0)
                map.SetRouteType(1, tx, ty, kTimber);
    ASSERT_NE(CreateSpecialTrack(sx, y, 1, 0, kTimber, 0), nullptr);
    map.MarkTrackNetworkChanged();
    RebuildRoutePlannerGraph(1);
    const int32_t lineX = sx - 3;
    const uint32_t line = CreateSignal(uint32_t(lineX), uint32_t(y), 0)->id;
    const uint32_t spur = CreateSignal(uint32_t(sx - 3), uint32_t(y + 1), 0)->id;
    RefreshSignalsIfDirty();

    // Out to the east halt and back westwards between the switch and it.
    uint32_t frame = 0;
    for (; frame < 8000 && !StandsAt(*train, b); ++frame)
        RunFrames(1);
    ASSERT_TRUE(StandsAt(*train, b));
    auto inStem = [&] {
        const int32_t x = train->Trail()[0].x;
        return train->GetHeading() == kWestMask && x > sx + 2 && x < pb.x - 2;
    };
    for (; frame < 16000 && !inStem(); ++frame)
        RunFrames(1);
    ASSERT_TRUE(inStem());
    MarkSignalsDirty();
    RefreshSignalsIfDirty();
    EXPECT_NE(HeldMask(line) & kEastMask, 0u);
    EXPECT_NE(HeldMask(spur) & kEastMask, 0u);
    for (; frame < 20000 && train->Trail()[0].x >= lineX; ++frame)
        RunFrames(1);
    ASSERT_LT(train->Trail()[0].x, lineX);
    EXPECT_EQ(HeldMask(line) & kEastMask, 0u);
    EXPECT_EQ(HeldMask(spur) & kEastMask, 0u) << "held with nothing in it";
    EXPECT_NE(HeldMask(line) & kWestMask, 0u) << "the block it went on into";
    EXPECT_TRUE(GetSignal(spur)->Reserve(kEastMask));
}

TEST_F(TrainSignalTest, ATrainTakenOffTheLineReleasesTheBlocksOnItsTrailAndTheOneAhead) {
    Vehicle* train = SetUpLine();
    ASSERT_NE(train, nullptr);
    ASSERT_TRUE(DriveEastTo(*this, *train, 15));
    VehicleConstantsRow* constants = VehicleConstantsTable::GetOrCreateRow(0);
    const int32_t oldSafety = constants->SafetyDistanceBetweenTrains;
    constants->SafetyDistanceBetweenTrains = 3;
    const int32_t covered = int32_t(train->GetOccupiedLength()) + 3;
    const int32_t headX = train->Trail()[0].x;
    const uint32_t y = uint32_t(pa.y);
    // One signal at a time, at an offset from the head (negative: behind
    // it on the trail), its blocks reserved as given.
    struct Case {
        const char* what;
        int32_t offset;
        int32_t kind;
        uint8_t preview;
        uint32_t conflicts;
        uint32_t reserved, expected;
    };
    const uint32_t both = kWestMask | kEastMask;
    for (const Case& c : {
             Case{"on the head's tile", 0, 0, 0, 1, both, 0},
             Case{"behind the head", -1, 0, 0, 1, both, 0},
             Case{"last tile of the safety distance", 1 - covered, 0, 0, 1, both, 0},
             Case{"past the safety distance", -covered, 0, 0, 1, both, both},
             Case{"previewed on the trail", -1, 0, 1, 1, both, both},
             Case{"without the signal option only the block it is in", -1, 0, 0, 0, both, kWestMask},
             Case{"counting signal ahead", 3, 0, 0, 1, kWestMask, 0},
             Case{"plain signal ahead", 3, 1, 0, 1, kWestMask, 0},
             Case{"previewed ahead", 3, 0, 1, 1, kWestMask, kWestMask},
         }) {
        Signal* signal = CreateSignal(uint32_t(headX + c.offset), y, c.kind);
        ASSERT_NE(signal, nullptr) << c.what;
        RefreshSignalsIfDirty();
        for (Signal::Direction& d : signal->directions) {
            d.blocked = 0;
            d.counter = 0;
        }
        for (const uint32_t mask : {kWestMask, kEastMask}) {
            if (c.reserved & mask) {
                ASSERT_TRUE(signal->Reserve(mask)) << c.what;
            }
        }
        signal->preview = c.preview;
        GetUiState().TrainConflicts = uint8_t(c.conflicts);
        train->ReleaseSignalBlocks();
        // The held directions' bits are the direction masks.
        EXPECT_EQ(HeldMask(signal->id), c.expected) << c.what;
        GetUiState().TrainConflicts = 0;
        DeleteSignal(signal->id);
    }
    constants->SafetyDistanceBetweenTrains = oldSafety;
}

TEST_F(TrainSignalTest, ATrainSoldOnTheLineReleasesTheBlockOnItsTrailBothWays) {
    Vehicle* train = SetUpLine();
    ASSERT_NE(train, nullptr);
    ASSERT_TRUE(DriveEastTo(*this, *train, 15));
    Signal* behind = CreateSignal(uint32_t(train->Trail()[0].x - 1), uint32_t(pa.y), 0);
    ASSERT_NE(behind, nullptr);
    RefreshSignalsIfDirty();
    for (Signal::Direction& d : behind->directions) {
        d.blocked = 0;
        d.counter = 0;
    }
    ASSERT_TRUE(behind->Reserve(kWestMask));
    ASSERT_TRUE(behind->Reserve(kEastMask));
    const uint32_t id = behind->id;
    GetUiState().TrainConflicts = 1;
    SellVehicleCommand sell(train->GetId(), 0);
    game.Post(sell);
    game.DrainCommands();
    GetUiState().TrainConflicts = 0;
    EXPECT_EQ(HeldMask(id), 0u);
}

// RouteBuilder rows the tunnel walk retunes, put back afterwards: a row
// whose spans hang in the track layer and a piece row that makes a span a
// tunnel.
constexpr int32_t kTunnelTrackRow = 9, kTunnelMouthRow = 16;

struct TunnelRowsPutBack {
    TunnelRowsPutBack() {
        for (const int32_t r : {kTunnelTrackRow, kTunnelMouthRow})
            kept.emplace_back(r, *RouteBuilderTable::GetOrCreateRow(r));
        RouteBuilderTable::GetOrCreateRow(kTunnelTrackRow)->IsBridge = 1;
        RouteBuilderTable::GetOrCreateRow(kTunnelMouthRow)->IsBridge = 0;
    }
    ~TunnelRowsPutBack() {
        for (const auto& [r, row] : kept)
            *RouteBuilderTable::GetOrCreateRow(r) = row;
    }
    TunnelRowsPutBack(const TunnelRowsPutBack&) = delete;
    TunnelRowsPutBack& operator=(const TunnelRowsPutBack&) = delete;
    std::vector<std::pair<int32_t, RouteBuilderRow>> kept;
};

// A train laid by hand at (x, y) heading east or south (the mask), its
// trail of three tiles behind it at the levels given (head first), its way
// running on 20 tiles ahead.
Vehicle* LaidTrain(int32_t x, int32_t y, uint32_t heading, const std::vector<uint8_t>& levels) {
    Vehicle* train = NewTestVehicle(kSignalTrainType, 0);
    if (!train)
        return nullptr;
    const int32_t dx = heading == kEastMask ? 1 : 0, dy = 1 - dx;
    for (int32_t i = 2; i >= 0; --i)
        train->SetHead(x - dx * i, y - dy * i);
    train->SetOccupiedLength(3);
    train->SetHeading(heading);
    for (uint32_t i = 0; i < levels.size(); ++i)
        train->SetTrailLevel(i, levels[i]);
    auto way = std::make_unique<WaypointList>(10);
    way->Add(uint32_t(x), uint32_t(y));
    way->Add(uint32_t(x + 20 * dx), uint32_t(y + 20 * dy));
    train->SetRoute(std::move(way));
    train->SetRoutePosition(1);
    return train;
}

// Signals at the tiles, each with its block in the direction `back` held
// (against the trains that head the other way; reserving a block marks
// the signal at its other end too), as the walk ahead finds them, and
// previewed where asked; their ids, none when one fails.
std::vector<uint32_t> HeldSignals(const std::vector<std::pair<int32_t, int32_t>>& tiles, uint32_t back,
                                  const std::vector<bool>& previews = {}) {
    std::vector<uint32_t> ids;
    for (const auto& [x, y] : tiles)
        if (Signal* signal = CreateSignal(uint32_t(x), uint32_t(y), 0))
            ids.push_back(signal->id);
    RefreshSignalsIfDirty();
    for (size_t i = 0; i < ids.size(); ++i) {
        Signal* signal = GetSignal(ids[i]);
        for (Signal::Direction& d : signal->directions) {
            d.blocked = 0;
            d.counter = 0;
        }
        if (!signal->Reserve(back))
            return {};
        signal->preview = i < previews.size() && previews[i] ? 1 : 0;
    }
    return ids.size() == tiles.size() ? ids : std::vector<uint32_t>{};
}

TEST_F(TrainSignalTest, TheWalkAheadGoesUnderATunnelAndReleasesOnlyASignalOnTheGround) {
    TunnelRowsPutBack rows;
    RouteNetwork net;
    net.Path(1, {{5, 20}, {45, 20}});
    net.Apply();
    // A track tunnel over x 20 to 24: a mouth at each end, three tiles
    // under ground between them.
    auto piece = [](int32_t x0, int32_t x1, int32_t direction) {
        BridgeSpan* span = CreateBridgeSpan(x0, 20, x1, 20, kTunnelTrackRow, 0);
        if (span)
            span->SetPieceGraphics(int32_t(BridgeSpan::kOrientationAlongX), kTunnelMouthRow, 0, direction);
        return span;
    };
    ASSERT_NE(piece(20, 20, 2), nullptr);
    ASSERT_NE(piece(21, 23, 10), nullptr);
    ASSERT_NE(piece(24, 24, 8), nullptr);
    struct Case {
        const char* what;
        int32_t headX;
        std::vector<uint8_t> levels;
        int32_t signalX;
        bool released;
    };
    const Case cases[] = {
        {"on the ground before the tunnel", 17, {0, 0, 0}, 19, true},
        {"on the mouth the head enters next", 19, {0, 0, 0}, 20, false},
        {"under ground", 17, {0, 0, 0}, 22, false},
        {"beyond the far mouth", 17, {0, 0, 0}, 26, true},
        {"from inside the tunnel: under ground ahead", 21, {1, 1, 0}, 23, false},
        {"from inside the tunnel: beyond the far mouth", 21, {1, 1, 0}, 26, true},
    };
    GetUiState().TrainConflicts = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> held = HeldSignals({{c.signalX, 20}}, kWestMask);
        ASSERT_EQ(held.size(), 1u);
        const uint32_t id = held[0];
        ASSERT_NE(GetWorldMap().GetLayer1Object(22, 20), 0u) << "the tunnel lost its tiles";
        Vehicle* train = LaidTrain(c.headX, 20, kEastMask, c.levels);
        ASSERT_NE(train, nullptr);
        train->ReleaseSignalBlocks();
        EXPECT_EQ(HeldMask(id), c.released ? 0u : kWestMask);
        DeleteMapObject(train->GetId());
        DeleteSignal(id);
    }
    GetUiState().TrainConflicts = 0;
}

TEST_F(TrainSignalTest, AHeadInAStationReleasesTheFirstClearSignalAheadOnThePlatformOnly) {
    Station* halt = Halt(10, 10);
    ASSERT_NE(halt, nullptr);
    PlaceTestStations({halt});
    // The halt's tiles on column x = 10, north to south.
    constexpr int32_t x = 10;
    int32_t first = -1, last = -1;
    for (int32_t y = 0; y < 64; ++y)
        if (StationAtTile(x, y) == halt) {
            if (first < 0)
                first = y;
            last = y;
        }
    ASSERT_GE(last - first, 2) << "a halt three tiles long at least";
    struct SignalAt {
        int32_t offset; // from the head
        bool preview;
        bool released;
    };
    struct Case {
        const char* what;
        std::vector<SignalAt> signals;
    };
    const Case cases[] = {
        {"the next tile", {{1, false, true}}},
        {"only the first of two", {{1, false, true}, {2, false, false}}},
        {"a previewed one is passed over", {{1, true, false}, {2, false, true}}},
        {"none beyond the station", {{last - first + 1, false, false}}},
    };
    constexpr uint32_t kNorthMask = 1, kSouthMask = 4;
    GetUiState().TrainConflicts = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int32_t, int32_t>> tiles;
        std::vector<bool> previews;
        for (const SignalAt& s : c.signals) {
            tiles.emplace_back(x, first + s.offset);
            previews.push_back(s.preview);
        }
        const std::vector<uint32_t> ids = HeldSignals(tiles, kNorthMask, previews);
        ASSERT_EQ(ids.size(), tiles.size());
        // Heading south from the halt's first tile, no way ahead.
        Vehicle* train = LaidTrain(x, first, kSouthMask, {});
        ASSERT_NE(train, nullptr);
        train->SetRoute(nullptr);
        train->ReleaseSignalBlocks();
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(HeldMask(ids[i]) & kNorthMask, c.signals[i].released ? 0u : kNorthMask)
                << "signal " << i;
        DeleteMapObject(train->GetId());
        for (const uint32_t id : ids)
            DeleteSignal(id);
    }
    GetUiState().TrainConflicts = 0;
}

TEST_F(TrainSignalTest, APieceStretchesTheTimeOfASquareByItsRealPathLength) {
    SpecialTracksRow* row = SpecialTracksTable::GetOrCreateRow(kLongPieceType);
    row->AreaDescription.Resize(1, 1);
    row->AreaDescription.SetCell(0, 0, 2.0f);
    row->PathTable.Resize(2, 1);
    row->PathTable.SetCell(0, 0, 0.0f);
    row->PathTable.SetCell(1, 0, 0.0f);
    row->PathLength = 2.0f;
    row->RealPathLength = 3.0f;
    ASSERT_NE(CreateSpecialTrack(20, 20, 0, kLongPieceType, 1, 0), nullptr);
    struct Case {
        const char* what;
        int32_t x, y;
        uint32_t time, expected;
    };
    for (const Case& c : {Case{"on the piece", 20, 20, 200, 300}, Case{"truncated", 20, 20, 101, 151},
                          Case{"beside it", 21, 20, 200, 200}, Case{"off the map", -1, 20, 200, 200},
                          Case{"past the map", 64, 0, 200, 200}})
        EXPECT_EQ(PieceSquareTime(c.time, c.x, c.y), c.expected) << c.what;
    // A piece that gives no drawn length leaves the time alone.
    row->PathLength = 0.0f;
    EXPECT_EQ(PieceSquareTime(200, 20, 20), 200u);
}

// A stand-in for the pieces: the square at x = 7 takes twice the time.
uint32_t DoubleAtSeven(uint32_t time, int32_t x, int32_t) {
    return x == 7 ? 2 * time : time;
}

TEST(TrainPieceTimingTest, CarsOnAPieceTakeItsTimeWhenTheyMoveAndWhenTheyAreRetimed) {
    const QuarterSquareCars quarterSquares;
    // Three short cars following the trail, the second one's next square
    // on the piece.
    std::vector<PlatformCar> cars(3);
    const auto positions = LayPlatformPositions(8, 3, 1, 8, 64, 64);
    for (PlatformCar& car : cars) {
        car.start = 900;
        car.end = 1000;
    }
    uint32_t last = 950;
    AdvanceCars(cars, positions, last, 1000, 100, DoubleAtSeven);
    EXPECT_EQ(cars[0].x, 8);
    EXPECT_EQ(cars[0].end, 1100u) << "off the piece: the train's time";
    EXPECT_EQ(cars[1].x, 7);
    EXPECT_EQ(cars[1].end, 1200u) << "on the piece: its time";
    EXPECT_EQ(cars[2].end, 1100u);

    // Re-timed halfway through the square at 200 ms per square: each keeps
    // its share done, the car on the piece over twice the time.
    for (PlatformCar& car : cars) {
        car.start = 1000;
        car.end = 1100;
    }
    RetimeCars(cars, 1050, 200, DoubleAtSeven);
    EXPECT_EQ(cars[0].start, 950u);
    EXPECT_EQ(cars[0].end, 1150u);
    EXPECT_EQ(cars[1].start, 850u);
    EXPECT_EQ(cars[1].end, 1250u);
    // A wake time before the square's start no longer wraps into a huge
    // share: the square starts at the wake time.
    cars[2].start = 2000;
    cars[2].end = 2100;
    RetimeCars(cars, 1050, 200, DoubleAtSeven);
    EXPECT_EQ(cars[2].start, 1050u);
    EXPECT_EQ(cars[2].end, 1250u);
}

} // namespace
