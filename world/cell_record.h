// A map cell as the map and island files store it: its two words in eight
// bytes, and the runs of cells the files move in one piece.
#pragma once

#include "files/record_layout.h"
#include "world/world_cell.h"

#include <cstddef>
#include <span>

inline constexpr auto kWorldCellLayout = MD_RECORD_LAYOUT(WorldCell, 8, MD_WORLD_CELL_FIELDS);
static_assert(kWorldCellLayout.FieldsCoverEveryByte());

// The cells' images one after another (bytes holds 8 per cell); word 0's
// unused bits are written 0.
inline void StoreCellImages(std::span<const WorldCell> cells, std::span<uint8_t> bytes) {
    const uint32_t size = kWorldCellLayout.Size();
    for (size_t i = 0; i < cells.size() && (i + 1) * size <= bytes.size(); ++i) {
        WorldCell stored = cells[i];
        stored.word0 &= ~kCellUnusedBits0;
        kWorldCellLayout.Store(stored, bytes.subspan(i * size, size));
    }
}

// Cells from their images, as many as both hold.
inline void LoadCellImages(std::span<const uint8_t> bytes, std::span<WorldCell> cells) {
    const uint32_t size = kWorldCellLayout.Size();
    for (size_t i = 0; i < cells.size() && (i + 1) * size <= bytes.size(); ++i)
        kWorldCellLayout.Load(bytes.subspan(i * size, size), cells[i]);
}
