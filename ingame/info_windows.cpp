/*
 * Ties the handlers of the information windows' layouts to their window classes and registers both
 * by name. Opening a window by name makes its object from the registered factory; a widget's event
 * then runs a table entry, which looks up the open window of the class and calls the member on it,
 * or does nothing when none is open. The per-frame and leaving steps only pass on to the minimap
 * window.
 */
#include "ingame/info_windows.h"

#include "ingame/buy_vehicle_window.h"
#include "ingame/charts.h"
#include "ingame/event_popups.h"
#include "ingame/game_options.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_windows.h"
#include "ingame/minimap_window.h"
#include "ingame/player_info.h"
#include "ingame/pre_menus.h"
#include "ingame/rename_windows.h"
#include "ui/handler_registry.h"

namespace {

// Escape ("Cancel") does what the window's close box does.
const HandlerEntry kPlayerInfoHandlers[] = {
    {"Init", RunOnOpenWindow<UIF_PlayerInfo, &UIF_PlayerInfo::ListCompanies>},
    {"Selected", RunOnOpenWindow<UIF_PlayerInfo, &UIF_PlayerInfo::TakeChosenCompany>},
    {"BuyPlayer", RunOnOpenWindow<UIF_PlayerInfo, &UIF_PlayerInfo::BuyChosenCompany>},
    {"Close", RunOnOpenWindow<UIF_PlayerInfo, &UIF_PlayerInfo::CloseAndReleasePanelButton>},
    {"Cancel", RunOnOpenWindow<UIF_PlayerInfo, &UIF_PlayerInfo::CloseAndReleasePanelButton>},
};
// OnOpenWindow takes the class from the member pointer, so a member listed here must be declared
// by UIF_Options itself: one inherited from a base would look for an open window of the base.
const HandlerEntry kOptionsHandlers[] = {
    {"Init", OnOpenWindow<&UIF_Options::ShowSettings>},
    {"CheckNews", OnOpenWindow<&UIF_Options::TakeOptionBox<UIF_Options::kNewsPopups>>},
    {"CheckAutoSave", OnOpenWindow<&UIF_Options::TakeOptionBox<UIF_Options::kAutosave>>},
    {"CheckSeason", OnOpenWindow<&UIF_Options::TakeOptionBox<UIF_Options::kSeasons>>},
    {"CheckCloud", OnOpenWindow<&UIF_Options::TakeOptionBox<UIF_Options::kClouds>>},
    {"CheckReBuy", OnOpenWindow<&UIF_Options::TakeOptionBox<UIF_Options::kReBuy>>},
    {"Okay", OnOpenWindow<&UIF_Options::ApplyAndClose>},
    {"Cancel", OnOpenWindow<&UIF_Options::CloseUnchanged>},
};
// The layout numbers the company boxes from 1, the filter from 0: CheckPlayer1 works on filter 0,
// CheckPlayer4 on filter 3.
const HandlerEntry kMinimapOptionsHandlers[] = {
    {"Init", OnOpenWindow<&UIF_Minimap::ShowSettings>},
    {"SelectMiniMapSize", OnOpenWindow<&UIF_Minimap::TakeSizeChoice>},
    {"CheckPlayer1", OnOpenWindow<&UIF_Minimap::TakeCompanyFilterBox<0>>},
    {"CheckPlayer2", OnOpenWindow<&UIF_Minimap::TakeCompanyFilterBox<1>>},
    {"CheckPlayer3", OnOpenWindow<&UIF_Minimap::TakeCompanyFilterBox<2>>},
    {"CheckPlayer4", OnOpenWindow<&UIF_Minimap::TakeCompanyFilterBox<3>>},
    {"Okay", OnOpenWindow<&UIF_Minimap::ApplyAndClose>},
    {"Cancel", OnOpenWindow<&UIF_Minimap::CloseUnchanged>},
};

} // namespace

void InstallInfoWindows() {
    HandlerRegistry& registry = HandlerRegistry::Program();
    RegisterEventPopups(registry);
    // The table's name has to be the window's own name, because a window's "Cancel" handler is
    // looked up by it when the window is entered.
    registry.RegisterTable("UIF_PlayerInfo", kPlayerInfoHandlers);
    registry.RegisterTable("UIF_Options", kOptionsHandlers);
    registry.RegisterTable("UIF_Minimap", kMinimapOptionsHandlers);
    RegisterChartsWindow(registry);
    RegisterMiniMapHandlers(registry);
    RegisterPreMenus(registry);
    RegisterInGameWindowClass<UIF_Options>("UIF_Options");
    RegisterInGameWindowClass<UIF_Minimap>("UIF_Minimap");
    RegisterInGameWindowClass<UIF_PlayerInfo>("UIF_PlayerInfo");
    InstallRenameWindows();
    InstallBuyVehicleWindow();
    InstallMiniMapWindow();
    // The option is read at each call of the hook, so a changed setting counts without installing
    // again.
    GetIdleScreenHooks().newsPopupsEnabled = [] { return GameOptions().newsPopups != 0; };
}

void StepInfoWindows() {
    StepMiniMapWindow();
}

void LeaveInfoWindows() {
    LeaveMiniMapWindow();
}
