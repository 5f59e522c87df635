/*
 * Lets the player type a new name for a station or a town and sends it to the game as a command.
 * Init shows the current name through ShowName; Okay reads the field through TypedName, looks the
 * object up again, posts the command and closes the window, while Cancel only closes it. The
 * windows hold an id instead of a pointer, since the object may vanish while the dialog is open.
 */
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

constexpr int32_t kNameField = 1;
constexpr int32_t kNameBytes = int32_t(kMaxNameBytes);

} // namespace

void RenameWindow::CloseUnchanged(UifControl*) {
    CloseThisWindow();
}

void RenameWindow::ShowName(const std::string* shown) {
    const std::string layout = name + ".uif";
    Dialog* dialog = PlaceInGameWindow(layout);
    if (!dialog)
        return;
    auto* field = dialog->GetControlAs<Edit>(kNameField);
    // Without an object to rename, the dialog is still placed but its field is left untouched.
    if (!shown || !field)
        return;
    field->SetMaxLength(kNameBytes);
    field->SetText(*shown);
}

// No value means that the dialog or its field is missing, and the callers then return without
// closing. An empty field still gives a value, the empty string.
std::optional<std::string> RenameWindow::TypedName() {
    Dialog* dialog = DialogManager::Program().FindDialog(name + ".uif");
    const auto* field = dialog ? dialog->GetControlAs<Edit>(kNameField) : nullptr;
    if (!field)
        return std::nullopt;
    // Cut to the same limit that ShowName sets on the field, so the command never carries a longer
    // name.
    return field->GetText().substr(0, kNameBytes);
}

UIF_NewStationName::UIF_NewStationName(uint32_t station)
    : RenameWindow("UIF_NewStationName"), station_(station) {}

UIF_NewCityNameDlg::UIF_NewCityNameDlg(int32_t town) : RenameWindow("UIF_NewCityNameDlg"), town_(town) {}

void UIF_NewStationName::ShowStationName(UifControl*) {
    // An id that belongs to something other than a station also gives null here.
    const auto* station = dynamic_cast<const Station*>(MapObjectFromId(InGameWorld(), station_));
    ShowName(station ? &station->GetName() : nullptr);
}

void UIF_NewStationName::RenameStation(UifControl*) {
    const std::optional<std::string> typed = TypedName();
    if (!typed)
        return;
    // The station is looked up again: it may have been pulled down since.
    auto* station = dynamic_cast<Station*>(MapObjectFromId(InGameWorld(), station_));
    // The name is part of the world: every player of a network game takes
    // it in the same tick.
    if (Game* game = InGameGame(); game && station)
        game->Post(RenameStationCommand(station->GetId(), *typed));
    // Closing deletes this window: nothing of it is read after.
    CloseThisWindow();
}

void UIF_NewCityNameDlg::ShowTownName(UifControl*) {
    // Town 0 stands for no town and is not looked up.
    const City* town = town_ ? GetCity(InGameWorld(), town_) : nullptr;
    ShowName(town ? &town->GetName() : nullptr);
}

void UIF_NewCityNameDlg::RenameTown(UifControl*) {
    const std::optional<std::string> typed = TypedName();
    if (!typed)
        return;
    const City* town = town_ ? GetCity(InGameWorld(), town_) : nullptr;
    if (Game* game = InGameGame(); game && town)
        game->Post(RenameTownCommand(uint32_t(town_), *typed));
    // The window closes even when the town was not found and nothing was posted.
    CloseThisWindow();
}

// The screen stack takes ownership of the new window; the result is the stack's own answer.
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
    // The names must match those the constructors pass on, from which the layout names are built.
    registry.RegisterTable("UIF_NewStationName", kStationNameHandlers);
    registry.RegisterTable("UIF_NewCityNameDlg", kCityNameHandlers);
    // Opened by name, they rename nothing.
    RegisterInGameWindowClass<UIF_NewStationName>("UIF_NewStationName");
    RegisterInGameWindowClass<UIF_NewCityNameDlg>("UIF_NewCityNameDlg");
}
