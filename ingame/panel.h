// The panel: a column of eleven exclusive buttons at the left edge, standing
// on the control bar, that open the in-game windows ("UIF_Panel.uif"), and
// the closing of the windows over the map down to a named screen.
#pragma once

#include <cstdint>
#include <string_view>

class UifControl;

inline constexpr int32_t kPanelButtonCount = 11;
// The entry that runs the area demolition tool instead of a window.
inline constexpr int32_t kPanelAreaDemolition = 10;

// The panel's own state: the entry whose window is open (or whose tool
// runs). Kept by the in-game screens (CurrentInGameScreensState()) beside the panel's
// dialog; its layout's handlers run on it.
class UIF_Panel {
public:
    // "Init": places the panel above the control bar and gives the buttons
    // their icons.
    void PlaceAndShowIcons(UifControl* control = nullptr);
    // "Selected": closes the windows over the map and opens the pressed
    // entry's window; the active entry pressed again is released.
    void OpenPressedEntry(UifControl* control = nullptr);

    // The panel of the in-game screens.
    static UIF_Panel& Shown();
    // Makes entry n (1 to 11) the active one and checks its button without
    // opening anything.
    static void SetActiveButton(int32_t n);
    // Checks button n (1 to 11) and opens its entry, as a press of it does.
    static void PressButton(int32_t n);
    // Unchecks the active entry's button; no entry is active afterwards.
    static void ReleaseActiveButton();
    // The active entry, -1 for none.
    static int32_t ActiveEntry();
    // The window that entry n opens, or "" for none.
    static std::string_view WindowOfEntry(int32_t n);

private:
    // The entry becomes the active one; the area tool starts afresh.
    void Activate(int32_t n);

    int32_t active_ = -1;
};

class HandlerRegistry;
// The panel's handlers by their layout names.
void RegisterPanelHandlers(HandlerRegistry& registry);

// Closes the top screen of the in-game stack, and its dialog (the screen's
// name plus ".uif"), until the named screen is on top or the stack is empty.
void CloseScreensDownTo(std::string_view name);
