/*
 * Runs the schedule editor, where a player sets a schedule's stops, loads, wait options and
 * consist before sending them as commands. Layout events reach the window through the handler
 * table, map clicks through the mouse methods, and changes in the world through the notifications
 * installed at the end. They change the shared ScheduleEditorState, and Refresh then redraws the
 * dialog from it. The consist is kept as vehicle handles and mirrored into the working schedule's
 * settings block, from which its parts are laid out. Station marks are taken off before the stops
 * change and put back after.
 */
#include "ingame/schedule_window.h"
#include "ingame/in_game_windows.h"

#include "ingame/schedule_stop_rows.h"
#include "ingame/schedule_window_parts.h"

#include "app/message_box.h"
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "economy/factory_types.h"
#include "engine/graphic_sets.h"
#include "engine/viewport.h"
#include "gameloop/game.h"
#include "gameloop/vehicle_commands.h"
#include "ingame/idle_screen.h"
#include "ingame/map_drag_tools.h"
#include "ingame/panel.h"
#include "ingame/pre_menus.h"
#include "ingame/schedule_editor.h"
#include "platform/clock.h"
#include "transport/route_construction.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "transport/station_tool.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/button.h"
#include "ui/widgets/edit.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tree_list_box.h"
#include "vehicles/editor_notifications.h"
#include "vehicles/schedule.h"
#include "vehicles/schedule_list.h"
#include "vehicles/train_composition.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_types.h"
#include "view/map_view_requests.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* kScheduleWindowLayout = "UIF_Schedule.uif";
// The consist buttons take eight ids from kFirstConsistButton on, so 2 to 9; the stop list follows
// directly at 10, which leaves no room for a ninth button.
constexpr int32_t kScheduleWindowName = 1, kFirstConsistButton = 2, kStops = 10, kPool = kSchedulePoolTree,
                  kConfirm = 119, kClone = 122, kPutBack = 123, kTakeFromPool = 124;
// The tooltip texts of Return and Take, by mode: they move vehicles between
// the pool and the consist, or products into and out of the load slots.
constexpr const char* kConsistTips[2] = {"48", "49"};
constexpr const char* kProductTips[2] = {"79", "80"};
// The palette's buttons and its scroll bar show in product mode.
constexpr int32_t kModePaletteFirst = 89, kModePaletteCount = 30, kModePaletteBar = 127;
// Shown in consist mode only: the pool tree and its scroll bar.
constexpr int32_t kConsistControls[] = {81, 82};
// The panel button that OpenScheduleEditor sets active; CloseEditor releases whichever one is
// active.
constexpr int32_t kScheduleWindowPanelSchedules = 3;

// Null while the dialog is not open, so callers test the result before they touch a widget.
Dialog* TheSchedule() {
    return ScheduleDialog();
}

// Empty slots and handles that no longer lead to a vehicle are passed over, so an index into the
// result is not a consist slot once there is such a gap.
std::vector<int32_t> ConsistTypes(const ScheduleEditorState& editor) {
    std::vector<int32_t> types;
    for (ObjectHandle id : editor.consist)
        if (const Vehicle* vehicle = id ? GetVehicle(InGameWorld(), id) : nullptr)
            types.push_back(vehicle->GetTypeIndex());
    return types;
}

// SetConsistSlot uses this count as the index of the first empty slot. That holds while the
// members stand at the front without gaps, which is why RemoveMemberAt closes up after a removal.
int32_t ConsistSize(const ScheduleEditorState& editor) {
    const auto& consist = editor.consist;
    return int32_t(std::count_if(consist.begin(), consist.end(), [](ObjectHandle id) { return id != 0; }));
}

// Writes the consist into the working schedule's block, where the
// schedule's composition and the command that sends it read it.
void WriteConsist(ScheduleEditorState& editor) {
    if (!editor.working)
        return;
    // The block is read, changed and set back as a whole, because the change is made on a local
    // value that the schedule does not see until SetSettingsBlock.
    auto block = editor.working->GetSettingsBlock();
    std::copy(editor.consist.begin(), editor.consist.end(), block.begin());
    editor.working->SetSettingsBlock(block);
}

// The consist's parts as the schedule lays them out (their cars left
// out), each naming the vehicle it belongs to in its length; a vehicle may
// make several. Without a working schedule one part per member.
std::vector<CompositionPart> ConsistPartList(ScheduleEditorState& editor) {
    std::vector<CompositionPart> parts;
    if (!editor.working) {
        for (ObjectHandle id : editor.consist)
            if (const Vehicle* vehicle = id ? GetVehicle(InGameWorld(), id) : nullptr) {
                CompositionPart part;
                part.type = vehicle->GetTypeIndex();
                // The length field carries the vehicle's handle here, not a measure; ConsistParts
                // and Refresh turn it back into a handle.
                part.length = int32_t(id);
                parts.push_back(part);
            }
        return parts;
    }
    // The layout below is computed from the schedule's block, so the consist has to be in it
    // first. Asking for the parts therefore also writes to the working schedule.
    WriteConsist(editor);
    DispatchByMode(InGameWorld(), *editor.working, 0, true, parts);
    return parts;
}

// One handle per part, in the order of the consist buttons. A vehicle A of three parts followed by
// B of one gives A, A, A, B: the size counts parts, not vehicles, and handles may repeat.
std::vector<ObjectHandle> ConsistParts(ScheduleEditorState& editor) {
    std::vector<ObjectHandle> out;
    for (const CompositionPart& part : ConsistPartList(editor))
        out.push_back(ObjectHandle(uint32_t(part.length)));
    return out;
}

// Whether a clone target's consist already holds the vehicle.
bool InCloneTarget(const ScheduleEditorState& editor, ObjectHandle id) {
    for (const auto& target : editor.cloneTargets)
        if (std::find(target.consist.begin(), target.consist.end(), id) != target.consist.end())
            return true;
    return false;
}

// Takes out the member at `position`, moving the later ones forward.
template <class Array>
void RemoveMemberAt(Array& members, size_t position) {
    if (position >= 8)
        return;
    // With members A, B, C and position 1, C moves to index 1 and zeros follow from the empty
    // tail. The last entry has no successor to copy from, so it is cleared separately.
    for (size_t i = position; i + 1 < 8; ++i)
        members[i] = members[i + 1];
    members[7] = 0;
}

} // namespace

// False for an empty consist, a vanished leader or a type without a table row. While it is true,
// choosing a stop leaves the window in consist mode and clicks on load slots are ignored.
bool LeadCouplesOnlyWithItsType(const ScheduleEditorState& editor) {
    const ObjectHandle lead = editor.consist[0];
    const Vehicle* vehicle = lead ? GetVehicle(InGameWorld(), lead) : nullptr;
    return vehicle && vehicle->Row() && vehicle->Row()->CanMultiTraktion == 2;
}

