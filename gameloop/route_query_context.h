// What a computer company's trial tells a way's query beyond the world (the
// stations it has yet to build, a way it lays first, its reach), and what
// a way's query found: the plan's own price, its tiles and rows.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

// Why a bridge or tunnel plan cannot be built.
enum class SpanRefusal : uint8_t {
    None,      // it can, or the plan is of no span
    Ends,      // an end on water, a waterway or a station
    TooShort,  // fewer tiles than two ramps, one between them and two end pieces
    TooLong,   // a span longer than its row allows
    Ramps,     // a ramp tile that is not open ground
    EndPieces, // an end piece that cannot be laid there
    Crossing,  // something between the ramps that the span may not pass
    Existing,  // a span there already that cannot take the new row
};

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
    // money, and its tiles from the goal to the start; empty when a
    // computer company's way is refused. The player's way keeps the tiles
    // of a plan that cannot be built, to be shown as such.
    int64_t plannedPrice = 0;
    std::vector<PlannedTile> tiles;
    // The rows the plan lays: its way, and its bridge or tunnel (0 for a
    // plain way); why a bridge or tunnel plan cannot be built.
    uint32_t wayRow = 0;
    uint32_t spanRow = 0;
    SpanRefusal refusal = SpanRefusal::None;
};
