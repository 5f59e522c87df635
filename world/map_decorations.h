// Decorations on the tile map (n x n squares of one graphic), the change
// logs that record their removal so that an edit taken back places them
// again, and the marked rectangle of a building under construction. A part
// of the map beside its grid (see map_grid.h).
#pragma once

#include "world/map_grid.h"

#include <cstdint>
#include <memory>
#include <vector>

struct DecorationRecord {
    uint32_t x = 0, y = 0, number = 0, frame = 0;
};

// Collects the decorations removed while it is open; deleting it places
// them again through game commands.
class MapChangeLog {
public:
    const std::vector<DecorationRecord>& Records() const { return records_; }

private:
    friend class MapDecorations;
    std::vector<DecorationRecord> records_;
};

class MapDecorations {
public:
    // The grid the part stands on.
    inline MapGrid& Grid();
    inline const MapGrid& Grid() const;

    // 0 or false outside the map.
    uint32_t GetDecorationNumber(uint32_t x, uint32_t y) const;
    bool IsCellMarked(uint32_t x, uint32_t y) const;

    // Squares of n x n (n 1-7) of one graphic (number 0-127, frame 0-126).
    // A square that leaves the map, an occupied tile or a graphic beyond the
    // fields places nothing.
    bool PlaceDecoration(uint32_t x, uint32_t y, uint32_t number, uint32_t frame);
    bool IsDecorationFree(uint32_t x, uint32_t y) const;
    // The origin cell of the decoration at (x, y), moving x and y to it.
    WorldCell* FindDecorationOrigin(uint32_t& x, uint32_t& y);
    void RemoveDecorationAt(uint32_t x, uint32_t y);

    MapChangeLog* CreateMapChangeLog();
    void DeleteMapChangeLog(MapChangeLog* log);

    void SetMarkedRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The marked rectangle as last set (all zeros before the first).
    void GetMarkedRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
        left = marked_.left, top = marked_.top, right = marked_.right, bottom = marked_.bottom;
    }

protected:
    std::vector<std::unique_ptr<MapChangeLog>> changeLogs_;
    struct {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        bool set = false;
    } marked_;

    MD_MAP_PART(MapDecorations);
};

// Decoration commands posted while no session listens, oldest first.
std::vector<DecorationRecord> TakePostedDecorations();

// The parts' accessors are defined with the map.
#include "world/world_map.h"
