// The pictures of the special track pieces (switches, crossings, curve
// pieces): one per piece type of the game data and rotation, in each
// graphic set the route types name, and the overhead line over them; the
// masts of the overhead line over plain track.
#pragma once

#include "tools/mdtool/art_image.h"

#include <string>
#include <utility>
#include <vector>

struct RouteBuilderRow;

namespace mdtool::art {

// Each picture with its file name under the installation folder, for the
// SpecialTracks and RouteBuilder rows of the tables as they are loaded.
std::vector<std::pair<std::string, ArtImage>> PaintSpecialTracks();
// The masts of the overhead line over plain track (set 100): foot and mast
// for each direction pattern that carries them, when a route type has the
// overhead line.
std::vector<std::pair<std::string, ArtImage>> PaintOverheadMasts();
// The route atlases of the route types laid on the ground: frame 0 of each
// type's graphic set, one cell per direction pattern; a road's set also
// has frame 1, its level crossings with each kind of track; the untyped
// track of a station before a route reaches it has the bed alone.
std::vector<std::pair<std::string, ArtImage>> PaintRouteAtlases();
// The route atlas of one route type's way on the ground, as
// PaintRouteAtlases paints those it names: road or track by the row.
ArtImage PaintRouteAtlas(const RouteBuilderRow& row);

} // namespace mdtool::art
