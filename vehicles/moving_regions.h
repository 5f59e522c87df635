// Where a world's moving objects stand, by square regions of tiles, so that
// the view visits only the objects near it instead of every one: each region
// lists the slots and tiles of its objects in ascending order of slot.
// Their moves (SetPosition) are noted and entered at the next look or once
// the tick's objects have moved; objects leave it when deleted, and those
// made since the last look are entered at the next one.
#pragma once

#include "world/world_map.h"

#include <cstdint>
#include <vector>

class World;

class MovingObject;

// An object listed in a region: its slot and the tile it was entered at, so
// that a look at the region need not visit objects far from what it wants.
struct MovingRegionEntry {
    uint32_t slot = 0;
    int32_t x = 0;
    int32_t y = 0;
};

class MovingRegionIndex {
public:
    // A region is a square of 16 x 16 tiles.
    static constexpr uint32_t kRegionShift = 4;
    static constexpr int32_t kRegionSide = 1 << kRegionShift;
    // Regions are kept in a grid over the largest map at most; objects on
    // tiles past it or at negative coordinates are listed apart, as outside.
    static constexpr int32_t kMaxRegionsPerSide = int32_t(kMaxMapSize) >> kRegionShift;

    // Enters the object of the slot in the region of tile (x, y), or moves it
    // there from its region.
    void Place(uint32_t slot, int32_t x, int32_t y);
    void Remove(uint32_t slot);
    // Notes that the object of the slot moved to tile (x, y). The moves are
    // entered in the order they came at the next look (Refresh) or
    // ApplyMoves, which the tick calls once its objects have moved: one pass
    // over the moves of thousands of vehicles costs far less than looking
    // up each one's region list in the middle of its step.
    void Moved(uint32_t slot, int32_t x, int32_t y);
    void ApplyMoves();
    // Forgets everything; the next look enters every object anew.
    void Invalidate() {
        valid_ = false;
        moves_.clear();
        ++changes_;
    }

    // An object made whose slot is not known until the object manager gives
    // it an id; it is entered at the next look.
    void Enlist(MovingObject& object);
    void Withdraw(MovingObject& object);

    // Brings the index up to date with the world's moving objects: enters
    // the objects made since the last call, or all of them after Invalidate.
    void Refresh();

    // The grid's size in regions; RegionSlots(rx, ry) for rx < RegionsWide(),
    // ry < RegionsHigh().
    int32_t RegionsWide() const { return wide_; }
    int32_t RegionsHigh() const { return high_; }
    const std::vector<MovingRegionEntry>& RegionSlots(int32_t rx, int32_t ry) const {
        return regions_[size_t(ry) * size_t(wide_) + size_t(rx)];
    }
    // Counts the objects entered, moved, taken out and given their timed
    // update: what the view queued for them may serve again while it stands
    // still.
    uint64_t Changes() const { return changes_; }
    void NoteUpdate() { ++changes_; }
    // Slots of the objects on no region of the grid.
    const std::vector<MovingRegionEntry>& OutsideSlots() const { return outside_; }
    // The list that holds the objects on tile (x, y), among others.
    const std::vector<MovingRegionEntry>& SlotsNearTile(int32_t x, int32_t y) const {
        if (x < 0 || y < 0)
            return outside_;
        const int32_t rx = x >> kRegionShift, ry = y >> kRegionShift;
        return rx < wide_ && ry < high_ ? RegionSlots(rx, ry) : outside_;
    }

private:
    static constexpr uint32_t kNotListed = UINT32_MAX;
    static constexpr uint32_t kOutside = UINT32_MAX - 1;

    // Where a slot's object is listed: the list, and the place in it where
    // its entry was put or last found. Other objects entering or leaving
    // the list move entries, so the place is checked before use; most
    // moves stay in their region and find it there.
    struct SlotPlace {
        uint32_t list = kNotListed;
        uint32_t index = 0;
    };

    // The list a tile belongs in, growing the grid when needed.
    uint32_t ListOf(int32_t x, int32_t y);
    std::vector<MovingRegionEntry>& List(uint32_t list) {
        return list == kOutside ? outside_ : regions_[list];
    }
    // The slot's entry in its list, null when it has none.
    MovingRegionEntry* EntryOf(uint32_t slot);
    // Takes the slot out of its list at once.
    void Unlist(uint32_t slot);
    void Grow(int32_t wide, int32_t high);
    void Rebuild();

    int32_t wide_ = 0;
    int32_t high_ = 0;
    std::vector<std::vector<MovingRegionEntry>> regions_;
    std::vector<MovingRegionEntry> outside_;
    // The list of each slot's object (a region's number, kOutside or
    // kNotListed) and its place there.
    std::vector<SlotPlace> placeOfSlot_;
    std::vector<MovingObject*> newcomers_;
    // The moves noted and not yet entered, in their order.
    std::vector<MovingRegionEntry> moves_;
    bool valid_ = true;
    uint64_t changes_ = 0;
};

// The region index of the current world, brought up to date.
MovingRegionIndex& CurrentMovingRegions();
MovingRegionIndex& CurrentMovingRegions(World& world);
