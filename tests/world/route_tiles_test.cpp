/*
 * Checks how roads, tracks and their crossings on the world map connect, and how a changed area is
 * put back. Tests lay tiles with chosen direction bits, run the road or track update on one tile,
 * and read back that tile and its neighbours. Bit 2 leads to x + 1 and bit 8 to x - 1, so 10 is a
 * straight along x, while 1 and 4 are the pair along y. Route kind 1 is track and kind 3 is a
 * track crossed by a road.
 */
#include "world/world_map.h"

#include "world/map_cell_keeper.h"
#include "world/world_services.h"

#include "world/span_piece.h"
#include "world_fixture.h"

#include <cstring>

namespace {

class RouteTilesTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        RouteBuilderTable::Clear();
        for (int32_t row = 1; row <= 8; ++row)
            RouteBuilderTable::GetOrCreateRow(row)->CanCrossTrack = 1;
        // Type 6 is the exception that the joining test lays beside type 1 to show that the two
        // stay apart.
        RouteBuilderTable::GetOrCreateRow(6)->CanCrossTrack = 0;
    }
    void TearDown() override {
        RouteBuilderTable::Clear();
        WorldTest::TearDown();
    }
    void LayTrack(uint32_t x, uint32_t y, uint32_t dirs, uint32_t type = 1) {
        // Clearing comes first, since it would wipe a type or directions set before it.
        Map().SetRouteKindAndClear(x, y, 1);
        Map().SetRouteType(1, x, y, type);
        Map().SetTrackDirections(x, y, dirs);
    }
    // Track of the type and road on one tile, each with its directions.
    void LayCrossing(uint32_t x, uint32_t y, uint32_t type, uint32_t track, uint32_t road) {
        // Setting kind 3 does not enter the tile in the crossing list. That takes
        // RegisterCrossing, PlaceTownRoad or RebuildCrossingList.
        Map().SetRouteKind(x, y, 3);
        Map().SetRouteType(1, x, y, type);
        Map().SetTrackDirections(x, y, track);
        Map().SetRoadDirections(x, y, road);
    }
};

TEST_F(RouteTilesTest, CrossingRegistrationKeepsTheLaterTime) {
    Map().SetRouteKindAndClear(4, 4, 3);
    struct Case {
        uint32_t first, second, expected;
    };
    // Later is judged across the wrap of the 32-bit counter: 5 lies 21 steps after 0xFFFFFFF0 and
    // therefore wins, though it is the smaller number.
    const Case cases[] = {{100, 50, 100}, {50, 100, 100}, {0xFFFFFFF0u, 5, 5}};
    for (const Case& c : cases) {
        // Without this the 100 of an earlier case would stay in the list and beat the 5 of the
        // last one.
        Map().CrossingList().clear();
        EXPECT_TRUE(Map().RegisterCrossing(4, 4, c.first));
        EXPECT_TRUE(Map().RegisterCrossing(4, 4, c.second));
        uint32_t time = 0;
        ASSERT_TRUE(Map().LookupCrossing(4, 4, time));
        EXPECT_EQ(time, c.expected);
    }
    EXPECT_FALSE(Map().RegisterCrossing(5, 4, 1)) << "not a crossing";
}

TEST_F(RouteTilesTest, LookupAnswersOnlyItsOwnKey) {
    Map().SetRouteKind(4, 4, 3);
    Map().SetRouteKind(9, 4, 3);
    Map().RegisterCrossing(9, 4, 77);
    uint32_t time = 1234;
    EXPECT_FALSE(Map().LookupCrossing(4, 4, time)) << "the neighbour's pair is not this crossing's";
    // A failed lookup must leave the caller's variable as it was.
    EXPECT_EQ(time, 1234u);
    Map().RebuildCrossingList(5);
    ASSERT_TRUE(Map().LookupCrossing(4, 4, time));
    EXPECT_EQ(time, 5u);
    ASSERT_EQ(Map().CrossingList().size(), 2u);
    // Strictly rising keys mean that the list is sorted and holds no crossing twice.
    EXPECT_LT(Map().CrossingList()[0].key, Map().CrossingList()[1].key);
}

TEST_F(RouteTilesTest, TownRoadOverTrackKeepsTheTrackType) {
    LayTrack(10, 10, 10, 3);
    EXPECT_TRUE(Map().PlaceTownRoad(10, 10, 5));
    EXPECT_TRUE(Map().IsTrackRoadCrossing(10, 10));
    EXPECT_EQ(Map().GetRouteTypeAt(1, 10, 10), 3u);
    EXPECT_EQ(Map().GetRouteTypeAt(2, 10, 10), 8u);
    EXPECT_EQ(Map().GetRoadDirections(10, 10), 5u);
    uint32_t time;
    EXPECT_TRUE(Map().LookupCrossing(10, 10, time));
    // Column 200 is outside the 64 x 64 map, yet the call still reports success.
    EXPECT_TRUE(Map().PlaceTownRoad(200, 10, 5));
}

