// A train at its platform holds the platform's signal block until it
// leaves or is sold; a train taken off the line gives up the blocks on its
// trail and the one it reserved ahead; cars on special-track pieces take the piece's time per
// square.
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
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <string>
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
