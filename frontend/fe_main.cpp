/*
 * Runs the main menu: it opens the menu's layout, labels its buttons and carries out the entry
 * chosen. Most entries close the menu's dialog and push another front-end screen by name.
 * Continuing loads the last saved game instead, and leaves the front end only when that succeeds.
 * Quitting goes through a message box whose callback reads the answer. Input to the map is
 * switched off when the screen is constructed and on again when it is left, so the two must stay
 * paired.
 */
#include "frontend/fe_main.h"

#include "app/game_status.h"
#include "app/message_box.h"
#include "app/save_files.h"
#include "app/shell_hooks.h"
#include "app/text_format.h"
#include "data/generated/interface_tables.h"
#include "data/text_tables.h"
#include "frontend/front_end.h"
#include "frontend/screen_widgets.h"
#include "gameloop/game.h"
#include "ingame/control_bar.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_windows.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text.h"
#include "view/map_view_requests.h"
#include "world/data_text.h"

namespace {

constexpr const char* kFeMainLayout = "FE_Main";
constexpr int32_t kContinueButton = 1;
constexpr int32_t kVersionWidget = 10;
constexpr int32_t kExitQuestion = 9;

Dialog* MenuDialog() {
    return DialogManager::Program().FindDialog(kFeMainLayout);
}

// Closes the menu's dialog (the screen stays under the new one) and pushes
// the entry's screen; an entry whose screen is not in the program does
// nothing.
void OpenEntry(std::string_view screen) {
    // This is tested before the dialog closes; otherwise an unknown name would leave the player
    // with no menu and no new screen.
    if (!HasFrontEndScreen(screen))
        return;
    DialogManager::Program().CloseDialog(kFeMainLayout);
    PushFrontEndScreen(screen);
}

} // namespace

std::string MainMenuText(int32_t row) {
    return ScreenText<FE_MainTable>(row);
}

FE_Main::FE_Main() {
    name = kFeMainLayout;
    // Leave sets this back to 1.
    MapFlags().worldInput = 0;
}

bool FE_Main::Enter() {
    OpenLayout(kFeMainLayout);
    // A settings file found damaged at start-up is told once, over the
    // menu.
    if (const std::string notice = TakeGameStatusNotice(); !notice.empty())
        ShowMessageBox(notice, true);
    return Screen::Enter();
}

bool FE_Main::Leave() {
    // The control bar and the map input come back here, undoing what the constructor and the
    // "Init" handler switched off.
    DialogManager::Program().CloseDialog(kFeMainLayout);
    ShowControlBarAndPanel();
    MapFlags().worldInput = 1;
    return Screen::Leave();
}

void FE_Main::ShowEntriesAndVersion(UifControl*) {
    Dialog* dialog = MenuDialog();
    if (!dialog)
        return;
    if (Button* continueButton = dialog->GetControlAs<Button>(kContinueButton)) {
        // An empty result means there is no game to continue, so the button is disabled. Both
        // cases are set explicitly, so the state is right however the layout had it.
        if (FindLastSavedGame().empty())
            continueButton->Disable();
        else
            continueButton->Enable();
    }
    // Button n takes text row n - 1: buttons 1 to 9 show rows 0 to 8. Row 9 is the quit question
    // and widget 10 the version, so neither belongs to this loop.
    for (int32_t n = 1; n <= 9; ++n)
        if (Button* button = dialog->GetControlAs<Button>(n))
            button->SetText(MainMenuText(n - 1));
    if (Text* version = dialog->GetControlAs<Text>(kVersionWidget))
        version->SetText(kVersionText);
    HideControlBarAndPanel();
}

void FE_Main::OpenCampaign(UifControl*) {
    OpenEntry("FE_SelectCountryCampain");
}

void FE_Main::OpenEndlessGame(UifControl*) {
    OpenEntry("FE_SelectCountryEndless");
}

void FE_Main::OpenSavedGames(UifControl*) {
    OpenEntry("FE_Load");
}

void FE_Main::OpenHighscores(UifControl*) {
    OpenEntry("FE_Highscore");
}

void FE_Main::OpenCredits(UifControl*) {
    OpenEntry("FE_Credits");
}

void FE_Main::OpenOptions(UifControl*) {
    OpenEntry("FE_Options");
}

void FE_Main::OpenPlayerNames(UifControl*) {
    OpenEntry("FE_Player");
}

void FE_Main::ContinueLastGame(UifControl*) {
    // Without a game nothing has been hidden yet, so the menu simply stays.
    Game* game = InGameGame();
    if (!game)
        return;
    // The menu is hidden rather than closed, so that the failure path below can find the same
    // dialog and show it again.
    HideFrontEndDialog();
    HideControlBarAndPanel();
    RequestFullRedraw(game->GetWorld());
    if (!LoadLastSavedGame(GameLoadReader(*game))) {
        // The last game stays in its file and the menu over the same
        // background (a failed load leaves the world as it was).
        if (Dialog* dialog = MenuDialog())
            dialog->Show();
        // The control bar stays hidden on this path, as the menu is still in front.
        ShowMessageBox(GetLoadSaveDlgText(3) + " " + kLastSaveName, true);
        return;
    }
    // Only a successful load gets here: the bar returns first, then the front end is left, and the
    // map and bar are refreshed to show the loaded game.
    ShowControlBarAndPanel();
    ReturnToMainMenu(true);
    RequestFullRedraw(game->GetWorld());
    RefreshControlBar(1);
}

void FE_Main::AskToQuit(UifControl*) {
    // The callback is set before the box is shown, so it is in place when the player answers. It
    // is a static function and does not depend on this screen object.
    SetMessageBoxCallback(&FE_Main::OnExitConfirmed);
    ShowMessageBox(MainMenuText(kExitQuestion), true);
    ShowMessageBoxButton3(true);
}

void FE_Main::OnExitConfirmed() {
    // Any answer other than Okay leaves the program running, with nothing to undo.
    if (GetMessageBoxResult() == kMessageBoxOkay)
        RequestProgramQuit();
}

void RegisterMainMenuHandlers(HandlerRegistry& registry) {
    const HandlerEntry handlers[] = {
        {"Init", &RunOnOpenWindow<FE_Main, &FE_Main::ShowEntriesAndVersion>},
        {"Campaign", &RunOnOpenWindow<FE_Main, &FE_Main::OpenCampaign>},
        {"EndlessGame", &RunOnOpenWindow<FE_Main, &FE_Main::OpenEndlessGame>},
        {"Load", &RunOnOpenWindow<FE_Main, &FE_Main::OpenSavedGames>},
        {"Highscore", &RunOnOpenWindow<FE_Main, &FE_Main::OpenHighscores>},
        {"Credits", &RunOnOpenWindow<FE_Main, &FE_Main::OpenCredits>},
        {"Options", &RunOnOpenWindow<FE_Main, &FE_Main::OpenOptions>},
        {"Player", &RunOnOpenWindow<FE_Main, &FE_Main::OpenPlayerNames>},
        {"ContinueGame", &RunOnOpenWindow<FE_Main, &FE_Main::ContinueLastGame>},
        {"Exit", &RunOnOpenWindow<FE_Main, &FE_Main::AskToQuit>},
    };
    // The handlers are registered under the same layout name that the screen opens, which ties the
    // names in the table to this menu's controls.
    registry.RegisterTable(kFeMainLayout, handlers);
}
