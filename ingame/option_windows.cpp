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

const HandlerEntry kAdditionalOptionsHandlers[] = {
    {"Init", &RunOnOpenWindow<UIF_AdditionalOptions, &UIF_AdditionalOptions::PlaceAndOfferOptions>},
    {"Selected", &RunOnOpenWindow<UIF_AdditionalOptions, &UIF_AdditionalOptions::StartCheckedOption>},
};

template <void (UIF_LoadSaveDlg::*Member)(UifControl*)>
constexpr UiHandler OnLoadSave = &RunOnOpenWindow<UIF_LoadSaveDlg, Member>;

const HandlerEntry kLoadSaveHandlers[] = {
    {"Init", OnLoadSave<&UIF_LoadSaveDlg::ListSavedGames>},
    {"Select", OnLoadSave<&UIF_LoadSaveDlg::TakeSelectedName>},
    {"Load", OnLoadSave<&UIF_LoadSaveDlg::LoadSelectedGame>},
    {"Save", OnLoadSave<&UIF_LoadSaveDlg::SaveUnderTypedName>},
    {"SaveEdit", OnLoadSave<&UIF_LoadSaveDlg::SaveOnEnter>},
    {"Delete", OnLoadSave<&UIF_LoadSaveDlg::AskToDeleteTypedSave>},
    {"Okay", OnLoadSave<&UIF_LoadSaveDlg::CloseWithOptionsMenu>},
    {"Cancel", OnLoadSave<&UIF_LoadSaveDlg::CloseWithOptionsMenu>},
};

const HandlerEntry kRetireHandlers[] = {
    {"Init", &RunOnOpenWindow<UIF_Retire, &UIF_Retire::ShowSummary>},
    {"Okay", &RunOnOpenWindow<UIF_Retire, &UIF_Retire::LeaveForMainMenu>},
    {"Cancel", &RunOnOpenWindow<UIF_Retire, &UIF_Retire::LeaveForMainMenu>},
};

template <void (UIF_Sound::*Member)(UifControl*)>
constexpr UiHandler OnSound = &RunOnOpenWindow<UIF_Sound, Member>;

const HandlerEntry kSoundHandlers[] = {
    {"Init", OnSound<&UIF_Sound::ShowSoundSwitches>},
    {"CheckMusic", OnSound<&UIF_Sound::TakeMusicBox>},
    {"CheckVehilceFX", OnSound<&UIF_Sound::TakeVehicleSoundBox>},
    {"CheckAmbientFX", OnSound<&UIF_Sound::TakeAmbientSoundBox>},
    {"Okay", OnSound<&UIF_Sound::StoreSwitchesAndClose>},
    {"Cancel", OnSound<&UIF_Sound::CloseUnchanged>},
};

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
        const PreMenuChoice& chosen = LastPreMenuChoice();
        return std::make_unique<UIF_BuildingList>(
            BuildingListChoice{chosen.mode, chosen.connectionType, chosen.vehicleType});
    });
}
