// The tile map as one: sizing its grid, resetting its state and painting
// water colours.
#include "world/world_map.h"

#include <algorithm>
#include <mutex>

namespace {

// The storage of a grid given up by RecycleGrid or a resize, kept for the
// next grid of its size. Never destroyed: worlds may go at exit.
struct SpareGrid {
    std::mutex mutex;
    std::vector<WorldCell> cells;
};

SpareGrid& Spare() {
    static SpareGrid* spare = new SpareGrid;
    return *spare;
}

} // namespace

void WorldMap::RecycleGrid() {
    if (!cells_.empty()) {
        SpareGrid& spare = Spare();
        std::lock_guard<std::mutex> lock(spare.mutex);
        spare.cells.swap(cells_);
    }
    // The spare that was there before goes.
    std::vector<WorldCell>().swap(cells_);
    width_ = height_ = 0;
    planes_.reset();
    footprintBlocks_.clear();
}

void WorldMap::ResizeGrid(uint32_t w, uint32_t h, bool clear) {
    planes_.reset();
    if (w != width_ || h != height_) {
        RecycleGrid();
        SpareGrid& spare = Spare();
        std::lock_guard<std::mutex> lock(spare.mutex);
        if (spare.cells.size() == size_t(w) * h)
            cells_.swap(spare.cells);
        width_ = w;
        height_ = h;
    }
    if (clear)
        cells_.assign(size_t(w) * h, WorldCell{});
    else
        cells_.resize(size_t(w) * h);
    ForgetNotedChanges();
}

bool WorldMap::SetMapSize(uint32_t w, uint32_t h) {
    if (w <= kMaxMapSize && h <= kMaxMapSize && w % 2 == 0 && h % 2 == 0)
        ResizeGrid(w, h);
    ResetTerrain();
    return true;
}

bool WorldMap::SetMapSizeNoReset(uint32_t w, uint32_t h) {
    if (w > kMaxMapSize || h > kMaxMapSize || w % 2 != 0 || h % 2 != 0)
        return false;
    ResizeGrid(w, h);
    return true;
}

void WorldMap::ResetState() {
    revision_ = 0;
    std::fill(std::begin(flags_), std::end(flags_), uint8_t(0));
    ForgetNotedChanges();
    changeLogs_.clear();
    marked_ = {};
    crossings_.clear();
}

void WorldMap::SetWaterColourOfCell(uint32_t x, uint32_t y, uint32_t c) {
    if (c != 0 && CellAt(x, y)->Kind() == kCellDecoration)
        RemoveDecorationAt(x, y);
    CellAt(x, y)->SetWaterColour(c);
}

void WorldMap::SetWaterColourAt(uint32_t x, uint32_t y, uint32_t c) {
    if (!InMap(x, y))
        return;
    uint32_t a = x >= 2 ? x - 2 : 0, b = y >= 2 ? y - 2 : 0;
    c &= 63;
    if (x >= width_ - 2) {
        SetWaterColourOfCell(x, b, c);
        if (y >= height_ - 2) {
            SetWaterColourOfCell(x, y, c);
            SetWaterColourOfCell(a, y, c);
        }
    } else if (y >= height_ - 2) {
        SetWaterColourOfCell(a, y, c);
    }
    SetWaterColourOfCell(a, b, c);
}
