// The pictures of the vehicles on the map: every type of the Vehicle
// table in each of its rotations, and the town cars. Each is a small
// model of boxes, prisms and round bodies, turned to its heading, lit and
// projected into the map's view, light enough that the owner's colour
// tints it.
#pragma once

#include "tools/mdtool/art_image.h"

#include <string>
#include <utility>
#include <vector>

namespace mdtool::art {

// The size of a vehicle's picture; the vehicle's point on the map lies at
// (kVehicleAnchorX, kVehicleAnchorY).
inline constexpr int32_t kVehiclePictureWidth = 96, kVehiclePictureHeight = 64;
inline constexpr int32_t kVehicleAnchorX = 48, kVehicleAnchorY = 40;

// Each Vehicle row's pictures under "gfx/vehicles/", one a rotation, for
// the rows as they are loaded.
std::vector<std::pair<std::string, ArtImage>> PaintVehicles();
// The town cars under "gfx/privatecars/": eight rotations of each look,
// the first look also as the folder's stand-in.
std::vector<std::pair<std::string, ArtImage>> PaintTownCars();

} // namespace mdtool::art
