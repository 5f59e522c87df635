// What the schedule editor window's parts share: the window's dialog, in
// which the vehicle pool (schedule_pool.h), the product palette with the
// stops' load slots (schedule_products.h), the stop rows
// (schedule_stop_rows.h) and the consist (schedule_window.h) draw.
#pragma once

#include "ingame/schedule_window.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"

#include <cstdint>

struct ScheduleEditorState;

// The window's dialog, null while it is not open.
Dialog* ScheduleDialog();
template <class T>
T* ScheduleControl(int32_t id) {
    Dialog* dialog = ScheduleDialog();
    return dialog ? dialog->GetControlAs<T>(id) : nullptr;
}
// The local company's slot, -1 for none.
int32_t SchedulePlayerIndex();
// Whether the consist's leader couples only with its own type, which then
// carries the shared load in every slot.
bool LeadCouplesOnlyWithItsType(const ScheduleEditorState& editor);

inline constexpr int32_t kSchedulePoolTree = 81;
