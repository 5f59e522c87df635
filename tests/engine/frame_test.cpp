/*
 * Drives the engine's drawing functions against a recording device and compares the text lines it
 * notes for each call. Sprites, rectangles and texts are queued into numbered layers after
 * BeginFrame; DrawSpriteLayer sends a layer's sprites, and PresentFrame sends what is still
 * waiting and ends the frame. Recording starts after the set-up, so making textures does not show
 * in the lists. Other tests read engine state instead: the statistics overlay, text store, cursor,
 * gamma, picking and frames cut from pictures.
 */
#include "engine/bitmap_font.h"
#include "engine/draw_layers.h"
#include "engine/engine_services.h"
#include "engine/frame.h"
#include "engine/quad_draw.h"
#include "engine/screen.h"
#include "engine/state_blocks.h"
#include "platform/clock.h"
#include "platform/input_time.h"
#include "tests/engine/null_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FrameTest : public NullEngineTest {};

// What a frame of three sprites on two textures, a scene rectangle and a
// bitmap text sends to the device, in order: sprites of one texture and
// configuration go out in one draw, the text's glyphs in one more.
TEST_F(FrameTest, FrameSendsBatchedDrawsInOrder) {
    TextureHandle a = MakeTexture(16, 16), b = MakeTexture(16, 16), glyphs = MakeTexture(16, 16);
    // A font of 8-pixel cells with glyphs for 'A' and 'B'.
    Surface* fontSurface = Engine::TextureSurface(glyphs);
    // The texture table already holds this surface; the font is given a reference of its own.
    Engine::AddSurfaceRef(fontSurface);
    Engine::BitmapFonts().emplace_back();
    Engine::InitBitmapFont(Engine::BitmapFonts().back(), fontSurface, 8);
    // Texture coordinates in a 16-pixel texture: 6 / 16 = 0.375 wide and 8 / 16 = 0.5 high. 'B'
    // starts where 'A' ends.
    Engine::BitmapFonts().back().glyphs[0]['A'] = {6, 0, 0, 0.375f, 0.5f};
    Engine::BitmapFonts().back().glyphs[0]['B'] = {6, 0.375f, 0, 0.75f, 0.5f};
    // A font handle is its index plus one, which leaves 0 free to mean no font.
    const int32_t font = int32_t(Engine::BitmapFonts().size());
    *Engine::StatsOverlayFlag() = 0;

    // The overlay is off by now, so its own text does not mix into the list.
    device.SetRecording(true);
    ASSERT_TRUE(Engine::BeginFrame());
    Engine::ResetLayer(0);
    ASSERT_TRUE(Engine::QueueSprite(0, a, {0, 0, 16, 16}, {0, 0, 1, 1}, 1, 1, 0, 0, 0));
    ASSERT_TRUE(Engine::QueueSprite(0, a, {20, 0, 36, 16}, {4, 0, 5, 1}, 2, 1, 0, 0, 0));
    ASSERT_TRUE(Engine::QueueSprite(0, b, {40, 0, 56, 16}, {8, 0, 9, 1}, 3, 1, 0, 0, 0));
    // Sends the sprites at once; the rectangle and the text queued after this wait for
    // PresentFrame.
    ASSERT_TRUE(Engine::DrawSpriteLayer(0));
    ASSERT_TRUE(Engine::QueueTexturedRect(2, b, {0, 100, 16, 116}, 0xFF808080, 1, 0));
    ASSERT_TRUE(Engine::QueueBitmapTextDirect(3, font, {10, 200}, 8, 0, "AB", 2, 0xFFFFFFFF, 1));
    ASSERT_TRUE(Engine::PresentFrame());
    *Engine::StatsOverlayFlag() = 1;
    auto id = [](TextureHandle h) { return std::to_string(Engine::TextureSurface(h)->deviceTexture); };
    // Two sprites on one texture make 2 * 4 = 8 vertices and 2 * 6 = 12 indices. The third needs a
    // new texture but no new state. The rectangle uses the texture that is still bound, so just
    // its state is applied, now with tint.
    const std::vector<std::string> expected = {
        "Fill back (0,0,1024,768) FF000000",
        "BeginScene",
        "BindTexture 0 " + id(a),
        "ApplyState blend=1(2,3) at=1(6,1) lin=0 mode=1 tint=0 wrap=0",
        "Draw tris v=8 i=12",
        "BindTexture 0 " + id(b),
        "Draw tris v=4 i=6",
        "EndScene",
        "SetClip (0,0,1024,768)",
        "BeginScene",
        "ApplyState blend=1(2,3) at=1(6,1) lin=0 mode=1 tint=1 wrap=0",
        "Draw tris v=4 i=6",
        "EndScene",
        "BeginScene",
        "BindTexture 0 " + id(glyphs),
        "ApplyState blend=1(2,3) at=1(6,1) lin=0 mode=1 tint=1 wrap=0", // a new scene forgets the last
        "Draw tris v=8 i=12",
        "EndScene",
        "Finish",
        "Present",
    };
    EXPECT_EQ(device.Calls(), expected);
}

