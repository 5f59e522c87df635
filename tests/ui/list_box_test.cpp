/*
 * Drives list boxes, their scroll bar and buttons, and combo boxes through whole frames of
 * simulated mouse input, then checks their state and what the recording painter drew. The fixture
 * opens one dialog in which widgets with the same Id work together: 5 joins a list, its scroll bar
 * and a down button, 6 a combo and its drop-down list. Input is recorded first and takes effect in
 * the next Frame, so presses, moves and releases need frames between them. Expected positions are
 * layout coordinates plus the dialog's origin.
 */
#include "ui/widgets/combo_box.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/scroll_bar.h"

#include "ui_driver.h"

#include <gtest/gtest.h>

namespace {

// Pick notes the selection at the moment it runs, which shows both how often a handler fired and
// that the selection was set before it. The vector outlives a single test, so SetUp empties it.
std::vector<int32_t> picked;
void Pick(UifControl* c) {
    auto* list = dynamic_cast<ListBox*>(c);
    // -99 marks a control that is no ListBox; -1 would be mistaken for a list without a selection.
    picked.push_back(list ? list->GetSelection() : -99);
}

// The images stay empty, which matters for AppendRow: it fills empty images from an earlier row.
ListRowTexts Row(std::string text) {
    ListRowTexts row;
    row.text = std::move(text);
    return row;
}

class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        picked.clear();
        ui.painter.images["dlg"] = {400, 400};
        ui.painter.images["row"] = {100, 80}; // 4 frames of 100 x 20
        ui.painter.images["track"] = {16, 100};
        ui.painter.images["knob"] = {16, 192}; // 12 frames of 16 x 16
        ui.painter.images["arrow"] = {16, 64};
        ui.painter.images["combo"] = {100, 80};
        // The handler is registered before the layout is opened, because binding a name that the
        // registry lacks stores null.
        ui.registry.Register("UIF_Lists", "Pick", &Pick);
        dialog = ui.OpenLayout("UIF_Lists",
                               {
                                   LineSpec("Dialog", 0, 0, 0, 400, 400).Image("dlg"),
                                   LineSpec("ScrollBar", 5, 110, 10, 126, 70).Image("track"),
                                   LineSpec("ListBoxText", 5, 10, 10, 110, 30, "Pick").Image("row"),
                                   LineSpec("ListBoxText", 5, 10, 30, 110, 50).Image("row"),
                                   LineSpec("ListBoxText", 5, 10, 50, 110, 70).Image("row"),
                                   LineSpec("ScrollBtnDown", 5, 110, 70, 126, 86).Image("arrow"),
                                   LineSpec("ListBoxTextHI", 6, 200, 10, 300, 30, "Pick").Image("row"),
                                   LineSpec("ListBoxTextHI", 6, 200, 30, 300, 50).Image("row"),
                                   LineSpec("ComboBox", 6, 200, 100, 300, 120).Image("combo"),
                               });
        ASSERT_TRUE(dialog) << ui.problems.Last();
        // The index counts widgets, not lines, with the dialog as 0. The three ListBoxText lines
        // make the single control 2, so the down button on the sixth line is control 3. Adding a
        // line to the layout shifts the indices after it.
        bar = dialog->GetControlAs<ScrollBar>(1);
        list = dialog->GetControlAs<ListBox>(2);
        down = dialog->GetControlAs<ScrollBtn>(3);
        dropDown = dialog->GetControlAs<ListBox>(4);
        combo = dialog->GetControlAs<ComboBox>(5);
        // A fatal failure in SetUp keeps the test body from running, so the tests use these
        // pointers without checking them again.
        ASSERT_TRUE(bar && list && down && dropDown && combo);
        origin = dialog->GetPosition();
        ui.Frame();
    }
    UiPoint RowCentre(ListBox* which, int32_t i) const {
        const UiRect r = which->RowScreenRect(i);
        return {r.left + r.Width() / 2, r.top + r.Height() / 2};
    }
    // Rows go behind those already there, so a second call lengthens the list and starts its texts
    // at row0 again.
    void Fill(int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            list->AddRow(Row("row" + std::to_string(i)));
    }

    UiDriver ui;
    Dialog* dialog = nullptr;
    ScrollBar* bar = nullptr;
    ListBox* list = nullptr;
    ScrollBtn* down = nullptr;
    ListBox* dropDown = nullptr;
    ComboBox* combo = nullptr;
    UiPoint origin;
};

