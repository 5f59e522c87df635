// A check that the current world's region index of moving objects lists
// every object once, in the region of its tile, and nothing else.
#pragma once

#include "vehicles/moving_object.h"
#include "vehicles/moving_regions.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

// Where the index lists each slot: the region, or (-1, -1) for outside.
inline std::map<uint32_t, std::pair<int32_t, int32_t>> ListedRegions(std::string& problems) {
    const MovingRegionIndex& index = CurrentMovingRegions();
    std::map<uint32_t, std::pair<int32_t, int32_t>> listed;
    const auto note = [&](const MovingRegionEntry& e, int32_t rx, int32_t ry) {
        if (!listed.emplace(e.slot, std::make_pair(rx, ry)).second)
            problems += "slot " + std::to_string(e.slot) + " listed twice; ";
        const MovingObject* object = MovingObjectAtSlot(e.slot);
        if (object && (object->GetX() != e.x || object->GetY() != e.y))
            problems += "slot " + std::to_string(e.slot) + " listed at an old tile; ";
    };
    for (const MovingRegionEntry& e : index.OutsideSlots())
        note(e, -1, -1);
    for (int32_t ry = 0; ry < index.RegionsHigh(); ++ry)
        for (int32_t rx = 0; rx < index.RegionsWide(); ++rx) {
            uint32_t previous = 0;
            bool first = true;
            for (const MovingRegionEntry& e : index.RegionSlots(rx, ry)) {
                if (!first && e.slot <= previous)
                    problems += "region out of slot order; ";
                first = false;
                previous = e.slot;
                note(e, rx, ry);
            }
        }
    return listed;
}

// The region an index ought to give tile (x, y).
inline std::pair<int32_t, int32_t> ExpectedRegion(int32_t x, int32_t y) {
    constexpr int32_t kSide = MovingRegionIndex::kRegionSide;
    constexpr int32_t kLimit = MovingRegionIndex::kMaxRegionsPerSide * kSide;
    if (x < 0 || y < 0 || x >= kLimit || y >= kLimit)
        return {-1, -1};
    return {x / kSide, y / kSide};
}

// Empty when the index agrees with the objects, otherwise what is wrong.
inline std::string RegionIndexMismatch() {
    std::string problems;
    auto listed = ListedRegions(problems);
    for (uint32_t slot = 0; slot < MovingObjectSlotCount(); ++slot) {
        const MovingObject* object = MovingObjectAtSlot(slot);
        if (!object)
            continue;
        const auto found = listed.find(slot);
        const auto expected = ExpectedRegion(object->GetX(), object->GetY());
        if (found == listed.end())
            problems += "slot " + std::to_string(slot) + " not listed; ";
        else if (found->second != expected)
            problems += "slot " + std::to_string(slot) + " in the wrong region; ";
        if (found != listed.end())
            listed.erase(found);
    }
    for (const auto& [slot, region] : listed)
        problems += "slot " + std::to_string(slot) + " listed without an object; ";
    return problems;
}
