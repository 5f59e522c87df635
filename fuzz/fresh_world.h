// The current world made fresh for the next input of a target that loads
// into it: a game clock, every part of its state reset, and a map of the
// size asked.
#pragma once

#include "world/game_clock.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_sections.h"

#include <cstdint>

inline void FreshWorld(uint32_t side) {
    if (!GetGameClock())
        CreateGameClock(1);
    ResetWorldState(CurrentWorld());
    GetWorldMap().SetMapSizeNoReset(side, side);
}
