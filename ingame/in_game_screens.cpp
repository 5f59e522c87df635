#include "ingame/in_game_screens.h"

#include "app/in_game_hooks.h"
#include "app/message_box.h"
#include "app/save_files.h"
#include "app/shell_hooks.h"
#include "gameloop/game.h"
#include "gameloop/save_names.h"
#include "gameloop/session.h"
#include "ingame/construction_dialogs.h"
#include "ingame/construction_feedback.h"
#include "ingame/construction_tools.h"
#include "ingame/control_bar.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens_state.h"
#include "ingame/in_game_windows.h"
#include "ingame/info_windows.h"
#include "ingame/line_schedule_window.h"
#include "ingame/load_save_window.h"
#include "ingame/mission_dialogs.h"
#include "ingame/news_list.h"
#include "ingame/news_list_window.h"
#include "ingame/option_windows.h"
#include "ingame/other_construction.h"
#include "ingame/panel.h"
#include "ingame/player_construction_undo.h"
#include "ingame/schedule_window.h"
#include "ingame/update_station.h"
#include "ingame/victory_conditions.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/screen_stack.h"
#include "vehicles/vehicle_breakdown.h"
#include "view/interface_state.h"
#include "view/object_drawing.h"
#include "view/vehicle_drawing.h"
#include "world/world.h"

void InstallInGameScreens() {
    HandlerRegistry& registry = HandlerRegistry::Program();
    RegisterControlBarHandlers(registry);
    RegisterPanelHandlers(registry);
    UIF_NewsList::Install();
    // The additional-options menu and its windows, the balance sheet and
    // the building list.
    InstallOptionWindows();
    // The event, information, options, minimap, charts and pre-menu windows.
    InstallInfoWindows();
    InstallScheduleWindows();
    InstallLineScheduleWindow();
    // The track and road construction dialogs.
    InstallConstructionDialogs();
    RegisterMissionDialogs(registry);
    // The developer's editor of the mission's victory conditions.
    InstallVictoryConditionEditor();
    // The construction dialogs' station and building tools.
    InstallConstructionTools();
    InstallOtherConstruction();
    InstallUpdateStation();
    ProgramShellHooks().gameKey = [](int32_t key) {
        RotateStationTool(key);
        CancelConstructionByEscape(key);
    };
    ProgramShellHooks().clockHeld = [] {
        const InGameScreensState* state = HeldInGameScreensState();
        return state && state->clockPausedByDialog != 0;
    };
    ControlBarRefreshHook() = [](uint32_t mask) { RefreshControlBar(uint8_t(mask)); };
    InGameHooks& hooks = ProgramInGameHooks();
    hooks.enter = EnterInGameScreens;
    hooks.step = StepInGameScreens;
    hooks.leave = LeaveInGameScreens;
    hooks.keepForExit = KeepGameForExit;
}

bool KeepGameForExit(Game& game) {
    const Screen* top = ScreenStack::InGame().Top();
    if (top == nullptr || top->name.starts_with("FE_"))
        return true;
    // A client still waiting for the host's world has no game of its own.
    if (game.Session().IsNetworkGame() && !game.Session().IsGameStarted())
        return true;
    // A mission left at its briefing or difficulty choice is its prepared
    // game, held still: the campaign starts it again, and the game played
    // last stays the one that Continue brings back.
    if (MissionBeforePlay())
        return true;
    bool& failed = CurrentInGameScreensState().exitKeepFailed;
    if (SaveLastSavedGame(game.Clock().GetCurrentYear(), GameSaveWriter(game))) {
        failed = false;
        return true;
    }
    if (failed)
        return true;
    failed = true;
    ShowMessageBox(GetLoadSaveDlgText(6) + " " + kLastSaveName + ".", true);
    return false;
}

