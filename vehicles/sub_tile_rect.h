// The sort rectangle of an object moving between two tiles, in quarter
// tiles: a strip across its way, a few quarters deep along it, at the share
// of the step it has made; and the heading of a vehicle turning a quarter
// over a curve tile; the lane displacement of a road vehicle's turn.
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
// The same for a road vehicle: a fraction outside 0 to 1 keeps both x and
// y on the second tile.
QuarterRect GetRoadSubTileRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float t, uint32_t mask,
                               int32_t depth);

// The heading (a fraction of a turn, 0 facing north) at fraction p of a
// square entered moving dMid, the square behind entered moving dPrev and
// the one ahead to be entered moving dNext, all single directions: a
// quarter turn is spread over the curve tile, an eighth on the half
// before its centre and an eighth after it.
float QuarterTurnHeading(float p, uint32_t dPrev, uint32_t dMid, uint32_t dNext);

// The lane displacement of a road turn from straight direction `from` into
// `to` (0-3; any other reads the lists' missing entry): the constant lists
// RoadDispX and RoadDispY at row `from`, column `to`, times `zoom`,
// truncated; a missing entry reads -1.
void RoadLaneDisplacement(uint32_t from, uint32_t to, float zoom, int32_t& dx, int32_t& dy);
