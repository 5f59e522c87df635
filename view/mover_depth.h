// The map's movers (vehicles, town cars, farm animals) and trees in a
// layer's depth order. The layer's sort compares footprints only where
// their edges meet and otherwise by order key and corner; a mover whose
// footprint lies near a house but touches none of its edges can come out on
// the wrong side of it, and a tree, whose footprint touches no other's and
// whose order key is the lowest, on top of the bridge or house in front of
// it. After the sort, a mover or tree that stands wholly behind an upright
// sprite it overlaps on the screen (its footprint on the far side of the
// other's along x or y, or both) is moved before it, one wholly in front
// after it, when one place in the order suits every such sprite.
#pragma once

#include "engine/draw_item.h"

struct DrawLayer;

// Whether the item is a mover's picture: its order key is a moving
// object's id with the vehicle tag.
bool IsMoverItem(const DrawItem& item);
// Whether the item is a tree's picture: queued without order key or flags
// on its cells' footprint a quarter tile short of their far edges (the map
// view's tree list).
bool IsTreeItem(const DrawItem& item);

// -1 when a's footprint lies wholly behind b's (at a smaller x with their
// y ranges meeting, at a smaller y with their x ranges meeting, or at a
// smaller x and y), 1 when wholly in front, 0 when the footprints do not
// tell.
int32_t FootprintSide(const DrawItem& a, const DrawItem& b);

// Moves the movers and trees of the layer's order as above; the others
// keep their order. Only pictures that reach into `within` (when given)
// are looked at: the map's layers hold the sprites out of sight too.
void MendMoverDepth(DrawLayer& layer, const EngineRect* within);
// The map view's mend of its layers: over every listed sprite, in sight or
// not, so that a scroll keeps the order (the engine keeps the result while
// the sort's stands).
void MendMapMoverDepth(DrawLayer& layer);
