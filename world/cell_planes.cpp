/*
 * Turns a cell's kind and terrain row into plane bits, and writes such bits into rows of whole
 * 64-bit words.
 */
#include "world/cell_planes.h"

#include "data/generated/terrain_tables.h"

uint32_t CellPlanes::OfKindAndTerrain(uint32_t kind, uint32_t terrain) {
    const TerrainRow* row = TerrainTable::Find(int32_t(terrain));
    // Terrain without a table row gets no bits at all, so it counts neither as water nor as land.
    if (!row)
        return 0;
    return (row->IsWater != 0 ? 1u << kWet : 0) |
           (row->IsNavigable != 0 && kind != kCellWaterway ? 1u << kOpen : 0) |
           (row->IsWater == 1 ? 1u << kWater : 0) | (row->IsWater == 0 ? 1u << kLand : 0);
}

uint32_t CellPlanes::Of(const WorldCell& cell) {
    return OfKindAndTerrain(cell.Kind(), cell.TerrainIndex());
}

CellPlanes::CellPlanes(uint32_t w, uint32_t h) : width(w), height(h), words((size_t(w) + 63) / 64) {
    for (auto& plane : bits)
        plane.resize(words * h);
}

void CellPlanes::Set(size_t index, uint32_t planes) {
    const size_t y = index / width, x = index % width;
    // On a map 100 wide a row takes two words, so index 170 is tile 70 of row 1: word 3, bit 6.
    const size_t word = y * words + x / 64;
    const uint64_t bit = uint64_t(1) << (x % 64);
    for (uint32_t p = 0; p < kPlaneCount; ++p) {
        if (planes & (1u << p))
            bits[p][word] |= bit;
        else
            bits[p][word] &= ~bit;
    }
}