TEST_F(ListBoxTest, RowsFillSlotsThenFollowAtTheirStep) {
    // GetRows includes the empty slots of the layout, while GetRowCount counts only rows with
    // content: after Clear they give 3 and 0.
    EXPECT_EQ(list->GetRows().size(), 3u);
    EXPECT_EQ(list->GetPageRows(), 3);
    Fill(5);
    ASSERT_EQ(list->GetRows().size(), 5u);
    EXPECT_EQ(list->GetRowCount(), 5);
    // The slots start at 10, 30 and 50, a step of 20, so row 4 lies at 10 + 4 * 20 = 90.
    EXPECT_EQ(list->GetRows()[4].record.Rect.top, origin.y + 90) << "the step of the slots goes on";
    EXPECT_EQ(list->GetFirstVisibleRow(), 0) << "adding scrolls back to the top";
    ListRowTexts out;
    EXPECT_FALSE(list->GetRow(5, out));
    EXPECT_FALSE(list->GetRow(-1, out));
    EXPECT_EQ(list->RowAt(99), nullptr);
    list->SetSelection(42);
    EXPECT_EQ(list->GetSelection(), -1) << "a row the list lacks selects none";

    list->Clear();
    EXPECT_EQ(list->GetRowCount(), 0);
    EXPECT_EQ(list->GetRows().size(), 3u);
    EXPECT_EQ(list->GetRows()[2].image1, "row") << "the slots keep their images";
}

// AddRow takes the images as given, whereas AppendRow fills the empty ones from the last row with
// content. The values therefore pass down the list: "third" has its badge from "second", which had
// it from "first".
TEST_F(ListBoxTest, AppendedRowsCopyTheLastRowWithContent) {
    ListRowTexts first = Row("first");
    first.image2 = "icon";
    first.image3 = "badge";
    list->AddRow(first);
    list->AppendRow(Row("second"));
    list->AppendRow(Row("third"));
    ListRowTexts fourth = Row("fourth");
    fourth.image2 = "other";
    list->AppendRow(fourth);
    ASSERT_EQ(list->GetRowCount(), 4);
    ASSERT_EQ(list->GetRows().size(), 4u);
    const auto& rows = list->GetRows();
    EXPECT_EQ(rows[1].text, "second");
    EXPECT_EQ(rows[1].image2, "icon") << "an image the content leaves empty comes from the copied row";
    EXPECT_EQ(rows[2].image3, "badge");
    EXPECT_EQ(rows[2].record.Rect.top, origin.y + 50) << "a slot keeps its place";
    // The last slot starts at 50, and one step of 20 further is 70.
    EXPECT_EQ(rows[3].record.Rect.top, origin.y + 70) << "beyond the slots, one step on";
    EXPECT_EQ(rows[3].image2, "other");
    EXPECT_EQ(rows[3].image3, "badge");
}

TEST_F(ListBoxTest, RowGapAndRowImagesLayTheRowsOut) {
    // The gap is added to the row height: 20 + 5 gives tops at 10, 35 and 60.
    list->SetRowGap(5);
    EXPECT_EQ(list->GetRowGap(), 5);
    // The reference must show the list's own rows and not a copy, since the checks after
    // SetAllRowImages read the new sizes through it.
    const auto& rows = list->GetRows();
    EXPECT_EQ(rows[1].record.Rect.top, origin.y + 35);
    EXPECT_EQ(rows[2].record.Rect.top, origin.y + 60);
    EXPECT_EQ(rows[2].record.Rect.Height(), 20);
    EXPECT_EQ(rows[2].record.Rect.left, origin.x + 10) << "across the list nothing moves";

    // The height of a frame becomes the height of a row: 120 / 4 = 30, and with the gap of 5 the
    // rows start at 10, 45 and 80.
    ui.painter.images["tall"] = {120, 120}; // 4 frames of 120 x 30
    list->SetAllRowImages("missing");
    EXPECT_EQ(list->GetRowImage(1), "row") << "an image that is not there changes nothing";
    list->SetAllRowImages("tall");
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list->GetRowImage(i), "tall") << i;
        EXPECT_EQ(rows[size_t(i)].record.Rect.Width(), 120) << i;
        EXPECT_EQ(rows[size_t(i)].record.Rect.top, origin.y + 10 + i * 35) << "30 high, the gap of 5 kept";
    }
    // There is no row 9, so nothing is set and the query answers with an empty name.
    list->SetRowImage(9, "none");
    EXPECT_EQ(list->GetRowImage(9), "");
    // Unlike SetAllRowImages, setting the image of a single row takes a name the painter does not
    // know.
    list->SetRowImage(0, "top");
    EXPECT_EQ(list->GetRowImage(0), "top");
}