TEST_F(FrameTest, LongRunsOfQuadsGoOutInBatchesOfTheRingSize) {
    TextureHandle a = MakeTexture(4, 4);
    ASSERT_TRUE(Engine::BeginFrame());
    Engine::ResetLayer(1);
    // The remainder keeps the sprites on the screen: the largest x is 999 + 4 = 1003, below the
    // width of 1024. A sprite outside could be left out and spoil the count.
    for (int32_t i = 0; i < 1100; ++i)
        ASSERT_TRUE(Engine::QueueSprite(1, a, {i % 1000, 0, i % 1000 + 4, 4}, {i, 0, i, 0}, 1, 1, 0, 0, 0));
    device.SetRecording(true);
    ASSERT_TRUE(Engine::DrawSpriteLayer(1));
    // A batch holds 2048 / 4 = 512 quads. 1100 quads are 512 + 512 + 76, and the last 76 make 304
    // vertices and 456 indices.
    EXPECT_EQ(CallsStarting("Draw"),
              (std::vector<std::string>{"Draw tris v=2048 i=3072", "Draw tris v=2048 i=3072",
                                        "Draw tris v=304 i=456"}));
}

// An item whose texture went away fails the layer; the others are drawn.
TEST_F(FrameTest, FailedItemDoesNotStopTheLayer) {
    TextureHandle a = MakeTexture(4, 4), gone = MakeTexture(4, 4);
    ASSERT_TRUE(Engine::BeginFrame());
    Engine::ResetLayer(0);
    ASSERT_TRUE(Engine::QueueSprite(0, gone, {0, 0, 4, 4}, {0, 0, 0, 0}, 1, 1, 0, 0, 0));
    ASSERT_TRUE(Engine::QueueSprite(0, a, {8, 0, 12, 4}, {8, 8, 8, 8}, 2, 1, 0, 0, 0));
    // Deleted after queueing: the item still names the handle, and drawing finds that it leads
    // nowhere.
    ASSERT_TRUE(Engine::DeleteTexture(gone));
    device.SetRecording(true);
    // The bad item was queued ahead of the good one, so the draw below shows that the layer goes
    // on after a failure.
    EXPECT_FALSE(Engine::DrawSpriteLayer(0));
    EXPECT_EQ(CallsStarting("Draw"), (std::vector<std::string>{"Draw tris v=4 i=6"}));
}

// Renders every character as a 4 x 10 block.
class BlockTextRenderer : public SystemTextRenderer {
public:
    // Fixed measures make the result predictable: "one" is 12 by 10 pixels.
    bool Measure(const SystemFont*, const char16_t*, int32_t count, int32_t* width,
                 int32_t* height) override {
        *width = 4 * count;
        *height = 10;
        return true;
    }
    bool Render(const SystemFont*, const char16_t*, int32_t, uint32_t colour, uint32_t, int32_t width,
                int32_t height, std::vector<uint32_t>& argb) override {
        argb.assign(size_t(width) * size_t(height), 0xFF000000 | colour);
        return true;
    }
};

