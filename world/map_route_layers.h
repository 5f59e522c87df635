// The route layers of the tile map's cells: per tile the track and road
// directions, route types, tags, flags, saved directions and types, the
// waterway value, the signal, the edge heights that name a way's owner and
// the route byte. Vehicles and the route planners read them per step, so
// the hot reads are inline over the grid. A part of the map beside its grid
// (see map_grid.h); the cell setters note their changes in the change
// marks.
#pragma once

#include "world/map_grid.h"

#include <cstdint>

class MapChangeMarks;

class MapRouteLayers {
public:
    // The grid the part stands on.
    inline MapGrid& Grid();
    inline const MapGrid& Grid() const;

    // Layer 1 is the track, 2 (or 8) the road: 0 outside the map or off a
    // route cell.
    inline uint32_t GetRouteDirections(uint32_t layer, uint32_t x, uint32_t y) const;
    void SetRouteDirections(uint32_t layer, uint32_t x, uint32_t y, uint32_t mask);
    uint32_t GetRoadDirections(uint32_t x, uint32_t y) const { return GetRouteDirections(2, x, y); }
    void SetRoadDirections(uint32_t x, uint32_t y, uint32_t mask) { SetRouteDirections(2, x, y, mask); }
    uint32_t GetTrackDirections(uint32_t x, uint32_t y) const { return GetRouteDirections(1, x, y); }
    void SetTrackDirections(uint32_t x, uint32_t y, uint32_t mask) { SetRouteDirections(1, x, y, mask); }
    bool HasRoad(uint32_t x, uint32_t y) const { return GetRoadDirections(x, y) != 0; }
    bool HasTrack(uint32_t x, uint32_t y) const { return GetTrackDirections(x, y) != 0; }

    // Per-tile reads and edits: 0 or nothing outside the map.
    uint32_t GetRouteSubKind(uint32_t x, uint32_t y) const;
    void SetRouteType(uint32_t layer, uint32_t x, uint32_t y, uint32_t row);
    uint32_t GetLayerTag(uint32_t layer, uint32_t x, uint32_t y) const;
    void SetLayerTag(uint32_t layer, uint32_t x, uint32_t y, uint32_t v);
    bool GetRouteFlagA(uint32_t layer, uint32_t x, uint32_t y) const;
    void SetRouteFlagA(uint32_t layer, uint32_t x, uint32_t y, bool b);
    bool GetRouteFlagB(uint32_t layer, uint32_t x, uint32_t y) const;
    void SetRouteFlagB(uint32_t layer, uint32_t x, uint32_t y, bool b);
    int32_t GetSavedDirections(uint32_t layer, uint32_t x, uint32_t y) const;
    void SetSavedDirections(uint32_t layer, uint32_t x, uint32_t y, uint32_t v);
    uint32_t GetSavedRouteType(uint32_t layer, uint32_t x, uint32_t y) const;
    void SetSavedRouteType(uint32_t layer, uint32_t x, uint32_t y, uint32_t v);
    uint32_t GetWaterwayValue(uint32_t x, uint32_t y) const;
    void SetWaterwayValue(uint32_t x, uint32_t y, uint32_t v);
    uint32_t GetRouteSignal(uint32_t x, uint32_t y) const;
    void SetRouteSignal(uint32_t x, uint32_t y, uint32_t id);
    uint32_t GetEdgeHeightMatchMask(uint32_t x, uint32_t y, int32_t h) const;
    void SetEdgeHeights(uint32_t x, uint32_t y, int32_t h, uint32_t mask);
    uint32_t GetRouteByte(uint32_t x, uint32_t y) const;
    void SetRouteByte(uint32_t x, uint32_t y, uint32_t v);
    // The objects attached to the cell's two slots (a bridge overhead, a
    // tunnel or ramp piece), 0 for none.
    uint32_t GetLayer1Object(uint32_t x, uint32_t y) const;
    uint32_t GetLayer2Object(uint32_t x, uint32_t y) const;
    bool IsTrackRoadCrossing(uint32_t x, uint32_t y) const;
    // Whether the terrain takes a way and no building stands on the tile.
    bool CanBuildRouteAt(uint32_t x, uint32_t y) const;

private:
    inline MapChangeMarks& Marks();

    MD_MAP_PART(MapRouteLayers);
};

uint32_t MapRouteLayers::GetRouteDirections(uint32_t layer, uint32_t x, uint32_t y) const {
    const MapGrid& grid = Grid();
    if (!grid.InMap(x, y))
        return 0;
    const WorldCell& cell = *grid.CellAt(x, y);
    const CellRowPool<RouteCell>& routes = grid.Rows().route;
    if (cell.Kind() != kCellRoute || cell.RowBits() >= routes.Size())
        return 0;
    const uint32_t bits = routes[cell.RowBits()].bits;
    if (layer == 1)
        return (bits >> 18) & 15;
    return layer == 2 || layer == 8 ? (bits >> 14) & 15 : 0;
}

// The parts' accessors are defined with the map.
#include "world/world_map.h"
