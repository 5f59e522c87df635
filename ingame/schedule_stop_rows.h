// The schedule editor's three stop rows beside its stop list: each shows one
// stop from the list's first visible row on, with its wait boxes, load slots
// and delete button. The rows keep no state of their own: the editor's first
// row says which stops they show.
#pragma once

#include "ui/ui_types.h"

#include <array>
#include <cstdint>
#include <vector>

class Dialog;
class VehicleSchedule;

inline constexpr int32_t kScheduleStopRows = 3;

// Fills the rows with the stops from `firstRow` on: their texts (naming the
// consist's types) and wait boxes; rows past the last stop show empty. The
// load slots are the products' own (schedule_products.h).
void ShowScheduleStopRows(Dialog& dialog, const VehicleSchedule& schedule, int32_t firstRow,
                          const std::vector<int32_t>& consistTypes);
// The row whose band (its text, boxes and buttons) lies under the point,
// -1 for none.
int32_t ScheduleStopRowAt(const Dialog& dialog, UiPoint point);
// The row of a delete button or of a wait box, by the widget's layout value;
// -1 for none.
int32_t ScheduleRowOfDeleteButton(int32_t layoutValue);
int32_t ScheduleRowOfWaitBox(int32_t layoutValue);
// The wait options that row `row`'s checked boxes stand for: the first,
// second and third option's flag, 0 where unchecked.
std::array<uint32_t, 3> ScheduleRowWaitFlags(const Dialog& dialog, int32_t row);
