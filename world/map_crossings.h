// The tile map's level crossings: the track-road crossing tiles with the
// time a vehicle last took each, sorted by (y << 16) + x, which vehicles
// look up before they cross. A part of the map beside its grid (see
// map_grid.h) that reads the route layers.
#pragma once

#include "files/record_layout.h"
#include "world/map_grid.h"

#include <cstdint>
#include <vector>

// A level crossing's entry, as saved.
#define MD_CROSSING_FIELDS(F)                                                                                \
    /* (y << 16) + x */                                                                                      \
    F(uint32_t, key, 0)                                                                                      \
    F(uint32_t, time, 4)

struct CrossingEntry {
    MD_CROSSING_FIELDS(MD_RECORD_MEMBER)
};

class MapRouteLayers;

class MapCrossings {
public:
    // The grid the part stands on.
    inline MapGrid& Grid();
    inline const MapGrid& Grid() const;

    // Lists a crossing tile, or brings its time forward; false off a
    // crossing.
    bool RegisterCrossing(uint32_t x, uint32_t y, uint32_t time);
    // Lists every crossing tile of the grid anew, at the given time.
    bool RebuildCrossingList(uint32_t time);
    bool LookupCrossing(uint32_t x, uint32_t y, uint32_t& time) const;
    std::vector<CrossingEntry>& CrossingList() { return crossings_; }

protected:
    friend class MapCellKeeper;
    std::vector<CrossingEntry> crossings_;

private:
    inline const MapRouteLayers& Layers() const;

    MD_MAP_PART(MapCrossings);
};

// The parts' accessors are defined with the map.
#include "world/world_map.h"
