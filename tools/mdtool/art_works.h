// The pictures of the factories and of the map's effects: each factory
// type's building, its modules and a crop farm's fields at every growth
// stage; the fences of animal farms and attraction sites; name signs, order
// markers and company icons; explosions, spray, and the landscape extras
// with their shadows, for the rows of the game data's tables.
#pragma once

#include "tools/mdtool/art_image.h"

#include <string>
#include <utility>
#include <vector>

namespace mdtool::art {

// Each picture with its file name under the installation folder, for the
// Factory, FactoryLayout, Explosion, Gischt and Gimmick rows as loaded.
std::vector<std::pair<std::string, ArtImage>> PaintWorks();

} // namespace mdtool::art