TEST_F(ListBoxTest, AddedSlotsGrowThePage) {
    Fill(4); // one row beyond the three slots
    list->SetSelection(3);
    // The new slot goes in at index 3, after the three slots of the layout. That pushes row3 from
    // 3 to 4, and the selection has to move with it.
    list->AddSlot("ListBoxText", "Pick", {10, 200, 110, 220}, "slot", "row", "", true, 4);
    EXPECT_EQ(list->GetPageRows(), 4);
    EXPECT_EQ(list->GetLastVisibleRow(), 4);
    ASSERT_EQ(list->GetRows().size(), 5u);
    EXPECT_EQ(list->GetRows()[3].text, "slot") << "slots stand before the rows beyond them";
    EXPECT_EQ(list->GetRows()[3].record.Handler, "Pick");
    EXPECT_EQ(list->GetRows()[4].text, "row3");
    EXPECT_EQ(list->GetRowCount(), 5);
    EXPECT_EQ(list->GetSelection(), 4) << "the selection stays on its row";
    list->Clear();
    EXPECT_EQ(list->GetRows().size(), 4u) << "the added slot stays a slot";
}

TEST_F(ListBoxTest, RemovingRowsKeepsTheSelectionOnItsRow) {
    struct Case {
        int32_t selected;
        int32_t removed;
        int32_t after;
    };
    // Removing a row above the selection lowers it by one, as in {3, 1, 2}. Removing the selected
    // row clears it, removing one below leaves it, and row 9 does not exist, so that call changes
    // nothing.
    const Case cases[] = {{3, 3, -1}, {3, 1, 2}, {3, 4, 3}, {0, 2, 0}, {0, 0, -1}, {-1, 2, -1}, {2, 9, 2}};
    for (const Case& c : cases) {
        list->Clear();
        Fill(5);
        list->SetSelection(c.selected);
        // The text is read before the removal, since the index may belong to another row
        // afterwards.
        const std::string marked = c.selected >= 0 ? list->GetRows()[size_t(c.selected)].text : "";
        list->RemoveRow(c.removed);
        EXPECT_EQ(list->GetSelection(), c.after) << c.selected << " minus " << c.removed;
        if (c.after >= 0) {
            EXPECT_EQ(list->GetRows()[size_t(c.after)].text, marked) << "the selection marks the same row";
            EXPECT_EQ(list->GetRows()[size_t(c.after)].state, 1u);
        }
    }
}

// The punctuation that may not open a wrapped line comes from the database,
// which writes a line feed as backslash-n: it is a line feed there, not a
// backslash and a letter, so a line opening with "n" keeps it.
TEST_F(ListBoxTest, TheDatabasesLineFeedInThePunctuationIsNoLetter) {
    // The C++ literal holds three characters, a full stop, a backslash and the letter n, and Init
    // has to turn the last two into one line feed.
    ui.manager.Init(".\\n", "", ui.manager.GetUiScreenRect(), ui.manager.GetUiWorkRect());
    EXPECT_EQ(ui.manager.GetUiPunctuation(), ".\n");
    list->SetWrapText(true);
    // Rows of eleven characters: the third line opens with "n", the fourth
    // with a full stop, which joins the line before it.
    list->AddRow(Row("aaaaaaaaaa bbbbbbbbbb nnnnnnnnnn .c"));
    ASSERT_EQ(list->GetRowCount(), 4);
    // The full stop makes this line twelve characters, one more than fits, because punctuation may
    // exceed the width rather than open a line. If n counted as punctuation, the first n would
    // have moved up to the line of b's.
    EXPECT_EQ(list->GetRows()[2].text, "nnnnnnnnnn .");
    EXPECT_EQ(list->GetRows()[3].text, "c");
}

