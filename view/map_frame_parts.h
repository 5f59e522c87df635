// What the rooms of the map view's frame share: the frame's walk and
// passes (map_view_frame.cpp), the still layer kept between frames
// (map_still_layer.cpp) and the water pass (map_water_pass.cpp) draw with
// the block helpers, the terrain images, the map overlay and the frame's
// sprite queue declared here. Only those files include it.
#pragma once

#include "engine/engine_state.h"
#include "view/map_view_frame.h"

#include <array>
#include <cstdint>
#include <vector>

class TiledImage;

namespace map_frame {

constexpr int32_t kBlock = 4;
constexpr int32_t kTerrainKind = 1;
constexpr int32_t kOverlayKind = 4;
constexpr int32_t kWaterBaseSet = 300;
constexpr int32_t kMapLayers = 6;

bool Meets(const EngineRect& a, const EngineRect& b);
TextureHandle FrameFirstTexture(const TiledImage* image);
const TiledImage* Fetch(int32_t kind, int32_t number, int32_t frame);
uint32_t ShoreWaterAlpha(float fade, uint32_t alpha);

// The block lists of the last walk.
void BuildWaterList(MapViewFrame& f);
void DrawTerrainBlock(MapViewFrame& f, const BlockRecord& b, TerrainImageSet& images);
const BlockRecord* FindBlock(const MapViewFrame& f, int32_t x, int32_t y);
inline uint64_t BlockKey(const BlockRecord& b) {
    return WalkOrderKey(b.x, b.y);
}

// Both block lists in walk order.
template <typename Visit>
void ForEachBlockInWalkOrder(const MapViewFrame& f, Visit&& visit) {
    size_t i = 0, j = 0;
    while (i < f.landBlocks.size() || j < f.waterBlocks.size()) {
        const bool land = j == f.waterBlocks.size() ||
                          (i < f.landBlocks.size() && BlockKey(f.landBlocks[i]) < BlockKey(f.waterBlocks[j]));
        visit(land ? f.landBlocks[i++] : f.waterBlocks[j++]);
    }
}

// The listed blocks under the clip in walk order: all of them when the clip
// is the whole view, else only those under it, looked up.
template <typename Visit>
void ForEachBlockUnder(const MapViewFrame& f, const EngineRect& clip, const EngineRect& view, Visit&& visit) {
    if (clip == view) {
        ForEachBlockInWalkOrder(f, visit);
        return;
    }
    for (auto [x, y] : WalkBlocksIn(f.mapWidth, f.mapHeight, clip))
        if (const BlockRecord* b = FindBlock(f, x, y))
            visit(*b);
}

// The area of the kept picture, the map overlay and the frame's sprites.
EngineRect KeptArea(const MapViewFrame& f);
TextureHandle MapOverlayTexture(World& world);
void DrawMapOverlay(MapViewFrame& f);
void DrawMapOverlayIn(MapViewFrame& f, const std::vector<EngineRect>& rects);
void QueueFrameSprites(MapViewFrame& f, bool drawDirect, uint32_t sprayNow);

// The water pass over the listed water blocks (map_water_pass.cpp).
void DrawWaterPass(MapViewFrame& f);

// The frame of viewport 0 with its still layer kept (map_still_layer.cpp).
void StillLayerFrame(MapViewFrame& f, bool whole, int32_t stripCount, const std::array<EngineRect, 2>& strips,
                     int32_t dx, int32_t dy, int32_t keptDx, int32_t keptDy);

} // namespace map_frame

// The images terrain blocks draw with, each fetched once: the terrain of
// each row met and the transition masks (two frames of mask 0, three of
// mask 100).
class TerrainImageSet {
public:
    TextureHandle Row(int32_t row) {
        if (row < 0)
            return map_frame::FrameFirstTexture(map_frame::Fetch(map_frame::kTerrainKind, row, 0));
        if (size_t(row) >= rows_.size())
            rows_.resize(size_t(row) + 1, kUnknown);
        TextureHandle& t = rows_[size_t(row)];
        if (t == kUnknown)
            t = map_frame::FrameFirstTexture(map_frame::Fetch(map_frame::kTerrainKind, row, 0));
        return t;
    }
    // The twelve masks of a block whose variation word is `word`.
    void Masks(uint32_t word, TextureHandle out[12]) {
        if (!masksFetched_) {
            masksFetched_ = true;
            for (int32_t frame = 0; frame < 2; ++frame)
                first_[size_t(frame)] =
                    map_frame::FrameFirstTexture(map_frame::Fetch(map_frame::kOverlayKind, 0, frame));
            for (int32_t n = 1; n <= 3; ++n)
                fixed_[size_t(n)] =
                    map_frame::FrameFirstTexture(map_frame::Fetch(map_frame::kOverlayKind, n, 0));
            for (int32_t frame = 0; frame < 3; ++frame)
                hundred_[size_t(frame)] =
                    map_frame::FrameFirstTexture(map_frame::Fetch(map_frame::kOverlayKind, 100, frame));
            for (int32_t n = 101; n <= 107; ++n)
                fixed_[size_t(n - 96)] =
                    map_frame::FrameFirstTexture(map_frame::Fetch(map_frame::kOverlayKind, n, 0));
        }
        std::copy(fixed_.begin(), fixed_.end(), out);
        out[0] = first_[word & 1];
        out[4] = hundred_[word % 3];
    }

private:
    static constexpr TextureHandle kUnknown = ~TextureHandle(0);
    std::vector<TextureHandle> rows_;
    bool masksFetched_ = false;
    std::array<TextureHandle, 2> first_{};
    std::array<TextureHandle, 3> hundred_{};
    std::array<TextureHandle, 12> fixed_{};
};
