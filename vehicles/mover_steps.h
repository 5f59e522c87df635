// Small pieces shared by the town cars, the farm animals and the field
// machines: a direction mask's tile offset, the road's speed limit at a
// tile, the town cars' road bridges and lanes, and the checks of a loaded
// mover's tiles and directions.
#pragma once

#include <array>
#include <cstdint>

class World;

// The slowest limit a car, an animal or a field machine reports (ms/tile).
inline constexpr uint32_t kMoverSlowestLimitMs = 350;

// The tile offset of a single-direction mask (1 up, 2 right, 4 down, 8
// left); 0 for any other mask.
inline int32_t MaskDx(uint32_t mask) {
    return mask == 2 ? 1 : mask == 8 ? -1 : 0;
}
inline int32_t MaskDy(uint32_t mask) {
    return mask == 4 ? 1 : mask == 1 ? -1 : 0;
}
inline bool IsSingleDirection(uint32_t mask) {
    return mask == 1 || mask == 2 || mask == 4 || mask == 8;
}

// The speed limit (ms per tile) of the road type at the tile; 0 without
// one.
uint32_t RoadSpeedLimitAt(int32_t x, int32_t y);

// The directions along the built road bridge over the tile (5 or 10), its
// ramps included; 0 where none is, or it is still being built.
uint32_t RoadBridgeMaskAt(int32_t x, int32_t y);
uint32_t RoadBridgeMaskAt(World& world, int32_t x, int32_t y);
// Whether a town car that came onto the tile heading `entry` (a single
// direction) runs on the deck of a road bridge there. The deck carries the
// way along the bridge and a road beneath it the way across: a car heading
// along the bridge came up over a ramp, as no road beneath runs on along
// it; a car heading across, or one with no heading yet, is on the ground.
bool TownCarOnDeck(int32_t x, int32_t y, uint32_t entry);
bool TownCarOnDeck(World& world, int32_t x, int32_t y, uint32_t entry);
// The speed limit (ms per tile) for a town car that came onto the tile
// heading `entry`: on a deck, of the route the bridge carries.
uint32_t TownCarSpeedLimitAt(int32_t x, int32_t y, uint32_t entry);
// A town car's hold of a lane (0 or 1) of the tile, for a car that came
// onto it heading `entry`: on a deck the deck's, else the tile's road's
// (entry is the mask the map's route slots take). 0 for none or off the
// map.
uint32_t TownCarLane(int32_t x, int32_t y, uint32_t lane, uint32_t entry);
// The same for a tile on the map whose road bridge mask (RoadBridgeMaskAt)
// the caller has read already, so that a scan of both lanes reads it once.
uint32_t TownCarLane(int32_t x, int32_t y, uint32_t lane, uint32_t entry, uint32_t along);
void SetTownCarLane(int32_t x, int32_t y, uint32_t lane, uint32_t holder, uint32_t entry);

// The tiles and direction masks of a loaded mover's record.
struct MoverRecord {
    int32_t x = 0, y = 0, previousX = 0, previousY = 0, beforeX = 0, beforeY = 0;
    std::array<uint8_t, 4> directions{};
};
// Whether every tile lies on the current map and every direction is 0 or a
// single direction.
bool LoadedMoverFits(const MoverRecord& record);