TEST_F(ListBoxTest, WrappedTextsAlwaysMakeProgress) {
    list->SetWrapText(true);
    // The text breaks at a real line feed and also at a backslash followed by the letter n, which
    // gives three rows.
    list->AddRow(Row("one\ntwo\\nthree"));
    EXPECT_EQ(list->GetRowCount(), 3);
    list->Clear();
    // Rows of 100 pixels have 68 usable: eleven characters a row.
    list->AddRow(Row(std::string(30, 'x')));
    // Thirty characters wrap as 11 + 11 + 8.
    EXPECT_EQ(list->GetRows()[0].text, std::string(11, 'x'));
    EXPECT_EQ(list->GetRowCount(), 3);
    // A row narrower than the margin still takes a character at a time.
    list->Clear();
    // Wrapping keeps 100 - 68 = 32 pixels of a row free. A row of 20 pixels has less than nothing
    // left, so the wrap must take at least one character a row or it would never finish.
    for (ListBox* l : {list})
        for (int32_t i = 0; i < 3; ++i)
            l->RowAt(i)->record.Rect.right = l->RowAt(i)->record.Rect.left + 20;
    list->AddRow(Row("abc"));
    EXPECT_EQ(list->GetRowCount(), 3);
}

TEST_F(ListBoxTest, AClickSelectsAndFiresOnce) {
    Fill(3);
    ui.Frame();
    const UiPoint p = RowCentre(list, 1);
    ui.Click(p.x, p.y);
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(picked, std::vector<int32_t>{1});

    // A press on an empty row keeps the selection and fires nothing.
    list->RemoveRow(2);
    picked.clear();
    const UiPoint empty = RowCentre(list, 2);
    ui.Click(empty.x, empty.y);
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_TRUE(picked.empty());

    // Pressing on a row and releasing elsewhere selects nothing new.
    const UiPoint first = RowCentre(list, 0);
    ui.Move(first.x, first.y);
    ui.Press();
    ui.Frame();
    // The press and the release are in different frames, with the pointer off the list by the time
    // of the release.
    ui.Move(390, 390);
    ui.Release();
    ui.Frame();
    EXPECT_TRUE(picked.empty());
}

TEST_F(ListBoxTest, ShiftSelectsARangeInAMultiSelectionList) {
    list->SetMultiSelect(true);
    Fill(3);
    ui.Frame();
    const UiPoint a = RowCentre(list, 0);
    ui.Click(a.x, a.y);
    const UiPoint c = RowCentre(list, 2);
    // The messages are recorded directly because the driver's Click has no argument for key flags.
    // The plain click on row 0 before this sets the start of the range.
    ui.mouse.RecordMove(c, MouseInput::kShiftFlag);
    ui.mouse.RecordPress(MouseInput::Button::Left, c, MouseInput::kShiftFlag, UiDriver::kScreen);
    ui.Frame();
    ui.mouse.RecordRelease(MouseInput::Button::Left, c, MouseInput::kShiftFlag, UiDriver::kScreen);
    ui.Frame();
    EXPECT_EQ(list->GetSelectedRows(), (std::vector<int32_t>{0, 1, 2}));
}

// The mouse state keeps the key flags only for the frame of a message, so a
// press held over several frames must keep the modifiers it began with.
TEST_F(ListBoxTest, ModifiersHoldForAPressOfSeveralFrames) {
    struct Case {
        const char* what;
        uint32_t keys;
        std::vector<int32_t> selected;
    };
    // All three begin with row 0 selected by a plain click. Shift extends from there to row 2,
    // ctrl adds row 2 alone, and without a key row 2 replaces row 0.
    const Case cases[] = {
        {"shift", MouseInput::kShiftFlag, {0, 1, 2}},
        {"ctrl", MouseInput::kControlFlag, {0, 2}},
        {"none", 0, {2}},
    };
    for (const Case& c : cases) {
        list->Clear();
        list->SetMultiSelect(true);
        Fill(3);
        ui.Frame();
        const UiPoint a = RowCentre(list, 0);
        ui.Click(a.x, a.y);
        const UiPoint b = RowCentre(list, 2);
        ui.mouse.RecordMove(b, c.keys);
        ui.mouse.RecordPress(MouseInput::Button::Left, b, c.keys, UiDriver::kScreen);
        // Only the first of these frames contains the press message; the two after it have no key
        // flags of their own. Taking the modifiers from the current frame would give the result of
        // the "none" case for all three.
        ui.Frame();
        ui.Frame();
        ui.Frame();
        ui.mouse.RecordRelease(MouseInput::Button::Left, b, c.keys, UiDriver::kScreen);
        ui.Frame();
        EXPECT_EQ(list->GetSelectedRows(), c.selected) << c.what;
    }
}

