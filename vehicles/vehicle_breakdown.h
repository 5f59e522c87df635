// What a breakdown tells the game above the vehicles: the news of a vehicle
// that broke down, with its head tile and its type index, and the
// animation of each car of a scrapped train. The game installs the news
// hook (InstallVehicles), the presentation the animation; without them no
// news is told and nothing is shown.
#pragma once

#include "world/world.h"

#include <cstdint>
#include <functional>

// The news kind of a vehicle that broke down.
inline constexpr uint32_t kNewsVehicleBrokeDown = 9;

using BreakdownNewsHook = std::function<void(int32_t x, int32_t y, int32_t type)>;
// Sets the current world's breakdown news.
void SetBreakdownNewsHook(BreakdownNewsHook hook);

// The animation of one scrapped car at a tile, starting delayMs after
// now. Presentation only: it must not change the world.
struct ScrapAnimationHook : WorldAttachment {
    std::function<void(int32_t x, int32_t y, uint32_t delayMs)> start;
};
ScrapAnimationHook& ScrapAnimationOf(World& world = CurrentWorld());

// Whether the scrapping of broken vehicles waits for now: while a special
// event's window is open in a game on one machine, a broken vehicle is
// scrapped kScrapHoldMs later. The in-game screens install it into the
// world of the game they show; without it nothing waits.
inline constexpr uint32_t kScrapHoldMs = 5000;
std::function<bool()>& ScrapHoldHook();
std::function<bool()>& ScrapHoldHook(World& world);
