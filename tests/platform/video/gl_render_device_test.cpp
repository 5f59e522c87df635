// Pixels drawn by the OpenGL device under SDL's off-screen video driver
// (Mesa's software rasteriser through EGL; no display needed).
#include "platform/null_render_device.h"
#include "platform/video/gl_render_device.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

// Memory the GL driver and its worker threads keep until exit is not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgallium\nleak:swrast_dri\nleak:libLLVM\nleak:libEGL_mesa\nleak:libglapi\nleak:libSDL2\n";
}

namespace plat {
namespace {

constexpr int kW = 192, kH = 96;

class GlDeviceTest : public ::testing::Test {
protected:
    // One window for the whole run: the GL driver stays loaded until exit.
    static Window& SharedWindow() {
        static Window* window = new Window;
        return *window;
    }

    void SetUp() override {
        Window& window = SharedWindow();
        if (!window.IsOpen()) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            ASSERT_TRUE(window.Open("test", kW, kH, false, true)) << window.Error();
        }
        std::string error;
        auto d = MakeGlRenderDevice(window, &error);
        ASSERT_NE(d, nullptr) << error;
        dev.reset(static_cast<GlRenderDevice*>(d.release()));
        ASSERT_TRUE(dev->SetMode({kW, kH, 16, 60, false})) << dev->LastError();
    }
    void TearDown() override { dev.reset(); }

    uint32_t Pixel(int x, int y) {
        std::vector<uint32_t> px;
        EXPECT_TRUE(dev->ReadPixels(RenderTarget::BackBuffer, {x, y, x + 1, y + 1}, px)) << dev->LastError();
        return px.empty() ? 0 : px[0];
    }

    // The off-screen driver draws into a single-buffered surface, so the
    // presented picture can be read back from the window's framebuffer.
    static uint32_t WindowPixel(int x, int y) {
        uint8_t px[4] = {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(x, kH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return 0xFF000000u | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    }

    TextureId SolidTexture(uint32_t argb, int w = 4, int h = 4) {
        const TextureId id = dev->CreateTexture(w, h, PixelFormat::Argb8888);
        std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
        EXPECT_TRUE(dev->UploadTexture(id, px.data(), w * 4));
        return id;
    }

    // A quad over the rectangle mapping the whole texture, in strip order.
    static std::array<RenderVertex, 4> Quad(float l, float t, float r, float b,
                                            uint32_t colour = 0xFFFFFFFF) {
        return {RenderVertex{l, t, 0, 1, colour, 0, 0, 0, 0}, RenderVertex{r, t, 0, 1, colour, 1, 0, 1, 0},
                RenderVertex{l, b, 0, 1, colour, 0, 1, 0, 1}, RenderVertex{r, b, 0, 1, colour, 1, 1, 1, 1}};
    }

    // A square texture of `side` texels drawn 1:1 at (x, y) with the engine's
    // quarter-texel offset.
    static std::array<RenderVertex, 4> OneToOneQuad(float x, float y, int side) {
        auto quad = Quad(x, y, x + float(side), y + float(side));
        for (RenderVertex& v : quad) {
            v.u1 += 0.25f / float(side);
            v.v1 += 0.25f / float(side);
        }
        return quad;
    }

    void DrawQuad(const std::array<RenderVertex, 4>& q) {
        ASSERT_TRUE(dev->Draw(Primitive::TriangleStrip, q.data(), 4, nullptr, 0)) << dev->LastError();
    }

    std::unique_ptr<GlRenderDevice> dev;
};

::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance = 9) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int g = static_cast<int>((got >> shift) & 0xFF), w = static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(g - w) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "got " << got << " want " << want;
    }
    return ::testing::AssertionSuccess();
}

RenderState Blend(int blend, bool alphaTest = true) {
    RenderState s;
    s.textureMode = 1;
    static const BlendFactor kSrc[5] = {BlendFactor::One, BlendFactor::SrcAlpha, BlendFactor::One,
                                        BlendFactor::InvSrcAlpha, BlendFactor::DestColor};
    static const BlendFactor kDst[5] = {BlendFactor::Zero, BlendFactor::InvSrcAlpha, BlendFactor::InvSrcAlpha,
                                        BlendFactor::SrcAlpha, BlendFactor::Zero};
    s.blendEnable = blend != 0;
    s.srcBlend = kSrc[blend];
    s.dstBlend = kDst[blend];
    s.alphaTestEnable = alphaTest;
    s.alphaFunc = blend == 3 ? CompareFunc::LessEqual : CompareFunc::GreaterEqual;
    s.alphaRef = blend == 3 ? 254 : 1;
    return s;
}

