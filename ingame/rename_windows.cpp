#include "ingame/rename_windows.h"

#include "economy/city.h"
#include "gameloop/game.h"
#include "gameloop/rename_commands.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_windows.h"
#include "transport/station.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/edit.h"
#include "world/object_manager.h"

namespace {

constexpr const char* kStationName = "UIF_NewStationName.uif";
constexpr const char* kCityName = "UIF_NewCityNameDlg.uif";
constexpr int32_t kNameField = 1;
constexpr int32_t kNameBytes = int32_t(kMaxNameBytes);

Dialog* FindRenameDialog(const char* layout) {
    return DialogManager::Program().FindDialog(layout);
}

} // namespace

UIF_NewStationName::UIF_NewStationName(uint32_t station)
    : InGameWindow("UIF_NewStationName"), station_(station) {}

UIF_NewCityNameDlg::UIF_NewCityNameDlg(int32_t town) : InGameWindow("UIF_NewCityNameDlg"), town_(town) {}

void UIF_NewStationName::ShowStationName(UifControl*) {
    Dialog* dialog = FindRenameDialog(kStationName);
    if (!dialog)
        return;
    PlaceInGameWindow(kStationName);
    auto* station = dynamic_cast<Station*>(MapObjectFromId(InGameWorld(), station_));
    auto* field = dialog->GetControlAs<Edit>(kNameField);
    if (!station || !field)
        return;
    field->SetMaxLength(kNameBytes);
    field->SetText(station->GetName());
}

void UIF_NewStationName::RenameStation(UifControl*) {
    Dialog* dialog = FindRenameDialog(kStationName);
    auto* field = dialog ? dialog->GetControlAs<Edit>(kNameField) : nullptr;
    // The station is looked up again: it may have been pulled down since.
    auto* station = dynamic_cast<Station*>(MapObjectFromId(InGameWorld(), station_));
    if (!field)
        return;
    // The name is part of the world: every player of a network game takes
    // it in the same tick.
    if (Game* game = InGameGame(); game && station)
        game->Post(RenameStationCommand(station->GetId(), field->GetText().substr(0, kNameBytes)));
    // Closing deletes this window: nothing of it is read after.
    CloseThisWindow();
}

void UIF_NewStationName::CloseUnchanged(UifControl*) {
    CloseThisWindow();
}

void UIF_NewCityNameDlg::ShowTownName(UifControl*) {
    Dialog* dialog = FindRenameDialog(kCityName);
    if (!dialog)
        return;
    PlaceInGameWindow(kCityName);
    const City* town = town_ ? GetCity(InGameWorld(), town_) : nullptr;
    auto* field = dialog->GetControlAs<Edit>(kNameField);
    if (!town || !field)
        return;
    field->SetMaxLength(kNameBytes);
    field->SetText(town->GetName());
}

void UIF_NewCityNameDlg::RenameTown(UifControl*) {
    Dialog* dialog = FindRenameDialog(kCityName);
    auto* field = dialog ? dialog->GetControlAs<Edit>(kNameField) : nullptr;
    const City* town = town_ ? GetCity(InGameWorld(), town_) : nullptr;
    if (!field)
        return;
    if (Game* game = InGameGame(); game && town)
        game->Post(RenameTownCommand(uint32_t(town_), field->GetText().substr(0, kNameBytes)));
    CloseThisWindow();
}

void UIF_NewCityNameDlg::CloseUnchanged(UifControl*) {
    CloseThisWindow();
}

bool OpenStationRename(uint32_t station) {
    return ScreenStack::InGame().PushScreen(std::make_unique<UIF_NewStationName>(station));
}

bool OpenTownRename(int32_t town) {
    return ScreenStack::InGame().PushScreen(std::make_unique<UIF_NewCityNameDlg>(town));
}

namespace {

const HandlerEntry kStationNameHandlers[] = {
    {"Init", RunOnOpenWindow<UIF_NewStationName, &UIF_NewStationName::ShowStationName>},
    {"Okay", RunOnOpenWindow<UIF_NewStationName, &UIF_NewStationName::RenameStation>},
    {"Cancel", RunOnOpenWindow<UIF_NewStationName, &UIF_NewStationName::CloseUnchanged>},
};

const HandlerEntry kCityNameHandlers[] = {
    {"Init", RunOnOpenWindow<UIF_NewCityNameDlg, &UIF_NewCityNameDlg::ShowTownName>},
    {"Okay", RunOnOpenWindow<UIF_NewCityNameDlg, &UIF_NewCityNameDlg::RenameTown>},
    {"Cancel", RunOnOpenWindow<UIF_NewCityNameDlg, &UIF_NewCityNameDlg::CloseUnchanged>},
};

} // namespace

void InstallRenameWindows() {
    HandlerRegistry& registry = HandlerRegistry::Program();
    registry.RegisterTable("UIF_NewStationName", kStationNameHandlers);
    registry.RegisterTable("UIF_NewCityNameDlg", kCityNameHandlers);
    // Opened by name, they rename nothing.
    RegisterInGameWindowClass<UIF_NewStationName>("UIF_NewStationName");
    RegisterInGameWindowClass<UIF_NewCityNameDlg>("UIF_NewCityNameDlg");
}
