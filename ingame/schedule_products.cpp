#include "ingame/in_game_windows.h"
#include "ingame/schedule_window_parts.h"

#include "economy/factory_types.h"
#include "engine/graphic_sets.h"
#include "ingame/schedule_editor.h"
#include "ingame/vehicle_tree_rows.h"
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
constexpr int32_t kFirstSlotButton[kSlotRows] = {18, 39, 60};
constexpr int32_t kSlotValues[kSlotRows] = {250, 300, 350};
constexpr uint32_t kSlotTints[] = {0xFFFFC040u, 0xFF60D060u, 0xFF60A0FFu,
                                   0xFFFF6060u, 0xFFD080FFu, 0xFFFFFF80u};
constexpr int32_t kFirstPaletteButton = 89, kPaletteButtons = 30, kPaletteColumns = 5;
// The palette list: one row per five products; its scroll position is the
// first palette row the buttons show.
constexpr int32_t kPaletteList = 85;

// The palette's products, the selected one (index, -1 none) and the
// selected load slot (-1 none).
std::vector<int32_t> palette;
int32_t paletteRow = 0;
int32_t selectedProduct = -1;
int32_t selectedLoadSlot = -1;
uint32_t capacity = 0;
// The first slot column shown, and the capacity the slot list was filled
// for (-1 before).
int32_t slotColumn = 0;
int32_t shownCapacity = -1;

// A product's short text on a small button.
std::string ShortName(int32_t product) {
    const std::string name = GetProductName(product);
    return name.substr(0, 3);
}

uint32_t SlotCapacity() {
    std::vector<std::pair<uint32_t, int32_t>> members;
    for (ObjectHandle id : EditorState().consist) {
        const Vehicle* vehicle = id ? GetVehicle(id) : nullptr;
        if (!vehicle)
            break;
        members.emplace_back(vehicle->GetCapacity(), vehicle->GetVehicleType());
    }
    const VehicleSchedule* schedule = EditorState().working.get();
    return ComputeSlotCapacity(schedule ? schedule->GetMode() : 0, members);
}

} // namespace

// The products the schedule's stations offer that the leading vehicle can
// carry, in the product list's order.
void BuildProductPalette() {
    palette.clear();
    auto* list = ScheduleControl<ListBox>(kPaletteList);
    if (list)
        list->Clear();
    const VehicleSchedule* schedule = EditorState().working.get();
    if (!schedule)
        return;
    std::bitset<kProductSetBits> offered;
    for (uint32_t i = 0; i < schedule->GetStopCount(); ++i)
        if (const Station* station = schedule->GetStopStation(i))
            offered |= station->GetProductSet();
    ProductSet carried;
    carried.set();
    if (const Vehicle* lead = EditorState().consist[0] ? GetVehicle(EditorState().consist[0]) : nullptr)
        carried = GetTransportableProducts(lead->GetTypeIndex(), lead->GetLoadVariant());
    for (int32_t product : GetProductList())
        if (product >= 0 && uint32_t(product) < kProductSetBits &&
            TestProductFlag(InGameWorld(), uint32_t(product)) && offered.test(size_t(product)) &&
            carried.test(size_t(product))) {
            if (list && palette.size() % kPaletteColumns == 0)
                list->AddRow(ListRowTexts());
            palette.push_back(product);
        }
    if (selectedProduct >= int32_t(palette.size()))
        selectedProduct = -1;
    if (list) {
        list->SetFirstVisibleRow(paletteRow);
        paletteRow = list->GetFirstVisibleRow();
    }
}

void RefreshProductPalette() {
    Dialog* dialog = ScheduleDialog();
    if (!dialog)
        return;
    for (int32_t k = 0; k < kPaletteButtons; ++k) {
        auto* button = dialog->GetControlAs<Button>(kFirstPaletteButton + k);
        if (!button)
            continue;
        const int32_t i = paletteRow * kPaletteColumns + k;
        const bool filled = size_t(i) < palette.size();
        const std::string icon = filled ? ProductPicture(palette[size_t(i)]) : std::string();
        button->SetIcon(icon, 1);
        button->SetText(filled && icon.empty() ? ShortName(palette[size_t(i)]) : std::string());
        button->SetToolTipText(filled ? GetProductName(palette[size_t(i)]) : std::string());
        button->SetChecked(i == selectedProduct);
    }
}

// The stop's load slot buttons: the capacity's slots shown, the filled ones
// named after their product.
// The stop's load slot buttons: the 16 slots from the first shown column
// on, as far as the capacity goes; a filled one shows its product's
// picture, an empty one its number.
void RefreshLoadSlots(Dialog* dialog, const VehicleSchedule& schedule, int32_t r, uint32_t stop) {
    const bool hasStop = stop < schedule.GetStopCount();
    const LoadSlots slots = hasStop ? GetStopSlots(schedule, stop) : LoadSlots{};
    for (int32_t j = 0; j < kSlotButtons; ++j) {
        auto* button = dialog->GetControlAs<Button>(kFirstSlotButton[r] + j);
        if (!button)
            continue;
        const int32_t slot = slotColumn + j;
        if (slot >= int32_t(std::min(capacity, kLoadSlots))) {
            button->Hide();
            continue;
        }
        button->Show();
        const int32_t value = hasStop ? slots[size_t(slot)] : -1;
        const std::string icon = ProductPicture(value);
        button->SetIcon(icon, 1);
        // Without a picture the product shows by a tint.
        button->SetColourMask(value >= 0 && icon.empty() ? kSlotTints[size_t(value) % std::size(kSlotTints)]
                                                         : 0xFFFFFFFFu);
        button->SetText(value >= 0 ? std::string() : std::to_string(slot + 1));
        button->SetToolTipText(value >= 0 ? GetProductName(value) : std::string());
        button->SetChecked(!ScheduleConsistMode() && hasStop && int32_t(stop) == EditorState().selectedStop &&
                           slot == selectedLoadSlot);
    }
}

