/*
 * Ties the handler names used by six window layouts to methods of the window classes, and tells
 * the in-game window registry how to make each window. The tables only route: a name such as
 * "Init" or "Cancel" leads to a method that runs on the open window. InstallOptionWindows
 * registers the tables first and the windows after them. Five windows are made from their class
 * alone, while the building list is made from the last pre-menu choice.
 */
#include "ingame/option_windows.h"

#include "ingame/pre_menus.h"

#include "ingame/additional_options.h"
#include "ingame/balance_sheet_window.h"
#include "ingame/building_list_window.h"
#include "ingame/in_game_windows.h"
#include "ingame/load_save_window.h"
#include "ingame/pre_menus.h"
#include "ingame/retire_window.h"
#include "ingame/sound_window.h"
#include "ui/handler_registry.h"

#include <memory>

namespace {

// There is no "Okay" or "Cancel" entry here; "Selected" is the one way a click reaches this window
// through the table.
const HandlerEntry kAdditionalOptionsHandlers[] = {
    {"Init", &RunOnOpenWindow<UIF_AdditionalOptions, &UIF_AdditionalOptions::PlaceAndOfferOptions>},
    {"Selected", &RunOnOpenWindow<UIF_AdditionalOptions, &UIF_AdditionalOptions::StartCheckedOption>},
};

// "Okay" and "Cancel" share one method, so the window cannot tell them apart. Loading, saving and
// deleting have entries of their own.
const HandlerEntry kLoadSaveHandlers[] = {
    {"Init", OnOpenWindow<&UIF_LoadSaveDlg::ListSavedGames>},
    {"Select", OnOpenWindow<&UIF_LoadSaveDlg::TakeSelectedName>},
    {"Load", OnOpenWindow<&UIF_LoadSaveDlg::LoadSelectedGame>},
    {"Save", OnOpenWindow<&UIF_LoadSaveDlg::SaveUnderTypedName>},
    {"SaveEdit", OnOpenWindow<&UIF_LoadSaveDlg::SaveOnEnter>},
    {"Delete", OnOpenWindow<&UIF_LoadSaveDlg::AskToDeleteTypedSave>},
    {"Okay", OnOpenWindow<&UIF_LoadSaveDlg::CloseWithOptionsMenu>},
    {"Cancel", OnOpenWindow<&UIF_LoadSaveDlg::CloseWithOptionsMenu>},
};

// Both buttons lead to the same method, so neither one returns to the game by a different path.
const HandlerEntry kRetireHandlers[] = {
    {"Init", &RunOnOpenWindow<UIF_Retire, &UIF_Retire::ShowSummary>},
    {"Okay", &RunOnOpenWindow<UIF_Retire, &UIF_Retire::LeaveForMainMenu>},
    {"Cancel", &RunOnOpenWindow<UIF_Retire, &UIF_Retire::LeaveForMainMenu>},
};

// The keys are matched as text. "CheckVehilceFX" has to keep its spelling for as long as the
// layout uses it.
const HandlerEntry kSoundHandlers[] = {
    {"Init", OnOpenWindow<&UIF_Sound::ShowSoundSwitches>},
    {"CheckMusic", OnOpenWindow<&UIF_Sound::TakeMusicBox>},
    {"CheckVehilceFX", OnOpenWindow<&UIF_Sound::TakeVehicleSoundBox>},
    {"CheckAmbientFX", OnOpenWindow<&UIF_Sound::TakeAmbientSoundBox>},
    {"Okay", OnOpenWindow<&UIF_Sound::StoreSwitchesAndClose>},
    {"Cancel", OnOpenWindow<&UIF_Sound::CloseUnchanged>},
};

// "Selected" serves all the tabs with one method, which has to find out for itself which tab is
// checked.
const HandlerEntry kBilanzHandlers[] = {
    {"Init", &RunOnOpenWindow<UIF_Bilanz, &UIF_Bilanz::ShowCompanyTabs>},
    {"Selected", &RunOnOpenWindow<UIF_Bilanz, &UIF_Bilanz::SelectCheckedTab>},
    {"Cancel", &RunOnOpenWindow<UIF_Bilanz, &UIF_Bilanz::CloseSheet>},
};

const HandlerEntry kBuildingListHandlers[] = {
    {"Init", &RunOnOpenWindow<UIF_BuildingList, &UIF_BuildingList::ListBuildings>},
    {"GoTo", &RunOnOpenWindow<UIF_BuildingList, &UIF_BuildingList::CentreOnChosen>},
    {"Cancel", &RunOnOpenWindow<UIF_BuildingList, &UIF_BuildingList::CloseList>},
};

} // namespace

// A layout's name is written twice here, once for its handlers and once for its window; a new
// window needs both entries.
void InstallOptionWindows() {
    HandlerRegistry& registry = HandlerRegistry::Program();
    registry.RegisterTable("UIF_AdditionalOptions", kAdditionalOptionsHandlers);
    registry.RegisterTable("UIF_LoadSaveDlg", kLoadSaveHandlers);
    registry.RegisterTable("UIF_Retire", kRetireHandlers);
    registry.RegisterTable("UIF_Sound", kSoundHandlers);
    registry.RegisterTable("UIF_Bilanz", kBilanzHandlers);
    registry.RegisterTable("UIF_BuildingList", kBuildingListHandlers);
    RegisterInGameWindowClass<UIF_AdditionalOptions>("UIF_AdditionalOptions");
    RegisterInGameWindowClass<UIF_LoadSaveDlg>("UIF_LoadSaveDlg");
    RegisterInGameWindowClass<UIF_Retire>("UIF_Retire");
    RegisterInGameWindowClass<UIF_Sound>("UIF_Sound");
    RegisterInGameWindowClass<UIF_Bilanz>("UIF_Bilanz");
    // Opened by name (the pre-menu's strip), it lists what the strip chose.
    RegisterInGameWindow("UIF_BuildingList", [] {
        // Read when the window is opened and not when it is registered, so each opening lists what
        // was chosen last.
        const PreMenuChoice& chosen = LastPreMenuChoice();
        return std::make_unique<UIF_BuildingList>(
            BuildingListChoice{chosen.mode, chosen.connectionType, chosen.vehicleType});
    });
}