bool ShiftHeld() {
    return (DialogManager::Program().Mouse().KeyFlags() & MouseInput::kShiftFlag) != 0;
}

void UIF_Schedule::SetMode(bool consist) {
    Dialog* dialog = TheSchedule();
    // Set before the dialog is looked up, so the mode holds even when there are no widgets to
    // switch yet.
    consistMode_ = consist;
    if (!dialog)
        return;
    for (int32_t id : kConsistControls)
        if (UifControl* control = dialog->GetControl(id))
            consist ? control->Show() : control->Hide();
    for (int32_t k = 0; k < kModePaletteCount; ++k)
        if (UifControl* control = dialog->GetControl(kModePaletteFirst + k))
            consist ? control->Hide() : control->Show();
    if (UifControl* bar = dialog->GetControl(kModePaletteBar))
        consist ? bar->Hide() : bar->Show();
    const char* const* tips = consist ? kConsistTips : kProductTips;
    if (UifControl* putBack = dialog->GetControl(kPutBack))
        putBack->SetToolTipText(tips[0]);
    if (UifControl* take = dialog->GetControl(kTakeFromPool))
        take->SetToolTipText(tips[1]);
    // A choice belongs to one mode at a time: entering consist mode drops the chosen product,
    // entering product mode unchecks the consist buttons. The other way is left alone, and
    // SelectConsistSlot relies on its pressed button still being checked after SetMode(true).
    if (consist) {
        products_.ForgetChoice();
    } else {
        for (int32_t s = 0; s < 8; ++s)
            if (auto* button = dialog->GetControlAs<Button>(kFirstConsistButton + s))
                button->SetChecked(false);
    }
}

Dialog* ScheduleDialog() {
    return DialogManager::Program().FindDialog(kScheduleWindowLayout);
}

// Returns -1 when there is no current player. Refresh raises that to 0 before it looks up the
// owner for the colour.
int32_t SchedulePlayerIndex() {
    const Player* current = GetCurrentPlayer(InGameWorld());
    return current ? int32_t(GetPlayerIndex(InGameWorld(), current)) : -1;
}

UIF_Schedule* UIF_Schedule::Open() {
    return OpenInGameWindow<UIF_Schedule>();
}

// For each type and load variant of the consist as many free vehicles again.
bool UIF_Schedule::CanCloneConsist() const {
    // Counts are kept per pair of type and load variant, since a vehicle of the same type with
    // another variant is no match. Two like wagons in the consist need two free ones in the pool;
    // one is not enough.
    std::map<std::pair<int32_t, int32_t>, uint32_t> needed;
    for (ObjectHandle id : editor_.consist)
        if (const Vehicle* v = id ? GetVehicle(InGameWorld(), id) : nullptr)
            ++needed[{v->GetTypeIndex(), v->GetLoadVariant()}];
    // Without this test an empty consist would pass the loop below and count as clonable.
    if (needed.empty())
        return false;
    for (const auto& [kind, count] : needed)
        if (pool_.Count(kind.first, kind.second) < count)
            return false;
    return true;
}

// Whether a vehicle may be taken: with clone targets, only when the pool
// holds one for the consist and one for each target.
bool UIF_Schedule::CanTakeFromPool() const {
    const ScheduleEditorState& editor = editor_;
    // In product mode the same button moves products, so the pool has no say in it.
    if (!consistMode_ || editor.cloneTargets.empty())
        return true;
    auto* tree = ScheduleControl<TreeListBox>(kPool);
    const TreeListItem* item = tree ? tree->GetSelectedItem() : nullptr;
    if (!item)
        return false;
    const Vehicle* v = pool_.EntryVehicle(pool_.IndexOf(item));
    if (!v)
        return true;
    // With two clone targets the pool must hold three like vehicles, one for the consist and two
    // for the targets. SetConsistSlot then draws them one after another.
    return pool_.Count(v->GetTypeIndex(), v->GetLoadVariant()) >= editor.cloneTargets.size() + 1;
}

bool UIF_Schedule::ProductsFitConsist() const {
    const ScheduleEditorState& editor = editor_;
    const Vehicle* lead = editor.consist[0] ? GetVehicle(InGameWorld(), editor.consist[0]) : nullptr;
    if (!editor.working || !lead)
        return true;
    // The leader alone decides what can be carried; the later members are not asked.
    const ProductSet carried = GetTransportableProducts(lead->GetTypeIndex(), lead->GetLoadVariant());
    // Negative slot values and the two shared loads fit with every leader. A value past the set's
    // bits counts as not carried, and the range check comes first so that test never gets an index
    // outside the set.
    for (uint32_t i = 0; i < editor.working->GetStopCount(); ++i)
        for (int32_t value : GetStopSlots(*editor.working, i))
            if (value >= 0 && value != kSharedLoads[0] && value != kSharedLoads[1] &&
                (uint32_t(value) >= kProductSetBits || !carried.test(size_t(value))))
                return false;
    return true;
}

// The consist's first member becomes the editor vehicle, and the
// schedule's vehicle when it has none.
void UIF_Schedule::TakeLeadAsEditorVehicle() {
    ScheduleEditorState& editor = editor_;
    const ObjectHandle first = editor.consist[0];
    if (!first || !editor.working)
        return;
    editor.vehicle = first;
    // A schedule that already has a vehicle keeps it, even though the editor now works with the
    // new leader. SendAndCloneConsist prefers the schedule's own vehicle for that reason.
    if (!editor.working->GetVehicle())
        editor.working->SetVehicle(first);
    // The routes were found for the former vehicle, so they are built again for the new leader,
    // and the product palette is rebuilt after the change of vehicle.
    editor.working->RebuildRoutes(first);
    products_.BuildPalette();
}

// The next free consist slot comes up selected; a leader that runs alone
// keeps the first. Then the pool follows the consist.
void UIF_Schedule::RefreshConsistButtons() {
    // Parts are counted here, as the buttons show parts. With three parts index 3, the fourth
    // button, is selected; with eight the limit of 7 keeps the selection on the last button, where
    // the next take replaces a member instead of adding one.
    const int32_t size = int32_t(ConsistParts(editor_).size());
    selectedSlot_ = std::min(size, 7);
    const Vehicle* lead = editor_.consist[0] ? GetVehicle(InGameWorld(), editor_.consist[0]) : nullptr;
    // With slot 0 selected, the next vehicle taken replaces the leader, which is the one change
    // open to a leader that runs alone.
    if (size == 0 || (lead && lead->Row() && lead->Row()->CanMultiTraktion == 0))
        selectedSlot_ = 0;
    BuildVehiclePoolTree();
}

