/*
 * Runs the strip of panel buttons, at most one of which is the active entry, kept in active_. A
 * press closes the screens above the idle one, then either switches the active entry off or opens
 * the pressed entry's window and makes it active. Other code can press a button, mark one active
 * without opening its window, or release the active one. The static methods work on the one panel
 * held by the current screens' state, which must exist before they are called.
 */
#include "ingame/panel.h"

#include "ingame/idle_screen.h"
#include "ingame/in_game_screens_state.h"
#include "ingame/in_game_windows.h"
#include "ingame/mission_dialogs.h"
#include "ingame/tool_icons.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/screen_stack.h"
#include "ui/widgets/button.h"

#include <array>
#include <string>

namespace {

constexpr const char* kPanelLayout = "UIF_Panel.uif";
// Between the panel and the bottom of the screen lies the control bar.
constexpr int32_t kPanelBottomGap = 58;

// Indexed by button number, with an unused entry 0. An empty name means that the button opens no
// window.
constexpr std::array<std::string_view, kPanelButtonCount + 1> kEntryWindows = {
    "",
    "",                      // 1: the map; the entry only becomes active
    "UIF_PreBuyVehicle",     // 2
    "UIF_PreSchedule",       // 3
    "UIF_PreConstruct",      // 4
    "UIF_PreUpdateStation",  // 5
    "UIF_PreLineSchedule",   // 6
    "UIF_PreBuildingList",   // 7
    "UIF_PreBilanz",         // 8
    "UIF_PreInfo",           // 9
    "",                      // 10: the area demolition tool
    "UIF_AdditionalOptions", // 11
};

// Passes a missing dialog on as a missing button, so callers need just one test.
Button* PanelButton(Dialog* dialog, int32_t n) {
    return dialog ? dialog->GetControlAs<Button>(n) : nullptr;
}

// A layout's handler bound to the panel.
template <void (UIF_Panel::*Member)(UifControl*)>
void OnPanel(UifControl* control) {
    (UIF_Panel::Shown().*Member)(control);
}

const HandlerEntry kPanelHandlers[] = {
    {"Init", &OnPanel<&UIF_Panel::PlaceAndShowIcons>},
    {"Selected", &OnPanel<&UIF_Panel::OpenPressedEntry>},
};

} // namespace

void RegisterPanelHandlers(HandlerRegistry& registry) {
    registry.RegisterTable("UIF_Panel", kPanelHandlers);
}

UIF_Panel& UIF_Panel::Shown() {
    return *CurrentInGameScreensState().panel;
}

// Sets the entry without touching the buttons. Choosing the area demolition also resets its tool,
// if a hook for that is set.
void UIF_Panel::Activate(int32_t n) {
    active_ = n;
    if (n == kPanelAreaDemolition && GetIdleScreenHooks().areaToolReset)
        GetIdleScreenHooks().areaToolReset();
}

std::string_view UIF_Panel::WindowOfEntry(int32_t n) {
    return n >= 1 && n <= kPanelButtonCount ? kEntryWindows[size_t(n)] : std::string_view();
}

int32_t UIF_Panel::ActiveEntry() {
    return Shown().active_;
}

void UIF_Panel::PlaceAndShowIcons(UifControl*) {
    DialogManager& manager = DialogManager::Program();
    Dialog* dialog = manager.FindDialog(kPanelLayout);
    if (!dialog)
        return;
    const UiRect rect = dialog->GetRect();
    // Measured from the bottom: on a screen 768 high, a panel 100 high gets its top at 610.
    dialog->MoveTo(0, manager.GetUiScreenRect().Height() - rect.Height() - kPanelBottomGap);
    for (int32_t n = 1; n <= kPanelButtonCount; ++n)
        ToolIcons::Show(PanelButton(dialog, n), ToolIcons::Panel(n));
}

void UIF_Panel::OpenPressedEntry(UifControl*) {
    Dialog* dialog = DialogManager::Program().FindDialog(kPanelLayout);
    if (!dialog)
        return;
    // A mission window that holds the game (the briefing, the difficulty
    // choice, the result) is answered first: closed by a panel entry, the
    // mission would run on without its difficulty or its end.
    if (ClockPausedByDialog()) {
        // Takes the press back: all buttons but the active one are unchecked, and no screen is
        // closed.
        for (int32_t n = 1; n <= kPanelButtonCount; ++n)
            if (Button* button = PanelButton(dialog, n); button && n != active_)
                button->Uncheck();
        return;
    }
    CloseScreensDownTo(kIdleScreenName);
    int32_t pressed = -1;
    // The lowest checked number wins, so the group must hold a single checked button by now.
    for (int32_t n = 1; n <= kPanelButtonCount; ++n) {
        if (Button* button = PanelButton(dialog, n); button && button->IsChecked()) {
            pressed = n;
            break;
        }
    }
    if (pressed < 0)
        return;
    // A second press switches the entry off: with 8 active, pressing 8 leaves its screens closed,
    // the button unchecked and active_ at -1.
    if (pressed == active_) {
        PanelButton(dialog, pressed)->Uncheck();
        active_ = -1;
        return;
    }
    // Entries whose window is not there yet become active all the same.
    const std::string_view window = WindowOfEntry(pressed);
    if (!window.empty())
        PushInGameWindow(window);
    Activate(pressed);
}

// Marks an entry active without opening its window. The entry already active is skipped, so the
// area tool is not reset a second time.
void UIF_Panel::SetActiveButton(int32_t n) {
    UIF_Panel& panel = Shown();
    if (n < 1 || n > kPanelButtonCount || n == panel.active_)
        return;
    panel.Activate(n);
    Dialog* dialog = DialogManager::Program().FindDialog(kPanelLayout);
    if (Button* button = PanelButton(dialog, n)) {
        button->Check();
        dialog->UncheckRadioGroup(button);
    }
}

// Acts like a click: the button is checked first because OpenPressedEntry looks for it. Pressing
// the active entry therefore switches it off.
void UIF_Panel::PressButton(int32_t n) {
    if (n < 1 || n > kPanelButtonCount)
        return;
    Dialog* dialog = DialogManager::Program().FindDialog(kPanelLayout);
    if (Button* button = PanelButton(dialog, n)) {
        button->Check();
        dialog->UncheckRadioGroup(button);
    }
    Shown().OpenPressedEntry();
}

// Closes no window; callers such as the news list close their own.
void UIF_Panel::ReleaseActiveButton() {
    UIF_Panel& panel = Shown();
    if (panel.active_ < 0)
        return;
    if (Button* button = PanelButton(DialogManager::Program().FindDialog(kPanelLayout), panel.active_))
        button->Uncheck();
    panel.active_ = -1;
}

// Closes screens from the top until the named one is on top. If that name is not in the stack, it
// goes on until a screen refuses to close or none is left.
void CloseScreensDownTo(std::string_view name) {
    ScreenStack& stack = ScreenStack::InGame();
    while (Screen* top = stack.Top()) {
        if (top->name == name)
            return;
        // Built before closing, since the screen and its name may be gone afterwards:
        // "UIF_NewsList" gives "UIF_NewsList.uif".
        const std::string layout = top->name + ".uif";
        // "Idle" is never closed: stop rather than loop.
        if (!stack.CloseTopScreen())
            return;
        DialogManager::Program().CloseDialog(layout);
    }
}