TEST_F(ListBoxTest, TheScrollBarFollowsAndDrags) {
    EXPECT_EQ(bar->KnobLength(), 0) << "no knob while every row fits";
    Fill(12);
    ui.Frame();
    // The knob is the visible share of the track: 60 * 3 / 12 = 15.
    EXPECT_EQ(bar->KnobLength(), 15) << "60 pixels of track for 12 rows of 3";
    EXPECT_TRUE(bar->IsVertical());

    // The down button scrolls a row and the knob follows.
    const UiRect arrow = down->GetLayoutRecord().Rect;
    ui.Click(arrow.left + 8, arrow.top + 8);
    EXPECT_EQ(list->GetFirstVisibleRow(), 1);
    // The knob can travel 60 - 15 = 45 pixels for the 12 - 3 = 9 rows that can be scrolled, so one
    // row moves it by 5.
    EXPECT_EQ(bar->KnobRect().top, bar->GetLayoutRecord().Rect.top + 1 * 45 / 9);

    // Dragging the knob to the end shows the last page, and past the end
    // stops there.
    const UiRect knob = bar->KnobRect();
    // The knob is gripped 2 pixels below its top and then pulled 498 pixels down, far beyond its
    // travel of 45. The first visible row stops at 9, where rows 9 to 11 fill the page.
    ui.Move(knob.left + 8, knob.top + 2);
    ui.Press();
    ui.Frame();
    ui.Move(knob.left + 8, knob.top + 500);
    ui.Frame();
    EXPECT_EQ(list->GetFirstVisibleRow(), 9);
    ui.Release();
    ui.Frame();
    EXPECT_FALSE(bar->IsDragging());

    // A very long list keeps a knob of 13 pixels.
    Fill(300);
    bar->Refresh();
    EXPECT_EQ(bar->KnobLength(), ScrollBar::kMinKnob);
}

TEST_F(ListBoxTest, AShortTrackNeverDividesByZero) {
    Fill(12);
    UifLayoutRecord& r = bar->Record();
    // With a track of 10 pixels and a shortest knob of 13 there is no travel left by which the
    // drag of 5 pixels could be divided. The list must simply stay at the top.
    r.Rect.bottom = r.Rect.top + 10; // shorter than the shortest knob
    bar->Refresh();
    const UiRect knob = bar->KnobRect();
    ui.Move(knob.left + 8, knob.top + 1);
    ui.Press();
    ui.Frame();
    ui.Move(knob.left + 8, knob.top + 6);
    ui.Frame();
    ui.Release();
    ui.Frame();
    EXPECT_EQ(list->GetFirstVisibleRow(), 0);
}

TEST_F(ListBoxTest, HeldScrollButtonsRepeatAfterTheDelay) {
    Fill(40);
    ui.Frame();
    const UiRect arrow = down->GetLayoutRecord().Rect;
    ui.Move(arrow.left + 8, arrow.top + 8);
    ui.Press();
    // The loops count 16 ms a frame. These 22 frames come to 352 ms, just under the delay, and the
    // 25 frames of the next loop bring the total to 752 ms, enough for at least two repeats.
    for (int32_t ms = 0; ms < 352; ms += 16)
        ui.Frame();
    EXPECT_EQ(list->GetFirstVisibleRow(), 0) << "nothing fires before 375 ms";
    for (int32_t ms = 0; ms < 400; ms += 16)
        ui.Frame();
    EXPECT_GE(list->GetFirstVisibleRow(), 2);
    // A short click scrolls one row on its own, so the position is kept to show that the release
    // adds no further step after repeats.
    const int32_t held = list->GetFirstVisibleRow();
    ui.Release();
    ui.Frame();
    EXPECT_EQ(list->GetFirstVisibleRow(), held) << "the release after a repeat fires nothing";
}

