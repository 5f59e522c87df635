// What a computer company's trial tells a way's query beyond the world (the
// stations it has yet to build, a way it lays first, its reach), and what
// the query found: the plan's own price and its tiles.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

// A tile of a planned way and the directions its piece gets.
struct PlannedTile {
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t mask = 0;
};

// A test of a tile for a trial, true where it holds; param is the trial's.
using TrialTileTest = bool (*)(uint32_t x, uint32_t y, const void* param);

struct RouteQueryContext {
    // Ground closed to the way as once the trial's stations stand (and a
    // way it lays first); unset for none.
    TrialTileTest closed = nullptr;
    // Where a station of the trial will stand: bridges, tunnels and their
    // ramps keep off it as they keep off a built one; unset for none.
    TrialTileTest stationAt = nullptr;
    const void* param = nullptr;
    // The longest way the company lays, between its ends and in tiles.
    int64_t reach = std::numeric_limits<int64_t>::max();

    // The answer: the plan's own price, before any rule of the issuer's
    // money, and its tiles from the goal to the start; empty when refused.
    int64_t plannedPrice = 0;
    std::vector<PlannedTile> tiles;
};
