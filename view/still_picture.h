// The still layer of the map view kept between frames: which still
// pieces (route quads, still sprites) go into the kept picture and which
// are drawn each frame because something drawn each frame lies under them,
// and which parts of the kept picture changed since the last frame.
#pragma once

#include "engine/engine_state.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// Screen rectangles on a grid of cells, asked whether a rectangle meets
// any of them.
class CoverGrid {
public:
    // An empty grid over the area.
    void Reset(const EngineRect& area);
    void Add(const EngineRect& r);
    bool Meets(const EngineRect& r) const;
    bool Empty() const { return rects_.empty(); }

private:
    static constexpr int32_t kCell = 64;
    bool Cells(const EngineRect& r, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const;
    EngineRect area_{};
    int32_t w_ = 0, h_ = 0;
    std::vector<EngineRect> rects_;
    std::vector<std::vector<uint32_t>> cells_;
    std::vector<uint8_t> full_;  // a cell wholly inside one rectangle
    std::vector<uint32_t> used_; // cells holding rectangles, to empty them
};

// Rectangles that do not overlap and together cover every given rectangle
// within the view (rounded out to cells of `cell` pixels), each run of
// cells as wide as the ones above it joined into one. The cells' lines
// pass through (gridX, gridY), the view's corner unless given: a grid
// fixed to the map rounds the same places alike after a scroll.
std::vector<EngineRect> DisjointCover(const std::vector<EngineRect>& rects, const EngineRect& view,
                                      int32_t cell);
std::vector<EngineRect> DisjointCover(const std::vector<EngineRect>& rects, const EngineRect& view,
                                      int32_t cell, int32_t gridX, int32_t gridY);

// Joins rectangles that do not overlap into fewer, still not overlapping:
// two are replaced by the rectangle round them (with any others wholly
// inside it) while that adds no more than `slack` pixels they did not
// cover. Each rectangle is drawn again with its own calls, so a few more
// pixels cost less than another round of them.
void JoinNearbyRects(std::vector<EngineRect>& rects, int64_t slack);

// Rectangles that do not overlap and together cover the rectangle r
// without the holes.
std::vector<EngineRect> CoverWithout(const EngineRect& r, const std::vector<EngineRect>& holes);

// A piece of the kept picture as it was drawn: what decides its pixels.
struct StillPiece {
    uint8_t kind = 0; // 0 a route quad, 1 a sprite
    uint8_t mode = 0;
    uint16_t stateBlock = 0;
    uint16_t flags = 0;
    uint32_t colour = 0;
    uint32_t orderKey = 0;
    TextureHandle texture = 0;
    EngineRect rect;                  // on the screen
    std::array<float, 4> extra{};     // texture coordinates, or a float rectangle
    std::array<int32_t, 4> sort{};    // the sort rectangle
    std::array<uint32_t, 4> params{}; // a source rectangle
    bool SameAs(const StillPiece& o, int32_t dx, int32_t dy) const;
    uint64_t Hash(int32_t dx, int32_t dy) const;
};

// The pieces of the last kept picture, in drawing order.
class StillPicture {
public:
    // The rectangles where `now` (in drawing order) differs from the kept
    // pieces moved by (dx, dy): pieces added or gone, and pieces drawn in
    // another order than before among those kept that they may overlap in
    // the view. Then keeps `now`.
    void Diff(std::vector<StillPiece>& now, int32_t dx, int32_t dy, const EngineRect& view,
              std::vector<EngineRect>& dirty);
    // Keeps `now` as drawn whole.
    void Keep(std::vector<StillPiece>& now) { kept_.swap(now); }
    void Forget() { kept_.clear(); }

private:
    std::vector<StillPiece> kept_;
    std::vector<std::pair<uint64_t, uint32_t>> index_;
    std::vector<uint32_t> sameHash_;
    std::vector<uint8_t> matched_;
    std::vector<std::vector<uint32_t>> placed_;
    std::vector<size_t> met_;
};
