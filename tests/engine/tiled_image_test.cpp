/*
 * Checks how a picture held as TGA bytes is loaded, cut into texture cells, measured, placed on
 * the map and queued for drawing. Most tests build the file in memory, load it into a TiledImage
 * and compare the image's fields, its cell rectangles or the items in a draw layer. Drawing takes
 * its target and source from the shared parameters behind GetDrawImageParams, so a test sets them
 * before it calls DrawImage. Zoomed sizes are stored in the image, so they are derived again after
 * the zoom or the fields behind them change.
 */
#include "asset_fixture.h"

#include "engine/draw_layers.h"
#include "engine/textures.h"
#include "engine/tga_writer.h"
#include "engine/tiled_image.h"
#include "engine/viewport.h"

#include <optional>

namespace {

// Pins the largest texture to 256 x 256, so the expected cell counts and rectangles follow from
// the picture sizes alone.
class TiledImageTest : public AssetEngineTest {
protected:
    void SetUp() override {
        AssetEngineTest::SetUp();
        // Written after the base set-up, so nothing done there can replace these limits.
        Engine::State().caps.maxTextureWidth = 256;
        Engine::State().caps.maxTextureHeight = 256;
        Viewport::ResetAll();
        ClearDrawLayers();
    }
    void TearDown() override {
        ClearDrawLayers();
        // The parameters outlive a test, and one test ORs bits into requestFlags. A fresh value
        // keeps them away from the next test's DrawImage.
        GetDrawImageParams() = DrawImageParams();
        AssetEngineTest::TearDown();
    }

    // Builds an even picture with 0xFF in the top byte, then overwrites the markers with
    // 0x00FF00FF, whose top byte is 0. Markers are (x, y) pairs and must lie inside w by h, since
    // the index y * w + x is used unchecked.
    static std::vector<uint8_t> Picture(int32_t w, int32_t h, std::optional<TgaFooterValues> footer = {},
                                        std::vector<std::pair<int32_t, int32_t>> markers = {}) {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0xFF808080);
        for (auto [x, y] : markers)
            pixels[size_t(y) * size_t(w) + size_t(x)] = 0x00FF00FF;
        TgaWriteOptions options;
        options.footer = footer;
        return WriteTga(pixels, w, h, options);
    }

    // The defaults are one frame and the format in which marker pixels are read; the keyed format
    // used further down ignores them.
    static bool Load(TiledImage& image, const std::vector<uint8_t>& file, int32_t frames = 1,
                     int32_t format = kFormat8888) {
        return image.LoadImage(file.data(), file.size(), format, frames, 0);
    }
};

TEST_F(TiledImageTest, APictureLargerThanATextureIsCutIntoAGrid) {
    TiledImage image;
    ASSERT_TRUE(Load(image, Picture(300, 200)));
    ASSERT_EQ(image.CellCount(), 2u);
    EXPECT_EQ(image.CellRect(0), (EngineRect{0, 0, 256, 200}));
    EXPECT_EQ(image.CellRect(1), (EngineRect{256, 0, 300, 200}));
    TextureRecord record;
    ASSERT_TRUE(Engine::GetTextureRecord(Engine::TextureSurface(image.textures[1]), &record));
    // The second cell's texture holds just the remaining 300 - 256 = 44 columns; it is not padded
    // to 256 or to a power of two.
    EXPECT_EQ(record.width, 44);
    EXPECT_EQ(record.height, 200);

    // Queued at a scale the two cells still meet.
    GetDrawImageParams().SetTarget({10, 20, 10 + 450, 20 + 300}, 1, 1).SetSource(2, {0, 0, 4, 4}, 7, 0, 0);
    ASSERT_TRUE(DrawImage(&image));
    const DrawLayer* layer = Engine::Layer(2);
    ASSERT_EQ(layer->items.size(), 2u);
    // The target is 450 x 300 for a 300 x 200 picture, a scale of 1.5. The seam at column 256
    // lands at 10 + 256 * 1.5 = 394, and both items must use that same edge or a gap would show.
    EXPECT_EQ(layer->items[0].dest, (EngineRect{10, 20, 10 + 384, 320}));
    EXPECT_EQ(layer->items[1].dest, (EngineRect{10 + 384, 20, 460, 320}));
    EXPECT_EQ(layer->items[1].texture, image.textures[1]);
    EXPECT_EQ(layer->items[1].param1, 7u);

    TiledImage cube;
    // 600 is 256 + 256 + 88 and 520 is 256 + 256 + 8, which makes three columns by three rows. The
    // last cell keeps the 88 x 8 remainder.
    ASSERT_TRUE(Load(cube, Picture(600, 520)));
    EXPECT_EQ(cube.CellCount(), 9u);
    EXPECT_EQ(cube.CellRect(8), (EngineRect{512, 512, 600, 520}));
}