TEST_F(FrameTest, OverlayFallsBackToTheSystemFont) {
    BlockTextRenderer renderer;
    Engine::SetSystemTextRenderer(&renderer);
    ASSERT_TRUE(Engine::BeginFrame());
    ASSERT_TRUE(Engine::AddStatsLine(u"one"));
    device.SetRecording(true);
    ASSERT_TRUE(Engine::PresentFrame());
    // The engine was given a pointer to a local object, so it is taken back before that object
    // goes.
    Engine::SetSystemTextRenderer(nullptr);
    std::vector<std::string> blits = CallsStarting("Blit");
    // One line was added but two are drawn, the other being the overlay's own. They start 17
    // pixels apart.
    ASSERT_EQ(blits.size(), 2u);
    // A search from the end that may start no later than 0 is a test for the beginning of the
    // string; the rest of the call is left open.
    EXPECT_EQ(blits[0].rfind("Blit back (0,0)", 0), 0u) << blits[0];
    EXPECT_EQ(blits[1].rfind("Blit back (0,17)", 0), 0u) << blits[1];
    std::vector<uint32_t> pixel;
    // One pixel inside the text that starts at (0, 17), which the renderer fills with a single
    // colour.
    ASSERT_TRUE(device.ReadPixels(plat::RenderTarget::BackBuffer, {1, 18, 2, 19}, pixel));
    EXPECT_EQ(pixel[0] & 0xFFFFFF, 0xFFFFFFu);
}

// The overlay's idle figure counts from the last input, over idle times
// past what 32-bit microseconds hold (35.8 minutes).
TEST_F(FrameTest, IdleFigureCountsFromTheLastInput) {
    // Gives -1 when the figure is missing, which fails the lower bound below even for an idle time
    // of 0.
    auto idle = [] {
        const std::string text = Engine::FormatStatsOverlay(0, 0);
        const size_t at = text.rfind("Idle ");
        return at == std::string::npos ? -1 : std::stoll(text.substr(at + 5));
    };
    // The last value is 40 minutes, 2,400,000,000 microseconds, above the 2,147,483,647 a signed
    // 32-bit number can hold.
    for (const uint64_t agoMs : {0ull, 5000ull, 40ull * 60 * 1000}) {
        const uint64_t before = plat::Clock::Timestamp();
        // Timestamps are in nanoseconds and unsigned, so without this check the subtraction below
        // would wrap round to a huge time.
        if (before < agoMs * 1000000)
            continue; // the clock has not run that long
        plat::NoteInput(before - agoMs * 1000000);
        const int64_t figure = idle();
        const uint64_t tookMs = (plat::Clock::Timestamp() - before) / 1000000;
        EXPECT_GE(figure, int64_t(agoMs)) << agoMs;
        // The upper bound allows for the time the call itself took, plus one millisecond for
        // rounding.
        EXPECT_LE(figure, int64_t(agoMs + tookMs + 1)) << agoMs;
    }
    const uint64_t before = plat::Clock::Timestamp();
    Engine::NoteInput();
    EXPECT_LE(idle(), int64_t((plat::Clock::Timestamp() - before) / 1000000 + 1));
}

TEST_F(FrameTest, StatisticsLinesAtMostEight) {
    ASSERT_TRUE(Engine::BeginFrame());
    EXPECT_FALSE(Engine::AddStatsLine(u""));
    EXPECT_FALSE(Engine::AddStatsLine(nullptr));
    // The ninth line is accepted like the others, yet the count stays at 8, so the return value
    // does not tell that the limit was reached.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(Engine::AddStatsLine(u"line"));
    EXPECT_EQ(Engine::StatsLineCount(), 8);
    // A new frame starts without lines; they have to be added again each time.
    ASSERT_TRUE(Engine::BeginFrame());
    EXPECT_EQ(Engine::StatsLineCount(), 0);
}

