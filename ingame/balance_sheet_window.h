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

class UIF_Bilanz : public InGameWindow {
public:
    UIF_Bilanz() : InGameWindow("UIF_Bilanz") {}
    // The sheet follows the bookings: rebuilt every frame.
    bool Step() override;

    // The layout's handlers ("Init", "Selected", "Cancel"), bound to the
    // open window.
    // The tabs of the companies, the local one's selected and shown.
    void ShowCompanyTabs(UifControl* control);
    void SelectCheckedTab(UifControl* control);
    // Closes this sheet.
    void CloseSheet(UifControl* control);

    // The selected tab (0 to 3) and the player slot of each tab (-1: none).
    int32_t SelectedTab() const { return tabs_[0]; }
    int32_t TabSlot(int32_t tab) const;
    // Builds the sheet of the selected tab's company into the lists.
    void Rebuild();

private:
    // The selected tab, then the player slot of tabs 1 to 4.
    std::array<int32_t, 5> tabs_ = {-1, -1, -1, -1, -1};
};
