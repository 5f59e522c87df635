/*
 * Fills the balance sheet window with one company's figures, a tab for each of up to four
 * companies. ShowCompanyTabs sets up the shared tabs_ array and must run before the other methods
 * can find a company: its entry 0 holds the chosen tab, entries 1 to 4 the company slot behind
 * each tab, -1 for none. SelectCheckedTab only changes entry 0. Rebuild reads the array, has
 * MakeBalanceSheet turn the company's statistics into text lines and writes them into four lists
 * side by side; Step repeats this on each call, so a new choice or changed figures show up without
 * further notice.
 */
#include "ingame/balance_sheet_window.h"
#include "ingame/in_game_windows.h"

#include "data/generated/interface_tables.h"
#include "data/number_format.h"
#include "data/text_tables.h"
#include "engine/graphic_sets.h"
#include "gameloop/game.h"
#include "ingame/panel.h"
#include "ingame/player_info.h"
#include "ui/dialog_manager.h"
#include "ui/screen_stack.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tree_list_box.h"
#include "world/data_text.h"
#include "world/player.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

constexpr const char* kBalanceSheetWindowLayout = "UIF_Bilanz.uif";
constexpr int32_t kTabCount = 4;
constexpr int32_t kLogoKind = 12;
constexpr int32_t kLogoFrame = 92;

std::string BilanzText(int32_t row) {
    return ScreenText<UIF_BilanzTable>(row);
}

Dialog* TheBalanceSheet() {
    return DialogManager::Program().FindDialog(kBalanceSheetWindowLayout);
}

} // namespace

std::array<BalanceSheetLine, kBalanceSheetLines> MakeBalanceSheet(const Player& player, uint32_t year) {
    std::array<BalanceSheetLine, kBalanceSheetLines> sheet;
    const PlayerStatistics* stats = player.GetStatistics();
    // Formats one computed figure for statistic columns 0 to 2, which land in the this-year,
    // last-year and total lists. A player without statistics gets zeros.
    const auto amounts = [&](int64_t (*value)(const PlayerStatistics&, uint32_t)) {
        std::array<std::string, 3> out;
        for (uint32_t c = 0; c < 3; ++c)
            out[c] = FormatAmount(stats ? value(*stats, c) : 0);
        return out;
    };
    const auto row = [&](uint32_t r) {
        std::array<std::string, 3> out;
        for (uint32_t c = 0; c < 3; ++c)
            out[c] = FormatAmount(stats ? stats->GetValue(r, c) : 0);
        return out;
    };
    // The year is widened before 1 is taken off, so that year 0 would give -1 and not wrap to a
    // huge unsigned number.
    sheet[0] = {BilanzText(1), {std::to_string(year), std::to_string(int64_t(year) - 1), BilanzText(16)}};
    // The expenses; lines 6 and 7 show rows 5 and 4 in this order.
    const uint32_t expenseRows[7] = {0, 1, 2, 3, 5, 4, 6};
    for (int32_t i = 0; i < 7; ++i)
        sheet[size_t(1 + i)] = {BilanzText(2 + i), row(expenseRows[i])};
    sheet[9] = {BilanzText(9), {}};
    for (int32_t i = 0; i < 3; ++i)
        sheet[size_t(10 + i)] = {BilanzText(10 + i), row(uint32_t(7 + i))};
    sheet[14] = {BilanzText(13),
                 amounts([](const PlayerStatistics& s, uint32_t c) { return s.GetExpenseSum(c); })};
    sheet[15] = {BilanzText(14),
                 amounts([](const PlayerStatistics& s, uint32_t c) { return s.GetRowSum(c); })};
    // What is left: saturated, never wrapped.
    sheet[16] = {BilanzText(15), amounts([](const PlayerStatistics& s, uint32_t c) {
                     int64_t left = 0;
                     // Overflow needs operands of opposite sign, so the sign of the first tells
                     // the direction: 0 minus INT64_MIN becomes INT64_MAX, and -2 minus INT64_MAX
                     // becomes INT64_MIN.
                     if (__builtin_sub_overflow(s.GetRowSum(c), s.GetExpenseSum(c), &left))
                         left = s.GetRowSum(c) < 0 ? INT64_MIN : INT64_MAX;
                     return left;
                 })};
    return sheet;
}