namespace {

// The vehicle the route test asks about: the consist's leader, else the
// editor vehicle; 0 for none.
ObjectHandle RouteTestVehicle(const ScheduleEditorState& editor) {
    if (editor.consist[0] && GetVehicle(InGameWorld(), editor.consist[0]))
        return editor.consist[0];
    return EditorVehicle(editor) ? editor.vehicle : 0;
}

} // namespace

// With routeTest false the check gets 0 in place of a vehicle. The callers that pass true are the
// opening of the dialog and Step after a track rebuild; the others use the plain form, Refresh
// among them, and so overwrite the result of an earlier route test.
void UIF_Schedule::UpdateConfirmButtons(bool routeTest) {
    ScheduleEditorState& editor = editor_;
    if (!editor.working)
        return;
    const bool confirmable =
        CanConfirmSchedule(*editor.working, EditorVehicle(editor_) != nullptr,
                           routeTest && EditorVehicle(editor) ? RouteTestVehicle(editor) : 0);
    if (auto* confirm = ScheduleControl<Button>(kConfirm))
        confirmable ? confirm->Enable() : confirm->Disable();
    // Clone needs all that Confirm needs, and a free like vehicle for every member as well.
    if (auto* clone = ScheduleControl<Button>(kClone))
        confirmable&& CanCloneConsist() ? clone->Enable() : clone->Disable();
}

void UIF_Schedule::CloseEditor(UifControl*) {
    ScheduleEditorState& editor = editor_;
    if (editor.working)
        UnmarkScheduleStations(*editor.working);
    UIF_Panel::ReleaseActiveButton();
    DialogManager::Program().CloseDialog(kScheduleWindowLayout);
    // Closing the screen deletes this window: nothing of it is touched after.
    Screen* top = ScreenStack::InGame().Top();
    // When this window is the top screen, popping it ends the object, so callers of CloseEditor
    // must return without touching a member or their reference to the state.
    if (top == this) {
        ScreenStack::InGame().CloseTopScreen();
        return;
    }
    // Under another screen the window object stays alive. The fresh state has no working schedule,
    // which makes the handlers that test for one return early.
    editor_ = ScheduleEditorState();
}

// Puts a vehicle from the pool into the consist, or takes one out when poolIndex is negative. The
// slot is a consist button from 0 to 7 and counts parts, so it is first translated to a member:
// with parts A, A, A, B, button 3 means B, which is member 1. A slot past the parts appends, or
// does nothing on a removal.
void UIF_Schedule::SetConsistSlot(int32_t slot, int32_t poolIndex) {
    ScheduleEditorState& editor = editor_;
    if (slot < 0 || slot >= 8)
        return;
    const std::vector<ObjectHandle> parts = ConsistParts(editor_);
    // The member the consist button's part belongs to, -1 past the parts.
    int32_t member = -1;
    if (size_t(slot) < parts.size()) {
        const auto found = std::find(editor.consist.begin(), editor.consist.end(), parts[size_t(slot)]);
        // A part without a vehicle has handle 0, and the search would then stop at an empty slot;
        // such a hit is no member.
        if (found == editor.consist.end() || !*found)
            return;
        member = int32_t(found - editor.consist.begin());
    }
    if (poolIndex < 0) {
        if (member < 0)
            return;
        const size_t at = size_t(member);
        pool_.Mark(editor.consist[at], false);
        RemoveMemberAt(editor.consist, at);
        // The clone targets lose the member at the same index, so that their consists stay in step
        // with the edited one place for place.
        for (auto& target : editor.cloneTargets) {
            pool_.Mark(target.consist[at], false);
            RemoveMemberAt(target.consist, at);
        }
        // With the last member gone there is no vehicle to edit for, and the palette is rebuilt
        // without one. The leader step further down does nothing then, as the first slot is 0.
        if (ConsistSize(editor_) == 0) {
            editor.vehicle = 0;
            products_.BuildPalette();
        }
    } else {
        const Vehicle* vehicle = pool_.EntryVehicle(poolIndex);
        // Appending goes to the first empty slot; a full consist takes no more.
        const size_t place = member >= 0 ? size_t(member) : size_t(ConsistSize(editor_));
        // Take stands last in the condition because it changes the pool: when an earlier test
        // fails, no vehicle has been reserved and nothing needs to be undone.
        if (!vehicle || vehicle->GetState() != kStateIdle || place >= 8 || !pool_.Take(poolIndex))
            return;
        const int32_t type = vehicle->GetTypeIndex(), variant = vehicle->GetLoadVariant();
        // The former member goes back after its successor has been secured, so a failed take
        // leaves the consist as it was.
        pool_.Mark(editor.consist[place], false);
        editor.consist[place] = vehicle->GetId();
        for (auto& target : editor.cloneTargets) {
            // The index is looked up afresh for each target, since the Take before it has used up
            // an entry. A target for which no like vehicle is found keeps its place unchanged.
            const int32_t index = FindPoolEntry(type, variant);
            if (index < 0 || !pool_.Take(index))
                continue;
            pool_.Mark(target.consist[place], false);
            target.consist[place] = PoolVehicle(index);
        }
        // A new leader may be unable to carry loads already planned. In that case the load slots
        // are cleared from the first stop on instead of keeping loads that do not fit.
        if (ProductsFitConsist())
            products_.BuildPalette();
        else if (editor.working)
            ClearSlotsFrom(*editor.working, 0);
    }
    // A consist longer than eight parts gives back the vehicles of the
    // parts beyond, the last first.
    std::vector<ObjectHandle> after = ConsistParts(editor_);
    // Adding a vehicle of three parts to a consist of six gives nine parts. The last part belongs
    // to the new vehicle, so that goes back and six remain. The parts are laid out again each
    // round, because one vehicle can account for several of them.
    while (after.size() > 8) {
        const auto found = std::find(editor.consist.begin(), editor.consist.end(), after.back());
        // Without this exit a part that belongs to no member would keep the loop running for ever,
        // as nothing would be removed.
        if (found == editor.consist.end())
            break;
        pool_.Mark(*found, false);
        RemoveMemberAt(editor.consist, size_t(found - editor.consist.begin()));
        after = ConsistParts(editor_);
    }
    WriteConsist(editor_);
    // The editor vehicle follows the leader while it is one from the pool.
    const Vehicle* current = EditorVehicle(editor_);
    const ObjectHandle first = editor.consist[0];
    if (first && (!current || (current->GetId() != first && current->GetState() == kStateIdle)))
        TakeLeadAsEditorVehicle();
    // This picks the selected slot and must come before Refresh, which checks the consist button
    // by it.
    RefreshConsistButtons();
    Refresh();
    UpdateConfirmButtons(false);
}

