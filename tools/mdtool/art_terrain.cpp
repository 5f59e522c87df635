#include "tools/mdtool/art_terrain.h"

#include <algorithm>
#include <cstdio>

namespace mdtool::art {
namespace {

// A terrain picture covers one 4 x 4 block, drawn onto the block's diamond
// with its top-left, top-right, bottom-left and bottom-right corners on the
// block's corners 0 to 3 (top, right, left, bottom): u runs along the map's
// x, v along its y. Neighbouring blocks meet at the picture's opposite
// edges, so the pictures wrap there.
constexpr int32_t kSize = 64;

uint32_t Lit(uint32_t base, float light) {
    uint32_t px = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const float c = float((base >> shift) & 0xFF) * light;
        px |= uint32_t(std::clamp(c, 0.0f, 255.0f)) << shift;
    }
    return px;
}

ArtImage TerrainTile(uint32_t base, uint32_t seed, float grain) {
    ArtImage tile(kSize, kSize);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            // Patches a few tiles wide and a fine grain over them.
            const float patches = WrappingNoise(x, y, kSize, 16, seed) - 0.5f;
            const float fine = WrappingNoise(x, y, kSize, 4, seed + 7) - 0.5f;
            tile.Set(x, y, Lit(base, 1.0f + grain * (0.6f * patches + 0.8f * fine)));
        }
    return tile;
}

// A mask's corners in picture order (top-left, top-right, bottom-left,
// bottom-right), 1 where the texture drawn through it covers the corner.
// The engine turns and mirrors a mask so that these land on the corners
// it draws.
struct MaskShape {
    const char* name;
    float corners[4];
};

// The covered share of a point: the corners' values blended bilinearly, so
// that along a block edge it depends only on the edge's two corners and the
// blocks on both sides of the edge meet; a wobble that vanishes at the
// edges keeps the line from looking drawn with a ruler. `steep` sets how
// quickly the alpha turns from 0 to 1 around the half-way line.
ArtImage Mask(const MaskShape& shape, uint32_t seed, float wobble, float steep) {
    ArtImage mask(kSize, kSize);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            const float u = (float(x) + 0.5f) / kSize, v = (float(y) + 0.5f) / kSize;
            const float* c = shape.corners;
            const float w = (c[0] * (1 - u) + c[1] * u) * (1 - v) + (c[2] * (1 - u) + c[3] * u) * v;
            const float envelope = 16.0f * u * (1 - u) * v * (1 - v);
            const float noise =
                0.7f * (WrappingNoise(x, y, kSize, 16, seed) - 0.5f) + 0.3f * (Noise(x, y, seed) - 0.5f);
            const float a = std::clamp((w - 0.5f + wobble * envelope * noise) * steep + 0.5f, 0.0f, 1.0f);
            mask.Set(x, y, uint32_t(a * 255.0f + 0.5f) << 24 | 0xFFFFFFu);
        }
    return mask;
}

// Half (the bottom edge's two corners), one corner, the other corner of
// the bottom edge, all but the top-left corner; and, for the simple set,
// two opposite corners.
constexpr MaskShape kHalf{"half", {0, 0, 1, 1}};
constexpr MaskShape kCorner{"corner", {0, 0, 0, 1}};
constexpr MaskShape kSideCorner{"sidecorner", {0, 0, 1, 0}};
constexpr MaskShape kThreeCorners{"threecorners", {0, 1, 1, 1}};
constexpr MaskShape kTwoCorners{"twocorners", {0, 1, 1, 0}};

constexpr float kLandWobble = 0.5f, kLandSteep = 2.5f;
// Shores are crisper and more ragged than the blend between kinds of land.
constexpr float kShoreWobble = 0.9f, kShoreSteep = 5.0f;

std::string Name(const char* folder, int32_t number, int32_t frame, const char* name) {
    char text[96];
    std::snprintf(text, sizeof text, "%s/%03d_0_%02d_00_00_%s.tga", folder, number, frame, name);
    return text;
}

} // namespace

std::vector<std::pair<std::string, ArtImage>> PaintTerrain() {
    std::vector<std::pair<std::string, ArtImage>> out;
    struct Class {
        const char* name;
        uint32_t colour;
        float grain;
    };
    // Numbered by the rows of the Terrain table: row 2 is the sea, in the
    // colour of the animated water's two layers over each other, which
    // cover it away from the shore.
    const Class classes[] = {
        {"grass", 0xFF4E8C3A, 0.25f}, {"meadow", 0xFF7A9A44, 0.3f}, {"water", 0xFF467AAC, 0.3f},
        {"sand", 0xFFD8C48A, 0.15f},  {"rock", 0xFF8A847C, 0.4f},   {"snow", 0xFFF0F4F8, 0.08f},
        {"field", 0xFF9C8048, 0.35f},
    };
    for (int32_t i = 0; i < int32_t(std::size(classes)); ++i)
        out.emplace_back(Name("gfx/terrain", i, 0, classes[i].name),
                         TerrainTile(classes[i].colour, uint32_t(i + 1), classes[i].grain));
    // Any terrain picture that is missing: a plain magenta block.
    out.emplace_back("gfx/terrain/dummy.tga", TerrainTile(0xFFC040C0u, 99, 0.1f));

    // The masks detailed terrain draws through (overlay kind, in "gfx"):
    // between kinds of land mask 0 in two variations and masks 1 to 3; at
    // a shore mask 100 in three variations and masks 101 to 103, and the
    // same four again (104 to 107) where the block's bottom corner is water.
    out.emplace_back(Name("gfx", 0, 0, kHalf.name), Mask(kHalf, 31, kLandWobble, kLandSteep));
    out.emplace_back(Name("gfx", 0, 1, kHalf.name), Mask(kHalf, 32, kLandWobble, kLandSteep));
    const MaskShape* fixed[] = {&kCorner, &kSideCorner, &kThreeCorners};
    for (int32_t i = 0; i < 3; ++i)
        out.emplace_back(Name("gfx", 1 + i, 0, fixed[i]->name),
                         Mask(*fixed[i], 33 + uint32_t(i), kLandWobble, kLandSteep));
    const MaskShape* shore[] = {&kHalf, &kCorner, &kSideCorner, &kThreeCorners};
    for (int32_t sea = 0; sea < 2; ++sea) {
        const char* prefix = sea ? "sea" : "shore";
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t number = 100 + 4 * sea + i;
            const int32_t frames = number == 100 ? 3 : 1;
            for (int32_t frame = 0; frame < frames; ++frame) {
                const std::string name = std::string(prefix) + shore[i]->name;
                out.emplace_back(
                    Name("gfx", number, frame, name.c_str()),
                    Mask(*shore[i], uint32_t(50 + 8 * number + frame), kShoreWobble, kShoreSteep));
            }
        }
    }
    // The simple set the engine's demo scene draws with (masks 0 to 4 of
    // its own table: the fifth two opposite corners).
    const MaskShape* simple[] = {&kHalf, &kCorner, &kSideCorner, &kThreeCorners, &kTwoCorners};
    for (int32_t i = 0; i < 5; ++i)
        out.emplace_back(Name("gfx/terrain/masks", i, 0, simple[i]->name),
                         Mask(*simple[i], 40 + uint32_t(i), kLandWobble, kLandSteep));
    return out;
}

} // namespace mdtool::art
