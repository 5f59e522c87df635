/*
 * Shows the retirement summary over the running game, books the score and hands over to the main
 * menu. Building the window turns the map's world input off, and destroying it turns the input on
 * again. In between, the summary handler places the dialog, fills the list and enters the score
 * once, guarded by a pending flag. Without a dialog it stops before the score, so the flag stays
 * set for a later call.
 */
#include "ingame/retire_window.h"
#include "ingame/in_game_windows.h"

#include "app/game_status.h"
#include "app/highscores.h"
#include "data/generated/interface_tables.h"
#include "data/number_format.h"
#include "data/text_tables.h"
#include "gameloop/game.h"
#include "ingame/additional_options.h"
#include "ingame/idle_screen.h"
#include "ui/dialog_manager.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text.h"
#include "world/data_text.h"
#include "world/game_settings.h"
#include "world/player.h"

namespace {

constexpr const char* kRetireWindowLayout = "UIF_Retire.uif";
constexpr int32_t kRetireWindowTitle = 1;
constexpr int32_t kSummary = 2;
// The list takes the mouse down to the bottom of its lower scroll button.
constexpr int32_t kInputEdge = 4;
constexpr int32_t kOkay = 5;
constexpr int32_t kRetireRowOkay = 6;

} // namespace

std::string GetRetireText(int32_t row) {
    return ScreenText<UIF_RetireTable>(row);
}

// Gives 0 when there is no game or no current player, so the summary can show a figure without
// checking first.
int64_t LocalPlayerScore() {
    Game* game = InGameGame();
    const Player* player = GetCurrentPlayer(InGameWorld());
    if (!game || !player)
        return 0;
    const UiState& rules = RulesOf(game->GetWorld());
    return ComputeScore(player->GetMoney(), int32_t(rules.Difficulty), game->Clock().GetCurrentYear(),
                        rules.StartYear);
}

UIF_Retire::UIF_Retire() : InGameWindow("UIF_Retire") {
    MapFlags().worldInput = 0;
}

UIF_Retire::~UIF_Retire() {
    MapFlags().worldInput = 1;
}

void UIF_Retire::ShowSummary(UifControl*) {
    Dialog* dialog = PlaceInGameWindow(kRetireWindowLayout);
    if (!dialog)
        return;
    if (auto* title = dialog->GetControlAs<Text>(kRetireWindowTitle))
        title->SetText(GetRetireText(1));
    // An empty table row leaves the button the caption it already has.
    if (auto* okay = dialog->GetControlAs<Button>(kOkay); okay && !GetRetireText(kRetireRowOkay).empty())
        okay->SetText(GetRetireText(kRetireRowOkay));
    const int64_t score = LocalPlayerScore();
    const Player* player = GetCurrentPlayer(InGameWorld());
    if (auto* list = dialog->GetControlAs<ListBox>(kSummary)) {
        list->SetWrapText(true);
        if (UifControl* edge = dialog->GetControl(kInputEdge)) {
            const UiRect& first = list->GetLayoutRecord().Rect;
            const UiRect& below = edge->GetLayoutRecord().Rect;
            // Joins the list's top left corner to the edge control's bottom right one: a list from
            // (10, 20) and an edge ending at (220, 170) give 10, 20, 220, 170.
            list->SetInputRect({first.left, first.top, below.left, below.bottom});
        }
        // Emptied first, or a second call would append the nine rows again.
        list->Clear();
        for (const std::string& line :
             {GetRetireText(4), std::string(), GetRetireText(2), FormatNumber(score), std::string(),
              GetRetireText(3), FormatAmount(player ? player->GetMoney() : 0), std::string(),
              GetRetireText(5)}) {
            ListRowTexts row;
            row.text = line;
            list->AddRow(row);
        }
    }
    if (scorePending_ && player) {
        // Lowered before the insert, so a score too low for the table is not tried again.
        scorePending_ = false;
        // Written at once, as a mission's progress is: a program that ends
        // without its orderly exit keeps the entry.
        if (InsertHighscore(score, player->GetManagerName()) >= 0)
            WriteGameStatus();
    }
}

void UIF_Retire::LeaveForMainMenu(UifControl*) {
    // Closing deletes this window: nothing of it is read after.
    CloseWindowAndOptionsMenu(*this);
    OpenMainMenuOverGame();
}
