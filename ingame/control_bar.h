// The control bar at the bottom of the screen ("ControlBar.uif"): the game
// speed and pause, zoom, the display toggles, the minimap toggle, the exit
// button, the company emblem, the money, the date and the status line that
// the tools write each frame.
#pragma once

#include <cstdint>
#include <string>

class UifControl;

// Widget numbers of "ControlBar.uif".
enum ControlBarWidget : int32_t {
    kBarMoney = 1,
    kBarDate = 2,
    kBarStatus = 3,
    kBarPause = 4,
    kBarSpeed1 = 5,
    kBarSpeed8 = 8,
    kBarZoomIn = 9,
    kBarZoomOut = 10,
    kBarTrees = 11,
    kBarBuildings = 12,
    kBarSigns = 13,
    kBarLoadIcons = 14,
    kBarPlayerIcons = 15,
    kBarPlayerColour = 16,
    kBarMiniMap = 17,
    kBarEmblem = 18,
};

// Refresh mask bits.
enum ControlBarRefresh : uint8_t {
    kRefreshSpeed = 1,
    kRefreshTrees = 2,
    kRefreshBuildings = 4,
    kRefreshSigns = 8,
    kRefreshLoadIcons = 16,
    kRefreshPlayerIcons = 32,
    kRefreshPlayerColour = 64,
    kRefreshMiniMap = 128,
    kRefreshAll = 255,
};

// The switches of what the map shows besides the world, as the toggles set
// them (trees and buildings live in the map view).
struct DisplayToggles {
    uint32_t showSigns = 1;
    uint8_t showLoadIcons = 1;
    uint32_t showPlayerIcons = 1;
    uint32_t showPlayerColour = 0;
};
DisplayToggles& GetDisplayToggles();

class ControlBar {
public:
    // Handlers of the layout.
    static void Exit(UifControl* control);
    static void Speed(UifControl* control);
    static void ZoomIn(UifControl* control);
    static void ZoomOut(UifControl* control);
    static void ToggleTrees(UifControl* control);
    static void ToggleBuildings(UifControl* control);
    static void ToggleSigns(UifControl* control);
    static void ToggleLoadIcons(UifControl* control);
    static void TogglePlayerIcons(UifControl* control);
    static void TogglePlayerColor(UifControl* control);
    static void ToggleMiniMap(UifControl* control);
    static void Init(UifControl* control);
    // Once per frame: money, date and status line.
    static void Update(UifControl* control = nullptr);

    // Sets the buttons' checked states from the game for the mask's bits.
    static void Refresh(uint8_t mask);
    static void SetStatusText(std::string text);
    static void ClearStatusText();
    static const std::string& StatusText();
    // Moves the bar to the left edge, 58 pixels above the bottom.
    static void PlaceAtBottom();
    // Row n of the bar's texts, "\n" escapes made line breaks.
    static std::string Text(int32_t row);
    // The speed that pause brings back (0: none remembered).
    static float RememberedSpeed();
    static void ForgetSpeed();
};

// The cost of the construction that a tool previews; 0 clears it.
void SetConstructionCostPreview(float cost);
float GetConstructionCostPreview();

// The speed button (4 to 8) that shows speed f.
int32_t SpeedButtonFor(float speed);
// The speed one step faster than f: below 1 gives 1, below 8 doubles, 8 stays.
float FasterSpeed(float speed);
