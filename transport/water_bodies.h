// The stretches of water a ship may sail: the water-route cells joined
// through any of their eight neighbours, kept as runs per row. Two tiles in
// different stretches have no water route between them, so a search
// between them learns that without flooding the first one.
#pragma once

#include "world/map_change_marks.h"

#include <cstdint>
#include <vector>

class WaterBodies {
public:
    // Reads the map's water-route cells anew.
    void Build(const MapChangeMarks& map);
    // Whether the stretches were read from this map as it stands: its grid
    // and its water-route cells unchanged since.
    bool Current(const MapChangeMarks& map) const;
    // The stretch of a tile, numbered from 1; 0 where the tile is no
    // water-route cell or lies outside the map that was read.
    uint32_t BodyAt(uint32_t x, uint32_t y) const;
    // Stretches found by the last build.
    uint32_t Count() const { return count_; }

private:
    struct Run {
        uint32_t x0 = 0;
        uint32_t x1 = 0;
        uint32_t body = 0;
    };
    // The runs of row y are runs_[rowStart_[y]] up to runs_[rowStart_[y + 1]].
    std::vector<uint32_t> rowStart_;
    std::vector<Run> runs_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t count_ = 0;
    const WorldCell* grid_ = nullptr;
    uint64_t changes_ = 0;
    bool built_ = false;
};
