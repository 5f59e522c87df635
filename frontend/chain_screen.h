// The screens of a game's set-up chain (the endless game's start year,
// difficulty and opponents, the random map's size and start year): each
// opens its layout and holds the map's input while it shows; Cancel (where
// the screen binds BackOutOfChain) closes it for the menu below.
#pragma once

#include "frontend/layout_screen.h"

#include <cstdint>

class UifControl;

class ChainScreen : public LayoutScreen {
public:
    bool Enter() override;
    // "Cancel": closes this screen and its dialog; back to the menu below,
    // or a new menu over the background game when none is left.
    void BackOutOfChain(UifControl* control);

protected:
    explicit ChainScreen(const char* layout);
};

// A start-year screen: buttons 2 to 8 for the years 1850 to 2000, over the
// year index that its chain keeps (yearIndex).
class StartYearScreen : public ChainScreen {
public:
    // "Init": checks the button of the year chosen last and sets the title.
    void ShowChosenYear(UifControl* control);
    // "Select": keeps the index of the checked button (unchanged when none
    // is).
    void ChooseStartYear(UifControl* control);

protected:
    StartYearScreen(const char* layout, int32_t& (*yearIndex)());

private:
    int32_t& (*yearIndex_)();
};
