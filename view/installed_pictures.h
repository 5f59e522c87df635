// Whether a sprite's picture is installed, read from the installation's
// folders on disk: needs neither the mounted file system nor a display, so
// that every process running a game (headless or not, tools and benches)
// answers alike. The static objects' frame hook is answered this way (the
// towns count their house variants through it), the track stations find
// the frames their platforms are decorated with, and the extent of a
// bridge piece's picture sets the lengths of the pieces a bridge is laid in,
// and a building's picture the footprint its build command places.
#pragma once

#include "world/static_object_services.h"

#include <string>

class World;

// True when the installation folder holds a picture of the sprite at the
// plain zoom: under the folder of its graphic set (the Textures row), in
// its colour sub-folder when it has one, in the number's folder when there
// is one, a file "NNN_0_FF_AA_BB_*.tga".
bool HasInstalledPicture(const std::string& installFolder, const SpriteRef& sprite);

// The same, but a graphic set without a folder of its own is looked for as
// the sprite cache draws it: in set 0's folder, else in the kind's folder.
bool HasInstalledSetPicture(const std::string& installFolder, const SpriteRef& sprite);
// The picture of a platform decoration frame in a graphic set and turn.
SpriteRef DecorationPicture(int32_t graphicSet, int32_t frame, int32_t rotationIndex);

// Installs (and empties) the world's static-object frame and piece extent
// hooks: installed pictures under InstallPath(), a piece's extent being the
// footprint the sprite cache gives its picture (0 without one), and so is a
// building's footprint. Installing also makes the stations find their
// decoration frames among the installed pictures of the current world,
// while that world has the hook. (The landscape decorations' squares come
// from a table the game builder installs, drawn or not.)
void InstallPictureLookup(World& world);
void UninstallPictureLookup(World& world);
