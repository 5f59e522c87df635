// The control bar at the bottom of the screen ("ControlBar.uif"): the game
// speed and pause, zoom, the display toggles, the minimap toggle, the exit
// button, the company emblem, the money, the date and the status line that
// the tools write each frame.
#pragma once

#include "ingame/player_info.h"

#include <cstdint>
#include <string>

class HandlerRegistry;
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
// them (trees and buildings live in the map view). Kept by the in-game stack
// for the program's run: a new game shows what the last one did.
struct DisplayToggles {
    uint32_t showSigns = 1;
    uint8_t showLoadIcons = 1;
    uint32_t showPlayerIcons = 1;
    uint32_t showPlayerColour = 0;
};
DisplayToggles& GetDisplayToggles();

// The bar's own state: made when the in-game screens are entered, gone when
// they are left (ShownControlBar). Its handlers run on it.
class ControlBar {
public:
    // "Speed": sets the clock to the speed button pressed; Pause stops it
    // and, pressed again, brings back the speed it stopped.
    void ApplyPressedSpeed(UifControl* control);
    // "Init": places the bar, gives the buttons their icons and states.
    void PlaceAndShowButtons(UifControl* control);
    // "Update", once per frame: money, date, emblem and status line; the
    // speed buttons follow a speed changed elsewhere.
    void ShowMoneyDateAndStatus(UifControl* control = nullptr);
    // "Exit": leaves the running game for the menu; a game that cannot be
    // kept as the last game stays.
    void ExitGame(UifControl* control = nullptr);
    // "ZoomIn", "ZoomOut": the viewport's own zoom, as the wheel and the
    // keys give it.
    void ZoomIn(UifControl* control = nullptr);
    void ZoomOut(UifControl* control = nullptr);
    // "ToggleTrees" to "TogglePlayerColor": each flips what the map shows
    // and its button follows.
    void ToggleTrees(UifControl* control = nullptr);
    void ToggleBuildings(UifControl* control = nullptr);
    void ToggleSigns(UifControl* control = nullptr);
    void ToggleLoadIcons(UifControl* control = nullptr);
    void TogglePlayerIcons(UifControl* control = nullptr);
    void TogglePlayerColours(UifControl* control = nullptr);
    // "ToggleMiniMap": opens the minimap window or closes it.
    void ToggleMiniMap(UifControl* control = nullptr);

    // Sets the buttons' checked states from the game for the mask's bits.
    void Refresh(uint8_t mask);
    void SetStatusText(std::string text) { statusText_ = std::move(text); }
    void ClearStatusText() { statusText_.clear(); }
    const std::string& StatusText() const { return statusText_; }
    // The speed that pause brings back (0: none remembered).
    float RememberedSpeed() const { return rememberedSpeed_; }

    // Moves the bar to the left edge, 58 pixels above the bottom.
    static void PlaceAtBottom();
    // Row n of the bar's texts, "\n" escapes made line breaks.
    static std::string Text(int32_t row);

private:
    std::string statusText_;
    float rememberedSpeed_ = 0.0f;
    // The speed last shown, so that a network game's bar follows the host.
    float shownSpeed_ = -1.0f;
    CompanyEmblemView emblem_;
};

// The in-game screens' control bar; null while they are not entered.
ControlBar* ShownControlBar();
// Makes the bar anew (entering the in-game screens); it goes with their
// state when they are left.
void MakeControlBar();

// What the screens and tools ask of the shown bar; nothing without one.
void RefreshControlBar(uint8_t mask);
void UpdateControlBar();
void SetStatusLine(std::string text);
void ClearStatusLine();
// The status line shown; empty without a bar.
std::string StatusLine();

// Runs a handler of the shown bar as its button does (the keys and the
// developer's menu press the toggles so); nothing without a bar.
void PressControlBar(void (ControlBar::*handler)(UifControl*));

// The bar's handlers by their layout names.
void RegisterControlBarHandlers(HandlerRegistry& registry);

// The cost of the construction that a tool previews; 0 clears it. Part of
// the construction under way in the shown game.
void SetConstructionCostPreview(float cost);
float GetConstructionCostPreview();

// The speed button (4 to 8) that shows speed f.
int32_t SpeedButtonFor(float speed);
// The speed one step faster than f: below 1 gives 1, below 8 doubles, 8 stays.
float FasterSpeed(float speed);
