// The high-score screen of the front end: the table's 30 entries, best
// first, each a row of the screen's texts; Cancel goes back to the menu.
#pragma once

#include "ui/screen_stack.h"

#include <string>
#include <vector>

class HandlerRegistry;
class UifControl;

class FE_Highscore : public Screen {
public:
    FE_Highscore() { name = "FE_Highscore"; }
    // Loads and opens "FE_Highscore.uif".
    bool Enter() override;
    // Closes the layout.
    bool Leave() override;

    // Fills the heading (widget 5) and the list (widget 1).
    static void Init(UifControl* control);
    // Back to the screen below, the main menu.
    static void Cancel(UifControl* control);
};

// The list's rows: text 1 of the screen filled with the points (grouped
// digits), the day, month and year and the name of each entry.
std::vector<std::string> HighscoreRowTexts();

void RegisterHighscoreHandlers(HandlerRegistry& registry);
