// Taking road and track away again: the demolition of a rectangle (each
// tile with the arms of the company's way that lead out of it through
// crossings to the next piece), and the revert of a line of tentative
// pieces back to what lay there before. Both write the tiles at once.
#pragma once

#include "world/tile_point.h"

#include <cstdint>
#include <vector>

struct PathStep;

// Demolishes the company's way of the mode (1 track, 2 road) on one tile:
// its price, and with priceOnly false the tile changed. 0 when nothing of
// the company's may go there (another's way, a building, a vehicle).
int64_t DemolishRouteTile(uint32_t x, uint32_t y, uint32_t mode, uint32_t player, bool priceOnly);

// Demolishes every tile of the rectangle between the two corners (in any
// order); the summed price. Corners off the map demolish nothing. A switch
// or crossing goes whole, priced once, leaving the track it was laid on.
// found, when given, counts the things that may be taken (some may cost
// nothing).
int64_t DemolishRouteRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mode, uint32_t player,
                          bool priceOnly, uint32_t* found = nullptr);

// The price of that demolition once the given tiles are open ground: the
// area demolition takes the rail stations on them down first, so the way
// beside a platform leads nowhere by the time its arm is taken. found
// counts as DemolishRouteRect's does.
int64_t PriceRouteRectAfterClearing(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mode,
                                    uint32_t player, const std::vector<TilePoint>& cleared,
                                    uint32_t* found = nullptr);

// Takes the pieces of a straight line between the two tiles away again,
// putting back the way that a tentative piece was laid over.
void RevertRouteLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t mode, uint32_t player);

// Takes the company's way of a built route (mode 1 track, 2 road) away
// again, entry by entry in order (each entry's back direction leads to the
// entry before it): a switch or crossing, or a bridge or tunnel of the
// mode whose end is at the tile, goes whole; a station's tiles and a
// town's road stay; elsewhere the line through the tile loses its
// directions, and a level crossing keeps the other way. Nothing is charged.
void RemoveBuiltRoute(const std::vector<PathStep>& route, uint32_t player, uint32_t mode = 1);