// Works on a state alone, so it can be filled before the window exists. Vehicles that are gone or
// have no schedule are left out.
void UIF_Schedule::SetCloneTargets(ScheduleEditorState& editor, const std::vector<ObjectHandle>& vehicles) {
    editor.cloneTargets.clear();
    for (ObjectHandle id : vehicles) {
        const Vehicle* vehicle = GetVehicle(InGameWorld(), id);
        const VehicleSchedule* schedule = vehicle ? vehicle->GetSchedule() : nullptr;
        if (!schedule)
            continue;
        ScheduleEditorState::CloneTarget target;
        target.vehicle = id;
        const auto block = schedule->GetSettingsBlock();
        // The target's consist comes from the same block into which WriteConsist puts the edited
        // one. Both copies run over their whole source, so the block and a consist must have the
        // same length.
        std::copy(block.begin(), block.end(), target.consist.begin());
        editor.cloneTargets.push_back(target);
    }
}

// Gives 0 as well when the stored handle no longer leads to a vehicle, so a result other than 0
// can be looked up at once.
ObjectHandle UIF_Schedule::GetEditorVehicle() const {
    return EditorVehicle(editor_) ? editor_.vehicle : 0;
}

// Second half of Clone: once the sent command has run, the editor goes on with a fresh copy of the
// schedule and a like consist from the pool. The flag set by SendAndCloneConsist guards it and is
// cleared first, so a repeated notification does nothing.
void UIF_Schedule::OnScheduleCommandExecuted() {
    ScheduleEditorState& editor = editor_;
    if (!clonePending_)
        return;
    clonePending_ = false;
    if (!editor.working)
        return;
    auto next = CopySchedule(*editor.working, 0);
    // The id -1 marks a schedule that the world does not hold yet; DeleteScheduleAndClose posts no
    // command for it.
    next->SetId(-1);
    // The sent consist's vehicles have left the pool: a like consist is
    // drawn from what is free now.
    BuildVehiclePoolTree();
    bool first = true;
    for (size_t i = 0; i < editor.consist.size(); ++i) {
        const Vehicle* old = editor.consist[i] ? GetVehicle(InGameWorld(), editor.consist[i]) : nullptr;
        if (!old)
            continue;
        const int32_t index = FindPoolEntry(old->GetTypeIndex(), old->GetLoadVariant());
        if (index < 0)
            continue;
        if (!pool_.Take(index))
            continue;
        editor.consist[i] = PoolVehicle(index);
        // The first member for which a like vehicle was found becomes the vehicle of both the
        // editor and the new schedule.
        if (first) {
            editor.vehicle = editor.consist[i];
            next->SetVehicle(editor.consist[i]);
            first = false;
        }
    }
    // The new schedule must be in place before WriteConsist, which writes into editor.working; the
    // other way round the new consist would end up in the schedule being replaced.
    editor.working = std::move(next);
    WriteConsist(editor_);
    if (EditorVehicle(editor_))
        editor.working->RebuildRoutes(editor.vehicle);
    RefreshConsistButtons();
    Refresh();
    UpdateConfirmButtons(false);
}

// Fills an empty slot and leaves an occupied one alone, so a late or repeated notification cannot
// push out a member. A vehicle in slot 0 also becomes the editor's and the schedule's vehicle.
void UIF_Schedule::OnPoolVehicleAdded(uint32_t slot, ObjectHandle vehicle) {
    ScheduleEditorState& editor = editor_;
    if (!editor.working || slot >= editor.consist.size() || editor.consist[slot])
        return;
    editor.consist[slot] = vehicle;
    if (slot == 0) {
        editor.vehicle = vehicle;
        if (editor.working->GetVehicleHandle() != vehicle)
            editor.working->SetVehicle(vehicle);
    }
    RefreshConsistButtons();
    Refresh();
    UpdateConfirmButtons(false);
}

void UIF_Schedule::OnVehicleRemoved(ObjectHandle vehicle) {
    ScheduleEditorState& editor = editor_;
    // Empty consist slots hold 0, so a search for handle 0 would find one and treat it as a
    // member.
    if (!vehicle)
        return;
    const auto member = std::find(editor.consist.begin(), editor.consist.end(), vehicle);
    if (member != editor.consist.end()) {
        SetConsistSlot(int32_t(member - editor.consist.begin()), -1);
        // The targets are dropped as a group: once a vehicle has vanished, their consists can no
        // longer be relied on to match the edited one place for place.
        editor.cloneTargets.clear();
    } else if (InCloneTarget(editor_, vehicle)) {
        editor.cloneTargets.clear();
    }
}

// The product part is built on the member editor_, not on the argument, which has been moved from
// by then.
UIF_Schedule::UIF_Schedule(ScheduleEditorState editor)
    : InGameWindow("UIF_Schedule"), editor_(std::move(editor)), products_(editor_) {}

// Covers an end that does not come through CloseEditor. After CloseEditor the marks are simply
// taken off a second time.
UIF_Schedule::~UIF_Schedule() {
    if (editor_.working)
        UnmarkScheduleStations(*editor_.working);
}

bool UIF_Schedule::Step() {
    ScheduleEditorState& editor = editor_;
    // The handler table has no entry for a new selection in the pool tree, so whether Take is
    // allowed is worked out again on every step.
    if (auto* take = ScheduleControl<Button>(kTakeFromPool))
        CanTakeFromPool() ? take->Enable() : take->Disable();
    if (products_.Step())
        Refresh();
    // A schedule refused for want of track is tested again once the track
    // network has been rebuilt after a change.
    if (editor.working && editor.working->GetMode() == kModeTrack) {
        const bool changed = InGameWorld().Map().TrackNetworkChanged();
        const auto* confirm = ScheduleControl<Button>(kConfirm);
        // Acts on the step where the change flag falls from true to false, when the network is
        // ready again. The flag is stored right after, so the test runs once per rebuild, and a
        // Confirm button that is already enabled is left alone.
        if (trackChangeSeen_ && !changed && confirm && confirm->IsDisabled()) {
            if (EditorVehicle(editor_))
                editor.working->RebuildRoutes(editor.vehicle);
            UpdateConfirmButtons(true);
        }
        trackChangeSeen_ = changed;
    }
    if (editor.working && EditorVehicle(editor_) && editor.selectedStop >= 0)
        legPreview_.Show(*editor.working, uint32_t(editor.selectedStop), plat::Clock::Millis());
    if (auto* stops = ScheduleControl<ListBox>(kStops);
        stops && stops->GetFirstVisibleRow() != shownFirstRow_) {
        // The list was scrolled by the player, so its position is taken over before Refresh;
        // otherwise Refresh would scroll the list back to the old firstRow.
        editor.firstRow = stops->GetFirstVisibleRow();
        Refresh();
    }
    return true;
}

