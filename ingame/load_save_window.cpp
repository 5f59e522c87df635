/*
 * Fills a list box with the saved games of one folder and loads, writes or deletes the one the
 * player picks or names. The list and the name field are the working state: the handlers read the
 * rows and the typed name back from the open dialog, so the list has to be filled before a name
 * can be matched to a file. Replacing or deleting a save takes two steps, a handler that checks
 * and asks, and an answer that finds the window again and reads the name anew. The last name and a
 * replaced writer or reader live in the in-game screens' state, outside the window. Saving and
 * loading end by closing the window, which must be their last act.
 */
#include "ingame/load_save_window.h"

#include "app/message_box.h"
#include "app/progress_screen.h"
#include "app/text_format.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/session.h"
#include "ingame/additional_options.h"
#include "ingame/control_bar.h"
#include "ingame/in_game_screens_state.h"
#include "ingame/in_game_windows.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "ui/dialog_manager.h"
#include "ui/dialog_widgets.h"
#include "ui/screen_stack.h"
#include "ui/widgets/button.h"
#include "ui/widgets/edit.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text.h"
#include "view/map_view_requests.h"

#include <algorithm>

namespace {

constexpr const char* kLoadSaveWindowLayout = "UIF_LoadSaveDlg.uif";
constexpr const char* kMessageBoxLayout = "MessageBox_Dlg";
constexpr const char* kLoadSaveWindowRowImage = "BuildingSchedule_listbox.tga";

// Rows of the window's texts.
enum Row : int32_t {
    kRowListRow = 0,
    kRowLoading = 1,
    kRowSaving = 2,
    kRowLoadFailed = 3,
    kRowOverwrite = 4,
    kRowOverwriteProtected = 5,
    kRowSaveFailed = 6,
    kRowDeleteQuestion = 7,
    kRowDeleteProtected = 8,
    // Captions: the title, the name field's label and the four buttons.
    kRowTitle = 13,
    kRowNameLabel = 14,
    kRowLoadButton = 15,
    kRowSaveButton = 16,
    kRowDeleteButton = 17,
    kRowCloseButton = 18,
};

// What the window remembers across its openings: the name saved or loaded
// last, and the writer and reader put in place of the game's.
LoadSaveMemory& LoadSaveKept() {
    return CurrentInGameScreensState().loadSave;
}

// Null while the layout is not open; List and NameField pass the null on, and the handlers then do
// nothing.
Dialog* TheLoadSave() {
    return DialogManager::Program().FindDialog(kLoadSaveWindowLayout);
}

ListBox* List() {
    Dialog* dialog = TheLoadSave();
    return dialog ? dialog->GetControlAs<ListBox>(kLoadSaveList) : nullptr;
}

Edit* NameField() {
    Dialog* dialog = TheLoadSave();
    return dialog ? dialog->GetControlAs<Edit>(kLoadSaveName) : nullptr;
}

// The name in the field without the blanks around it: empty (nothing is
// saved) for a name of blanks alone.
std::string TypedSaveName() {
    Edit* field = NameField();
    return field ? TrimSaveName(field->GetText()) : std::string();
}

// The entries the list shows, in row order: each row keeps its entry.
std::vector<std::string> ListedEntries() {
    // Taken from text2, which holds the entry as the folder listing gave it. The visible text
    // cannot serve here, since it is formatted with the date and time.
    std::vector<std::string> entries;
    if (ListBox* list = List()) {
        for (int32_t i = 0; i < list->GetRowCount(); ++i) {
            ListRowTexts row;
            if (list->GetRow(i, row))
                entries.push_back(row.text2);
        }
    }
    return entries;
}

std::string SelectedEntry() {
    ListBox* list = List();
    ListRowTexts row;
    // A negative selection means no row; the empty string returned then tells the callers to do
    // nothing.
    if (!list || list->GetSelection() < 0 || !list->GetRow(list->GetSelection(), row))
        return {};
    return row.text2;
}

bool InNetworkGame() {
    Game* game = InGameGame();
    // Without a game this is false, and the window then works on the local saves.
    return game && game->Session().IsNetworkGame();
}

uint32_t LoadSaveYear() {
    Game* game = InGameGame();
    return game ? game->Clock().GetCurrentYear() : 0;
}

SaveWriter Writer() {
    // A writer set from outside goes before the game's. With neither, the function returned just
    // fails, so that callers can call it untested and the player gets the usual failure message.
    if (LoadSaveKept().writer)
        return LoadSaveKept().writer;
    Game* game = InGameGame();
    if (!game)
        return [](const std::string&) { return false; };
    return GameSaveWriter(*game);
}

std::function<bool(const std::string&)> Reader() {
    if (LoadSaveKept().reader)
        return LoadSaveKept().reader;
    Game* game = InGameGame();
    if (!game)
        return [](const std::string&) { return false; };
    return GameLoadReader(*game);
}

void SetCaption(Dialog* dialog, int32_t n, int32_t row) {
    // An empty text leaves the caption the layout brought along.
    if (const std::string text = GetLoadSaveDlgText(row); !text.empty())
        SetCaptionOrText(dialog, n, text);
}

void CloseMessageBox() {
    DialogManager::Program().CloseDialog(kMessageBoxLayout);
}

// A message box answer runs on the window that asked; with that window gone
// the box only closes.
template <void (UIF_LoadSaveDlg::*Answer)()>
void AnswerOnOpenWindow() {
    // The answer is a template argument, so each instance is a plain function that holds no window
    // pointer. A pointer kept in the callback would dangle once the window was closed with the
    // question still open.
    if (UIF_LoadSaveDlg* window = OpenInGameWindow<UIF_LoadSaveDlg>())
        (window->*Answer)();
    else
        CloseMessageBox();
}

// Asks a question in the message box: Okay and Cancel, the answer closes
// the box.
void AskQuestion(const std::string& text, MessageBoxCallback answer) {
    KeepMessageBoxOpen();
    SetMessageBoxText(text);
    SetMessageBoxCallback(std::move(answer));
    DialogManager& manager = DialogManager::Program();
    // When the layout cannot be loaded no question appears. Nothing is lost by that: replacing and
    // deleting happen in the answer alone.
    if (!manager.FindDialog(kMessageBoxLayout) && !manager.LoadLayout(kMessageBoxLayout))
        return;
    ShowMessageBoxButton2(true);
    ShowMessageBoxButton3(true);
    manager.OpenDialog(kMessageBoxLayout);
}

// A message that closes the box when it is answered.
void ShowMessage(const std::string& text, MessageBoxCallback answer = nullptr) {
    // Set even when null, so that the callback of an earlier question does not run on the answer
    // to a plain message.
    SetMessageBoxCallback(std::move(answer));
    ShowMessageBox(text, true);
}

// A refused name: the answer empties the selection and the field.
void RefuseName(const std::string& text) {
    ShowMessage(text, &AnswerOnOpenWindow<&UIF_LoadSaveDlg::ClearSelectionAndName>);
}

// Closes the window and the additional-options menu below it, and gives
// the panel's entry back: the player returns to the game. The window's
// screen is deleted with it.
void CloseLoadSaveWindow(UIF_LoadSaveDlg& window, bool consumeInput) {
    // The window does not survive this call: callers must touch no member afterwards, which is why
    // it stands last in each of them.
    DialogManager& manager = DialogManager::Program();
    // Drops the keys and clicks still waiting, so that the ones that ended the dialog do not act
    // on the game behind it.
    if (consumeInput) {
        manager.ClearUiKeyInput();
        manager.Mouse().ConsumeMouseEvents();
    }
    CloseWindowAndOptionsMenu(window);
}

} // namespace

