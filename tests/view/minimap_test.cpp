/*
 * Checks the minimap from palette to texture. Changes queue rectangles of tiles with Invalidate or
 * InvalidateAll, and Update paints them into a small and a large image of 16-bit pixels, empties
 * the queue and passes the result to the engine textures. A test therefore changes the world
 * first, then queues, updates and reads pixels. The fixtures fill the palette and terrain tables
 * by hand, so each expected colour is known. The last tests cover the diamond in which the map is
 * shown, as plain geometry without a world.
 */
#include "data/generated/interface_tables.h"
#include "engine/surfaces.h"
#include "engine/textures.h"
#include "tests/engine/null_engine.h"
#include "tests/view/view_state_fixture.h"
#include "tests/world/world_fixture.h"
#include "view/interface_state.h"
#include "view/minimap.h"
#include "world/map_object.h"
#include "world/mountain.h"
#include "world/object_manager.h"
#include "world/special_building.h"

namespace {

// The six colours stay distinct after conversion to 16-bit pixels, so a pixel tells which palette
// row painted it.
constexpr uint32_t kLandColour = 0x20A020, kWaterColour = 0x2040F0, kTrackColour = 0x808080,
                   kRoadColour = 0xC0C0C0, kMountainColour = 0x806040, kSpecialColour = 0xF0E000;

void SetPaletteRow(int32_t row, uint32_t rgb) {
    MiniMap_S_DlgRow* r = MiniMap_S_DlgTable::GetOrCreateRow(row);
    r->ColorRed = int32_t(rgb >> 16);
    r->ColorGreen = int32_t((rgb >> 8) & 0xFF);
    r->ColorBlue = int32_t(rgb & 0xFF);
}

// Terrain rows 1 and 2 (land and water) of terrain types 1 and 2; row 4
// of type 250.
void SetTerrainTypes() {
    // A terrain type takes its colour from palette row 100 + type: types 1 and 2 use rows 101 and
    // 102, filled in SetPalette. Type 250 would need row 350, which lies beyond the 300 rows.
    TerrainTable::GetOrCreateRow(1)->TerrainType = 1;
    TerrainTable::GetOrCreateRow(2)->TerrainType = 2;
    TerrainTable::GetOrCreateRow(4)->TerrainType = 250;
}

void SetPalette() {
    MiniMap_S_DlgTable::Clear();
    SetPaletteRow(101, kLandColour);
    SetPaletteRow(102, kWaterColour);
    SetPaletteRow(22, kTrackColour);
    SetPaletteRow(40, kRoadColour);
    SetPaletteRow(13, kMountainColour);
    SetPaletteRow(46, kSpecialColour);
    // Comes after the rows are written, so that the next colours looked up are taken from them.
    InvalidateMiniMapColours();
}

// Converts with full alpha to the 5-6-5 layout of the images; pure red, for example, becomes
// 0xF800.
uint16_t Px(uint32_t rgb) {
    return ToMiniMapPixel(0xFF000000u | rgb);
}

class MiniMapTest : public WorldTest {
protected:
    void SetUp() override {
        // The base class sets up the world first; the palette and terrain types are then laid over
        // it.
        WorldTest::SetUp();
        SetPalette();
        SetTerrainTypes();
    }
    void TearDown() override {
        MiniMap_S_DlgTable::Clear();
        // Colours taken from the rows just cleared must not carry over into another test.
        InvalidateMiniMapColours();
        WorldTest::TearDown();
    }
    static uint16_t At(bool small, int32_t x, int32_t y) {
        const int32_t side = small ? MiniMap::kSmallSide : MiniMap::kLargeSide;
        // The images are stored row by row. The sides are 256 and 512, so pixel (10, 10) of the
        // small one is entry 10 * 256 + 10 = 2570.
        return MiniMapOf().Image(small)[size_t(y) * size_t(side) + size_t(x)];
    }
    static void ResetWorldWithTypes(uint32_t w, uint32_t h) {
        ResetWorld(w, h);
        // The types are written again after the reset, so they hold whatever it does to the
        // terrain rows.
        SetTerrainTypes();
    }
    // Route kind 1 a track, 2 a road, 3 both.
    static void LayRoute(uint32_t x, uint32_t y, uint32_t kind) {
        // The kind is a pair of bits, 1 for track and 2 for road. Setting it clears the cell, so
        // the directions have to come afterwards.
        Map().SetRouteKindAndClear(x, y, kind);
        if (kind & 1)
            Map().SetTrackDirections(x, y, 10);
        if (kind & 2) {
            Map().SetRoadDirections(x, y, 10);
            Map().SetRouteByte(x, y, 1);
        }
    }
    static void Repaint(MiniMapRect rect) {
        // Rectangles include x0 and y0 but exclude x1 and y1: {7, 5, 8, 6} is the single tile (7,
        // 5).
        MiniMapOf().Invalidate(rect);
        MiniMapOf().Update();
    }
};

TEST_F(MiniMapTest, PaletteRows) {
    EXPECT_EQ(GetMiniMapColour(101), kLandColour);
    EXPECT_EQ(GetMiniMapColour(0), 0u);
    // The palette holds 300 rows; rows beyond give 0.
    SetPaletteRow(299, 0x123456);
    // Row 299 is the last one kept. Row 300 exists in the table but still yields 0, and so does a
    // negative index.
    SetPaletteRow(300, 0x654321);
    InvalidateMiniMapColours();
    EXPECT_EQ(GetMiniMapColour(299), 0x123456u);
    EXPECT_EQ(GetMiniMapColour(300), 0u);
    EXPECT_EQ(GetMiniMapColour(-1), 0u);
    EXPECT_EQ(Px(0xFFFFFF), 0xFFFF);
    EXPECT_EQ(Px(0xFF0000), 0xF800);
}

// On a 256 map a tile is a pixel of the small image and 2 x 2 of the large;
// terrain is read on the even grid.
TEST_F(MiniMapTest, TilesAtBothScales) {
    ResetWorldWithTypes(256, 256);
    SetTerrainOfCell(10, 10, kWater);
    Repaint({0, 0, 256, 256});
    // Water set at (10, 10) covers tiles 10 and 11 both ways, and tile 12 is land again. In the
    // large image the same square spans pixels 20 to 23, so land returns at 24.
    for (auto [x, y] : {std::pair{10, 10}, {11, 11}})
        EXPECT_EQ(At(true, x, y), Px(kWaterColour)) << x << "," << y;
    EXPECT_EQ(At(true, 12, 10), Px(kLandColour));
    EXPECT_EQ(At(true, 255, 255), Px(kLandColour));
    for (auto [x, y] : {std::pair{20, 20}, {21, 21}, {23, 23}})
        EXPECT_EQ(At(false, x, y), Px(kWaterColour)) << x << "," << y;
    EXPECT_EQ(At(false, 24, 20), Px(kLandColour));
    EXPECT_EQ(At(false, 511, 511), Px(kLandColour));
    EXPECT_TRUE(MiniMapOf().Pending().empty());
}

// A colour changed in the database reaches every world's minimap: each
// paints its whole map again at its next update, the queue before it
// dropped.
TEST_F(MiniMapTest, AColourChangeRepaintsEveryWorldsMiniMap) {
    // A second world beside the current one, each with its own minimap but sharing the palette
    // table.
    World other;
    other.Map().SetMapSize(64, 64);
    Repaint({0, 0, 64, 64});
    MiniMapOf(other).InvalidateAll();
    MiniMapOf(other).Update();
    ASSERT_EQ(At(true, 0, 0), Px(kLandColour));
    ASSERT_EQ(MiniMapOf(other).Image(true)[0], Px(kLandColour));
    constexpr uint32_t kNewLand = 0x10E030;
    SetPaletteRow(101, kNewLand);
    // One call reaches both minimaps: the other world gets no Invalidate of its own after this,
    // yet its next Update must repaint.
    NoteMiniMapColoursChanged();
    // Queues a single tile, so the far corner checked below changes only if the colour change
    // widened the repaint to the whole map.
    MiniMapOf().Invalidate({0, 0, 1, 1});
    for (World* world : {&CurrentWorld(), &other}) {
        MiniMap& miniMap = MiniMapOf(*world);
        miniMap.Update();
        EXPECT_TRUE(miniMap.Pending().empty());
        EXPECT_EQ(miniMap.Image(true)[0], Px(kNewLand));
        // On a 64 map a tile is 4 x 4 pixels of the small image, so the last tile, 63, starts at
        // pixel 252 in both directions.
        EXPECT_EQ(miniMap.Image(true)[size_t(63 * 4) * MiniMap::kSmallSide + 63 * 4], Px(kNewLand));
    }
}

TEST_F(MiniMapTest, BuildingsByKindAndOwner) {
    ResetWorldWithTypes(256, 256);
    auto* mountain = CreateMapObject(kCategoryBuilding, Mountain::kSubtype);
    ASSERT_NE(mountain, nullptr);
    // The objects and routes stand on tiles two apart, so they do not overlap, and on a 256 map
    // each tile is one small pixel at the same coordinates.
    ASSERT_TRUE(Map().PlaceFootprint(5, 5, mountain->GetId(), 1, 1, 2));
    auto* special = CreateMapObject(kCategoryBuilding, SpecialBuilding::kSubtype);
    ASSERT_NE(special, nullptr);
    special->SetOwner(4);
    ASSERT_TRUE(Map().PlaceFootprint(7, 5, special->GetId(), 1, 1, 2));
    LayRoute(9, 5, 1);
    LayRoute(11, 5, 2);

    Repaint({0, 0, 256, 256});
    EXPECT_EQ(At(true, 5, 5), Px(kMountainColour));
    EXPECT_EQ(At(true, 7, 5), Px(0xFF00FF)); // the neutral player's colour
    EXPECT_EQ(At(true, 9, 5), Px(kTrackColour));
    EXPECT_EQ(At(true, 11, 5), Px(kRoadColour));

    // With owner flag 4 at 0 the building no longer takes its owner's colour but that of its kind,
    // palette row 46. The flag is read while painting, so the tile is repainted before the check.
    InterfaceStateOf().SetOwnerFlag(4, 0);
    Repaint({7, 5, 8, 6});
    EXPECT_EQ(At(true, 7, 5), Px(kSpecialColour));
}

// On a 1024 map four tiles share a small pixel: the last painted wins
// unless a road or track marked it. A full repaint keeps the marks; a
// partial one clears them, except under a tile with both a road and a track.
TEST_F(MiniMapTest, RouteMarks) {
    ResetWorldWithTypes(1024, 1024);
    // Along x a small pixel takes four tiles and a large one two. Tile 401 falls in small pixel
    // 100 and large pixel 200; tile 402 shares the small pixel but has large pixel 201; tile 501
    // falls in 125 and 250.
    LayRoute(401, 0, 2);
    LayRoute(501, 0, 3);
    SetTerrainOfCell(402, 0, kWater); // painted after the road in the same pixel
    Repaint({0, 0, 1024, 1024});
    EXPECT_EQ(At(true, 100, 0), Px(kRoadColour));
    EXPECT_EQ(At(false, 200, 0), Px(kRoadColour));
    EXPECT_EQ(At(false, 201, 0), Px(kWaterColour));

    // Without directions the road is no longer drawn, but the mark it left still keeps the water
    // out of small pixel 100 during a full repaint.
    Map().SetRoadDirections(401, 0, 0);
    Repaint({0, 0, 1024, 1024});
    EXPECT_EQ(At(true, 100, 0), Px(kRoadColour)) << "a full repaint keeps marks";

    // Tiles 400 to 403 are those of pixel 100 in this row. Once the mark is gone the last tile
    // painted decides, and 403 is water because terrain is read at 402.
    Repaint({400, 0, 404, 1});
    EXPECT_EQ(At(true, 100, 0), Px(kWaterColour)) << "a partial repaint clears them";
    EXPECT_EQ(MiniMapOf().Marks(true)[100], 0);
    Repaint({501, 0, 502, 1});
    EXPECT_EQ(MiniMapOf().Marks(true)[125], 1) << "a tile with a road and a track keeps them";
    EXPECT_EQ(MiniMapOf().Marks(false)[250], 1);
    // Where a tile has both, the track's colour is the one painted.
    EXPECT_EQ(At(true, 125, 0), Px(kTrackColour));
}

TEST_F(MiniMapTest, RectanglesAreClippedToTheMap) {
    MiniMap& m = MiniMapOf();
    struct Case {
        MiniMapRect in;
        bool queued;
        MiniMapRect out;
    };
    // The map is 64 x 64. A rectangle that starts at the edge, has no width or runs backwards is
    // dropped, while one spanning the whole int range must be cut down without overflowing. The
    // lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    const Case cases[] = {
        {{-5, -5, 3, 3}, true, {0, 0, 3, 3}},
        {{60, 60, 900, 70}, true, {60, 60, 64, 64}},
        {{64, 0, 70, 10}, false, {}},
        {{10, 10, 10, 20}, false, {}},
        {{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}, true, {0, 0, 64, 64}},
        {{20, 20, 10, 10}, false, {}},
    };
    for (const Case& c : cases) {
        // Start from an empty queue, so that the count below belongs to this rectangle alone.
        m.ClearUpdates();
        m.Invalidate(c.in);
        ASSERT_EQ(m.Pending().size(), c.queued ? 1u : 0u) << c.in.x0;
        if (c.queued) {
            EXPECT_EQ(m.Pending()[0].x0, c.out.x0);
            EXPECT_EQ(m.Pending()[0].y0, c.out.y0);
            EXPECT_EQ(m.Pending()[0].x1, c.out.x1);
            EXPECT_EQ(m.Pending()[0].y1, c.out.y1);
        }
        m.Update();
    }
}

