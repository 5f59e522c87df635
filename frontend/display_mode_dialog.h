// The developer start's ("-fe") choice of display device and mode, shown
// over the first main menu: a device list, its modes 1024 to 1280 wide and
// a full-screen box; OK switches the running display, Cancel keeps it.
#pragma once

#include "engine/display_mode.h"
#include "ui/screen_stack.h"

#include <string>
#include <vector>

class Dialog;
class HandlerRegistry;
class UifControl;

class DisplayModeDialog : public Screen {
public:
    DisplayModeDialog() { name = "DisplayModeDialog"; }
    // Loads and opens "DisplayModeDialog.uif".
    bool Enter() override;

    // The layout's handlers ("Init", "DriverChosen", "Okay", "Cancel"),
    // bound to the open dialog.
    // Lists the devices and the first one's resolutions.
    void ShowDevices(UifControl* control);
    // Fills the resolution list for the chosen device.
    void ShowChosenDevicesModes(UifControl* control);
    // Needs a device and a mode; switches to the mode.
    void SwitchToChosenMode(UifControl* control);
    // Closes the dialog, the display as it is.
    void CloseKeepingMode(UifControl* control);

private:
    void FillResolutions(Dialog& dialog);

    // The resolution list's modes, in its order.
    std::vector<DisplayMode> shownModes_;
};

// A mode the resolution list offers and its row text.
struct OfferedDisplayModeRow {
    DisplayMode mode;
    std::string label;
};

// A mode as the lists show it: width x height x depth, and x refresh
// where the mode has one.
std::string DisplayModeLabel(const DisplayMode& mode);

// The rows for a device: the start file's modes when it lists any, else the
// device's, only those 1024 to 1280 wide, in source order; "WxHxD" without
// a refresh rate, "WxHxDxR" with one.
std::vector<OfferedDisplayModeRow> DisplayModeRows(const std::vector<DisplayMode>& iniModes,
                                                   const std::vector<DisplayMode>& deviceModes);

void RegisterDisplayModeDialog(HandlerRegistry& registry);
// Shows the dialog when the program started for the developer.
void OpenStartDisplayModeDialog();
