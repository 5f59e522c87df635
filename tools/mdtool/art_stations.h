// The pictures of the stations (every part of every layout of the Station
// rows, their upgrade stages and extensions, in the four turns), of the
// water tower and of the
// bridge decks, bridge ramps and tunnel portals of the route types, and the
// track end piece.
#pragma once

#include "tools/mdtool/art_image.h"

#include <string>
#include <utility>
#include <vector>

namespace mdtool::art {

// The stations' pictures under "gfx/stations/", for the Station and
// StationExtention rows as they are loaded and the layouts of the given
// station layout file's text, and the water tower's.
std::vector<std::pair<std::string, ArtImage>> PaintStations(const std::string& layoutText);
// The pieces of the bridges and tunnels of the RouteBuilder rows as they
// are loaded, under "gfx/routes/".
std::vector<std::pair<std::string, ArtImage>> PaintBridges();
// The track end piece's buffer stop under "gfx/routes/", for each direction
// of the track it closes (its first name field).
std::vector<std::pair<std::string, ArtImage>> PaintTrackEnds();

} // namespace mdtool::art
