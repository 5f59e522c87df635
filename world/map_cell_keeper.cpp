// A passing edit of the tile map, taken back cell for cell.
#include "world/map_cell_keeper.h"

#include <algorithm>

// Takes a snapshot of the map and later writes it back. The row pools, crossings and network marks
// are copied whole on construction, while cells are copied only on request. So the keeper must be
// built before the edit starts, and each tile must be kept before it is changed: Restore leaves an
// unkept tile edited although the pools it refers to go back.
MapCellKeeper::MapCellKeeper(WorldMap& map) : map_(map), rows_(map.rows_), crossings_(map.crossings_) {
    std::copy(std::begin(map.flags_), std::end(map.flags_), std::begin(flags_));
    networkTiles_[0] = map.networkTiles_[0];
    networkTiles_[1] = map.networkTiles_[1];
}

void MapCellKeeper::Keep(uint32_t x, uint32_t y) {
    if (!map_.InMap(x, y))
        return;
    const uint32_t index = y * map_.width_ + x;
    // emplace leaves an existing entry alone, so the first copy wins even if the tile is kept
    // again after an edit.
    cells_.emplace(index, map_.cells_[index]);
}

void MapCellKeeper::KeepRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int32_t x0 = std::max(left, 0), y0 = std::max(top, 0);
    // The 64-bit minimum keeps a negative right or bottom negative, giving an empty loop. Left -2
    // with right 3 keeps columns 0 to 2.
    const int64_t x1 = std::min<int64_t>(right, map_.width_), y1 = std::min<int64_t>(bottom, map_.height_);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
            Keep(uint32_t(x), uint32_t(y));
}

void MapCellKeeper::Restore() {
    // The pools first: a kept cell's row index names its row as it was.
    map_.rows_ = rows_;
    for (const auto& [index, kept] : cells_) {
        WorldCell& cell = map_.cells_[index];
        // Both comparisons need the edited cell, so they come before the kept copy overwrites it.
        const bool removed = kept.Kind() == kCellDecoration && cell.Kind() != kCellDecoration;
        if ((kept.Kind() == kCellWaterway) != (cell.Kind() == kCellWaterway))
            map_.NoteWaterCellChange();
        cell = kept;
        if (removed) {
            cell.ClearRowBits();
            cell.SetKindBits(kCellPlain);
        }
        map_.UpdatePlaneCell(cell);
        // Block marks and the water count are not rolled back. Restoring adds to them, so their
        // readers look at these tiles again.
        map_.NoteFootprintCell(cell);
        const uint32_t x = index % map_.width_, y = index / map_.width_;
        map_.InvalidateMiniMap(int32_t(x), int32_t(y), int32_t(x + 1), int32_t(y + 1));
    }
    map_.crossings_ = crossings_;
    std::copy(std::begin(flags_), std::end(flags_), std::begin(map_.flags_));
    map_.networkTiles_[0] = networkTiles_[0];
    map_.networkTiles_[1] = networkTiles_[1];
}