std::string FormatSaveRowText(const std::string& name, const std::string& year, const std::string& date,
                              const std::string& time) {
    // The values fill the text in the order date, time, year, name, which is not the order of the
    // parameters.
    return FormatDatabaseText(GetLoadSaveDlgText(kRowListRow), {date, time, year, name});
}

// The kind is settled once, at opening; the folder and the state of the load button follow from it
// for as long as the window lives.
UIF_LoadSaveDlg::UIF_LoadSaveDlg()
    : InGameWindow("UIF_LoadSaveDlg"), kind_(InNetworkGame() ? SaveKind::Network : SaveKind::Local) {}

const std::string& UIF_LoadSaveDlg::LastSaveName() {
    return LoadSaveKept().lastSaveName;
}

void UIF_LoadSaveDlg::SetLastSaveName(std::string name) {
    LoadSaveKept().lastSaveName = std::move(name);
}

void UIF_LoadSaveDlg::SetWriter(SaveWriter writer) {
    LoadSaveKept().writer = std::move(writer);
}

void UIF_LoadSaveDlg::SetReader(std::function<bool(const std::string& path)> reader) {
    LoadSaveKept().reader = std::move(reader);
}

SaveWriter UIF_LoadSaveDlg::CurrentWriter() {
    return Writer();
}

