#include "ingame/schedule_window_parts.h"

#include "engine/graphic_sets.h"
#include "ingame/schedule_editor.h"
#include "ingame/vehicle_purchase.h"
#include "ingame/vehicle_tree_rows.h"
#include "ui/widgets/tree_list_box.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_types.h"
#include "world/player.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPoolRowsAtLeast = 6;

// The pool of bought vehicles not yet on the map, by id, with those the
// consist or a clone target holds marked in use: the tree's items carry
// the index into it.
struct PoolEntry {
    ObjectHandle vehicle = 0;
    uint8_t inUse = 0;
};
std::vector<PoolEntry> pool;
// The free pool vehicles by type index and load variant.
std::vector<std::vector<uint32_t>> poolCounts;
// The type and load variant last taken from the pool (-1 none): the pool
// tree selects the next free one of them.
int32_t takenType = -1, takenVariant = -1;

} // namespace

// Marks the pool entry of a vehicle in use or free; a vehicle not in the
// pool is left alone.
void MarkPoolVehicle(ObjectHandle id, bool inUse) {
    for (PoolEntry& entry : pool)
        if (id && entry.vehicle == id)
            entry.inUse = inUse ? 1 : 0;
}

uint32_t PoolCount(int32_t type, int32_t variant) {
    if (type < 0 || variant < 0 || size_t(type) >= poolCounts.size() ||
        size_t(variant) >= poolCounts[size_t(type)].size())
        return 0;
    return poolCounts[size_t(type)][size_t(variant)];
}

// The pool index a tree item stands for: a group for its first vehicle;
// -1 for a filler or nothing.
int32_t PoolIndexOf(const TreeListItem* item) {
    if (item && !item->children.empty())
        item = item->children.front().get();
    if (!item || item->id < 0 || item->id >= kVehicleTreeGroupBase || size_t(item->id) >= pool.size())
        return -1;
    return item->id;
}

// The vehicle of a pool entry, null when it has gone.
const Vehicle* PoolEntryVehicle(int32_t index) {
    return index >= 0 && size_t(index) < pool.size() ? GetVehicle(pool[size_t(index)].vehicle) : nullptr;
}

bool TakePoolEntry(int32_t index) {
    if (index < 0 || size_t(index) >= pool.size() || pool[size_t(index)].inUse)
        return false;
    pool[size_t(index)].inUse = 1;
    return true;
}

void RememberTakenFromPool(int32_t type, int32_t variant) {
    takenType = type;
    takenVariant = variant;
}

void ForgetPool() {
    pool.clear();
    poolCounts.clear();
    takenType = takenVariant = -1;
}

