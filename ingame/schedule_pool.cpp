/*
 * Keeps a sorted list of a company's idle vehicles that fit the edited schedule, with an in-use
 * flag per entry, and shows the free ones as a tree. Build gathers and sorts the entries, counts
 * the free ones and fills the tree. The lookups then address entries by their index in that list,
 * which the vehicle rows carry as their id, so an index holds until the next Build. Mark and Take
 * change the flag alone; the counts and the tree keep the state of the last Build.
 */
#include "ingame/schedule_pool.h"

#include "data/generated/vehicle_tables.h"
#include "engine/graphic_sets.h"
#include "ingame/in_game_windows.h"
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

} // namespace

void SchedulePool::Mark(ObjectHandle id, bool inUse) {
    for (Entry& entry : entries_)
        if (id && entry.vehicle == id)
            entry.inUse = inUse ? 1 : 0;
}

uint32_t SchedulePool::Count(int32_t type, int32_t variant) const {
    // The table reaches just as far as the last Build's free vehicles needed, so a type or variant
    // past its end means a count of 0.
    if (type < 0 || variant < 0 || size_t(type) >= counts_.size() ||
        size_t(variant) >= counts_[size_t(type)].size())
        return 0;
    return counts_[size_t(type)][size_t(variant)];
}

int32_t SchedulePool::IndexOf(const TreeListItem* item) const {
    // A group's own id is no entry index, so its first child answers for it.
    if (item && !item->children.empty())
        item = item->children.front().get();
    if (!item || item->id < 0 || item->id >= kVehicleTreeGroupBase || size_t(item->id) >= entries_.size())
        return -1;
    return item->id;
}

const Vehicle* SchedulePool::EntryVehicle(int32_t index) const {
    return index >= 0 && size_t(index) < entries_.size()
               ? GetVehicle(InGameWorld(), entries_[size_t(index)].vehicle)
               : nullptr;
}

ObjectHandle SchedulePool::VehicleAt(int32_t index) const {
    return index >= 0 && size_t(index) < entries_.size() ? entries_[size_t(index)].vehicle : 0;
}

bool SchedulePool::Take(int32_t index) {
    // An entry already in use is refused, so the same vehicle is not handed out twice until Mark
    // frees it.
    if (index < 0 || size_t(index) >= entries_.size() || entries_[size_t(index)].inUse)
        return false;
    entries_[size_t(index)].inUse = 1;
    return true;
}

int32_t SchedulePool::Find(int32_t type, int32_t variant) const {
    // The entries are sorted, so the first match is also the topmost free vehicle of that kind in
    // the tree. A vehicle that has gone is passed over.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (const Vehicle* v = GetVehicle(InGameWorld(), entries_[i].vehicle);
            v && !entries_[i].inUse && v->GetTypeIndex() == type && v->GetLoadVariant() == variant)
            return int32_t(i);
    return -1;
}

void SchedulePool::RememberTaken(int32_t type, int32_t variant) {
    takenType_ = type;
    takenVariant_ = variant;
}

