// The pre-menus: small strips of toggle buttons that panel entries 2 to 9
// open. Each button opens one target window above the strip, usually for
// one vehicle group, and the strip stays open under it, so that a click on
// another button switches the target.
#pragma once

#include "ingame/in_game_windows.h"

#include <array>
#include <cstdint>
#include <string>

class Dialog;
class UifControl;

// Whether vehicle types are on offer for each group: connection types 0, 1
// and 2, then connection type 3 with vehicle types 15, 16 and 14.
std::array<uint8_t, 6> VehicleGroupFlags();

// What the last button of a pre-menu chose for its target: the values the
// target reads when it opens (a mode, a connection type, a vehicle type).
struct PreMenuChoice {
    int32_t mode = -1;
    int32_t connectionType = -1;
    int32_t vehicleType = -1;
};
PreMenuChoice& LastPreMenuChoice();

class PreMenuWindow : public InGameWindow {
public:
    explicit PreMenuWindow(std::string name);
    ~PreMenuWindow() override;
    bool Step() override;
    // The construction pre-menu's map tools; nothing for the others.
    void OnMouseUp(const void* event) override;
    void OnMouseMove(const void* event) override;
    // The button that last opened a target of the named pre-menu, -1 for
    // none.
    static int32_t& Remembered(const std::string& name);

    // "Init": places the strip, shows which groups are on offer and which
    // buttons may be pressed; the construction strip brings back its tool.
    void ShowOfferedButtons(UifControl* control);
    // "Selected": opens the pressed button's window above the strip (or
    // chooses its map tool); the schedule strip gives way to its window.
    void OpenPressedTarget(UifControl* control);

private:
    // The strip's dialog: the control's, or without a control (the loader
    // runs Init with none) the strip's own; null for a control of another
    // strip.
    Dialog* StripDialog(UifControl* control) const;
};

class HandlerRegistry;
// Registers the eight strips and their handlers by their layout names.
void RegisterPreMenus(HandlerRegistry& registry);

// The construction pre-menu's storage-hall (button 7) and headquarters
// (button 8) tools: a left release on the map places the chosen building at
// the cell under the cursor, and every frame shows it there. Neither acts
// over an open window or while no tool is chosen.
class UIF_PreConstruct {
public:
    static constexpr int32_t kStorageHallTool = 7;
    static constexpr int32_t kHeadquarterTool = 8;
    static void OnClick(const void* event);
    static void OnHover(const void* event);
};