TEST_F(ListBoxTest, AComboOpensItsListAndAPressChooses) {
    EXPECT_FALSE(dropDown->IsVisible());
    EXPECT_TRUE(dropDown->IsComboOwned());
    // The rows are added to the list directly; the combo shares that list and reports its
    // selection as its own.
    dropDown->AddRow(Row("red"));
    dropDown->AddRow(Row("blue"));
    const UiRect face = combo->GetLayoutRecord().Rect;
    ui.Click(face.left + 50, face.top + 10);
    EXPECT_TRUE(combo->IsOpen());
    EXPECT_TRUE(dropDown->IsVisible());
    const UiPoint blue = RowCentre(dropDown, 1);
    ui.Click(blue.x, blue.y);
    EXPECT_EQ(combo->GetSelection(), 1);
    EXPECT_FALSE(dropDown->IsVisible());
    EXPECT_FALSE(combo->IsOpen());
    ui.Frame();
    EXPECT_TRUE(ui.painter.Find("blue")) << "the combo shows the choice";
}

TEST_F(ListBoxTest, AComboForwardsTheListOperations) {
    // Through the combo bound to the drop-down list, and through one without
    // a list, which answers as an empty list would.
    ComboBox lone;
    // Each call is made on both combos, and the expected value depends on which one it is. The row
    // must be declared inside the loop, or the text read from the bound combo would still be there
    // for the one without a list.
    for (ComboBox* c : {combo, &lone}) {
        const bool bound = c == combo;
        SCOPED_TRACE(bound ? "bound" : "without a list");
        c->AddRow(Row("red"));
        c->AddRow(Row("green"));
        // Inserting at 0 gives blue, red, green. With two slots in the drop-down list, one step
        // down is as far as three rows can scroll.
        c->InsertRow(0, Row("blue"));
        EXPECT_EQ(c->GetRowCount(), bound ? 3 : 0);
        ListRowTexts row;
        EXPECT_EQ(c->GetRow(0, row), bound);
        EXPECT_EQ(row.text, bound ? "blue" : "");
        c->SetSelection(2);
        EXPECT_EQ(c->GetSelection(), bound ? 2 : -1);
        c->SetHoverRow(1);
        EXPECT_EQ(c->GetHoverRow(), bound ? 1 : -1);
        EXPECT_EQ(c->GetFirstVisibleRow(), 0);
        EXPECT_EQ(c->GetLastVisibleRow(), bound ? dropDown->GetLastVisibleRow() : 0);
        c->ScrollDown();
        EXPECT_EQ(c->GetFirstVisibleRow(), bound ? 1 : 0) << "three rows in a page of two";
        c->ScrollUp();
        EXPECT_EQ(c->GetFirstVisibleRow(), 0);
        c->Clear();
        EXPECT_EQ(c->GetRowCount(), 0);
    }
    EXPECT_EQ(dropDown->GetRowCount(), 0);
}

TEST_F(ListBoxTest, DrawsTheWindowsRowsAndColumns) {
    Fill(2);
    // The backslash and tr start a right-aligned column, 80 is its position and 12 its text. The
    // position counts from the left edge of the row without the 5 pixels of text margin, and the
    // command itself is not drawn.
    list->AddRow(Row("name \\tr 80 12"));
    ui.Frame();
    const RecordingPainter::Drawn* first = ui.painter.Find("row0");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->target.left, origin.x + 10 + 5);
    EXPECT_EQ(first->target.top, origin.y + 10 + 5);
    const RecordingPainter::Drawn* amount = ui.painter.Find("12");
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->target.right, origin.x + 10 + 80) << "right-aligned at the column";
    EXPECT_FALSE(ui.painter.Find("80"));
    int backgrounds = 0;
    // The drop-down list uses the same image at another position, so the left edge restricts the
    // count to this list.
    for (const auto& d : ui.painter.drawn)
        backgrounds += d.what == "row" && d.target.left == origin.x + 10;
    EXPECT_EQ(backgrounds, 3);
}