std::string UIF_LoadSaveDlg::Folder() const {
    return SaveFolder(kind_);
}

void UIF_LoadSaveDlg::ListSavedGames(UifControl*) {
    Dialog* dialog = TheLoadSave();
    if (!dialog)
        return;
    const std::string folder = Folder();
    const std::vector<std::string> entries = ListSaveEntries(folder);
    PlaceInGameWindow(kLoadSaveWindowLayout);
    // The button is only the visible half of the rule: LoadSelectedGame tests for a network game
    // again by itself.
    if (kind_ == SaveKind::Network) {
        if (UifControl* load = dialog->GetControl(kLoadSaveLoad))
            load->Disable();
    }
    dialog->SetFrameHandler([] {});
    SetCaption(dialog, kLoadSaveTitle, kRowTitle);
    SetCaption(dialog, kLoadSaveNameLabel, kRowNameLabel);
    SetCaption(dialog, kLoadSaveLoad, kRowLoadButton);
    SetCaption(dialog, kLoadSaveSave, kRowSaveButton);
    SetCaption(dialog, kLoadSaveDelete, kRowDeleteButton);
    SetCaption(dialog, kLoadSaveOkay, kRowCloseButton);
    // Emptied at each opening; a name comes back only if the last save is found below. The length
    // limit is the one SaveUnderTypedName tests again.
    if (Edit* field = NameField()) {
        field->SetNoFocusLossHandler(true);
        field->SetMaxLength(int32_t(kMaxSaveNameLength));
        field->Clear();
    }
    ListBox* list = List();
    if (!list)
        return;
    list->Clear();
    list->SetFixedIcons(true);
    // A long name is cut at the row's end, the date and year before it shown.
    list->SetCutToWidth(true);
    // One row per entry and in the same order, so that an index into entries is also a row number;
    // the selection below relies on it. Of an entry with 13 characters the first 8 are shown as
    // the name and the last 4 as the year.
    for (const std::string& entry : entries) {
        ListRowTexts row;
        row.text = FormatSaveRowText(DropLastFiveChars(entry), LastFourChars(entry),
                                     GetSaveFileDate(entry, kind_), GetSaveFileTime(entry, kind_));
        row.image1 = kLoadSaveWindowRowImage;
        row.text2 = entry;
        list->AddRow(row);
    }
    // A reference to the remembered name itself, so clearing it below forgets it for the next
    // openings too.
    std::string& lastName = LoadSaveKept().lastSaveName;
    if (lastName.empty())
        return;
    // Only the name parts are compared. If one name was saved in two different years, the first
    // match is taken, which is the newer save.
    const auto found = std::find_if(entries.begin(), entries.end(), [&lastName](const std::string& e) {
        return DropLastFiveChars(e) == lastName;
    });
    // The remembered save is no longer in the folder: it is forgotten, and the window opens
    // without a selection.
    if (found == entries.end()) {
        lastName.clear();
        return;
    }
    list->SetSelection(int32_t(found - entries.begin()));
    if (Edit* field = NameField())
        field->SetText(lastName);
}

