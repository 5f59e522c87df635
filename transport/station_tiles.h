// Tile helpers shared by the stations' construction and their load areas'
// track: bounds, the tiles of a layout rectangle, and clearing them.
#pragma once

#include "transport/station_layout.h"
#include "world/world.h"

#include <cstdint>

namespace station_tiles {

inline bool TileInMap(const MapGrid& map, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && map.InMap(uint32_t(x), uint32_t(y));
}

inline bool TileInMap(int32_t x, int32_t y) {
    return TileInMap(GetWorldMap(), x, y);
}

// Every tile of a rectangle.
template <typename Visit>
void ForTiles(const LayoutRect& r, Visit&& visit) {
    for (int32_t y = r.y; y < r.y + r.h; ++y)
        for (int32_t x = r.x; x < r.x + r.w; ++x)
            visit(x, y);
}

// Clears w x h tiles from (x, y) as a station takes them, adding what that
// costs; false when they cannot be cleared.
bool ClearTiles(int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost);

} // namespace station_tiles
