// The developer start's ("-fe") choice of display device and mode, shown
// over the first main menu: a device list, its modes 1024 to 1280 wide and
// a full-screen box; OK switches the running display, Cancel keeps it.
#pragma once

#include "engine/display_mode.h"
#include "ui/screen_stack.h"

#include <string>
#include <vector>

class HandlerRegistry;
class UifControl;

class DisplayModeDialog : public Screen {
public:
    DisplayModeDialog() { name = "DisplayModeDialog"; }
    // Loads and opens "DisplayModeDialog.uif".
    bool Enter() override;

    static void Init(UifControl* control);
    // Fills the resolution list for the chosen device.
    static void DriverChosen(UifControl* control);
    // Needs a device and a mode; switches to the mode.
    static void Okay(UifControl* control);
    static void Cancel(UifControl* control);
};

// A mode the resolution list offers and its row text.
struct OfferedDisplayModeRow {
    DisplayMode mode;
    std::string label;
};

// The rows for a device: the start file's modes when it lists any, else the
// device's, only those 1024 to 1280 wide, in source order; "WxHxD" without
// a refresh rate, "WxHxDxR" with one.
std::vector<OfferedDisplayModeRow> DisplayModeRows(const std::vector<DisplayMode>& iniModes,
                                                   const std::vector<DisplayMode>& deviceModes);

void RegisterDisplayModeDialog(HandlerRegistry& registry);
// Shows the dialog when the program started for the developer.
void OpenStartDisplayModeDialog();
