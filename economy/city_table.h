// The world's table of towns (its slots, the last census, the pre-growth
// state), shared by a town's own steps and the functions that make, find
// and step the towns.
#pragma once

#include "economy/city.h"
#include "world/world.h"

#include <array>
#include <cstdint>
#include <memory>

// Gives a town its world and sizes its grids on that world's map.
void HomeCity(City& city, World& world);

constexpr int32_t kMaxTownSide = 255;
// How often a town's growth grids are computed again, in game time ms.
constexpr int64_t kGridPeriod = 600000;

// The current world's towns; its world deletes them while the tile map
// that their factories touch is still whole.
struct CityTable final : WorldAttachment {
    std::array<std::unique_ptr<City>, kMaxCities + 1> slots;
    int32_t count = 0;
    int32_t cursor = 0;
    // The last census: total, then levels 1..4.
    std::array<uint32_t, 5> census{};
    // While the towns are pre-grown: the count of town actions that
    // changed anything.
    bool pregrowing = false;
    uint64_t changes = 0;

    void Rehome(World& world) override {
        for (auto& slot : slots)
            if (slot)
                HomeCity(*slot, world);
    }
};

inline CityTable& TownTable(World& world) {
    return world.Attached<CityTable>();
}
