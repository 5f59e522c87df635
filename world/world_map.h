// The world's tile map: the grid and every part beside it (change marks,
// terrain, route layers and objects, crossings, decorations, building cells,
// route tiles; see map_grid.h), as sibling bases. It sizes, resets, saves and
// loads them as one; a reader that needs one part takes that part's class,
// which the map converts to.
#pragma once

#include "data/load_result.h"

#include "world/directions.h"
#include "world/map_building_cells.h"
#include "world/map_change_marks.h"
#include "world/map_crossings.h"
#include "world/map_decorations.h"
#include "world/map_grid.h"
#include "world/map_route_layers.h"
#include "world/map_route_objects.h"
#include "world/map_route_tiles.h"
#include "world/map_terrain.h"

#include <cstdint>

class WorldMap : public MapGrid,
                 public MapChangeMarks,
                 public MapTerrain,
                 public MapRouteLayers,
                 public MapRouteObjects,
                 public MapCrossings,
                 public MapDecorations,
                 public MapBuildingCells,
                 public MapRouteTiles {
public:
    // The map is its own grid; this hides the parts' Grid().
    MapGrid& Grid() { return *this; }
    const MapGrid& Grid() const { return *this; }

    // Gives the grid's storage to the next grid of the same size that this
    // thread makes, and empties the map: a load builds a world of the size
    // of the one it replaces, whose pages then need not be mapped and
    // cleared by the kernel again. One grid is kept aside at most.
    void RecycleGrid();

    // Sizes the map when w and h are even and at most 2048 (else the size
    // stays), then paints terrain 1 everywhere. Always true.
    bool SetMapSize(uint32_t w, uint32_t h);
    // Sizes the map without painting; an odd or oversized request changes
    // nothing. True when the size was taken.
    bool SetMapSizeNoReset(uint32_t w, uint32_t h);
    // Clears flags, revision, crossings, change logs and the marked
    // rectangle; the grid keeps its size and cells.
    void ResetState();

    // Water colour painting, on the terrain-block grid; a coloured cell
    // loses its decoration.
    void SetWaterColourAt(uint32_t x, uint32_t y, uint32_t c);

    // The "gmap" chunks. Saving reads only; a game's save stores route
    // flags A and B clear (clearRouteFlags). Loading refuses, with the
    // reason, a header, grid or pool that does not hold together.
    bool SaveWorldMap(bool clearRouteFlags = false) const;
    LoadResult LoadWorldMap();

private:
    // Sizes the grid; its cells are cleared, or left as the storage holds
    // them for a caller that writes them all.
    void ResizeGrid(uint32_t w, uint32_t h, bool clear = true);
    void SetWaterColourOfCell(uint32_t x, uint32_t y, uint32_t c);
};

// A part reaches the grid and the parts it uses as the map it is a base of.
#define MD_MAP_PART_GRID(Part)                                                                               \
    MapGrid& Part::Grid() {                                                                                  \
        return static_cast<WorldMap&>(*this);                                                                \
    }                                                                                                        \
    const MapGrid& Part::Grid() const {                                                                      \
        return static_cast<const WorldMap&>(*this);                                                          \
    }
MD_MAP_PART_GRID(MapChangeMarks)
MD_MAP_PART_GRID(MapTerrain)
MD_MAP_PART_GRID(MapRouteLayers)
MD_MAP_PART_GRID(MapRouteObjects)
MD_MAP_PART_GRID(MapCrossings)
MD_MAP_PART_GRID(MapDecorations)
MD_MAP_PART_GRID(MapBuildingCells)
MD_MAP_PART_GRID(MapRouteTiles)
#undef MD_MAP_PART_GRID

MapChangeMarks& MapTerrain::Marks() {
    return static_cast<WorldMap&>(*this);
}
MapChangeMarks& MapRouteLayers::Marks() {
    return static_cast<WorldMap&>(*this);
}
const MapRouteLayers& MapRouteObjects::Layers() const {
    return static_cast<const WorldMap&>(*this);
}
const MapRouteLayers& MapCrossings::Layers() const {
    return static_cast<const WorldMap&>(*this);
}
MapChangeMarks& MapBuildingCells::Marks() {
    return static_cast<WorldMap&>(*this);
}
const MapTerrain& MapBuildingCells::Terrain() const {
    return static_cast<const WorldMap&>(*this);
}
MapDecorations& MapBuildingCells::Decorations() {
    return static_cast<WorldMap&>(*this);
}
WorldMap& MapRouteTiles::Map() {
    return static_cast<WorldMap&>(*this);
}

// The current world's tile map (GetWorldMap) comes with the world.
#include "world/world.h"