TEST_F(FrameTest, TextStoreRefusesWhatWouldPassItsEnd) {
    std::string big(65535, 'x');
    const char* copy = nullptr;
    int32_t count = int32_t(big.size());
    EXPECT_TRUE(Engine::StoreText(&copy, big.c_str(), &count)); // rounded up to 65536
    ASSERT_NE(copy, nullptr);
    // The count is read and written, and a refusal sets it to 0 and the pointer to null, so it has
    // to be set again before the next call.
    count = 1;
    EXPECT_FALSE(Engine::StoreText(&copy, "y", &count));
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(count, 0);
    Engine::ClearTextStore();
    count = 1;
    EXPECT_TRUE(Engine::StoreText(&copy, "y", &count));
}

TEST_F(FrameTest, CursorImageLimits) {
    TextureHandle small = MakeTexture(64, 64), wide = MakeTexture(256, 32);
    // The texture must divide evenly: 64 / 4 = 16 is taken, 64 / 5 is not whole. Frames of 256 / 2
    // = 128 are too wide, while 256 / 4 = 64 pass. No columns, no rows and an unknown handle are
    // refused.
    const struct {
        TextureHandle texture;
        int32_t columns, rows;
        bool accepted;
        int32_t frameWidth;
    } cases[] = {
        {small, 4, 4, true, 16}, {small, 5, 4, false, 0}, {wide, 2, 1, false, 0}, {wide, 4, 1, true, 64},
        {small, 0, 1, false, 0}, {small, 1, 0, false, 0}, {9000, 1, 1, false, 0},
    };
    for (const auto& c : cases) {
        // Removes the cursor of the case before, so a refused image is seen to leave none.
        ASSERT_TRUE(Engine::SetCursorImage({}));
        EXPECT_EQ(Engine::SetCursorImage({c.texture, 0, 0, c.columns, c.rows, 0, 0}), c.accepted)
            << c.columns << "x" << c.rows;
        const CursorState& cursor = Engine::State().cursor;
        EXPECT_EQ(cursor.texture, c.accepted ? c.texture : 0u);
        EXPECT_EQ(cursor.frameWidth, c.frameWidth);
    }
    ASSERT_TRUE(Engine::SetCursorImage({small, 0, 0, 4, 4, 0, 0}));
    // Frames run along the rows: with four columns, frame 5 is in column 1 and row 1, so it starts
    // at 16, 16.
    EXPECT_EQ(Engine::State().cursor.frames[5], (EngineRect{16, 16, 32, 32}));
}

TEST_F(FrameTest, CursorIsClippedToTheScreen) {
    TextureHandle c = MakeTexture(16, 16);
    ASSERT_TRUE(Engine::SetCursorImage({c, 2, 3, 1, 1, 0, 0}));
    device.SetRecording(true);
    // The picture is placed at the mouse less the hot spot: 1020 - 2 = 1018 and 10 - 3 = 7. Of its
    // 16 columns 1024 - 1018 = 6 fit on the screen.
    Engine::SetMousePosition(1020, 10);
    EXPECT_TRUE(Engine::DrawCursor());
    const std::string id = std::to_string(Engine::TextureSurface(c)->deviceTexture);
    EXPECT_EQ(CallsStarting("Blit"),
              (std::vector<std::string>{"Blit back (1018,7) <- tex " + id + " (0,0,6,16)"}));
    device.ClearCalls();
    // Wholly off the screen is no failure: the call succeeds without a blit.
    Engine::SetMousePosition(-100, 10);
    EXPECT_TRUE(Engine::DrawCursor());
    EXPECT_TRUE(CallsStarting("Blit").empty());
}

TEST_F(FrameTest, GammaCorrectsBadValuesAndBuildsTheRamp) {
    // Zero and negative values are replaced by 1, and GetGamma gives back the corrected numbers.
    ASSERT_TRUE(Engine::SetGamma(0.0f, -1.0f, 2.0f));
    float r, g, b;
    ASSERT_TRUE(Engine::GetGamma(&r, &g, &b));
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(b, 2.0f);
    EXPECT_EQ(device.Gamma().red[128], 32896); // identity: 128 * 257
    // The exponent is 1 / gamma, so 2 brightens: 0.50098 * 65535 = 32831.7, rounded up.
    EXPECT_EQ(device.Gamma().blue[64], 32832); // sqrt(64 / 255) * 65535
    EXPECT_EQ(device.Gamma().blue[255], 65535);
}