// Without markers the hotspot is the middle of the bottom row: width / 2 - 1 and height - 1, so
// 240 x 100 gives (119, 99). The expected footprints agree with counting half tiles of 60 pixels
// on either side of the hotspot, with at least 1 each way: markers at 179 and 239 give 180 / 60 =
// 3 and (239 - 179) / 60 = 1.
TEST_F(TiledImageTest, HotspotAndFootprintFromTheSizeOrTheMarkers) {
    struct Case {
        const char* name;
        int32_t w, h;
        std::vector<std::pair<int32_t, int32_t>> markers;
        int32_t hx, hy, fx, fy;
    };
    const Case cases[] = {
        {"120 wide, no markers", 120, 40, {}, 59, 39, 1, 1},
        {"240 wide, no markers", 240, 100, {}, 119, 99, 2, 2},
        {"small", 10, 10, {}, 4, 9, 1, 1},
        // Row 0 marker at x0 = 179 and a second at 239; column 0 marker at row 90.
        {"two row markers", 300, 100, {{179, 0}, {239, 0}, {0, 90}}, 179, 90, 3, 1},
        // x0 + 1 = 128 is a power of two and the width is not: the extent ends after the hotspot.
        {"power-of-two marker", 300, 100, {{127, 0}}, 127, 99, 2, 1},
        // The lowest marker of column 0 wins.
        {"column markers", 120, 80, {{0, 10}, {0, 60}}, 59, 60, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiledImage image;
        ASSERT_TRUE(Load(image, Picture(c.w, c.h, {}, c.markers)));
        EXPECT_EQ(image.hotspotX, c.hx);
        EXPECT_EQ(image.hotspotY, c.hy);
        EXPECT_EQ(image.footprintX, c.fx);
        EXPECT_EQ(image.footprintY, c.fy);
        // At the native zoom the zoomed metrics are the unzoomed ones.
        EXPECT_EQ(image.zoomedWidth, c.w);
        // The zoomed hotspot is the edge after the hotspot pixel, not the pixel's index, hence one
        // more.
        EXPECT_EQ(image.zoomedHotspotX, c.hx + 1);
    }
    // Keyed formats take no markers.
    TiledImage keyed;
    // The keyed picture also stays in one cell although 300 columns exceed the limit of 256. Its
    // hotspot is 300 / 2 - 1 = 149, not the marker's 179.
    ASSERT_TRUE(Load(keyed, Picture(300, 100, {}, {{179, 0}}), 1, kFormatDisplaySystem));
    EXPECT_EQ(keyed.CellCount(), 1u);
    EXPECT_EQ(keyed.hotspotX, 149);
}

TEST_F(TiledImageTest, FooterBoxAndFrames) {
    TiledImage boxed;
    // The footer values are the box's width and height, then the x and y offsets of the picture.
    ASSERT_TRUE(Load(boxed, Picture(40, 30, TgaFooterValues{120, 60, 10, 20})));
    EXPECT_EQ(boxed.imageWidth, 40);
    EXPECT_EQ(boxed.displayWidth, 120);
    EXPECT_EQ(boxed.displayHeight, 60);
    EXPECT_EQ(boxed.offsetX, 10);
    EXPECT_EQ(boxed.offsetY, 20);
    // Taken from the box, 120 / 2 - 1 = 59; the 40 columns of the picture itself would give 19.
    EXPECT_EQ(boxed.hotspotX, 59);

    // A footer box of no size is ignored rather than divided by.
    TiledImage empty;
    ASSERT_TRUE(Load(empty, Picture(40, 30, TgaFooterValues{0, 60, 3, 4})));
    // One zero side drops the whole box: the height of 60 is not used either, and both sides fall
    // back to the picture's own.
    EXPECT_EQ(empty.displayWidth, 40);
    EXPECT_EQ(empty.displayHeight, 30);

    TiledImage strip;
    // Frames are stacked vertically, so 256 rows in 4 frames give heights of 64.
    ASSERT_TRUE(Load(strip, Picture(64, 256), 4));
    EXPECT_EQ(strip.frameCount, 4);
    EXPECT_EQ(strip.displayHeight, 64);
    EXPECT_EQ(strip.imageHeight, 64);
    EXPECT_EQ(strip.zoomedHeight, 64);

    TiledImage noFrames;
    // A frame count of 0 is loaded as 1, which also keeps the height from being divided by 0.
    ASSERT_TRUE(Load(noFrames, Picture(8, 8), 0));
    EXPECT_EQ(noFrames.frameCount, 1);
    EXPECT_EQ(noFrames.displayHeight, 8);
}

// A footer's box and offsets are taken only within a TGA side; the zoomed
// metrics of the largest box at the largest scale shift stay in 32 bits.
TEST_F(TiledImageTest, FooterValuesBeyondATgaSideAreIgnored) {
    // The limit of 65535 is inclusive, and for offsets it holds in both signs. Box and offsets are
    // judged separately, but each as a pair: a width of 65536 drops the box and keeps the offsets
    // 3 and 4, while an x offset of 65536 also drops the y offset of 4.
    struct Case {
        const char* name;
        TgaFooterValues footer;
        int32_t displayWidth, displayHeight, offsetX, offsetY;
    } cases[] = {
        {"the largest box", {65535, 65535, -65535, 65535}, 65535, 65535, -65535, 65535},
        {"a box one past a side", {65536, 60, 3, 4}, 40, 30, 3, 4},
        {"a box near 2^31", {0x7FFFFFFF, 0x7FFFFFFF, 0, 0}, 40, 30, 0, 0},
        {"an offset past a side", {120, 60, 65536, 4}, 120, 60, 0, 0},
        {"an offset near -2^31", {120, 60, 3, INT32_MIN}, 120, 60, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiledImage image;
        ASSERT_TRUE(Load(image, Picture(40, 30, c.footer)));
        EXPECT_EQ(image.displayWidth, c.displayWidth);
        EXPECT_EQ(image.displayHeight, c.displayHeight);
        EXPECT_EQ(image.offsetX, c.offsetX);
        EXPECT_EQ(image.offsetY, c.offsetY);
    }
    TiledImage image;
    ASSERT_TRUE(Load(image, Picture(40, 30, TgaFooterValues{65535, 65535, 65535, 0})));
    // The fields are set directly to reach the extremes, and UpdateZoomMetrics then derives the
    // zoomed values from them.
    image.shift = Engine::kMaxScaleShift;
    image.hotspotX = 2 * 65535;
    image.UpdateZoomMetrics();
    const int64_t tileHeight = Viewport::Get(0).tileHeight;
    // The expected value is multiplied in 64 bits before the division by 40, the tile height at
    // the native zoom.
    EXPECT_EQ(image.zoomedWidth, (int64_t(65535) << Engine::kMaxScaleShift) * tileHeight / 40);
    // A hotspot twice as far out as the largest box no longer fits, so it is held at INT32_MAX
    // instead of wrapping to a negative number.
    EXPECT_EQ(image.zoomedHotspotX, INT32_MAX);
    EXPECT_GT(image.zoomedHotspotY, 0);
}

// More frames than the picture has rows, in a footer box tall enough for
// them: a frame of no rows is drawn as nothing, not scaled by 1 / 0.
TEST_F(TiledImageTest, AFrameOfNoRowsIsNotStretched) {
    TiledImage image;
    ASSERT_TRUE(Load(image, Picture(8, 2, TgaFooterValues{8, 8, 0, 0}), 4));
    // 2 rows / 4 frames leave 0 picture rows, while the box still gives 8 / 4 = 2. A check of the
    // display height alone would therefore let this frame through.
    EXPECT_EQ(image.imageHeight, 0);
    EXPECT_EQ(image.displayHeight, 2);
    EXPECT_FALSE(image.DrawStretched(0, {-10, -10, 100, 50}, 33.0f, 0, 1));
}

TEST_F(TiledImageTest, ABadPictureGivesNoTextures) {
    auto file = Picture(8, 8);
    // The 18-byte TGA header survives the cut, so the failure has to be noticed in the data after
    // it.
    file.resize(30);
    TiledImage image;
    EXPECT_FALSE(Load(image, file));
    EXPECT_EQ(image.CellCount(), 0u);
    // An image without cells and a null image are both refused with false.
    EXPECT_FALSE(DrawImage(&image));
    EXPECT_FALSE(DrawImage(nullptr));
}

TEST_F(TiledImageTest, FootprintPartsAreStripsAndCornersOfTheWhole) {
    // A 2 x 3 footprint at (5, 7): quarter tiles 20..28 by 28..40.
    const EngineRect parts[] = {
        {20, 28, 28, 40}, {20, 28, 21, 40}, {27, 28, 28, 40}, {20, 28, 28, 29}, {20, 39, 28, 40},
        {20, 28, 21, 29}, {27, 28, 28, 29}, {20, 39, 21, 40}, {27, 39, 28, 40}, {0, 0, 0, 0},
    };
    // Part 0 is the whole footprint, 1 to 4 are strips one quarter tile thick along its sides, and
    // 5 to 8 are the corners where they cross. Numbers outside that range give an empty rectangle.
    for (int32_t part = 0; part < 10; ++part)
        EXPECT_EQ(FootprintRectOf(5, 7, part, 2, 3), parts[part]) << part;
    EXPECT_EQ(FootprintRectOf(5, 7, -1, 2, 3), (EngineRect{0, 0, 0, 0}));
}

TEST_F(TiledImageTest, PlacedWithTheHotspotOnTheFootprintsFrontCorner) {
    TiledImage image;
    ASSERT_TRUE(Load(image, Picture(240, 100)));
    Viewport::SetOrigin({500, 0});
    EngineRect screen, footprint;
    image.PlaceOnMap(3, 4, screen, footprint, 0);
    // 240 columns give a 2 x 2 footprint, so its front corner is the projection of (3 + 2, 4 + 2).
    // The hotspot's edges, 120 and 100 pixels into the picture, land on that point.
    const ScreenPoint corner = MapToScreen(5, 6);
    EXPECT_EQ(screen, (EngineRect{corner.x - 120, corner.y - 100, corner.x + 120, corner.y}));
    EXPECT_EQ(footprint, (EngineRect{12, 16, 20, 24}));
    // Quarter tiles land on the tile's projection and between its corners.
    EXPECT_EQ(QuarterTileToScreen(12, 16), MapToScreen(3, 4));
    // Two quarter tiles along x are half a tile. A whole step along x is 60 right and 20 down at
    // this zoom, so half of it is 30 and 10.
    EXPECT_EQ(QuarterTileToScreen(14, 16), (ScreenPoint{MapToScreen(3, 4).x + 30, MapToScreen(3, 4).y + 10}));
}

// At a zoom that leaves the hotspot between pixels, a picture moved by
// whole pixels (a scroll) moves by as many and keeps its size, also where
// it crosses the screen's top and left edges.
TEST_F(TiledImageTest, PlacedPictureMovesByWholePixelsAcrossTheScreenEdges) {
    TiledImage image;
    ASSERT_TRUE(Load(image, Picture(241, 101)));
    for (const int32_t zoom : {0, 2, 5}) {
        Viewport::SetZoomLevel(zoom);
        // SetZoomLevel does not stand in for this call here: PlaceOnMap is meant to work with
        // sizes derived for the new zoom.
        image.UpdateZoomMetrics();
        Viewport::SetOrigin({0, 0});
        EngineRect base, footprint;
        image.PlaceOnMap(3, 4, base, footprint, 0);
        // The range takes the picture through negative coordinates, where rounding towards zero
        // would shift an edge by one pixel compared with rounding down.
        for (int32_t d = -500; d <= 500; d += 3) {
            Viewport::SetOrigin({d, d});
            EngineRect screen;
            image.PlaceOnMap(3, 4, screen, footprint, 0);
            ASSERT_EQ(screen, (EngineRect{base.left + d, base.top + d, base.right + d, base.bottom + d}))
                << "zoom " << zoom << ", moved by " << d;
        }
    }
}

TEST_F(TiledImageTest, ReadsTheTexelUnderAPoint) {
    std::vector<uint32_t> pixels(300 * 10, 0xFF0000FF);
    // Column 270 lies in the second cell, 14 columns in, so the lookup has to pick the right
    // texture first.
    for (int32_t y = 0; y < 10; ++y)
        pixels[size_t(y) * 300 + 270] = 0x80FF0000;
    auto file = WriteTga(pixels, 300, 10);
    TiledImage image;
    ASSERT_TRUE(Load(image, file));
    uint32_t colour = 0;
    // The picture is drawn at twice its size, so screen x 541 falls on column 541 / 2 = 270. The
    // comparison masks off the top byte.
    ASSERT_TRUE(image.ReadPixelAt({0, 0, 600, 20}, 541, 5, &colour, 0));
    EXPECT_EQ(colour & 0xFFFFFF, 0xFF0000u);
    ASSERT_TRUE(image.ReadPixelAt({0, 0, 600, 20}, 10, 5, &colour, 0));
    EXPECT_EQ(colour & 0xFFFFFF, 0x0000FFu);
    // The right edge is exclusive. A point at -1 must be refused before scaling, since -1 / 2
    // truncates to column 0.
    EXPECT_FALSE(image.ReadPixelAt({0, 0, 600, 20}, 600, 5, &colour, 0));
    EXPECT_FALSE(image.ReadPixelAt({0, 0, 600, 20}, -1, 5, &colour, 0));
}

TEST_F(TiledImageTest, TheFootprintSplitQueuesOnePartPerFrontTile) {
    TiledImage image;
    ASSERT_TRUE(Load(image, Picture(240, 100)));
    Viewport::SetOrigin({500, 0});
    EngineRect screen, footprint;
    image.PlaceOnMap(3, 4, screen, footprint, 0);
    GetDrawImageParams().SetTarget(screen, 1, 0).SetSource(1, footprint, 9, 0, 0);
    // With these request bits set, DrawImage queues the picture in parts along its footprint
    // instead of as whole cells.
    GetDrawImageParams().requestFlags |= 129;
    ASSERT_TRUE(DrawImage(&image));
    const DrawLayer* layer = Engine::Layer(1);
    // The 2 x 2 footprint has 2 + 2 tiles along its front, matching 240 / 60 = 4 parts.
    ASSERT_EQ(layer->items.size(), 4u);
    // The parts tile the picture left to right without gaps.
    int32_t x = screen.left, sourceX = 0;
    for (const DrawItem& item : layer->items) {
        EXPECT_EQ(item.mode, kItemSpriteUV);
        EXPECT_EQ(item.dest.left, x);
        EXPECT_EQ(int32_t(item.params[0]), sourceX);
        x = item.dest.right;
        sourceX = int32_t(item.params[2]);
        // A part's own footprint must stay within the whole one.
        EXPECT_GE(item.x1, footprint.left);
        EXPECT_LE(item.x2, footprint.right);
        EXPECT_GE(item.y1, footprint.top);
        EXPECT_LE(item.y2, footprint.bottom);
    }
    EXPECT_EQ(x, screen.right);
    EXPECT_EQ(sourceX, 240);
}

} // namespace

namespace {

TEST_F(TiledImageTest, FootprintOutlinesAreDebugDrawingOnly) {
    // Outlines are off until switched on, so this call must add no lines.
    DrawFootprintOutline(3, {0, 0, 8, 8}, 0, 0, 0);
    EXPECT_TRUE(Engine::Layer(3)->lines.empty());
    SetFootprintOutlines(true);
    DrawFootprintOutline(3, {0, 0, 2, 2}, 0, 0, 0);
    EXPECT_EQ(Engine::Layer(3)->lines.size(), 16u); // four diamonds
    EXPECT_EQ(Engine::Layer(3)->lines[0].colour, 0xFFFF0000u);
    // With 0 as the last argument the colour follows from the two numbers before it; a nonzero
    // value, as further down, is used as the colour itself.
    DrawFootprintOutline(3, {0, 0, 1, 5}, 1, 16, 0);
    EXPECT_EQ(Engine::Layer(3)->lines.back().colour, 0xFF7FFF00u);
    // A footprint as large as a map gives its outline, not millions of cells.
    const size_t before = Engine::Layer(3)->lines.size();
    // 8208 x 8208 would be over 67 million diamonds, so only the four sides are drawn.
    DrawFootprintOutline(3, {-8, -8, 8200, 8200}, 0, 0, 0xFF123456);
    EXPECT_EQ(Engine::Layer(3)->lines.size(), before + 4);
    EXPECT_EQ(Engine::Layer(3)->lines.back().colour, 0xFF123456u);
    // The switch is not part of what SetUp and TearDown reset, so it is turned off here for the
    // tests that follow.
    SetFootprintOutlines(false);
}

} // namespace
