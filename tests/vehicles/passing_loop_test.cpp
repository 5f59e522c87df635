// A train coming to a passing loop whose line it planned is held beyond the
// loop's signal takes the other line when it can still choose, at or before
// the switch, and that line is free; otherwise it waits at the signal.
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
// The loop: the line down x = kWestLine parts on a switch at (kWestLine, kTopSwitch) into
// itself and a line down x = kEastLine; the two join again on the switch at
// (kWestLine, kBottomSwitch), past which the line goes on down x = kEastLine.
constexpr uint32_t kWestLine = 20, kEastLine = 21, kTopSwitch = 10, kBottomSwitch = 20, kLoopGoalY = 30;
// A signal on each line at each end of the loop, past the switches.
constexpr uint32_t kLoopEntryY = 14, kLoopExitY = 18;

struct LoopWorld : VehicleTestGame {
    LoopWorld() {
        InstallSpecialTracks();
        TestVehicleType(kLoopTrain, "Loop test engine", 1, 6);
        Fund();
        CreateRoutePlanners();
        RouteNetwork net;
        net.Path(1, {{kWestLine, 2}, {kWestLine, kBottomSwitch}});
        net.Path(1, {{kEastLine, kTopSwitch + 2}, {kEastLine, kLoopGoalY + 2}});
        net.Apply();
        WorldMap& map = GetWorldMap();
        for (uint32_t y = 0; y < map.GetHeight(); ++y)
            for (uint32_t x = 0; x < map.GetWidth(); ++x)
                if (map.HasTrack(x, y))
                    map.SetRouteType(1, x, y, kLoopTimber);
        top = CreateSpecialTrack(int32_t(kWestLine), int32_t(kTopSwitch), 0, 0, kLoopTimber, 0);
        bottom = CreateSpecialTrack(int32_t(kWestLine), int32_t(kBottomSwitch), 2, 0, kLoopTimber, 0);
        map.MarkTrackNetworkChanged();
        RebuildRoutePlannerGraph(1);
        for (const uint32_t x : {kWestLine, kEastLine}) {
            entry[x - kWestLine] = CreateSignal(x, kLoopEntryY, 0);
            CreateSignal(x, kLoopExitY, 0);
        }
        RefreshSignalsIfDirty();
        SetUpScheduleStations(stops, 50, 56, 50);
    }

    // A train heading south with its head at (x, y), on the way the route
    // planner gives it to the goal below the loop; null when there is none.
    Vehicle* TrainAt(uint32_t x, uint32_t y) {
        auto route = std::make_unique<WaypointList>();
        Vehicle* train = Buy(kLoopTrain);
        if (!train || SearchRouteByMode(kModeTrack, x, y, kEastLine, kLoopGoalY, route.get(), nullptr, 0, 0,
                                        nullptr, nullptr) == 0)
            return nullptr;
        ScheduleBetween(*train, stops);
        train->SetState(kStateMoving);
        train->SetHead(int32_t(x), int32_t(y - 1));
        train->SetHead(int32_t(x), int32_t(y));
        train->SetRoute(std::move(route));
        train->SetRoutePosition(0);
        train->ClaimLanes();
        train->WakeNow();
        return train;
    }

    // The line (kWestLine or kEastLine) a way takes through the loop's middle.
    static uint32_t LineOf(const WaypointList& route) {
        uint32_t line = 0;
        route.VisitTiles([&](uint32_t x, uint32_t y, uint8_t, uint8_t, uint32_t) {
            if (y == (kLoopEntryY + kLoopExitY) / 2)
                line = x;
        });
        return line;
    }

    SpecialTrack* top = nullptr;
    SpecialTrack* bottom = nullptr;
    Signal* entry[2] = {nullptr, nullptr};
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
        ASSERT_NE(SearchRouteByMode(kModeTrack, kWestLine, 6, kEastLine, kLoopGoalY, &probe, nullptr, 0, 0,
                                    nullptr, nullptr),
                  0u);
        const uint32_t planned = LoopWorld::LineOf(probe);
        ASSERT_TRUE(planned == kWestLine || planned == kEastLine);
        const uint32_t other = planned == kWestLine ? kEastLine : kWestLine;
        Vehicle* train =
            world.TrainAt(c.pastSwitch ? planned : kWestLine, c.pastSwitch ? kLoopEntryY - 1 : 6);
        ASSERT_NE(train, nullptr);
        // The middle of a held line is reserved as by a train let in there.
        for (const auto& [line, isHeld] : {std::pair{planned, c.plannedHeld}, std::pair{other, c.otherHeld}})
            if (isHeld) {
                ASSERT_TRUE(world.entry[line - kWestLine]->Reserve(kLoopSouth));
            }
        for (uint32_t frame = 0; frame < 800 && train->Trail()[0].y < int32_t(kLoopExitY); ++frame)
            world.RunFrames(1);
        const uint32_t expected = c.takesOther ? other : planned;
        ASSERT_NE(train->GetRoute(), nullptr);
        EXPECT_EQ(LoopWorld::LineOf(*train->GetRoute()), expected);
        if (c.takesOther || !c.plannedHeld) {
            EXPECT_EQ(train->Trail()[0].x, int32_t(expected));
            EXPECT_GE(train->Trail()[0].y, int32_t(kLoopExitY)) << "it runs through the loop";
        } else {
            EXPECT_EQ(train->Trail()[0].x, int32_t(planned));
            EXPECT_EQ(train->Trail()[0].y, int32_t(kLoopEntryY - 1)) << "it waits before its signal";
            EXPECT_EQ(train->GetState(), kStateBlockedOnTrack);
        }
    }
}

} // namespace
