// The terrain and water of the tile map's cells: the reads that searches,
// placement checks and the view make per tile, and the painting of terrain
// blocks. A layer of the map over its change marks (see map_grid.h): painting
// notes the tiles whose station may change.
#pragma once

#include "data/generated/terrain_tables.h"
#include "world/map_change_marks.h"

#include <cstdint>

class MapTerrain : public MapChangeMarks {
public:
    // 0, false or null outside the map.
    const TerrainRow* TerrainAt(uint32_t x, uint32_t y) const {
        return InMap(x, y) ? TerrainTable::Find(int32_t(cells_[size_t(y) * width_ + x].TerrainIndex()))
                           : nullptr;
    }
    uint32_t GetTerrainIndex(uint32_t x, uint32_t y) const;
    int32_t GetTerrainType(uint32_t x, uint32_t y) const;
    int32_t GetTerrainMixtureType(uint32_t x, uint32_t y) const;
    uint32_t GetWaterColourIndex(uint32_t x, uint32_t y) const;
    bool IsWater(uint32_t x, uint32_t y) const {
        const TerrainRow* row = TerrainAt(x, y);
        return row && row->IsWater;
    }
    bool IsNavigable(uint32_t x, uint32_t y) const {
        const TerrainRow* row = TerrainAt(x, y);
        return row && row->IsNavigable;
    }
    // The water tiles of the inclusive rectangle, clipped to the map.
    uint32_t CountWaterTiles(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const;

    // Terrain painting, on the terrain-block grid.
    void SetTerrainAt(uint32_t x, uint32_t y, uint32_t t);
    void ResetTerrain();
};
