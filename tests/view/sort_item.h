// A layer's sprite record made from its sort rectangle, order key, screen
// rectangle and flags alone: the fields the depth sort and the movers'
// mend read, for tests that order such records by hand.
#pragma once

#include "engine/draw_item.h"

#include <cstdint>

inline DrawItem SortItem(EngineRect sort, uint32_t key, EngineRect dest = {0, 0, 64, 40},
                         uint16_t flags = 0) {
    DrawItem it;
    it.x1 = sort.left, it.y1 = sort.top, it.x2 = sort.right, it.y2 = sort.bottom;
    it.orderKey = key;
    it.dest = dest;
    it.flags = flags;
    return it;
}