TEST_F(GlDeviceTest, BlendModesTintAndAlphaTestOnKnownPixels) {
    struct Case {
        const char* name;
        RenderState state;
        uint32_t texel;
        uint32_t vertexColour;
        uint32_t want; // over a background of 0x404040
    };
    RenderState tinted = Blend(1);
    tinted.tint = true;
    RenderState added = Blend(4);
    added.tint = true;
    added.tintAdd = true;
    RenderState untextured = Blend(1);
    untextured.textureMode = 0;
    const Case cases[] = {
        {"none replaces", Blend(0), 0x80C08000, 0xFFFFFFFF, 0xC08000},
        {"alpha over", Blend(1), 0x80FF0000, 0xFFFFFFFF, 0x9F2020},
        {"premultiplied", Blend(2), 0x80800000, 0xFFFFFFFF, 0xA02020},
        {"inverse alpha", Blend(3), 0x40FF0000, 0xFFFFFFFF, 0xCF1010},
        {"multiply", Blend(4), 0xFF808080, 0xFFFFFFFF, 0x202020},
        {"alpha test drops 0", Blend(0), 0x00FFFFFF, 0xFFFFFFFF, 0x404040},
        {"blend 3 test drops 255", Blend(3), 0xFFFFFFFF, 0xFFFFFFFF, 0x404040},
        {"no test keeps 0", Blend(0, false), 0x00FFFFFF, 0xFFFFFFFF, 0xFFFFFF},
        {"tint modulates", tinted, 0xFFFFFFFF, 0xFF00FF00, 0x00FF00},
        {"tint adds under multiply", added, 0xFF404040, 0xFF404040, 0x202020},
        {"vertex colour only", untextured, 0xFF000000, 0x800000FF, 0x20209F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dev->Fill(RenderTarget::BackBuffer, {0, 0, kW, kH}, 0x404040));
        const TextureId tex = SolidTexture(c.texel);
        ASSERT_TRUE(dev->ApplyState(c.state));
        ASSERT_TRUE(dev->BindTexture(0, tex));
        DrawQuad(Quad(8, 8, 24, 24, c.vertexColour));
        EXPECT_TRUE(Near(Pixel(16, 16), c.want));
        EXPECT_TRUE(Near(Pixel(30, 16), 0x404040)); // outside the quad
        dev->DestroyTexture(tex);
    }
}

TEST_F(GlDeviceTest, TwoTextureModesTakeAlphaFromTheSecondTexture) {
    // Texture 1 is opaque on its left half, clear on its right half.
    const TextureId colour = SolidTexture(0xFF20C020);
    const TextureId mask = dev->CreateTexture(2, 1, PixelFormat::Argb8888);
    const uint32_t maskPx[2] = {0xFFFFFFFF, 0x00FFFFFF};
    ASSERT_TRUE(dev->UploadTexture(mask, maskPx, 8));
    for (int mode : {2, 3})
        for (bool tint : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " tint " << tint);
            ASSERT_TRUE(dev->Fill(RenderTarget::BackBuffer, {0, 0, kW, kH}, 0x000000));
            RenderState s = Blend(1);
            s.textureMode = static_cast<uint8_t>(mode);
            s.tint = tint;
            ASSERT_TRUE(dev->ApplyState(s));
            ASSERT_TRUE(dev->BindTexture(0, colour));
            ASSERT_TRUE(dev->BindTexture(1, mask));
            // Tinted, the vertex colour halves the colour.
            auto q = Quad(0, 0, 64, 32, tint ? 0xFF808080 : 0xFFFFFFFF);
            if (mode == 2) // the mask's coordinates are the second set: mirror them
                for (RenderVertex& v : q)
                    v.u2 = 1.0f - v.u2;
            DrawQuad(q);
            const uint32_t left = Pixel(8, 16), right = Pixel(56, 16);
            EXPECT_TRUE(Near(mode == 2 ? right : left, tint ? 0x106010 : 0x20C020));
            EXPECT_TRUE(Near(mode == 2 ? left : right, 0x000000));
        }
}

// Each alpha comparison against a reference of 128 keeps the texels whose
// alpha it accepts: a row of five texels drawn one to a pixel, unblended.
TEST_F(GlDeviceTest, EachAlphaComparisonKeepsTheTexelsItAccepts) {
    const uint8_t alphas[5] = {0, 1, 127, 128, 255};
    const TextureId tex = dev->CreateTexture(5, 1, PixelFormat::Argb8888);
    uint32_t px[5];
    for (int i = 0; i < 5; ++i)
        px[i] = uint32_t(alphas[i]) << 24 | 0xFFFFFF;
    ASSERT_TRUE(dev->UploadTexture(tex, px, 20));
    struct Case {
        CompareFunc func;
        const char* kept; // per texel
    };
    const Case cases[] = {
        {CompareFunc::Never, "....."},        {CompareFunc::Less, "xxx.."},
        {CompareFunc::Equal, "...x."},        {CompareFunc::LessEqual, "xxxx."},
        {CompareFunc::Greater, "....x"},      {CompareFunc::NotEqual, "xxx.x"},
        {CompareFunc::GreaterEqual, "...xx"}, {CompareFunc::Always, "xxxxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.func));
        ASSERT_TRUE(dev->Fill(RenderTarget::BackBuffer, {0, 0, kW, kH}, 0x000000));
        RenderState s = Blend(0);
        s.alphaFunc = c.func;
        s.alphaRef = 128;
        ASSERT_TRUE(dev->ApplyState(s));
        ASSERT_TRUE(dev->BindTexture(0, tex));
        auto q = Quad(10, 10, 15, 11);
        for (RenderVertex& v : q)
            v.u1 += 0.25f / 5, v.v1 += 0.25f;
        DrawQuad(q);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Pixel(10 + i, 10), c.kept[i] == 'x' ? 0xFFFFFFFFu : 0xFF000000u) << "texel " << i;
    }
    dev->DestroyTexture(tex);
}

