// Field groups that several commands carry, each moved by its one Fields,
// which a command calls where the group stands in its payload; and the
// command whose whole payload is one tile.
#pragma once

#include "gameloop/game_command.h"
#include "gameloop/payload_io.h"

#include <cstdint>

// A tile: x then y, u32 each.
struct TileFields {
    uint32_t x = 0;
    uint32_t y = 0;

    void Fields(PayloadIo& io) {
        io.U32(x);
        io.U32(y);
    }
};

// A route's two ends (i16 each: start x and y, end x and y) and its row of
// the route builder table (u16).
struct RouteEndFields {
    int16_t startX = 0;
    int16_t startY = 0;
    int16_t endX = 0;
    int16_t endY = 0;
    uint16_t routeType = 0;

    void Fields(PayloadIo& io) {
        io.I16(startX);
        io.I16(startY);
        io.I16(endX);
        io.I16(endY);
        io.U16(routeType);
    }
};

// A command that names a tile and nothing else (8 bytes).
template <typename Derived, uint16_t Id>
class TileCommand : public FixedPayloadCommand<Derived, Id, 8>, public TileFields {
public:
    TileCommand() = default;
    TileCommand(uint32_t aX, uint32_t aY) : TileFields{aX, aY} {}

    void Fields(PayloadIo& io) { TileFields::Fields(io); }
};
