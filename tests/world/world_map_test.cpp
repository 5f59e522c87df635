/*
 * Exercises the tile map from outside: a test edits cells through the map's calls, then reads back
 * the cells, the return values or the lists of noted changes. Most tests start on the fixture's
 * fresh 64 x 64 map of terrain 1 and resize it where the numbers need more room; the two-world
 * test builds its own worlds instead. Change notes pile up in the map, so tests that check them
 * forget the old ones first and only then make the edit. The closing compile-time checks pin which
 * part of the map offers which reads.
 */
#include "world/world_map.h"

#include "world/object_manager.h"
#include "world/span_piece.h"
#include "world_fixture.h"

#include <algorithm>
#include <memory>

#include <set>
#include <type_traits>
#include <utility>

namespace {

class WorldMapTest : public WorldTest {};

// A request the map does not take as it stands still returns true and still resets the terrain.
// 2049 is one past the largest width accepted here and 255 is refused too; both leave a 256 x 256
// map. The no-reset call differs: it reports the refusal and keeps the size it had.
TEST_F(WorldMapTest, SizeRequests) {
    struct Case {
        uint32_t w, h, expectW, expectH;
    };
    const Case cases[] = {
        {256, 256, 256, 256}, {2049, 2048, 256, 256}, {255, 256, 256, 256}, {2048, 2048, 2048, 2048}};
    Map().SetMapSize(256, 256);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        // Terrain 9 is put down before each request, so the later read of 1 proves a reset even
        // when the size stays the same.
        Map().CellAt(0, 0)->SetTerrainIndex(9);
        EXPECT_TRUE(Map().SetMapSize(c.w, c.h));
        EXPECT_EQ(Map().GetWidth(), c.expectW);
        EXPECT_EQ(Map().GetHeight(), c.expectH);
        EXPECT_EQ(Map().GetTerrainIndex(0, 0), 1u) << "terrain is reset in every case";
        EXPECT_EQ(Map().GetTerrainIndex(c.expectW - 1, c.expectH - 1), 1u);
    }
    // The width is still 2048 from the last row of the table, so the refused call changed nothing.
    EXPECT_FALSE(Map().SetMapSizeNoReset(100, 101));
    EXPECT_EQ(Map().GetWidth(), 2048u);
}

