// The pictures of the special track pieces (switches, crossings, curve
// pieces): one per piece type of the game data and rotation, in each
// graphic set the route types name, and the overhead line over them.
#pragma once

#include "tools/mdtool/art_image.h"

#include <string>
#include <utility>
#include <vector>

namespace mdtool::art {

// Each picture with its file name under the installation folder, for the
// SpecialTracks and RouteBuilder rows of the tables as they are loaded.
std::vector<std::pair<std::string, ArtImage>> PaintSpecialTracks();

} // namespace mdtool::art
