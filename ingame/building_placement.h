// The storage-hall and headquarters tools of the construction pre-menu: a
// preview at the cursor's cell each frame (the building in the cursor
// colour of a fit or a misfit, its price in the control bar) and the
// placing, which checks the cell and posts the build command for the local
// company.
#pragma once

#include <cstdint>

struct SpriteRef;

// Whether the building fits with its corner at the cell for the company
// slot: the slot has a company, the footprint lies on free buildable land,
// and for the headquarters the company has none yet.
bool CanPlaceStorageHall(int32_t x, int32_t y, int32_t player);
bool CanPlaceHeadquarter(int32_t x, int32_t y, int32_t player);

// Post the build command when the building fits: 1 when posted, 0 when the
// cell is refused or nothing could be posted.
int32_t PlaceStorageHallAt(int32_t x, int32_t y);
int32_t PlaceHeadquarterAt(int32_t x, int32_t y);
// This frame's preview at the cell: 1 when the building fits.
int32_t PreviewStorageHallAt(int32_t x, int32_t y);
int32_t PreviewHeadquarterAt(int32_t x, int32_t y);
// This frame's picture of a building at the cell, in the cursor colour of
// a fit or a misfit (the other construction tools show theirs this way).
void ShowBuildingPreview(const SpriteRef& look, int32_t x, int32_t y, bool placeable);
