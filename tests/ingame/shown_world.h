// Shows a world to the screens for as long as it lives, as a running game
// does: for tests that drive a screen over a world of their own.
#pragma once

#include "ingame/in_game_windows.h"
#include "world/world.h"

class ShownWorld {
public:
    explicit ShownWorld(World& world) { SetInGameWorld(&world); }
    ~ShownWorld() { SetInGameWorld(nullptr); }
    ShownWorld(const ShownWorld&) = delete;
    ShownWorld& operator=(const ShownWorld&) = delete;
};
