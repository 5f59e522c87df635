/*
 * Checks the way from layout text to a plan of widgets, stage by stage. ParseLayoutLine turns one
 * line into a record, ReadLayoutText reads line after line up to the end and groups the records
 * into widgets, and LoadLayoutPlan finds the text by name, loose or in an archive, and logs its
 * problems. The first two stages share a rule: a refusal gives a reason and leaves the caller's
 * output as it was. Errors are compared by wording, so a changed message needs a change here too.
 */
#include "ui/layout_files.h"
#include "ui/layout_reader.h"
#include "ui/layout_record.h"

#include "files/pack_archive.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(LayoutLine, FillsEveryFieldInOrder) {
    // A line is a keyword, 23 numbers and eight quoted strings. Blanks and tabs in any amount
    // separate the numbers. The bad number here is the 22nd, so 21 good ones come before it and
    // would show in the record if fields were filled while parsing.
    const std::string line = "ListBoxText\t7  3 10 20 110 220 1 2 3 4294967295 11 -12 13 14 "
                             "21\t22 23 24   4000000000 31 32 0x 5";
    UifLayoutRecord record;
    std::string error;
    // "0x" is not a number: nothing may be filled.
    EXPECT_FALSE(ParseLayoutLine(line + R"( "a" "b" "c" "d" "e" "f" "g" "h")", record, error));
    EXPECT_EQ(record, UifLayoutRecord());

    // The same numbers with a valid 22nd one. The carriage return at the end stands for a file
    // with CRLF line ends and must not count as text after the eighth string.
    const std::string good = "ListBoxText\t7  3 10 20 110 220 1 2 3 4294967295 11 -12 13 14 "
                             "21\t22 23 24   4000000000 31 32 -255 5 \"img\" \"\" \"tip bg\" \"1203\" "
                             "\"Okay\" \"FE_Next.uif\" \"img2\" \"s7\"\r";
    ASSERT_TRUE(ParseLayoutLine(good, record, error)) << error;
    EXPECT_EQ(record.Keyword, "ListBoxText");
    EXPECT_EQ(record.Id, 3);
    EXPECT_EQ(record.Rect, (UiRect{10, 20, 110, 220}));
    EXPECT_EQ(record.Colour1, 1u);
    // The colours are unsigned: 4294967295 is 2^32 - 1 and would not fit a signed 32-bit field,
    // while the Id refuses 2147483648 in the damaged lines below.
    EXPECT_EQ(record.Colour4, 4294967295u);
    EXPECT_EQ(record.Value1, 11);
    EXPECT_EQ(record.Value2, -12);
    EXPECT_EQ(record.Value3, 13);
    EXPECT_EQ(record.Value4, 14);
    EXPECT_EQ(record.Rect2, (UiRect{21, 22, 23, 24}));
    EXPECT_EQ(record.ToolTipValue, 4000000000u);
    EXPECT_EQ(record.Value5, 31);
    EXPECT_EQ(record.Value6, 32);
    // In 32-bit two's complement -255 is 0xFFFFFF01, and the upper three bytes are dropped rather
    // than refused as out of range.
    EXPECT_EQ(record.Flag, 0x01); // low byte of -255
    EXPECT_EQ(record.Font, 5);
    EXPECT_EQ(record.Image, "img");
    EXPECT_EQ(record.ToolTipText, "");
    EXPECT_EQ(record.ToolTipImage, "tip bg");
    EXPECT_EQ(record.Caption, "1203");
    EXPECT_EQ(record.Handler, "Okay");
    EXPECT_EQ(record.OpenLayout, "FE_Next.uif");
    EXPECT_EQ(record.Image2, "img2");
    EXPECT_EQ(record.String7, "s7");
    // No field of the line feeds these two; a parsed record has them at 0 and -1.
    EXPECT_EQ(record.Extra1, 0);
    EXPECT_EQ(record.UserValue, -1);
}

