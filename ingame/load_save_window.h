// The in-game load and save window ("UIF_LoadSaveDlg.uif"): the saved games
// of the session kind's folder, newest first, a name field, and loading,
// saving under the typed name and deleting, each asked and checked through
// the shared save-file helpers so that no answer costs an old save.
#pragma once

#include "app/save_files.h"
#include "ingame/in_game_windows.h"

#include <cstdint>
#include <functional>
#include <string>

class UifControl;

// Widget numbers of "UIF_LoadSaveDlg.uif".
enum LoadSaveWidget : int32_t {
    kLoadSaveList = 1,
    kLoadSaveTitle = 3,
    kLoadSaveNameLabel = 4,
    kLoadSaveName = 5,
    kLoadSaveClose = 6,
    // Disabled in a network game: its games are loaded by the session.
    kLoadSaveLoad = 7,
    kLoadSaveSave = 8,
    kLoadSaveDelete = 9,
    kLoadSaveOkay = 10,
};

// The window's screen: made when the window opens, gone when it closes. It
// lists the saves of the session kind it was opened in; what it remembers
// across its openings (the last name, a writer or reader put in place of the
// game's) is kept by the in-game stack until the in-game screens are left.
class UIF_LoadSaveDlg : public InGameWindow {
public:
    UIF_LoadSaveDlg();

    // The layout's handlers, bound to the open window.
    // "Init": lists the folder's saves, newest first, the last name's row
    // selected.
    void ListSavedGames(UifControl* control);
    // "Select": the selected row's name into the name field.
    void TakeSelectedName(UifControl* control);
    // "Load": loads the selected row's own file and closes the window.
    void LoadSelectedGame(UifControl* control);
    // "Save": saves under the typed name once it has passed the checks,
    // asking first before it replaces a save.
    void SaveUnderTypedName(UifControl* control);
    // "SaveEdit": Enter in the name field saves as "Save" does.
    void SaveOnEnter(UifControl* control);
    // "Delete": asks before deleting the save the typed name stands for.
    void AskToDeleteTypedSave(UifControl* control);
    // "Okay" and "Cancel": both close the window and the options menu
    // below it.
    void CloseWithOptionsMenu(UifControl* control);

    // The message box's answers.
    void ClearSelectionAndName();
    void OverwriteIfConfirmed();
    void DeleteIfConfirmed();

    // The folder the window lists, saves to and deletes from; made when
    // missing, so that a first save finds its folder.
    std::string Folder() const;

    // The name part of the last game saved or loaded through the window;
    // its row is preselected when the window opens.
    static const std::string& LastSaveName();
    static void SetLastSaveName(std::string name);
    // How the running game is written and read; the game's own by default
    // (a null function restores it).
    static void SetWriter(SaveWriter writer);
    static void SetReader(std::function<bool(const std::string& path)> reader);
    // The writer in use: the one set, else the running game's.
    static SaveWriter CurrentWriter();

private:
    // Writes the game under the typed name; false, and the message shown,
    // when it failed.
    bool WriteTyped(const std::string& typed);

    // A network game's saves lie apart, and none of them is loaded.
    SaveKind kind_ = SaveKind::Local;
};

// Row 0 of the window's texts filled with the date, time, year text and
// name part.
std::string FormatSaveRowText(const std::string& name, const std::string& year, const std::string& date,
                              const std::string& time);