void UIF_LoadSaveDlg::TakeSelectedName(UifControl*) {
    Edit* field = NameField();
    if (!field)
        return;
    // Emptied first, so that without a selected row no earlier name stays behind to be saved or
    // deleted.
    field->Clear();
    const std::string entry = SelectedEntry();
    if (!entry.empty())
        field->SetText(DropLastFiveChars(entry));
}

bool UIF_LoadSaveDlg::WriteTyped(const std::string& typed) {
    // The progress screen has to be closed again before the failure message is shown, so both
    // outcomes are handled after the closing.
    OpenProgressScreen(GetLoadSaveDlgText(kRowSaving) + " " + typed + "...");
    std::string file;
    const bool saved = WriteSaveFile(Folder(), typed, LoadSaveYear(), ListedEntries(), Writer(), file);
    CloseProgressScreen();
    if (saved) {
        // Remembered only after a successful write, since the next opening looks for a row of this
        // name.
        LoadSaveKept().lastSaveName = typed;
        return true;
    }
    ShowMessage(GetLoadSaveDlgText(kRowSaveFailed) + " " + file + ".");
    return false;
}

void UIF_LoadSaveDlg::SaveUnderTypedName(UifControl*) {
    const std::string typed = TypedSaveName();
    if (typed.empty())
        return;
    // A typed name becomes part of a path only once it has passed the
    // character checks, also when it names an existing save.
    std::string message;
    // ValidateSaveName is called here just for the text of its message; the refusal is already
    // decided.
    if (!IsSafeSaveName(typed) || typed.size() > kMaxSaveNameLength) {
        ValidateSaveName(typed, message);
        RefuseName(message);
        return;
    }
    const std::string path = SaveFilePath(Folder(), ResolveSaveName(typed, ListedEntries()));
    if (plat::FileExists(path)) {
        // Tested before the question, so that the player is not asked to confirm a replacement
        // that is then refused.
        if (IsWriteProtected(path)) {
            RefuseName("\"" + typed + "\" " + GetLoadSaveDlgText(kRowOverwriteProtected));
            return;
        }
        // Nothing is written yet. The window stays open with the name in its field, and
        // OverwriteIfConfirmed goes on from there.
        AskQuestion(FormatDatabaseText(GetLoadSaveDlgText(kRowOverwrite), {typed}),
                    &AnswerOnOpenWindow<&UIF_LoadSaveDlg::OverwriteIfConfirmed>);
        return;
    }
    // The full check is for new names. A name that already has a file needed only the character
    // and length checks above before the question.
    if (!ValidateSaveName(typed, message)) {
        RefuseName(message);
        return;
    }
    // The window closes after a failed write as well; the message shown for it has no callback and
    // does not need the window.
    WriteTyped(typed);
    CloseLoadSaveWindow(*this, true);
}

void UIF_LoadSaveDlg::SaveOnEnter(UifControl*) {
    if (Edit* field = NameField(); field && field->IsRunningEnterHandler())
        SaveUnderTypedName(nullptr);
}

void UIF_LoadSaveDlg::OverwriteIfConfirmed() {
    // Anything but Okay counts as a refusal and leaves the old save as it is.
    if (GetMessageBoxResult() != kMessageBoxOkay) {
        ClearSelectionAndName();
        CloseMessageBox();
        return;
    }
    const std::string typed = TypedSaveName();
    CloseMessageBox();
    if (typed.empty()) {
        ClearSelectionAndName();
        return;
    }
    WriteTyped(typed);
    CloseLoadSaveWindow(*this, true);
}

