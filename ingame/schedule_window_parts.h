// The schedule editor window's parts and what they share: the window's
// dialog, in which the vehicle pool tree (schedule_pool.cpp), the product
// palette with the stops' load slots (schedule_products.cpp) and the stops
// and consist (schedule_window.cpp) each draw and keep their own state.
#pragma once

#include "ingame/schedule_window.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"

#include <cstdint>

struct TreeListItem;
class Vehicle;

// The window's dialog, null while it is not open.
Dialog* ScheduleDialog();
template <class T>
T* ScheduleControl(int32_t id) {
    Dialog* dialog = ScheduleDialog();
    return dialog ? dialog->GetControlAs<T>(id) : nullptr;
}
// The local company's slot, -1 for none.
int32_t SchedulePlayerIndex();
// Whether the window shows the consist and the pool (else the products and
// load slots).
bool ScheduleConsistMode();
// Switches the window to consist mode or to product mode.
void SetScheduleEditorMode(bool consist);
// Whether the consist's leader couples only with its own type, which then
// carries the shared load in every slot.
bool LeadCouplesOnlyWithItsType();

// --- the pool of bought vehicles (schedule_pool.cpp) ---
inline constexpr int32_t kSchedulePoolTree = 81;
// Marks the pool entry of a vehicle in use or free; a vehicle not in the
// pool is left alone.
void MarkPoolVehicle(ObjectHandle id, bool inUse);
// The free pool vehicles of a type and load variant.
uint32_t PoolCount(int32_t type, int32_t variant);
// The pool index a tree item stands for: a group for its first vehicle;
// -1 for a filler or nothing.
int32_t PoolIndexOf(const TreeListItem* item);
// The vehicle of a pool entry, null when it has gone.
const Vehicle* PoolEntryVehicle(int32_t index);
// Marks a free entry in use; false when it is not free.
bool TakePoolEntry(int32_t index);
// The kind last taken, whose next free vehicle the tree selects.
void RememberTakenFromPool(int32_t type, int32_t variant);
void ForgetPool();

// --- the products and load slots (schedule_products.cpp) ---
// The products the schedule's stations offer that the leading vehicle can
// carry, in the product list's order.
void BuildProductPalette();
void RefreshProductPalette();
// Stop row r's load slot buttons for `stop`.
void RefreshLoadSlots(Dialog* dialog, const VehicleSchedule& schedule, int32_t r, uint32_t stop);
// The editor opens: no product or slot chosen, the capacity of the consist.
void ResetProductChoices();
// Back to consist mode: no product or slot chosen.
void ForgetProductChoice();
// A stop chosen: its first slot.
void SelectFirstLoadSlot();
// The frame's step: follows the palette's and the slot list's scrolling.
void StepProducts();
// The consist's slot capacity: slots beyond it emptied, the slot list's
// rows, and the shared load of a consist that couples with its type only.
void RefreshSlotCapacity(Dialog& dialog, VehicleSchedule& schedule);
// The selected product into the selected slot, then on to the next slot;
// the selected slot emptied.
void PutSelectedProduct(bool shift);
void TakeSelectedProduct(bool shift);
