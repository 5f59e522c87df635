/*
 * Shows the high scores in a dialog that opens when the screen is entered and closes when it is
 * left. The handlers are static and registered by name, so they reach the dialog and the screen
 * stack through program-wide objects, not through a screen instance.
 */
#include "app/fe_highscore.h"

#include "app/highscores.h"
#include "app/text_format.h"
#include "data/generated/interface_tables.h"
#include "data/number_format.h"
#include "data/text_tables.h"
#include "ui/dialog_manager.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text.h"
#include "world/data_text.h"

namespace {

constexpr const char* kLayout = "FE_Highscore";

} // namespace

bool FE_Highscore::Enter() {
    DialogManager& manager = DialogManager::Program();
    if (manager.LoadLayout(kLayout))
        manager.OpenDialog(kLayout);
    return Screen::Enter();
}

bool FE_Highscore::Leave() {
    DialogManager::Program().CloseDialog(kLayout);
    return Screen::Leave();
}

std::vector<std::string> HighscoreRowTexts() {
    const std::string format = ScreenText<FE_HighscoreTable>(1);
    std::vector<std::string> rows;
    // The argument order is part of the format text's contract. The points go in as ready text
    // from FormatNumber, the date parts as 64-bit integers.
    for (size_t i = 0; i < GetHighscoreCount(); ++i)
        rows.push_back(FormatDatabaseText(format, {FormatNumber(GetHighscorePoints(i)),
                                                   int64_t(GetHighscoreDay(i)), int64_t(GetHighscoreMonth(i)),
                                                   int64_t(GetHighscoreYear(i)), GetHighscoreName(i)}));
    return rows;
}

void FE_Highscore::Init(UifControl*) {
    Dialog* dialog = DialogManager::Program().FindDialog(kLayout);
    if (!dialog)
        return;
    if (Text* heading = dialog->GetControlAs<Text>(5))
        heading->SetText(ScreenText<FE_HighscoreTable>(0));
    ListBox* list = dialog->GetControlAs<ListBox>(1);
    if (!list)
        return;
    // Emptied first, so that a repeated Init does not list the entries twice.
    list->Clear();
    for (const std::string& text : HighscoreRowTexts()) {
        ListRowTexts row;
        row.text = text;
        list->AddRow(row);
    }
}

void FE_Highscore::Cancel(UifControl*) {
    ScreenStack& stack = ScreenStack::InGame();
    // Closes only this screen: if another one is on top, or the stack is empty, Cancel does
    // nothing. The name compared is the one the constructor sets.
    if (stack.Top() && stack.Top()->name == "FE_Highscore")
        stack.CloseTopScreen();
}

void RegisterHighscoreHandlers(HandlerRegistry& registry) {
    const HandlerEntry handlers[] = {{"Init", &FE_Highscore::Init}, {"Cancel", &FE_Highscore::Cancel}};
    registry.RegisterTable(kLayout, handlers);
}
