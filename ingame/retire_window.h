// The retirement summary ("UIF_Retire.uif"): after the retire question the
// company's final score and money, the score entered into the high scores;
// its Okay (and Escape) ends the game in the main menu.
#pragma once

#include "ingame/in_game_windows.h"

#include <cstdint>
#include <string>

class UifControl;

// Row n of the retirement texts, "\n" made line breaks; row 0 is the
// question the additional-options menu asks.
std::string GetRetireText(int32_t row);

// The local company's score as the high scores take it: its money, the
// game's difficulty and the years played since the start year.
int64_t LocalPlayerScore();

// The summary's screen: the map takes no input while it stands, and the
// score is entered once per retirement.
class UIF_Retire : public InGameWindow {
public:
    UIF_Retire();
    ~UIF_Retire() override;

    // The layout's handlers, bound to the open window: "Init" shows the
    // summary and enters the score the first time; "Okay" (and "Cancel")
    // ends the game for the main menu.
    void ShowSummary(UifControl* control);
    void LeaveForMainMenu(UifControl* control);

private:
    // Set by a new summary; the score goes into the table once.
    bool scorePending_ = true;
};
