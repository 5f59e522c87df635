#include "frontend/front_end.h"

#include "app/background_game.h"
#include "app/fe_highscore.h"
#include "app/message_box.h"
#include "app/save_files.h"
#include "app/shell_hooks.h"
#include "engine/viewport.h"
#include "frontend/developer_menu.h"
#include "frontend/display_mode_dialog.h"
#include "frontend/fe_credits.h"
#include "frontend/fe_load.h"
#include "frontend/fe_main.h"
#include "frontend/fe_options.h"
#include "frontend/fe_player.h"
#include "gameloop/game.h"
#include "ingame/control_bar.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens.h"
#include "ingame/in_game_windows.h"
#include "ingame/minimap_window.h"
#include "ingame/panel.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/screen_stack.h"
#include "view/map_view_requests.h"
#include "world/game_settings.h"
#include "world/world_map.h"

#include <map>

namespace {

bool IsFrontEndName(const std::string& name) {
    return name.find("FE_") != std::string::npos;
}

// Closes the top screen and then the dialog of its name.
void CloseTopFrontEndScreen() {
    ScreenStack& stack = ScreenStack::InGame();
    const std::string layout = stack.Top()->name + ".uif";
    stack.CloseTopScreen();
    DialogManager::Program().CloseDialog(layout);
}

// The front-end screens by name, installed into the shell's in-game stack.
struct FrontEndScreenFactories {
    std::map<std::string, FrontEndScreenFactory, std::less<>> byName;
};

std::map<std::string, FrontEndScreenFactory, std::less<>>& Factories() {
    return ScreenStack::InGame().Kept<FrontEndScreenFactories>().byName;
}

void PushMainMenu() {
    IdleScreenHooks& hooks = GetIdleScreenHooks();
    if (hooks.makeMainMenu)
        ScreenStack::InGame().PushScreen(hooks.makeMainMenu());
}

// The menu loads a game of its own over the running one; in a network game
// that would leave the other players with a world this machine no longer
// plays. The player is asked instead whether to leave the game, which ends
// the program and with it the session (the others are told). True when
// the game is a network game.
bool AskToLeaveNetworkGame() {
    Game* game = InGameGame();
    if (!game || !game->Session().IsNetworkGame())
        return false;
    if (!OpenMessageBoxText()) {
        SetMessageBoxCallback(&FE_Main::OnExitConfirmed);
        ShowMessageBox(MainMenuText(9), true);
        ShowMessageBoxButton3(true);
    }
    return true;
}

} // namespace

void LoadMenuBackgroundGame() {
    Game* game = InGameGame();
    if (!game)
        return;
    DropConstructionOfLeftGame();
    // A background game that does not load leaves the world as it was.
    LoadBackgroundGame(*game, InstallPath(), plat::Clock::SeedTime());
    const MapGrid& map = game->GetWorld().Map();
    Viewport::CenterOn(int32_t(map.GetWidth() / 2), int32_t(map.GetHeight() / 2));
    RequestFullRedraw(game->GetWorld());
    RefreshControlBar(1);
}

void ShowControlBarAndPanel() {
    DialogManager& manager = DialogManager::Program();
    if (Dialog* bar = manager.FindDialog("ControlBar.uif"))
        bar->Show();
    if (Dialog* panel = manager.FindDialog("UIF_Panel.uif")) {
        UIF_Panel::Shown().PlaceAndShowIcons();
        panel->Show();
    }
}

void HideControlBarAndPanel() {
    DialogManager& manager = DialogManager::Program();
    for (const char* layout : {"ControlBar.uif", "UIF_Panel.uif"})
        if (Dialog* dialog = manager.FindDialog(layout))
            dialog->Hide();
    HideMiniMapWindow();
}

void HideFrontEndDialog() {
    const Screen* top = ScreenStack::InGame().Top();
    if (!top || !IsFrontEndName(top->name))
        return;
    if (Dialog* dialog = DialogManager::Program().FindDialog(top->name + ".uif"))
        dialog->Hide();
}

void OpenMainMenu() {
    if (AskToLeaveNetworkGame())
        return;
    UIF_Panel::ReleaseActiveButton();
    HideControlBarAndPanel();
    PushMainMenu();
    LoadMenuBackgroundGame();
}

