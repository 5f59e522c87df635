/*
 * Carries what the set-up screens share: clearing the map's input flag, backing out to a menu, and
 * matching seven year buttons to an index. The derived screen supplies a function that returns the
 * index by reference, so showing and choosing work on one value that the screen itself does not
 * store.
 */
#include "frontend/chain_screen.h"

#include "data/generated/interface_tables.h"
#include "frontend/front_end.h"
#include "frontend/screen_widgets.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_windows.h"
#include "ingame/panel.h"

namespace {

constexpr int32_t kFirstYearButton = 2;
constexpr int32_t kYearButtons = 7;

} // namespace

ChainScreen::ChainScreen(const char* layout) : LayoutScreen(layout) {
    MapFlags().worldInput = 0;
}

bool ChainScreen::Enter() {
    MapFlags().worldInput = 0;
    return LayoutScreen::Enter();
}

void ChainScreen::BackOutOfChain(UifControl*) {
    UIF_Panel::ReleaseActiveButton();
    CloseDialogAndTopScreen(Layout(), Layout());
    // The menu below takes over again; after a map was loaded there is
    // none, and a new one opens over the background game.
    const Screen* top = ScreenStack::InGame().Top();
    // The closed screen is off the stack by now, so the top is the one below it, or null.
    if (!top || top->name != "FE_Main")
        OpenMainMenu();
}

StartYearScreen::StartYearScreen(const char* layout, int32_t& (*yearIndex)())
    : ChainScreen(layout), yearIndex_(yearIndex) {}

void StartYearScreen::ShowChosenYear(UifControl*) {
    Dialog* dialog = FindLayout(Layout());
    if (!dialog)
        return;
    const int32_t yearIndex = yearIndex_();
    // An index outside 0 to 6 checks no button; index 3 checks button 5.
    if (yearIndex >= 0 && yearIndex < kYearButtons)
        CheckQuiet(dialog, kFirstYearButton + yearIndex);
    SetTextWidget(dialog, 1, ScreenText<FE_EndlessYearTable>(0));
}

void StartYearScreen::ChooseStartYear(UifControl*) {
    Dialog* dialog = FindLayout(Layout());
    for (int32_t i = 0; i < kYearButtons; ++i)
        if (IsChecked(dialog, kFirstYearButton + i))
            yearIndex_() = i;
}
