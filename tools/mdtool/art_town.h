// The pictures of the towns and the landscape: town houses of every style,
// level and variant with their construction stages, the special town
// buildings, the headquarters in every stage and era, the storage halls
// and the mountains, each with the footprint the game places it on.
#pragma once

#include "tools/mdtool/art_image.h"

#include <string>
#include <utility>
#include <vector>

namespace mdtool::art {

// The number of graphic variants painted for each style and level of house.
inline constexpr int32_t kHouseVariants = 3;

// Each picture with its file name under the installation folder, for the
// LivingBuilding, SpecialBuildingTown, Headquarter, StoragePlace and
// Mountains rows of the tables as they are loaded.
std::vector<std::pair<std::string, ArtImage>> PaintTownAndLandscape();

} // namespace mdtool::art
