#include "transport/construction_rules.h"

#include "tests/world/world_fixture.h"
#include "world/cell_rows.h"

#include <gtest/gtest.h>

namespace {

using BuildTileMemoTest = WorldTest;

// What a search call read of a tile holds for that call only: a piece hung
// at the tile between two calls is seen by the next, however many calls
// passed without reading the tile.
TEST_F(BuildTileMemoTest, ReadsHoldForOneSearchCall) {
    constexpr uint32_t kX = 7, kY = 9, kPiece = 12345;
    WorldMap& map = GetWorldMap();
    BuildTileMemo memo;
    for (int idle = 0; idle < 300; ++idle) {
        memo.NextCall(map.GetWidth(), map.GetHeight());
        ASSERT_FALSE(memo.HoldsPiece(kX, kY));
        SetAttachment(*map.CellAt(kX, kY), kPiece, 0);
        // Within the call the first reading stands.
        EXPECT_FALSE(memo.HoldsPiece(kX, kY));
        for (int i = 0; i < idle; ++i)
            memo.NextCall(map.GetWidth(), map.GetHeight());
        memo.NextCall(map.GetWidth(), map.GetHeight());
        ASSERT_TRUE(memo.HoldsPiece(kX, kY)) << idle << " calls between";
        EXPECT_FALSE(memo.HoldsPiece(kX + 1, kY));
        EXPECT_FALSE(memo.HoldsPiece(map.GetWidth(), kY));
        SetAttachment(*map.CellAt(kX, kY), 0, 0);
    }
}

// Open ground is plain buildable land with nothing at the tile that a way
// would have to keep to: water, rock, a way or a hung piece close it.
TEST_F(BuildTileMemoTest, OpenGroundIsPlainBuildableLandOnly) {
    WorldMap& map = GetWorldMap();
    map.CellAt(20, 20)->SetTerrainIndex(kWater);
    map.CellAt(21, 20)->SetTerrainIndex(kRock);
    map.SetRouteKind(22, 20, 1);
    SetAttachment(*map.CellAt(23, 20), 12345, 0);
    struct Case {
        uint32_t x, y;
        bool open;
    };
    const Case cases[] = {{19, 20, true},  {20, 20, false}, {21, 20, false},
                          {22, 20, false}, {23, 20, false}, {map.GetWidth(), 20, false}};
    for (uint32_t routeType : {1u, 2u}) {
        BuildTileMemo memo;
        memo.NextCall(map.GetWidth(), map.GetHeight());
        for (const Case& c : cases) {
            EXPECT_EQ(memo.OpenGround(c.x, c.y, routeType), c.open) << c.x << " for route type " << routeType;
            // The second reading comes from the memo.
            EXPECT_EQ(memo.OpenGround(c.x, c.y, routeType), c.open) << c.x;
        }
    }
    SetAttachment(*map.CellAt(23, 20), 0, 0);
}

// The step check's inline answer: a tile counts as known open ground only
// once this call has read it so, through the wrap of the calls' tags.
TEST_F(BuildTileMemoTest, KnownOpenGroundIsWhatThisCallReadAsOpen) {
    WorldMap& map = GetWorldMap();
    map.CellAt(20, 20)->SetTerrainIndex(kWater);
    const uint32_t width = map.GetWidth(), height = map.GetHeight();
    BuildTileMemo memo;
    for (int call = 0; call < 600; ++call) {
        memo.NextCall(width, height);
        ASSERT_FALSE(memo.KnownOpen(19, 20)) << "call " << call;
        ASSERT_TRUE(memo.OpenGround(19, 20, 2));
        ASSERT_TRUE(memo.KnownOpen(19, 20));
        ASSERT_FALSE(memo.OpenGround(20, 20, 2));
        ASSERT_FALSE(memo.KnownOpen(20, 20));
        ASSERT_FALSE(memo.KnownOpen(width, 20));
        ASSERT_FALSE(memo.KnownOpen(19, height));
    }
}

} // namespace
