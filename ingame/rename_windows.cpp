#include "economy/city.h"
#include "gameloop/game.h"
#include "gameloop/rename_commands.h"
#include "ingame/game_options.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_windows.h"
#include "transport/station.h"
#include "ui/dialog_manager.h"
#include "ui/widgets/edit.h"
#include "world/object_manager.h"

int32_t TownToRename = 0;

namespace {

constexpr const char* kStationName = "UIF_NewStationName.uif";
constexpr const char* kCityName = "UIF_NewCityNameDlg.uif";
constexpr int32_t kNameField = 1;
constexpr int32_t kNameBytes = int32_t(kMaxNameBytes);

Dialog* FindRenameDialog(const char* layout) {
    return DialogManager::Program().FindDialog(layout);
}

void CloseRename(const char* layout) {
    DialogManager::Program().CloseDialog(layout);
    Screen* top = ScreenStack::InGame().Top();
    if (top && top->name + ".uif" == layout)
        ScreenStack::InGame().CloseTopScreen();
}

} // namespace

void UIF_NewStationName::Init(UifControl*) {
    Dialog* dialog = FindRenameDialog(kStationName);
    if (!dialog)
        return;
    PlaceInGameWindow(kStationName);
    auto* station = dynamic_cast<Station*>(MapObjectFromId(InGameWorld(), StationToRename));
    auto* field = dialog->GetControlAs<Edit>(kNameField);
    if (!station || !field)
        return;
    field->SetMaxLength(kNameBytes);
    field->SetText(station->GetName());
}

void UIF_NewStationName::Okay(UifControl*) {
    Dialog* dialog = FindRenameDialog(kStationName);
    auto* field = dialog ? dialog->GetControlAs<Edit>(kNameField) : nullptr;
    // The station is looked up again: it may have been pulled down since.
    auto* station = dynamic_cast<Station*>(MapObjectFromId(InGameWorld(), StationToRename));
    if (!field)
        return;
    // The name is part of the world: every player of a network game takes
    // it in the same tick.
    if (Game* game = InGameGame(); game && station)
        game->Post(RenameStationCommand(station->GetId(), field->GetText().substr(0, kNameBytes)));
    StationToRename = 0;
    CloseRename(kStationName);
}

void UIF_NewStationName::Cancel(UifControl*) {
    StationToRename = 0;
    if (FindRenameDialog(kStationName))
        CloseRename(kStationName);
    if (FindRenameDialog(kCityName))
        CloseRename(kCityName);
}

void UIF_NewCityNameDlg::Init(UifControl*) {
    Dialog* dialog = FindRenameDialog(kCityName);
    if (!dialog)
        return;
    PlaceInGameWindow(kCityName);
    const City* town = TownToRename ? GetCity(InGameWorld(), TownToRename) : nullptr;
    auto* field = dialog->GetControlAs<Edit>(kNameField);
    if (!town || !field)
        return;
    field->SetMaxLength(kNameBytes);
    field->SetText(town->GetName());
}

void UIF_NewCityNameDlg::Okay(UifControl*) {
    Dialog* dialog = FindRenameDialog(kCityName);
    auto* field = dialog ? dialog->GetControlAs<Edit>(kNameField) : nullptr;
    const City* town = TownToRename ? GetCity(InGameWorld(), TownToRename) : nullptr;
    if (!field)
        return;
    if (Game* game = InGameGame(); game && town)
        game->Post(RenameTownCommand(uint32_t(TownToRename), field->GetText().substr(0, kNameBytes)));
    TownToRename = 0;
    CloseRename(kCityName);
}