TEST_F(MiniMapTest, TerrainBeyondThePaletteIsBlack) {
    SetTerrainOfCell(0, 0, 4);
    EXPECT_EQ(MiniMapOf().TileColour(0, 0), 0);
}

TEST_F(MiniMapTest, SectionHoldsBothImages) {
    ResetWorldWithTypes(256, 256);
    SetTerrainOfCell(0, 0, kWater);
    MiniMapOf().InvalidateAll();
    MiniMapOf().Update();
    const std::vector<uint8_t> bytes = StoreStream([] {
        uint32_t tag = ChunkTag("mmap");
        // Save writes the contents only; the caller opens and closes the chunk around it.
        BeginChunk(tag);
        EXPECT_TRUE(MiniMapOf().Save());
        EndChunk();
    });
    const auto chunks = TopChunks(bytes);
    ASSERT_EQ(chunks.size(), 1u);
    // The 8-byte chunk header, then each image behind its 4-byte length: 256 x 256 and 512 x 512
    // pixels of two bytes.
    EXPECT_EQ(chunks[0].second, 8u + 4u + 0x20000u + 4u + 0x80000u);
    // The word at offset 4 gives where the first chunk starts. Its header takes 8 bytes and the
    // length 4, so the pixels begin at head + 12.
    const size_t head = plat::LoadLE32(bytes.data() + 4);
    EXPECT_EQ(plat::LoadLE32(bytes.data() + head + 8), 0x20000u);
    EXPECT_EQ(plat::LoadLE16(bytes.data() + head + 12), Px(kWaterColour));
    // Four bytes on is pixel 2, the first beyond the water, which covers tiles 0 and 1.
    EXPECT_EQ(plat::LoadLE16(bytes.data() + head + 12 + 4), Px(kLandColour));
    EXPECT_EQ(plat::LoadLE32(bytes.data() + head + 12 + 0x20000), 0x80000u);
}

