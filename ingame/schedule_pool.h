// The schedule editor's pool: the company's bought vehicles not yet on the
// map that the consist may take, with those the consist or a clone target
// holds marked in use, and the tree that offers the free ones. One belongs
// to each open editor.
#pragma once

#include "world/map_object.h"

#include <cstdint>
#include <vector>

struct ScheduleEditorState;
class TreeListBox;
struct TreeListItem;
class Vehicle;

class SchedulePool {
public:
    // Rebuilt from the world for the editor's schedule, consist and clone
    // targets, for the company in slot `owner`; the tree, when given, shows
    // the free vehicles: a group per type and under it its vehicles, by
    // type, load variant and purchase year, at least six rows.
    void Build(const ScheduleEditorState& editor, int32_t owner, TreeListBox* tree);
    // Marks the entry of a vehicle in use or free; a vehicle not in the
    // pool is left alone.
    void Mark(ObjectHandle id, bool inUse);
    // The free vehicles of a type and load variant.
    uint32_t Count(int32_t type, int32_t variant) const;
    // The index a tree item stands for: a group for its first vehicle; -1
    // for a filler or nothing.
    int32_t IndexOf(const TreeListItem* item) const;
    // The vehicle of an entry, null when it has gone.
    const Vehicle* EntryVehicle(int32_t index) const;
    // The vehicle handle of an entry, 0 past the last.
    ObjectHandle VehicleAt(int32_t index) const;
    // Marks a free entry in use; false when it is not free.
    bool Take(int32_t index);
    // The first free entry of the type and load variant, -1 none.
    int32_t Find(int32_t type, int32_t variant) const;
    // The kind last taken, whose next free vehicle the tree selects.
    void RememberTaken(int32_t type, int32_t variant);

private:
    struct Entry {
        ObjectHandle vehicle = 0;
        uint8_t inUse = 0;
    };
    void FillTree(TreeListBox& tree) const;

    std::vector<Entry> entries_;
    // The free vehicles by type index and load variant.
    std::vector<std::vector<uint32_t>> counts_;
    // The type and load variant last taken (-1 none).
    int32_t takenType_ = -1, takenVariant_ = -1;
};
