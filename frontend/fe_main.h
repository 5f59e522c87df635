// The main menu: the screen at the foot of the front end over the
// background game, whose entries open the other front-end screens, continue
// the last game or quit the program.
#pragma once

#include "ui/screen_stack.h"

class HandlerRegistry;
class UifControl;

class FE_Main : public Screen {
public:
    // The world takes no map input while the menu is up.
    FE_Main();
    // Loads and opens "FE_Main.uif".
    bool Enter() override;
    // The bars of the game come back and the world takes input again.
    bool Leave() override;

    // The menu's handlers, run on the open menu.
    // "Init": captions, the version and Continue enabled only with a last
    // game.
    void ShowEntriesAndVersion(UifControl* control);
    // The entries that open a screen over the menu.
    void OpenCampaign(UifControl* control);
    void OpenEndlessGame(UifControl* control);
    void OpenSavedGames(UifControl* control);
    void OpenHighscores(UifControl* control);
    void OpenCredits(UifControl* control);
    void OpenOptions(UifControl* control);
    void OpenPlayerNames(UifControl* control);
    // "ContinueGame": loads the last game; one that does not load is
    // reported and kept, and the menu stays.
    void ContinueLastGame(UifControl* control);
    // "Exit": asks whether to quit; Okay ends the program.
    void AskToQuit(UifControl* control);
    // The answer to Exit's question.
    static void OnExitConfirmed();
};

// The menu's text of the row ("\n" as line breaks); empty when missing.
std::string MainMenuText(int32_t row);

void RegisterMainMenuHandlers(HandlerRegistry& registry);
