// The overhead line's masts along plain electrified track: a cell whose
// track layer has a route type with the overhead line, and that holds no
// layer-1 object, gets a mast foot (sprite kind 8, set 100, frame 0) and a
// mast (frame 1), name field A chosen by the track's direction pattern.
// Dead ends and straight pieces carry masts, a straight piece only on every
// second tile; curves and junctions none. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class TiledImage;
class WorldMap;

inline constexpr int32_t kOverheadMastSet = 100;
inline constexpr int32_t kMastFootFrame = 0;
inline constexpr int32_t kMastFrame = 1;
// The foot lies flat with the track; the mast stands with the sprites.
inline constexpr int32_t kMastFootLayer = 0;
inline constexpr int32_t kMastLayer = 1;

// One picture of a mast, placed on its tile.
struct MastRecord {
    int32_t x = 0, y = 0;
    const TiledImage* image = nullptr;
    int32_t layer = kMastLayer;
    uint64_t order = 0; // the draw lists' walk order
};

// Name field A of the masts of a track direction pattern at (x, y): 0 to 3
// for the dead ends 1, 2, 4 and 8, 4 for the straight piece 5 on an even y,
// 5 for the straight piece 10 on an even x; -1 for none.
int32_t OverheadMastField(uint32_t pattern, int32_t x, int32_t y);
// Appends the cell's foot and mast (those whose pictures exist), in that
// order, with the walk order given; the number appended.
int32_t CollectOverheadMasts(const WorldMap& map, int32_t x, int32_t y, uint64_t order,
                             std::vector<MastRecord>& out);
// Queues every mast as one sprite on its layer; the number queued.
int32_t DrawOverheadMasts(const std::vector<MastRecord>& masts);
