/*
 * Owns a stack of screens and drives only the top one. UpdateScreens acts on that screen's state:
 * it is entered once, then stepped, until it asks to be closed. Closing uncovers the screen below,
 * which is marked to be entered again. The screen named by kIdleScreenName cannot be closed this
 * way.
 */
#include "ui/screen_stack.h"

#include "ui/shell_screens.h"

#include <algorithm>

std::vector<std::string> ScreenStack::Names() const {
    std::vector<std::string> names;
    names.reserve(screens_.size());
    for (const auto& screen : screens_)
        names.push_back(screen->name);
    return names;
}

bool ScreenStack::PushScreen(std::unique_ptr<Screen> screen) {
    if (!screen)
        return false;
    screens_.push_back(std::move(screen));
    return true;
}

std::unique_ptr<Screen> ScreenStack::Pop() {
    if (screens_.empty())
        return nullptr;
    std::unique_ptr<Screen> top = std::move(screens_.back());
    screens_.pop_back();
    return top;
}

// Destroys the screens from the top down without calling Leave, and takes the idle screen too.
void ScreenStack::Clear() {
    while (!screens_.empty())
        screens_.pop_back();
}

// Only the idle screen gives false; an empty stack returns true.
bool ScreenStack::CloseTopScreen() {
    Screen* top = Top();
    if (top && top->name == kIdleScreenName)
        return false;
    // Already off the stack when Leave runs, and destroyed right after it.
    if (std::unique_ptr<Screen> closed = Pop())
        closed->Leave();
    if (Screen* uncovered = Top())
        uncovered->state = Screen::kToEnter;
    return true;
}

bool ScreenStack::CloseScreen(const Screen* screen) {
    // Looked for before it is read: a screen closed already is gone.
    const auto it = std::find_if(screens_.begin(), screens_.end(),
                                 [screen](const std::unique_ptr<Screen>& s) { return s.get() == screen; });
    if (!screen || it == screens_.end() || screen->name == kIdleScreenName)
        return false;
    if (screen == Top())
        return CloseTopScreen();
    // Taken off before it is left: its Leave may look at the stack.
    std::unique_ptr<Screen> closed = std::move(*it);
    // The top screen stays the same, so no screen is marked to be entered.
    screens_.erase(it);
    closed->Leave();
    return true;
}

void ScreenStack::UpdateScreens() {
    Screen* top = Top();
    if (!top)
        return;
    switch (top->state) {
    case Screen::kLeaveRequested:
        top->Leave();
        break;
    case Screen::kToEnter:
        top->Enter();
        // Set after Enter, so the first Step comes with the next update.
        top->state = Screen::kRunning;
        break;
    case Screen::kRunning:
        top->Step();
        break;
    case Screen::kCloseRequested:
        // Closes any screen but "Idle", which stays as it is.
        CloseTopScreen();
        break;
    default:
        break;
    }
}

ScreenStack& ScreenStack::Application() {
    return CurrentShellScreens().Application();
}

ScreenStack& ScreenStack::InGame() {
    return CurrentShellScreens().InGame();
}

bool IsFrontEndScreenOnTop() {
    // Asks the in-game stack only; an empty one counts as no front-end screen.
    const Screen* top = ScreenStack::InGame().Top();
    if (!top)
        return false;
    return top->name.starts_with("FE_") || top->name == "UIF_MissionBriefing" ||
           top->name == "UIF_mission_difficulty" || top->name == "DisplayModeDialog" ||
           top->name == "DeveloperMenu";
}
