// The balance sheet ("UIF_Bilanz.uif"): a company's expenses and income of
// this year, last year and in total, with the two sums and what is left,
// one tab per company from the local one on; rebuilt every frame from the
// company's statistics.
#pragma once

#include "ingame/in_game_windows.h"

#include <array>
#include <cstdint>
#include <string>

class UifControl;
class Player;

// Widget numbers of "UIF_Bilanz.uif".
enum BalanceSheetWidget : int32_t {
    kBilanzFirstTab = 1,
    kBilanzLastTab = 4,
    kBilanzTitle = 5,
    // The four columns: labels, this year, last year, total.
    kBilanzLabels = 6,
    kBilanzThisYear = 10,
    kBilanzLastYear = 14,
    kBilanzTotal = 18,
};

inline constexpr int32_t kBalanceSheetLines = 17;

// One line of the sheet: its label and three amount columns.
struct BalanceSheetLine {
    std::string label;
    std::array<std::string, 3> columns;
};
// The sheet of a player for the current year.
std::array<BalanceSheetLine, kBalanceSheetLines> MakeBalanceSheet(const Player& player, uint32_t year);

class UIF_Bilanz {
public:
    // Handlers of the layout.
    static void Init(UifControl* control);
    static void Selected(UifControl* control);
    static void Cancel(UifControl* control);

    // The selected tab (0 to 3) and the player slot of each tab (-1: none);
    // all -1 while no balance sheet is open.
    static int32_t SelectedTab();
    static int32_t TabSlot(int32_t tab);
    // Builds the sheet of the selected tab's company into the lists.
    static void Rebuild();
};

class BalanceSheetScreen : public InGameWindow {
public:
    BalanceSheetScreen() : InGameWindow("UIF_Bilanz") {}
    ~BalanceSheetScreen() override;
    bool Step() override;
};
