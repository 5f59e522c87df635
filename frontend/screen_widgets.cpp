/*
 * Finds, opens and swaps layouts by name through the program's dialog manager and the in-game
 * screen stack.
 */
#include "frontend/screen_widgets.h"

#include "ingame/in_game_windows.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"
#include "ui/screen_stack.h"

Dialog* FindLayout(const char* layout) {
    return DialogManager::Program().FindDialog(layout);
}

void OpenLayout(const std::string& layout) {
    DialogManager& manager = DialogManager::Program();
    if (manager.LoadLayout(layout))
        manager.OpenDialog(layout);
}

void ReplaceChainScreen(const char* layout, std::unique_ptr<Screen> next) {
    // Closing comes first: once pushed, the next screen would itself be the top one.
    CloseDialogAndTopScreen(layout, layout);
    ScreenStack::InGame().PushScreen(std::move(next));
}
