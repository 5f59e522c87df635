/*
 * Paints the visible stop rows of the schedule dialog and turns points, layout values and ticked
 * boxes back into rows and flags. Constant tables, indexed by row, link the two directions. Rows
 * count from the top of the view, so a caller must add the same first row that
 * ShowScheduleStopRows was given to reach the stop.
 */
#include "ingame/schedule_stop_rows.h"

#include "ingame/schedule_editor.h"
#include "ui/dialog.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text.h"
#include "vehicles/schedule.h"

namespace {

// The distance of the stop rows in the layout.
constexpr int32_t kRowPitch = 40;
constexpr int32_t kRowTexts[kScheduleStopRows] = {34, 55, 76};
// The first of three boxes per row; the ids follow on, as 35, 36 and 37 for row 0.
constexpr int32_t kWaitBoxes[kScheduleStopRows] = {35, 56, 77};
// The layout values of the wait boxes and the delete buttons, by row.
constexpr int32_t kWaitValues[kScheduleStopRows] = {270, 320, 370};
constexpr int32_t kDeleteValues[kScheduleStopRows] = {292, 342, 392};
constexpr uint32_t kWaitFlags[3] = {1, 2, 4};

} // namespace

void ShowScheduleStopRows(Dialog& dialog, const VehicleSchedule& schedule, int32_t firstRow,
                          const std::vector<int32_t>& consistTypes) {
    const int32_t count = int32_t(schedule.GetStopCount());
    for (int32_t r = 0; r < kScheduleStopRows; ++r) {
        const uint32_t i = uint32_t(firstRow + r);
        if (auto* text = dialog.GetControlAs<Text>(kRowTexts[r]))
            text->SetText(ScheduleRowText(schedule, i, consistTypes));
        // Rows past the last stop get no flags, which clears boxes left ticked by an earlier
        // scroll position.
        const uint32_t flags = int32_t(i) < count ? schedule.GetWaitOption1(i) | schedule.GetWaitOption2(i) |
                                                        schedule.GetWaitOption4(i)
                                                  : 0;
        // Box j shows bit j: flags of 5 tick the first and third box.
        for (int32_t j = 0; j < 3; ++j)
            if (auto* box = dialog.GetControlAs<Button>(kWaitBoxes[r] + j))
                box->SetChecked((flags & (1u << j)) != 0);
    }
}

int32_t ScheduleStopRowAt(const Dialog& dialog, UiPoint point) {
    const auto* first = dialog.GetControlAs<Text>(kRowTexts[0]);
    if (!first)
        return -1;
    // The first row's text gives the height and top for all rows, while the whole dialog width
    // counts sideways. With top 100 and height 30, a y of 145 is row 1 (140 to 169) and 135 falls
    // between rows, giving -1.
    const UiPoint at = first->GetPosition(), size = first->GetSize();
    if (point.x < dialog.GetRect().left || point.x >= dialog.GetRect().right)
        return -1;
    for (int32_t r = 0; r < kScheduleStopRows; ++r) {
        const int32_t top = at.y + r * kRowPitch;
        if (point.y >= top && point.y < top + size.y)
            return r;
    }
    return -1;
}

int32_t ScheduleRowOfDeleteButton(int32_t layoutValue) {
    for (int32_t r = 0; r < kScheduleStopRows; ++r)
        if (layoutValue == kDeleteValues[r])
            return r;
    return -1;
}

int32_t ScheduleRowOfWaitBox(int32_t layoutValue) {
    // A row owns three values in succession, one per box: 320, 321 and 322 all mean row 1.
    for (int32_t r = 0; r < kScheduleStopRows; ++r)
        if (layoutValue >= kWaitValues[r] && layoutValue <= kWaitValues[r] + 2)
            return r;
    return -1;
}

std::array<uint32_t, 3> ScheduleRowWaitFlags(const Dialog& dialog, int32_t row) {
    std::array<uint32_t, 3> flags = {};
    if (row < 0 || row >= kScheduleStopRows)
        return flags;
    // Each flag keeps its own place instead of being merged: first and third box ticked give {1,
    // 0, 4}. A missing box counts as not ticked.
    for (int32_t j = 0; j < 3; ++j)
        if (auto* box = dialog.GetControlAs<Button>(kWaitBoxes[row] + j); box && box->IsChecked())
            flags[size_t(j)] = kWaitFlags[j];
    return flags;
}