void SchedulePool::Build(const ScheduleEditorState& editor, int32_t owner, TreeListBox* tree) {
    // Zero handles of empty places may end up in here; they do no harm, as the list is searched by
    // the ids of existing vehicles.
    std::vector<ObjectHandle> used(editor.consist.begin(), editor.consist.end());
    // The first eight places of a target's consist are read, so it must have at least that many.
    for (const auto& target : editor.cloneTargets)
        used.insert(used.end(), target.consist.begin(), target.consist.begin() + 8);
    entries_.clear();
    counts_.clear();
    // Without a working schedule the mode is -1, which leaves just the rows whose ConnectionType
    // is -1.
    const int32_t mode = editor.working ? int32_t(editor.working->GetMode()) : -1;
    const int32_t restriction = editor.working ? editor.working->GetSupportedVehicleType() : 0;
    const Vehicle* editorVehicle = EditorVehicle(editor);
    const VehicleRow* editorRow = editorVehicle ? editorVehicle->Row() : nullptr;
    for (const Vehicle* vehicle : AllVehicles(InGameWorld())) {
        const VehicleRow* row = vehicle->Row();
        if (!row || vehicle->GetOwner() != owner || vehicle->GetState() != kStateIdle ||
            row->ConnectionType != mode)
            continue;
        if (restriction != 0 && row->VehicleType != restriction)
            continue;
        // In mode 1 a vehicle must also go with the kind of the editor's present vehicle; in other
        // modes this test does not apply.
        if (editorRow && mode == 1 && !AreVehicleKindsCompatible(row->VehicleType, editorRow->VehicleType))
            continue;
        const ObjectHandle id = vehicle->GetId();
        // Vehicles in use stay in the list, flagged, so that Mark can free them later without a
        // rebuild.
        entries_.push_back({id, uint8_t(std::find(used.begin(), used.end(), id) != used.end() ? 1 : 0)});
    }
    // Types by index; within a type the purchase window's order.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        // The handles were collected from the world just above, which is why they are dereferenced
        // without a null test. Entries with equal keys keep the order of that collection.
        const PoolKey ka = PoolKeyOf(*GetVehicle(InGameWorld(), a.vehicle)),
                      kb = PoolKeyOf(*GetVehicle(InGameWorld(), b.vehicle));
        return ka.type != kb.type ? ka.type < kb.type : ComparePoolVehicles(ka, kb);
    });
    for (const Entry& entry : entries_) {
        const Vehicle* vehicle = GetVehicle(InGameWorld(), entry.vehicle);
        if (entry.inUse || vehicle->GetTypeIndex() < 0 || vehicle->GetLoadVariant() < 0)
            continue;
        // Both levels grow on demand and new cells start at 0: a first free vehicle of type 7,
        // variant 2 makes the table 8 types long and that type's counts {0, 0, 1}.
        if (size_t(vehicle->GetTypeIndex()) >= counts_.size())
            counts_.resize(size_t(vehicle->GetTypeIndex()) + 1);
        auto& variants = counts_[size_t(vehicle->GetTypeIndex())];
        if (size_t(vehicle->GetLoadVariant()) >= variants.size())
            variants.resize(size_t(vehicle->GetLoadVariant()) + 1);
        ++variants[size_t(vehicle->GetLoadVariant())];
    }
    if (tree)
        FillTree(*tree);
}

// Relies on the entries being sorted by type: a new group starts whenever the type changes, so
// unsorted entries would give a type several groups.
void SchedulePool::FillTree(TreeListBox& tree) const {
    tree.Clear();
    tree.SetDrawMode(0);
    TreeListItem* group = nullptr;
    int32_t groupType = -1;
    TreeListItem* toSelect = nullptr;
    const int32_t next = takenType_ >= 0 ? Find(takenType_, takenVariant_) : -1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].inUse)
            continue;
        const Vehicle* vehicle = GetVehicle(InGameWorld(), entries_[i].vehicle);
        const int32_t type = vehicle->GetTypeIndex();
        const std::string icon = VehicleTypeIcon(type, vehicle->GetOwner());
        if (!group || type != groupType) {
            // Adding the base keeps group ids apart from the entry indexes used by the children;
            // IndexOf tells them apart by it.
            auto header = NewVehicleTreeRow(type + kVehicleTreeGroupBase, nullptr, true, icon);
            header->toolTip = GetVehicleTypeName(type);
            group = tree.AddItem(std::move(header));
            groupType = type;
        }
        auto child = NewVehicleTreeRow(int32_t(i), group, false, icon);
        child->text = GetVehicleTypeName(type) + " " + std::to_string(vehicle->GetNumber());
        TreeListItem* added = tree.AddItem(std::move(child));
        // Written anew after each child, so the group ends up showing its number of free vehicles.
        group->text = std::to_string(group->children.size());
        // The next free vehicle of the kind taken last comes up selected.
        if (int32_t(i) == next) {
            // Opening the group gives the selected child a row of its own, which the row count and
            // the scrolling below need.
            group->expanded = true;
            toSelect = added;
        }
    }
    // The rows shown: the groups, and the vehicles of an opened one.
    int32_t rows = 0;
    for (int32_t row = 0; tree.GetItemAtRow(row); ++row)
        ++rows;
    // With 4 rows shown, two fillers are added; with 6 or more, none.
    for (; rows < kPoolRowsAtLeast; ++rows)
        tree.AddItem(NewVehicleTreeRow(kVehicleTreeFiller, nullptr, false, std::string()));
    // The test for a free entry matters because with none the first row is a filler, which must
    // not be selected.
    if (!toSelect && std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.inUse; }))
        toSelect = tree.GetItemAtRow(0);
    if (toSelect) {
        tree.SelectItem(toSelect);
        const int32_t row = tree.GetRowOfItem(toSelect);
        // Scrolls just when the selected row lies outside the visible page, so the view otherwise
        // stays put.
        if (row >= 0 &&
            (row < tree.GetFirstVisibleRow() || row >= tree.GetFirstVisibleRow() + tree.GetPageRows()))
            tree.SetFirstVisibleRow(row);
    }
}