void EnterInGameScreens(Game& game) {
    // The screens' state, made here unless a test prepared it.
    EnterInGameScreensState();
    SetInGameGame(&game);
    // A broken vehicle is scrapped once a special event's window in a game
    // on one machine is closed.
    ScrapHoldHook(game.GetWorld()) = [&game] {
        return !game.Session().IsNetworkGame() &&
               DialogManager::Program().FindDialog("UIF_Popup_SpecialEvent.uif") != nullptr;
    };
    InstallScheduleEditorNotifications(game.GetWorld());
    game.Hooks().newsSink = [&game](uint32_t kind, int32_t x, int32_t y, int32_t value,
                                    const NewsDetails& details) {
        AddSimulationNews(game.GetWorld(), kind, x, y, value, details);
    };
    // A lost network session, a player who left, the peers out of sync. A
    // game whose session is lost plays on no more: once the box is answered
    // the player leaves it for the main menu, as from a game alone.
    game.SetMessageSink([&game](const std::string& text) {
        // The answer may come after the screens were left and the game gone:
        // it reaches the game the screens serve then, if any.
        if (game.Session().IsNetworkGame() && !game.Session().IsConnected()) {
            SetMessageBoxCallback([] {
                Game* served = InGameGame();
                if (!served)
                    return;
                served->CreateLocalSession();
                served->Session().StartSession();
                if (GetIdleScreenHooks().openMainMenu)
                    GetIdleScreenHooks().openMainMenu();
            });
        }
        ShowMessageBox(text, true);
    });
    game.SetSectionSerializer(SaveSection::News, [&game] { return NewsList::Serialize(game.GetWorld()); });
    InstallConstructionFeedback(game);
    // Pending construction is not saved: the autosave takes it out and
    // puts it back.
    game.Autosave().beforeSave = [] { GetConstructionUndo().RevertForSave(); };
    game.Autosave().afterSave = [] { GetConstructionUndo().ReapplyAll(); };
    MakeControlBar();
    DialogManager& manager = DialogManager::Program();
    if (manager.LoadLayout("ControlBar"))
        ControlBar::PlaceAtBottom();
    manager.LoadLayout("UIF_Panel");
    ScreenStack& stack = ScreenStack::InGame();
    stack.Clear();
    stack.PushScreen(std::make_unique<IdleScreen>());
}

void DropConstructionOfLeftGame() {
    CurrentInGameScreensState().construction = std::make_unique<ConstructionUnderWay>();
}

static void StepShownInGameScreens();

void StepInGameScreens(Game& game) {
    // Screens left (the control bar's exit) are not stepped again.
    if (InGameScreensLeft())
        return;
    // The shell steps the screens over its game also while no game screen
    // shows it (on the way to the menu): they see that game's world then.
    World* const shown = InGameGame() ? nullptr : &game.GetWorld();
    if (shown)
        SetInGameWorld(shown);
    StepShownInGameScreens();
    if (shown)
        SetInGameWorld(nullptr);
}

static void StepShownInGameScreens() {
    UpdateInGameScreens();
    // A window of this step may have left the screens.
    if (InGameScreensLeft())
        return;
    StepInfoWindows();
    UpdateControlBar();
    // The map shows the town name signs, the company icons and what the
    // vehicles carry as the control bar's toggles say.
    const DisplayToggles& toggles = GetDisplayToggles();
    ObjectDrawSwitchesOf().signs = toggles.showSigns != 0;
    ObjectDrawSwitchesOf().playerIcons = toggles.showPlayerIcons != 0;
    VehicleDrawStateOf(InGameWorld()).labels = toggles.showLoadIcons != 0;
}

void LeaveInGameScreens(Game& game) {
    ScreenStack::InGame().Clear();
    // Left once already: the windows and the bars went then.
    if (!InGameScreensLeft()) {
        LeaveInfoWindows();
        UIF_Panel::ReleaseActiveButton();
    }
    DialogManager& manager = DialogManager::Program();
    manager.CloseDialog("ControlBar.uif");
    manager.CloseDialog("UIF_Panel.uif");
    game.Hooks().newsSink = nullptr;
    game.SetMessageSink(nullptr);
    game.SetSectionSerializer(SaveSection::News, nullptr);
    RemoveConstructionFeedback(game);
    game.Autosave().beforeSave = nullptr;
    game.Autosave().afterSave = nullptr;
    SetInGameGame(nullptr);
    // What the screens shared goes with them: the bars, the dialogs' memory,
    // the options and the construction under way.
    ReleaseInGameScreensState();
}