void UIF_Schedule::SelectProduct(UifControl*) {
    for (int32_t k = 0; k < kPaletteButtons; ++k) {
        auto* button = ScheduleControl<Button>(kFirstPaletteButton + k);
        if (!button || !button->IsChecked())
            continue;
        const int32_t i = paletteRow * kPaletteColumns + k;
        if (size_t(i) < palette.size())
            selectedProduct = i;
        else
            button->SetChecked(false);
        break;
    }
    RefreshProductPalette();
}

void UIF_Schedule::SelectProductSlot(UifControl* control) {
    ScheduleEditorState& editor = EditorState();
    Dialog* dialog = ScheduleDialog();
    if (!control || !dialog || !editor.working || LeadCouplesOnlyWithItsType())
        return;
    for (int32_t r = 0; r < kSlotRows; ++r) {
        if (control->GetLayoutValue() != kSlotValues[r])
            continue;
        const int32_t stop = editor.firstRow + r;
        if (stop >= int32_t(editor.working->GetStopCount()))
            break;
        for (int32_t j = 0; j < kSlotButtons; ++j)
            if (auto* button = dialog->GetControlAs<Button>(kFirstSlotButton[r] + j);
                button && button->IsChecked()) {
                editor.selectedStop = stop;
                selectedLoadSlot = slotColumn + j;
                SetScheduleEditorMode(false);
                break;
            }
    }
    Refresh();
}

void ResetProductChoices() {
    selectedProduct = selectedLoadSlot = -1;
    slotColumn = 0;
    paletteRow = 0;
    shownCapacity = -1;
    capacity = SlotCapacity();
}

void ForgetProductChoice() {
    selectedProduct = -1;
    selectedLoadSlot = -1;
}

void SelectFirstLoadSlot() {
    selectedLoadSlot = 0;
}

void StepProducts() {
    if (auto* list = ScheduleControl<ListBox>(kPaletteList);
        list && list->GetFirstVisibleRow() != paletteRow) {
        paletteRow = list->GetFirstVisibleRow();
        RefreshProductPalette();
    }
    if (auto* slots = ScheduleControl<ListBox>(kSlotList);
        slots && slots->GetFirstVisibleRow() != slotColumn) {
        slotColumn = slots->GetFirstVisibleRow();
        slotColumn = ClampSlotColumn(slotColumn, capacity);
        UIF_Schedule::Refresh();
    }
}

void RefreshSlotCapacity(Dialog& dialog, VehicleSchedule& schedule) {
    const uint32_t newCapacity = SlotCapacity();
    if (newCapacity < capacity)
        ClearSlotsFrom(schedule, newCapacity);
    capacity = newCapacity;
    // One row of the slot list per usable slot: it scrolls the columns.
    if (int32_t(capacity) != shownCapacity) {
        if (auto* slots = dialog.GetControlAs<ListBox>(kSlotList)) {
            slots->Clear();
            for (uint32_t k = 0; k < std::min(capacity, kLoadSlots); ++k)
                slots->AddRow(ListRowTexts());
        }
        shownCapacity = int32_t(capacity);
    }
    slotColumn = ClampSlotColumn(slotColumn, capacity);
    if (auto* slots = dialog.GetControlAs<ListBox>(kSlotList);
        slots && slots->GetFirstVisibleRow() != slotColumn)
        slots->SetFirstVisibleRow(slotColumn);
    // A consist that couples only with its own type carries the shared load
    // in every slot.
    const ObjectHandle lead = EditorState().consist[0];
    if (const Vehicle* vehicle = lead ? GetVehicle(lead) : nullptr;
        vehicle && vehicle->Row() && vehicle->Row()->CanMultiTraktion == 2) {
        for (uint32_t i = 0; i < schedule.GetStopCount(); ++i) {
            LoadSlots slots;
            slots.fill(-1);
            std::fill(slots.begin(), slots.begin() + capacity, kSharedLoads[0]);
            SetStopSlots(schedule, i, slots);
        }
    }
}

void PutSelectedProduct(bool shift) {
    ScheduleEditorState& editor = EditorState();
    if (!editor.working || editor.selectedStop < 0 || selectedProduct < 0 ||
        size_t(selectedProduct) >= palette.size() || selectedLoadSlot < 0 ||
        uint32_t(selectedLoadSlot) >= capacity)
        return;
    SetSlotProduct(*editor.working, uint32_t(editor.selectedStop), uint32_t(selectedLoadSlot),
                   palette[size_t(selectedProduct)], shift);
    // On to the next slot, scrolling the columns along, so that presses
    // fill the slots in turn.
    AdvanceLoadSlot(selectedLoadSlot, slotColumn, capacity);
}

void TakeSelectedProduct(bool shift) {
    ScheduleEditorState& editor = EditorState();
    if (editor.working && editor.selectedStop >= 0 && selectedLoadSlot >= 0)
        SetSlotProduct(*editor.working, uint32_t(editor.selectedStop), uint32_t(selectedLoadSlot), -1, shift);
}
