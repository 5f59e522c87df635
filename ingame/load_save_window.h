// The in-game load and save window ("UIF_LoadSaveDlg.uif"): the saved games
// of the session kind's folder, newest first, a name field, and loading,
// saving under the typed name and deleting, each asked and checked through
// the shared save-file helpers so that no answer costs an old save.
#pragma once

#include "app/save_files.h"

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

class UIF_LoadSaveDlg {
public:
    // Handlers of the layout.
    static void Init(UifControl* control);
    static void Select(UifControl* control);
    static void Load(UifControl* control);
    static void Save(UifControl* control);
    static void SaveEdit(UifControl* control);
    static void Delete(UifControl* control);
    // Okay and Cancel: both close the window.
    static void Okay(UifControl* control);
    static void Cancel(UifControl* control);

    // The message box's answers.
    static void ResetSelection();
    static void ConfirmOverwrite();
    static void ConfirmDelete();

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

    // The folder the window lists, saves to and deletes from.
    static std::string Folder();
};

// Row 0 of the window's texts filled with the date, time, year text and
// name part.
std::string FormatSaveRowText(const std::string& name, const std::string& year, const std::string& date,
                              const std::string& time);