// Whatever replaces or resets the grid leaves no change noted for the old
// one: the route graphs read the whole map again and every block counts as
// changed, so that nothing is derived from the tiles of a grid that went.
TEST_F(WorldMapTest, SizingAndResettingForgetTheNotedChanges) {
    struct Case {
        const char* name;
        void (*change)(WorldMap&);
    };
    const Case cases[] = {
        {"the same size again", [](WorldMap& m) { m.SetMapSizeNoReset(m.GetWidth(), m.GetHeight()); }},
        {"another size", [](WorldMap& m) { m.SetMapSizeNoReset(32, 32); }},
        {"a reset", [](WorldMap& m) { m.ResetState(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Map().SetMapSize(64, 64);
        // Emptying the footprint marks and both logs makes the two notes that follow the only
        // changes on record.
        Map().ClearFootprintChanges();
        Map().ForgetNetworkChangedTiles(0);
        Map().ForgetNetworkChangedTiles(1);
        Map().NoteNetworkCell(*Map().CellAt(3, 3));
        Map().NoteFootprintCell(*Map().CellAt(40, 40));
        // Logs hold tile indices, row times width plus column, so (3, 3) on a map 64 wide is 195.
        // An index means another tile once the width changes, which is why resizing has to drop
        // the list.
        ASSERT_EQ(Map().NetworkChangedTiles(1).tiles, std::vector<uint32_t>{3 * 64 + 3});
        // Bounds are inclusive. The cell (40, 40) lies in the square 32 to 47, while the square 0
        // to 15 is still unchanged; after the change under test even the single tile (0, 0) must
        // count as changed.
        ASSERT_TRUE(Map().FootprintChangedIn(32, 32, 47, 47));
        ASSERT_FALSE(Map().FootprintChangedIn(0, 0, 15, 15));
        const uint64_t waterChanges = Map().WaterCellChanges();
        c.change(Map());
        // Only inequality matters: whoever remembers the old number must see that the water has to
        // be read again.
        EXPECT_NE(Map().WaterCellChanges(), waterChanges);
        for (uint32_t mode : {0u, 1u}) {
            // An empty list alone would mean that nothing changed. With the whole flag set it
            // means that everything has to be read again.
            EXPECT_TRUE(Map().NetworkChangedTiles(mode).whole);
            EXPECT_TRUE(Map().NetworkChangedTiles(mode).tiles.empty());
        }
        EXPECT_TRUE(Map().FootprintChangedIn(0, 0, 0, 0));
    }
}

TEST_F(WorldMapTest, CellsOutsideTheGridAreNotNoted) {
    Map().ClearFootprintChanges();
    Map().ForgetNetworkChangedTiles(0);
    // The cell lives on the stack and not in the grid, so there is no tile to note for it. The
    // calls take a bare cell reference, and must drop such a cell without writing an index or
    // asking for a whole rebuild.
    const WorldCell stray;
    Map().NoteNetworkCell(stray);
    Map().NoteFootprintCell(stray);
    Map().NotePlaneCell(stray);
    EXPECT_TRUE(Map().NetworkChangedTiles(0).tiles.empty());
    EXPECT_FALSE(Map().NetworkChangedTiles(0).whole);
    EXPECT_FALSE(
        Map().FootprintChangedIn(0, 0, int64_t(Map().GetWidth()) - 1, int64_t(Map().GetHeight()) - 1));
}

// A stroke lands two tiles up and left of the point given, so (5, 5) paints (3, 3). The last row
// and column could not be reached that way, so a stroke on the edge paints the edge as well. At 0
// the target stays at 0, and a point off the map paints nothing.
TEST_F(WorldMapTest, TerrainPaintsUpAndLeft) {
    Map().SetMapSize(256, 256);
    auto paintedCells = [&](uint32_t x, uint32_t y) {
        // Without the reset, cells of the previous stroke would still read 7 and be counted again.
        Map().ResetTerrain();
        Map().SetTerrainAt(x, y, 7);
        std::set<std::pair<uint32_t, uint32_t>> cells;
        for (uint32_t ty = 0; ty < 256; ++ty)
            for (uint32_t tx = 0; tx < 256; ++tx)
                if (Map().GetTerrainIndex(tx, ty) == 7)
                    cells.insert({tx, ty});
        return cells;
    };
    using Cells = std::set<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(paintedCells(0, 0), (Cells{{0, 0}}));
    EXPECT_EQ(paintedCells(5, 5), (Cells{{3, 3}}));
    // Both coordinates are on the edge, so columns 253 and 255 combine with rows 253 and 255 to
    // four cells; row and column 254 stay untouched.
    EXPECT_EQ(paintedCells(255, 255), (Cells{{255, 253}, {255, 255}, {253, 255}, {253, 253}}));
    EXPECT_EQ(paintedCells(100, 255), (Cells{{98, 255}, {98, 253}}));
    EXPECT_EQ(paintedCells(256, 3), Cells{});
}

TEST_F(WorldMapTest, ReadsOutsideTheMapAnswerNothing) {
    // Becomes 0xFFFFFFFF, the value a caller gets by stepping left from column 0. The bounds test
    // must refuse it and not wrap around to a valid column.
    const uint32_t minusOne = uint32_t(-1);
    EXPECT_FALSE(Map().InMap(minusOne, 0));
    EXPECT_EQ(Map().GetTerrainIndex(minusOne, 5), 0u);
    // On a map 64 wide, column 64 is the first one outside. The answer for no value is -1 here,
    // since 0 could be a real one, whereas terrain and directions answer 0.
    EXPECT_EQ(Map().GetTrackOwner(64, 0, 1, false), -1);
    EXPECT_EQ(Map().GetSavedDirections(1, 64, 64), 0);
    Map().SetRouteDirections(1, 64, 0, 5); // ignored
}

// With flags 0, water touching the area even at a corner forbids building. Flag 8 lifts that
// neighbour test but not the test of the area's own cells: the area at (19, 19) covers the rock at
// (20, 20) and stays refused.
TEST_F(WorldMapTest, AreaBuildableTests) {
    SetTerrainOfCell(9, 9, kWater); // diagonal to the corner of (10, 10)
    SetTerrainOfCell(20, 20, kRock);
    struct Case {
        uint32_t x, y, w, h, flags;
        bool expected;
    };
    // The last rows guard the arithmetic. An area of width 0 is refused, and 5 + 0xFFFFFFFF wraps
    // to 4 in 32 bits, so an end computed that way would seem to lie inside the map.
    const Case cases[] = {
        {10, 10, 2, 2, 0, false}, {10, 10, 2, 2, 8, true},         {30, 30, 2, 2, 0, true},
        {19, 19, 2, 2, 8, false}, {63, 63, 1, 1, 0, true},         {63, 63, 2, 1, 0, false},
        {0, 0, 0, 1, 0, false},   {5, 5, 0xFFFFFFFF, 1, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        EXPECT_EQ(Map().IsAreaBuildable(c.x, c.y, c.w, c.h, c.flags), c.expected);
    }
    Map().SetRouteKind(40, 40, 2);
    EXPECT_FALSE(Map().IsAreaBuildable(40, 40, 1, 1, 0));
    // Flag 2 lets the area cover a cell of route kind 2, which flags 0 refuses.
    EXPECT_TRUE(Map().IsAreaBuildable(40, 40, 1, 1, 2));
}

// The last argument is the mode: 0 places only on free cells, 1 tests without writing, 2 also
// replaces what stands there. No mode places past the map's edge, as the try at (63, 63) shows.
TEST_F(WorldMapTest, FootprintModes) {
    EXPECT_TRUE(Map().PlaceFootprint(4, 4, 0x80001, 2, 2, 1));
    EXPECT_EQ(Map().GetCellKind(4, 4), uint32_t(kCellPlain)) << "mode 1 only tests";
    EXPECT_TRUE(Map().PlaceFootprint(4, 4, 0x80001, 2, 2, 0));
    EXPECT_EQ(Map().GetBuildingAt(5, 5), 0x80001u);
    EXPECT_FALSE(Map().PlaceFootprint(5, 5, 0x80002, 2, 2, 0));
    EXPECT_TRUE(Map().PlaceFootprint(5, 5, 0x80002, 2, 2, 2));
    EXPECT_EQ(Map().GetBuildingAt(5, 5), 0x80002u);
    // The second footprint covers (5, 5) to (6, 6), so it takes over just the shared corner; the
    // other cells of the first one keep their old id.
    EXPECT_EQ(Map().GetBuildingAt(4, 4), 0x80001u);
    EXPECT_FALSE(Map().PlaceFootprint(63, 63, 0x80003, 2, 2, 2));
    Map().ResetCell(4, 4);
    EXPECT_EQ(Map().GetCellKind(4, 4), uint32_t(kCellPlain));
}

TEST_F(WorldMapTest, DecorationSquaresAndLogs) {
    // The map asks this service for the side length, so number 5 covers a 2 x 2 square and other
    // numbers a single cell.
    Services().decorationSize = [](uint32_t number, uint32_t) { return number == 5 ? 2u : 1u; };
    ASSERT_TRUE(Map().PlaceDecoration(10, 10, 5, 3));
    for (uint32_t y = 10; y < 12; ++y)
        for (uint32_t x = 10; x < 12; ++x)
            EXPECT_EQ(Map().GetCellKind(x, y), uint32_t(kCellDecoration));
    EXPECT_EQ(Map().GetDecorationNumber(11, 11), 5u);
    EXPECT_FALSE(Map().PlaceDecoration(11, 11, 1, 0)) << "occupied";

    MapChangeLog* first = Map().CreateMapChangeLog();
    MapChangeLog* second = Map().CreateMapChangeLog();
    // Removing through the far corner must clear the whole square. Each log open at that moment
    // gets one record for the decoration, not one per cell, and the record names the origin (10,
    // 10), not the cell that was hit.
    Map().RemoveDecorationAt(11, 11);
    MapChangeLog* late = Map().CreateMapChangeLog();
    for (uint32_t y = 10; y < 12; ++y)
        for (uint32_t x = 10; x < 12; ++x)
            EXPECT_EQ(Map().GetCellKind(x, y), uint32_t(kCellPlain));
    ASSERT_EQ(first->Records().size(), 1u);
    EXPECT_EQ(second->Records().size(), 1u);
    EXPECT_TRUE(late->Records().empty());
    const DecorationRecord& r = first->Records()[0];
    EXPECT_EQ(r.x, 10u);
    EXPECT_EQ(r.y, 10u);
    EXPECT_EQ(r.number, 5u);
    EXPECT_EQ(r.frame, 3u);

    // Deleting a log posts its records, so the two logs that saw the removal yield two copies of
    // the same record and the late one adds none.
    Map().DeleteMapChangeLog(first);
    Map().DeleteMapChangeLog(second);
    Map().DeleteMapChangeLog(late);
    std::vector<DecorationRecord> posted = TakePostedDecorations();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].frame, 3u);
    // A record holds all that is needed to put the decoration back, and the cells are free again
    // for it.
    EXPECT_TRUE(Map().PlaceDecoration(posted[0].x, posted[0].y, posted[0].number, posted[0].frame));
}

TEST_F(WorldMapTest, DecorationsThatDoNotFitAreRefused) {
    Services().decorationSize = [](uint32_t number, uint32_t) { return number == 9 ? 8u : 3u; };
    struct Case {
        uint32_t x, y, number, frame;
    };
    // Past the edge, a size beyond three bits, a number or frame beyond
    // their bits: nothing is written.
    const Case cases[] = {{62, 10, 1, 0}, {10, 62, 1, 0}, {10, 10, 9, 0}, {10, 10, 128, 0}, {10, 10, 1, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number * 1000 + c.frame);
        EXPECT_FALSE(Map().PlaceDecoration(c.x, c.y, c.number, c.frame));
    }
    // A refusal must come before the first write: no cell of the square may be left behind as a
    // decoration.
    for (const auto& cell : Map().GetGrid())
        ASSERT_EQ(cell.Kind(), uint32_t(kCellPlain));
    // The largest values accepted: 61 + 3 just reaches 64, the number is 127 and the frame 126.
    ASSERT_TRUE(Map().PlaceDecoration(61, 61, 127, 126));
    uint32_t x = 63, y = 63;
    // Both arguments are passed by reference and overwritten with the origin, found here from the
    // far corner two tiles away on each axis.
    Map().FindDecorationOrigin(x, y);
    EXPECT_EQ(x, 61u);
    MapChangeLog* log = Map().CreateMapChangeLog();
    Map().RemoveDecorationAt(63, 63);
    ASSERT_EQ(log->Records().size(), 1u);
    EXPECT_EQ(log->Records()[0].number, 127u);
    EXPECT_EQ(log->Records()[0].frame, 126u);
}

TEST_F(WorldMapTest, MarkedRectMovesMarks) {
    Map().PlaceDecoration(5, 5, 1, 0);
    Map().PlaceDecoration(20, 20, 1, 0);
    Map().SetMarkedRect(0, 0, 10, 10);
    // Setting the same rectangle twice must leave the marks on; a call that merely flipped them
    // would clear them here.
    Map().SetMarkedRect(0, 0, 10, 10);
    EXPECT_TRUE(Map().IsCellMarked(5, 5));
    Map().SetMarkedRect(15, 15, 30, 30);
    EXPECT_FALSE(Map().IsCellMarked(5, 5));
    EXPECT_TRUE(Map().IsCellMarked(20, 20));
    // A rectangle may reach past the map on every side; it still marks the decorations inside.
    Map().SetMarkedRect(-100, -100, 1000, 1000);
    EXPECT_TRUE(Map().IsCellMarked(5, 5));
}

// Water colour is painted with the same shift as terrain, so the call at (5, 5) changes (3, 3) and
// clears the decoration standing there.
TEST_F(WorldMapTest, WaterColourRemovesDecorations) {
    Map().PlaceDecoration(3, 3, 1, 0);
    Map().SetWaterColourAt(5, 5, 4);
    EXPECT_EQ(Map().GetCellKind(3, 3), uint32_t(kCellPlain));
    EXPECT_EQ(Map().GetWaterColourIndex(3, 3), 4u);
}

// A bridge piece running along x (mask 10) at height 7.
class StraightPiece : public SpanPiece {
public:
    uint32_t GetOrientation() const override { return 10; }
    // Answers for any mask that shares a bit with 10, so mask 3 gives 7 through bit 2. Masks 1 and
    // 4 give -1, which lets a reader go on to the route row below the piece.
    int32_t GetEdgeHeight(uint32_t mask) const override { return mask & 10 ? 7 : -1; }
};

// The map's tile reads answer what the reads of the cell and its rows
// answer, on cells of every kind: with and without route rows, heights,
// attached pieces, and with a damaged kind or row index.
TEST_F(WorldMapTest, TileReadsAnswerAsTheCellReads) {
    // The class must be registered before an object of the category is created, because creation
    // goes through this factory. Cells then refer to the piece by its id.
    RegisterMapObjectClass(kCategorySpan, -1, [](int32_t) { return std::make_unique<StraightPiece>(); });
    const uint32_t piece = CreateMapObject(kCategorySpan, 0)->GetId();
    WorldMap& map = Map();
    uint32_t x = 1;
    std::vector<uint32_t> tiles;
    // Hands out the next free column of row 0 and remembers it for the comparison. The columns run
    // from 1 in the order of the blocks below, and the fixed checks at the end rely on that: 2 is
    // the first track, 6 the track with the piece.
    auto next = [&] {
        tiles.push_back(x);
        return x++;
    };
    next(); // plain land
    uint32_t t = next();
    map.SetRouteKindAndClear(t, 0, 1);
    map.SetTrackDirections(t, 0, 5);
    map.SetEdgeHeights(t, 0, -3, 5);
    t = next();
    map.SetRouteKindAndClear(t, 0, 2);
    map.SetRoadDirections(t, 0, 10);
    map.SetEdgeHeights(t, 0, 4, 15);
    t = next();
    map.SetRouteKindAndClear(t, 0, 3);
    map.SetTrackDirections(t, 0, 5);
    map.SetRoadDirections(t, 0, 10);
    // Mask 3 sets one direction of the track (1) and one of the road (2), so the other two
    // directions stay without this height.
    map.SetEdgeHeights(t, 0, 1, 3);
    t = next();
    map.SetRouteKindAndClear(t, 0, 8); // a station tile keeps no heights
    map.SetEdgeHeights(t, 0, 2, 15);
    t = next();
    map.SetRouteKindAndClear(t, 0, 1);
    map.SetEdgeHeights(t, 0, 5, 15);
    SetAttachment(*map.CellAt(t, 0), piece, 0);
    t = next();
    SetAttachment(*map.CellAt(t, 0), piece, 1); // on plain land
    t = next();
    ASSERT_TRUE(map.PlaceDecoration(t, 0, 3, 0));
    t = next();
    ChangeKind(*map.CellAt(t, 0), kCellWaterway);
    t = next();
    // Raw bits are written here instead of calling ChangeKind, so that the kind and the row bits
    // do not fit together. Both readers must give the same answer for such a cell.
    map.CellAt(t, 0)->SetKindBits(6); // damaged kind with row bits
    map.CellAt(t, 0)->SetRowBits(3);
    t = next();
    map.CellAt(t, 0)->SetKindBits(kCellRoute); // a route row past the pool
    // Only a handful of route rows exist in this world, so the index is far past the pool. A
    // reader has to check it before it touches the row.
    map.CellAt(t, 0)->SetRowBits(0x7FFFFF);

    for (uint32_t tx : tiles) {
        const WorldCell& cell = *map.CellAt(tx, 0);
        SCOPED_TRACE(tx);
        for (uint32_t mask : {0u, 1u, 2u, 3u, 4u, 8u, 10u}) {
            // Despite its name, GetTrackOwner returns the same number as the cell's edge height,
            // and the flag makes no difference on these cells.
            EXPECT_EQ(map.GetTrackOwner(tx, 0, mask, true), GetEdgeHeight(cell, mask)) << mask;
            EXPECT_EQ(map.GetTrackOwner(tx, 0, mask, false), GetEdgeHeight(cell, mask)) << mask;
        }
        for (uint32_t layer : {0u, 1u, 2u, 8u})
            EXPECT_EQ(map.GetRouteDirections(layer, tx, 0), GetRouteDirections(cell, layer)) << layer;
    }
    // The loop above only shows that two readers agree, so known values are checked as well. A
    // height of -3 must come back as such and not be taken for the -1 that means none.
    EXPECT_EQ(map.GetTrackOwner(2, 0, 1, true), -3);
    EXPECT_EQ(map.GetTrackOwner(6, 0, 2, true), 7) << "the piece answers before the route row";
    // The piece runs along mask 10 and answers -1 for direction 1, so the height 5 of the route
    // row comes through.
    EXPECT_EQ(map.GetTrackOwner(6, 0, 1, true), 5);
    EXPECT_EQ(map.GetTrackOwner(map.GetWidth(), 0, 1, true), -1);
    EXPECT_EQ(map.GetTrackDirections(0, map.GetHeight()), 0u);
}

// A tile's track is the player's when each of its track directions is the
// player's or nobody's; an owner on a direction the track does not run
// along, or on the road of a crossing, does not count.
TEST_F(WorldMapTest, TrackOwnedByPlayer) {
    struct Case {
        const char* name;
        uint32_t kind, track, road;
        int32_t owner;
        uint32_t ownerMask;
        bool owned;
    };
    const Case cases[] = {
        {"own track", 1, 5, 0, 2, 5, true},
        {"nobody's track", 1, 5, 0, -1, 5, true},
        {"another's track", 1, 5, 0, 3, 5, false},
        {"another's on one direction", 1, 5, 0, 3, 4, false},
        {"another's off the track", 1, 5, 0, 3, 10, true},
        {"another's road across own track", 3, 5, 10, 3, 10, true},
        {"another's track under a road", 3, 5, 10, 3, 1, false},
        {"no track", 2, 0, 10, 3, 15, true},
    };
    // Owners are kept in the edge height values, one for each direction bit, and -1 stands for
    // nobody. Player 2 is the one asked about in every case of the table.
    WorldMap& map = Map();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map.SetRouteKindAndClear(4, 4, c.kind);
        map.SetTrackDirections(4, 4, c.track);
        map.SetRoadDirections(4, 4, c.road);
        map.SetEdgeHeights(4, 4, 2, 15);
        // Comes after the fill with player 2, so that only the masked directions differ. With
        // owner 3 on mask 4, directions 1, 2 and 8 keep 2; track 5 uses bits 1 and 4, meets the 3
        // and is refused. On mask 10 the 3 is never met.
        map.SetEdgeHeights(4, 4, c.owner, c.ownerMask);
        EXPECT_EQ(map.IsTrackOwnedBy(4, 4, 2, true), c.owned);
        EXPECT_EQ(map.IsTrackOwnedBy(4, 4, 2, false), c.owned);
    }
    EXPECT_TRUE(map.IsTrackOwnedBy(map.GetWidth(), 0, 3, true)) << "off the map there is no track";
}

// A change of a road on a tile without track is noted for the road graph
// only, so that a town's growing roads do not fill the log the track graph
// reads; every change of a tile with track, before or after, is noted for
// both.
TEST_F(WorldMapTest, RoadChangesWithoutTrackStayOutOfTheTrackLog) {
    using Edit = void (*)(WorldMap&);
    // Being constexpr, these can be used in the lambdas without a capture, and only lambdas
    // without captures convert to the plain function pointers of the table.
    constexpr uint32_t x = 5, y = 5;
    const Edit nothing = [](WorldMap&) {};
    const Edit road = [](WorldMap& m) {
        m.SetRouteKind(x, y, 2);
        m.SetRoadDirections(x, y, 5);
    };
    const Edit track = [](WorldMap& m) {
        m.SetRouteKind(x, y, 1);
        m.SetRouteType(1, x, y, 1);
        m.SetTrackDirections(x, y, 10);
    };
    const Edit crossing = [](WorldMap& m) {
        m.SetRouteKind(x, y, 3);
        m.SetRouteType(1, x, y, 1);
        m.SetTrackDirections(x, y, 10);
        m.SetRoadDirections(x, y, 5);
    };
    struct Case {
        const char* what;
        Edit before, change;
        // Whether the track graph's log must hold the tile too; the road graph's log must hold it
        // in every case.
        bool track;
    };
    const Case cases[] = {
        {"a road laid on plain ground", nothing, road, false},
        {"a road's directions", road, [](WorldMap& m) { m.SetRoadDirections(x, y, 15); }, false},
        {"a road's type", road, [](WorldMap& m) { m.SetRouteType(2, x, y, 0); }, false},
        {"a road's build flags and saved way", road,
         [](WorldMap& m) {
             m.SetRouteFlagA(2, x, y, true);
             m.SetRouteFlagB(2, x, y, true);
             m.SetSavedDirections(2, x, y, 5);
             m.SetSavedRouteType(2, x, y, 1);
         },
         false},
        {"a road torn up", road, [](WorldMap& m) { m.SetRouteKind(x, y, 0); }, false},
        {"a road laid over track", track, [](WorldMap& m) { m.SetRouteKind(x, y, 3); }, true},
        {"a crossing's road directions", crossing, [](WorldMap& m) { m.SetRoadDirections(x, y, 0); }, true},
        {"a crossing's road build flag", crossing, [](WorldMap& m) { m.SetRouteFlagA(2, x, y, true); }, true},
        {"a crossing made a plain road", crossing, [](WorldMap& m) { m.SetRouteKind(x, y, 2); }, true},
        {"a track laid on plain ground", nothing, track, true},
        {"a track's directions", track, [](WorldMap& m) { m.SetTrackDirections(x, y, 5); }, true},
        {"a track torn up", track, [](WorldMap& m) { m.SetRouteKind(x, y, 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Map().SetMapSize(64, 64);
        c.before(Map());
        // The setup notes changes of its own, which have to go before the edit under test. Log 0
        // serves the road graph and log 1 the track graph, unlike the layer arguments, where 1 is
        // track and 2 is road.
        for (uint32_t mode : {0u, 1u})
            Map().ForgetNetworkChangedTiles(mode);
        c.change(Map());
        const std::vector<uint32_t> tile{y * 64 + x};
        // The list must be exactly {325}, that is 5 * 64 + 5, even where one case makes several
        // edits to the tile.
        EXPECT_EQ(Map().NetworkChangedTiles(0).tiles, tile);
        EXPECT_EQ(Map().NetworkChangedTiles(1).tiles, c.track ? tile : std::vector<uint32_t>{});
        // The flag must be checked too, since an empty list with it set would still send the track
        // graph over the whole map.
        EXPECT_FALSE(Map().NetworkChangedTiles(1).whole);
    }
}

// The route graphs read the noted tiles of a change instead of the whole
// map: tiles noted over and over while a graph is left alone stay a list
// of those tiles, each once; more distinct tiles than an update is worth
// make the log ask for a whole rebuild. The clipped rectangle notes only
// the map's tiles.
TEST_F(WorldMapTest, NetworkTileLogsKeepDistinctTilesUntilTooMany) {
    struct Case {
        const char* what;
        int64_t x0, y0, x1, y1;
        uint32_t times;
        bool whole;
    };
    // The first case makes 400 * 500 = 200000 notes of only 400 tiles, the second 36000 notes of
    // the 12 tiles left after clipping. The third notes 400 * 400 = 160000 distinct tiles once,
    // which is more than the 131072 used as a bound below.
    const Case cases[] = {
        {"a station's tiles noted 500 times", 10, 10, 29, 29, 500, false},
        {"a rectangle past the map's corner", -5, -5, 2, 3, 3000, false},
        {"more distinct tiles than a rebuild costs", 0, 0, 399, 399, 1, true},
    };
    Map().SetMapSize(512, 512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t mode : {0u, 1u})
            Map().ForgetNetworkChangedTiles(mode);
        for (uint32_t i = 0; i < c.times; ++i)
            Map().NoteNetworkRect(c.x0, c.y0, c.x1, c.y1);
        std::set<uint32_t> expected;
        // Only the lower bounds need clipping, because no rectangle in the table reaches past
        // column or row 511.
        for (int64_t y = std::max<int64_t>(c.y0, 0); y <= c.y1; ++y)
            for (int64_t x = std::max<int64_t>(c.x0, 0); x <= c.x1; ++x)
                expected.insert(uint32_t(y * 512 + x));
        for (uint32_t mode : {0u, 1u}) {
            const WorldMap::NetworkTiles& log = Map().NetworkChangedTiles(mode);
            EXPECT_EQ(log.whole, c.whole) << "mode " << mode;
            // Once a whole rebuild is asked for, the list no longer has to name the tiles, so it
            // is not compared.
            if (c.whole)
                continue;
            EXPECT_EQ(std::set<uint32_t>(log.tiles.begin(), log.tiles.end()), expected) << "mode " << mode;
            // Comparing sets hides repeats, so the length is bounded as well: a list that grew
            // with each of the 200000 notes would exceed 131072.
            EXPECT_LT(log.tiles.size(), size_t(1) << 17) << "mode " << mode;
        }
    }
}

} // namespace

namespace {

// Two worlds whose maps hold a route cell at the same tile in the same row
// of their pools, each with values of its own.
struct TwoRouteWorlds {
    static constexpr uint32_t kX = 2, kY = 3, kSide = 16;

    // Apart from the sub-kind, which is 1 in both, each value differs between the two worlds. A
    // read that went to the other world's row would therefore give a wrong number.
    TwoRouteWorlds() {
        Lay(asked, 7, 2, 11, 3, true, 5, 4, 9);
        Lay(bound, 9, 1, 22, 5, false, 10, 6, 6);
    }

    static void Lay(World& world, uint32_t signal, int32_t height, uint32_t routeByte, uint32_t tag,
                    bool flag, uint32_t savedDirections, uint32_t savedType, uint32_t directions) {
        // ChangeKind and SetRouteSubKind receive only a cell and no map, so the world being laid
        // out has to be the bound one while they run. The scope ends with this call.
        WorldScope scope(world);
        WorldMap& map = world.Map();
        map.SetMapSize(kSide, kSide);
        WorldCell& cell = *map.CellAt(kX, kY);
        ChangeKind(cell, kCellRoute);
        SetRouteSubKind(cell, 1);
        map.SetRouteSignal(kX, kY, signal);
        map.SetEdgeHeights(kX, kY, height, 15);
        map.SetRouteByte(kX, kY, routeByte);
        map.SetLayerTag(1, kX, kY, tag);
        map.SetRouteFlagA(1, kX, kY, flag);
        map.SetSavedDirections(1, kX, kY, savedDirections);
        map.SetSavedRouteType(1, kX, kY, savedType);
        map.SetTrackDirections(kX, kY, directions);
        // Laying the cell notes changes too. Both logs are emptied so that later entries can come
        // only from the edits of the test.
        map.ForgetNetworkChangedTiles(0);
        map.ForgetNetworkChangedTiles(1);
    }

    World asked, bound;
};

} // namespace

// A map's own per-tile route reads and edits work on that map's rows and
// note their changes in its marks, whichever world the thread has bound.
TEST(MapRouteLayers, ReadAndEditTheirOwnMapsRowsWhateverWorldIsBound) {
    TwoRouteWorlds worlds;
    constexpr uint32_t x = TwoRouteWorlds::kX, y = TwoRouteWorlds::kY;
    // Binds the world that is not being asked. It is declared after the worlds and so is destroyed
    // before them, which keeps the bound world alive for as long as it is bound.
    WorldScope scope(worlds.bound);
    const WorldMap& asked = worlds.asked.Map();
    const struct Read {
        const char* what;
        // Flags and directions are cast to a common result type so that a single table can hold
        // all the reads. The edge height read returns the directions whose height equals 2, here
        // all four, hence 15.
        uint32_t (*read)(const WorldMap&);
        uint32_t expected;
    } reads[] = {
        {"the signal", [](const WorldMap& m) { return m.GetRouteSignal(x, y); }, 7},
        {"the edge heights", [](const WorldMap& m) { return m.GetEdgeHeightMatchMask(x, y, 2); }, 15},
        {"the route byte", [](const WorldMap& m) { return m.GetRouteByte(x, y); }, 11},
        {"the layer tag", [](const WorldMap& m) { return m.GetLayerTag(1, x, y); }, 3},
        {"flag A", [](const WorldMap& m) { return uint32_t(m.GetRouteFlagA(1, x, y)); }, 1},
        {"the saved directions", [](const WorldMap& m) { return uint32_t(m.GetSavedDirections(1, x, y)); },
         5},
        {"the saved type", [](const WorldMap& m) { return m.GetSavedRouteType(1, x, y); }, 4},
        {"the sub-kind", [](const WorldMap& m) { return m.GetRouteSubKind(x, y); }, 1},
        {"the directions", [](const WorldMap& m) { return m.GetTrackDirections(x, y); }, 9},
    };
    for (const Read& r : reads)
        EXPECT_EQ(r.read(asked), r.expected) << r.what;

    // Edits change the asked map's cell and marks, never the bound one's.
    WorldMap& edited = worlds.asked.Map();
    edited.SetRouteSignal(x, y, 13);
    edited.SetTrackDirections(x, y, 3);
    edited.SetRouteFlagA(1, x, y, false);
    EXPECT_EQ(edited.GetRouteSignal(x, y), 13u);
    EXPECT_EQ(edited.GetTrackDirections(x, y), 3u);
    EXPECT_FALSE(edited.GetRouteFlagA(1, x, y));
    // Row 3 times width 16 plus column 2 gives 50, listed once although several edits touched the
    // tile.
    EXPECT_EQ(edited.NetworkChangedTiles(1).tiles, std::vector<uint32_t>{y * TwoRouteWorlds::kSide + x});
    const WorldMap& other = worlds.bound.Map();
    EXPECT_EQ(other.GetRouteSignal(x, y), 9u);
    EXPECT_EQ(other.GetTrackDirections(x, y), 6u);
    EXPECT_TRUE(other.NetworkChangedTiles(1).tiles.empty());
}

// Each part of the map, taken alone, stands on the map's own grid: an edit
// made through one part is what the others and the grid read.
TEST_F(WorldMapTest, EachPartTakenAloneWorksOnTheMapsGrid) {
    WorldMap& map = Map();
    map.SetMapSize(64, 64);
    // Compares addresses, not contents: a part with a grid of its own could look the same until
    // the first edit.
    const MapGrid* grid = &map.Grid();
    EXPECT_EQ(&static_cast<MapChangeMarks&>(map).Grid(), grid);
    EXPECT_EQ(&static_cast<MapTerrain&>(map).Grid(), grid);
    EXPECT_EQ(&static_cast<MapRouteLayers&>(map).Grid(), grid);
    EXPECT_EQ(&static_cast<MapRouteObjects&>(map).Grid(), grid);
    EXPECT_EQ(&static_cast<MapCrossings&>(map).Grid(), grid);
    EXPECT_EQ(&static_cast<MapDecorations&>(map).Grid(), grid);
    EXPECT_EQ(&static_cast<MapBuildingCells&>(map).Grid(), grid);
    EXPECT_EQ(&static_cast<MapRouteTiles&>(map).Grid(), grid);

    MapChangeMarks& marks = map;
    // Emptied first, so that the entry found below must come from the road placed through another
    // part.
    marks.ForgetNetworkChangedTiles(0);
    MapRouteTiles& tiles = map;
    ASSERT_TRUE(tiles.PlaceTownRoad(5, 6, 5));
    const MapRouteLayers& layers = map;
    EXPECT_EQ(layers.GetRoadDirections(5, 6), 5u);
    EXPECT_EQ(grid->GetCellKind(5, 6), uint32_t(kCellRoute));
    EXPECT_FALSE(marks.NetworkChangedTiles(0).tiles.empty());

    MapTerrain& terrain = map;
    terrain.SetTerrainAt(20, 20, 9);
    EXPECT_EQ(grid->CellAt(18, 18)->TerrainIndex(), 9u) << "terrain paints two tiles up and left";
    EXPECT_EQ(static_cast<const MapTerrain&>(map).GetTerrainIndex(18, 18), 9u);
}

// A reader that takes one part sees that part's methods, not its siblings'.
template <class Part>
concept ReadsTerrain = requires(const Part& part) {
    // One call stands for the whole group of terrain reads; the concept holds for any type on
    // which it compiles with a const object.
    part.IsWater(0u, 0u);
};
template <class Part>
concept ReadsRouteLayers = requires(const Part& part) {
    part.GetTrackDirections(0u, 0u);
};
// The positive check gives the negative ones their meaning: if a probed method were renamed, they
// would hold for every type, and this line would stop the build.
static_assert(ReadsTerrain<WorldMap> && ReadsRouteLayers<WorldMap>);
// Would fail as soon as one of these parts publicly inherited the terrain part, or gained such a
// read itself.
static_assert(!ReadsTerrain<MapRouteLayers> && !ReadsTerrain<MapBuildingCells>);
static_assert(!ReadsRouteLayers<MapRouteObjects> && !ReadsRouteLayers<MapRouteTiles>);

// A part lives only as a base of the map, whose accessors cast to it: a part
// alone, or a copy sliced off the map, does not compile.
template <class... Parts>
constexpr bool kNoneStandsAlone = ((!std::is_default_constructible_v<Parts> &&
                                    !std::is_copy_constructible_v<Parts> &&
                                    !std::is_destructible_v<Parts>)&&...);
// A destructor that outside code cannot reach is enough for all three conditions, since the
// standard's construction traits also need the object to be destroyed. The list is kept by hand,
// so a new part is covered only once it is added here.
static_assert(kNoneStandsAlone<MapChangeMarks, MapTerrain, MapRouteLayers, MapRouteObjects, MapCrossings,
                               MapDecorations, MapBuildingCells, MapRouteTiles>);
