// The pre-menus: small strips of toggle buttons that panel entries 2 to 9
// open. Each button opens one target window above the strip, usually for
// one vehicle group, and the strip stays open under it, so that a click on
// another button switches the target.
#pragma once

#include "ingame/in_game_windows.h"

#include <array>
#include <cstdint>
#include <string>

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

    // The handlers every pre-menu layout binds.
    static void Init(UifControl* control);
    static void Selected(UifControl* control);
};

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
