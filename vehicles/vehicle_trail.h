// The vehicle's trail of occupied tiles: laying it, the lanes it holds,
// the walk along the route ahead, the release of its station slot and
// signal block, and the car motion records of a moving train.
#pragma once

#include <cstdint>

class BridgeSpan;

// Where trains watch for each other (the train-conflict setting), a train
// laid with its head at (x, y) facing the straight heading mask holds the
// signal on the tile in front of it against oncoming trains; a preview
// signal is left alone.
void HoldSignalAhead(int32_t x, int32_t y, uint32_t heading);

// The bridge or tunnel piece at (x, y) that carries the track (layer 1) or
// the road (layer 2): the piece in the layer's own attachment slot, else
// the one in the other slot when its route type is of that way (a tunnel
// hangs in the second slot whatever it carries). Null off the map or where
// neither piece carries the way.
const BridgeSpan* WaySpanAt(uint32_t layer, int32_t x, int32_t y);
