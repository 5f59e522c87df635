/*
 * Checks the engine's core behaviour, from error texts and start-up to surfaces, blit clipping,
 * scrolling, quad geometry and terrain tiles, against a null render device that draws nothing on a
 * real screen. Most checks run a table of inputs through one engine call and compare exact
 * results. Tests built on the fixture work with an engine and device supplied by its base, while
 * the plain ones call functions directly. Both kinds reach the one global Engine::State(), so a
 * test that changes the device caps or a stage record puts it back before it ends.
 */
#include "engine/engine_error.h"
#include "engine/engine_result.h"
#include "engine/quad_draw.h"
#include "engine/quad_geometry.h"
#include "engine/screen.h"
#include "engine/surfaces.h"
#include "platform/clock.h"
#include "tests/engine/null_engine.h"
#include "tests/files/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <thread>

namespace {

TEST(ErrorName, KnownCodesAliasesAndUnknown) {
    // Codes 0 and 1 are not failures the table knows, and Display(6) shows that the neighbour of a
    // known code, Display(5), does not borrow its name. Names are compared as text, so any change
    // of spelling breaks this test.
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {
        {0, "Unknown Error"},
        {1, "Unknown Error"},
        {EngineResult::kFail, "DDERR_GENERIC"},
        {EngineResult::kNoInterface, "E_NOINTERFACE"},
        {EngineResult::kInvalidArg, "DDERR_INVALIDPARAMS"},
        {EngineResult::kNotInitialized, "DDERR_NOTINITIALIZED"},
        {EngineResult::kSurfaceLost, "DDERR_SURFACELOST"},
        {EngineResult::kWrongMode, "DDERR_WRONGMODE"},
        {EngineResult::Display(2048), "D3DERR_INVALIDVERTEXFORMAT"},
        {EngineResult::Display(2102), "D3DERR_NOTINBEGINSTATEBLOCK"},
        {EngineResult::Display(5), "DDERR_ALREADYINITIALIZED"},
        {EngineResult::Display(6), "Unknown Error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Engine::ErrorName(c.code), c.name) << c.code;
}

TEST(ErrorReport, Format) {
    // The code is printed as a signed decimal: 0x887601C2 becomes -2005532222. The time string
    // brings its own line break, as ctime text does, so the formatter must not add a second one
    // after it.
    EXPECT_EQ(Engine::FormatEngineError(EngineResult::kSurfaceLost, 4582, "Mon Jan  1 00:00:00 2001\n"),
              "Engine Version: Thu Aug 12 10:43:43 2004\nMon Jan  1 00:00:00 2001\nError: -2005532222 "
              "DDERR_SURFACELOST Line: 4582\n");
}

// Timestamps are nanoseconds; microseconds between them stay exact past
// the 36 minutes a 32-bit count would hold.
TEST(EngineTime, ElapsedMicrosecondsDoNotWrap) {
    double factor = 0;
    Engine::CalibrateTimer(&factor);
    // 1500 - 500 is 1000 nanoseconds, which is 1 microsecond. The later time comes first in the
    // argument list.
    EXPECT_EQ(Engine::ElapsedTime(1500, 500), 1);
    // The ull suffix makes the whole product 64-bit; 3.6 million million would overflow an int.
    const uint64_t hour = 3600ull * 1000 * 1000 * 1000;
    // The result, 3,600,000,000, is above the signed 32-bit limit of 2,147,483,647, so a narrower
    // count anywhere on the way would show here.
    EXPECT_EQ(Engine::ElapsedTime(hour + 7000, 7000), int64_t(3600) * 1000 * 1000);
    // Times in the wrong order give a negative span, not a huge unsigned one: 0 - 2000 nanoseconds
    // is -2 microseconds.
    EXPECT_EQ(Engine::ElapsedTime(0, 2000), -2);
}

// The temporary folder is shared with other programs: files there that
// look like old texture swap files are not the engine's to delete.
TEST(EngineStart, LeavesTheTemporaryFolderAlone) {
    ScratchFolder temp;
    temp.Write("SB2A1.TMP", "another program's");
    temp.Write("sb2b2.tmp", "another program's");
    const char* previous = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer that getenv returned. That
    // pointer is used afterwards just to tell an unset variable from an empty one, which the copy
    // cannot do.
    const std::string kept = previous ? previous : "";
    ::setenv("TMPDIR", temp.Path().c_str(), 1);
    plat::NullRenderDevice device;
    // The outcome is kept and checked further down. Asserting here would leave the test early,
    // with TMPDIR still pointing at the scratch folder for the tests that follow.
    const bool started = Engine::EngineInit(&device, {}, DisplayMode{1024, 768, 16, 60, 0});
    Engine::ReleaseEngine();
    if (previous)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_TRUE(started);
    // Checked after both start and release, so a clean-up at either end would be noticed. The two
    // names differ in case, which covers a match that ignores case as well.
    EXPECT_TRUE(std::filesystem::exists(temp / "SB2A1.TMP"));
    EXPECT_TRUE(std::filesystem::exists(temp / "sb2b2.tmp"));
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own, since TEST_F
// takes the suite name from the class.
class EngineCoreTest : public NullEngineTest {};

TEST_F(EngineCoreTest, LostSurfaceWithoutSurfaceIsReportedLikeAnyOther) {
    EXPECT_FALSE(Engine::CheckResult(EngineResult::kSurfaceLost, 77, nullptr));
    ASSERT_EQ(CapturedErrors().size(), 1u);
    EXPECT_EQ(CapturedErrors()[0], std::make_pair(EngineResult::kSurfaceLost, 77));
    // Emptied so that the last check sees just what the second call adds.
    CapturedErrors().clear();
    // A surface that restores and reloads reports nothing, and still fails.
    EXPECT_FALSE(
        Engine::CheckResult(EngineResult::kSurfaceLost, 78, Engine::TextureSurface(MakeTexture(4, 4))));
    EXPECT_TRUE(CapturedErrors().empty());
}

TEST_F(EngineCoreTest, FreedHandleComesBackFirstAndBadHandlesAreRefused) {
    TextureHandle a = MakeTexture(4, 4), b = MakeTexture(4, 4);
    // Handles count up from 1, because 0 is what a failed store returns.
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_TRUE(Engine::DeleteTexture(a));
    EXPECT_FALSE(Engine::DeleteTexture(a));
    // The freed handle 1 is given out again before the unused 3. Code that keeps a handle after
    // deleting it may therefore find another texture behind it.
    EXPECT_EQ(MakeTexture(4, 4), a);
    // Handles 1 and 2 are live at this point, so 3 stands for a number not yet given out, 0 for no
    // texture, and the rest for large values.
    for (TextureHandle bad : {0u, 3u, 8192u, 9000u}) {
        EXPECT_FALSE(Engine::IsValidTexture(bad)) << bad;
        EXPECT_FALSE(Engine::DeleteTexture(bad)) << bad;
        Engine::TextureLockInfo info;
        EXPECT_FALSE(Engine::LockTexture(bad, &info)) << bad;
        // A refused lock leaves the pixel pointer null, so a caller can test the pointer as well
        // as the return value.
        EXPECT_EQ(info.pixels, nullptr);
    }
}

TEST_F(EngineCoreTest, FullTableReleasesTheSurfaceAndGivesZero) {
    // Starts at 1 because slot 0 holds no texture: a table of kTextureTableSize entries takes one
    // fewer.
    for (uint32_t i = 1; i < kTextureTableSize; ++i)
        ASSERT_NE(MakeTexture(1, 1), 0u) << i;
    // Read once the table is full but before the extra surface exists, so that surface must be
    // both counted and uncounted for the final comparison to hold.
    const int32_t before = Engine::State().memory.textureCount;
    Surface* s = nullptr;
    ASSERT_EQ(Engine::CreateSurface(Engine::InitSurfaceDesc(1, 1, kSurfaceTexture, kFormat8888), &s), 0);
    // On failure the call releases the surface it was handed. The test must not release s again or
    // use it afterwards.
    EXPECT_EQ(Engine::StoreTextureHandle(s), 0u);
    EXPECT_EQ(Engine::State().memory.textureCount, before);
}

TEST_F(EngineCoreTest, TextureSizesFollowTheDeviceCaps) {
    DeviceCaps& caps = Engine::State().caps;
    // A full copy, since caps refers to the engine's live state and the loop overwrites three of
    // its flags.
    const DeviceCaps saved = caps;
    const struct {
        bool pow2, square, nonPow2;
        int32_t w, h;
    } cases[] = {
        {true, true, false, 128, 128}, {true, false, false, 128, 32},  {false, true, true, 100, 100},
        {false, false, true, 100, 30}, {false, false, false, 128, 32},
    };
    // The request is 100 x 30 each time. Rounding to powers of two gives 128 x 32, and a
    // square-only device then takes the larger side, 128 x 128. The last row has no power-of-two
    // flag but no support for other sizes either, so it is rounded too.
    for (const auto& c : cases) {
        caps.texturePow2 = c.pow2, caps.textureSquareOnly = c.square,
        caps.textureNonPow2Conditional = c.nonPow2;
        SurfaceDesc d = Engine::InitSurfaceDesc(100, 30, kSurfaceTexture, kFormat4444);
        EXPECT_EQ(d.width, c.w);
        EXPECT_EQ(d.height, c.h);
    }
    // The loop uses EXPECT and not ASSERT, so a failed row still reaches this line and the caps
    // are restored.
    caps = saved;
    SurfaceDesc plain = Engine::InitSurfaceDesc(100, 30, kSurfaceSystemMemory, kFormat565);
    EXPECT_EQ(plain.width, 100);
}

TEST_F(EngineCoreTest, MemoryCountersFollowCreationAndRelease) {
    const SurfaceMemory before = Engine::State().memory;
    Surface* tex = nullptr;
    Surface* sys = nullptr;
    ASSERT_EQ(Engine::CreateSurface(Engine::InitSurfaceDesc(16, 16, kSurfaceTexture, kFormat4444), &tex), 0);
    ASSERT_EQ(Engine::CreateSurface(Engine::InitSurfaceDesc(10, 10, kSurfaceSystemMemory, kFormat565), &sys),
              0);
    // A reference to the live counters, unlike the copy in before, so each later check sees the
    // current values.
    const SurfaceMemory& m = Engine::State().memory;
    // Both formats used here take two bytes a pixel: 16 x 16 gives 512 bytes of texture memory and
    // 10 x 10 gives 200 of system memory.
    EXPECT_EQ(m.textureBytes - before.textureBytes, 16 * 16 * 2);
    EXPECT_EQ(m.count4444 - before.count4444, 1);
    EXPECT_EQ(m.systemBytes - before.systemBytes, 10 * 10 * 2);
    Engine::AddSurfaceRef(tex);
    // The format counter follows references, not distinct surfaces: a second reference to the same
    // texture raises it to 2, and it takes two releases to bring it back.
    EXPECT_EQ(m.count4444 - before.count4444, 2);
    Engine::ReleaseSurface(tex);
    Engine::ReleaseSurface(tex);
    // Releases through the pointer's address and sets the pointer to null, so the field cannot be
    // used after its surface is gone.
    Engine::ReleaseSurfaceField(&sys);
    EXPECT_EQ(sys, nullptr);
    // Comparing the whole structure covers each counter in it, including those not checked one by
    // one above.
    EXPECT_TRUE(std::memcmp(&m, &before, sizeof m) == 0);
}

TEST_F(EngineCoreTest, ColourConversionsOfThe16BitFormats) {
    const struct {
        int32_t format;
        uint32_t argb, native, back;
    } cases[] = {
        {kFormat565, 0xFFFF8040, 0xFC08, 0xFFF88040},      {kFormat4444, 0x80FF8040, 0x8F84, 0x80F08040},
        {kFormat1555, 0x80FF8040, 0xFE08, 0x80F88040},     {kFormat555, 0x12FF8040, 0x7E08, 0xFFF88040},
        {kFormat8888, 0x12345678, 0x12345678, 0x12345678},
    };
    // For 565, FF, 80 and 40 shrink to 1F, 20 and 08, packed as FC08. Going back, the lost low
    // bits become zeros, so FF returns as F8. Formats without alpha return FF for it, while the
    // single bit of 1555 returns as 80.
    for (const auto& c : cases) {
        EXPECT_EQ(Engine::ConvertColour(c.argb, c.format), c.native) << c.format;
        EXPECT_EQ(Engine::FromNativeColour(c.native, c.format), c.back) << c.format;
    }
}

TEST_F(EngineCoreTest, ReadTexturePixelMapsThePointAndKeysTheColour) {
    TextureHandle h =
        MakeTexture(4, 2, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x + 10 * y); });
    uint32_t c = 0;
    // An 8 x 4 target over the 4 x 2 image: (5, 3) reads texel (2, 1).
    EXPECT_TRUE(Engine::ReadTexturePixel(h, {0, 0, 8, 4}, 5, 3, {0, 0, 4, 2}, &c));
    // The point is scaled by 4/8 across and 2/4 down, so x = 5 gives 2 and y = 3 gives 1. That
    // texel holds 2 + 10 x 1 = 12, or 0C.
    EXPECT_EQ(c, 0xFF00000Cu);
    // The right edge is exclusive: x = 8 is already outside an 8-wide target. The call fails and
    // also sets the colour to 0.
    EXPECT_FALSE(Engine::ReadTexturePixel(h, {0, 0, 8, 4}, 8, 0, {0, 0, 4, 2}, &c));
    EXPECT_EQ(c, 0u);
    Surface* s = Engine::TextureSurface(h);
    s->hasColourKey = true;
    s->colourKey = 0xFF00000C;
    EXPECT_TRUE(Engine::ReadTexturePixel(h, {0, 0, 4, 2}, 2, 1, {0, 0, 4, 2}, &c));
    // A texel equal to the colour key is still a successful read; its alpha is cleared and its
    // colour bits stay.
    EXPECT_EQ(c, 0x0000000Cu);
    EXPECT_TRUE(Engine::ReadTexturePixel(h, {0, 0, 4, 2}, 1, 1, {0, 0, 4, 2}, &c));
    EXPECT_EQ(c, 0xFF00000Bu);
}

TEST_F(EngineCoreTest, ClipRectangleIsCutToTheScreen) {
    const struct {
        EngineRect in, out;
    } cases[] = {
        {{-10, -10, 5000, 5000}, {0, 0, 1024, 768}},
        {{2000, 10, 2100, 20}, {1023, 10, 1024, 20}},
        {{10, 20, 5, 30}, {10, 20, 10, 30}},
        {{100, 100, 200, 150}, {100, 100, 200, 150}},
    };
    // A rectangle wholly to the right of the screen shrinks to the last column, 1023 to 1024, and
    // does not become empty. One whose right lies before its left has its right raised to match,
    // giving zero width.
    for (const auto& c : cases) {
        EXPECT_TRUE(Engine::SetClipRect(&c.in));
        EXPECT_EQ(Engine::State().clip, c.out);
    }
    // Null means the full screen. The last row left a smaller clip behind, so this reset is a real
    // change, and it must reach the device as well as the engine's record.
    EXPECT_TRUE(Engine::SetClipRect(nullptr));
    EXPECT_EQ(Engine::State().clip, (EngineRect{0, 0, 1024, 768}));
    EXPECT_EQ(device.Clip(), (plat::DeviceRect{0, 0, 1024, 768}));
}

TEST_F(EngineCoreTest, ClipToScreenCutsBlits) {
    const struct {
        PointI32 at;
        EngineRect source;
        bool visible;
        PointI32 atOut;
        EngineRect sourceOut;
    } cases[] = {
        {{-5, 10}, {0, 0, 20, 20}, true, {0, 10}, {5, 0, 20, 20}},
        {{1014, 760}, {0, 0, 20, 20}, true, {1014, 760}, {0, 0, 10, 8}},
        {{-20, 0}, {0, 0, 20, 20}, false, {}, {}},
        {{1024, 0}, {0, 0, 20, 20}, false, {}, {}},
        {{0, 0}, {0, 0, 0, 20}, false, {}, {}},
    };
    // At x = -5 the position moves to 0 and the source's left edge moves in by the same 5. At
    // (1014, 760) a 20 x 20 blit overruns by 10 and 12, leaving 10 x 8. A blit that merely touches
    // an edge, at -20 or 1024, is not visible.
    for (const auto& c : cases) {
        // ClipToScreen changes both arguments in place, so it works on copies of the constant
        // table. When it returns false their contents are not checked.
        PointI32 at = c.at;
        EngineRect s = c.source;
        ASSERT_EQ(Engine::ClipToScreen(at, s), c.visible);
        if (c.visible) {
            EXPECT_EQ(at, c.atOut);
            EXPECT_EQ(s, c.sourceOut);
        }
    }
}

TEST_F(EngineCoreTest, ScrollMovesTheKeptPictureAndClearsTheStrips) {
    device.Fill(plat::RenderTarget::Spare, {0, 0, 1024, 768}, 0xFF0000FF);
    device.Fill(plat::RenderTarget::Spare, {100, 100, 110, 110}, 0xFFFF0000);
    // Recording starts after the two set-up fills, so the call list holds just what the scroll
    // itself does.
    device.SetRecording(true);
    ASSERT_TRUE(Engine::ScrollScreen(16, -8));
    // Scrolling by (16, -8) moves the picture right and up, baring 16 columns on the left and 8
    // rows at the bottom. The second strip starts at x = 16, so the corner is not filled twice.
    EXPECT_EQ(CallsStarting("Fill"), (std::vector<std::string>{"Fill back (0,0,16,768) FF000000",
                                                               "Fill back (16,760,1024,768) FF000000"}));
    EXPECT_TRUE(Engine::State().targetCleared);
    // The mark moved with the view in the back buffer and in the kept
    // picture, which the next frame copies from.
    const auto pixel = [&](plat::RenderTarget target, int32_t x, int32_t y) {
        std::vector<uint32_t> px;
        EXPECT_TRUE(device.ReadPixels(target, {x, y, x + 1, y + 1}, px));
        // A failed read gives 0, which matches none of the colours expected below.
        return px.empty() ? 0u : px[0];
    };
    for (plat::RenderTarget target : {plat::RenderTarget::BackBuffer, plat::RenderTarget::Spare}) {
        // The mark at 100 to 110 moves to 116 to 126 across and 92 to 102 down. Its first and last
        // pixels are tested, then one pixel just outside on the left and one just below.
        EXPECT_EQ(pixel(target, 116, 92), 0xFFFF0000u);
        EXPECT_EQ(pixel(target, 125, 101), 0xFFFF0000u);
        EXPECT_EQ(pixel(target, 115, 92), 0xFF0000FFu);
        EXPECT_EQ(pixel(target, 116, 102), 0xFF0000FFu);
    }
    EXPECT_EQ(pixel(plat::RenderTarget::BackBuffer, 15, 300), 0xFF000000u);
    EXPECT_EQ(pixel(plat::RenderTarget::BackBuffer, 500, 760), 0xFF000000u);
    EXPECT_EQ(pixel(plat::RenderTarget::BackBuffer, 500, 759), 0xFF0000FFu);
    device.ClearCalls();
    // A scroll by nothing succeeds and bares no strip, so no fill is issued.
    ASSERT_TRUE(Engine::ScrollScreen(0, 0));
    EXPECT_TRUE(CallsStarting("Fill").empty());
}

TEST(QuadGeometry, OrientationSixMirrorsLeftToRight) {
    EngineState& s = Engine::State();
    // With the stage record zeroed, the coordinates come out as exactly 0 and 1, which is why
    // plain equality works below.
    s.stageRecord[0] = {};
    EngineVertex q[4] = {};
    Engine::QuadFromRect(q, {0, 0, 10, 10});
    Engine::SetOrientedUV(q, 0, 6);
    EXPECT_EQ(q[1].u1, 0.0f); // the texture's top-left corner on the top-right vertex
    EXPECT_EQ(q[1].v1, 0.0f);
    EXPECT_EQ(q[0].u1, 1.0f);
    EXPECT_EQ(q[3].u1, 0.0f);
    EXPECT_EQ(q[3].v1, 1.0f);
}

TEST(QuadGeometry, InterpolatePoint) {
    // Zero steps would mean dividing by zero; the pair of -666 marks that there is no answer.
    EXPECT_EQ(Engine::InterpolatePoint({0, 0}, {10, 20}, 0, 1), (PointI32{-666, -666}));
    // The last argument counts the steps still to go: 1 of 4 left is three quarters of the way,
    // and 7.5 comes out as 8. With 4 of 4 left, the result is the starting point.
    EXPECT_EQ(Engine::InterpolatePoint({0, 0}, {10, 20}, 4, 1), (PointI32{8, 15}));
    EXPECT_EQ(Engine::InterpolatePoint({0, 0}, {10, 20}, 4, 4), (PointI32{0, 0}));
}

TEST(QuadGeometry, SourceRectangleSitsOneTexelInside) {
    EngineState& s = Engine::State();
    s.stageRecord[0] = {64, 32, 1 / 64.f, 1 / 32.f, 1.f, 1.f, 0.5f / 64, 0.5f / 32, kFormat8888, 0};
    EngineVertex q[4] = {};
    // The left edge 8 moves in to 9 and the right edge 16 to 15, out of 64 texels; the bottom goes
    // from 32 to 31 out of 32.
    Engine::SetUVFromSourceRect(q, 0, {8, 0, 16, 32});
    EXPECT_FLOAT_EQ(q[0].u1, 9.0f / 64);
    EXPECT_FLOAT_EQ(q[1].u1, 15.0f / 64);
    EXPECT_FLOAT_EQ(q[2].v1, 31.0f / 32);
    // Cleared again because the record belongs to the global engine state that other tests read.
    s.stageRecord[0] = {};
}

// A quad cut to the pixels of a rectangle covers each point it covered in
// those pixels once, with the texture point it had there, and none
// elsewhere: an overlay diamond (its texture spanning it) against
// rectangles within it, across its edges, around it, beside it and empty.
TEST(QuadGeometry, QuadCutToPixelsCoversThoseInsideOnce) {
    const PointF corners[4] = {{40, 0}, {80, 20}, {0, 20}, {40, 40}};
    const PointF uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    EngineVertex quad[4];
    Engine::QuadFromPoints(quad, corners);
    Engine::SetUVFromPoints(quad, uv);
    Engine::SetColour(quad, 0x40000000u);
    // The quad's two triangles share the edge between vertices 1 and 2. Listing the second as 3,
    // 2, 1 gives it the same winding as the first.
    const EngineVertex halves[2][3] = {{quad[0], quad[1], quad[2]}, {quad[3], quad[2], quad[1]}};
    // The barycentric weights of (x, y) in a triangle; all positive inside.
    const auto weights = [](const EngineVertex* t, float x, float y) {
        // Twice the signed area of the triangle. Dividing by it cancels the sign, so the weights
        // hold for either winding.
        const float d = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
        const float b = ((x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (y - t[0].y)) / d;
        const float c = ((t[1].x - t[0].x) * (y - t[0].y) - (x - t[0].x) * (t[1].y - t[0].y)) / d;
        return std::array<float, 3>{1 - b - c, b, c};
    };
    // A margin above zero shrinks the triangle and one below zero widens it, which lets the loop
    // below pick out the band along an edge.
    const auto inside = [](const std::array<float, 3>& w, float margin) {
        return w[0] > margin && w[1] > margin && w[2] > margin;
    };
    struct Case {
        const char* what;
        EngineRect r;
    };
    const Case cases[] = {{"inside", {30, 10, 50, 30}},        {"across the left edge", {-5, 15, 12, 25}},
                          {"across the top", {30, -5, 50, 6}}, {"around it", {-10, -10, 100, 60}},
                          {"beside it", {90, 0, 120, 40}},     {"empty", {30, 10, 30, 30}},
                          {"one pixel", {40, 20, 41, 21}}};
    for (const Case& c : cases) {
        EngineVertex cut[4 * Engine::kClippedQuadTriangles];
        const int32_t count = Engine::ClipQuadToPixels(quad, c.r, cut);
        // Each triangle takes four vertex slots, like a quad, and the colour must be set in the
        // fourth as well.
        for (int32_t k = 0; k < 4 * count; ++k)
            EXPECT_EQ(cut[k].color, 0x40000000u) << c.what;
        // A point in each pixel, off the lines through the pixel centres.
        for (int32_t y = -12; y < 62; ++y)
            for (int32_t x = -12; x < 122; ++x) {
                const float px = float(x) + 0.3f, py = float(y) + 0.41f;
                // Points close to the quad's edges are the rasteriser's to share.
                const auto inQuad = [&](float margin) {
                    return inside(weights(halves[0], px, py), margin) ||
                           inside(weights(halves[1], px, py), margin);
                };
                // Inside the widened quad but not the shrunken one means within the edge band,
                // where rounding could decide either way.
                if (inQuad(-1e-3f) && !inQuad(1e-3f))
                    continue;
                const bool wanted =
                    inQuad(1e-3f) && x >= c.r.left && x < c.r.right && y >= c.r.top && y < c.r.bottom;
                int32_t covered = 0;
                // The triangles are counted without stopping at the first hit, so an overlap shows
                // up as 2 and a gap as 0.
                for (int32_t k = 0; k < count; ++k) {
                    const EngineVertex* t = cut + 4 * k;
                    const std::array<float, 3> w = weights(t, px, py);
                    if (!inside(w, 0.0f))
                        continue;
                    ++covered;
                    // The quad maps its corners affinely.
                    const float u = (px - 40) / 80 + py / 40, v = py / 40 - (px - 40) / 80;
                    // The weights blend the cut corners' coordinates at this point, to be compared
                    // with the whole quad's mapping. At the right corner (80, 20), for instance,
                    // that mapping gives u = 0.5 + 0.5 = 1 and v = 0.5 - 0.5 = 0.
                    EXPECT_NEAR(w[0] * t[0].u1 + w[1] * t[1].u1 + w[2] * t[2].u1, u, 1e-4f) << c.what;
                    EXPECT_NEAR(w[0] * t[0].v1 + w[1] * t[1].v1 + w[2] * t[2].v1, v, 1e-4f) << c.what;
                }
                EXPECT_EQ(covered, wanted ? 1 : 0) << c.what << " at " << x << "," << y;
            }
    }
}

// A terrain tile is the diamond inscribed in its rectangle, vertex k on
// corner k (top, right, left, bottom), with texture corner k there; a pass
// puts its mask's covered corner on the corner it draws: mask 1's
// bottom-right texel on corner 1 when only corner 1 differs. Tiles side by
// side share their edges, so nothing shows between them.
TEST_F(EngineCoreTest, TerrainTileIsTheDiamondWithItsCornersInOrder) {
    ASSERT_TRUE(Engine::BeginFrame());
    const TextureHandle land = MakeTexture(4, 4), sea = MakeTexture(4, 4), mask = MakeTexture(4, 4);
    const TextureHandle textures[4] = {land, sea, land, land};
    TextureHandle masks[12];
    std::fill(std::begin(masks), std::end(masks), mask);
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const uint32_t corners[4] = {0x10000010, 0x20000020, 0x10000010, 0x10000010};
    const EngineRect r{100, 50, 220, 90};
    // A reference to the batch waiting to be drawn. The vertices can be read there until
    // FlushQuads sends them on, so each check comes before the next flush.
    const Engine::QuadBatch& batch = Engine::detail::gPendingQuads;
    // The midpoints of the rectangle's sides: 160 is halfway from 100 to 220, and 70 halfway from
    // 50 to 90.
    const float x[4] = {160, 220, 100, 160}, y[4] = {50, 70, 70, 90};
    const auto expectDiamond = [&](const char* what) {
        // Guards the step back of four vertices on the next line.
        ASSERT_GE(batch.used, 4) << what;
        const EngineVertex* q = batch.vertices.data() + batch.used - 4;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(q[k].x, x[k]) << what << " corner " << k;
            EXPECT_EQ(q[k].y, y[k]) << what << " corner " << k;
        }
    };
    // The base alone: texture corner k on vertex k.
    Engine::FlushQuads();
    // Null corner words ask for no passes, so the base is the last quad in the batch, which was
    // flushed just before.
    ASSERT_TRUE(Engine::DrawTerrainTile(nullptr, textures, masks, white, r, 1));
    expectDiamond("base");
    const EngineVertex* q = batch.vertices.data() + batch.used - 4;
    // Comparing with one half tells which texture corner a vertex has, without fixing how far
    // inside the edge the coordinate sits.
    EXPECT_LT(q[0].u1, 0.5f);
    EXPECT_LT(q[0].v1, 0.5f);
    EXPECT_GT(q[1].u1, 0.5f);
    EXPECT_LT(q[1].v1, 0.5f);
    EXPECT_LT(q[2].u1, 0.5f);
    EXPECT_GT(q[2].v1, 0.5f);
    EXPECT_GT(q[3].u1, 0.5f);
    EXPECT_GT(q[3].v1, 0.5f);
    // The pass of corner 1, last in the batch: the mask on the second set.
    Engine::FlushQuads();
    ASSERT_TRUE(Engine::DrawTerrainTile(corners, textures, masks, white, r, 1));
    expectDiamond("pass");
    // Found afresh, because the flush and the new draw changed where the batch ends.
    q = batch.vertices.data() + batch.used - 4;
    EXPECT_GT(q[1].u2, 0.5f);
    EXPECT_GT(q[1].v2, 0.5f);
    // The mask's bottom-right corner must land on vertex 1 and on none of the others, or the sea
    // would also spread from the wrong corner.
    for (int k : {0, 2, 3})
        EXPECT_FALSE(q[k].u2 > 0.5f && q[k].v2 > 0.5f) << k;
    // Flushed before the last check so that errors from submitting the quads are captured too.
    Engine::FlushQuads();
    EXPECT_TRUE(CapturedErrors().empty());
}

TEST(TerrainPasses, SimpleTileCases) {
    const struct {
        int32_t c[4];
        std::vector<Engine::TerrainPass> passes;
    } cases[] = {
        {{2, 2, 2, 2}, {}},
        {{1, 2, 1, 1}, {{1, 1, 3, 1}}},
        {{1, 1, 0, 1}, {{2, 1, 6, 1}}},
        {{1, 2, 3, 1}, {{1, 1, 3, 1}, {2, 1, 1, 1}}},
        {{1, 2, 2, 1}, {{1, 4, 0, 1}}},
        {{1, 1, 1, 2}, {{3, 1, 0, 1}}},
        {{1, 0, 0, 2}, {{1, 3, 4, 1}, {3, 1, 0, 1}}},
        {{1, 2, 2, 2}, {{3, 3, 0, 1}}},
        {{1, 2, 3, 2}, {{2, 0, 0, 1}, {1, 0, 3, 1}}},
        {{1, 2, 1, 2}, {{1, 0, 3, 1}}},
        {{1, 0, 2, 2}, {{1, 0, 4, 1}, {2, 0, 0, 1}}},
        {{1, 1, 2, 2}, {{2, 0, 0, 1}}},
        {{1, 1, 2, 3}, {{2, 2, 0, 1}, {3, 1, 0, 1}}},
        {{1, 2, 1, 3}, {{1, 2, 4, 1}, {3, 1, 0, 1}}},
        {{1, 2, 3, 0}, {{1, 2, 4, 1}, {2, 2, 0, 1}, {3, 1, 4, 1}}},
    };
    // One pass is expected for each distinct value that differs from corner 0's: {1, 2, 2, 1} has
    // one and {1, 2, 3, 0} has three, which is why out holds three. The first number of a pass is
    // a corner with the value being laid on.
    for (const auto& c : cases) {
        Engine::TerrainPass out[3];
        int32_t n = Engine::SimpleTerrainPasses(c.c, out);
        // The order counts as well: {1, 2, 3, 2} draws corner 2 before corner 1. Entries past n
        // are left out of the comparison.
        EXPECT_EQ(std::vector<Engine::TerrainPass>(out, out + n), c.passes)
            << c.c[0] << c.c[1] << c.c[2] << c.c[3];
    }
}

TEST(TerrainPasses, FullTileComparesWordsAndColours) {
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const uint32_t same[4] = {0x10000010, 0x10000010, 0x10000010, 0x10000010};
    Engine::TerrainPass out[4];
    EXPECT_EQ(Engine::TerrainPasses(same, white, out), 0);
    // Equal classes but a different low word: a transition is drawn.
    const uint32_t words[4] = {0x10000010, 0x10000020, 0x10000010, 0x10000010};
    EXPECT_EQ(Engine::TerrainPasses(words, white, out), 1);
    // Equal words but a different colour also counts.
    const uint32_t tinted[4] = {0xFFFFFFFF, 0xFF808080, 0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(Engine::TerrainPasses(same, tinted, out), 1);
    // Bit 0 that disagrees moves to the shore masks, further with corner 3's bit.
    const uint32_t shore[4] = {0x10000010, 0x20000010, 0x10000011, 0x10000010};
    // An assertion, because out[0] holds a result only if at least one pass was written.
    ASSERT_GE(Engine::TerrainPasses(shore, white, out), 1);
    EXPECT_GE(out[0].mask, 4);
    // Opposite corners alike (corners 0 and 3 one terrain, 1 and 2 another):
    // corners 1 and 2 each through a corner mask, never a mask over corner
    // 0 or 3; at a shore through the shore set's corner mask.
    const struct {
        // In the third row bit 0 is set in corners 0 and 3 and the mask is 9; in the fourth it is
        // set in corners 1 and 2 and the mask is 5. Where the bit agrees everywhere, the mask
        // stays 1.
        uint32_t words[4];
        std::vector<Engine::TerrainPass> passes;
    } diagonals[] = {
        {{0x10000010, 0x20000020, 0x20000020, 0x10000010}, {{1, 1, 3, 1}, {2, 1, 1, 1}}},
        {{0x20000010, 0x10000020, 0x10000020, 0x20000010}, {{1, 1, 7, 1}, {2, 1, 6, 1}}},
        {{0x10000011, 0x20000020, 0x20000020, 0x10000011}, {{1, 9, 3, 1}, {2, 9, 1, 1}}},
        {{0x10000010, 0x20000021, 0x20000021, 0x10000010}, {{1, 5, 3, 1}, {2, 5, 1, 1}}},
    };
    for (const auto& d : diagonals) {
        // Unlike the simple tiles, where {1, 2, 2, 1} is covered by a single pass with mask 4, the
        // same layout here takes two passes, one for each differing corner.
        const int32_t n = Engine::TerrainPasses(d.words, white, out);
        EXPECT_EQ(std::vector<Engine::TerrainPass>(out, out + n), d.passes) << std::hex << d.words[0];
    }
}

} // namespace
