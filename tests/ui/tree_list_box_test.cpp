/*
 * Checks a tree list on its own and as the drop-down of a combo box, mostly through simulated
 * clicks. Rows are counted over the items that expanded parents leave showing, so expanding,
 * scrolling and hit points all depend on the current row order. A combo finds its tree or list by
 * a shared Id, and the dialog decides which open drop-down a press closes. The later fixture puts
 * a tree and a list side by side because the two follow different closing rules.
 */
#include "ui/tooltip.h"
#include "ui/widgets/combo_box.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/scroll_bar.h"
#include "ui/widgets/tree_list_box.h"

#include "ui_driver.h"

#include <gtest/gtest.h>

namespace {

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui.painter.images["dlg"] = {300, 300};
        ui.painter.images["arrow"] = {16, 64};
        // The tree's rectangle is its first row only, 20 high; the scroll parts with the same Id
        // set how far the rows reach down.
        dialog = ui.OpenLayout("UIF_Tree", {LineSpec("Dialog", 0, 0, 0, 300, 300).Image("dlg"),
                                            LineSpec("ScrollBar", 3, 200, 10, 216, 90).Image("arrow"),
                                            LineSpec("TreeListBox", 3, 10, 10, 200, 30),
                                            LineSpec("ScrollBtnUp", 3, 200, 10, 216, 26).Image("arrow"),
                                            LineSpec("ScrollBtnDown", 3, 200, 74, 216, 90).Image("arrow")});
        ASSERT_TRUE(dialog) << ui.problems.Last();
        tree = dialog->GetControlAs<TreeListBox>(2);
        ASSERT_TRUE(tree);
    }
    // Gives the item to the tree, which owns it from then on; the returned pointer is for looking
    // at it and changing it. The parent is set before AddItem, which files the item among that
    // parent's children.
    TreeListItem* Add(const std::string& text, TreeListItem* parent = nullptr, int32_t id = 0) {
        auto item = std::make_unique<TreeListItem>();
        item->text = text;
        item->id = id;
        item->parent = parent;
        item->backgroundCollapsed = item->backgroundExpanded = "row";
        item->iconExpanded = item->iconCollapsed = "icon";
        // The icon takes the first 16 pixels of a row, so a click at x 5 is on it and one at the
        // default 100 is not.
        item->iconRect = {0, 0, 16, 16};
        return tree->AddItem(std::move(item));
    }
    UiPoint RowPoint(int32_t row, int32_t x = 100) const {
        const UiRect r = tree->GetLayoutRecord().Rect;
        // The middle of a row, counted from the first visible one: with no scrolling, row 3 is at
        // top + 3 * 20 + 10. The point goes stale when the tree scrolls or an item above opens or
        // closes.
        return {r.left + x, r.top + (row - tree->GetFirstVisibleRow()) * 20 + 10};
    }

    UiDriver ui;
    Dialog* dialog = nullptr;
    TreeListBox* tree = nullptr;
};

TEST_F(TreeTest, RowsFollowExpandedItems) {
    // The rows run from the tree's top at 10 to the lower button's bottom at 90, and 80 / 20 = 4.
    EXPECT_EQ(tree->GetPageRows(), 4) << "from the first row to the lower button's bottom";
    TreeListItem* a = Add("a", nullptr, 1);
    TreeListItem* a1 = Add("a1", a, 11);
    Add("a2", a, 12);
    TreeListItem* b = Add("b", nullptr, 2);
    EXPECT_EQ(tree->GetSelectedItem(), a) << "the first item added to a fresh tree is selected";
    // Only a and b count while a is collapsed, which also puts b at row 1.
    EXPECT_EQ(tree->GetRowCount(), 2);
    EXPECT_EQ(tree->GetRowOfItem(a1), -1) << "inside a collapsed item";
    EXPECT_EQ(tree->GetItemAtRow(1), b);
    EXPECT_EQ(tree->GetItemAtRow(7), nullptr);
    EXPECT_EQ(tree->FindItem(12), a->children[1].get());

    tree->SelectItem(a1);
    EXPECT_TRUE(a->expanded) << "selecting an item opens its parent";
    EXPECT_EQ(tree->GetRowOfItem(a1), 1);
    // The rows are now a, a1, a2 and b.
    EXPECT_EQ(tree->GetRowCount(), 4);

    // The tree owns its items, so the pointers got from Add must not be used after this.
    tree->Clear();
    EXPECT_EQ(tree->GetRowCount(), 0);
    Add("c");
    EXPECT_EQ(tree->GetSelectedItem(), nullptr) << "after a clear, adding selects nothing";
}

