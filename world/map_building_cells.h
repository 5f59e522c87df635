// The buildings on the tile map's cells: which building a tile belongs to,
// whether an area may take a footprint, and placing and clearing
// footprints. A part of the map beside its grid (see map_grid.h): placing
// reads the terrain, clears decorations and notes the changed tiles.
#pragma once

#include "world/map_grid.h"

#include <cstdint>

class MapChangeMarks;
class MapDecorations;
class MapTerrain;

class MapBuildingCells {
public:
    // The grid the part stands on.
    inline MapGrid& Grid();
    inline const MapGrid& Grid() const;

    // 0 or false outside the map.
    uint32_t GetCellBuilding(uint32_t x, uint32_t y) const;
    void SetCellBuilding(uint32_t x, uint32_t y, uint32_t id);
    // The building of a footprint cell.
    uint32_t GetBuildingAt(uint32_t x, uint32_t y) const;
    // Word 0 bit 14, the site flag: kept as loaded, set by no operation of
    // the map; a town's site search takes only tiles where it is clear.
    bool IsSiteFlagClear(uint32_t x, uint32_t y) const;

    // Flags: 1 footprints allowed, 2 routes allowed, 4 a bridge overhead
    // allowed, 8 no water ring test.
    bool IsAreaBuildable(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t flags) const;
    // Mode 1 tests only, mode 2 places untested, any other places when the
    // area is free.
    bool PlaceFootprint(uint32_t x, uint32_t y, uint32_t buildingId, uint32_t w, uint32_t h, uint32_t mode);
    // Makes the tile a plain cell.
    void ResetCell(uint32_t x, uint32_t y);

private:
    inline MapChangeMarks& Marks();
    inline const MapTerrain& Terrain() const;
    inline MapDecorations& Decorations();

    MD_MAP_PART(MapBuildingCells);
};

// The parts' accessors are defined with the map.
#include "world/world_map.h"
