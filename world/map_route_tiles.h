// Laying and clearing the tile map's route tiles: track and road cells,
// town roads, keeping neighbouring route directions consistent, and bridge
// and tunnel spans over tiles. A part of the map beside its grid (see
// map_grid.h) whose edits reach every other part: they set route layers,
// read route objects and buildings, clear decorations, list crossings and
// reset cells, so they work on the whole map.
#pragma once

#include "world/map_grid.h"

#include <cstdint>

// The road type a cell takes when it becomes a road cell (the towns' roads').
inline constexpr uint32_t kTownRoadType = 8;

class WorldMap;

class MapRouteTiles {
public:
    // The grid the part stands on.
    inline MapGrid& Grid();
    inline const MapGrid& Grid() const;

    void SetRouteKind(uint32_t x, uint32_t y, uint32_t sub);
    void SetRouteKindAndClear(uint32_t x, uint32_t y, uint32_t sub);
    bool PlaceTownRoad(uint32_t x, uint32_t y, uint32_t directions);
    void UpdateRoadConnections(uint32_t x, uint32_t y);
    void UpdateTrackConnections(uint32_t x, uint32_t y);
    void AttachSpanToRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t spanId);
    bool DetachSpanFromRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t spanId);

private:
    inline WorldMap& Map();
    // Puts a span's rectangle in order (x0 <= x1, y0 <= y1), notes the route
    // graphs' tiles around it and hands each of its cells on the map to
    // visit(x, y).
    template <typename Visit>
    void VisitSpanRect(uint32_t& x0, uint32_t& y0, uint32_t& x1, uint32_t& y1, Visit&& visit);

    MD_MAP_PART(MapRouteTiles);
};

// The parts' accessors are defined with the map.
#include "world/world_map.h"
