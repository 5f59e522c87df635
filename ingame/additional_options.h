// The additional-options menu ("UIF_AdditionalOptions.uif"): six check
// buttons above the panel that start the windows without a panel button of
// their own (load and save, minimap, options, sound), retiring after a
// question, and leaving to the main menu after the last game is saved.
#pragma once

#include "ingame/in_game_windows.h"

#include <cstdint>

class UifControl;

enum AdditionalOption : int32_t {
    kOptionLoadSave = 1,
    kOptionMiniMap = 2,
    kOptionOptions = 3,
    kOptionSound = 4,
    kOptionRetire = 5,
    kOptionMainMenu = 6,
};

// The menu's screen.
class UIF_AdditionalOptions : public InGameWindow {
public:
    UIF_AdditionalOptions() : InGameWindow("UIF_AdditionalOptions") {}
    // Shows the menu again when a window it started no longer covers it.
    bool Enter() override;

    // The layout's handlers, bound to the open menu: "Init" places the menu
    // and disables what the game does not offer; "Selected" starts the
    // checked option.
    void PlaceAndOfferOptions(UifControl* control);
    void StartCheckedOption(UifControl* control);
    // The answer to the retire question.
    void AnswerRetireQuestion();
    // The option last started, -1 for none.
    int32_t LastOption() const { return lastOption_; }

private:
    int32_t lastOption_ = -1;
};

// The main menu over the running game, as the front end opens it (the map
// screen's hook); without it the menu's main-menu button stays disabled and
// the retirement only ends in the game. False when there is none.
bool OpenMainMenuOverGame();

// Closes the window (its dialog and screen), then the additional-options
// menu below it, and releases the panel's entry. The window is deleted.
void CloseWindowAndOptionsMenu(InGameWindow& window);
