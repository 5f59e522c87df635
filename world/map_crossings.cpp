// The tile map's list of level crossings.
#include "world/map_crossings.h"

#include <algorithm>

namespace {

uint32_t CrossingKey(uint32_t x, uint32_t y) {
    return (y << 16) + x;
}

// The first entry of the sorted list whose key is not below the key.
template <class List>
auto FirstCrossingFrom(List& list, uint32_t key) {
    return std::lower_bound(list.begin(), list.end(), key,
                            [](const CrossingEntry& e, uint32_t k) { return e.key < k; });
}

} // namespace

bool MapCrossings::RegisterCrossing(uint32_t x, uint32_t y, uint32_t time) {
    if (!Layers().IsTrackRoadCrossing(x, y))
        return false;
    uint32_t key = CrossingKey(x, y);
    auto it = FirstCrossingFrom(crossings_, key);
    if (it == crossings_.end() || it->key != key)
        crossings_.insert(it, CrossingEntry{key, time});
    else if (int32_t(time - it->time) > 0)
        it->time = time;
    return true;
}

bool MapCrossings::RebuildCrossingList(uint32_t time) {
    std::vector<CrossingEntry>().swap(crossings_);
    // Row by row the keys come in ascending order, as the list keeps them.
    const MapGrid& grid = Grid();
    const uint32_t width = grid.GetWidth();
    for (uint32_t y = 0; y < grid.GetHeight(); ++y) {
        // By pointer: a map of width 0 has no cells to index.
        const WorldCell* row = grid.GetGrid().data() + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x)
            if (row[x].Kind() == kCellRoute && (::GetRouteSubKind(row[x]) & 3) == 3)
                crossings_.push_back(CrossingEntry{CrossingKey(x, y), time});
    }
    return true;
}

bool MapCrossings::LookupCrossing(uint32_t x, uint32_t y, uint32_t& time) const {
    if (!Layers().IsTrackRoadCrossing(x, y))
        return false;
    uint32_t key = CrossingKey(x, y);
    auto it = FirstCrossingFrom(crossings_, key);
    if (it == crossings_.end() || it->key != key)
        return false;
    time = it->time;
    return true;
}