// The company's bought vehicles that may join the consist, as a tree: a
// group per vehicle type and under it its free vehicles, by type, load
// variant and purchase year; at least six rows.
void UIF_Schedule::BuildVehiclePoolTree() {
    ScheduleEditorState& editor = EditorState();
    std::vector<ObjectHandle> used(editor.consist.begin(), editor.consist.end());
    for (const auto& target : editor.cloneTargets)
        used.insert(used.end(), target.consist.begin(), target.consist.begin() + 8);
    pool.clear();
    poolCounts.clear();
    const int32_t owner = SchedulePlayerIndex();
    const int32_t mode = editor.working ? int32_t(editor.working->GetMode()) : -1;
    const int32_t restriction = editor.working ? editor.working->GetSupportedVehicleType() : 0;
    const Vehicle* editorVehicle = EditorVehicle();
    const VehicleRow* editorRow = editorVehicle ? editorVehicle->Row() : nullptr;
    for (const Vehicle* vehicle : AllVehicles()) {
        const VehicleRow* row = vehicle->Row();
        if (!row || vehicle->GetOwner() != owner || vehicle->GetState() != kStateIdle ||
            row->ConnectionType != mode)
            continue;
        if (restriction != 0 && row->VehicleType != restriction)
            continue;
        if (editorRow && mode == 1 && !AreVehicleKindsCompatible(row->VehicleType, editorRow->VehicleType))
            continue;
        const ObjectHandle id = vehicle->GetId();
        pool.push_back({id, uint8_t(std::find(used.begin(), used.end(), id) != used.end() ? 1 : 0)});
    }
    // Types by index; within a type the purchase window's order.
    std::stable_sort(pool.begin(), pool.end(), [](const PoolEntry& a, const PoolEntry& b) {
        const PoolKey ka = PoolKeyOf(*GetVehicle(a.vehicle)), kb = PoolKeyOf(*GetVehicle(b.vehicle));
        return ka.type != kb.type ? ka.type < kb.type : ComparePoolVehicles(ka, kb);
    });
    for (const PoolEntry& entry : pool) {
        const Vehicle* vehicle = GetVehicle(entry.vehicle);
        if (entry.inUse || vehicle->GetTypeIndex() < 0 || vehicle->GetLoadVariant() < 0)
            continue;
        if (size_t(vehicle->GetTypeIndex()) >= poolCounts.size())
            poolCounts.resize(size_t(vehicle->GetTypeIndex()) + 1);
        auto& variants = poolCounts[size_t(vehicle->GetTypeIndex())];
        if (size_t(vehicle->GetLoadVariant()) >= variants.size())
            variants.resize(size_t(vehicle->GetLoadVariant()) + 1);
        ++variants[size_t(vehicle->GetLoadVariant())];
    }
    auto* tree = ScheduleControl<TreeListBox>(kSchedulePoolTree);
    if (!tree)
        return;
    tree->Clear();
    tree->SetDrawMode(0);
    TreeListItem* group = nullptr;
    int32_t groupType = -1;
    TreeListItem* toSelect = nullptr;
    const int32_t next = takenType >= 0 ? FindPoolEntry(takenType, takenVariant) : -1;
    for (size_t i = 0; i < pool.size(); ++i) {
        if (pool[i].inUse)
            continue;
        const Vehicle* vehicle = GetVehicle(pool[i].vehicle);
        const int32_t type = vehicle->GetTypeIndex();
        const std::string icon = VehicleTypeIcon(type, vehicle->GetOwner());
        if (!group || type != groupType) {
            auto header = NewVehicleTreeRow(type + kVehicleTreeGroupBase, nullptr, true, icon);
            header->toolTip = GetVehicleTypeName(type);
            group = tree->AddItem(std::move(header));
            groupType = type;
        }
        auto child = NewVehicleTreeRow(int32_t(i), group, false, icon);
        child->text = GetVehicleTypeName(type) + " " + std::to_string(vehicle->GetNumber());
        TreeListItem* added = tree->AddItem(std::move(child));
        group->text = std::to_string(group->children.size());
        // The next free vehicle of the kind taken last comes up selected.
        if (int32_t(i) == next) {
            group->expanded = true;
            toSelect = added;
        }
    }
    // The rows shown: the groups, and the vehicles of an opened one.
    int32_t rows = 0;
    for (int32_t row = 0; tree->GetItemAtRow(row); ++row)
        ++rows;
    for (; rows < kPoolRowsAtLeast; ++rows)
        tree->AddItem(NewVehicleTreeRow(kVehicleTreeFiller, nullptr, false, std::string()));
    if (!toSelect && std::any_of(pool.begin(), pool.end(), [](const PoolEntry& e) { return !e.inUse; }))
        toSelect = tree->GetItemAtRow(0);
    if (toSelect) {
        tree->SelectItem(toSelect);
        const int32_t row = tree->GetRowOfItem(toSelect);
        if (row >= 0 &&
            (row < tree->GetFirstVisibleRow() || row >= tree->GetFirstVisibleRow() + tree->GetPageRows()))
            tree->SetFirstVisibleRow(row);
    }
}

int32_t UIF_Schedule::FindPoolEntry(int32_t type, int32_t variant) {
    for (size_t i = 0; i < pool.size(); ++i)
        if (const Vehicle* v = GetVehicle(pool[i].vehicle);
            v && !pool[i].inUse && v->GetTypeIndex() == type && v->GetLoadVariant() == variant)
            return int32_t(i);
    return -1;
}

ObjectHandle UIF_Schedule::PoolVehicle(int32_t poolIndex) {
    return poolIndex >= 0 && size_t(poolIndex) < pool.size() ? pool[size_t(poolIndex)].vehicle : 0;
}
