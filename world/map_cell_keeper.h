// Keeps the cells a passing edit of the tile map will change, and puts the
// map back as it was: the kept cells, every row pool, the crossing list and
// the network change marks. Decorations are left to the change logs, which
// place them again through game commands.
#pragma once

#include "world/world_map.h"

#include <cstdint>
#include <map>

class MapCellKeeper {
public:
    explicit MapCellKeeper(WorldMap& map);
    MapCellKeeper(const MapCellKeeper&) = delete;
    MapCellKeeper& operator=(const MapCellKeeper&) = delete;

    // Keeps the cell as it is now, unless it is kept already; a tile
    // outside the map is ignored.
    void Keep(uint32_t x, uint32_t y);
    // Keeps every tile of the rectangle (right and bottom exclusive) that
    // lies in the map.
    void KeepRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    size_t KeptCount() const { return cells_.size(); }
    // Puts the map back. A kept decoration cell that was removed meanwhile
    // becomes the plain cell its removal leaves: the change log that saw
    // the removal brings the decoration back.
    void Restore();

private:
    WorldMap& map_;
    std::map<uint32_t, WorldCell> cells_; // by map index
    CellRows rows_;
    std::vector<CrossingEntry> crossings_;
    uint8_t flags_[4] = {0, 0, 0, 0};
    WorldMap::NetworkTiles networkTiles_[2];
};
