// The eight tile directions: each one's bit in a direction mask, its step
// on the map and its opposite. The one table every module steps by.
#pragma once

#include <cstdint>

struct DirectionStep {
    uint32_t mask;
    int32_t dx, dy;
    uint32_t opposite;
    uint32_t oppositeMask;
};

// Directions 0-7: the four straight ones (0 up, 1 right, 2 down, 3 left),
// then the diagonals.
inline constexpr DirectionStep kDirections[8] = {
    {1, 0, -1, 2, 4},  {2, 1, 0, 3, 8}, {4, 0, 1, 0, 1},   {8, -1, 0, 1, 2},
    {3, 1, -1, 7, 12}, {6, 1, 1, 6, 9}, {9, -1, -1, 5, 6}, {12, -1, 1, 4, 3},
};

// Each direction's opposite steps back and carries the opposite mask; a
// diagonal's mask is the bits of its two straight parts.
constexpr bool DirectionTableIsConsistent() {
    for (uint32_t d = 0; d < 8; ++d) {
        const DirectionStep& step = kDirections[d];
        const DirectionStep& back = kDirections[step.opposite];
        if (back.dx != -step.dx || back.dy != -step.dy || back.mask != step.oppositeMask ||
            back.opposite != d)
            return false;
        uint32_t parts = 0;
        for (uint32_t s = 0; s < 4; ++s)
            if ((kDirections[s].dx != 0 && kDirections[s].dx == step.dx) ||
                (kDirections[s].dy != 0 && kDirections[s].dy == step.dy))
                parts |= kDirections[s].mask;
        if (parts != step.mask)
            return false;
    }
    return true;
}
static_assert(DirectionTableIsConsistent());

constexpr uint32_t DirectionMask(uint32_t d) {
    return kDirections[d & 7].mask;
}
constexpr uint32_t OppositeDirectionMask(uint32_t d) {
    return kDirections[d & 7].oppositeMask;
}

// The direction of a mask of one direction bit or diagonal pair; 0 for any
// other mask.
constexpr uint32_t DirectionFromMask(uint32_t mask) {
    for (uint32_t d = 0; d < 8; ++d)
        if (kDirections[d].mask == mask)
            return d;
    return 0;
}

// The straight direction (0-3) of a mask of one bit; 4 for any other mask.
constexpr uint32_t StraightDirectionFromMask(uint32_t mask) {
    return mask == kDirections[0].mask   ? 0
           : mask == kDirections[1].mask ? 1
           : mask == kDirections[2].mask ? 2
           : mask == kDirections[3].mask ? 3
                                         : 4;
}

// The heading of a direction mask as a fraction of a full turn: 0 for 1
// (up), 0.25 for 2, 0.5 for 4, 0.75 for 8, the diagonals between; -1
// for a mask that names no direction.
constexpr float MaskHeading(uint32_t mask) {
    switch (mask) {
    case 1:
        return 0.0f;
    case 3:
        return 0.125f;
    case 2:
        return 0.25f;
    case 6:
        return 0.375f;
    case 4:
        return 0.5f;
    case 12:
        return 0.625f;
    case 8:
        return 0.75f;
    case 9:
        return 0.875f;
    default:
        return -1.0f;
    }
}
