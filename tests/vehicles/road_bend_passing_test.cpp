// Road vehicles meeting on a bend of the road: one coming the other way in
// the other lane is passed by, judged by where each enters and leaves the
// tile, while one going the same way, or one whose way would take the same
// lane of the tile, holds the other back.
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "transport/waypoint_list.h"
#include "vehicles/moving_object.h"
#include "vehicles/vehicle.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Tile = std::pair<int32_t, int32_t>;

struct RoadBendPassingTest : VehicleGameTest {
    RoadBendPassingTest() { TestVehicleType(kBus, "Test bus", 0, -1); }

    // A bus standing with its head on the last of `trail` (its earlier
    // tiles behind it, one tile long) and its way on through `ahead`'s
    // corner points, holding its lanes.
    static Vehicle* BusAt(const std::vector<Tile>& trail, const std::vector<Tile>& ahead) {
        Vehicle* bus = NewTestVehicle(kBus, 0);
        if (!bus)
            return nullptr;
        for (const Tile& t : trail)
            bus->SetHead(t.first, t.second);
        const Tile& last = trail.back();
        const Tile& before = trail[trail.size() - 2];
        bus->SetHeading(last.first > before.first     ? 2
                        : last.first < before.first   ? 8
                        : last.second > before.second ? 4
                                                      : 1);
        auto route = std::make_unique<WaypointList>();
        route->Add(uint32_t(last.first), uint32_t(last.second));
        for (const Tile& t : ahead)
            route->Add(uint32_t(t.first), uint32_t(t.second));
        bus->SetRoute(std::move(route));
        bus->SetRoutePosition(0);
        bus->SetState(kStateMoving);
        bus->ClaimLanes();
        return bus;
    }

    static constexpr int32_t kBus = 5;
};

TEST_F(RoadBendPassingTest, OncomingTrafficPassesOnABendWhereTheLanesAllow) {
    // A road from (10, 20) east to the bend at (20, 20), on north to
    // (20, 10); another from (40, 20) east to the bend at (50, 20), on south
    // to (50, 30); a straight one along y = 40.
    RouteNetwork roads;
    roads.Path(0, {{10, 20}, {20, 20}, {20, 10}});
    roads.Path(0, {{40, 20}, {50, 20}, {50, 30}});
    roads.Run(0, 10, 40, 30, 40);
    roads.Apply();
    struct Case {
        const char* what;
        std::vector<Tile> holderTrail, holderAhead, moverTrail, moverAhead;
        bool blocked;
    };
    const Case cases[] = {
        {"coming the other way round the bend, in the other lane",
         {{18, 20}, {19, 20}, {20, 20}},
         {{20, 10}},
         {{20, 17}, {20, 18}, {20, 19}},
         {{20, 20}, {10, 20}},
         false},
        {"following round the bend",
         {{18, 20}, {19, 20}, {20, 20}},
         {{20, 10}},
         {{17, 20}, {18, 20}, {19, 20}},
         {{20, 20}, {20, 10}},
         true},
        {"coming the other way round a bend whose lane both would take",
         {{48, 20}, {49, 20}, {50, 20}},
         {{50, 30}},
         {{50, 23}, {50, 22}, {50, 21}},
         {{50, 20}, {40, 20}},
         true},
        {"coming the other way on a straight road",
         {{18, 40}, {19, 40}, {20, 40}},
         {{30, 40}},
         {{23, 40}, {22, 40}, {21, 40}},
         {{20, 40}, {10, 40}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vehicle* holder = BusAt(c.holderTrail, c.holderAhead);
        ASSERT_NE(holder, nullptr);
        Vehicle* mover = BusAt(c.moverTrail, c.moverAhead);
        ASSERT_NE(mover, nullptr);
        EXPECT_EQ(mover->CheckWayAhead(1), c.blocked ? holder->GetId() : 0u);
        // The holder, looking on along its own way, is not held back by the
        // mover either where they pass.
        if (!c.blocked) {
            EXPECT_EQ(holder->CheckWayAhead(1), 0u);
        }
        // The check of the mover's step onto its next tile, which starts the
        // look ahead from that tile as it has read it, meets the same.
        RouteCursor next;
        ASSERT_TRUE(mover->StartRouteCursor(next) && mover->NextRouteTile(next));
        RouteCursor first;
        ASSERT_TRUE(mover->FirstRouteTileIs(first, next.x, next.y, next.heading, next.level));
        EXPECT_EQ(std::tie(first.x, first.y, first.heading, first.position, first.level),
                  std::tie(next.x, next.y, next.heading, next.position, next.level));
        EXPECT_FALSE(mover->FirstRouteTileIs(first, next.x + 1, next.y, next.heading, next.level));
        EXPECT_FALSE(mover->FirstRouteTileIs(first, next.x, next.y, next.heading << 1, next.level));
        EXPECT_EQ(mover->CanAdvanceTo(next.x, next.y, next.heading), !c.blocked);
        EXPECT_EQ(mover->GetBlockerId(), c.blocked ? holder->GetId() : 0u);
        DeleteMapObject(mover->GetId());
        DeleteMapObject(holder->GetId());
        InvalidateLanes();
    }
}

} // namespace
