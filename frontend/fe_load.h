// The load screen of the main menu: the player's saved games, newest first
// after the reserved ones; loading one starts it, deleting one asks first.
#pragma once

#include "app/save_files.h"
#include "frontend/layout_screen.h"

#include <string>
#include <vector>

class HandlerRegistry;
class UifControl;

class FE_Load : public LayoutScreen {
public:
    FE_Load() : LayoutScreen("FE_Load") {}

    // The layout's handlers, bound to the open screen.
    // "Init": lists the folder of the session kind (widget 1) and fills the
    // heading (widget 5).
    void ListSavedGames(UifControl* control);
    // "Load": loads the selected game and closes the front end over it; a
    // game that does not load is reported and the screen stays.
    void LoadSelectedGame(UifControl* control);
    // "Delete": asks whether to delete the selected game (a write-protected
    // one is only reported).
    void AskToDeleteSelected(UifControl* control);
    // "Cancel": back to the main menu.
    void ReturnToMenu(UifControl* control);
    // The answer to the delete question: Okay deletes the file the question
    // named.
    void DeleteAsAnswered();

    // The games listed, row by row: each one's file title.
    const std::vector<std::string>& ListedGames() const { return games_; }
    // The folder listed: load and delete go to the folder the player sees.
    SaveKind ListedKind() const { return kind_; }

private:
    // The listed game of the list's selected row; empty without one.
    std::string SelectedGame() const;

    SaveKind kind_ = SaveKind::Local;
    std::vector<std::string> games_;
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

void RegisterLoadScreenHandlers(HandlerRegistry& registry);
