// Packed sprites are drawn over no more than the pixels their ink can
// reach: on the OpenGL device the picture is the same, pixel for pixel, as
// drawing the whole image, at its size, scaled down and scaled up, with
// point and linear filtering.
#include "engine/draw_layers.h"
#include "engine/engine_state.h"
#include "engine/frame.h"
#include "engine/quad_draw.h"
#include "engine/screen.h"
#include "engine/state_blocks.h"
#include "engine/surfaces.h"
#include "engine/texture_atlas.h"
#include "engine/textures.h"
#include "platform/video/gl_render_device.h"
#include "tests/platform/video/offscreen_gl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t kW = 40, kH = 30;

// A blob of ink, its rim half clear, off the image's centre in a clear
// margin.
uint32_t Blob(int32_t x, int32_t y) {
    const int32_t dx = x - 17, dy = y - 12;
    const int32_t d2 = dx * dx * 2 + dy * dy * 3;
    if (d2 >= 160)
        return 0x00FFFFFFu;
    const uint32_t alpha = d2 < 100 ? 255u : 128u;
    return alpha << 24 | uint32_t(40 + x * 5) << 16 | uint32_t(200 - y * 6) << 8 | 0x60u;
}

TEST(SpriteInkOnGl, TrimmedSpritesDrawTheSamePictureAsWholeOnes) {
    std::string error;
    auto device = OffscreenGlDevice(error);
    ASSERT_NE(device, nullptr) << error;
    ASSERT_TRUE(Engine::EngineInit(device.get(), {}, DisplayMode{1024, 768, 32, 60, 0}));

    std::vector<uint32_t> pixels(size_t(kW) * kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            pixels[size_t(y) * kW + size_t(x)] = Blob(x, y);
    const TextureHandle t =
        Engine::CreateTexture(kW, kH, kFormat8888, 0, pixels.data(), kW * 4, nullptr, nullptr);
    ASSERT_NE(t, 0u);
    ASSERT_TRUE(Engine::PackIntoAtlas(t));
    Surface* s = Engine::TextureSurface(t);
    ASSERT_NE(s->atlasPage, nullptr);
    const int32_t ink[4] = {s->inkLeft, s->inkTop, s->inkRight, s->inkBottom};
    // The blob spans x 9..25 and y 5..19; a texel to spare each side.
    EXPECT_EQ(ink[0], 8);
    EXPECT_EQ(ink[1], 4);
    EXPECT_EQ(ink[2], 27);
    EXPECT_EQ(ink[3], 21);

    struct Case {
        const char* name;
        EngineRect dest;
        int32_t filter;
    };
    const Case cases[] = {
        {"at its size", {30, 20, 30 + kW, 20 + kH}, 0},
        {"at its size, filtered", {31, 21, 31 + kW, 21 + kH}, 1},
        {"scaled down", {50, 40, 50 + 23, 40 + 17}, 1},
        {"scaled down, point", {50, 40, 50 + 23, 40 + 17}, 0},
        {"scaled up", {20, 10, 20 + 97, 10 + 71}, 1},
    };
    const plat::DeviceRect area{0, 0, 160, 120};
    // The picture of one sprite over a patterned ground, with the image's
    // ink box as given.
    const auto draw = [&](const Case& c, const int32_t(&box)[4], std::vector<uint32_t>& shot) {
        s->inkLeft = box[0], s->inkTop = box[1], s->inkRight = box[2], s->inkBottom = box[3];
        EXPECT_TRUE(Engine::BeginFrame());
        for (int32_t i = 0; i < 8; ++i)
            Engine::FillRect(0xFF102030u + uint32_t(i) * 0x00141008u, {i * 20, 0, i * 20 + 20, 120});
        Engine::ResetLayer(0);
        EXPECT_TRUE(Engine::QueueSprite(0, t, c.dest, {0, 0, 1, 1}, 1, 1, c.filter, 0, 0));
        EXPECT_TRUE(Engine::DrawSpriteLayer(0));
        Engine::FlushQuads();
        EXPECT_TRUE(device->ReadPixels(plat::RenderTarget::BackBuffer, area, shot));
        Engine::EndScene();
    };
    const int32_t whole[4] = {0, 0, kW, kH};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> trimmed, full;
        draw(c, ink, trimmed);
        // The rectangle a trimmed sprite reports lies within its
        // destination, smaller than it.
        const DrawItem& item = Engine::Layer(0)->items.front();
        const EngineRect r = Engine::SpriteInkRect(item);
        EXPECT_GE(r.left, c.dest.left);
        EXPECT_GE(r.top, c.dest.top);
        EXPECT_LE(r.right, c.dest.right);
        EXPECT_LE(r.bottom, c.dest.bottom);
        EXPECT_LT(int64_t(r.right - r.left) * (r.bottom - r.top),
                  int64_t(c.dest.right - c.dest.left) * (c.dest.bottom - c.dest.top));
        draw(c, whole, full);
        ASSERT_EQ(trimmed.size(), full.size());
        size_t differ = 0;
        for (size_t i = 0; i < full.size(); ++i)
            differ += trimmed[i] != full[i];
        EXPECT_EQ(differ, 0u);
        // Whatever the sprite changed lies within its reported rectangle.
        std::vector<uint32_t> ground;
        draw({c.name, {-100, -100, -100 + kW, -100 + kH}, c.filter}, whole, ground);
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x) {
                const size_t i = size_t(y) * size_t(area.right) + size_t(x);
                if (full[i] != ground[i]) {
                    ASSERT_TRUE(x >= r.left && x < r.right && y >= r.top && y < r.bottom) << x << "," << y;
                }
            }
    }
    s->inkLeft = ink[0], s->inkTop = ink[1], s->inkRight = ink[2], s->inkBottom = ink[3];

    // An image with no ink draws nothing and reports an empty rectangle.
    std::vector<uint32_t> clear(size_t(8) * 8, 0x00FFFFFFu);
    const TextureHandle none =
        Engine::CreateTexture(8, 8, kFormat8888, 0, clear.data(), 32, nullptr, nullptr);
    ASSERT_TRUE(Engine::PackIntoAtlas(none));
    ASSERT_TRUE(Engine::BeginFrame());
    Engine::ResetLayer(0);
    ASSERT_TRUE(Engine::QueueSprite(0, none, {10, 10, 18, 18}, {0, 0, 1, 1}, 1, 1, 0, 0, 0));
    const EngineRect empty = Engine::SpriteInkRect(Engine::Layer(0)->items.front());
    EXPECT_TRUE(empty.left >= empty.right || empty.top >= empty.bottom);
    device->ResetStats();
    ASSERT_TRUE(Engine::DrawSpriteLayer(0));
    EXPECT_EQ(device->Stats().drawCalls, 0u);
    Engine::EndScene();

    Engine::DeleteTexture(t);
    Engine::DeleteTexture(none);
    Engine::ReleaseEngine();
    device.reset();
}

} // namespace
