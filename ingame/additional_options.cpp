#include "ingame/additional_options.h"
#include "ingame/in_game_windows.h"

#include "app/message_box.h"
#include "app/save_files.h"
#include "gameloop/game.h"
#include "ingame/idle_screen.h"
#include "ingame/load_save_window.h"
#include "ingame/panel.h"
#include "ingame/retire_window.h"
#include "ui/dialog_manager.h"
#include "ui/screen_stack.h"
#include "ui/widgets/button.h"
#include "view/interface_state.h"
#include "world/game_settings.h"

#include <array>

namespace {

constexpr const char* kLayout = "UIF_AdditionalOptions.uif";
constexpr const char* kScreenName = "UIF_AdditionalOptions";
constexpr int32_t kOptionCount = 6;
// The menus sit further left than the windows they open.
constexpr int32_t kMenuLeft = 48;
constexpr int32_t kMenuBottomGap = 60;

constexpr std::array<const char*, 5> kOptionWindows = {"", "UIF_LoadSaveDlg", "UIF_Minimap", "UIF_Options",
                                                       "UIF_Sound"};

Dialog* Menu() {
    return DialogManager::Program().FindDialog(kLayout);
}

Button* MenuButton(Dialog* dialog, int32_t n) {
    return dialog ? dialog->GetControlAs<Button>(n) : nullptr;
}

bool MissionGame() {
    if (RulesOf(InGameWorld()).CurrentMission != 0xFFFFFFFFu)
        return true;
    Game* game = InGameGame();
    return game && InterfaceStateOf(game->GetWorld()).setup.mission != SetupBlock::kNone;
}

} // namespace

bool UIF_AdditionalOptions::Enter() {
    const bool entered = InGameWindow::Enter();
    if (Dialog* dialog = Menu(); dialog && !dialog->IsVisible()) {
        dialog->Show();
        // Uncovered, the menu may start the same window again.
        lastOption_ = -1;
        for (int32_t n = 1; n <= kOptionCount; ++n)
            if (Button* button = MenuButton(dialog, n))
                button->Uncheck();
    }
    return entered;
}

bool OpenMainMenuOverGame() {
    const std::function<void()> open = GetIdleScreenHooks().openMainMenu;
    if (!open)
        return false;
    open();
    return true;
}

void CloseWindowAndOptionsMenu(InGameWindow& window) {
    // The window goes first, wherever it stands: nothing of it is read after.
    window.CloseThisWindow();
    CloseDialogAndTopScreen(kLayout, kScreenName);
    UIF_Panel::ReleaseActiveButton();
}

void UIF_AdditionalOptions::PlaceAndOfferOptions(UifControl*) {
    DialogManager& manager = DialogManager::Program();
    Dialog* dialog = Menu();
    if (!dialog)
        return;
    if (Button* retire = MenuButton(dialog, kOptionRetire); retire && MissionGame())
        retire->Disable();
    if (Button* mainMenu = MenuButton(dialog, kOptionMainMenu);
        mainMenu && !GetIdleScreenHooks().openMainMenu)
        mainMenu->Disable();
    dialog->MoveTo(kMenuLeft,
                   manager.GetUiScreenRect().Height() - dialog->GetRect().Height() - kMenuBottomGap);
}

void UIF_AdditionalOptions::StartCheckedOption(UifControl*) {
    Dialog* dialog = Menu();
    if (!dialog)
        return;
    int32_t option = -1;
    for (int32_t n = 1; n <= kOptionCount; ++n) {
        if (Button* button = MenuButton(dialog, n); button && button->IsChecked()) {
            option = n;
            break;
        }
    }
    if (option < 0 || option == lastOption_)
        return;
    lastOption_ = option;
    // One window started from the menu at a time.
    CloseScreensDownTo(kScreenName);
    if (option <= kOptionSound) {
        // The window takes the menu's place: the menu stands hidden under it
        // (the window closes it with itself) and shows again if uncovered.
        if (PushInGameWindow(kOptionWindows[size_t(option)]))
            dialog->Hide();
        return;
    }
    if (option == kOptionRetire) {
        SetMessageBoxText(GetRetireText(0));
        SetMessageBoxCallback([] {
            if (UIF_AdditionalOptions* menu = OpenInGameWindow<UIF_AdditionalOptions>())
                menu->AnswerRetireQuestion();
        });
        KeepMessageBoxOpen();
        DialogManager& manager = DialogManager::Program();
        if (!manager.FindDialog("MessageBox_Dlg") && !manager.LoadLayout("MessageBox_Dlg"))
            return;
        ShowMessageBoxButton2(true);
        ShowMessageBoxButton3(true);
        manager.OpenDialog("MessageBox_Dlg");
        return;
    }
    // The main menu: the game is kept as the last game first. A game that
    // cannot be kept is not given up: the player stays in it and is told.
    Game* game = InGameGame();
    const bool kept =
        game && SaveLastSavedGame(game->Clock().GetCurrentYear(), UIF_LoadSaveDlg::CurrentWriter());
    CloseDialogAndTopScreen(kLayout, kScreenName);
    UIF_Panel::ReleaseActiveButton();
    if (!kept) {
        ShowMessageBox(GetLoadSaveDlgText(6) + " " + kLastSaveName + ".", true);
        return;
    }
    OpenMainMenuOverGame();
}

void UIF_AdditionalOptions::AnswerRetireQuestion() {
    DialogManager& manager = DialogManager::Program();
    manager.CloseDialog("MessageBox_Dlg");
    if (GetMessageBoxResult() != kMessageBoxOkay) {
        lastOption_ = -1;
        if (Button* retire = MenuButton(Menu(), kOptionRetire))
            retire->Uncheck();
        return;
    }
    PushInGameWindow("UIF_Retire");
}
