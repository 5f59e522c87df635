/*
 * Manages the product palette and the load slots of the schedule editor. BuildPalette works out
 * which products are on offer and RefreshPalette paints them; the methods that read checked
 * buttons turn them into a palette index and a slot, which PutSelectedProduct and
 * TakeSelectedProduct apply to the working schedule. Two list boxes serve as scroll bars, and Step
 * takes over their positions when they move. The slot capacity is cached in capacity_, so after a
 * change of consist RefreshSlotCapacity has to run before the slots are painted or filled.
 */
#include "ingame/schedule_products.h"

#include "ingame/in_game_windows.h"
#include "ingame/schedule_window_parts.h"

#include "data/generated/vehicle_tables.h"
#include "economy/factory_types.h"
#include "engine/graphic_sets.h"
#include "ingame/schedule_editor.h"
#include "ingame/vehicle_tree_rows.h"
#include "transport/station.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_types.h"
#include "world/prices.h"

#include <algorithm>
#include <bitset>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSlotRows = 3;
// The load-slot list: one row per usable slot; its scroll position is the
// first slot column the three rows show.
constexpr int32_t kSlotList = 14;
constexpr int32_t kSlotButtons = kShownSlots;
// The control id of each row's first slot button; the others follow on, so button 2 of row 1 is 39
// + 2 = 41.
constexpr int32_t kFirstSlotButton[kSlotRows] = {18, 39, 60};
// The layout value shared by a row's slot buttons, which SlotRowOfValue turns back into the row.
constexpr int32_t kSlotValues[kSlotRows] = {250, 300, 350};
constexpr uint32_t kSlotTints[] = {0xFFFFC040u, 0xFF60D060u, 0xFF60A0FFu,
                                   0xFFFF6060u, 0xFFD080FFu, 0xFFFFFF80u};
// 30 buttons in 5 columns show 6 palette rows at a time, with control ids 89 to 118.
constexpr int32_t kFirstPaletteButton = 89, kPaletteButtons = 30, kPaletteColumns = 5;
// The palette_ list: one row per five products; its scroll position is the
// first palette_ row the buttons show.
constexpr int32_t kPaletteList = 85;

// A product's short text on a small button.
std::string ShortName(int32_t product) {
    const std::string name = GetProductName(product);
    return name.substr(0, 3);
}

} // namespace

uint32_t ScheduleProducts::SlotCapacity() const {
    std::vector<std::pair<uint32_t, int32_t>> members;
    for (ObjectHandle id : editor_.consist) {
        const Vehicle* vehicle = id ? GetVehicle(InGameWorld(), id) : nullptr;
        // The consist ends at the first empty place or missing vehicle; anything behind such a gap
        // adds no capacity.
        if (!vehicle)
            break;
        members.emplace_back(vehicle->GetCapacity(), vehicle->GetVehicleType());
    }
    const VehicleSchedule* schedule = editor_.working.get();
    return ComputeSlotCapacity(schedule ? schedule->GetMode() : 0, members);
}

void ScheduleProducts::BuildPalette() {
    // Palette and list are emptied before the schedule is looked at, so that without a schedule
    // neither keeps old products.
    palette_.clear();
    auto* list = ScheduleControl<ListBox>(kPaletteList);
    if (list)
        list->Clear();
    const VehicleSchedule* schedule = editor_.working.get();
    if (!schedule)
        return;
    // A product counts as offered when at least one stop's station has it; stops without a station
    // add nothing.
    std::bitset<kProductSetBits> offered;
    for (uint32_t i = 0; i < schedule->GetStopCount(); ++i)
        if (const Station* station = schedule->GetStopStation(i))
            offered |= station->GetProductSet();
    ProductSet carried;
    // Starts with all bits set, so that with no leading vehicle the palette is limited by the
    // stations alone.
    carried.set();
    if (const Vehicle* lead = editor_.consist[0] ? GetVehicle(InGameWorld(), editor_.consist[0]) : nullptr)
        carried = GetTransportableProducts(lead->GetTypeIndex(), lead->GetLoadVariant());
    // The range test has to come first: std::bitset::test throws for a position past its size.
    for (int32_t product : GetProductList())
        if (product >= 0 && uint32_t(product) < kProductSetBits &&
            TestProductFlag(InGameWorld(), uint32_t(product)) && offered.test(size_t(product)) &&
            carried.test(size_t(product))) {
            // Tested before the product is added, so a row begins at products 0, 5, 10 and so on;
            // 12 products give 3 rows.
            if (list && palette_.size() % kPaletteColumns == 0)
                list->AddRow(ListRowTexts());
            palette_.push_back(product);
        }
    // The choice is an index into the palette, not a product, and is dropped when the new palette
    // is too short for it.
    if (selectedProduct_ >= int32_t(palette_.size()))
        selectedProduct_ = -1;
    if (list) {
        list->SetFirstVisibleRow(paletteRow_);
        // Read back in case the list settled on another row than the one asked for; otherwise Step
        // would take the difference for scrolling.
        paletteRow_ = list->GetFirstVisibleRow();
    }
}

