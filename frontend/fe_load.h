// The load screen of the main menu: the player's saved games, newest first
// after the reserved ones; loading one starts it, deleting one asks first.
#pragma once

#include "app/save_files.h"
#include "ui/screen_stack.h"

#include <string>

class HandlerRegistry;
class UifControl;

class FE_Load : public Screen {
public:
    FE_Load() { name = "FE_Load"; }
    // Loads and opens "FE_Load.uif".
    bool Enter() override;

    // The layout's handlers ("Init", "Load", "Delete", "Cancel").
    // Lists the save folder (widget 1) and fills the heading (widget 5).
    static void ListSavedGames(UifControl* control);
    // Loads the selected game and closes the front end over it; a game that
    // does not load is reported and the screen stays.
    static void LoadSelectedGame(UifControl* control);
    // Bound to the open screen: asks whether to delete the selected game (a
    // write-protected one is only reported).
    void AskToDeleteSelected(UifControl* control);
    static void Cancel(UifControl* control);
    // The answer to the delete question: Okay deletes the file the question
    // named.
    void DeleteAsAnswered();

private:
    // The file that the open delete question stands for: kept when asking,
    // so that the answer deletes exactly the file the question named.
    std::string pendingDelete_;
    std::string pendingDeleteEntry_;
};

// The row text of a list entry (its file title): the shown name, the year
// and the file's date and time through the load and save window's text 0.
std::string LoadRowText(const std::string& entry, SaveKind kind = SaveKind::Local);
// The folder the screen shows: the network games' ("mpsave") while a
// network session runs, else the player's own ("save").
SaveKind LoadScreenSaveKind();
// The path of the game the screen loaded last.
std::string& CurrentGamePath();

void RegisterLoadScreenHandlers(HandlerRegistry& registry);
