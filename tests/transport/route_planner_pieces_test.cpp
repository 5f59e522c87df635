// Track routes over the shipped switch and crossing: a route takes either
// way of a switch from its shared end but never turns from one way into
// the other, and runs over a crossing straight on only.
#include "transport/route_planner.h"

#include "tests/transport/piece_track_fixture.h"
#include "transport/route_search.h"
#include "transport/special_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// A line down x = 20 from row 4 to row 40. The shipped switch stands on it
// at (20, 10): its straight way down the line, its branch through (21, 11)
// and (21, 12) on to a track down to (21, 20) and east to (30, 20). A line
// along row 30 crosses the first on the shipped crossing at (20, 30).
class RoutePlannerPiecesTest : public PieceTrackTest {
protected:
    void SetUp() override {
        PieceTrackTest::SetUp();
        LayLines({{{20, 4}, {20, 40}}, {{21, 12}, {21, 20}, {30, 20}}, {{4, 30}, {40, 30}}});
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

// The shipped pieces beyond the switch and the crossing, each on track
// laid as it would run without it: a double slip where two lines cross at
// (10, 10), a three-way switch where a line along row 10 meets one down
// x = 30 at (30, 10), a buffer stop ending a line at (10, 30) before more
// track east of it, two curves where two lines cross at (30, 30), and a
// crossover between the lines down x = 10 and x = 11 at row 50.
class RoutePlannerPieceWaysTest : public PieceTrackTest {
protected:
    void SetUp() override {
        PieceTrackTest::SetUp();
        LayLines({{{10, 4}, {10, 16}},
                  {{4, 10}, {16, 10}},
                  {{24, 10}, {36, 10}},
                  {{30, 4}, {30, 16}},
                  {{4, 30}, {10, 30}},
                  {{11, 30}, {16, 30}},
                  {{30, 24}, {30, 36}},
                  {{24, 30}, {36, 30}},
                  {{10, 44}, {10, 56}},
                  {{11, 44}, {11, 56}}});
    }

    // Whether the graph planner and a train's own search find the route.
    static bool Found(PieceRouteTile from, PieceRouteTile to) {
        const uint32_t planned =
            GetRoutePlanner(kRouteModeTrack)
                ->FindRoute(from.first, from.second, to.first, to.second, nullptr, nullptr, nullptr);
        const uint32_t searched = SearchRouteByMode(kModeTrack, from.first, from.second, to.first, to.second,
                                                    nullptr, nullptr, 0, 0, nullptr, nullptr);
        EXPECT_EQ(planned != 0, searched != 0);
        return planned != 0;
    }
};

TEST_F(RoutePlannerPieceWaysTest, TrainsTakeOnlyTheWaysEachPieceLays) {
    struct Piece {
        PieceRouteTile at;
        uint8_t type;
    };
    const Piece pieces[] = {{{10, 10}, 2}, {{30, 10}, 3}, {{10, 30}, 4}, {{30, 30}, 5}, {{10, 50}, 6}};
    struct Case {
        const char* what;
        PieceRouteTile from, to;
        // With the pieces laid, and on the bare track before.
        bool found, foundBefore;
    };
    const Case cases[] = {
        {"double slip: straight down", {10, 5}, {10, 15}, true, true},
        {"double slip: straight across", {5, 10}, {15, 10}, true, true},
        {"double slip: its curve from the top to the right", {10, 5}, {15, 10}, true, false},
        {"double slip: its curve from the bottom to the left", {10, 15}, {5, 10}, true, false},
        {"double slip: no curve from the top to the left", {10, 5}, {5, 10}, false, false},
        {"three-way switch: straight on", {25, 10}, {35, 10}, true, true},
        {"three-way switch: branch up", {25, 10}, {30, 5}, true, false},
        {"three-way switch: branch down", {25, 10}, {30, 15}, true, false},
        {"three-way switch: not from branch to branch", {30, 5}, {30, 15}, false, true},
        {"three-way switch: not from a branch onward", {30, 5}, {35, 10}, false, false},
        {"buffer stop: up to it", {5, 30}, {9, 30}, true, true},
        {"buffer stop: never past it", {5, 30}, {15, 30}, false, false},
        {"two curves: from the top to the right", {30, 25}, {35, 30}, true, false},
        {"two curves: from the bottom to the left", {30, 35}, {25, 30}, true, false},
        {"two curves: not straight down", {30, 25}, {30, 35}, false, true},
        {"two curves: not straight across", {25, 30}, {35, 30}, false, true},
        {"crossover: over to the right line going down", {10, 45}, {11, 55}, true, false},
        {"crossover: over to the left line going up", {11, 55}, {10, 45}, true, false},
        {"crossover: straight down the left line", {10, 45}, {10, 55}, true, true},
        {"crossover: not against its lie", {11, 45}, {10, 55}, false, false},
    };
    GetWorldMap().MarkTrackNetworkChanged();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Found(c.from, c.to), c.foundBefore);
    }
    for (const Piece& p : pieces)
        ASSERT_NE(CreateSpecialTrack(int32_t(p.at.first), int32_t(p.at.second), 0, p.type, 1, 0), nullptr)
            << int(p.type);
    GetWorldMap().MarkTrackNetworkChanged();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Found(c.from, c.to), c.found);
    }
}

// A piece's ways turn with it: the two curves join the top with the right
// side, turned a quarter the right side with the bottom, and so round.
TEST_F(RoutePlannerPieceWaysTest, AQuarterTurnTurnsThePiecesWays) {
    const PieceRouteTile top{30, 25}, right{35, 30}, bottom{30, 35}, left{25, 30};
    const std::pair<PieceRouteTile, PieceRouteTile> joined[4] = {
        {top, right}, {right, bottom}, {bottom, left}, {left, top}};
    for (uint8_t rotation = 0; rotation < 4; ++rotation) {
        SCOPED_TRACE(int(rotation));
        SpecialTrack* piece = CreateSpecialTrack(30, 30, rotation, 5, 1, 0);
        ASSERT_NE(piece, nullptr);
        GetWorldMap().MarkTrackNetworkChanged();
        for (uint32_t k = 0; k < 4; ++k) {
            // The curve of this turn and the one opposite it; no other.
            const bool laid = k == rotation || k == (rotation + 2u) % 4;
            EXPECT_EQ(Found(joined[k].first, joined[k].second), laid) << k;
        }
        RemoveSpecialTrack(piece);
    }
}

} // namespace