// The images reach their engine textures.
class MiniMapTextureTest : public NullEngineTest {
protected:
    void SetUp() override {
        // The engine starts before the world, and the scope makes that world current before
        // GetWorldMap() is used. This fixture does not derive from WorldTest, so it fills the
        // terrain rows itself.
        NullEngineTest::SetUp();
        SetPalette();
        world_ = std::make_unique<World>();
        scope_.emplace(*world_);
        TerrainTable::Clear();
        TerrainTable::GetOrCreateRow(1);
        TerrainTable::GetOrCreateRow(2)->IsWater = 1;
        SetTerrainTypes();
        GetWorldMap().SetMapSize(256, 256);
    }
    void TearDown() override {
        // The scope refers to the world, so it ends first; both are gone before the engine is
        // taken down.
        scope_.reset();
        world_.reset();
        MiniMap_S_DlgTable::Clear();
        InvalidateMiniMapColours();
        NullEngineTest::TearDown();
    }
    std::unique_ptr<World> world_;
    std::optional<WorldScope> scope_;
};

TEST_F(MiniMapTextureTest, TexturesFollowTheImages) {
    MiniMap& m = MiniMapOf();
    // The handles are fetched before painting, so the test also shows that Update writes into
    // textures already handed out.
    const TextureHandle small = m.Texture(true);
    const TextureHandle large = m.Texture(false);
    ASSERT_NE(small, 0u);
    ASSERT_NE(large, 0u);
    GetWorldMap().CellAt(2, 2)->SetTerrainIndex(2);
    m.InvalidateAll();
    m.Update();
    Engine::TextureLockInfo lock;
    ASSERT_TRUE(Engine::LockTexture(small, &lock));
    // The texture may use another pixel format, so the expected 16-bit pixel is expanded to a full
    // colour and alpha is masked out on both sides.
    EXPECT_EQ(Engine::ReadPixel(lock, lock.format, 2, 2) & 0xFFFFFFu,
              Engine::FromNativeColour(Px(kWaterColour), kFormat565) & 0xFFFFFFu);
    EXPECT_EQ(Engine::ReadPixel(lock, lock.format, 4, 2) & 0xFFFFFFu,
              Engine::FromNativeColour(Px(kLandColour), kFormat565) & 0xFFFFFFu);
    Engine::UnlockTexture(small);
    ASSERT_TRUE(Engine::LockTexture(large, &lock));
    // Tile 2 starts at pixel 4 of the large image, and the water reaches to pixel 7, so (5, 5)
    // lies inside it.
    EXPECT_EQ(Engine::ReadPixel(lock, lock.format, 5, 5) & 0xFFFFFFu,
              Engine::FromNativeColour(Px(kWaterColour), kFormat565) & 0xFFFFFFu);
    Engine::UnlockTexture(large);
}

} // namespace