TEST_F(TreeTest, AClickOnTheIconTogglesItemsWithTwoDescendants) {
    TreeListItem* a = Add("a");
    Add("a1", a);
    Add("a2", a);
    TreeListItem* b = Add("b");
    Add("b1", b);
    ui.Frame();
    const UiPoint icon = RowPoint(0, 5);
    ui.Click(icon.x, icon.y);
    EXPECT_TRUE(a->expanded);
    EXPECT_EQ(tree->GetRowCount(), 4);
    // With a open, its two children take rows 1 and 2 and push b down to row 3.
    const UiPoint bIcon = RowPoint(3, 5);
    ui.Click(bIcon.x, bIcon.y);
    EXPECT_FALSE(b->expanded) << "one descendant is not enough";
    // The click on the icon still selects the item although it does not open it.
    EXPECT_EQ(tree->GetSelectedItem(), b);

    // The item is open at this point, so a working toggle would close it.
    a->iconExpanded.clear();
    ui.Click(icon.x, icon.y);
    EXPECT_TRUE(a->expanded) << "no expanded icon: the icon does not toggle";
}

TEST_F(TreeTest, ScrollsWithinItsRowsAndNeverDividesByAZeroRowHeight) {
    for (int i = 0; i < 10; ++i)
        Add("item" + std::to_string(i));
    for (int i = 0; i < 20; ++i)
        tree->ScrollDown();
    // Ten rows on a page of four leave 10 - 4 = 6 as the last first row, however often the list is
    // scrolled; setting row 50 directly is cut to the same limit.
    EXPECT_EQ(tree->GetFirstVisibleRow(), 6);
    tree->SetFirstVisibleRow(50);
    EXPECT_EQ(tree->GetFirstVisibleRow(), 6);

    // A row is as high as the tree's rectangle, so this makes the height 0. Counting page rows,
    // selecting and drawing must each get by without dividing by it.
    tree->Record().Rect.bottom = tree->Record().Rect.top; // rows of no height
    tree->Clear();
    EXPECT_EQ(tree->GetPageRows(), 0);
    TreeListItem* a = Add("a");
    // Selected by hand, because adding to a cleared tree selects nothing.
    tree->SelectItem(a);
    ui.Frame();
}

} // namespace