TEST_F(GlDeviceTest, AnUnlockSendsItsDirtyRectangleToItsPlace) {
    // An 8 x 8 texture of one colour; a 2 x 3 block at (5, 2) changed and
    // unlocked with that block as dirty; drawn 1:1, the block shows where it
    // lies and the rest keeps the first colour.
    const uint32_t first = 0xFFFF0000u, second = 0xFF00FFFFu;
    const TextureId tex = dev->CreateTexture(8, 8, PixelFormat::Argb4444);
    std::vector<uint16_t> px(64, static_cast<uint16_t>(ArgbToNative(PixelFormat::Argb4444, first)));
    ASSERT_TRUE(dev->UploadTexture(tex, px.data(), 16));
    TextureLock lock;
    ASSERT_TRUE(dev->LockTexture(tex, lock));
    const auto block = static_cast<uint16_t>(ArgbToNative(PixelFormat::Argb4444, second));
    for (int y = 2; y < 5; ++y)
        for (int x = 5; x < 7; ++x)
            std::memcpy(lock.pixels + y * lock.pitch + x * 2, &block, 2);
    const DeviceRect dirty{5, 2, 7, 5};
    ASSERT_TRUE(dev->UnlockTexture(tex, &dirty));
    ASSERT_TRUE(dev->ApplyState(Blend(0)));
    ASSERT_TRUE(dev->BindTexture(0, tex));
    ASSERT_TRUE(dev->Fill(RenderTarget::BackBuffer, {0, 0, kW, kH}, 0));
    DrawQuad(OneToOneQuad(40, 20, 8));
    const uint32_t a = NativeToArgb(PixelFormat::Argb4444, ArgbToNative(PixelFormat::Argb4444, first));
    const uint32_t b = NativeToArgb(PixelFormat::Argb4444, block);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inBlock = x >= 5 && x < 7 && y >= 2 && y < 5;
            EXPECT_EQ(Pixel(40 + x, 20 + y), inBlock ? b : a) << x << "," << y;
        }
    dev->DestroyTexture(tex);
}

