// Track routes over the shipped switch and crossing: a route takes either
// way of a switch from its shared end but never turns from one way into
// the other, and runs over a crossing straight on only.
#include "transport/route_planner.h"

#include "tests/shipped_data.h"
#include "tests/transport/route_network.h"
#include "tests/world/world_fixture.h"
#include "transport/route_search.h"
#include "transport/special_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using PieceRouteTile = std::pair<uint32_t, uint32_t>;

// A line down x = 20 from row 4 to row 40. The shipped switch stands on it
// at (20, 10): its straight way down the line, its branch through (21, 11)
// and (21, 12) on to a track down to (21, 20) and east to (30, 20). A line
// along row 30 crosses the first on the shipped crossing at (20, 30).
class RoutePlannerPiecesTest : public WorldTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedDatabase()); }

    void SetUp() override {
        WorldTest::SetUp();
        InstallSpecialTracks();
        CreateRoutePlanners();
        RouteNetwork net;
        net.Path(1, {{20, 4}, {20, 40}});
        net.Path(1, {{21, 12}, {21, 20}, {30, 20}});
        net.Path(1, {{4, 30}, {40, 30}});
        net.Apply();
        // Of the first route type, as a company lays it.
        WorldMap& map = GetWorldMap();
        for (uint32_t y = 0; y < map.GetHeight(); ++y)
            for (uint32_t x = 0; x < map.GetWidth(); ++x)
                if (map.HasTrack(x, y))
                    map.SetRouteType(1, x, y, 1);
        ASSERT_NE(CreateSpecialTrack(20, 10, 0, 0, 1, 0), nullptr);
        ASSERT_NE(CreateSpecialTrack(20, 30, 0, 1, 1, 0), nullptr);
        GetWorldMap().MarkTrackNetworkChanged();
    }

    // Every tile the route steps over, from its waypoints.
    static std::vector<PieceRouteTile> Steps(const WaypointList& list) {
        std::vector<PieceRouteTile> tiles;
        list.VisitTiles(
            [&](uint32_t x, uint32_t y, uint8_t, uint8_t, uint32_t) { tiles.emplace_back(x, y); });
        return tiles;
    }
};

TEST_F(RoutePlannerPiecesTest, RoutesTakeTheWaysOfSwitchAndCrossingTheyJoin) {
    struct Case {
        const char* what;
        PieceRouteTile from, to;
        bool found;
        // A tile the route runs over (the first tile where none is asked).
        PieceRouteTile over;
    };
    const Case cases[] = {
        {"from the shared end into the branch", {20, 5}, {30, 20}, true, {21, 11}},
        {"from the branch to the shared end", {25, 20}, {20, 6}, true, {21, 12}},
        {"down the straight way", {20, 5}, {20, 25}, true, {20, 12}},
        {"from the branch into the straight way", {25, 20}, {20, 25}, false, {}},
        {"over the crossing down the line", {20, 25}, {20, 35}, true, {20, 30}},
        {"over the crossing along the row", {10, 30}, {30, 30}, true, {20, 30}},
        {"turning on the crossing", {20, 25}, {30, 30}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaypointList list;
        const uint32_t cost =
            GetRoutePlanner(kRouteModeTrack)
                ->FindRoute(c.from.first, c.from.second, c.to.first, c.to.second, &list, nullptr, nullptr);
        if (!c.found) {
            EXPECT_EQ(cost, 0u);
            continue;
        }
        ASSERT_GT(cost, 0u);
        // A company's train searching with the tile checks finds it too.
        EXPECT_GT(SearchRouteByMode(kModeTrack, c.from.first, c.from.second, c.to.first, c.to.second, nullptr,
                                    nullptr, 0, 0, nullptr, nullptr),
                  0u);
        const std::vector<PieceRouteTile> steps = Steps(list);
        EXPECT_NE(std::find(steps.begin(), steps.end(), c.over), steps.end());
        // Each step is one a train may take on its tile.
        for (uint32_t i = 0; i + 1 < list.Count(); ++i) {
            const Waypoint a = list.Get(i), b = list.Get(i + 1);
            EXPECT_TRUE(a.x == b.x || a.y == b.y) << a.x << "," << a.y << " to " << b.x << "," << b.y;
        }
    }
}

// While a piece is being built (its count set, or laid as a preview) a
// switch offers the track that lay under it, a crossing nothing.
TEST_F(RoutePlannerPiecesTest, PiecesUnderConstructionOfferTheTrackBeneath) {
    WorldMap& map = GetWorldMap();
    auto piece = [&](uint32_t x, uint32_t y) {
        return dynamic_cast<SpecialTrack*>(map.FindSpecialTrack(x, y));
    };
    SpecialTrack* junction = piece(20, 10);
    SpecialTrack* crossing = piece(20, 30);
    ASSERT_NE(junction, nullptr);
    ASSERT_NE(crossing, nullptr);
    struct Case {
        const char* what;
        bool count, preview;
    };
    const Case stages[] = {{"being built", true, false}, {"as a preview", true, true}};
    struct Route {
        const char* what;
        PieceRouteTile from, to;
        bool found;
    };
    const Route routes[] = {
        {"down the straight way", {20, 5}, {20, 25}, true},
        {"from the shared end into the branch", {20, 5}, {30, 20}, false},
        {"over the crossing down the line", {20, 25}, {20, 35}, false},
        {"over the crossing along the row", {10, 30}, {30, 30}, false},
    };
    for (const Case& stage : stages) {
        SCOPED_TRACE(stage.what);
        for (SpecialTrack* p : {junction, crossing}) {
            p->SetCount(stage.count);
            p->SetPositionFlag(stage.preview);
        }
        map.MarkTrackNetworkChanged();
        EXPECT_EQ(junction->GetRouteMask(20, 11), 5u);
        EXPECT_EQ(junction->GetRouteMask(21, 11), 0u);
        EXPECT_EQ(crossing->GetRouteMask(20, 30), 0u);
        for (const Route& r : routes) {
            SCOPED_TRACE(r.what);
            WaypointList list;
            const uint32_t cost = GetRoutePlanner(kRouteModeTrack)
                                      ->FindRoute(r.from.first, r.from.second, r.to.first, r.to.second, &list,
                                                  nullptr, nullptr);
            const uint32_t searched =
                SearchRouteByMode(kModeTrack, r.from.first, r.from.second, r.to.first, r.to.second, nullptr,
                                  nullptr, 0, 0, nullptr, nullptr);
            EXPECT_EQ(cost != 0, r.found);
            EXPECT_EQ(searched != 0, r.found);
            if (r.found) {
                const std::vector<PieceRouteTile> steps = Steps(list);
                EXPECT_NE(std::find(steps.begin(), steps.end(), PieceRouteTile{20, 11}), steps.end());
            }
        }
    }
    // Finished again, both offer their own ways.
    for (SpecialTrack* p : {junction, crossing}) {
        p->SetCount(false);
        p->SetPositionFlag(false);
    }
    map.MarkTrackNetworkChanged();
    EXPECT_GT(GetRoutePlanner(kRouteModeTrack)->FindRoute(20, 5, 30, 20, nullptr, nullptr, nullptr), 0u);
    EXPECT_GT(GetRoutePlanner(kRouteModeTrack)->FindRoute(10, 30, 30, 30, nullptr, nullptr, nullptr), 0u);
}

} // namespace
