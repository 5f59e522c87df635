// The charts window ("UIF_Charts"): the local company's income and
// expenses over the years of the game as two line charts on a 100-year
// axis, the value axis rounded to round numbers; redrawn every frame.
#pragma once

#include "ingame/in_game_windows.h"

#include <cstdint>
#include <vector>

class UifControl;

// What one drawing of the chart shows for two series of yearly values
// (oldest first) in a frame.
struct ChartPicture {
    int64_t maximum = 100, minimum = 0;
    uint32_t firstYear = 0, lastYear = 0;
    // The finished years drawn (0 in the first year of the game).
    uint32_t years = 0;
    struct Line {
        int32_t x1, y1, x2, y2;
        uint32_t colour;
    };
    std::vector<Line> lines;
};
// Years before `current` back to `start` (at most 100 of them); the values
// of year y are value(y, 0) and value(y, 1).
ChartPicture ComputeChart(uint32_t start, uint32_t current, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, int64_t (*value)(uint32_t year, uint32_t i, const void* context),
                          const void* context);

// The window: made when it opens, gone when it closes; its layout's handlers
// and its plot's drawing run on it.
class UIF_Charts : public InGameWindow {
public:
    UIF_Charts() : InGameWindow("UIF_Charts") {}
    // "Init": places the window, names the two lines and lets the plot draw.
    void PlaceAndLabelChart(UifControl* control);
    // "Close" and "Cancel": closes this window, wherever it stands, and lets
    // go the panel entry that opened it.
    void CloseAndReleasePanelButton(UifControl* control);
    // Draws both lines, their axes' numbers and the legend's colour bars on
    // the layer, every frame.
    void DrawIncomeAndExpenses(int32_t layer);
    // The plot's draw handler: draws the open charts window, if any.
    static void DrawOpenChart(int32_t layer);
};

class HandlerRegistry;
// Registers the window and its handlers by their layout names.
void RegisterChartsWindow(HandlerRegistry& registry);
