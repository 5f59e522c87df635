// The terrain and water reads of the tile map and the painting of terrain.
#include "world/map_terrain.h"

#include <algorithm>

uint32_t MapTerrain::GetTerrainIndex(uint32_t x, uint32_t y) const {
    const WorldCell* cell = Grid().FindCell(x, y);
    return cell ? cell->TerrainIndex() : 0;
}

// A result of 0 also stands for a tile whose terrain has no row.
int32_t MapTerrain::GetTerrainType(uint32_t x, uint32_t y) const {
    const TerrainRow* row = TerrainAt(x, y);
    return row ? row->TerrainType : 0;
}

int32_t MapTerrain::GetTerrainMixtureType(uint32_t x, uint32_t y) const {
    const TerrainRow* row = TerrainAt(x, y);
    return row ? row->TerrainMixtureTyp : 0;
}

uint32_t MapTerrain::GetWaterColourIndex(uint32_t x, uint32_t y) const {
    const WorldCell* cell = Grid().FindCell(x, y);
    return cell ? cell->WaterColour() : 0;
}

uint32_t MapTerrain::CountWaterTiles(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    MapGrid::OrderCorners(x0, y0, x1, y1);
    const uint32_t width = Grid().GetWidth(), height = Grid().GetHeight();
    // On a map 10 wide, columns 8 to 20 become 8 to 9. A rectangle that starts off the map counts
    // 0, and on an empty map the loops' own bounds stop them at once.
    x1 = std::min(x1, width ? width - 1 : 0);
    y1 = std::min(y1, height ? height - 1 : 0);
    uint32_t count = 0;
    for (uint32_t y = y0; y <= y1 && y < height; ++y)
        for (uint32_t x = x0; x <= x1 && x < width; ++x)
            count += IsWater(x, y) ? 1 : 0;
    return count;
}

void MapTerrain::SetTerrainAt(uint32_t x, uint32_t y, uint32_t t) {
    MapGrid& grid = Grid();
    if (!grid.InMap(x, y))
        return;
    const uint32_t width = grid.GetWidth(), height = grid.GetHeight();
    // The cell painted lies two left and two up, stopped at 0: on a 10 x 10 map (5, 5) paints (3,
    // 3) alone. No position reaches the last two columns and rows that way, so there x or y itself
    // is painted too: (9, 9) paints (9, 7), (9, 9), (7, 9) and (7, 7).
    uint32_t a = x >= 2 ? x - 2 : 0, b = y >= 2 ? y - 2 : 0;
    t &= 0x3FF;
    const auto paint = [&](uint32_t px, uint32_t py) {
        WorldCell* cell = grid.CellAt(px, py);
        cell->SetTerrainIndex(t);
        // Both notes follow the write, so they are handed the cell with its new terrain.
        grid.NotePlaneCell(*cell);
        Marks().NoteStationCell(*cell);
    };
    if (x >= width - 2) {
        paint(x, b);
        if (y >= height - 2) {
            paint(x, y);
            paint(a, y);
        }
    } else if (y >= height - 2) {
        paint(a, y);
    }
    paint(a, b);
}

void MapTerrain::ResetTerrain() {
    const uint32_t width = Grid().GetWidth(), height = Grid().GetHeight();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            SetTerrainAt(x, y, 1);
}
