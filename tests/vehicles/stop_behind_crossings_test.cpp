// Road vehicles that used to block each other for good in long games. More
// buses than the way to a dead-end road stop holds: the buses bound for the
// stop queue on its way in, on the tiles of a bend and, where the way
// crosses tracks just past the stop, on the crossings; those leaving the
// stop get out past the queue, whose vehicles wait for them to free the
// bay. Every bus keeps serving both stops and none stands for good; saved
// while the queue moves, the game goes on as one that ran straight through.
// And two buses waiting at both ends of a crossing for each other's tile
// meet on the crossing instead.
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/route_planner.h"
#include "transport/station.h"
#include "transport/waypoint_list.h"
#include "vehicles/vehicle.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kQueueBus = 968;
// Seven buses are more than the way in to either stop holds.
constexpr uint32_t kQueueBuses = 7;

// The way from the first stop's load point, southwards, to the second stop.
enum class WayIn {
    // Bending east on the third row past the first stop's ground.
    kBend,
    // The same, the two tiles before the bend crossed by east-west tracks.
    kCrossingsBeforeBend,
    // Further south, a jog east over one crossing of a north-south track
    // between two bends, where buses going both ways meet (as a second
    // company's seven buses stood for good in the same game).
    kCrossingBetweenBends,
};

struct QueueCase {
    const char* name;
    WayIn way;
    friend void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }
};

struct StopBehindCrossingsTest : VehicleGameTest, testing::WithParamInterface<QueueCase> {
    StopBehindCrossingsTest() {
        TestVehicleType(kQueueBus, "Queueing bus", 0, TestVehicleKind(0));
        Fund();
    }

    using Points = std::vector<std::pair<uint32_t, uint32_t>>;

    static void Lay(RouteNetwork& net, uint32_t mode, const Points& points) {
        for (size_t i = 1; i < points.size(); ++i)
            net.Run(mode, points[i - 1].first, points[i - 1].second, points[i].first, points[i].second);
    }

    // The two stops with the way of the case between them (it leaves each
    // load point southwards), its crossings registered open; the buses
    // scheduled between the stops. False when the set-up fails.
    bool SetUpLine(WayIn way) {
        Station* a = TestStationOf(0, 10, 10);
        Station* b = TestStationOf(0, 40, 10);
        LayoutTile pa, pb;
        if (!a || !b || !a->GetLoadPoint(1, pa) || !b->GetLoadPoint(1, pb))
            return false;
        // The last row of the first stop's ground, found with the stops
        // placed alone.
        PlaceTestStations({a, b});
        int32_t ground = pa.y;
        while (StationAtTile(pa.x, ground + 1) == a)
            ++ground;
        const uint32_t x = uint32_t(pa.x), g = uint32_t(ground), ax = uint32_t(pa.x), ay = uint32_t(pa.y),
                       bx = uint32_t(pb.x), by = uint32_t(pb.y);
        Points road, crossings;
        std::vector<Points> tracks;
        switch (way) {
        case WayIn::kBend:
            road = {{ax, ay}, {x, g + 3}, {bx, g + 3}, {bx, by}};
            break;
        case WayIn::kCrossingsBeforeBend:
            road = {{ax, ay}, {x, g + 3}, {bx, g + 3}, {bx, by}};
            for (uint32_t y : {g + 1, g + 2}) {
                tracks.push_back({{x - 4, y}, {x + 4, y}});
                crossings.emplace_back(x, y);
            }
            break;
        case WayIn::kCrossingBetweenBends:
            road = {{ax, ay}, {x, g + 5}, {x + 2, g + 5}, {x + 2, g + 9}, {bx, g + 9}, {bx, by}};
            tracks.push_back({{x + 1, g + 2}, {x + 1, g + 8}});
            crossings.emplace_back(x + 1, g + 5);
            break;
        }
        CreateRoutePlanners();
        RouteNetwork ways;
        Lay(ways, 0, road);
        for (const Points& track : tracks)
            Lay(ways, 1, track);
        ways.Apply();
        PlaceTestStations({a, b});
        WorldMap& map = GetWorldMap();
        for (const auto& [cx, cy] : crossings)
            if (!map.IsTrackRoadCrossing(cx, cy) || !map.RegisterCrossing(cx, cy, 0))
                return false;
        if (StationAtTile(pa.x, ground) != a || StationAtTile(pa.x, ground + 1) != nullptr)
            return false;
        RebuildRoutePlannerGraph(0);
        RebuildRoutePlannerGraph(1);
        for (uint32_t i = 0; i < kQueueBuses; ++i) {
            Vehicle* bus = Buy(kQueueBus);
            if (!bus || !Schedule(*bus, {a, b}))
                return false;
        }
        return true;
    }

