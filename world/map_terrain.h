// The terrain and water of the tile map's cells: the reads that searches,
// placement checks and the view make per tile, and the painting of terrain
// blocks. A part of the map beside its grid (see map_grid.h); painting notes
// the tiles whose station may change in the change marks.
#pragma once

#include "data/generated/terrain_tables.h"
#include "world/map_grid.h"

#include <cstdint>

class MapChangeMarks;

class MapTerrain {
public:
    // The grid the part stands on.
    inline MapGrid& Grid();
    inline const MapGrid& Grid() const;

    // 0, false or null outside the map.
    const TerrainRow* TerrainAt(uint32_t x, uint32_t y) const {
        const MapGrid& grid = Grid();
        return grid.InMap(x, y) ? TerrainTable::Find(int32_t(grid.CellAt(x, y)->TerrainIndex())) : nullptr;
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

private:
    inline MapChangeMarks& Marks();

    MD_MAP_PART(MapTerrain);
};

// The parts' accessors are defined with the map.
#include "world/world_map.h"