void UIF_Schedule::ShowWorkingSchedule(UifControl*) {
    Dialog* dialog = TheSchedule();
    if (!dialog)
        return;
    DialogManager& manager = DialogManager::Program();
    // Places the dialog 48 from the left with 60 free below it: on a screen 1080 high, a dialog of
    // height 400 gets y = 1080 - 400 - 60 = 620.
    dialog->MoveTo(48, manager.GetUiScreenRect().Height() - dialog->GetRect().Height() - 60);
    ScheduleEditorState& editor = editor_;
    if (!editor.working)
        return;
    editor.selectedStop = -1;
    editor.firstRow = 0;
    shownFirstRow_ = -1;
    selectedSlot_ = 0;
    if (auto* nameEdit = dialog->GetControlAs<Edit>(kScheduleWindowName))
        nameEdit->SetText(editor.working->GetName());
    if (auto* stops = dialog->GetControlAs<ListBox>(kStops)) {
        stops->Clear();
        // The rows carry no text. The list supplies the count, the selection and the scroll
        // position, while the stop rows beside it show the contents.
        for (uint32_t i = 0; i < editor.working->GetStopCount(); ++i)
            stops->AddRow(ListRowTexts());
    }
    pool_.RememberTaken(-1, -1);
    if (EditorVehicle(editor_))
        editor.working->RebuildRoutes(editor.vehicle);
    products_.ResetChoices();
    BuildVehiclePoolTree();
    products_.BuildPalette();
    consistMode_ = false;
    SetMode(true);
    MarkScheduleStations(*editor.working);
    Refresh();
    // Has to follow Refresh, which ends with a check without the route test and would overwrite
    // this result.
    UpdateConfirmButtons(true);
    // Starts Step's comparison from the present flag, so a change from before the opening is not
    // mistaken for a new one.
    trackChangeSeen_ = InGameWorld().Map().TrackNetworkChanged();
}

// Brings the dialog in line with the state. The list comes first, because the row it settles on
// decides which stops the three rows show. Without a dialog or a working schedule it does nothing,
// so handlers may call it freely.
void UIF_Schedule::Refresh() {
    Dialog* dialog = TheSchedule();
    ScheduleEditorState& editor = editor_;
    if (!dialog || !editor.working)
        return;
    const VehicleSchedule& schedule = *editor.working;
    const int32_t count = int32_t(schedule.GetStopCount());
    if (auto* stops = dialog->GetControlAs<ListBox>(kStops)) {
        // Rows are added or removed at the end until the counts agree, which keeps the list's
        // scroll position where clearing and refilling it could lose it.
        while (stops->GetRowCount() < count)
            stops->AddRow(ListRowTexts());
        while (stops->GetRowCount() > count)
            stops->RemoveRow(stops->GetRowCount() - 1);
        if (editor.selectedStop != stops->GetSelection())
            stops->SetSelection(editor.selectedStop);
        if (stops->GetFirstVisibleRow() != editor.firstRow)
            stops->SetFirstVisibleRow(editor.firstRow);
        // Read back because the list may not accept the wanted row, for instance after stops were
        // deleted; the rows then follow what the list really shows.
        editor.firstRow = stops->GetFirstVisibleRow();
    }
    // Step compares the list with this value, so storing it here keeps a scroll made by the
    // program from causing another Refresh.
    shownFirstRow_ = editor.firstRow;
    products_.RefreshSlotCapacity(*dialog, *editor.working);
    ShowScheduleStopRows(*dialog, schedule, editor.firstRow, ConsistTypes(editor_));
    // Row r shows stop firstRow + r: with firstRow 2 the three rows stand for stops 2, 3 and 4.
    // The index can lie past the last stop.
    for (int32_t r = 0; r < kScheduleStopRows; ++r)
        products_.RefreshLoadSlots(*dialog, schedule, r, uint32_t(editor.firstRow + r), !consistMode_);
    products_.RefreshPalette();
    // Each part's picture in the company's colour; past the parts none.
    const std::vector<CompositionPart> parts = ConsistPartList(editor_);
    const Player* owner = GetPlayer(InGameWorld(), uint32_t(std::max(SchedulePlayerIndex(), 0)));
    const uint8_t colour = VehicleColourOf(owner);
    for (int32_t s = 0; s < 8; ++s) {
        if (auto* button = dialog->GetControlAs<Button>(kFirstConsistButton + s)) {
            const CompositionPart* part = size_t(s) < parts.size() ? &parts[size_t(s)] : nullptr;
            // Several buttons may lead to the same vehicle, one for each of its parts; they share
            // the tooltip but have their own pictures.
            const ObjectHandle id = part ? ObjectHandle(uint32_t(part->length)) : 0;
            const Vehicle* vehicle = id ? GetVehicle(InGameWorld(), id) : nullptr;
            button->SetChecked(s == selectedSlot_);
            button->SetToolTipText(vehicle ? GetVehicleTypeName(vehicle->GetTypeIndex()) : std::string());
            // Past the parts the picture is cleared. A part of kind kPartCar for which no icon is
            // found is the one case that leaves the button's picture as it was.
            if (!part)
                button->SetIcon(std::string(), 1);
            else if (std::string icon = ConsistPartIcon(*part, colour);
                     !icon.empty() || part->kind != kPartCar)
                button->SetIcon(std::move(icon), 1);
        }
    }
    UpdateConfirmButtons(false);
}

void UIF_Schedule::OnMouseDown(const void* event) {
    const auto* mouse = static_cast<const MouseEvent*>(event);
    auto* stops = ScheduleControl<ListBox>(kStops);
    ScheduleEditorState& editor = editor_;
    if (!mouse || mouse->button != 1 || !stops || !editor.working)
        return;
    // A press in the band of a row (its text, boxes, buttons) selects its stop.
    const Dialog* dialog = TheSchedule();
    // The press may land on a box or button that has its own handler; selecting here as well means
    // the stop is chosen whichever widget of the row was hit.
    const int32_t r = dialog ? ScheduleStopRowAt(*dialog, UiPoint{mouse->x, mouse->y}) : -1;
    if (r < 0)
        return;
    const int32_t i = editor.firstRow + r;
    // Rows past the last stop are ignored, and a press on the stop already selected causes no
    // redraw.
    if (i < int32_t(editor.working->GetStopCount()) && editor.selectedStop != i) {
        editor.selectedStop = i;
        Refresh();
    }
}

