/*
 * Opens a dialog with three tabs, two of which load page layouts of their own, and checks which
 * page shows, where it stands and whose handler runs. A tab's page widgets are its children and
 * are reached through it, not through the dialog. The handlers append to file-wide lists, so a
 * test can tell who fired and how often; SetUp empties the lists because they outlive each
 * fixture.
 */
#include "ui/widgets/button.h"
#include "ui/widgets/tab.h"

#include "ui_driver.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> pressed;
// Records the name of the layout the widget came from, which tells the buttons of the two pages
// apart.
void PageButton(UifControl* c) {
    pressed.push_back(c ? c->GetLayoutName() : "null");
}
std::vector<std::string> tabsPressed;
void TabPressed(UifControl* c) {
    tabsPressed.push_back(c ? c->GetLayoutRecord().OpenLayout : "null");
}

class TabTest : public ::testing::Test {
protected:
    void SetUp() override {
        pressed.clear();
        tabsPressed.clear();
        ui.painter.images["dlg"] = {400, 300};
        ui.painter.images["tab"] = {80, 80}; // 4 frames of 80 x 20
        ui.painter.images["btn"] = {60, 80};
        // The page layouts name this handler, yet it is registered under the dialog that holds the
        // tabs, since page widgets are bound under that name.
        ui.registry.Register("UIF_Tabs", "PageButton", &PageButton);
        ui.registry.Register("UIF_Tabs", "TabPressed", &TabPressed);
        // Both pages are alike, with the button at the same place, so a click there reaches
        // whichever page is shown. In a tab's children the page's dialog line is 0 and the button
        // 1.
        for (const char* page : {"UIF_PageA", "UIF_PageB"})
            ui.WriteLayout(page,
                           LayoutText({LineSpec("Dialog", 0, 0, 0, 400, 280),
                                       LineSpec("Button", 5, 10, 10, 70, 30, "PageButton").Image("btn")}));
        // Tabs of one Id form a group: the first two share Id 1, the third is alone with Id 2 and
        // opens no layout.
        dialog = ui.OpenLayout(
            "UIF_Tabs", {LineSpec("Dialog", 0, 0, 0, 400, 300).Image("dlg"),
                         LineSpec("Tab", 1, 0, 0, 80, 20).Image("tab").Open("UIF_PageA"),
                         LineSpec("Tab", 1, 80, 0, 160, 20, "TabPressed").Image("tab").Open("UIF_PageB"),
                         LineSpec("Tab", 2, 200, 0, 280, 20).Image("tab")});
        ASSERT_TRUE(dialog) << ui.problems.Last();
        // The number is the line's position in the layout, with the dialog at 0, and not the Id.
        a = dialog->GetControlAs<Tab>(1);
        b = dialog->GetControlAs<Tab>(2);
        lone = dialog->GetControlAs<Tab>(3);
        ASSERT_TRUE(a && b && lone);
        ui.Frame();
        ui.Frame();
    }
    void ClickAt(const UiRect& r) { ui.Click(r.left + 10, r.top + 10); }

    UiDriver ui;
    Dialog* dialog = nullptr;
    Tab* a = nullptr;
    Tab* b = nullptr;
    Tab* lone = nullptr;
};

TEST_F(TabTest, HitInfoNamesThePageWidgetUnderThePoint) {
    const UifLayoutRecord& button = a->GetChild(1)->GetLayoutRecord();
    EXPECT_EQ(a->HitInfo({button.Rect.left + 5, button.Rect.top + 5}).Handler, "PageButton");
    // Comparing addresses shows that HitInfo hands back the tab's own record and not an equal one.
    EXPECT_EQ(&a->HitInfo({a->GetLayoutRecord().Rect.left + 5, a->GetLayoutRecord().Rect.top + 5}),
              &a->GetLayoutRecord())
        << "off the page: the tab's own record";
    EXPECT_EQ(&lone->HitInfo({button.Rect.left + 5, button.Rect.top + 5}), &lone->GetLayoutRecord())
        << "an empty page";
    EXPECT_EQ(dialog->FindControl(5, "Button", a), a->GetChild(1)) << "found on the page";
    EXPECT_EQ(dialog->FindControl(5, "Button"), nullptr) << "the dialog's own widgets hold no such button";
}

TEST_F(TabTest, TheFirstTabOfEachGroupStartsSelected) {
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    EXPECT_TRUE(lone->IsSelected()) << "a group of its own, with an empty page";
    ASSERT_EQ(a->GetChildren().size(), 2u);
    EXPECT_TRUE(a->GetChild(1)->IsVisible());
    EXPECT_FALSE(b->GetChild(1)->IsVisible());
    const UiPoint origin = dialog->GetPosition();
    // The tabs are 20 high and the button is at (10, 10) in its page, so it stands 30 below the
    // dialog's top.
    EXPECT_EQ(a->GetChild(1)->GetPosition(), (UiPoint{origin.x + 10, origin.y + 20 + 10}))
        << "the page stands below the tabs, from the dialog's left";
}

TEST_F(TabTest, PressingATabShowsItsPageAndItsWidgetsFire) {
    ClickAt(b->GetLayoutRecord().Rect);
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(b->GetChild(1)->IsVisible());
    EXPECT_FALSE(a->GetChild(1)->IsVisible());
    ClickAt(b->GetLayoutRecord().Rect);
    EXPECT_TRUE(b->IsSelected()) << "pressing the selected tab keeps it";

    ClickAt(b->GetChild(1)->GetLayoutRecord().Rect);
    EXPECT_EQ(pressed, std::vector<std::string>{"UIF_PageB"}) << "bound under the tab's dialog";
}

TEST_F(TabTest, ATabsHandlerRunsOnceWhenItIsPressed) {
    // Press and release are given by hand, with a held frame between them, because Click would
    // hide which of them ran the handler.
    const UiRect r = b->GetLayoutRecord().Rect;
    ui.Move(r.left + 10, r.top + 10);
    ui.Press();
    ui.Frame();
    EXPECT_EQ(tabsPressed, std::vector<std::string>{"UIF_PageB"}) << "on the press, before the release";
    EXPECT_TRUE(b->IsSelected());
    ui.Frame();
    ui.Release();
    ui.Frame();
    EXPECT_EQ(tabsPressed.size(), 1u) << "neither while held nor on the release";

    ClickAt(b->GetChild(1)->GetLayoutRecord().Rect);
    EXPECT_EQ(pressed, std::vector<std::string>{"UIF_PageB"});
    EXPECT_EQ(tabsPressed.size(), 1u) << "a page widget fires its own handler only";
}

TEST_F(TabTest, PageWidgetsAreNotCoveredByTheirOwnTab) {
    // Page widgets numbered below their tab: asking whether they are
    // covered must neither recurse through the tab nor find the tab.
    UifControl* button = a->GetChild(1);
    // Lowers the button's Id from 5 to 0, under the tab's 1. The test must do this before the hit
    // test, which is to find the button itself.
    button->Record().Id = 0;
    const UiRect r = button->GetLayoutRecord().Rect;
    EXPECT_EQ(button->HitTest({r.left + 5, r.top + 5}), button);
    ClickAt(r);
    EXPECT_EQ(pressed, std::vector<std::string>{"UIF_PageA"});
}

} // namespace