// A list that cuts its rows shows each on one line: a text wider than the
// row (90 pixels past its left margin, 15 characters here) keeps its start
// and ends in "...", never a character cut in half; its rest is not drawn.
TEST_F(ListBoxTest, RowsCutToTheirWidthEndInAnEllipsis) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // Sixteen characters are one too many, so twelve stay and the dots bring the text back to
    // fifteen. Blanks before the dots are dropped, as with "abcdefghijk". The last text has 12
    // characters but 19 bytes, and the width here goes by bytes: the twelfth byte is the first
    // half of the fourth two-byte letter, so the cut moves back to eleven.
    const Case cases[] = {
        {"short", "short"},
        {"abcdefghijklmno", "abcdefghijklmno"},
        {"abcdefghijklmnop", "abcdefghijkl..."},
        {"01-01-1850 12:00 1850 Averyveryverylongname", "01-01-1850 1..."},
        {"abcdefghijk  mnopq", "abcdefghijk..."},
        {"1850 \xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC", "1850 \xC3\xBC\xC3\xBC\xC3\xBC..."},
    };
    list->SetCutToWidth(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        list->Clear();
        list->AddRow(Row(c.text));
        // Emptied so that the texts collected below come from this case alone.
        ui.painter.drawn.clear();
        ui.Frame();
        std::vector<const RecordingPainter::Drawn*> texts;
        // An entry with frame -1 that is no fill is a text. Exactly one per case means the part
        // cut off is not drawn separately.
        for (const auto& d : ui.painter.drawn)
            if (d.frame == -1 && d.what != "fill")
                texts.push_back(&d);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->what, c.shown);
        EXPECT_EQ(texts[0]->target.left, origin.x + 15);
        // The row ends at 110 and keeps 5 pixels free on the right as on the left, which leaves
        // 100 - 10 = 90 for the text and its dots.
        EXPECT_LE(texts[0]->target.right, origin.x + 110 - 5);
    }
}

} // namespace

namespace {

// Rows of a text-and-icon list show their text beside the icon, or alone
// when the row has none.
TEST(TextAndIconList, RowsWithoutAnIconStillShowTheirText) {
    UiDriver ui;
    ui.painter.images["dlg"] = {400, 400};
    ui.painter.images["row"] = {100, 80};
    ui.painter.images["icon"] = {16, 16};
    ui.WriteLayout("UIF_Icons",
                   LayoutText({LineSpec("Dialog", 0, 0, 0, 400, 400).Image("dlg"),
                               LineSpec("ListBoxTextAndIcon", 1, 10, 10, 110, 30).Image("row"),
                               LineSpec("ListBoxTextAndIcon", 1, 10, 30, 110, 50).Image("row")}));
    ASSERT_TRUE(ui.manager.LoadLayout("UIF_Icons"));
    Dialog* dialog = ui.manager.FindDialog("UIF_Icons");
    // The two ListBoxTextAndIcon lines share Id 1 and form one list with two slots, the control
    // after the dialog.
    auto* list = dialog->GetControlAs<ListBox>(1);
    ASSERT_TRUE(list && list->IsTextAndIcon());
    ListRowTexts withIcon;
    withIcon.text = "with";
    withIcon.image2 = "icon";
    ListRowTexts without;
    without.text = "without";
    list->AddRow(withIcon);
    list->AddRow(without);
    ui.Frame();
    const UiPoint origin = dialog->GetPosition();
    const RecordingPainter::Drawn* with = ui.painter.Find("with");
    const RecordingPainter::Drawn* alone = ui.painter.Find("without");
    ASSERT_TRUE(with && alone);
    // The text follows the left margin of 5, the icon of 16 and another 5 between them. Without an
    // icon no room is kept for one, so the other row's text starts right after the margin.
    EXPECT_EQ(with->target.left, origin.x + 10 + 5 + 16 + 5);
    EXPECT_EQ(alone->target.left, origin.x + 10 + 5);
    int backgrounds = 0;
    for (const auto& d : ui.painter.drawn)
        backgrounds += d.what == "row";
    // The row without an icon must get its background as well, not only its text.
    EXPECT_EQ(backgrounds, 2);
}

} // namespace
