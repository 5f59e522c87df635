// The pictures of the vehicles on the map: every type of the Vehicle
// table in each of its rotations, the waggons and road trailers, and the
// town cars. Each is a small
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
// the rows as they are loaded; the body in `body` (0: each model's own
// light colour, which the owner's colour tints).
std::vector<std::pair<std::string, ArtImage>> PaintVehicles(uint32_t body = 0);
// The waggons and road trailers are drawn in this many rotations.
inline constexpr int32_t kCarPictureRotations = 16;

// A Vehicle row's picture in the news of its coming on the market: its
// model from the side at three quarters, front to the right, filling the
// picture within a margin on a clear ground. Not tinted by an owner: the
// body is in `body`, and a model with an open bed or hold carries `load`
// (0: none).
inline constexpr int32_t kNewModelPictureWidth = 96, kNewModelPictureHeight = 56;
ArtImage PaintNewModelPicture(int32_t row, uint32_t body, uint32_t load);

// A Vehicle row's picture on a consist button: its model from the side at
// a slight three quarters, front to the right or, `turned`, to the left, filling the picture within
// a pixel on a clear ground, its body in `body` (the buttons draw it
// untinted). `second`: the part behind an engine (a tender or a car), drawn
// as a coach.
inline constexpr int32_t kConsistIconWidth = 32, kConsistIconHeight = 24;
ArtImage PaintConsistIcon(int32_t row, uint32_t body, bool second, bool turned);

// A product's colour on its icon and as a vehicle's load; passengers and
// mail (rows 998 and 999) look like rows 0 and 1.
uint32_t ProductColour(int32_t row);

// Each Waggons row's pictures under the folder, one a rotation, empty
// (frame 0) and, for a row that shows its load, loaded (frame 1); and the
// folder's stand-in. The same for the TruckTrailer rows, with their body in
// `paint` for a colour set (whose stand-in is the folder's).
std::vector<std::pair<std::string, ArtImage>> PaintWaggons(const std::string& folder);
std::vector<std::pair<std::string, ArtImage>> PaintTrailers(const std::string& folder, uint32_t paint = 0);
// The town cars under "gfx/privatecars/": eight rotations of each look,
// the first look also as the folder's stand-in.
std::vector<std::pair<std::string, ArtImage>> PaintTownCars();

} // namespace mdtool::art