TEST_F(GlDeviceTest, OneToOneSpriteLandsOnWholePixels) {
    // A 4 x 4 texture of distinct texels drawn 1:1 at (10, 20) with the
    // engine's quarter-texel offset and point filtering.
    const TextureId tex = dev->CreateTexture(4, 4, PixelFormat::Rgb565);
    uint16_t px[16];
    for (int i = 0; i < 16; ++i)
        px[i] =
            static_cast<uint16_t>(ArgbToNative(PixelFormat::Rgb565, 0xFF000000u | (i * 16u) << 16 | 0x80u));
    ASSERT_TRUE(dev->UploadTexture(tex, px, 8));
    RenderState s = Blend(1);
    ASSERT_TRUE(dev->ApplyState(s));
    ASSERT_TRUE(dev->BindTexture(0, tex));
    ASSERT_TRUE(dev->Fill(RenderTarget::BackBuffer, {0, 0, kW, kH}, 0));
    DrawQuad(OneToOneQuad(10, 20, 4));
    for (int y = 19; y <= 24; ++y)
        for (int x = 9; x <= 14; ++x) {
            const bool inside = x >= 10 && x < 14 && y >= 20 && y < 24;
            const uint32_t want =
                inside ? NativeToArgb(PixelFormat::Rgb565, px[(y - 20) * 4 + (x - 10)]) : 0xFF000000u;
            EXPECT_EQ(Pixel(x, y), want) << x << "," << y;
        }
    // Pixel centres lie on the integers: a quad at a quarter-pixel offset
    // covers the pixels whose integer centre it contains.
    RenderState flat = Blend(0);
    flat.textureMode = 0;
    ASSERT_TRUE(dev->ApplyState(flat));
    DrawQuad(Quad(30.25f, 20.25f, 34.25f, 24.25f));
    for (int y = 19; y <= 26; ++y)
        for (int x = 29; x <= 36; ++x) {
            const bool inside = x >= 31 && x <= 34 && y >= 21 && y <= 24;
            EXPECT_EQ(Pixel(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
}

TEST_F(GlDeviceTest, AdjacentDiamondTilesLeaveNoSeamAndNoOverlap) {
    // Half-transparent white over black: a gap shows black, an overlap
    // shows three quarters.
    const TextureId tex = SolidTexture(0x80FFFFFF);
    ASSERT_TRUE(dev->Fill(RenderTarget::BackBuffer, {0, 0, kW, kH}, 0));
    ASSERT_TRUE(dev->ApplyState(Blend(1)));
    ASSERT_TRUE(dev->BindTexture(0, tex));
    auto diamond = [](float l, float t, float r, float b) {
        const float cx = (l + r) / 2, cy = (t + b) / 2;
        return std::array<RenderVertex, 4>{RenderVertex{cx, t, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0},
                                           RenderVertex{r, cy, 0, 1, 0xFFFFFFFF, 1, 0, 0, 0},
                                           RenderVertex{l, cy, 0, 1, 0xFFFFFFFF, 0, 1, 0, 0},
                                           RenderVertex{cx, b, 0, 1, 0xFFFFFFFF, 1, 1, 0, 0}};
    };
    DrawQuad(diamond(0, 0, 120, 40));
    DrawQuad(diamond(60, 20, 180, 60));
    DrawQuad(diamond(60, -20, 180, 20)); // the neighbour to the north-east
    const uint32_t half = Pixel(60, 20);
    EXPECT_TRUE(Near(half, 0x808080));
    // Along the shared edges every pixel is covered exactly once.
    for (int y = 21; y < 40; ++y) {
        const int x = 120 - (y - 20) * 3;
        for (int dx = -3; dx <= 3; ++dx)
            EXPECT_EQ(Pixel(x + dx, y), half) << x + dx << "," << y;
    }
    for (int y = 1; y < 20; ++y) {
        const int x = 60 + y * 3;
        for (int dx = -3; dx <= 3; ++dx)
            EXPECT_EQ(Pixel(x + dx, y), half) << x + dx << "," << y;
    }
}

// At either depth; at 32 bits the picture is also shown in the window as it
// stands, every pixel exact.
TEST_F(GlDeviceTest, FillsCopiesAndKeyedBlitsAgreeWithTheNullDevice) {
    for (const int32_t depth : {16, 32}) {
        SCOPED_TRACE(testing::Message() << depth << " bits");
        ASSERT_TRUE(dev->SetMode({kW, kH, depth, 60, false})) << dev->LastError();
        NullRenderDevice null;
        ASSERT_TRUE(null.SetMode(dev->Mode()));
        const uint16_t sprite[6] = {0xF81F, 0x07E0, 0x001F, 0xFFFF, 0xF81F, 0x8410};
        for (RenderDevice* d : {static_cast<RenderDevice*>(dev.get()), static_cast<RenderDevice*>(&null)}) {
            SCOPED_TRACE(d->Name());
            ASSERT_TRUE(d->Fill(RenderTarget::BackBuffer, {0, 0, kW, kH}, 0x123456));
            ASSERT_TRUE(d->Fill(RenderTarget::BackBuffer, {10, 10, 50, 30}, 0xFFC080));
            ASSERT_TRUE(d->Copy(RenderTarget::Spare, {0, 0}, RenderTarget::BackBuffer, {0, 0, kW, kH}));
            ASSERT_TRUE(d->Fill(RenderTarget::BackBuffer, {0, 0, kW, kH}, 0));
            ASSERT_TRUE(d->Copy(RenderTarget::BackBuffer, {16, -8}, RenderTarget::Spare, {0, 0, kW, kH}));
            ASSERT_TRUE(d->Copy(RenderTarget::BackBuffer, {5, 5}, RenderTarget::BackBuffer, {0, 0, 40, 40}));
            const TextureId tex = d->CreateTexture(3, 2, PixelFormat::Rgb565);
            ASSERT_TRUE(d->UploadTexture(tex, sprite, 6));
            ASSERT_TRUE(d->SetColorKey(tex, true, 0xF81F));
            ASSERT_TRUE(d->Blit(RenderTarget::BackBuffer, {60, 40}, tex, {0, 0, 3, 2}, true));
            ASSERT_TRUE(d->Blit(RenderTarget::BackBuffer, {70, 40}, tex, {0, 0, 3, 2}, false));
            ASSERT_TRUE(d->Blit(RenderTarget::BackBuffer, {kW - 2, kH - 1}, tex, {0, 0, 3, 2}, false));
            ASSERT_TRUE(d->SetClip({0, 0, 100, 50}));
            ASSERT_TRUE(d->Fill(RenderTarget::BackBuffer, {90, 45, 120, 60}, 0xFFFFFF));
        }
        std::vector<uint32_t> gl, nul;
        ASSERT_TRUE(dev->ReadPixels(RenderTarget::BackBuffer, {0, 0, kW, kH}, gl));
        ASSERT_TRUE(null.ReadPixels(RenderTarget::BackBuffer, {0, 0, kW, kH}, nul));
        int differ = 0;
        for (size_t i = 0; i < gl.size(); ++i)
            if (gl[i] != nul[i] && differ++ < 5)
                ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << std::hex << " gl " << gl[i]
                              << " null " << nul[i];
        EXPECT_EQ(differ, 0);
        if (depth == 32) {
            ASSERT_TRUE(dev->Present(false));
            for (const auto& [x, y] :
                 {std::pair{0, 0}, {20, 15}, {61, 40}, {72, 41}, {95, 47}, {kW - 1, kH - 1}})
                EXPECT_EQ(WindowPixel(x, y), gl[size_t(y * kW + x)] | 0xFF000000u) << x << "," << y;
        }
    }
}

// The kept picture scrolled again and again (its start wrapping round the
// target), copied into the back buffer in place, the uncovered strips
// cleared and something drawn there, saved again, something drawn over it
// that is not saved: both targets as the Null device, which moves pixels,
// has them after every step.
TEST_F(GlDeviceTest, ScrolledKeptPictureAndCopiesInPlaceAgreeWithTheNullDevice) {
    NullRenderDevice null;
    ASSERT_TRUE(null.SetMode(dev->Mode()));
    RenderDevice* devices[2] = {dev.get(), &null};
    for (RenderDevice* d : devices) {
        ASSERT_TRUE(d->Fill(RenderTarget::BackBuffer, {0, 0, kW, kH}, 0x123456));
        for (int i = 0; i < 24; ++i)
            ASSERT_TRUE(d->Fill(RenderTarget::BackBuffer, {i * 8, i * 5 % 80, i * 8 + 11, i * 5 % 80 + 16},
                                0x10203u * uint32_t(i * 9 + 7)));
        ASSERT_TRUE(d->Copy(RenderTarget::Spare, {0, 0}, RenderTarget::BackBuffer, {0, 0, kW, kH}));
    }
    const struct {
        int dx, dy;
    } scrolls[] = {{16, -8}, {-40, 30}, {7, 5}, {0, 0}, {-150, -70}, {33, 0}, {0, -1}};
    int step = 0;
    for (const auto& sc : scrolls) {
        SCOPED_TRACE(testing::Message() << "scroll " << sc.dx << "," << sc.dy);
        ++step;
        for (RenderDevice* d : devices) {
            const DeviceRect kept{std::max(sc.dx, 0), std::max(sc.dy, 0), kW + std::min(sc.dx, 0),
                                  kH + std::min(sc.dy, 0)};
            ASSERT_TRUE(d->ScrollSpare(sc.dx, sc.dy));
            ASSERT_TRUE(d->Copy(RenderTarget::BackBuffer, {kept.left, kept.top}, RenderTarget::Spare, kept));
            if (sc.dx != 0) {
                ASSERT_TRUE(d->Fill(RenderTarget::BackBuffer,
                                    {sc.dx > 0 ? 0 : kept.right, 0, sc.dx > 0 ? kept.left : kW, kH}, 0));
            }
            if (sc.dy != 0) {
                ASSERT_TRUE(d->Fill(RenderTarget::BackBuffer,
                                    {0, sc.dy > 0 ? 0 : kept.bottom, kW, sc.dy > 0 ? kept.top : kH}, 0));
            }
            ASSERT_TRUE(d->Fill(RenderTarget::BackBuffer, {step * 20, 40, step * 20 + 9, 75}, 0xA0B0C0));
            ASSERT_TRUE(d->Copy(RenderTarget::Spare, {0, 0}, RenderTarget::BackBuffer, {0, 0, kW, kH}));
            // Drawn each frame, never kept.
            ASSERT_TRUE(
                d->Fill(RenderTarget::BackBuffer, {kW - step * 25, 10, kW - step * 25 + 6, 20}, 0xFF00FF));
        }
        std::vector<uint32_t> gl, nul;
        ASSERT_TRUE(dev->ReadPixels(RenderTarget::BackBuffer, {0, 0, kW, kH}, gl));
        ASSERT_TRUE(null.ReadPixels(RenderTarget::BackBuffer, {0, 0, kW, kH}, nul));
        ASSERT_EQ(gl, nul);
    }
    // Copies and fills across where the picture wraps in its texture.
    for (RenderDevice* d : devices) {
        ASSERT_TRUE(d->Copy(RenderTarget::Spare, {5, 7}, RenderTarget::Spare, {0, 0, 150, 80}));
        ASSERT_TRUE(d->Fill(RenderTarget::Spare, {100, 20, 190, 90}, 0x336699));
        ASSERT_TRUE(d->Copy(RenderTarget::BackBuffer, {3, 4}, RenderTarget::Spare, {10, 10, 180, 90}));
    }
    for (RenderTarget target : {RenderTarget::BackBuffer, RenderTarget::Spare}) {
        std::vector<uint32_t> gl, nul;
        ASSERT_TRUE(dev->ReadPixels(target, {0, 0, kW, kH}, gl));
        ASSERT_TRUE(null.ReadPixels(target, {0, 0, kW, kH}, nul));
        EXPECT_EQ(gl, nul);
    }
}

// A copy in place between the back buffer and the spare picture moves
// every pixel a draw touched, however little of a tile it covers.
TEST_F(GlDeviceTest, CopiesInPlaceCarryWhatWasDrawnSinceTheLastOne) {
    RenderState flat = Blend(0, false);
    flat.textureMode = 0;
    ASSERT_TRUE(dev->ApplyState(flat));
    ASSERT_TRUE(dev->Fill(RenderTarget::BackBuffer, {0, 0, kW, kH}, 0x0000FF));
    // The spare picture starting inside its texture; then alike everywhere.
    ASSERT_TRUE(dev->ScrollSpare(-3, 2));
    ASSERT_TRUE(dev->Copy(RenderTarget::Spare, {0, 0}, RenderTarget::BackBuffer, {0, 0, kW, kH}));
    // A one-pixel quad on a tile's last column, another across a corner
    // where four tiles meet, one at the bottom-right pixel.
    DrawQuad(Quad(30.5f, 4.5f, 31.5f, 5.5f, 0xFFFF0000));
    DrawQuad(Quad(60.5f, 60.5f, 66.5f, 66.5f, 0xFF00FF00));
    DrawQuad(Quad(kW - 1.5f, kH - 1.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFF));
    const struct {
        int x, y;
        uint32_t colour;
    } drawn[] = {
        {31, 5, 0xFFFF0000}, {63, 63, 0xFF00FF00}, {64, 64, 0xFF00FF00}, {kW - 1, kH - 1, 0xFFFFFFFF}};
    ASSERT_TRUE(dev->Copy(RenderTarget::Spare, {0, 0}, RenderTarget::BackBuffer, {0, 0, kW, kH}));
    // Cleared in the back buffer, brought back from the spare picture.
    ASSERT_TRUE(dev->Fill(RenderTarget::BackBuffer, {0, 0, kW, kH}, 0));
    ASSERT_TRUE(dev->Copy(RenderTarget::BackBuffer, {0, 0}, RenderTarget::Spare, {0, 0, kW, kH}));
    for (const auto& p : drawn)
        EXPECT_EQ(Pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    EXPECT_EQ(Pixel(100, 30), 0xFF0000FFu);
    // Drawn over and brought back: the quads are gone again. Two far apart
    // in one batch of triangles, as the engine sends sprites, and one as a
    // list of triangles without indices.
    std::vector<RenderVertex> batch;
    for (const auto& q : {Quad(100.5f, 30.5f, 101.5f, 31.5f, 0xFFFFFF00),
                          Quad(kW - 40.5f, kH - 20.5f, kW - 39.5f, kH - 19.5f, 0xFFFFFF00)})
        batch.insert(batch.end(), q.begin(), q.end());
    const uint16_t indices[] = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};
    ASSERT_TRUE(dev->Draw(Primitive::TriangleList, batch.data(), 8, indices, 12)) << dev->LastError();
    const auto alone = Quad(5.5f, kH - 10.5f, 6.5f, kH - 9.5f, 0xFFFFFF00);
    const RenderVertex list[] = {alone[0], alone[1], alone[2], alone[3], alone[2], alone[1]};
    ASSERT_TRUE(dev->Draw(Primitive::TriangleList, list, 6, nullptr, 0)) << dev->LastError();
    const std::pair<int, int> over[] = {{101, 31}, {kW - 40, kH - 20}, {6, kH - 10}};
    for (auto [x, y] : over)
        ASSERT_EQ(Pixel(x, y), 0xFFFFFF00u) << x << "," << y;
    ASSERT_TRUE(dev->Copy(RenderTarget::BackBuffer, {0, 0}, RenderTarget::Spare, {0, 0, kW, kH}));
    for (auto [x, y] : over)
        EXPECT_EQ(Pixel(x, y), 0xFF0000FFu) << x << "," << y;
}

TEST_F(GlDeviceTest, LongDrawsWrapTheStreamingBuffers) {
    // Each list is 30000 degenerate vertices and then one quad of two
    // triangles; three of them pass the end of the vertex buffer.
    RenderState flat = Blend(0, false);
    flat.textureMode = 0;
    ASSERT_TRUE(dev->ApplyState(flat));
    const uint32_t colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int round = 0; round < 3; ++round) {
        std::vector<RenderVertex> list(30000, RenderVertex{0, 0, 0, 1, 0, 0, 0, 0, 0});
        const auto q = Quad(float(10 + round * 20), 10, float(20 + round * 20), 20, colours[round]);
        for (int i : {0, 1, 2, 3, 2, 1})
            list.push_back(q[size_t(i)]);
        std::vector<uint16_t> idx(list.size());
        for (size_t i = 0; i < idx.size(); ++i)
            idx[i] = uint16_t(i % 65536);
        if (round == 1) // the middle one indexed
            ASSERT_TRUE(dev->Draw(Primitive::TriangleList, list.data(), int32_t(list.size()), idx.data(),
                                  int32_t(idx.size())));
        else
            ASSERT_TRUE(dev->Draw(Primitive::TriangleList, list.data(), int32_t(list.size()), nullptr, 0));
    }
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(Pixel(15 + round * 20, 15), colours[round]) << round;
    // A list larger than the whole buffer is refused.
    std::vector<RenderVertex> huge(70000, RenderVertex{0, 0, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_FALSE(dev->Draw(Primitive::TriangleList, huge.data(), int32_t(huge.size()), nullptr, 0));
}

TEST_F(GlDeviceTest, PresentShowsThePictureThroughTheGammaRamp) {
    ASSERT_TRUE(dev->Fill(RenderTarget::BackBuffer, {0, 0, kW, kH}, 0x000000));
    ASSERT_TRUE(dev->Fill(RenderTarget::BackBuffer, {0, 0, 10, 10}, 0xFF8000));
    ASSERT_TRUE(dev->Present(false));
    EXPECT_TRUE(Near(WindowPixel(5, 5), 0xFF8000, 3));
    EXPECT_TRUE(Near(WindowPixel(15, 15), 0x000000, 3));

    GammaRamp inverted;
    for (int i = 0; i < 256; ++i) {
        inverted.red[size_t(i)] = inverted.green[size_t(i)] = uint16_t((255 - i) * 257);
        inverted.blue[size_t(i)] = uint16_t(i * 257 / 2);
    }
    ASSERT_TRUE(dev->SetGamma(inverted));
    ASSERT_TRUE(dev->Present(false));
    EXPECT_TRUE(Near(WindowPixel(5, 5), 0x007F00, 3));
    EXPECT_TRUE(Near(WindowPixel(15, 15), 0xFFFF00, 3));
}

// Every level of each 16-bit channel reaches the window alike through an
// identity ramp (presented without the lookups) and through a ramp that
// differs from it in one entry only (looked up), and close to the 8-bit
// value it widens to.
TEST_F(GlDeviceTest, PresentShowsEveryLevelAlikeWithAndWithoutTheRampLookups) {
    auto windowRow = [](int y) {
        std::vector<uint8_t> px(size_t(kW) * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(0, kH - 1 - y, kW, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<uint32_t> argb(kW);
        for (int x = 0; x < kW; ++x)
            argb[size_t(x)] = 0xFF000000u | uint32_t(px[size_t(x) * 4]) << 16 |
                              uint32_t(px[size_t(x) * 4 + 1]) << 8 | px[size_t(x) * 4 + 2];
        return argb;
    };
    // Three bands of columns, 3 pixels each: the red, green and blue levels.
    struct Band {
        int shift, levels;
    };
    const Band bands[3] = {{11, 32}, {5, 64}, {0, 32}};
    auto level = [&](int band, int x) {
        const int l = std::min(x / 3, bands[band].levels - 1);
        return NativeToArgb(PixelFormat::Rgb565, uint32_t(l) << bands[band].shift);
    };
    for (int band = 0; band < 3; ++band)
        for (int x = 0; x < kW; x += 3)
            ASSERT_TRUE(
                dev->Fill(RenderTarget::BackBuffer, {x, band * 32, x + 3, band * 32 + 32}, level(band, x)));

    auto presented = [&](const GammaRamp& ramp) {
        std::vector<std::vector<uint32_t>> rows;
        EXPECT_TRUE(dev->SetGamma(ramp));
        EXPECT_TRUE(dev->Present(false));
        for (int band = 0; band < 3; ++band)
            rows.push_back(windowRow(band * 32 + 16));
        return rows;
    };
    const auto plain = presented(GammaRamp::Identity());
    GammaRamp oneChanged = GammaRamp::Identity();
    oneChanged.green[0] = 0xFFFF; // green 0 shows at full
    const auto looked = presented(oneChanged);
    for (int band = 0; band < 3; ++band)
        for (int x = 0; x < kW; ++x) {
            SCOPED_TRACE(testing::Message() << "band " << band << " x " << x);
            const uint32_t p = plain[size_t(band)][size_t(x)], l = looked[size_t(band)][size_t(x)];
            EXPECT_TRUE(Near(p, level(band, x), 1));
            if ((p & 0x00FF00u) == 0)
                EXPECT_EQ(l, p | 0x00FF00u);
            else
                EXPECT_EQ(l, p);
        }
}

// With margins around the screen the device keeps a larger picture: what
// is drawn, filled and copied beyond the screen stays there, and moving the
// screen's origin in the picture brings it into sight (read back and
// presented) without drawing it again. Margins and origins it cannot keep
// are refused.
TEST_F(GlDeviceTest, MarginsAroundTheScreenKeepWhatIsDrawnThere) {
    EXPECT_FALSE(dev->SetPictureMargin(-1));
    ASSERT_TRUE(dev->SetPictureMargin(16)) << dev->LastError();
    EXPECT_EQ(dev->PictureMargin(), 16);
    EXPECT_EQ(dev->ScreenOrigin(), (DevicePoint{16, 16}));
    EXPECT_FALSE(dev->SetScreenOrigin({33, 0}));
    EXPECT_FALSE(dev->SetScreenOrigin({0, -1}));
    const DeviceRect picture{-16, -16, kW + 16, kH + 16};
    ASSERT_TRUE(dev->SetClip(picture));
    ASSERT_TRUE(dev->Fill(RenderTarget::BackBuffer, picture, 0x000000));
    // Red in the top left margin, green drawn in the right one, blue on the
    // screen.
    ASSERT_TRUE(dev->Fill(RenderTarget::BackBuffer, {-10, -10, -2, -2}, 0xFF0000));
    const TextureId green = SolidTexture(0xFF00FF00);
    ASSERT_TRUE(dev->BindTexture(0, green));
    RenderState st;
    st.textureMode = 1;
    ASSERT_TRUE(dev->ApplyState(st));
    DrawQuad(Quad(float(kW + 2), 4, float(kW + 10), 12));
    ASSERT_TRUE(dev->Fill(RenderTarget::BackBuffer, {20, 20, 30, 30}, 0x0000FF));
    ASSERT_TRUE(
        dev->Copy(RenderTarget::Spare, {picture.left, picture.top}, RenderTarget::BackBuffer, picture));
    ASSERT_TRUE(dev->Present(false));
    EXPECT_TRUE(Near(WindowPixel(25, 25), 0x0000FF, 3));
    EXPECT_TRUE(Near(WindowPixel(0, 0), 0x000000, 3));
    EXPECT_TRUE(Near(WindowPixel(kW - 1, 8), 0x000000, 3));

    // The screen 10 pixels up and left in the picture: the red in sight,
    // everything 10 pixels further right and down.
    ASSERT_TRUE(dev->SetScreenOrigin({6, 6}));
    EXPECT_TRUE(Near(Pixel(3, 3), 0xFF0000));
    EXPECT_TRUE(Near(Pixel(35, 35), 0x0000FF));
    ASSERT_TRUE(dev->Present(false));
    EXPECT_TRUE(Near(WindowPixel(3, 3), 0xFF0000, 3));
    EXPECT_TRUE(Near(WindowPixel(35, 35), 0x0000FF, 3));
    // At the far right: the green in sight, in both targets.
    ASSERT_TRUE(dev->SetScreenOrigin({32, 16}));
    EXPECT_TRUE(Near(Pixel(kW - 10, 8), 0x00FF00));
    std::vector<uint32_t> spare;
    ASSERT_TRUE(dev->ReadPixels(RenderTarget::Spare, {kW - 10, 8, kW - 9, 9}, spare));
    EXPECT_TRUE(Near(spare[0], 0x00FF00));
    ASSERT_TRUE(dev->Present(false));
    EXPECT_TRUE(Near(WindowPixel(kW - 10, 8), 0x00FF00, 3));
    // Nothing is read beyond the picture.
    EXPECT_FALSE(dev->ReadPixels(RenderTarget::BackBuffer, {kW, 0, kW + 17, 1}, spare));
}

TEST_F(GlDeviceTest, ClipLimitsDrawsAndRefusedCallsReportWhy) {
    const TextureId tex = SolidTexture(0xFFFFFFFF);
    ASSERT_TRUE(dev->Fill(RenderTarget::BackBuffer, {0, 0, kW, kH}, 0));
    ASSERT_TRUE(dev->ApplyState(Blend(0)));
    ASSERT_TRUE(dev->BindTexture(0, tex));
    ASSERT_TRUE(dev->SetClip({20, 20, 30, 30}));
    DrawQuad(Quad(0, 0, 64, 64));
    EXPECT_EQ(Pixel(25, 25), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(19, 25), 0xFF000000u);
    EXPECT_EQ(Pixel(30, 29), 0xFF000000u);

    const uint16_t bad[3] = {0, 1, 9};
    const auto q = Quad(0, 0, 4, 4);
    EXPECT_FALSE(dev->Draw(Primitive::TriangleList, q.data(), 4, bad, 3));
    EXPECT_FALSE(dev->LastError().empty());
    EXPECT_FALSE(dev->BindTexture(0, 999));
    EXPECT_EQ(dev->CreateTexture(0, 1, PixelFormat::Rgb565), kNoTexture);
    EXPECT_TRUE(dev->Present(false));
}

TEST_F(GlDeviceTest, BothDevicesRefuseTheSameBadCallsWithTheSameMessage) {
    NullRenderDevice null;
    ASSERT_TRUE(null.SetMode({kW, kH, 16, 60, false}));
    const auto q = Quad(0, 0, 4, 4);
    const uint16_t pastTheEnd[3] = {0, 1, 4};
    RenderState badMode;
    badMode.textureMode = 4;
    std::vector<uint32_t> px;
    const struct {
        const char* what;
        std::function<bool(RenderDevice&)> call;
    } cases[] = {
        {"mode too small",
         [](RenderDevice& d) {
             return d.SetMode({0, kH, 16, 60, false});
         }},
        {"mode too large",
         [](RenderDevice& d) {
             return d.SetMode({kW, 16385, 16, 60, false});
         }},
        {"8-bit mode",
         [](RenderDevice& d) {
             return d.SetMode({kW, kH, 8, 60, false});
         }},
        {"negative margin", [](RenderDevice& d) { return d.SetPictureMargin(-1); }},
        {"margin too wide", [](RenderDevice& d) { return d.SetPictureMargin(513); }},
        {"origin past the margin",
         [](RenderDevice& d) {
             return d.SetScreenOrigin({1, 0});
         }},
        {"empty texture",
         [](RenderDevice& d) { return d.CreateTexture(4, 0, PixelFormat::Rgb565) != kNoTexture; }},
        {"texture too wide",
         [](RenderDevice& d) { return d.CreateTexture(16385, 1, PixelFormat::Rgb565) != kNoTexture; }},
        {"unknown texture format",
         [](RenderDevice& d) {
             return d.CreateTexture(4, 4, static_cast<PixelFormat>(kPixelFormatCount)) != kNoTexture;
         }},
        {"texture mode", [&](RenderDevice& d) { return d.ApplyState(badMode); }},
        {"texture stage", [](RenderDevice& d) { return d.BindTexture(kTextureStages, kNoTexture); }},
        {"no vertices",
         [&](RenderDevice& d) { return d.Draw(Primitive::TriangleList, q.data(), 0, nullptr, 0); }},
        {"index past the vertices",
         [&](RenderDevice& d) { return d.Draw(Primitive::TriangleList, q.data(), 4, pastTheEnd, 3); }},
        {"read past the target",
         [&](RenderDevice& d) {
             return d.ReadPixels(RenderTarget::BackBuffer, {0, 0, kW + 1, 1}, px);
         }},
        {"empty read",
         [&](RenderDevice& d) {
             return d.ReadPixels(RenderTarget::Spare, {5, 5, 5, 9}, px);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.call(*dev));
        EXPECT_FALSE(c.call(null));
        EXPECT_FALSE(dev->LastError().empty());
        EXPECT_EQ(dev->LastError(), null.LastError());
    }
    // Refused calls left both devices as they were.
    EXPECT_EQ(dev->Mode().width, kW);
    EXPECT_EQ(null.Mode().width, kW);
    EXPECT_EQ(dev->PictureMargin(), 0);
    EXPECT_TRUE(dev->ReadPixels(RenderTarget::BackBuffer, {0, 0, kW, kH}, px)) << dev->LastError();
}

} // namespace
} // namespace plat