TEST_F(FrameTest, ReleaseTwiceAndLeakedSurfaces) {
    Surface* leaked = nullptr;
    // Never released here, so that ReleaseEngine has one surface left over to free and report.
    ASSERT_EQ(Engine::CreateSurface(Engine::InitSurfaceDesc(8, 8, kSurfaceSystemMemory, kFormat565), &leaked),
              0);
    MakeTexture(4, 4); // textures are freed with the table, not leaks
    Engine::ReleaseEngine();
    EXPECT_EQ(messages, (std::vector<std::string>{"Engine: Released additional Surfaces!"}));
    EXPECT_TRUE(Engine::State().memory.IsZero());
    messages.clear();
    // A second release finds nothing to do and must not repeat the message.
    Engine::ReleaseEngine();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Engine::CheckModeChange(), 2);
}

TEST_F(FrameTest, PrimitivesAndMeshBounds) {
    ASSERT_TRUE(Engine::BeginFrame());
    device.SetRecording(true);
    EXPECT_TRUE(Engine::DrawRect(0xFF00FF00, {10, 10, 50, 50}, 0));
    EXPECT_TRUE(Engine::DrawRect(0xFF00FF00, {10, 10, 50, 50}, 2));
    EXPECT_TRUE(Engine::DrawRect(0xFF00FF00, {2000, 10, 2050, 50}, 2));
    // Width 0 fills the rectangle with a strip of four corners. Width 2 draws a frame from 8
    // vertices, with 4 sides * 2 triangles * 3 = 24 indices. The third rectangle starts at x =
    // 2000, past the screen, and sends nothing while still succeeding.
    EXPECT_EQ(CallsStarting("Draw"), (std::vector<std::string>{"Draw strip v=4 i=0", "Draw tris v=8 i=24"}));
    EngineVertex v[1] = {};
    EXPECT_FALSE(Engine::DrawMesh(v, 0, 0));
    // The array has one vertex, so a count above the limit has to be refused before the vertices
    // are read.
    EXPECT_FALSE(Engine::DrawMesh(v, 2049, 0));
    EXPECT_FALSE(Engine::DrawLine(0xFFFFFFFF, 0, 0, 10, 10, 0));
}

TEST_F(FrameTest, CulledQuadsChooseTheirConfigurations) {
    TextureHandle a = MakeTexture(8, 8), mask = MakeTexture(8, 8);
    ASSERT_TRUE(Engine::BeginFrame());
    device.SetRecording(true);
    EXPECT_TRUE(Engine::DrawQuad(a, mask, 0xFFFFFFFF, {0, 0, 8, 8}, 1, 1));
    // Coordinates up to 2 run past the texture's edge, so this quad has to go out with wrap=1; its
    // grey colour asks for tint=1.
    const PointF uv[4] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    EXPECT_TRUE(Engine::DrawQuadUV(a, 0, 0xFF808080, {0, 0, 8, 8}, uv, 0, 2));
    EXPECT_TRUE(Engine::DrawQuad(a, 0, 0xFFFFFFFF, {-20, 0, -10, 8}, 0, 1)); // outside: nothing drawn
    EXPECT_FALSE(Engine::DrawQuad(9000, 0, 0xFFFFFFFF, {0, 0, 8, 8}, 0, 1));
    // Quads may still be waiting to be joined into a batch, and this sends them before the calls
    // are compared.
    Engine::FlushQuads();
    EXPECT_EQ(CallsStarting("ApplyState"),
              (std::vector<std::string>{"ApplyState blend=1(2,3) at=0(7,0) lin=1 mode=2 tint=0 wrap=0",
                                        "ApplyState blend=1(1,3) at=0(7,0) lin=0 mode=1 tint=1 wrap=1"}));
    EXPECT_EQ(CallsStarting("Draw"), (std::vector<std::string>{"Draw tris v=4 i=6", "Draw tris v=4 i=6"}));
}