void ReturnToMainMenu(bool closeAll) {
    ScreenStack& stack = ScreenStack::InGame();
    if (closeAll) {
        while (stack.Top() && IsFrontEndName(stack.Top()->name))
            CloseTopFrontEndScreen();
        return;
    }
    const Screen* top = stack.Top();
    if (!top)
        return;
    if (IsFrontEndName(top->name)) {
        if (top->name != "FE_Main")
            CloseTopFrontEndScreen();
        return;
    }
    // From the running game: it is kept as the last game first; a game that
    // cannot be kept is not thrown away.
    Game* game = InGameGame();
    if (!game || AskToLeaveNetworkGame())
        return;
    if (!SaveLastSavedGame(game->Clock().GetCurrentYear(), GameSaveWriter(*game))) {
        ShowMessageBox(GetLoadSaveDlgText(6) + " " + kLastSaveName, true);
        return;
    }
    CloseScreensDownTo(kIdleScreenName);
    UIF_Panel::ReleaseActiveButton();
    LoadMenuBackgroundGame();
    PushMainMenu();
}

void FrontEndCancel(UifControl*) {
    ReturnToMainMenu(false);
}

void CloseFrontEndToMenu(UifControl*) {
    ScreenStack& stack = ScreenStack::InGame();
    while (stack.Top() && IsFrontEndName(stack.Top()->name) && stack.Top()->name != "FE_Main")
        CloseTopFrontEndScreen();
}

void CollectFileTitles(const std::string& folder, const std::string& pattern,
                       std::vector<std::string>& titles) {
    // The pattern is matched as a whole, its stars standing for any run of
    // characters: "lastsave*.mds" finds "lastsave_1910.mds".
    const bool filtered = !pattern.empty() && pattern.find("*.*") == std::string::npos;
    std::vector<std::string> names;
    if (!plat::ListFolder(folder, names))
        return;
    for (const std::string& name : names) {
        if (filtered && !MatchesFilePattern(name, pattern))
            continue;
        plat::PathInfo info;
        if (plat::GetPathInfo(folder + "/" + name, info) && info.kind == plat::PathKind::Folder)
            continue;
        const size_t dot = name.rfind('.');
        titles.push_back(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
    }
}

void RegisterFrontEndScreen(const std::string& name, FrontEndScreenFactory factory) {
    if (factory)
        Factories()[name] = std::move(factory);
    else
        Factories().erase(name);
}

bool HasFrontEndScreen(std::string_view name) {
    return Factories().find(name) != Factories().end();
}

bool PushFrontEndScreen(std::string_view name) {
    const auto found = Factories().find(name);
    if (found == Factories().end())
        return false;
    return ScreenStack::InGame().PushScreen(found->second());
}

void InstallFrontEnd() {
    HandlerRegistry& registry = HandlerRegistry::Program();
    RegisterMainMenuHandlers(registry);
    RegisterLoadScreenHandlers(registry);
    RegisterCreditsHandlers(registry);
    RegisterOptionsHandlers(registry);
    RegisterPlayerHandlers(registry);
    RegisterHighscoreHandlers(registry);
    RegisterFrontEndScreen("FE_Load", [] { return std::make_unique<FE_Load>(); });
    RegisterFrontEndScreen("FE_Credits", [] { return std::make_unique<FE_Credits>(); });
    RegisterFrontEndScreen("FE_Options", [] { return std::make_unique<FE_Options>(); });
    RegisterFrontEndScreen("FE_Player", [] { return std::make_unique<FE_Player>(); });
    GetIdleScreenHooks().makeMainMenu = [] { return std::make_unique<FE_Main>(); };
    RegisterFrontEndScreen("FE_Highscore", [] { return std::make_unique<FE_Highscore>(); });
    GetIdleScreenHooks().openMainMenu = OpenMainMenu;
    RegisterDisplayModeDialog(registry);
    GetIdleScreenHooks().afterFirstMainMenu = OpenStartDisplayModeDialog;
    InstallDeveloperMenu();
    ProgramShellHooks().returnToMainMenu = [](Game&) { ReturnToMainMenu(false); };
}
