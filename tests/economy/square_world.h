// The options of a generated world on a square map, for the tests that
// make one.
#pragma once

#include "economy/new_world.h"

#include <cstdint>

inline NewWorldOptions SquareWorld(uint32_t size, uint32_t seed = 1, uint32_t startYear = 1850) {
    NewWorldOptions options;
    options.settings.MapWidth = options.settings.MapHeight = size;
    options.seed = seed;
    options.startYear = startYear;
    return options;
}
