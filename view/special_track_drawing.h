// The drawing of switches, crossings and curve pieces: each piece is one
// picture over its footprint (sprite kind 8, number 99, frame = its type,
// name field A = its rotation) from the graphic set its route type names,
// with the overhead line (set 99) over it where the route type has one.
// Main thread only.
#pragma once

#include <cstdint>

class SpecialTrack;
class World;

inline constexpr int32_t kSpecialTrackSpriteKind = 8;
inline constexpr int32_t kSpecialTrackSpriteNumber = 99;
inline constexpr int32_t kOverheadLineSet = 99;
// The draw layer of the pieces themselves: flat ground, under every
// standing sprite; the overhead line stands with them.
inline constexpr int32_t kSpecialTrackLayer = 0;
inline constexpr int32_t kOverheadLineLayer = 1;

// The graphic set a piece of a route type is drawn from (0 when the route
// type has no row).
int32_t SpecialTrackGraphicSet(int32_t routeType);
// The colour a piece is drawn in: the construction colour while it is
// being built (a count left or the position flag set), else its owner's.
uint32_t SpecialTrackColour(const SpecialTrack& piece);
// The footprint in tiles of a type's picture turned by the rotation in a
// graphic set; false when the set has no such picture.
bool SpecialTrackPictureFootprint(int32_t type, int32_t rotation, int32_t set, uint32_t& width,
                                  uint32_t& height);
// Lets the pieces be found on the map by their pictures' footprints, and
// has the map view drawn anew when a piece asks for it.
void InstallSpecialTrackPictures(World& world);
// Queues a piece's pictures; the number queued.
int32_t DrawSpecialTrack(const SpecialTrack& piece);
// Queues the pictures of a piece of the type, rotation and route type at
// (x, y) in the colour, with the depth key; the number queued. The
// construction tool shows the piece it would lay this way.
int32_t DrawSpecialTrackPicture(int32_t type, int32_t rotation, int32_t routeType, int32_t x, int32_t y,
                                uint32_t colour, uint32_t key);
// Every piece on the map, once per frame; the number of pictures queued.
int32_t DrawAllSpecialTracks(World& world);
int32_t DrawAllSpecialTracks();
