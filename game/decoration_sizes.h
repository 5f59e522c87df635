// The squares the landscape decorations (trees, rocks) cover, by decoration
// number and frame: the footprints of their pictures in the shipped graphic
// set, kept as game data so that every game places them alike, drawn or
// not, whatever pictures a machine has installed.
#pragma once

#include <cstdint>

// The side of the square.
uint32_t ShippedDecorationSize(uint32_t number, uint32_t frame);