namespace {

TEST(TreeDropDown, AComboOpensItsTreeAndAClickChoosesAnItem) {
    UiDriver ui;
    ui.painter.images["dlg"] = {300, 300};
    ui.painter.images["combo"] = {100, 80};
    Dialog* dialog =
        ui.OpenLayout("UIF_TreeCombo", {LineSpec("Dialog", 0, 0, 0, 300, 300).Image("dlg"),
                                        LineSpec("TreeListBox", 4, 10, 40, 200, 60),
                                        LineSpec("ComboBox", 4, 10, 10, 110, 30).Image("combo")});
    ASSERT_TRUE(dialog) << ui.problems.Last();
    auto* tree = dialog->GetControlAs<TreeListBox>(1);
    auto* combo = dialog->GetControlAs<ComboBox>(2);
    ASSERT_TRUE(tree && combo);
    // The combo of the same Id turns the tree into a drop-down, which starts hidden.
    EXPECT_TRUE(tree->IsDropDown());
    EXPECT_FALSE(tree->IsVisible());
    for (const char* name : {"first", "second"}) {
        auto item = std::make_unique<TreeListItem>();
        item->text = name;
        item->backgroundCollapsed = "row";
        tree->AddItem(std::move(item));
    }
    ui.Frame();
    const UiRect face = combo->GetLayoutRecord().Rect;
    ui.Click(face.left + 20, face.top + 10);
    EXPECT_TRUE(tree->IsVisible());
    const UiRect first = tree->GetLayoutRecord().Rect;
    // The rectangle covers the first row, so 20 further down and 10 more is the middle of the
    // second.
    ui.Click(first.left + 20, first.top + 20 + 10);
    EXPECT_FALSE(tree->IsVisible()) << "the choosing click closes the tree";
    ASSERT_TRUE(tree->GetSelectedItem());
    EXPECT_EQ(tree->GetSelectedItem()->text, "second");
    // The painter keeps one frame's drawing. With the tree closed, "second" in this frame can come
    // from the combo alone, not from the tree's row.
    ui.Frame();
    EXPECT_TRUE(ui.painter.Find("second")) << "the combo shows the choice";
}

TEST(TreeDropDown, PartnersOfOneIdAreAllBoundAndAClickOpensOnlyTheList) {
    // A tree and a list share the Id of a combo and of a scroll bar below
    // the tree; a line the loader makes nothing of ends the layout.
    UiDriver ui;
    ui.painter.images["dlg"] = {300, 300};
    ui.painter.images["combo"] = {100, 80};
    ui.WriteLayout(
        "UIF_Shared",
        LayoutText({LineSpec("Dialog", 0, 0, 0, 300, 300).Image("dlg"),
                    LineSpec("TreeListBox", 4, 10, 40, 200, 60), LineSpec("ScrollBar", 4, 200, 40, 216, 100),
                    LineSpec("ListBoxText", 4, 10, 110, 200, 130),
                    LineSpec("ComboBox", 4, 10, 10, 110, 30).Image("combo"),
                    LineSpec("Gauge", 5, 0, 0, 10, 10), LineSpec("Text", 6, 0, 0, 10, 10)}));
    // The unknown keyword leaves a problem in the log but does not make the load fail.
    ASSERT_TRUE(ui.manager.LoadLayout("UIF_Shared")) << ui.problems.Last();
    EXPECT_NE(ui.problems.Last().find("keyword \"Gauge\" makes no widget"), std::string::npos);
    ui.manager.OpenDialog("UIF_Shared");
    Dialog* dialog = ui.manager.FindDialog("UIF_Shared");
    // The dialog itself counts as one, followed by the tree, the scroll bar, the list and the
    // combo; the Text after Gauge is not made.
    ASSERT_EQ(dialog->GetControlCount(), 5) << "the lines from the unknown keyword on make nothing";
    auto* tree = dialog->GetControlAs<TreeListBox>(1);
    auto* bar = dialog->GetControlAs<ScrollBar>(2);
    auto* list = dialog->GetControlAs<ListBox>(3);
    auto* combo = dialog->GetControlAs<ComboBox>(4);
    ASSERT_TRUE(tree && bar && list && combo);
    EXPECT_EQ(bar->GetTree(), tree) << "the scroll bar gets the tree above it";
    EXPECT_EQ(combo->GetList(), list);
    EXPECT_EQ(combo->GetTree(), tree);
    ui.Frame();

    const UiRect face = combo->GetLayoutRecord().Rect;
    ui.Click(face.left + 20, face.top + 10);
    EXPECT_TRUE(list->IsVisible());
    EXPECT_FALSE(tree->IsVisible()) << "a click opens only the list";
    ui.Click(face.left + 20, face.top + 10);
    EXPECT_FALSE(list->IsVisible());
    // Toggle is called directly here and skips the choice a click makes between the list and the
    // tree.
    combo->Toggle();
    EXPECT_TRUE(list->IsVisible());
    EXPECT_TRUE(tree->IsVisible()) << "a handler's toggle opens both";
}

// A dialog with a drop-down tree (Id 4), a drop-down list (Id 6) and a
// plain button (Id 7).
class TreeAndListDropDowns : public ::testing::Test {
protected:
    void SetUp() override {
        ui.painter.images["dlg"] = {400, 300};
        ui.painter.images["combo"] = {100, 80};
        const HandlerEntry handlers[] = {{"Pressed", [](UifControl*) { ++presses; }}};
        ui.registry.RegisterTable("UIF_DropDowns", handlers);
        presses = 0;
        dialog = ui.OpenLayout("UIF_DropDowns",
                               {LineSpec("Dialog", 0, 0, 0, 400, 300).Image("dlg"),
                                LineSpec("TreeListBox", 4, 10, 40, 200, 60),
                                LineSpec("ComboBox", 4, 10, 10, 110, 30).Image("combo"),
                                LineSpec("ListBoxText", 6, 210, 40, 300, 60).Image("combo"),
                                LineSpec("ComboBox", 6, 210, 10, 310, 30).Image("combo"),
                                LineSpec("Button", 7, 10, 250, 110, 270, "Pressed").Image("combo")});
        ASSERT_TRUE(dialog) << ui.problems.Last();
        tree = dialog->GetControlAs<TreeListBox>(1);
        treeCombo = dialog->GetControlAs<ComboBox>(2);
        list = dialog->GetControlAs<ListBox>(3);
        listCombo = dialog->GetControlAs<ComboBox>(4);
        button = dialog->GetControl(5);
        ASSERT_TRUE(tree && treeCombo && list && listCombo && button);
        auto item = std::make_unique<TreeListItem>();
        item->text = "only";
        item->backgroundCollapsed = "row";
        tree->AddItem(std::move(item));
        ui.Frame();
    }

