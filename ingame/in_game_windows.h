// The in-game windows by name: each window class registers how it is made,
// and the panel, the news and the map clicks open windows by their names,
// so that a window that is not built yet is simply not opened. Also the
// game that the in-game screens serve while the game screen is up.
#pragma once

#include "ui/handler_registry.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class Dialog;
class Game;
class Screen;
class UifControl;
class World;

// The common shape of an in-game window: a screen named after its layout,
// whose Enter loads and opens that layout ("<name>.uif").
class InGameWindow;

using InGameWindowFactory = std::function<std::unique_ptr<Screen>()>;

// Registers (or, with a null factory, removes) the window of the name.
void RegisterInGameWindow(std::string name, InGameWindowFactory factory);
bool HasInGameWindow(std::string_view name);
// Registers the window class W under the name: each opening makes a W.
template <class W>
void RegisterInGameWindowClass(std::string name);
// Registers a window that holds no state beyond its layout's dialog.
void RegisterPlainInGameWindow(std::string name);
// Pushes a new window of the name on the in-game stack; false when no
// window of that name is registered.
bool PushInGameWindow(std::string_view name);

// The running game, from the game screen's Enter to its Leave; null else.
// It and the bare world below are held by the screens' state
// (InGameScreensState) and go with it.
Game* InGameGame();
void SetInGameGame(Game* game);
// The world the screens show: the running game's, else a world shown
// without a game (SetInGameWorld: a tool's or a test's bare world). The
// screens reach the world only so. Asking with neither is a fault that stops
// the program with a message.
World& InGameWorld();
void SetInGameWorld(World* world);

#include "ui/screen_stack.h"

class InGameWindow : public Screen {
public:
    explicit InGameWindow(std::string windowName) { name = std::move(windowName); }
    bool Enter() override;
    // Closes this window's dialog and its screen, wherever the screen stands
    // on the in-game stack. The window is deleted: nothing of it is read
    // after.
    void CloseThisWindow();
};

template <class W>
void RegisterInGameWindowClass(std::string name) {
    RegisterInGameWindow(std::move(name), [] { return std::make_unique<W>(); });
}

// The open window of class W (the topmost on the in-game stack), null when
// none is open. A window's state lives in this object: made when the window
// opens, gone when it closes.
template <class W>
W* OpenInGameWindow() {
    return ScreenStack::InGame().Find<W>();
}

// A layout's handler bound to its window: runs the member (of W or of a base
// that W shares with other windows) on the open window of class W; without
// one the widget's event is ignored.
template <class W, auto Member>
void RunOnOpenWindow(UifControl* control) {
    if (W* window = OpenInGameWindow<W>())
        (window->*Member)(control);
}

// The same for a window that the in-game screens keep rather than show as a
// screen (the control bar, the minimap): runs the member on the one that
// Find answers, where there is one.
template <auto Find, auto Member>
void RunOnKeptWindow(UifControl* control) {
    if (auto* window = Find())
        (window->*Member)(control);
}

template <class MemberPointer>
struct WindowOfMember;
template <class W, class R, class... Args>
struct WindowOfMember<R (W::*)(Args...)> {
    using type = W;
};

// A handler table's entry for a member declared by the window class itself
// (a member of a base names the base: use RunOnOpenWindow with the class):
// OnOpenWindow<&W::Member> runs it on the open W; OnKeptWindow<Find,
// &W::Member> on the kept W that Find answers.
template <auto Member>
constexpr UiHandler OnOpenWindow = &RunOnOpenWindow<typename WindowOfMember<decltype(Member)>::type, Member>;
template <auto Find, auto Member>
constexpr UiHandler OnKeptWindow = &RunOnKeptWindow<Find, Member>;

// Places an in-game window's dialog as they all stand: at x = 96 and just
// above the control bar. The dialog, null when the layout is not open.
Dialog* PlaceInGameWindow(std::string_view layout);
// Closes the layout's dialog and, when the in-game stack's top screen has
// the name, that screen (a screen that is not on top stays).
void CloseDialogAndTopScreen(const std::string& layout, std::string_view screenName);