TEST(LayoutLine, RefusesDamagedLines) {
    // These are 23 numbers, the exact count, so a case that adds or drops one is off by one and
    // the others fail for their own damage alone.
    const std::string numbers = " 0 1 0 0 10 10 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
    const std::string strings = R"( "" "" "" "" "" "" "" "")";
    struct Case {
        const char* name;
        std::string line;
        const char* reason;
    };
    // Each line should have a single kind of damage, or a different check may answer first.
    // Numbers in messages are counted from 1 without the keyword: in "Button 0 2147483648" the
    // value 2^31, one above the signed maximum, is number 2. The lengths 260 and 2000 are chosen
    // just past the limits of 259 and 1999.
    const Case cases[] = {
        {"empty", "", "empty line"},
        {"blanks only", " \t\r", "empty line"},
        {"short numbers", "Button 0 1 2" + strings, "has 3 numbers"},
        {"no strings", "Button" + numbers, "has 0 quoted strings"},
        {"seven strings", "Button" + numbers + R"( "" "" "" "" "" "" "")", "has 7 quoted strings"},
        {"nine strings", "Button" + numbers + strings + R"( "")", "after the eighth"},
        {"open string", "Button" + numbers + R"( "" "" "" "" "" "" "" "abc)", "not closed"},
        {"text between", "Button" + numbers + R"( "" x "" "" "" "" "" "" "")", "between quoted"},
        {"extra number", "Button" + numbers + " 9" + strings, "has 24 numbers"},
        {"number too big", "Button 0 2147483648 0 0 10 10 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0" + strings,
         "number 2"},
        {"sign only", "Button 0 - 0 0 10 10 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0" + strings, "number 2"},
        {"long string",
         "Button" + numbers + " \"" + std::string(260, 'x') + "\"" + R"( "" "" "" "" "" "" "")",
         "longer than 259"},
        {"long keyword", std::string(260, 'B') + numbers + strings, "keyword longer"},
        {"long line", "Button" + numbers + strings + std::string(2000, ' '), "line longer than 1999"},
    };
    for (const Case& c : cases) {
        UifLayoutRecord record;
        std::string error;
        EXPECT_FALSE(ParseLayoutLine(c.line, record, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(record, UifLayoutRecord()) << c.name;
    }
    // The longest values are accepted.
    UifLayoutRecord record;
    std::string error;
    // 259 characters pass here and 260 fail above, which pins the limit from both sides.
    EXPECT_TRUE(ParseLayoutLine("Button" + numbers + " \"" + std::string(259, 'x') + "\"" +
                                    R"( "" "" "" "" "" "" "")",
                                record, error))
        << error;
    // END is the one keyword here that parses without numbers or strings. The record still holds
    // the Button line, so the new keyword also shows that it was overwritten.
    EXPECT_TRUE(ParseLayoutLine("END", record, error));
    EXPECT_EQ(record.Keyword, "END");
}

// Passing false leaves the END line out, for the tests of texts that are cut off or end in another
// way.
std::string Layout(const std::vector<LineSpec>& lines, bool end = true) {
    return SpecLines(lines) + (end ? "END\n" : "");
}

// Nine lines give six widgets. The two further ListBoxText lines with Id 5 become row slots of the
// first, and ButtonDialogMin goes into its own member of the plan. Dialog itself is the first
// widget and has the kind Button.
TEST(LayoutText, PlansWidgetsRowSlotsAndTheMinimiseButton) {
    const std::string text = Layout({
        {"Dialog", 0, 0, 0, 300, 200, "Init"},
        {"ButtonDialogMin", 0, 280, 0, 300, 20},
        {"ScrollBar", 5, 200, 10, 216, 100},
        {"ListBoxText", 5, 10, 10, 200, 100, "Pick"},
        {"ListBoxText", 5, 10, 10, 200, 30, "Row2"},
        {"ListBoxText", 5, 10, 30, 200, 50},
        {"ListBoxText", 6, 10, 110, 200, 150},
        {"ButtonOkay", 0, 10, 160, 90, 190, "Okay"},
        {"TextHI", 2, 100, 160, 200, 190},
    });
    LayoutPlan plan;
    std::string error;
    ASSERT_TRUE(ReadLayoutText(text + "Garbage after the end\n", plan, error)) << error;
    ASSERT_EQ(plan.widgets.size(), 6u);
    const WidgetKind kinds[] = {WidgetKind::Button,  WidgetKind::ScrollBar, WidgetKind::ListBox,
                                WidgetKind::ListBox, WidgetKind::Button,    WidgetKind::Text};
    for (size_t i = 0; i < plan.widgets.size(); ++i)
        EXPECT_EQ(plan.widgets[i].kind, kinds[i]) << i;
    // The line that opens the list box is not among its slots: slot 0 is the second line, with the
    // handler Row2. The scroll bar in front has Id 5 as well but takes no slots.
    ASSERT_EQ(plan.widgets[2].rowSlots.size(), 2u);
    EXPECT_EQ(plan.widgets[2].rowSlots[0].Handler, "Row2");
    EXPECT_TRUE(plan.widgets[3].rowSlots.empty());
    EXPECT_TRUE(plan.hasMinimiseButton);
    EXPECT_EQ(plan.minimiseButton.record.Rect.left, 280);
    EXPECT_EQ(plan.widgets[5].lineNumber, 9);
}

TEST(LayoutText, ListLinesExtendOnlyAListBox) {
    // A first list box with Id 0 is a list box of its own, and a later line
    // with the Id of a button is no row slot of anything.
    LayoutPlan plan;
    std::string error;
    ASSERT_TRUE(ReadLayoutText(Layout({
                                   {"Dialog", 0, 0, 0, 300, 200},
                                   {"Button", 4, 0, 0, 10, 10},
                                   {"ListBoxIcon", 0, 0, 0, 50, 50},
                                   {"ListBoxIcon", 0, 0, 0, 50, 10},
                                   {"ListBoxIcon", 4, 0, 0, 50, 50},
                               }),
                               plan, error))
        << error;
    ASSERT_EQ(plan.widgets.size(), 4u);
    // Five lines give four widgets: the second ListBoxIcon with Id 0 joined the first, while the
    // one with Id 4 found only a button of that Id and became a list box.
    EXPECT_EQ(plan.widgets[2].rowSlots.size(), 1u);
    EXPECT_EQ(plan.widgets[3].kind, WidgetKind::ListBox);
    EXPECT_EQ(plan.widgets[1].kind, WidgetKind::Button);
}

TEST(LayoutText, RefusesDamagedFilesWithTheLine) {
    const std::string dialog = LayoutLine({"Dialog", 0, 0, 0, 300, 200});
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    // The line number is that of the last line read, hence 0 for an empty text. "Slider 1" shows
    // the order of the checks: the line must parse before its keyword is looked at, so it is
    // refused for its count of numbers, although a complete Slider line would merely end the
    // layout.
    const Case cases[] = {
        {"empty file", "", "line 0: no \"END\""},
        {"no END", dialog + LayoutLine({"Button"}), "line 2: no \"END\""},
        {"END cut", dialog + "EN", "line 2: has 0 numbers"},
        {"blank line", dialog + "\n" + "END\n", "line 2: empty line"},
        {"first not Dialog", LayoutLine({"Button"}) + "END\n", "line 1: the first line is \"Button\""},
        {"only END", "END\n", "line 1: \"END\" before"},
        {"unknown keyword cut short", dialog + "Slider 1\n", "line 2: has 1 numbers"},
        {"zero byte", dialog + std::string(1, '\0') + "END\n", "zero byte"},
        {"two minimise", dialog + LayoutLine({"ButtonDialogMin"}) + LayoutLine({"ButtonDialogMin"}) + "END",
         "line 3: a second"},
        {"too large", dialog + std::string(kMaxLayoutFileSize, ' ') + "END", "larger than"},
    };
    for (const Case& c : cases) {
        LayoutPlan plan;
        // One widget put in beforehand makes a plan that was cleared or half filled by a failed
        // read show up.
        plan.widgets.resize(1);
        std::string error;
        EXPECT_FALSE(ReadLayoutText(c.text, plan, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(plan.widgets.size(), 1u) << c.name << ": the plan must stay as it was";
    }
    // An END without a line feed, with CRLF line ends, ends the layout.
    LayoutPlan plan;
    std::string error;
    std::string crlf = dialog;
    // The dialog line ends in a line feed, so inserting before its last character turns that into
    // CRLF.
    crlf.insert(crlf.size() - 1, "\r");
    EXPECT_TRUE(ReadLayoutText(crlf + "END", plan, error)) << error;
}

TEST(LayoutText, AKeywordThatMakesNoWidgetEndsTheLayout) {
    // The lines above it stay; whatever follows, even damaged lines or no
    // "END", is not read.
    const std::string head = Layout({{"Dialog", 0, 0, 0, 300, 200}, {"Button", 1, 10, 10, 50, 30}}, false);
    // Whatever the tail is, a Text line follows it. Reading on would either fail at the damaged
    // tail or, with the empty one, give a third widget.
    for (const std::string& tail :
         {std::string(), std::string("not a layout line\n"), std::string("END\n")}) {
        LayoutPlan plan;
        std::string error;
        ASSERT_TRUE(
            ReadLayoutText(head + LayoutLine({"Slider", 2}) + tail + LayoutLine({"Text", 3}), plan, error))
            << error;
        ASSERT_EQ(plan.widgets.size(), 2u);
        EXPECT_EQ(plan.endedBy, "Slider");
        EXPECT_EQ(plan.endedAtLine, 3);
    }
    LayoutPlan plan;
    std::string error;
    ASSERT_TRUE(ReadLayoutText(head + "END\n", plan, error));
    EXPECT_TRUE(plan.endedBy.empty()) << "an ordinary end";
}

TEST(LayoutKeywords, FollowTheLoadersOrder) {
    // Several keywords match more than one kind, and the order of the checks decides.
    // ScrollBtnButton is a Button although it begins like ScrollBtnUp, and TreeListBoxHI is a
    // TreeListBox although it contains ListBox. Other kinds allow no free ending: ScrollBarX,
    // TextBig and Dialogue make nothing, whereas Table still counts as a Tab.
    const std::pair<const char*, WidgetKind> cases[] = {
        {"Dialog", WidgetKind::Button},
        {"ButtonS", WidgetKind::Button},
        {"ButtonCheckBoxAuto", WidgetKind::Button},
        {"ScrollBtnButton", WidgetKind::Button},
        {"TreeListBoxHI", WidgetKind::TreeListBox},
        {"ListBoxADVTextHI", WidgetKind::ListBox},
        {"MyListBoxTab", WidgetKind::ListBox},
        {"ScrollBtnUp", WidgetKind::ScrollBtn},
        {"ScrollBar", WidgetKind::ScrollBar},
        {"ScrollBarX", WidgetKind::None},
        {"ComboBoxHI", WidgetKind::ComboBox},
        {"TabPage", WidgetKind::Tab},
        {"Table", WidgetKind::Tab},
        {"View", WidgetKind::View},
        {"User", WidgetKind::User},
        {"SpinHI", WidgetKind::Spin},
        {"Text", WidgetKind::Text},
        {"TextBig", WidgetKind::None},
        {"StatusBarP", WidgetKind::StatusBar},
        {"EditHI", WidgetKind::Edit},
        {"Menu", WidgetKind::Menu},
        {"Dialogue", WidgetKind::None},
        {"END", WidgetKind::None},
    };
    for (const auto& [keyword, kind] : cases)
        EXPECT_EQ(KindOfKeyword(keyword), kind) << keyword;
}

TEST(LayoutFiles, NamesStayInTheLayoutFolder) {
    EXPECT_EQ(LayoutBaseName("FE_Main.uif"), "FE_Main");
    EXPECT_EQ(LayoutBaseName("FE_Main.uif.bak"), "FE_Main");
    EXPECT_EQ(LayoutBaseName("FE_Main"), "FE_Main");
    // Separators of either kind, a colon and a line feed are refused wherever they stand, as are
    // the empty name and the parent folder.
    for (const char* bad : {"", "..", "../x", "a/b", "a\\b", "c:x", "a\nb"})
        EXPECT_FALSE(IsSafeLayoutName(bad)) << bad;
    EXPECT_TRUE(IsSafeLayoutName("UIF_BuyVehicle"));
}

TEST(LayoutFiles, ReadsLooseAndPackedLayoutsAndLogsRefusals) {
    AssetProblemCapture problems;
    ScratchInstall install;
    const std::string good = Layout({{"Dialog", 0, 0, 0, 300, 200}, {"Button", 1, 10, 10, 50, 30}});
    install.Write("uif/Loose.uif", good);
    install.Write("uif/Broken.uif", Layout({{"Dialog", 0, 0, 0, 300, 200}}, false));
    install.Write("uif/Early.uif", Layout({{"Dialog", 0, 0, 0, 300, 200}, {"Gauge", 4}}));
    // This file lies outside the uif folder of the mounted install. Only the archive, built with
    // packing as its root, offers it as uif/Packed.uif.
    install.Write("packing/uif/Packed.uif", good);
    PackArchive builder;
    builder.SetRootFolder(install.Path() + "/packing");
    ASSERT_TRUE(builder.ScanFolder());
    ASSERT_TRUE(builder.BuildPackArchive(install.Path() + "/uif.pkq"));
    ASSERT_TRUE(install.MountFolder());
    ASSERT_TRUE(VfsAddSource("pkq", install.Path() + "/uif.pkq"));

    LayoutPlan plan;
    EXPECT_TRUE(LoadLayoutPlan("Loose.uif", plan));
    EXPECT_EQ(plan.widgets.size(), 2u);
    // Emptied first, so that the two widgets counted next can only come from the packed file.
    plan = {};
    EXPECT_TRUE(LoadLayoutPlan("Packed", plan));
    EXPECT_EQ(plan.widgets.size(), 2u);

    problems.Clear();
    // A keyword that makes no widget is logged, yet the load succeeds with the lines above it. A
    // missing END, by contrast, fails the load.
    EXPECT_TRUE(LoadLayoutPlan("Early", plan));
    EXPECT_EQ(plan.widgets.size(), 1u);
    EXPECT_EQ(problems.Last(),
              "layout uif/Early.uif: line 2: keyword \"Gauge\" makes no widget; the layout ends there");
    EXPECT_FALSE(LoadLayoutPlan("Broken.uif", plan));
    EXPECT_EQ(problems.Last(), "layout uif/Broken.uif: line 1: no \"END\" line");
    EXPECT_FALSE(LoadLayoutPlan("Missing", plan));
    EXPECT_EQ(problems.Last(), "layout uif/Missing.uif: cannot be opened");
    // The path would lead back to an existing file, so it is the name that is refused here, not a
    // failed opening.
    EXPECT_FALSE(LoadLayoutPlan("../uif/Loose.uif", plan));
    EXPECT_NE(problems.Last().find("not a name in the layout folder"), std::string::npos);
}

} // namespace
