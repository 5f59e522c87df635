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

    // Captions, the version and Continue enabled only with a last game.
    static void Init(UifControl* control);
    static void Campaign(UifControl* control);
    static void EndlessGame(UifControl* control);
    static void Load(UifControl* control);
    static void Highscore(UifControl* control);
    static void Credits(UifControl* control);
    static void Options(UifControl* control);
    static void Player(UifControl* control);
    // Loads the last game; one that does not load is reported and kept, and
    // the menu stays.
    static void ContinueGame(UifControl* control);
    // Asks whether to quit; Okay ends the program.
    static void Exit(UifControl* control);
    // The answer to Exit's question.
    static void OnExitConfirmed();
};

// The menu's text of the row ("\n" as line breaks); empty when missing.
std::string MainMenuText(int32_t row);

void RegisterMainMenuHandlers(HandlerRegistry& registry);
