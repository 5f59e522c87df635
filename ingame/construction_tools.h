// The station tool of the construction dialogs: while a dialog with a
// station chosen is on top, the hovered cell shows whether the station fits
// there and a left release builds it as a pending piece of the undo stack.
// The space bar turns the station.
#pragma once

#include <cstdint>
#include <string_view>

// The construction value a dialog has selected, -1 for none; the dialogs
// keep it up to date so that the space bar knows whether a station tool
// is chosen.
int32_t& SelectedConstructionValue(std::string_view dialog);

// The tool's preview at the cell: whether its station fits (the status line
// says so when not), the price in the control bar, the catchment marks.
bool PreviewStationAt(int32_t x, int32_t y);
// Marks the buildings in the catchment that this frame's preview showed.
// The in-game update calls it once a frame after the map's tooltip step,
// which clears the marks whenever it has nothing to tell.
void ApplyStationToolMarks();
// The dialog of the tool closes: its marks go, and none of this frame's
// preview is applied.
void EndStationToolMarks();
// Finds the station that a station record of the undo stack built: the
// one of its row at its origin.
int64_t StationOfUndoRecord(uint32_t x, uint32_t y, uint32_t row);

// Builds the tool's station at the cell when it fits: posts the mode's
// provisional build command and records it on the dialogs' undo stack.
// False (nothing posted) when it does not fit.
bool BuildStationAt(int32_t x, int32_t y);
// The space bar (32) turns the station while a station tool is chosen.
void RotateStationTool(int32_t key);

// The map input of the track and road dialogs by their selected value:
// 1000 to 1999 the station of row value - 1000; in the track dialog 2000
// the water tower, 3000 and 3500 the two signals, 5000 to 10999 and 12000
// to 12999 a switch or crossing (the block of 1000 fixes the route row, the
// rest is the special track), 11000 to 11999 a square building of kind
// value - 11000.
// The hover shows the preview or the price; a left release builds it as a
// pending piece. False when nothing was built.
void PreviewConstructionAt(int32_t value, bool trackDialog, int32_t x, int32_t y);
bool BuildConstructionAt(int32_t value, bool trackDialog, int32_t x, int32_t y);

// The route row the track dialog's switch or crossing value lays its piece
// on, -1 for a value of no such block.
int32_t SpecialTrackRowOf(int32_t value);

// Gives the track and road dialogs these tools and the space bar's turn.
void InstallConstructionTools();
