// The screens of one running shell: the application's stack, the in-game
// stack, the dialog manager and the mouse state they read. The shell owns
// one and binds it to its thread while it runs; ScreenStack::Application(),
// ScreenStack::InGame(), DialogManager::Program() and MouseInput::Program()
// answer the bound set's, and stop the program when none is bound.
#pragma once

#include <memory>

class DialogManager;
class MouseInput;
class ScreenStack;

class ShellScreens {
public:
    ShellScreens();
    // Closes the in-game screens, then the application's, then the dialogs,
    // with the set bound, so that what they close reaches this set.
    ~ShellScreens();
    ShellScreens(const ShellScreens&) = delete;
    ShellScreens& operator=(const ShellScreens&) = delete;

    ScreenStack& Application() { return *application_; }
    ScreenStack& InGame() { return *inGame_; }
    DialogManager& Dialogs() { return *dialogs_; }
    MouseInput& Mouse() { return *mouse_; }

private:
    std::unique_ptr<MouseInput> mouse_;
    std::unique_ptr<DialogManager> dialogs_;
    std::unique_ptr<ScreenStack> application_;
    std::unique_ptr<ScreenStack> inGame_;
};

namespace shell_screens_detail {
// Stops the program with a message: the screens were reached on a thread
// that bound none.
[[noreturn]] void NoScreensBound();
extern thread_local constinit ShellScreens* tBoundScreens;
} // namespace shell_screens_detail

// The set bound on this thread; with none bound, a fault that stops the
// program.
inline ShellScreens& CurrentShellScreens() {
    ShellScreens* screens = shell_screens_detail::tBoundScreens;
    if (!screens)
        shell_screens_detail::NoScreensBound();
    return *screens;
}

// The set bound on this thread, or null.
inline ShellScreens* BoundShellScreens() {
    return shell_screens_detail::tBoundScreens;
}

// Binds a set on this thread until the scope ends; scopes nest.
class ShellScreensScope {
public:
    explicit ShellScreensScope(ShellScreens& screens) : previous_(shell_screens_detail::tBoundScreens) {
        shell_screens_detail::tBoundScreens = &screens;
    }
    ~ShellScreensScope() { shell_screens_detail::tBoundScreens = previous_; }
    ShellScreensScope(const ShellScreensScope&) = delete;
    ShellScreensScope& operator=(const ShellScreensScope&) = delete;

private:
    ShellScreens* previous_;
};