void ScheduleProducts::RefreshPalette() {
    Dialog* dialog = ScheduleDialog();
    if (!dialog)
        return;
    for (int32_t k = 0; k < kPaletteButtons; ++k) {
        auto* button = dialog->GetControlAs<Button>(kFirstPaletteButton + k);
        if (!button)
            continue;
        // With palette row 2 on top, button 3 stands for product index 2 * 5 + 3 = 13.
        const int32_t i = paletteRow_ * kPaletteColumns + k;
        const bool filled = size_t(i) < palette_.size();
        const std::string icon = filled ? ProductPicture(palette_[size_t(i)]) : std::string();
        button->SetIcon(icon, 1);
        button->SetText(filled && icon.empty() ? ShortName(palette_[size_t(i)]) : std::string());
        button->SetToolTipText(filled ? GetProductName(palette_[size_t(i)]) : std::string());
        // Setting the state on each button clears the check of an earlier choice, and of a choice
        // that has scrolled away.
        button->SetChecked(i == selectedProduct_);
    }
}

// The stop's load slot buttons: the 16 slots from the first shown column
// on, as far as the capacity goes; a filled one shows its product's
// picture, an empty one its number.
void ScheduleProducts::RefreshLoadSlots(Dialog& dialog, const VehicleSchedule& schedule, int32_t r,
                                        uint32_t stop, bool productMode) const {
    const bool hasStop = stop < schedule.GetStopCount();
    const LoadSlots slots = hasStop ? GetStopSlots(schedule, stop) : LoadSlots{};
    for (int32_t j = 0; j < kSlotButtons; ++j) {
        auto* button = dialog.GetControlAs<Button>(kFirstSlotButton[r] + j);
        if (!button)
            continue;
        const int32_t slot = slotColumn_ + j;
        // The limit is the smaller of the consist's capacity and the slots a stop has; buttons
        // past it are hidden, not left blank.
        if (slot >= int32_t(std::min(capacity_, kLoadSlots))) {
            button->Hide();
            continue;
        }
        button->Show();
        // -1 stands for an empty slot. The tint below repeats after six products, so without
        // pictures products 2 and 8 look alike.
        const int32_t value = hasStop ? slots[size_t(slot)] : -1;
        const std::string icon = ProductPicture(value);
        button->SetIcon(icon, 1);
        // Without a picture the product shows by a tint.
        button->SetColourMask(value >= 0 && icon.empty() ? kSlotTints[size_t(value) % std::size(kSlotTints)]
                                                         : 0xFFFFFFFFu);
        // Slots count from 0 inside and from 1 on the buttons.
        button->SetText(value >= 0 ? std::string() : std::to_string(slot + 1));
        button->SetToolTipText(value >= 0 ? GetProductName(value) : std::string());
        button->SetChecked(productMode && hasStop && int32_t(stop) == editor_.selectedStop &&
                           slot == selectedLoadSlot_);
    }
}

void ScheduleProducts::SelectCheckedProduct() {
    for (int32_t k = 0; k < kPaletteButtons; ++k) {
        auto* button = ScheduleControl<Button>(kFirstPaletteButton + k);
        if (!button || !button->IsChecked())
            continue;
        // The first checked button decides. One past the palette's end is unchecked again and the
        // former choice stays.
        const int32_t i = paletteRow_ * kPaletteColumns + k;
        if (size_t(i) < palette_.size())
            selectedProduct_ = i;
        else
            button->SetChecked(false);
        break;
    }
    // Repaints from selectedProduct_, so the buttons agree with the choice whichever way the loop
    // ended.
    RefreshPalette();
}

int32_t ScheduleProducts::SlotRowOfValue(int32_t layoutValue) {
    for (int32_t r = 0; r < kSlotRows; ++r)
        if (layoutValue == kSlotValues[r])
            return r;
    return -1;
}

bool ScheduleProducts::SelectCheckedLoadSlot(const Dialog& dialog, int32_t r) {
    for (int32_t j = 0; j < kSlotButtons; ++j)
        if (auto* button = dialog.GetControlAs<Button>(kFirstSlotButton[r] + j);
            button && button->IsChecked()) {
            // The button's place counts from the first shown column, so the scroll position is
            // added. With no button checked, the former slot stays chosen.
            selectedLoadSlot_ = slotColumn_ + j;
            return true;
        }
    return false;
}

