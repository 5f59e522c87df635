// A train coming to a passing loop whose line it planned is held beyond the
// loop's signal takes the other line when it can still choose, at or before
// the switch, and that line is free; otherwise it waits at the signal.
#include "data/generated/vehicle_tables.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "vehicles/vehicle.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

constexpr int32_t kLoopTrain = 924;
constexpr uint32_t kLoopTimber = 1;
constexpr uint32_t kLoopSouth = 4;
constexpr uint32_t kLoopWest = 8;
// The loop: the line down x = kWestLine parts on a switch at (kWestLine, kTopSwitch) into
// itself and a line down x = kEastLine; the two join again on the switch at
// (kWestLine, bottom), past which the line goes on down x = kEastLine.
constexpr uint32_t kWestLine = 20, kEastLine = 21, kTopSwitch = 10;
// Where the ways part: the switch's tile with three ways.
constexpr uint32_t kPartingY = kTopSwitch + 1;

// Where the loop's pieces lie. A signal on each line at each end of the
// loop, past the switches. With a way round, the western line turns west
// below the switch, runs down x = kWestLine - westWay and comes back
// before the bottom switch; its signals stand on its western stretches
// just past the turns.
struct LoopLayout {
    uint32_t entryY = 14, exitY = 18, bottom = 20, goalY = 30;
    uint32_t westWay = 0;
};
constexpr uint32_t kWayRoundTop = kTopSwitch + 3, kWayRoundBack = 17;

struct LoopWorld : VehicleTestGame {
    explicit LoopWorld(const LoopLayout& aLayout = {}) : layout(aLayout) {
        InstallSpecialTracks();
        TestVehicleType(kLoopTrain, "Loop test engine", 1, 6);
        Fund();
        CreateRoutePlanners();
        RouteNetwork net;
        const uint32_t bottomY = layout.bottom;
        if (layout.westWay == 0) {
            net.Path(1, {{kWestLine, 2}, {kWestLine, bottomY}});
        } else {
            const uint32_t far = kWestLine - layout.westWay;
            net.Path(1, {{kWestLine, 2},
                         {kWestLine, kWayRoundTop},
                         {far, kWayRoundTop},
                         {far, kWayRoundBack},
                         {kWestLine, kWayRoundBack},
                         {kWestLine, bottomY}});
        }
        net.Path(1, {{kEastLine, kTopSwitch + 2}, {kEastLine, layout.goalY + 2}});
        net.Apply();
        WorldMap& map = GetWorldMap();
        for (uint32_t y = 0; y < map.GetHeight(); ++y)
            for (uint32_t x = 0; x < map.GetWidth(); ++x)
                if (map.HasTrack(x, y))
                    map.SetRouteType(1, x, y, kLoopTimber);
        top = CreateSpecialTrack(int32_t(kWestLine), int32_t(kTopSwitch), 0, 0, kLoopTimber, 0);
        bottom = CreateSpecialTrack(int32_t(kWestLine), int32_t(bottomY), 2, 0, kLoopTimber, 0);
        map.MarkTrackNetworkChanged();
        RebuildRoutePlannerGraph(1);
        if (layout.westWay == 0) {
            entry[0] = CreateSignal(kWestLine, layout.entryY, 0);
            CreateSignal(kWestLine, layout.exitY, 0);
        } else {
            entry[0] = CreateSignal(kWestLine - 1, kWayRoundTop, 0);
            entryHeading[0] = kLoopWest;
            CreateSignal(kWestLine - layout.westWay + 1, kWayRoundBack, 0);
        }
        entry[1] = CreateSignal(kEastLine, layout.entryY, 0);
        CreateSignal(kEastLine, layout.exitY, 0);
        RefreshSignalsIfDirty();
        SetUpScheduleStations(stops, 50, 56, 50);
    }

    // A train heading south with its head at (x, y), on the way the route
    // planner gives it to the goal below the loop; null when there is none.
    Vehicle* TrainAt(uint32_t x, uint32_t y) {
        auto route = std::make_unique<WaypointList>();
        Vehicle* train = Buy(kLoopTrain);
        if (!train || SearchRouteByMode(kModeTrack, x, y, kEastLine, layout.goalY, route.get(), nullptr, 0, 0,
                                        nullptr, nullptr) == 0)
            return nullptr;
        SendOffTestVehicle(*train, stops, {{int32_t(x), int32_t(y - 1)}, {int32_t(x), int32_t(y)}},
                           std::move(route));
        return train;
    }

