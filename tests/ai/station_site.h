// Where the computer companies' tests put their stations: the first site at
// or after (x0, y0), row by row and clear of the map's last tiles, where a
// station of the kind fits for the company in the slot without clearing a
// house; for a road stop, whose entrance lies outside it, with that
// entrance on free ground too.
#pragma once

#include "ai/ai_player.h"
#include "transport/construction_rules.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "world/world_map.h"

#include <cstdint>

inline bool FindStationSite(uint32_t x0, uint32_t y0, int32_t kind, int32_t slot, bool roadStop,
                            AIStationPlan& plan) {
    const WorldMap& map = GetWorldMap();
    for (uint32_t y = y0; y + 8 < map.GetHeight(); ++y)
        for (uint32_t x = y == y0 ? x0 : 4; x + 8 < map.GetWidth(); ++x) {
            int32_t clearing = 0;
            LayoutTile entrance;
            const bool entered = !roadStop || (GetLayoutPoint(kind, 0, 1, int32_t(x), int32_t(y), entrance) &&
                                               IsFreeGround(uint32_t(entrance.x), uint32_t(entrance.y)));
            if (CanPlaceStation(kind, 1, int32_t(x), int32_t(y), slot, clearing) && clearing == 0 &&
                entered) {
                plan = AIStationPlan{};
                plan.x = x;
                plan.y = y;
                plan.kind = uint32_t(kind);
                return true;
            }
        }
    return false;
}
