// The sort rectangle of an object moving between two tiles, in quarter
// tiles: a strip across its way, a few quarters deep along it, at the share
// of the step it has made.
#pragma once

#include <cstdint>

struct QuarterRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const QuarterRect&) const = default;
};

// Between tile (x0, y0) and (x1, y1) at fraction t, moving `mask`: a single
// direction gives a strip `depth` quarters deep along the way and one
// across it, any other mask the one quarter at the point. A fraction
// outside 0 to 1 keeps y on the second tile.
QuarterRect GetSubTileRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float t, uint32_t mask,
                           int32_t depth);