void UIF_Schedule::OnMouseUp(const void* event) {
    const auto* mouse = static_cast<const MouseEvent*>(event);
    if (!mouse)
        return;
    if (mouse->button == 3) {
        // The window may be gone after this call, hence the return straight after it.
        CloseEditor();
        return;
    }
    // A release over a dialog belongs to that dialog's widgets and must not place a stop on the
    // map behind it.
    if (mouse->button != 1 || DialogManager::Program().IsMouseOverDialog())
        return;
    const MapCell cell = Viewport::GetCursorCell();
    const bool shift = (DialogManager::Program().Mouse().KeyFlags() & MouseInput::kShiftFlag) != 0;
    ClickCell(cell.x, cell.y, shift);
}

// A click on the map either turns the selected stop's leg or adds a station stop. The leg is tried
// first, so a cell on that route never adds a station. All checks on the station come before the
// schedule is touched, so a refused click leaves it unchanged.
void UIF_Schedule::ClickCell(int32_t x, int32_t y, bool shift) {
    ScheduleEditorState& editor = editor_;
    // A click on a junction of the selected stop's leg turns the leg there.
    if (editor.working && editor.selectedStop >= 0 &&
        IsOnLegRoute(*editor.working, uint32_t(editor.selectedStop), x, y)) {
        EditLegAt(*editor.working, uint32_t(editor.selectedStop), x, y);
        Refresh();
        return;
    }
    const Vehicle* vehicle = EditorVehicle(editor_);
    // Negative cells are turned away before the casts, as -1 would become 4294967295.
    if (!editor.working || !vehicle || x < 0 || y < 0 || !InGameWorld().Map().InMap(uint32_t(x), uint32_t(y)))
        return;
    // The station is the one drawn under the pointer, as map clicks pick it.
    Station* station = PickStationAtCursor();
    if (!station || station->GetMode() != vehicle->GetConnectionType())
        return;
    // A schedule restricted to a vehicle type takes the stations made for it.
    if (const int32_t restriction = editor.working->GetSupportedVehicleType(); restriction != 0) {
        const StationRow* row = StationTable::Find(station->GetTypeIndex());
        if (!row || row->SupportedVehicleType != restriction)
            return;
    }
    // Area 0 is used when the clicked cell lies in none of the station's load areas.
    uint32_t area = 0;
    if (!station->FindLoadAreaContaining(x, y, area))
        area = 0;
    // A vehicle on the map must fit the station where it was clicked; one
    // from the pool is placed later.
    const int32_t kind = vehicle->GetVehicleType();
    if (vehicle->GetState() >= 1 && !station->CanServe(area, kind)) {
        ShowMessageBox(GetScheduleUIText(3), true);
        return;
    }
    // Behind a station stop the new one must join the route.
    const uint32_t count = editor.working->GetStopCount();
    const bool afterStation = count > 0 && editor.working->StationStopNumber(count - 1) >= 0;
    // The new stop goes behind the selected one, or to the end without a selection: with stop 1
    // selected the position is 2, with none selected among four stops it is 4.
    const uint32_t position = editor.selectedStop >= 0 ? uint32_t(editor.selectedStop) + 1 : count;
    if (!station->HasLoadAreaForVehicle(kind) ||
        (afterStation && !editor.working->LinkNewStop(position, *station, x, y, editor.vehicle))) {
        ShowMessageBox(GetScheduleUIText(1), true);
        return;
    }
    UnmarkScheduleStations(*editor.working);
    AddStationStop(editor, *station, area, shift);
    MarkScheduleStations(*editor.working);
    products_.BuildPalette();
    Refresh();
}

// Checks run from the stops to the vehicle, and each refusal leaves the editor open with the
// schedule intact. Commands are posted after all of them have passed.
void UIF_Schedule::ConfirmSchedule(UifControl*) {
    ScheduleEditorState& editor = editor_;
    if (!editor.working || editor.working->GetStopCount() < 2)
        return;
    if (HasRepeatedStation(*editor.working)) {
        ShowMessageBox(GetScheduleUIText(4), true);
        return;
    }
    // The leading vehicle must reach every stop; where a way joins the
    // stops but not one of its kind, the player is told so.
    if (editor.consist[0] && GetVehicle(InGameWorld(), editor.consist[0]) &&
        FirstUnreachableStop(*editor.working, editor.consist[0]) >= 0) {
        // The route test is repeated with vehicle 0, which stands for no particular vehicle. If
        // all stops can be reached that way, text 6 says that the leader's kind is the obstacle;
        // if not, text 1 is shown.
        ShowMessageBox(GetScheduleUIText(FirstUnreachableStop(*editor.working, 0) < 0 ? 6 : 1), true);
        return;
    }
    if (!editor.working->GetVehicle() && !EditorVehicle(editor_))
        return;
    // An empty name field keeps the name the schedule already has.
    if (auto* nameEdit = ScheduleControl<Edit>(kScheduleWindowName); nameEdit && !nameEdit->GetText().empty())
        editor.working->SetName(nameEdit->GetText());
    Game* game = InGameGame();
    if (!game)
        return;
    UnmarkScheduleStations(*editor.working);
    switch (PostScheduleCommands(*game, editor)) {
    case SchedulePostResult::Posted:
        CloseEditor();
        return;
    case SchedulePostResult::TooLarge:
        ShowMessageBox(GetScheduleUIText(5), true);
        break;
    case SchedulePostResult::NoVehicle:
        break;
    }
    // Reached when nothing was posted: the editor stays open, so the marks removed before the
    // attempt come back.
    MarkScheduleStations(*editor.working);
}

// First half of Clone: sends the schedule and keeps the editor open. The conditions behind the
// button are tested again here, and clonePending_ blocks a second send until
// OnScheduleCommandExecuted has answered the first.
void UIF_Schedule::SendAndCloneConsist(UifControl*) {
    ScheduleEditorState& editor = editor_;
    Game* game = InGameGame();
    if (!game || !editor.working || clonePending_ || !CanCloneConsist() ||
        !CanConfirmSchedule(*editor.working, EditorVehicle(editor_) != nullptr))
        return;
    const ObjectHandle vehicle =
        editor.working->GetVehicle() ? editor.working->GetVehicleHandle() : editor.vehicle;
    if (!vehicle)
        return;
    // The message is made from a copy: the editor goes on with its own.
    ScheduleEditorState sent;
    // The sent state has its own schedule, vehicle and consist but no clone targets, so the
    // message does not extend to them.
    sent.working = CopySchedule(*editor.working, vehicle);
    sent.vehicle = vehicle;
    sent.consist = editor.consist;
    switch (PostScheduleCommands(*game, sent)) {
    case SchedulePostResult::Posted:
        // Set on success alone, so that after a refusal Clone can be pressed again. The vehicle is
        // stored because the notification names the vehicle whose command has run.
        clonePending_ = true;
        cloneVehicle_ = vehicle;
        break;
    case SchedulePostResult::TooLarge:
        ShowMessageBox(GetScheduleUIText(5), true);
        break;
    case SchedulePostResult::NoVehicle:
        break;
    }
}