    // Runs the frames, counting each bus's stops served and the longest it
    // stood on one tile.
    void Run(uint32_t frames) {
        for (uint32_t f = 0; f < frames; ++f) {
            RunFrames(1);
            for (Vehicle* bus : AllVehicles()) {
                Watch& w = watched[bus->GetId()];
                int32_t x = 0, y = 0;
                bus->GetHeadPosition(x, y);
                const int32_t state = bus->GetState();
                const bool serving = state == kStateUnloading || state == kStateLoading;
                if (serving && !w.serving)
                    ++w.served;
                w.serving = serving;
                w.standing = w.at == std::pair{x, y} ? w.standing + 1 : 0;
                w.longest = std::max(w.longest, w.standing);
                w.at = {x, y};
            }
        }
    }

    struct Watch {
        uint32_t served = 0;
        bool serving = false;
        std::pair<int32_t, int32_t> at{-1, -1};
        uint32_t standing = 0;
        uint32_t longest = 0;
    };
    std::map<ObjectHandle, Watch> watched;
};

TEST_P(StopBehindCrossingsTest, TheBusesLeavingAStopGetOutPastTheQueueForIt) {
    ASSERT_TRUE(SetUpLine(GetParam().way));
    Run(8000);
    // Saved while the queues move: the game goes on as unsaved.
    ExpectGoesOnAsUnsaved(game, [&] { RunFrames(4000); });
    Run(28000);
    ASSERT_EQ(AllVehicles().size(), kQueueBuses);
    for (Vehicle* bus : AllVehicles()) {
        const Watch& w = watched[bus->GetId()];
        // A round trip takes about 2,000 frames; a bus that stood for good
        // stands from early on.
        EXPECT_GE(w.served, 6u) << bus->GetId() << " at " << w.at.first << "," << w.at.second;
        EXPECT_LT(w.longest, 4000u) << bus->GetId() << " at " << w.at.first << "," << w.at.second;
    }
}

// Two buses of other lines at both ends of a crossing between two bends,
// each bound over it towards where the other stands: each used to wait for
// the tile behind the crossing, the other's, to clear, and both stood for
// good. Now each sees the other waits to come onto the same crossing, and
// they meet on its two lanes.
TEST_F(StopBehindCrossingsTest, BusesWaitingAtBothEndsOfACrossingMeetOnIt) {
    // A jog along row 20 from column 20 to column 22 over a north-south
    // track at column 21.
    CreateRoutePlanners();
    RouteNetwork ways;
    Lay(ways, 0, {{20, 30}, {20, 20}, {22, 20}, {22, 10}});
    Lay(ways, 1, {{21, 14}, {21, 26}});
    ways.Apply();
    ASSERT_TRUE(GetWorldMap().IsTrackRoadCrossing(21, 20));
    ASSERT_TRUE(GetWorldMap().RegisterCrossing(21, 20, 0));
    Station* stops[2] = {nullptr, nullptr};
    SetUpScheduleStations(stops, 50, 56, 50);
    // A bus standing on a bend, come from `from`, bound along the points.
    const auto busOnBend = [&](std::pair<int32_t, int32_t> from, std::pair<int32_t, int32_t> bend,
                               const Points& way) -> Vehicle* {
        Vehicle* bus = Buy(kQueueBus);
        if (!bus)
            return nullptr;
        ScheduleBetween(*bus, stops);
        auto route = std::make_unique<WaypointList>();
        for (const auto& [x, y] : way)
            route->Add(x, y);
        bus->SetState(kStateMoving);
        bus->SetHead(from.first, from.second);
        bus->SetHead(bend.first, bend.second);
        bus->SetOccupiedLength(1);
        bus->SetRoute(std::move(route));
        bus->SetRoutePosition(0);
        bus->ClaimLanes();
        bus->WakeNow();
        return bus;
    };
    Vehicle* north = busOnBend({20, 21}, {20, 20}, {{22, 20}, {22, 12}});
    Vehicle* south = busOnBend({22, 19}, {22, 20}, {{20, 20}, {20, 28}});
    ASSERT_NE(north, nullptr);
    ASSERT_NE(south, nullptr);
    RunFrames(2000);
    int32_t x = 0, y = 0;
    north->GetHeadPosition(x, y);
    EXPECT_EQ(std::pair(x, y), std::pair(22, 12)) << "the bus bound north";
    south->GetHeadPosition(x, y);
    EXPECT_EQ(std::pair(x, y), std::pair(20, 28)) << "the bus bound south";
}

INSTANTIATE_TEST_SUITE_P(WaysIn, StopBehindCrossingsTest,
                         testing::Values(QueueCase{"a_bend", WayIn::kBend},
                                         QueueCase{"crossings_before_the_bend", WayIn::kCrossingsBeforeBend},
                                         QueueCase{"a_crossing_between_bends", WayIn::kCrossingBetweenBends}),
                         [](const testing::TestParamInfo<QueueCase>& param) { return param.param.name; });

} // namespace
