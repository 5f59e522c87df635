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

} // namespace mdtool::art
