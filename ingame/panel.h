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

class UIF_Panel {
public:
    // Handlers of the layout.
    static void Init(UifControl* control);
    static void Selected(UifControl* control);

    // Makes entry n (1 to 11) the active one and checks its button without
    // opening anything.
    static void SetActiveButton(int32_t n);
    // Checks button n (1 to 11) and runs Selected, as a press of it does.
    static void PressButton(int32_t n);
    // Unchecks the active entry's button; no entry is active afterwards.
    static void ReleaseActiveButton();
    // The active entry, -1 for none.
    static int32_t ActiveEntry();
    // The window that entry n opens, or "" for none.
    static std::string_view WindowOfEntry(int32_t n);
};

// Closes the top screen of the in-game stack, and its dialog (the screen's
// name plus ".uif"), until the named screen is on top or the stack is empty.
void CloseScreensDownTo(std::string_view name);