TEST_F(RouteTilesTest, LonelyRoadBecomesPlain) {
    Map().PlaceTownRoad(20, 20, 15);
    // None of the four directions finds a road next door, so all are dropped, and a road without
    // directions is removed.
    Map().UpdateRoadConnections(20, 20);
    EXPECT_EQ(Map().GetCellKind(20, 20), uint32_t(kCellPlain));
}

TEST_F(RouteTilesTest, RoadsJoinNeighbours) {
    Map().PlaceTownRoad(20, 20, 2);
    Map().PlaceTownRoad(21, 20, 4);
    Map().UpdateRoadConnections(20, 20);
    EXPECT_EQ(Map().GetRoadDirections(20, 20), 2u);
    // The neighbour gains the bit facing back, 4 + 8 = 12. Its own unmatched 4 stays, because only
    // tile (20, 20) was updated.
    EXPECT_EQ(Map().GetRoadDirections(21, 20), 12u);
}

TEST_F(RouteTilesTest, RoadAndTrackLeavingTogetherDoNotConnect) {
    // Road and track of one tile both leave to the right: the road does not
    // join the road tile there.
    LayCrossing(30, 30, 1, 10, 2);
    Map().PlaceTownRoad(31, 30, 8);
    Map().PlaceTownRoad(29, 30, 2);
    Map().UpdateRoadConnections(31, 30);
    EXPECT_EQ(Map().GetRoadDirections(31, 30) & 8, 0u);
}

TEST_F(RouteTilesTest, TracksJoinWithHeightsAndTypes) {
    LayTrack(10, 10, 2);
    Map().SetEdgeHeights(10, 10, 3, 2);
    LayTrack(11, 10, 2);
    LayTrack(10, 11, 1, 6); // a type that cannot meet another
    Map().UpdateTrackConnections(10, 10);
    EXPECT_EQ(Map().GetTrackDirections(10, 10), 10u) << "a single direction becomes a straight";
    EXPECT_EQ(Map().GetTrackDirections(11, 10), 10u);
    EXPECT_EQ(Map().GetTrackOwner(11, 10, 8, false), 3);
    EXPECT_EQ(Map().GetTrackDirections(10, 11), 1u) << "not joined across types";
}

TEST_F(RouteTilesTest, TrackEndingInCrossingIsLedThrough) {
    LayTrack(40, 40, 2);
    LayCrossing(41, 40, 1, 8, 5);
    // The crossing's track has only bit 8. A track may not end on the road, so the update adds bit
    // 2 and lays track on the next tile.
    Map().UpdateTrackConnections(41, 40);
    EXPECT_EQ(Map().GetTrackDirections(41, 40), 10u);
    EXPECT_NE(Map().GetTrackDirections(42, 40) & 8, 0u) << "the tile behind got track";
    EXPECT_EQ(Map().GetRouteSubKind(42, 40), 1u);
}

TEST_F(RouteTilesTest, CrossingLosingItsRoadKeepsTrackType) {
    LayCrossing(50, 50, 4, 10, 5);
    Map().UpdateRoadConnections(50, 50);
    EXPECT_EQ(Map().GetRouteSubKind(50, 50), 1u);
    EXPECT_EQ(Map().GetRouteTypeAt(1, 50, 50), 4u);
    EXPECT_EQ(Map().GetRoadDirections(50, 50), 0u);
}

TEST_F(RouteTilesTest, UpdatesLeaveOtherKindsAlone) {
    ASSERT_TRUE(Map().PlaceFootprint(5, 5, 0x80001, 1, 1, 2));
    Map().UpdateRoadConnections(5, 5);
    // Neither update may treat a building as a route without connections and clear it, as happens
    // to a lonely road.
    Map().UpdateTrackConnections(5, 5);
    EXPECT_EQ(Map().GetBuildingAt(5, 5), 0x80001u);
}

// Everything the map saves of its cells: the grid, the route rows with
// their free list, and the crossings.
struct MapPicture {
    std::vector<WorldCell> grid;
    std::vector<RouteCell> routes;
    uint32_t freeRoute = 0;
    std::vector<CrossingEntry> crossings;
};

MapPicture TakeMapPicture() {
    WorldMap& map = GetWorldMap();
    CellRows& rows = map.Rows();
    return {map.GetGrid(), rows.route.RowsForLoad(), rows.route.FreeHead(), map.CrossingList()};
}