void UIF_Schedule::DeleteScheduleAndClose(UifControl*) {
    ScheduleEditorState& editor = editor_;
    if (!editor.working)
        return;
    UnmarkScheduleStations(*editor.working);
    if (!EditorVehicle(editor_))
        return;
    // A schedule with id -1 has nothing in the world to delete, so the editor just closes.
    if (Game* game = InGameGame(); game && editor.working->GetId() != -1)
        game->Post(DeleteScheduleCommand(uint32_t(editor.working->GetId())));
    CloseEditor();
}

void UIF_Schedule::DeleteStopOfRow(UifControl* control) {
    ScheduleEditorState& editor = editor_;
    if (!control || !editor.working)
        return;
    if (const int32_t r = ScheduleRowOfDeleteButton(control->GetLayoutValue()); r >= 0) {
        const int32_t i = editor.firstRow + r;
        if (i < int32_t(editor.working->GetStopCount())) {
            // The marks follow the schedule's stops, so they come off while the doomed stop is
            // still in it; afterwards its station could no longer be found from the schedule.
            UnmarkScheduleStations(*editor.working);
            DeleteEditorStop(editor, uint32_t(i));
            MarkScheduleStations(*editor.working);
        }
    }
    Refresh();
}

void UIF_Schedule::SelectStopInList(UifControl*) {
    ScheduleEditorState& editor = editor_;
    auto* stops = ScheduleControl<ListBox>(kStops);
    if (!stops || !editor.working)
        return;
    const int32_t row = stops->GetSelection();
    if (row >= 0 && row < int32_t(editor.working->GetStopCount())) {
        editor.selectedStop = row;
        // Selecting a stop leads on to its loads: the first load slot is chosen and product mode
        // entered, so products can be put in at once. Consist mode stays when the leader couples
        // with its own type alone.
        products_.SelectFirstLoadSlot();
        if (!LeadCouplesOnlyWithItsType(editor_))
            SetMode(false);
    }
    Refresh();
}

void UIF_Schedule::SetWaitOptionsOfRow(UifControl* control) {
    ScheduleEditorState& editor = editor_;
    Dialog* dialog = TheSchedule();
    if (!control || !editor.working || !dialog)
        return;
    if (const int32_t r = ScheduleRowOfWaitBox(control->GetLayoutValue()); r >= 0) {
        const int32_t i = editor.firstRow + r;
        if (i >= int32_t(editor.working->GetStopCount())) {
            // A box of a row without a stop springs back.
            if (auto* box = dynamic_cast<Button*>(control))
                box->SetChecked(false);
            return;
        }
        // All three boxes of the row are read, not just the pressed one. With the first and third
        // checked, the middle flag is 0, and writing it clears that option.
        const std::array<uint32_t, 3> flags = ScheduleRowWaitFlags(*dialog, r);
        editor.working->SetWaitOption1(uint32_t(i), flags[0]);
        editor.working->SetWaitOption2(uint32_t(i), flags[1]);
        editor.working->SetWaitOption4(uint32_t(i), flags[2]);
    }
    Refresh();
}

// The pressed button is found by its check mark, the lowest index winning. If none is checked,
// selectedSlot_ stays and Refresh checks its button again.
void UIF_Schedule::SelectConsistSlot(UifControl*) {
    SetMode(true);
    for (int32_t s = 0; s < 8; ++s)
        if (auto* button = ScheduleControl<Button>(kFirstConsistButton + s); button && button->IsChecked()) {
            selectedSlot_ = s;
            break;
        }
    Refresh();
}

void UIF_Schedule::TakeIntoConsist(UifControl*) {
    ScheduleEditorState& editor = editor_;
    if (!consistMode_) {
        // Product mode: the selected product into the selected slot, and on
        // to the next slot so that presses fill slots in turn.
        products_.PutSelectedProduct(ShiftHeld());
        Refresh();
        return;
    }
    auto* tree = ScheduleControl<TreeListBox>(kPool);
    const int32_t index = pool_.IndexOf(tree ? tree->GetSelectedItem() : nullptr);
    const Vehicle* vehicle = pool_.EntryVehicle(index);
    if (!vehicle || !editor.working)
        return;
    // The same vehicle may be allowed in one slot and not in another, so the test gets the slot
    // along with the types and the number of parts already there.
    if (!CanPlaceInConsist(ConsistTypes(editor_), selectedSlot_, vehicle->GetTypeIndex(),
                           int32_t(ConsistParts(editor_).size())))
        return;
    // Stored before SetConsistSlot, since that rebuilds the pool tree on its way and the rebuild
    // should already know the last type and variant taken.
    pool_.RememberTaken(vehicle->GetTypeIndex(), vehicle->GetLoadVariant());
    SetConsistSlot(selectedSlot_, index);
}

void UIF_Schedule::SelectProduct(UifControl*) {
    products_.SelectCheckedProduct();
}

void UIF_Schedule::SelectProductSlot(UifControl* control) {
    ScheduleEditorState& editor = editor_;
    Dialog* dialog = TheSchedule();
    if (!control || !dialog || !editor.working || LeadCouplesOnlyWithItsType(editor_))
        return;
    if (const int32_t r = ScheduleProducts::SlotRowOfValue(control->GetLayoutValue()); r >= 0) {
        const int32_t stop = editor.firstRow + r;
        // The order matters: a row without a stop ends the condition before a load slot is chosen
        // for it.
        if (stop < int32_t(editor.working->GetStopCount()) && products_.SelectCheckedLoadSlot(*dialog, r)) {
            editor.selectedStop = stop;
            SetMode(false);
        }
    }
    Refresh();
}

void UIF_Schedule::BuildVehiclePoolTree() {
    pool_.Build(editor_, SchedulePlayerIndex(), ScheduleControl<TreeListBox>(kPool));
}

void UIF_Schedule::ReturnFromConsist(UifControl*) {
    if (!consistMode_) {
        products_.TakeSelectedProduct(ShiftHeld());
        Refresh();
        return;
    }
    // Does nothing when the selected slot lies past the parts. That is the usual state after a
    // take, as the next free slot is then selected; the player picks an occupied button first.
    SetConsistSlot(selectedSlot_, -1);
}

