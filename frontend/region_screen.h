// The region screen that opens both the campaign and the endless game:
// buttons 2, 3 and 4 (America, Europe, Australia) over their pictures, the
// texts of the screen's table in widgets 1, 5, 6 and 7, the chosen region
// code kept in the game mode's own variable, and Okay on to the mode's next
// screen.
#pragma once

#include "frontend/front_end.h"
#include "frontend/screen_widgets.h"
#include "ingame/in_game_windows.h"
#include "ingame/mission_dialogs.h"
#include "ui/handler_registry.h"
#include "ui/screen_stack.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class Dialog;
class UifControl;

// Checks the region's button (none for a code without one), gives the
// buttons their pictures and sets the four texts from text(0) to text(3).
void ShowRegionChoices(Dialog* dialog, int32_t region, std::string (*text)(int32_t row));

// Mode names the screen and its layout (kLayout), its text table (Texts),
// the variable of the chosen region (Region()) and the screen Okay goes on
// to (Next()).
template <class Mode>
class RegionScreen : public Screen {
public:
    RegionScreen() { name = Mode::kLayout; }
    bool Enter() override {
        if (!FindLayout(Mode::kLayout))
            OpenLayout(Mode::kLayout);
        return Screen::Enter();
    }

    // The screen's handlers, run on the open screen.
    // "Init": checks the chosen region's button and shows the texts.
    void ShowChosenRegion(UifControl*) {
        ShowRegionChoices(FindLayout(Mode::kLayout), Mode::Region(), &ScreenText<typename Mode::Texts>);
    }
    // "SelectUSA", "SelectEurope", "SelectAustralia".
    template <int32_t Region>
    void ChooseRegion(UifControl*) {
        Mode::Region() = Region;
    }
    // "Okay": on to the mode's next screen, which takes this one's place.
    void GoOnToNextScreen(UifControl*) { ReplaceChainScreen(Mode::kLayout, Mode::Next()); }
    // "Cancel": back to the menu.
    void ReturnToMenu(UifControl* control) { FrontEndCancel(control); }

    // Binds the screen's handlers, with the mode's own (more) before Cancel.
    static void Register(HandlerRegistry& registry, std::span<const HandlerEntry> more = {}) {
        std::vector<HandlerEntry> entries = {
            {"Init", &RunOnOpenWindow<Mode, &RegionScreen::ShowChosenRegion>},
            {"SelectUSA", &RunOnOpenWindow<Mode, &RegionScreen::template ChooseRegion<kRegionUsa>>},
            {"SelectEurope", &RunOnOpenWindow<Mode, &RegionScreen::template ChooseRegion<kRegionEurope>>},
            {"SelectAustralia",
             &RunOnOpenWindow<Mode, &RegionScreen::template ChooseRegion<kRegionAustralia>>},
            {"Okay", &RunOnOpenWindow<Mode, &RegionScreen::GoOnToNextScreen>}};
        entries.insert(entries.end(), more.begin(), more.end());
        entries.push_back({"Cancel", &RunOnOpenWindow<Mode, &RegionScreen::ReturnToMenu>});
        registry.RegisterTable(Mode::kLayout, entries);
    }
};