    // The line (kWestLine or kEastLine) a way takes through the loop.
    static uint32_t LineOf(const WaypointList& route) {
        uint32_t line = 0;
        route.VisitTiles([&](uint32_t x, uint32_t y, uint8_t, uint8_t, uint32_t) {
            if (y > kPartingY + 1 && y < kWayRoundBack && x <= kEastLine)
                line = x == kEastLine ? kEastLine : kWestLine;
        });
        return line;
    }

    // Holds the line (kWestLine or kEastLine) beyond its entry signal, as a
    // train let in there does.
    bool Hold(uint32_t line) { return entry[line - kWestLine]->Reserve(entryHeading[line - kWestLine]); }

    LoopLayout layout;
    SpecialTrack* top = nullptr;
    SpecialTrack* bottom = nullptr;
    Signal* entry[2] = {nullptr, nullptr};
    uint32_t entryHeading[2] = {kLoopSouth, kLoopSouth};
    Station* stops[2] = {nullptr, nullptr};
};

struct PassingLoopTest : testing::Test {
    static void SetUpTestSuite() { LoadShippedVehicleData(); }
};

TEST_F(PassingLoopTest, ATrainTakesTheOtherLineOnlyWhereItCanStillChooseAndThatLineIsFree) {
    struct Case {
        const char* what;
        // Where the head starts: on the single line before the loop, or
        // on the planned line past the switch.
        bool pastSwitch;
        bool plannedHeld, otherHeld;
        // The line it runs on: the one it planned or the other.
        bool takesOther;
    };
    const Case cases[] = {
        {"nothing held", false, false, false, false},
        {"its line held, the other free", false, true, false, true},
        {"both lines held", false, true, true, false},
        {"its line held, the head already past the switch", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopWorld world;
        ASSERT_TRUE(world.top && world.bottom);
        // Which line the planner takes from above the loop.
        WaypointList probe;
        ASSERT_NE(SearchRouteByMode(kModeTrack, kWestLine, 6, kEastLine, world.layout.goalY, &probe, nullptr,
                                    0, 0, nullptr, nullptr),
                  0u);
        const uint32_t planned = LoopWorld::LineOf(probe);
        ASSERT_TRUE(planned == kWestLine || planned == kEastLine);
        const uint32_t other = planned == kWestLine ? kEastLine : kWestLine;
        const uint32_t entryY = world.layout.entryY, exitY = world.layout.exitY;
        Vehicle* train = world.TrainAt(c.pastSwitch ? planned : kWestLine, c.pastSwitch ? entryY - 1 : 6);
        ASSERT_NE(train, nullptr);
        // The middle of a held line is reserved as by a train let in there.
        for (const auto& [line, isHeld] : {std::pair{planned, c.plannedHeld}, std::pair{other, c.otherHeld}})
            if (isHeld) {
                ASSERT_TRUE(world.Hold(line));
            }
        for (uint32_t frame = 0; frame < 800 && train->Trail()[0].y < int32_t(exitY); ++frame)
            world.RunFrames(1);
        const uint32_t expected = c.takesOther ? other : planned;
        ASSERT_NE(train->GetRoute(), nullptr);
        EXPECT_EQ(LoopWorld::LineOf(*train->GetRoute()), expected);
        if (c.takesOther || !c.plannedHeld) {
            EXPECT_EQ(train->Trail()[0].x, int32_t(expected));
            EXPECT_GE(train->Trail()[0].y, int32_t(exitY)) << "it runs through the loop";
        } else {
            EXPECT_EQ(train->Trail()[0].x, int32_t(planned));
            EXPECT_EQ(train->Trail()[0].y, int32_t(entryY - 1)) << "it waits before its signal";
            EXPECT_EQ(train->GetState(), kStateBlockedOnTrack);
        }
    }
}

// The limits of a turn-off: the switch must lie within the look-ahead (16
// tiles) before the held signal, and the way round may be at most half as
// long again as the way through (and a few tiles more). The train comes
// from above the loop, its line (the eastern one, which goes on straight)
// held, the other free.
TEST_F(PassingLoopTest, ATrainTurnsOffOnlyWithinTheLookAheadAndOnAWayRoundNotMuchLonger) {
    struct Case {
        const char* what;
        LoopLayout layout;
        bool takesOther;
    };
    // Steps from the tile where the ways part to the eastern line's entry
    // signal: one across, then down.
    auto entryAt = [](uint32_t steps) { return kPartingY + steps - 1; };
    const Case cases[] = {
        {"the signal 16 steps past the parting",
         {entryAt(16), entryAt(16) + 4, entryAt(16) + 6, 44, 0},
         true},
        {"the signal 17 steps past the parting",
         {entryAt(17), entryAt(17) + 4, entryAt(17) + 6, 44, 0},
         false},
        // The way through from where the train first looks is about 25
        // tiles, so a way round may be about 45: one that goes 8 tiles out
        // and back is 16 tiles longer than the way through (within the
        // limit, not within a quarter again), one that goes 15 tiles out
        // 30 (not within half again, within twice).
        {"a way round 16 tiles longer", {14, 18, 20, 30, 8}, true},
        {"a way round 30 tiles longer", {14, 18, 20, 30, 15}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopWorld world(c.layout);
        ASSERT_TRUE(world.top && world.bottom);
        WaypointList probe;
        ASSERT_NE(SearchRouteByMode(kModeTrack, kWestLine, 6, kEastLine, c.layout.goalY, &probe, nullptr, 0,
                                    0, nullptr, nullptr),
                  0u);
        ASSERT_EQ(LoopWorld::LineOf(probe), kEastLine) << "the planner takes the line that goes on straight";
        Vehicle* train = world.TrainAt(kWestLine, 6);
        ASSERT_NE(train, nullptr);
        ASSERT_TRUE(world.Hold(kEastLine));
        for (uint32_t frame = 0; frame < 1200 && train->Trail()[0].y < int32_t(c.layout.bottom); ++frame)
            world.RunFrames(1);
        ASSERT_NE(train->GetRoute(), nullptr);
        if (c.takesOther) {
            EXPECT_EQ(LoopWorld::LineOf(*train->GetRoute()), kWestLine);
            EXPECT_GE(train->Trail()[0].y, int32_t(c.layout.bottom)) << "it runs through the loop";
        } else {
            EXPECT_EQ(LoopWorld::LineOf(*train->GetRoute()), kEastLine);
            EXPECT_EQ(train->Trail()[0].x, int32_t(kEastLine));
            EXPECT_EQ(train->Trail()[0].y, int32_t(c.layout.entryY - 1)) << "it waits before its signal";
            EXPECT_EQ(train->GetState(), kStateBlockedOnTrack);
        }
    }
}

// Two trains queued over the loop's first switch, both lines held: the
// first runs onto the other line and waits at its signal just past the
// switch; the second waits behind it, short of the tiles it covers (its
// occupied ones and the safety distance behind them), whether those lie
// on the switch or past it, and neither is let through the other.
TEST_F(PassingLoopTest, ATrainQueuedBehindAnotherOverTheSwitchWaitsBehindIt) {
    struct Case {
        const char* what;
        int32_t safety;
        // The first train's occupied tiles.
        uint32_t firstTiles;
    };
    const Case cases[] = {
        {"its safety distance on the switch", 2, 1},
        {"its occupied tiles on the switch's other way", 0, 3},
        {"all of it past the switch", 0, 1},
    };
    VehicleConstantsRow& constants = *VehicleConstantsTable::GetOrCreateRow(0);
    const int32_t keptSafety = constants.SafetyDistanceBetweenTrains;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        constants.SafetyDistanceBetweenTrains = c.safety;
        LoopWorld world;
        ASSERT_TRUE(world.top && world.bottom);
        Vehicle* first = world.TrainAt(kWestLine, 8);
        Vehicle* second = world.TrainAt(kWestLine, 3);
        ASSERT_TRUE(first && second);
        first->SetOccupiedLength(c.firstTiles);
        ASSERT_TRUE(world.Hold(kEastLine));
        ASSERT_TRUE(world.Hold(kWestLine));
        world.RunFrames(600);
        EXPECT_EQ(first->Trail()[0].x, int32_t(kEastLine));
        EXPECT_EQ(first->Trail()[0].y, int32_t(world.layout.entryY - 1)) << "the first waits at its signal";
        for (const Vehicle* train : {first, second}) {
            EXPECT_NE(train->GetState(), kStatePassing);
            EXPECT_NE(train->GetState(), kStateWaitsPassing);
        }
        const TrailPoint head = second->Trail()[0];
        for (uint32_t i = 0; i < first->GetCoveredLength(); ++i)
            EXPECT_FALSE(first->Trail()[i].x == head.x && first->Trail()[i].y == head.y)
                << "the second stands on the first's tile " << head.x << "," << head.y;
        EXPECT_EQ(second->GetState(), kStateBlockedOnTrack);
        EXPECT_EQ(second->GetBlockerId(), first->GetId());
    }
    constants.SafetyDistanceBetweenTrains = keptSafety;
}

// Two trains wait at the loop's two exit signals for the line on past the
// bottom switch, which a third holds. Once it is given up, the train that
// came to wait first goes on, whichever of the two tries first: the other
// gives way to it and waits on.
TEST_F(PassingLoopTest, TrainsWaitingAtTheSignalsOfOneBlockGoInTheOrderTheyCame) {
    struct Case {
        const char* what;
        uint32_t firstLine;
        bool firstTriesFirst;
    };
    const Case cases[] = {
        {"the western first, trying first", kWestLine, true},
        {"the western first, the other trying first", kWestLine, false},
        {"the eastern first, trying first", kEastLine, true},
        {"the eastern first, the other trying first", kEastLine, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopWorld world;
        ASSERT_TRUE(world.top && world.bottom);
        const WorldMap& map = GetWorldMap();
        // The two lines' blocks share the track past the switch: a train
        // let in at either holds both.
        Signal* exits[2] = {GetSignal(map.GetRouteSignal(kWestLine, world.layout.exitY)),
                            GetSignal(map.GetRouteSignal(kEastLine, world.layout.exitY))};
        ASSERT_TRUE(exits[0] && exits[1]);
        ASSERT_TRUE(exits[0]->Reserve(kLoopSouth));
        const int32_t waitY = int32_t(world.layout.exitY) - 1;
        Vehicle* first = world.TrainAt(c.firstLine, world.layout.exitY - 2);
        ASSERT_NE(first, nullptr);
        world.RunFrames(60);
        Vehicle* second = world.TrainAt(kWestLine + kEastLine - c.firstLine, world.layout.exitY - 2);
        ASSERT_NE(second, nullptr);
        world.RunFrames(60);
        for (const Vehicle* train : {first, second}) {
            ASSERT_EQ(train->Trail()[0].y, waitY);
            ASSERT_EQ(train->GetState(), kStateBlockedOnTrack);
        }
        for (Signal* exit : exits)
            exit->Release(kLoopSouth);
        (c.firstTriesFirst ? first : second)->WakeNow();
        world.RunFrames(60);
        EXPECT_GT(first->Trail()[0].y, waitY) << "the first to wait goes on";
        EXPECT_EQ(second->Trail()[0].y, waitY) << "the second waits on";
        EXPECT_EQ(second->GetState(), kStateBlockedOnTrack);
    }
}

// A track planner that counts the searches asked of it.
class CountingPlanner : public RoutePlanner {
public:
    CountingPlanner() : RoutePlanner(kRouteModeTrack) {}
    uint32_t FindRoute(uint32_t fromX, uint32_t fromY, uint32_t toX, uint32_t toY, WaypointList* list,
                       RouteCostCallback callback, void* context) override {
        ++searches;
        return RoutePlanner::FindRoute(fromX, fromY, toX, toY, list, callback, context);
    }
    uint32_t searches = 0;
};

// A train that can still choose before a loop whose lines are both held
// asks at every step on its way to the switch (and at every try where it
// waits there) whether it can take a way round: where every way on meets
// a held signal within the look-ahead, it is answered without a route
// search, as any way round would be refused. With the other line free, it
// searches and takes it.
TEST_F(PassingLoopTest, ATrainSearchesNoWayRoundWhereEveryWayOnMeetsAHeldSignal) {
    for (const bool otherHeld : {true, false}) {
        SCOPED_TRACE(otherHeld ? "both lines held" : "the other line free");
        LoopWorld world;
        ASSERT_TRUE(world.top && world.bottom);
        auto counting = std::make_unique<CountingPlanner>();
        CountingPlanner& planner = *counting;
        SetRoutePlanner(kRouteModeTrack, std::move(counting));
        Vehicle* train = world.TrainAt(kWestLine, 6);
        ASSERT_NE(train, nullptr);
        ASSERT_TRUE(world.Hold(kEastLine));
        if (otherHeld) {
            ASSERT_TRUE(world.Hold(kWestLine));
        }
        planner.searches = 0;
        // From six tiles before the switch, then waiting.
        world.RunFrames(400);
        if (otherHeld) {
            EXPECT_EQ(train->GetState(), kStateBlockedOnTrack);
            EXPECT_EQ(planner.searches, 0u);
        } else {
            EXPECT_EQ(LoopWorld::LineOf(*train->GetRoute()), kWestLine);
            EXPECT_GE(planner.searches, 1u);
        }
    }
}

} // namespace
