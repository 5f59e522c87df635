// One bit a tile of what the walks after a load ask of a cell: the load
// fills them while the cells it reads are in the cache, so that the terrain
// block check and the open-water marking need not walk the grid again. The
// map keeps them up to date through its kind and terrain setters and drops
// them when its grid is replaced.
#pragma once

#include "platform/endian.h"
#include "world/world_cell.h"

#include <bit>

#include <cstddef>
#include <cstdint>
#include <vector>

struct CellPlanes {
    enum Plane : uint32_t {
        // The terrain's IsWater is set; past the right edge every bit is set.
        kWet,
        // The terrain is navigable and the cell is no waterway.
        kOpen,
        // The terrain's IsWater is 1 (water to the block check).
        kWater,
        // The terrain's IsWater is 0 (land to the block check).
        kLand,
        kPlaneCount
    };

    // The planes of a cell, bit p for plane p, by its kind and terrain.
    static uint32_t Of(const WorldCell& cell);
    static uint32_t OfKindAndTerrain(uint32_t kind, uint32_t terrain);

    CellPlanes(uint32_t w, uint32_t h);
    // Rows of whole 64-bit words, tile x of a row at bit x % 64 of word x / 64.
    uint64_t* Row(Plane p, uint32_t y) { return bits[p].data() + size_t(y) * words; }
    const uint64_t* Row(Plane p, uint32_t y) const { return bits[p].data() + size_t(y) * words; }
    // Sets the bits of the tile at index (y * width + x) from planes.
    void Set(size_t index, uint32_t planes);

    uint32_t width = 0, height = 0;
    size_t words = 0;
    std::vector<uint64_t> bits[kPlaneCount];
    // The grid they describe.
    const WorldCell* grid = nullptr;
};

// Bit k of the result tells whether bytes[k] has the bit of mask set, for
// the 64 bytes given.
inline uint64_t PackByteBits(const uint8_t* bytes, uint8_t mask) {
    const int shift = std::countr_zero(mask);
    uint64_t bits = 0;
    for (int group = 0; group < 8; ++group) {
        // The chosen bit of each of eight bytes moved to the byte's bit 0,
        // then the eight gathered into the top byte by one multiply.
        const uint64_t ones = (plat::LoadLE64(bytes + group * 8) >> shift) & 0x0101010101010101u;
        bits |= ((ones * 0x0102040810204080u) >> 56) << (group * 8);
    }
    return bits;
}