void ScheduleProducts::ResetChoices() {
    selectedProduct_ = selectedLoadSlot_ = -1;
    slotColumn_ = 0;
    paletteRow_ = 0;
    // -1 matches no capacity, so the next RefreshSlotCapacity fills the slot list again even if
    // the capacity is the same as before.
    shownCapacity_ = -1;
    capacity_ = SlotCapacity();
}

void ScheduleProducts::ForgetChoice() {
    selectedProduct_ = -1;
    selectedLoadSlot_ = -1;
}

// The palette is repainted right here, while a move of the slot list is just reported: painting
// the stop rows needs the dialog, schedule and stops, which the caller has.
bool ScheduleProducts::Step() {
    if (auto* list = ScheduleControl<ListBox>(kPaletteList);
        list && list->GetFirstVisibleRow() != paletteRow_) {
        paletteRow_ = list->GetFirstVisibleRow();
        RefreshPalette();
    }
    if (auto* slots = ScheduleControl<ListBox>(kSlotList);
        slots && slots->GetFirstVisibleRow() != slotColumn_) {
        slotColumn_ = slots->GetFirstVisibleRow();
        slotColumn_ = ClampSlotColumn(slotColumn_, capacity_);
        return true;
    }
    return false;
}

void ScheduleProducts::RefreshSlotCapacity(Dialog& dialog, VehicleSchedule& schedule) {
    const uint32_t newCapacity = SlotCapacity();
    // Compared before capacity_ is overwritten, as the old value shows whether the consist shrank.
    // Going from 12 to 8 clears slots 8 and up; growing clears nothing.
    if (newCapacity < capacity_)
        ClearSlotsFrom(schedule, newCapacity);
    capacity_ = newCapacity;
    // One row of the slot list per usable slot: it scrolls the columns.
    if (int32_t(capacity_) != shownCapacity_) {
        // Refilled on a change of capacity alone, so that an ordinary refresh leaves the list and
        // its scroll position as they are.
        if (auto* slots = dialog.GetControlAs<ListBox>(kSlotList)) {
            slots->Clear();
            for (uint32_t k = 0; k < std::min(capacity_, kLoadSlots); ++k)
                slots->AddRow(ListRowTexts());
        }
        shownCapacity_ = int32_t(capacity_);
    }
    // A smaller capacity can leave the column too far right. The list is then moved to the
    // corrected column, so that Step does not see a difference and report scrolling.
    slotColumn_ = ClampSlotColumn(slotColumn_, capacity_);
    if (auto* slots = dialog.GetControlAs<ListBox>(kSlotList);
        slots && slots->GetFirstVisibleRow() != slotColumn_)
        slots->SetFirstVisibleRow(slotColumn_);
    // A consist that couples only with its own type carries the shared load
    // in every slot.
    const ObjectHandle lead = editor_.consist[0];
    if (const Vehicle* vehicle = lead ? GetVehicle(InGameWorld(), lead) : nullptr;
        vehicle && vehicle->Row() && vehicle->Row()->CanMultiTraktion == 2) {
        // This rewrites all stops on each refresh, so products put into single slots do not last
        // for such a consist.
        for (uint32_t i = 0; i < schedule.GetStopCount(); ++i) {
            LoadSlots slots;
            slots.fill(-1);
            std::fill(slots.begin(), slots.begin() + capacity_, kSharedLoads[0]);
            SetStopSlots(schedule, i, slots);
        }
    }
}

void ScheduleProducts::PutSelectedProduct(bool shift) {
    ScheduleEditorState& editor = editor_;
    // The choices can outlast the palette or consist they were made for, so both indexes are
    // checked against the present sizes before use.
    if (!editor.working || editor.selectedStop < 0 || selectedProduct_ < 0 ||
        size_t(selectedProduct_) >= palette_.size() || selectedLoadSlot_ < 0 ||
        uint32_t(selectedLoadSlot_) >= capacity_)
        return;
    // The palette index becomes a product here; the schedule stores products, so later palette
    // changes do not affect it.
    SetSlotProduct(*editor.working, uint32_t(editor.selectedStop), uint32_t(selectedLoadSlot_),
                   palette_[size_t(selectedProduct_)], shift);
    // On to the next slot, scrolling the columns along, so that presses
    // fill the slots in turn.
    AdvanceLoadSlot(selectedLoadSlot_, slotColumn_, capacity_);
}

void ScheduleProducts::TakeSelectedProduct(bool shift) const {
    ScheduleEditorState& editor = editor_;
    // Putting -1 empties the slot. Unlike PutSelectedProduct, this leaves the same slot chosen.
    if (editor.working && editor.selectedStop >= 0 && selectedLoadSlot_ >= 0)
        SetSlotProduct(*editor.working, uint32_t(editor.selectedStop), uint32_t(selectedLoadSlot_), -1,
                       shift);
}
