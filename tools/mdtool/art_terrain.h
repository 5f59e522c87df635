// The terrain pictures (one per Terrain row) and the transition masks that
// detailed terrain blends them through: masks 0 to 3 between kinds of land,
// the shore masks 100 to 107 where land meets water, and the simple set of
// five the engine's demo scene reads.
#pragma once

#include "tools/mdtool/art_image.h"

#include <string>
#include <utility>
#include <vector>

namespace mdtool::art {

// Each picture with its file name under the installation folder.
std::vector<std::pair<std::string, ArtImage>> PaintTerrain();

} // namespace mdtool::art