// The five blend modes are the only ones there are configurations for: a
// draw asking for another (a caller's own mode number passed by mistake)
// is refused and reported, whether queued or drawn at once, and nothing of
// it reaches the layer or the device.
TEST_F(FrameTest, UnknownBlendModesAreRefusedAndReported) {
    TextureHandle t = MakeTexture(8, 8);
    ASSERT_TRUE(Engine::BeginFrame());
    Engine::ResetLayer(0);
    device.SetRecording(true);
    const EngineRect r{0, 0, 8, 8};
    // Runs the same mode through seven ways to draw. The results go into a list and are not joined
    // with &&, so a refusal does not keep the later calls from running.
    const auto draws = [&](int32_t blend) {
        return std::vector<bool>{
            Engine::QueueSprite(0, t, r, r, 1, blend, 0, 0, 0),
            Engine::QueueSpriteTinted(0, t, 0xFF808080, r, r, 1, blend, 0, 0, 0),
            Engine::QueueTexturedRect(0, t, r, 0xFFFFFFFF, blend, 0),
            Engine::QueueTexturedQuad(0, t, r, r, 0xFFFFFFFF, 0, blend, 0),
            Engine::QueueRotatedRect(0, t, 0, r, 10.0f, blend, 0),
            Engine::DrawQuad(t, 0, 0xFFFFFFFF, r, 0, blend),
            Engine::DrawSpriteNow(t, r, blend, 0),
        };
    };
    // Valid modes are 0 to 4, so -1 and 5 lie just outside on either side.
    for (int32_t blend : {-1, 5, 16, 20}) {
        CapturedErrors().clear();
        EXPECT_EQ(draws(blend), std::vector<bool>(7, false)) << "blend " << blend;
        // Seven reports for seven calls: a refusal is reported once, not again on its way up.
        EXPECT_EQ(CapturedErrors().size(), 7u) << "blend " << blend;
        for (const auto& [result, line] : CapturedErrors())
            EXPECT_EQ(result, EngineResult::kInvalidArg) << "blend " << blend << " line " << line;
    }
    const DrawLayer& layer = *Engine::Layer(0);
    EXPECT_TRUE(layer.items.empty() && layer.rects.empty() && layer.quads.empty() && layer.rotated.empty());
    EXPECT_TRUE(CallsStarting("Draw").empty());
    // Comes after the checks for an empty layer, because these calls succeed and fill it.
    for (int32_t blend = 0; blend < Engine::kBlendModeCount; ++blend) {
        CapturedErrors().clear();
        EXPECT_EQ(draws(blend), std::vector<bool>(7, true)) << "blend " << blend;
        EXPECT_TRUE(CapturedErrors().empty()) << "blend " << blend;
    }
}

TEST_F(FrameTest, PickFindsTheFrontOpaqueSprite) {
    // Left half opaque, right half transparent.
    TextureHandle t = MakeTexture(8, 8, [](int32_t x, int32_t) { return x < 4 ? 0xFF102030u : 0x00102030u; });
    // The 8-pixel texture is drawn at 16, so two screen pixels share a texel. At x = 10 this
    // sprite shows texel 5, which is transparent, and the next shows (10 - 8) / 2 = 1, which is
    // opaque. The number after the rectangles is what PickItemAt returns.
    ASSERT_TRUE(Engine::QueueSprite(0, t, {0, 0, 16, 16}, {0, 0, 1, 1}, 11, 1, 0, 0, 0));
    ASSERT_TRUE(Engine::QueueSprite(0, t, {8, 0, 24, 16}, {0, 0, 1, 1}, 22, 1, 0, 0, 0));
    ASSERT_TRUE(Engine::SortLayer(0));
    // (10, 4) lies on the opaque half of the sprite at 8 and the transparent
    // half of the one at 0.
    EXPECT_EQ(Engine::PickItemAt(0, {10, 4}), 22u);
    EXPECT_EQ(Engine::PickItemAt(0, {2, 4}), 11u);
    // Past the first sprite, and on texel (20 - 8) / 2 = 6 of the second, which is transparent, so
    // the answer is 0 for no item.
    EXPECT_EQ(Engine::PickItemAt(0, {20, 4}), 0u);
    EXPECT_EQ(Engine::PickItemAt(16, {2, 4}), 0u);
}

