// The pictures of the construction dialogs' buttons: every way, station,
// switch, signal and other tool as a small tile of the map seen as the map
// shows it, and the dialogs' Undo, Okay and Cancel marks.
#pragma once

#include "tools/mdtool/art_image.h"

#include <string>
#include <utility>
#include <vector>

namespace mdtool::art {

// Each picture with its file name under the installation folder; the ways,
// stations and switches follow the loaded game data.
std::vector<std::pair<std::string, ArtImage>> PaintToolIcons();

} // namespace mdtool::art