bool SameMapPicture(const MapPicture& a, const MapPicture& b) {
    // Sizes are compared first, because memcmp reads as many bytes from b as a holds.
    return a.grid.size() == b.grid.size() &&
           std::memcmp(a.grid.data(), b.grid.data(), a.grid.size() * sizeof(WorldCell)) == 0 &&
           a.routes.size() == b.routes.size() &&
           std::memcmp(a.routes.data(), b.routes.data(), a.routes.size() * sizeof(RouteCell)) == 0 &&
           a.freeRoute == b.freeRoute && a.crossings.size() == b.crossings.size();
}

// A site cleared the way a trial clears it (decorations into a change
// log, ways reset, the ways next to it reconnected, a crossing's track
// led through) comes back cell for cell, route rows and free list
// included; the removed decoration comes back through the log.
TEST_F(RouteTilesTest, AClearedSiteComesBackAsItWas) {
    for (uint32_t x = 4; x <= 20; ++x)
        LayTrack(x, 10, 10);
    // A crossing next to the site, its track running into the site and on
    // to the south.
    Map().SetRouteKindAndClear(13, 11, 3);
    Map().SetRouteType(1, 13, 11, 1);
    Map().SetTrackDirections(13, 11, 5);
    LayTrack(13, 12, 5);
    Map().SetRoadDirections(13, 11, 10);
    Map().PlaceTownRoad(12, 11, 2);
    Map().PlaceTownRoad(14, 11, 8);
    // Must be set before PlaceDecoration, which needs the size to know which tiles number 5
    // covers.
    Services().decorationSize = [](uint32_t number, uint32_t) { return number == 5 ? 2u : 1u; };
    ASSERT_TRUE(Map().PlaceDecoration(14, 8, 5, 3)); // 2 x 2, half on the site
    const MapPicture before = TakeMapPicture();

    // The log has to exist before the first removal, or the decoration would not be recorded.
    MapChangeLog* log = Map().CreateMapChangeLog();
    {
        MapCellKeeper keeper(Map());
        // The far edges are exclusive, so this keeps x 8 to 17 and y 6 to 13. That is wider than
        // the cleared site, since reconnecting also changes tiles around it, and it must happen
        // before any change.
        keeper.KeepRect(8, 6, 18, 14);
        for (uint32_t y = 8; y < 11; ++y)
            for (uint32_t x = 10; x < 16; ++x) {
                // The loop meets several tiles of the same decoration, but the first call removes
                // all of it, so the log ends up with one record.
                Map().RemoveDecorationAt(x, y);
                if (Map().GetCellKind(x, y) == kCellRoute)
                    Map().SetRouteKindAndClear(x, y, 0);
            }
        Map().UpdateTrackConnections(9, 10);
        Map().UpdateTrackConnections(16, 10);
        Map().UpdateTrackConnections(13, 11);
        // Adds a route on a tile that had none, so Restore must also give back a newly used route
        // row.
        Map().PlaceTownRoad(11, 12, 5);
        ASSERT_EQ(Map().GetTrackDirections(9, 10), 10u) << "a single end stays straight";
        ASSERT_EQ(Map().GetCellKind(13, 10), uint32_t(kCellRoute)) << "the crossing's track led through";
        // Proves that something did change; otherwise the final comparison would pass without
        // testing Restore.
        ASSERT_FALSE(SameMapPicture(before, TakeMapPicture()));
        keeper.Restore();
    }
    ASSERT_EQ(log->Records().size(), 1u);
    EXPECT_EQ(Map().GetCellKind(15, 9), uint32_t(kCellPlain)) << "left to the log";
    // Deleting the log posts its records, which TakePostedDecorations then hands over. The keeper
    // has already restored the tiles, so the decoration goes back onto the ground it stood on.
    Map().DeleteMapChangeLog(log);
    for (const DecorationRecord& r : TakePostedDecorations())
        EXPECT_TRUE(Map().PlaceDecoration(r.x, r.y, r.number, r.frame));
    EXPECT_TRUE(SameMapPicture(before, TakeMapPicture()));
}

TEST_F(RouteTilesTest, TilesOutsideTheMapAreNotKept) {
    MapCellKeeper keeper(Map());
    keeper.KeepRect(-3, -3, 2, 2);
    keeper.KeepRect(62, 62, 70, 70);
    keeper.Keep(64, 0);
    // Each rectangle overlaps the map in 2 x 2 tiles, x and y 0 to 1 and 62 to 63, which makes 8.
    // Column 64 is just outside and adds none.
    EXPECT_EQ(keeper.KeptCount(), 8u);
}

} // namespace