TEST_F(FrameTest, FramesCutFromOutlinesAndComposed) {
    // A 12 x 6 picture with two 3 x 3 frames outlined in magenta.
    const int32_t w = 12, h = 6;
    std::vector<uint32_t> picture(w * h, 0xFF000000);
    // Draws a 5 x 5 ring, which leaves 3 x 3 pixels for the frame.
    auto outline = [&](int32_t x0, int32_t y0, uint32_t inside) {
        for (int32_t y = y0; y < y0 + 5; ++y)
            for (int32_t x = x0; x < x0 + 5; ++x)
                picture[size_t(y * w + x)] =
                    (x == x0 || y == y0 || x == x0 + 4 || y == y0 + 4) ? 0xFFFF00FF : inside;
    };
    outline(0, 0, 0xFF111111);
    outline(6, 0, 0xFF222222);
    // The search gets a copy, so the picture keeps its outlines for the caching below.
    std::vector<uint32_t> scan = picture;
    // Right and bottom are exclusive: the ring from 0 to 4 encloses 1 to 3, given as 1 and 4. The
    // second ring starts at 6, hence 7 and 10.
    EXPECT_EQ(Engine::FindOutlinedFrames(scan, w, h), (std::vector<EngineRect>{{1, 1, 4, 4}, {7, 1, 10, 4}}));
    TextureHandle t = MakeTexture(w, h, [&](int32_t x, int32_t y) { return picture[size_t(y * w + x)]; });
    ASSERT_TRUE(Engine::CacheTextureFrames(t, picture.data(), w, h));
    outline(0, 0, 0xFF333333);
    outline(6, 0, 0xFF444444);
    // A second call for the same texture adds a group and does not replace the first: group 0
    // holds the colours 11 and 22, group 1 holds 33 and 44.
    ASSERT_TRUE(Engine::CacheTextureFrames(t, picture.data(), w, h));
    // A pair is a group and a frame for one place in the texture: the first place takes frame 0 of
    // group 1, the second takes frame 1 of group 0.
    const uint8_t pairs[] = {1, 0, 0, 1};
    ASSERT_TRUE(Engine::ComposeTextureFrames(t, pairs, 2));
    uint32_t c = 0;
    // Both rectangles are the same, so the point is not scaled; (2, 2) is the middle of the first
    // frame and (8, 2) of the second.
    Engine::ReadTexturePixel(t, {0, 0, w, h}, 2, 2, {0, 0, w, h}, &c);
    EXPECT_EQ(c, 0xFF333333u);
    Engine::ReadTexturePixel(t, {0, 0, w, h}, 8, 2, {0, 0, w, h}, &c);
    EXPECT_EQ(c, 0xFF222222u);
    // Two groups of two frames exist, so 2 is the first number past the end in both.
    const uint8_t badGroup[] = {2, 0}, badFrame[] = {0, 2};
    CapturedErrors().clear();
    EXPECT_FALSE(Engine::ComposeTextureFrames(t, badGroup, 1));
    EXPECT_FALSE(Engine::ComposeTextureFrames(t, badFrame, 1));
    EXPECT_FALSE(Engine::ComposeTextureFrames(t, pairs, 0));
    EXPECT_FALSE(Engine::ComposeTextureFrames(9000, pairs, 1));
    ASSERT_EQ(CapturedErrors().size(), 4u);
    // The second value tells which check refused, in the order of the calls above. These numbers
    // have to change together with the ones the engine reports.
    EXPECT_EQ(CapturedErrors()[0].second, 12290);
    EXPECT_EQ(CapturedErrors()[1].second, 12300);
    EXPECT_EQ(CapturedErrors()[2].second, 12269);
    EXPECT_EQ(CapturedErrors()[3].second, 12229);
}

} // namespace