    // Static because the handler is a lambda without captures and has no fixture to reach. It
    // outlives each test, so SetUp sets it back to 0.
    static inline int presses = 0;
    UiDriver ui;
    Dialog* dialog = nullptr;
    TreeListBox* tree = nullptr;
    ComboBox* treeCombo = nullptr;
    ListBox* list = nullptr;
    ComboBox* listCombo = nullptr;
    UifControl* button = nullptr;
};

TEST_F(TreeAndListDropDowns, AnOpenTreeClosesWhateverWidgetIsPressed) {
    // One widget shares the tree's Id and the other does not, and the tree must close for both.
    // The cast gives the two list entries one type. Each pass opens the tree anew, which works
    // because the pass before left the combo closed.
    for (UifControl* widget : {static_cast<UifControl*>(treeCombo), button}) {
        treeCombo->Toggle();
        ASSERT_TRUE(tree->IsVisible());
        ListBox* openList = nullptr;
        TreeListBox* openTree = nullptr;
        // Fills in whichever drop-downs are open; the list is closed, so its pointer stays null.
        dialog->FindOpenLists(openList, openTree);
        EXPECT_EQ(openTree, tree);
        EXPECT_EQ(openList, nullptr);
        dialog->CloseOtherLists(widget);
        EXPECT_FALSE(tree->IsVisible()) << widget->GetTypeName();
        // The combo's own open state must follow the tree, or its next toggle would go the wrong
        // way.
        EXPECT_FALSE(treeCombo->IsOpen()) << widget->GetTypeName();
    }
}

TEST_F(TreeAndListDropDowns, AnOpenListClosesOnlyForAnotherId) {
    listCombo->Toggle();
    ASSERT_TRUE(list->IsVisible());
    // Unlike a tree, a list stays open when the pressed widget has its Id, here 6; the button has
    // Id 7.
    dialog->CloseOtherLists(listCombo);
    EXPECT_TRUE(list->IsVisible()) << "its own combo keeps it";
    dialog->CloseOtherLists(button);
    EXPECT_FALSE(list->IsVisible());
    EXPECT_FALSE(listCombo->IsOpen());
}

TEST_F(TreeAndListDropDowns, AnOpenTreeKeepsThePressFromWidgetsOfOtherIds) {
    const UiRect face = button->GetLayoutRecord().Rect;
    // A plain click first shows that the button works while no drop-down is open.
    ui.Click(face.left + 5, face.top + 5);
    EXPECT_EQ(presses, 1);
    // Opened from code, not by a click on the combo, so the press that follows is the first one
    // the open tree sees.
    treeCombo->Toggle();
    ui.Move(face.left + 5, face.top + 5);
    ui.Press();
    ui.Frame();
    EXPECT_TRUE(tree->IsVisible()) << "the press is not given to the button, which would close the tree";
    ui.Release();
    ui.Frame();
    // The count goes from 1 to 2 on the release, so the button fires then even though the press
    // was kept from it.
    EXPECT_EQ(presses, 2) << "the release still reaches the button";
}

TEST_F(TreeAndListDropDowns, ADeactivatedDialogClosesATreeTheCursorIsNotOn) {
    treeCombo->Toggle();
    ui.Move(300, 200); // on the frame only
    ui.Frame();
    // Called directly, and no button is pressed in this test: where the cursor stands decides, as
    // the second half shows with the cursor on the first row.
    dialog->CloseListsOnOutsideClick();
    EXPECT_FALSE(tree->IsVisible());
    EXPECT_FALSE(treeCombo->IsOpen());
    treeCombo->Toggle();
    const UiRect row = tree->GetLayoutRecord().Rect;
    ui.Move(row.left + 5, row.top + 5);
    ui.Frame();
    dialog->CloseListsOnOutsideClick();
    EXPECT_TRUE(tree->IsVisible()) << "the cursor is on the tree";
}

TEST_F(TreeTest, AnItemsOwnToolTipShowsWhileTheMouseIsOverIt) {
    // The tooltip is set after the item was added, which works because Add returns the item the
    // tree holds.
    Add("a", nullptr, 1)->toolTip = "first";
    Add("b", nullptr, 2);
    Add("c", nullptr, 3)->toolTip = "third";
    // The order of the rows matters: row 1 has no tooltip of its own and shows "first" only
    // because row 0 was visited just before.
    for (const auto& [row, expected] :
         std::vector<std::pair<int32_t, std::string>>{{0, "first"}, {1, "first"}, {2, "third"}}) {
        const UiPoint at = RowPoint(row);
        ui.Move(at.x, at.y);
        ui.Frame();
        // Stops the test before the next line would use a null tooltip.
        ASSERT_NE(tree->GetToolTip(), nullptr) << row;
        EXPECT_EQ(tree->GetToolTip()->GetText(), expected)
            << "row " << row << ": an item without one keeps the last";
    }
}

} // namespace
