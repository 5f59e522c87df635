// The pictures of the main menu's screens: the company logos and the
// vehicle colour samples that the player screen offers, and the pages of
// the credits.
#pragma once

#include "tools/mdtool/art_image.h"

#include <string>
#include <utility>
#include <vector>

namespace mdtool::art {

// Each picture with its file name under the installation folder.
std::vector<std::pair<std::string, ArtImage>> PaintFrontEnd();

// The vehicle colours a player may choose, and each one's sample colour:
// the company's vehicles are painted in it.
inline constexpr int32_t kVehicleColours = 8;
uint32_t VehicleColourSample(int32_t colour);

} // namespace mdtool::art