namespace {

// Ties the event names to the window's methods. The names are lookup keys, so renaming a method
// must not change them.
const HandlerEntry kScheduleHandlers[] = {
    {"Init", OnOpenWindow<&UIF_Schedule::ShowWorkingSchedule>},
    {"Okay", OnOpenWindow<&UIF_Schedule::ConfirmSchedule>},
    {"Cancel", OnOpenWindow<&UIF_Schedule::CloseEditor>},
    {"DestroySchedule", OnOpenWindow<&UIF_Schedule::DeleteScheduleAndClose>},
    {"DeleteStation", OnOpenWindow<&UIF_Schedule::DeleteStopOfRow>},
    {"SelectStation", OnOpenWindow<&UIF_Schedule::SelectStopInList>},
    {"SetWaitState", OnOpenWindow<&UIF_Schedule::SetWaitOptionsOfRow>},
    {"SelectVehicle", OnOpenWindow<&UIF_Schedule::SelectConsistSlot>},
    {"GetResourceFromPool", OnOpenWindow<&UIF_Schedule::TakeIntoConsist>},
    {"RestoreResourceToPool", OnOpenWindow<&UIF_Schedule::ReturnFromConsist>},
    {"SelectProduct", OnOpenWindow<&UIF_Schedule::SelectProduct>},
    {"Clone", OnOpenWindow<&UIF_Schedule::SendAndCloneConsist>},
    {"SelectProductSlot", OnOpenWindow<&UIF_Schedule::SelectProductSlot>},
};

std::unique_ptr<VehicleSchedule> NewSchedule(int32_t connectionType) {
    auto schedule = std::make_unique<VehicleSchedule>(connectionType == 1, 0);
    // A negative connection type is raised to 0 before the cast; -1 would otherwise become
    // 4294967295 as the mode.
    schedule->SetMode(uint32_t(std::max(connectionType, 0)));
    schedule->SetName(DefaultScheduleName());
    return schedule;
}

// A new schedule of the connection type, for the vehicle type (0 any).
ScheduleEditorState NewScheduleEditor(int32_t connectionType, int32_t vehicleType) {
    ScheduleEditorState editor;
    editor.working = NewSchedule(connectionType);
    editor.working->SetSupportedVehicleType(vehicleType);
    editor.isNew = true;
    return editor;
}

} // namespace

// The state is moved into the new window, so anything it should contain, clone targets included,
// must be set before this call.
void OpenScheduleEditor(ScheduleEditorState editor) {
    UIF_Panel::SetActiveButton(kScheduleWindowPanelSchedules);
    ScreenStack::InGame().PushScreen(std::make_unique<UIF_Schedule>(std::move(editor)));
}

void InstallScheduleWindows() {
    HandlerRegistry::Program().RegisterTable("UIF_Schedule", kScheduleHandlers);
    RegisterInGameWindow("UIF_Schedule", [] {
        // The schedules pre-menu opens the editor on a new schedule for its
        // vehicle group; the map's openers give the editor its schedule.
        const PreMenuChoice& choice = LastPreMenuChoice();
        // The choice is read when the window is created, not at installation, so it is the
        // player's latest one.
        return std::make_unique<UIF_Schedule>(NewScheduleEditor(choice.connectionType, choice.vehicleType));
    });
    IdleScreenHooks& hooks = GetIdleScreenHooks();
    hooks.editVehicleSchedule = [](uint32_t id, bool shift) {
        const Vehicle* vehicle = GetVehicle(InGameWorld(), id);
        const VehicleSchedule* schedule = vehicle ? vehicle->GetSchedule() : nullptr;
        if (!schedule)
            return;
        ScheduleEditorState editor;
        EditSchedule(editor, *schedule, vehicle->GetOwner(), id);
        // With Shift the vehicles that run the same schedule get it too.
        if (shift) {
            std::vector<ObjectHandle> targets;
            for (const auto& target : FindCloneTargets(*vehicle))
                targets.push_back(target.vehicle);
            // The targets' consists are copied now, from the schedules those vehicles have at this
            // moment.
            UIF_Schedule::SetCloneTargets(editor, targets);
        }
        OpenScheduleEditor(std::move(editor));
    };
    hooks.newStationSchedule = [](uint32_t id) {
        const Station* station = GetStation(InGameWorld(), id);
        if (!station)
            return;
        // Air stations are made for one kind of aircraft; so is the schedule.
        const StationRow* row = StationTable::Find(station->GetTypeIndex());
        // A restriction of 0 leaves the schedule open to any vehicle type; another value later
        // makes ClickCell refuse stations made for other types.
        OpenScheduleEditor(NewScheduleEditor(station->GetMode(), row ? row->SupportedVehicleType : 0));
    };
}

// The world passed in is captured by reference in the handler for bought vehicles, so it must
// outlive these notifications. Each handler also checks that the dialog is open, since a window
// object can exist without it.
void InstallScheduleEditorNotifications(World& world) {
    VehicleEditorNotifications& notifications = GetVehicleEditorNotifications(world);
    // Only an open editor hears of the world's vehicles.
    notifications.workingScheduleId = [] {
        const UIF_Schedule* editor = UIF_Schedule::Open();
        const VehicleSchedule* schedule = editor && TheSchedule() ? editor->State().working.get() : nullptr;
        // The result -1 covers both no open editor and a schedule that has no id in the world yet.
        return schedule ? schedule->GetId() : -1;
    };
    notifications.poolVehicleAdded = [](uint32_t slot, ObjectHandle vehicle) {
        if (UIF_Schedule* editor = UIF_Schedule::Open(); editor && TheSchedule())
            editor->OnPoolVehicleAdded(slot, vehicle);
    };
    // A vehicle the player buys while the editor is open is in its pool at
    // once, and may make a Clone possible.
    notifications.vehicleBought = [&world](ObjectHandle vehicle) {
        const Vehicle* bought = GetVehicle(world, vehicle);
        UIF_Schedule* editor = UIF_Schedule::Open();
        // Vehicles bought by other players never reach this player's pool, so they cause no
        // rebuild.
        if (!editor || !TheSchedule() || !bought || bought->GetOwner() != SchedulePlayerIndex())
            return;
        editor->BuildVehiclePoolTree();
        editor->UpdateConfirmButtons(false);
    };
    notifications.vehicleRemoved = [](ObjectHandle vehicle) {
        auto* editor = dynamic_cast<UIF_Schedule*>(ScreenStack::InGame().Top());
        if (!editor || !TheSchedule())
            return;
        editor->OnVehicleRemoved(vehicle);
        // The pool is rebuilt even when the vehicle was in no consist, since it may have been one
        // of the free ones listed there.
        editor->BuildVehiclePoolTree();
        editor->Refresh();
    };
    notifications.scheduleCommandExecuted = [](ObjectHandle vehicle) {
        if (UIF_Schedule* editor = UIF_Schedule::Open();
            editor && TheSchedule() && editor->AwaitsCloneOf(vehicle))
            editor->OnScheduleCommandExecuted();
    };
}
