// Tile helpers shared by the stations' construction, their placing tool,
// their upgrades and their load areas' track: bounds, the tiles of a layout
// rectangle, the ground tests of a tile, and clearing them.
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

// Whether the rectangle's corners lie on the map and test(x, y) holds for
// every tile, taken row by row up to the first that fails.
template <typename Test>
bool EveryTileOnMap(const MapGrid& map, const LayoutRect& r, Test&& test) {
    if (!TileInMap(map, r.x, r.y) || !TileInMap(map, r.x + r.w - 1, r.y + r.h - 1))
        return false;
    for (int32_t y = r.y; y < r.y + r.h; ++y)
        for (int32_t x = r.x; x < r.x + r.w; ++x)
            if (!test(x, y))
                return false;
    return true;
}

// Whether w x h tiles from (x, y) are free for a station once cleared, and
// what clearing them would cost: the stations' area hook where one is
// installed (the towns' test), else the bare footprint test at no cost.
bool AreaFree(World& world, int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost);
bool AreaFree(int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost);

// The land test of road and air stations for one tile: on the map, free
// once cleared (tileCost: what that costs), without way or water, with no
// station by stationOn(x, y) and, with tunnelTest, no tunnel mouth beside.
template <typename StationOn>
bool LandTileFree(World& world, int32_t x, int32_t y, bool tunnelTest, StationOn&& stationOn,
                  int32_t& tileCost) {
    const WorldMap& map = world.Map();
    if (!TileInMap(map, x, y))
        return false;
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    return AreaFree(world, x, y, 1, 1, tileCost) && !map.HasRoad(ux, uy) && !map.HasTrack(ux, uy) &&
           !map.IsWater(ux, uy) && !stationOn(x, y) && !(tunnelTest && map.TouchesTunnelEntrance(ux, uy));
}

// The clear test of water stations for one tile: on the map, without
// building, water-route value, span or station (by stationOn(x, y)), and
// land unless waterAllowed.
template <typename StationOn>
bool ClearTileFree(const WorldMap& map, int32_t x, int32_t y, bool waterAllowed, StationOn&& stationOn) {
    if (!TileInMap(map, x, y))
        return false;
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    return (waterAllowed || !map.IsWater(ux, uy)) && map.GetBuildingAt(ux, uy) == 0 &&
           map.GetWaterwayValue(ux, uy) == 0 && map.GetLayer1Object(ux, uy) == 0 && !stationOn(x, y);
}

// Clears w x h tiles from (x, y) as a station takes them, adding what that
// costs; false when they cannot be cleared.
bool ClearTiles(int32_t x, int32_t y, int32_t w, int32_t h, int32_t& cost);

} // namespace station_tiles
