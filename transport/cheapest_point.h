// Choosing one of a station's numbered points (1 to count) by the cost of
// the way from each: the one already chosen while it has a way, else the
// cheapest.
#pragma once

#include <cstdint>

// Keeps `point` when cost(point) is not 0 (0: no way), else sets it to the
// point of least cost, the first of equals. Every point's cost is taken.
// False, with `point` as it was, when no point has a way.
template <class Cost>
bool KeepOrChooseCheapestPoint(uint32_t count, uint32_t& point, Cost&& cost) {
    uint32_t best = 0;
    uint32_t bestCost = 0;
    bool givenWorks = false;
    for (uint32_t j = 1; j <= count; ++j) {
        const uint32_t c = cost(j);
        if (c == 0)
            continue;
        givenWorks = givenWorks || j == point;
        if (best == 0 || c < bestCost) {
            best = j;
            bestCost = c;
        }
    }
    if (best == 0)
        return false;
    if (!givenWorks)
        point = best;
    return true;
}