bool UIF_Bilanz::Step() {
    Rebuild();
    return true;
}

// Tabs count from 0 while their slots start at entry 1, so tab 2 reads entry 3. A tab outside 0 to
// 3 gives -1, as does a tab without a company.
int32_t UIF_Bilanz::TabSlot(int32_t tab) const {
    return tab >= 0 && tab < kTabCount ? tabs_[size_t(tab + 1)] : -1;
}

void UIF_Bilanz::ShowCompanyTabs(UifControl*) {
    Dialog* dialog = PlaceInGameWindow(kBalanceSheetWindowLayout);
    if (!dialog)
        return;
    tabs_.fill(-1);
    const Player* local = GetCurrentPlayer(InGameWorld());
    const uint32_t localSlot = local ? GetPlayerIndex(InGameWorld(), local) : 0;
    tabs_[0] = 0;
    // The local company's tab first, then the others in turn after it, as
    // the company information's buttons.
    const std::array<int32_t, 4> slots = PlayerInfoButtonSlots(localSlot);
    std::copy(slots.begin(), slots.end(), tabs_.begin() + 1);
    for (int32_t t = 0; t < kTabCount; ++t) {
        auto* button = dialog->GetControlAs<Button>(kBilanzFirstTab + t);
        if (!button)
            continue;
        const int32_t slot = tabs_[size_t(t + 1)];
        if (slot < 0) {
            button->Disable();
            continue;
        }
        button->SetText(std::to_string(t + 1));
        // The company's logo, where the game data has one.
        if (const Player* player = GetPlayer(InGameWorld(), uint32_t(slot));
            player && GraphicSets::HasFrameFile(kLogoKind, player->GetGraphicNumber(), kLogoFrame))
            button->SetIcon(GraphicSets::GetFilePattern(kLogoKind, player->GetGraphicNumber(), kLogoFrame, 0),
                            1);
    }
    if (auto* first = dialog->GetControlAs<Button>(kBilanzFirstTab))
        first->CheckQuiet();
    Rebuild();
}

// Stores the first checked, enabled tab and leaves the redraw to the next Step. With none checked
// the earlier choice stays.
void UIF_Bilanz::SelectCheckedTab(UifControl*) {
    Dialog* dialog = TheBalanceSheet();
    if (!dialog)
        return;
    for (int32_t t = 0; t < kTabCount; ++t) {
        auto* button = dialog->GetControlAs<Button>(kBilanzFirstTab + t);
        if (button && button->IsChecked() && !button->IsDisabled()) {
            tabs_[0] = t;
            return;
        }
    }
}

// Looks up the dialog and the player afresh each time and keeps no pointer to either. If one is
// missing, it returns before touching the lists, which keep their last content.
void UIF_Bilanz::Rebuild() {
    Dialog* dialog = TheBalanceSheet();
    if (!dialog || tabs_[0] < 0)
        return;
    const int32_t slot = tabs_[size_t(tabs_[0] + 1)];
    const Player* player = slot >= 0 ? GetPlayer(InGameWorld(), uint32_t(slot)) : nullptr;
    Game* game = InGameGame();
    if (!player || !game)
        return;
    const auto sheet = MakeBalanceSheet(*player, game->Clock().GetCurrentYear());
    const int32_t lists[4] = {kBilanzLabels, kBilanzThisYear, kBilanzLastYear, kBilanzTotal};
    for (int32_t c = 0; c < 4; ++c) {
        auto* list = dialog->GetControlAs<TreeListBox>(lists[c]);
        if (!list)
            continue;
        // Without this, each Step would append another whole sheet.
        list->Clear();
        // Every list gets an item for every line, empty ones included, so that labels and amounts
        // stay level across the four lists.
        for (const BalanceSheetLine& line : sheet) {
            auto item = std::make_unique<TreeListItem>();
            item->text = c == 0 ? line.label : line.columns[size_t(c - 1)];
            item->id = -1;
            list->AddItem(std::move(item));
        }
    }
    if (auto* title = dialog->GetControlAs<Text>(kBilanzTitle))
        title->SetText(player->GetManagerName() + " - " + player->GetCompanyName());
}

void UIF_Bilanz::CloseSheet(UifControl*) {
    CloseThisWindow();
}