namespace {

// The diamond of a 256 x 128 control over a 64 x 64 map: corners at the
// top centre, right, bottom and left.
TEST(MiniMapDiamondTest, PointsAndTiles) {
    const EngineRect control{100, 100, 356, 228};
    struct Corner {
        int32_t cx, cy, px, py;
    };
    // With these sizes a tile (x, y) lands at 228 + 2 * (x - y) across and 100 + x + y down:
    // corner (64, 0) gives 356, 164 and corner (0, 64) gives 100, 164.
    for (Corner c : {Corner{0, 0, 228, 100}, {64, 0, 356, 164}, {64, 64, 228, 228}, {0, 64, 100, 164}}) {
        int32_t px = 0, py = 0;
        MiniMapTileToPoint(control, 64, 64, c.cx, c.cy, px, py);
        EXPECT_EQ(px, c.px) << c.cx << "," << c.cy;
        EXPECT_EQ(py, c.py) << c.cx << "," << c.cy;
    }
    // A click maps back to the tile under it.
    int32_t tx = 0, ty = 0;
    // The centre of the control, 228, 164, means x - y = 0 and x + y = 64, hence tile (32, 32).
    ASSERT_TRUE(MiniMapPointToTile(control, {0, 0, 256, 256}, 256, 64, 64, 228, 164, tx, ty));
    EXPECT_EQ(tx, 32);
    EXPECT_EQ(ty, 32);
    // A control of no height gives no tile rather than dividing by it.
    EXPECT_FALSE(MiniMapPointToTile({10, 10, 50, 10}, {0, 0, 256, 256}, 256, 64, 64, 20, 10, tx, ty));
}

TEST(MiniMapDiamondTest, ViewOutlineIsClippedToTheDiamond) {
    const EngineRect control{0, 0, 256, 128};
    // A view in the middle: four whole edges inside the diamond.
    const int32_t midX[4] = {28, 36, 36, 28}, midY[4] = {28, 28, 36, 36};
    auto lines = MiniMapViewOutline(control, 64, 64, midX, midY);
    EXPECT_EQ(lines.size(), 4u);
    // A view larger than the map: edges outside the control are left out,
    // the rest are clipped to the diamond.
    const int32_t bigX[4] = {-100, 164, 164, -100}, bigY[4] = {-100, -100, 164, 164};
    lines = MiniMapViewOutline(control, 64, 64, bigX, bigY);
    // How many lines remain is left open; those that do must stay within the control. A line may
    // run either way, hence the min and max of its ends.
    for (const MiniMapLine& l : lines) {
        EXPECT_GE(std::min(l.x1, l.x2), control.left);
        EXPECT_LE(std::max(l.x1, l.x2), control.right);
        EXPECT_GE(std::min(l.y1, l.y2), control.top);
        EXPECT_LE(std::max(l.y1, l.y2), control.bottom);
    }
}

} // namespace
