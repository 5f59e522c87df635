// The station tool of the construction dialogs: while a dialog with a
// station chosen is on top, the hovered cell shows whether the station fits
// there and a left release builds it, as a pending piece when an undo stack
// takes it. The space bar turns the station.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// The construction undo stack as the dialogs use it. Without pushStation a
// station is built for good at once (and the other operations do nothing).
struct ConstructionStackHooks {
    // Records a provisionally built station; false when not recorded.
    std::function<bool(uint32_t x, uint32_t y, uint8_t rotation, uint32_t row, uint64_t stepCost)>
        pushStation;
    std::function<void()> commitAll;
    std::function<void()> undoAll;
    // Takes back the newest piece and builds the rest again.
    std::function<void()> undoOne;
    std::function<bool()> isEmpty;
    // The running total of the newest piece, 0 when empty.
    std::function<uint64_t()> runningTotal;
};
ConstructionStackHooks& GetConstructionStackHooks();

// The construction value a dialog has selected, -1 for none; the dialogs
// keep it up to date so that the space bar knows whether a station tool
// is chosen.
int32_t& SelectedConstructionValue(std::string_view dialog);

// The tool's preview at the cell: whether its station fits (the status line
// says so when not), the price in the control bar, the catchment marks.
bool PreviewStationAt(int32_t x, int32_t y);
// Builds the tool's station at the cell when it fits: posts the mode's
// build command, recorded on the undo stack. False (nothing posted) when it
// does not fit.
bool BuildStationAt(int32_t x, int32_t y);
// The space bar (32) turns the station while a station tool is chosen.
void RotateStationTool(int32_t key);
