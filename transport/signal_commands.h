// The execution of the signal and special-track commands: placing,
// committing and removing signals, and placing switches and crossings,
// with their placement tests, prices and bookings.
#pragma once

#include "gameloop/command_outcome.h"

#include <cstdint>

class World;

class BuildSpecialTrackCommand;
class Game;

// The money account that construction is booked in.
inline constexpr int32_t kAccountConstruction = 3;

// Whether a signal of the kind may be placed or changed at (x, y).
bool CanPlaceSignal(uint32_t x, uint32_t y, int32_t kind);

// Whether the player may lay a piece of the type and rotation at (x, y):
// the footprint lies on the map off water, its rail cells on free land or
// on the player's track whose directions the piece keeps, its side cells
// on free land or, for a switch, the player's track.
bool CanPlaceSpecialTrack(int32_t x, int32_t y, uint8_t rotation, uint8_t type, int32_t player);

// The look of a signal put up now: 0 before 1950, 1 from then on.
uint8_t CurrentSignalStyle();
uint8_t CurrentSignalStyle(const World& world);

// Places a special-track piece as the command asks, in the given world
// (route construction lays its curve pieces so, on every machine alike).
CommandOutcome ExecuteSpecialTrack(World& world, const BuildSpecialTrackCommand& command);

// Makes the game's signal and special-track commands act on its world.
void InstallSignalCommands(Game& game);
