#include "frontend/screen_widgets.h"

#include "ingame/in_game_windows.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"
#include "ui/screen_stack.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text.h"

Dialog* FindLayout(const char* layout) {
    return DialogManager::Program().FindDialog(layout);
}

void OpenLayout(const std::string& layout) {
    DialogManager& manager = DialogManager::Program();
    if (manager.LoadLayout(layout))
        manager.OpenDialog(layout);
}

void SetTextWidget(Dialog* dialog, int32_t widget, const std::string& text) {
    if (dialog)
        if (Text* shown = dialog->GetControlAs<Text>(widget))
            shown->SetText(text);
}

void SetButtonCaption(Dialog* dialog, int32_t widget, const std::string& text) {
    if (dialog)
        if (Button* button = dialog->GetControlAs<Button>(widget))
            button->SetText(text);
}

void CheckQuiet(Dialog* dialog, int32_t widget) {
    if (dialog)
        if (Button* button = dialog->GetControlAs<Button>(widget))
            button->CheckQuiet();
}

bool IsChecked(Dialog* dialog, int32_t widget) {
    const Button* button = dialog ? dialog->GetControlAs<Button>(widget) : nullptr;
    return button && button->IsChecked();
}

void ReplaceChainScreen(const char* layout, std::unique_ptr<Screen> next) {
    CloseDialogAndTopScreen(layout, layout);
    ScreenStack::InGame().PushScreen(std::move(next));
}
