#include "game/decoration_sizes.h"

// Every shipped decoration's picture has a footprint of one tile (a
// test, tests/game/decoration_sizes_test.cpp, holds this to the pictures):
// a decoration with a larger one would be listed here by number and frame.
uint32_t ShippedDecorationSize(uint32_t, uint32_t) {
    return 1;
}