void UIF_LoadSaveDlg::LoadSelectedGame(UifControl*) {
    // A game loaded on one machine of a network game would leave the other
    // players behind: its button is off there, and so is the handler.
    if (InNetworkGame())
        return;
    // The selected row's own file, autosaves included.
    const std::string entry = SelectedEntry();
    if (entry.empty())
        return;
    // Built from the row and not resolved from the typed name: with two saves of one name, the row
    // picked is the one loaded.
    const std::string file = entry + kSaveExtension;
    if (!IsSafeSaveName(file))
        return;
    const std::string path = SaveFilePath(Folder(), file);
    OpenProgressScreen(GetLoadSaveDlgText(kRowLoading) + " " + DropLastFiveChars(entry) + "...");
    const std::string typed = TypedSaveName();
    const bool loaded = Reader()(path);
    CloseProgressScreen();
    if (loaded) {
        // A typed name wins over the row's, so that the next save can go under it. If no row
        // carries that name at the next opening, ListSavedGames forgets it.
        LoadSaveKept().lastSaveName = typed.empty() ? DropLastFiveChars(entry) : typed;
        RefreshControlBar(kRefreshAll);
    } else {
        ShowMessage(GetLoadSaveDlgText(kRowLoadFailed) + " " + file + ".");
    }
    // Asked for after a failed load too.
    RequestFullRedraw(InGameWorld());
    CloseLoadSaveWindow(*this, true);
}

void UIF_LoadSaveDlg::AskToDeleteTypedSave(UifControl*) {
    const std::string typed = TypedSaveName();
    if (typed.empty())
        return;
    if (!IsSafeSaveName(typed)) {
        ClearSelectionAndName();
        return;
    }
    const std::string path = SaveFilePath(Folder(), ResolveSaveName(typed, ListedEntries()));
    plat::PathInfo info;
    // Only an existing plain file can be deleted. A missing one or a folder just empties the
    // field, without a message.
    if (!plat::GetPathInfo(path, info, false) || info.kind != plat::PathKind::File) {
        ClearSelectionAndName();
        return;
    }
    if (IsWriteProtected(path)) {
        RefuseName(FormatDatabaseText(GetLoadSaveDlgText(kRowDeleteProtected), {typed}));
        return;
    }
    AskQuestion(FormatDatabaseText(GetLoadSaveDlgText(kRowDeleteQuestion), {typed}),
                &AnswerOnOpenWindow<&UIF_LoadSaveDlg::DeleteIfConfirmed>);
}

void UIF_LoadSaveDlg::DeleteIfConfirmed() {
    CloseMessageBox();
    const std::string typed = TypedSaveName();
    if (GetMessageBoxResult() != kMessageBoxOkay || typed.empty()) {
        ClearSelectionAndName();
        return;
    }
    const std::vector<std::string> entries = ListedEntries();
    const std::string file = ResolveSaveName(typed, entries);
    const DeleteResult result = DeleteSaveFile(Folder(), typed, entries);
    // A file already missing is treated like a deleted one, so that its row does not linger in the
    // list.
    if (result == DeleteResult::Deleted || result == DeleteResult::Missing) {
        // The row of the file that went, whichever row was selected.
        if (ListBox* list = List()) {
            for (int32_t i = 0; i < list->GetRowCount(); ++i) {
                ListRowTexts row;
                if (list->GetRow(i, row) && row.text2 + kSaveExtension == file) {
                    // Removing a row moves the later ones up, so the loop must not go on with its
                    // old index.
                    list->RemoveRow(i);
                    break;
                }
            }
        }
        // First the 4 characters of the extension go, then the last 5 of the entry: a file name of
        // 17 characters leaves the 8 of the name part. When that is the remembered name, it is
        // forgotten with its file.
        if (DropLastFiveChars(file.substr(0, file.size() - 4)) == LoadSaveKept().lastSaveName)
            LoadSaveKept().lastSaveName.clear();
    } else {
        GameLog("the save %s was not deleted", file.c_str());
    }
    ClearSelectionAndName();
}

void UIF_LoadSaveDlg::ClearSelectionAndName() {
    if (ListBox* list = List())
        list->SetSelection(-1);
    if (Edit* field = NameField())
        field->Clear();
}

void UIF_LoadSaveDlg::CloseWithOptionsMenu(UifControl*) {
    CloseLoadSaveWindow(*this, false);
}
