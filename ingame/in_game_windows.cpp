#include "ingame/in_game_windows.h"

#include "gameloop/game.h"
#include "ingame/in_game_screens_state.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/screen_stack.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// The windows the screens can open, by name, installed into the shell's
// in-game stack.
struct InGameWindowFactories {
    std::map<std::string, InGameWindowFactory, std::less<>> byName;
};

std::map<std::string, InGameWindowFactory, std::less<>>& Factories() {
    return ScreenStack::InGame().Kept<InGameWindowFactories>().byName;
}

// Escape answers a window with its "Cancel" handler. A window whose layout
// has no button of that name (a close box bound to "Close", a pop-up's lone
// Okay) registers its Escape action as "Cancel" all the same: bound here.
void BindEscape(DialogManager& manager, const std::string& window) {
    if (const UiHandler cancel = HandlerRegistry::Program().Find(window, "Cancel"))
        manager.GetHandlerMap().Entry(window, "Cancel") = cancel;
}

} // namespace

void RegisterInGameWindow(std::string name, InGameWindowFactory factory) {
    if (factory)
        Factories()[std::move(name)] = std::move(factory);
    else
        Factories().erase(name);
}

void RegisterPlainInGameWindow(std::string name) {
    RegisterInGameWindow(name, [name] { return std::make_unique<InGameWindow>(name); });
}

bool HasInGameWindow(std::string_view name) {
    return Factories().find(name) != Factories().end();
}

bool PushInGameWindow(std::string_view name) {
    auto it = Factories().find(name);
    if (it == Factories().end())
        return false;
    return ScreenStack::InGame().PushScreen(it->second());
}

Game* InGameGame() {
    const InGameScreensState* state = HeldInGameScreensState();
    return state ? state->served.running : nullptr;
}

void SetInGameGame(Game* game) {
    // No state held serves no game already.
    if (game || HeldInGameScreensState())
        CurrentInGameScreensState().served.running = game;
}

World& InGameWorld() {
    const InGameScreensState* state = HeldInGameScreensState();
    if (state && state->served.running)
        return state->served.running->GetWorld();
    if (!state || !state->served.world) {
        std::fputs("fatal: a screen reached the world it shows while it shows none\n", stderr);
        std::abort();
    }
    return *state->served.world;
}

void SetInGameWorld(World* world) {
    if (world || HeldInGameScreensState())
        CurrentInGameScreensState().served.world = world;
}

bool InGameWindow::Enter() {
    DialogManager& manager = DialogManager::Program();
    // A window entered again (uncovered) keeps its open dialog.
    if (!manager.FindDialog(name + ".uif") && manager.LoadLayout(name)) {
        BindEscape(manager, name);
        manager.OpenDialog(name);
    }
    state = kRunning;
    return true;
}

void InGameWindow::CloseThisWindow() {
    DialogManager::Program().CloseDialog(name + ".uif");
    ScreenStack::InGame().CloseScreen(this);
}

void CloseDialogAndTopScreen(const std::string& layout, std::string_view screenName) {
    DialogManager::Program().CloseDialog(layout);
    ScreenStack& stack = ScreenStack::InGame();
    if (stack.Top() && stack.Top()->name == screenName)
        stack.CloseTopScreen();
}

Dialog* PlaceInGameWindow(std::string_view layout) {
    DialogManager& manager = DialogManager::Program();
    Dialog* dialog = manager.FindDialog(layout);
    if (dialog)
        dialog->MoveTo(96, manager.GetUiScreenRect().Height() - dialog->GetRect().Height() - 60);
    return dialog;
}
