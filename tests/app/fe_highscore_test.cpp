/*
 * Fills the global high score table, opens its screen on the in-game stack and checks the row
 * texts, the title and the list's length. A click then closes the screen again.
 */
#include "app/fe_highscore.h"
#include "app/highscores.h"
#include "program_ui_fixture.h"
#include "tests/shipped_data.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text.h"

#include <gtest/gtest.h>

namespace {

TEST(HighscoreScreen, ListsTheTableWithTheScreensTexts) {
    ASSERT_TRUE(LoadShippedDatabase());
    ProgramUi ui{"FE_Highscore"};
    RegisterHighscoreHandlers(ui.registry);
    ResetHighscores();
    SetHighscoreName(0, "Greta %s %n");
    SetHighscorePoints(0, 1234567);
    // 4102444800 is midnight UTC on 1 January 2100. The twelve hours added keep the date the same
    // in zones from UTC-12 to just under UTC+12.
    SetHighscoreTime(0, 4102444800 + 12 * 3600);
    const std::vector<std::string> rows = HighscoreRowTexts();
    ASSERT_EQ(rows.size(), kHighscoreCount);
    // A name is a value, never a format.
    EXPECT_EQ(rows[0], "1,234,567   01.01.2100   Greta %s %n");

    ScreenStack& stack = ScreenStack::InGame();
    stack.PushScreen(std::make_unique<FE_Highscore>());
    stack.UpdateScreens();
    Dialog* dialog = ProgramUi::manager().FindDialog("FE_Highscore");
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->GetControlAs<Text>(5), nullptr);
    EXPECT_EQ(dialog->GetControlAs<Text>(5)->GetText(), "High scores");
    ListBox* list = dialog->GetControlAs<ListBox>(1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetRowCount(), int32_t(kHighscoreCount));

    ui.Click(*dialog->GetControl(6));
    EXPECT_TRUE(stack.Empty());
    // The click empties the stack at once, but the dialog is looked up only after another frame.
    ui.Frame();
    EXPECT_EQ(ProgramUi::manager().FindDialog("FE_Highscore"), nullptr);
}

} // namespace
