// The busy frame of the sprite benchmarks: 20000 sprites with random
// positions and overlapping footprints over a 2048 x 2048 map, drawn from
// 256 textures of 64 x 64 in several blend modes and tints. Sprites of one
// map area share few textures, as buildings of a town or the trees of a
// forest do. The same seed gives every benchmark the same sprites.
#pragma once

#include "engine/surfaces.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace busy_frame {

constexpr int kSprites = 20000;
constexpr int kTextures = 256;

struct Sprite {
    TextureHandle texture;
    size_t textureIndex;
    EngineRect dest, sort;
    int32_t blend;
    uint32_t colour;
};

// The textures, made on the engine's current device.
inline std::vector<TextureHandle> MakeTextures() {
    std::vector<TextureHandle> textures;
    for (int i = 0; i < kTextures; ++i) {
        Surface* s = nullptr;
        Engine::CreateSurface(Engine::InitSurfaceDesc(64, 64, kSurfaceTexture, kFormat4444), &s);
        TextureRecord r{64, 64, 1 / 64.f, 1 / 64.f, 1, 1, 0.5f / 64, 0.5f / 64, kFormat4444, 0};
        Engine::SetTextureRecord(s, &r);
        textures.push_back(Engine::StoreTextureHandle(s));
    }
    return textures;
}

// The sprites on `textures`.
inline std::vector<Sprite> MakeSprites(const std::vector<TextureHandle>& textures) {
    std::vector<Sprite> sprites;
    std::mt19937 rng(1);
    std::uniform_int_distribution<int32_t> pos(0, 8180), size(0, 12), screen(-60, 1024), blend(1, 3);
    std::uniform_int_distribution<int32_t> tint(0, 7);
    for (int i = 0; i < kSprites; ++i) {
        const int32_t x = pos(rng), y = pos(rng);
        const int32_t sx = screen(rng) * 3 / 4 + (x % 256), sy = screen(rng) * 3 / 4;
        Sprite sp;
        sp.textureIndex = size_t((x / 32 + y / 32 * 7) % kTextures);
        sp.texture = textures[sp.textureIndex];
        sp.dest = {sx, sy, sx + 64, sy + 48};
        sp.sort = {x, y, x + size(rng), y + size(rng)};
        sp.blend = (x / 512) % 2 ? 1 : blend(rng);
        sp.colour = tint(rng) == 0 ? 0xFF80C0FF : 0xFFFFFFFF;
        sprites.push_back(sp);
    }
    return sprites;
}

} // namespace busy_frame
