#include "ui/shell_screens.h"

#include "ui/dialog_manager.h"
#include "ui/mouse_input.h"
#include "ui/screen_stack.h"

#include <cstdio>
#include <cstdlib>

namespace shell_screens_detail {

thread_local constinit ShellScreens* tBoundScreens = nullptr;

void NoScreensBound() {
    std::fputs("fatal: the screens were reached on a thread that bound none "
               "(the shell, a tool or a test binds its screens with ShellScreensScope)\n",
               stderr);
    std::abort();
}

} // namespace shell_screens_detail

ShellScreens::ShellScreens()
    : mouse_(std::make_unique<MouseInput>()), dialogs_(std::make_unique<DialogManager>(*mouse_)),
      application_(std::make_unique<ScreenStack>()), inGame_(std::make_unique<ScreenStack>()) {}

ShellScreens::~ShellScreens() {
    // Screens and kept state close their dialogs as they go: the in-game
    // ones first, as the shell leaves them, then the application's.
    // Each stack stays reachable while its screens and kept state go.
    ShellScreensScope bound(*this);
    for (ScreenStack* stack : {inGame_.get(), application_.get()}) {
        stack->Clear();
        stack->LeaveShownState();
        stack->ForgetAll();
    }
    dialogs_->DestroyAllDialogs();
}
