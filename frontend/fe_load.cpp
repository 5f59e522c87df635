#include "frontend/fe_load.h"

#include "app/message_box.h"
#include "app/progress_screen.h"
#include "app/save_files.h"
#include "app/text_format.h"
#include "data/generated/interface_tables.h"
#include "data/text_tables.h"
#include "frontend/front_end.h"
#include "frontend/screen_widgets.h"
#include "gameloop/game.h"
#include "gameloop/saved_game.h"
#include "gameloop/session.h"
#include "ingame/control_bar.h"
#include "ingame/in_game_windows.h"
#include "ingame/load_save_window.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text.h"
#include "view/map_view_requests.h"
#include "world/data_text.h"

#include <algorithm>

namespace {

constexpr const char* kFeLoadLayout = "FE_Load";
constexpr int32_t kList = 1;
constexpr int32_t kFeLoadHeading = 5;

std::string LoadScreenText(int32_t row) {
    return ScreenText<FE_LoadTable>(row);
}

ListBox* List() {
    Dialog* dialog = DialogManager::Program().FindDialog(kFeLoadLayout);
    return dialog ? dialog->GetControlAs<ListBox>(kList) : nullptr;
}

// A row's file: its title is the file's name without the extension, also
// for a name that holds ".mds" itself.
std::string WithExtension(const std::string& title) {
    return title + kSaveExtension;
}

} // namespace

std::string LoadRowText(const std::string& entry, SaveKind kind) {
    // The rows read as those of the in-game load and save window.
    return FormatSaveRowText(DropLastFiveChars(entry), LastFourChars(entry), GetSaveFileDate(entry, kind),
                             GetSaveFileTime(entry, kind));
}

SaveKind LoadScreenSaveKind() {
    // A network session lists and loads the network games' folder.
    Game* game = InGameGame();
    return game != nullptr && game->Session().IsNetworkGame() ? SaveKind::Network : SaveKind::Local;
}

std::string FE_Load::SelectedGame() const {
    const ListBox* list = List();
    const int32_t selected = list ? list->GetSelection() : -1;
    return selected >= 0 && size_t(selected) < games_.size() ? games_[size_t(selected)] : std::string();
}

void FE_Load::ListSavedGames(UifControl*) {
    SetAutosaveName(GetAutosaveName());
    SetReservedSaveName(GetReservedSaveName());
    kind_ = LoadScreenSaveKind();
    games_ = ListSaveEntries(SaveFolder(kind_));
    Dialog* dialog = DialogManager::Program().FindDialog(kFeLoadLayout);
    if (!dialog)
        return;
    if (ListBox* list = dialog->GetControlAs<ListBox>(kList)) {
        list->SetFixedIcons(true);
        // A long name is cut at the row's end, the date and year before it shown.
        list->SetCutToWidth(true);
        list->Clear();
        for (const std::string& entry : games_) {
            ListRowTexts row;
            row.text = LoadRowText(entry, kind_);
            list->AddRow(row);
        }
    }
    if (Text* heading = dialog->GetControlAs<Text>(kFeLoadHeading))
        heading->SetText(LoadScreenText(0));
}

void FE_Load::LoadSelectedGame(UifControl*) {
    Game* game = InGameGame();
    const std::string entry = SelectedGame();
    if (!game || entry.empty())
        return;
    std::string file = WithExtension(entry);
    // Leaving for the game deletes this screen: what it needs is read first.
    const SaveKind kind = kind_;
    // An autosave row whose file has gone (the autosave moved on a year)
    // loads the autosave there is; a row whose file is there loads that one.
    const std::string& autosave = GetCachedAutosaveName();
    if (!autosave.empty() && file.find(autosave) != std::string::npos &&
        !plat::PathExists(SaveFilePath(SaveFolder(kind), file))) {
        const std::string found = FindFirstSaveFile(kind);
        if (!found.empty())
            file = found;
    }
    const std::string path = SaveFilePath(SaveFolder(kind), file);
    OpenProgressScreen(GetLoadSaveDlgText(1) + " " + DropLastFiveChars(entry) + "...");
    HideFrontEndDialog();
    HideControlBarAndPanel();
    const bool loaded = LoadGame(*game, path, SaveProgress(&ShowProgress)).Ok();
    CloseProgressScreen();
    DialogManager::Program().ClearUiKeyInput();
    RequestFullRedraw(game->GetWorld());
    if (!loaded) {
        // A failed load leaves the world as it was: the player stays on the
        // list over the same background.
        if (Dialog* dialog = DialogManager::Program().FindDialog(kFeLoadLayout))
            dialog->Show();
        ShowMessageBox(GetLoadSaveDlgText(3) + " " + file + ".", true);
        return;
    }
    ShowControlBarAndPanel();
    ReturnToMainMenu(true);
    RefreshControlBar(1);
}

void FE_Load::AskToDeleteSelected(UifControl*) {
    const std::string entry = SelectedGame();
    if (entry.empty() || DropLastFiveChars(entry).empty())
        return;
    const std::string shown = DropLastFiveChars(entry);
    const std::string path = SaveFilePath(SaveFolder(kind_), WithExtension(entry));
    if (!IsSafeSaveName(WithExtension(entry)) || !plat::PathExists(path))
        return;
    if (IsWriteProtected(path)) {
        ShowMessageBox(FormatDatabaseText(GetLoadSaveDlgText(8), {shown}), true);
        return;
    }
    pendingDelete_ = path;
    pendingDeleteEntry_ = entry;
    KeepMessageBoxOpen();
    SetMessageBoxText(FormatDatabaseText(GetLoadSaveDlgText(7), {shown}));
    SetMessageBoxCallback([] {
        if (FE_Load* screen = OpenInGameWindow<FE_Load>())
            screen->DeleteAsAnswered();
    });
    ShowMessageBox(FormatDatabaseText(GetLoadSaveDlgText(7), {shown}), false);
    ShowMessageBoxButton2(true);
    ShowMessageBoxButton3(true);
}

void FE_Load::DeleteAsAnswered() {
    const std::string path = std::move(pendingDelete_);
    const std::string entry = std::move(pendingDeleteEntry_);
    pendingDelete_.clear();
    pendingDeleteEntry_.clear();
    ListBox* list = List();
    if (GetMessageBoxResult() == kMessageBoxOkay && !path.empty() && plat::RemoveFile(path)) {
        // The row goes with its game, so that the rows and the games stay
        // in step.
        const auto gone = std::find(games_.begin(), games_.end(), entry);
        if (gone != games_.end()) {
            if (list)
                list->RemoveRow(int32_t(gone - games_.begin()));
            games_.erase(gone);
        }
    }
    DialogManager::Program().CloseDialog("MessageBox_Dlg.uif");
    if (list)
        list->SetSelection(-1);
}

void FE_Load::ReturnToMenu(UifControl* control) {
    FrontEndCancel(control);
}

void RegisterLoadScreenHandlers(HandlerRegistry& registry) {
    const HandlerEntry handlers[] = {{"Init", &RunOnOpenWindow<FE_Load, &FE_Load::ListSavedGames>},
                                     {"Load", &RunOnOpenWindow<FE_Load, &FE_Load::LoadSelectedGame>},
                                     {"Delete", &RunOnOpenWindow<FE_Load, &FE_Load::AskToDeleteSelected>},
                                     {"Cancel", &RunOnOpenWindow<FE_Load, &FE_Load::ReturnToMenu>}};
    registry.RegisterTable(kFeLoadLayout, handlers);
}
