// The pictures of signals and of the barriers of level crossings: each
// barrier place, open and closed, in both looks; each signal kind and
// style with each pair of lamp states, on track along either axis.
#pragma once

#include "tools/mdtool/art_image.h"

#include <string>
#include <utility>
#include <vector>

namespace mdtool::art {

// Each picture with its file name under the installation folder.
std::vector<std::pair<std::string, ArtImage>> PaintSignalsAndBarriers();

} // namespace mdtool::art
