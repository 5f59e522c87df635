/*
 * Runs dialogs through a dialog manager with made-up pictures and input, and checks the handler
 * calls, widget states, rectangles and drawn items that result. Each dialog test gets a fresh
 * driver, writes its layouts as text, loads them by name and works on the Dialog objects found
 * afterwards. Mouse and key input is recorded first and takes effect when a frame runs. Handlers
 * are plain functions, so they report through a file-wide call log and reach the manager through a
 * file-wide pointer, both set again before each dialog test. A last test checks the font switch
 * parser alone.
 */
#include "ui/dialog_manager.h"
#include "ui/widgets/button.h"

#include "ui_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the handlers saw: "<name>:<widget keyword or null>".
std::vector<std::string> calls;
// Handlers get nothing but a widget pointer, so this is their way to the manager. SetUp points it
// at the running test's driver.
UiDriver* driver = nullptr;

std::string Who(UifControl* control) {
    return control ? control->GetTypeName() : "null";
}
void Init(UifControl* c) {
    calls.push_back("Init:" + Who(c));
}
void Okay(UifControl* c) {
    calls.push_back("Okay:" + Who(c));
}
// Stands for a handler that closes the very dialog whose input is being handled, either from its
// button or from the Escape key.
void Cancel(UifControl* c) {
    calls.push_back("Cancel:" + Who(c));
    // Closing twice while the dialog's own input runs must not destroy it
    // under its feet.
    driver->manager.CloseDialog("UIF_Test");
    // The second call adds the file ending, so both spellings of the name are used on a dialog
    // that is already closing.
    driver->manager.CloseDialog("UIF_Test.uif");
}
void Pick(UifControl* c) {
    calls.push_back("Pick:" + Who(c));
}
// Runs as the Init handler of UIF_Self, in the middle of that layout's own load, and logs whether
// the nested load was let through.
void LoadSelf(UifControl*) {
    calls.push_back("LoadSelf");
    calls.push_back(driver->manager.LoadLayout("UIF_Self") ? "loaded" : "refused");
}

class DialogManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This must come before any layout is loaded, because a load can run an Init handler at
        // once and LoadSelf uses the pointer.
        driver = &ui;
        calls.clear();
        const HandlerEntry table[] = {{"Init", &Init}, {"Okay", &Okay}, {"Cancel", &Cancel}, {"Pick", &Pick}};
        ui.registry.RegisterTable("UIF_Test", table);
        ui.registry.Register("UIF_Other", "Okay", &Okay);
        ui.registry.Register("UIF_Self", "Init", &LoadSelf);
        // The picture is one row shorter than the 201 rows of the layout's dialog line.
        ui.painter.images["dlg"] = {300, 200};
        ui.painter.images["btn"] = {80, 120}; // 4 frames of 80 x 30
        ui.painter.images["box"] = {20, 160}; // 8 frames of 20 x 20
        ui.painter.images["clear"] = {80, 120, false};
        // Tests pick widgets by their place in this list, not by the number in the line: the
        // dialog line is 0, the two check boxes numbered 7 are 3 and 4, and ButtonClose, numbered
        // 3, is 7. Inserting a line shifts the indices the tests use.
        ui.WriteLayout("UIF_Test",
                       Layout({
                           LineSpec("Dialog", 0, 0, 0, 300, 201, "Init").Image("dlg"),
                           LineSpec("ButtonOkay", 1, 10, 20, 90, 50, "Okay").Image("btn"),
                           LineSpec("ButtonCancel", 2, 100, 20, 180, 50, "Cancel").Image("btn"),
                           LineSpec("ButtonCheckBoxAuto", 7, 10, 60, 30, 80, "Pick").Image("box"),
                           LineSpec("ButtonCheckBoxAuto", 7, 10, 90, 30, 110, "Pick").Image("box"),
                           LineSpec("ButtonCheckBox", 8, 10, 120, 30, 140).Image("box"),
                           LineSpec("Button", 9, 200, 60, 280, 90).Image("clear"),
                           LineSpec("ButtonClose", 3, 270, 0, 300, 20, "Pick").Image("btn"),
                       }));
        // The 1 in Values goes with the modal behaviour that the test of stacked dialogs expects;
        // UIF_Test leaves it out and is not modal.
        ui.WriteLayout("UIF_Other", Layout({LineSpec("Dialog", 0, 0, 0, 100, 100).Image("dlg").Values(0, 1),
                                            LineSpec("Button", 1, 10, 10, 90, 40, "Okay").Image("btn")}));
        ui.WriteLayout("UIF_Self", Layout({LineSpec("Dialog", 0, 0, 0, 100, 100, "Init").Image("dlg")}));
    }

    static std::string Layout(const std::vector<LineSpec>& lines) { return LayoutText(lines); }

    // Loads, opens and finds in that order. A failed load is reported but does not stop the test,
    // so the result may be null.
    Dialog* Open(const char* name) {
        EXPECT_TRUE(ui.manager.LoadLayout(name));
        ui.manager.OpenDialog(name);
        return ui.manager.FindDialog(name);
    }
    // The centre of widget n of the dialog.
    static UiPoint At(Dialog* dialog, int32_t n) {
        // The layout record holds screen coordinates once the dialog is placed. Widget 1 of
        // UIF_Test, centred, lies at 372, 304 to 452, 334, which gives the point 412, 319.
        const UiRect r = dialog->GetControl(n)->GetLayoutRecord().Rect;
        return {r.left + r.Width() / 2, r.top + r.Height() / 2};
    }
    // Callers check for handler calls straight after this, without running a frame of their own.
    void Click(Dialog* dialog, int32_t n) {
        const UiPoint p = At(dialog, n);
        ui.Click(p.x, p.y);
    }

    // GoogleTest builds a new fixture for each test, so dialogs, handlers and recorded problems do
    // not carry over.
    UiDriver ui;
};

TEST_F(DialogManagerTest, LoadsCentresAndCallsInit) {
    // The dialog line starts at 5, 7 instead of 0, 0; the frame has to keep that as its face
    // offset, which is checked at the end.
    ui.WriteLayout("UIF_Offset", Layout({LineSpec("Dialog", 0, 5, 7, 305, 208).Image("dlg")}));
    Dialog* dialog = Open("UIF_Test.uif");
    ASSERT_TRUE(dialog);
    // Loading and opening together run Init once, and it gets no widget.
    EXPECT_EQ(calls, std::vector<std::string>{"Init:null"});
    // Half of 201 is 100 in whole numbers, so the dialog reaches from 384 - 100 to 384 + 100 and
    // is 200 high.
    EXPECT_EQ(dialog->GetRect(), (UiRect{362, 284, 662, 484})) << "the odd height loses a pixel";
    EXPECT_EQ(dialog->GetControl(1)->GetLayoutRecord().Rect, (UiRect{372, 304, 452, 334}));
    // The frame counts as widget 0, so the eight lines give indices 0 to 7, and an index outside
    // them yields null.
    EXPECT_EQ(dialog->GetControlCount(), 8);
    EXPECT_EQ(dialog->GetControl(8), nullptr);
    EXPECT_EQ(dialog->GetControl(-1), nullptr);
    EXPECT_TRUE(dialog->IsActive());

    // Loading is enough for a dialog to be found; this one is not opened.
    ASSERT_TRUE(ui.manager.LoadLayout("UIF_Offset"));
    auto* frame = ui.manager.FindDialog("UIF_Offset")->GetControlAs<Button>(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetFaceOffset(), (UiPoint{5, 7}));
}

TEST_F(DialogManagerTest, RefusedLayoutsAddNothing) {
    // The dialog line stops after two numbers, so the record is incomplete.
    ui.WriteLayout("UIF_Bad", "Dialog 0 0\nEND\n");
    ui.WriteLayout("UIF_EndsEarly", Layout({LineSpec("Dialog", 0, 0, 0, 10, 10), LineSpec("Dialogue", 1)}));
    ui.problems.Clear();
    // The three names stand for a broken file, a file that does not exist and a path that climbs
    // out of the layout directory.
    for (const char* name : {"UIF_Bad", "UIF_Missing", "../UIF_Test"})
        EXPECT_FALSE(ui.manager.LoadLayout(name)) << name;
    EXPECT_TRUE(ui.manager.GetOpenDialogs().empty());
    // A keyword that makes no widget ends the layout; the frame above stays.
    ASSERT_TRUE(ui.manager.LoadLayout("UIF_EndsEarly"));
    EXPECT_EQ(ui.manager.FindDialog("UIF_EndsEarly")->GetControlCount(), 1);
    EXPECT_NE(ui.problems.Last().find("keyword \"Dialogue\" makes no widget"), std::string::npos);
    // Clears the leftover dialog, so that the count of one at the end can mean UIF_Self alone.
    ui.manager.DestroyAllDialogs();

    // A layout whose Init handler loads the layout again is refused the
    // second time instead of loading without end.
    ASSERT_TRUE(ui.manager.LoadLayout("UIF_Self"));
    // The nested load is refused before it reaches Init, otherwise LoadSelf would appear twice.
    EXPECT_EQ(calls, (std::vector<std::string>{"LoadSelf", "refused"}));
    EXPECT_NE(ui.problems.Last().find("opens itself"), std::string::npos);
    EXPECT_EQ(ui.manager.GetOpenDialogs().size(), 1u);
}

TEST_F(DialogManagerTest, AClickFiresOnReleaseWithItsSounds) {
    Dialog* dialog = Open("UIF_Test");
    calls.clear();
    ui.Frame();
    Click(dialog, 1);
    EXPECT_EQ(calls, std::vector<std::string>{"Okay:ButtonOkay"});
    // The click sound comes first and the Okay sound second, with no others between or after.
    EXPECT_EQ(ui.sounds.rows, (std::vector<int32_t>{kUiSoundClick, kUiSoundOkay}));

    // A press that leaves the button before the release fires nothing.
    calls.clear();
    const UiPoint p = At(dialog, 1);
    ui.Move(p.x, p.y);
    ui.Press();
    ui.Frame();
    // From 412, 319 this goes to y 519, below the dialog's bottom edge at 484, so the release
    // lands on no widget.
    ui.Move(p.x, p.y + 200);
    ui.Frame();
    ui.Release();
    ui.Frame();
    EXPECT_TRUE(calls.empty());

    // A face without opaque pixels is never hit.
    Click(dialog, 6);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DialogManagerTest, EscapeAndEnterRunCancelAndOkayWithoutAWidget) {
    Open("UIF_Test");
    calls.clear();
    ui.Key(kUiKeyEnter);
    ui.Frame();
    // Enter finds the Okay handler by its name. The null shows that it was not run through the
    // ButtonOkay widget.
    EXPECT_EQ(calls, std::vector<std::string>{"Okay:null"});
    calls.clear();
    ui.Key(kUiKeyEscape);
    ui.Frame();
    EXPECT_EQ(calls, std::vector<std::string>{"Cancel:null"});
    EXPECT_EQ(ui.manager.FindDialog("UIF_Test"), nullptr) << "closing in the same frame hides it from finds";
    EXPECT_EQ(ui.manager.GetOpenDialogs().size(), 1u) << "and keeps it until the next frame";
    ui.Frame();
    EXPECT_TRUE(ui.manager.GetOpenDialogs().empty());
}

TEST_F(DialogManagerTest, ACancelButtonClosingItsDialogRunsSafely) {
    // The pointer is good only until the frame after the click, when the closed dialog is
    // destroyed.
    Dialog* dialog = Open("UIF_Test");
    calls.clear();
    Click(dialog, 2);
    EXPECT_EQ(calls, std::vector<std::string>{"Cancel:ButtonCancel"});
    ui.Frame();
    EXPECT_TRUE(ui.manager.GetOpenDialogs().empty());
}

TEST_F(DialogManagerTest, TheCloseButtonClosesAndRunsItsHandlerThroughTheDialog) {
    Dialog* dialog = Open("UIF_Test");
    calls.clear();
    Click(dialog, 7);
    // Pick only logs, so the closing seen below is the work of the ButtonClose widget itself.
    EXPECT_EQ(calls, std::vector<std::string>{"Pick:ButtonClose"});
    EXPECT_EQ(ui.manager.FindDialog("UIF_Test"), nullptr);
}

// The dialog opened last is on top. UIF_Other is centred at 462, 334 to 562, 434, so the click on
// the first dialog's button at 412, 319 falls outside it and still must not get through.
TEST_F(DialogManagerTest, ClosingTheTopRaisesTheOneBelowAndModalDialogsTakeAllInput) {
    Dialog* first = Open("UIF_Test");
    Dialog* modal = Open("UIF_Other");
    ASSERT_TRUE(modal);
    EXPECT_TRUE(modal->IsModalNow());
    EXPECT_FALSE(first->IsActive());
    EXPECT_EQ(ui.manager.GetModalDialog(), modal);
    calls.clear();
    Click(first, 1);
    EXPECT_TRUE(calls.empty()) << "a modal dialog keeps clicks from the others";
    EXPECT_EQ(ui.manager.GetTopDialog(), modal);

    ui.manager.CloseDialog("UIF_Other");
    // The closed dialog stays in the list until a frame runs; the one below is checked as top and
    // active after that.
    ui.Frame();
    EXPECT_EQ(ui.manager.GetTopDialog(), first);
    EXPECT_TRUE(first->IsActive());
    Click(first, 1);
    EXPECT_EQ(calls, std::vector<std::string>{"Okay:ButtonOkay"});
}

// A closing dialog is no longer found by name, so the second call reaches the other one. If both
// calls hit the same dialog, one would still be open after the frame.
TEST_F(DialogManagerTest, DuplicateNamesCloseOneDialogEach) {
    ASSERT_TRUE(ui.manager.LoadLayout("UIF_Test"));
    ASSERT_TRUE(ui.manager.LoadLayout("UIF_Test"));
    std::vector<Dialog*> open = ui.manager.GetOpenDialogs();
    ui.manager.CloseDialog("UIF_Test");
    ui.manager.CloseDialog("UIF_Test");
    ui.Frame();
    EXPECT_TRUE(ui.manager.GetOpenDialogs().empty());
}

// Covers the plain check box, whose state is compared as a number, and the pair of
// ButtonCheckBoxAuto widgets, which act as one group. The states seen are 0 idle, 3 disabled, 4
// checked, 5 held and 7 disabled while checked.
TEST_F(DialogManagerTest, CheckBoxesAndRadioGroups) {
    Dialog* dialog = Open("UIF_Test");
    auto* box = dialog->GetControlAs<Button>(5);
    auto* radioA = dialog->GetControlAs<Button>(3);
    auto* radioB = dialog->GetControlAs<Button>(4);
    ASSERT_TRUE(box && radioA && radioB);
    ui.Frame();

    const UiPoint p = At(dialog, 5);
    ui.Move(p.x, p.y);
    ui.Press();
    ui.Frame();
    EXPECT_EQ(box->GetState(), 5) << "held while unchecked";
    ui.Release();
    ui.Frame();
    EXPECT_TRUE(box->IsChecked());
    // The check is set in the frame of the release, and the state is read one frame later.
    ui.Frame();
    EXPECT_EQ(box->GetState(), 4);
    // Disabled, it keeps its checked look, however often it is disabled;
    // unchecked, the plain disabled look (windows disable each frame).
    for (int32_t n = 0; n < 2; ++n) {
        box->Disable();
        EXPECT_EQ(box->GetState(), 7) << n;
    }
    box->Enable();
    // Enable sets the state back to 0 at once, with no frame in between.
    EXPECT_EQ(box->GetState(), 0);
    box->Uncheck();
    for (int32_t n = 0; n < 2; ++n) {
        box->Disable();
        EXPECT_EQ(box->GetState(), 3) << n;
    }
    box->Enable();

    Click(dialog, 3);
    EXPECT_TRUE(radioA->IsChecked());
    Click(dialog, 4);
    EXPECT_TRUE(radioB->IsChecked());
    EXPECT_FALSE(radioA->IsChecked()) << "one of a group is checked";
    Click(dialog, 4);
    EXPECT_TRUE(radioB->IsChecked()) << "a click on a checked one keeps it";

    // The disabled widget is checked from code first. Unlike the enabled one above, it must not
    // lose its check when the other of the group is clicked.
    radioA->Check();
    radioA->Disable();
    Click(dialog, 4);
    EXPECT_TRUE(radioA->IsChecked()) << "a disabled one keeps its check";
}

TEST_F(DialogManagerTest, MovesKeepTheBoundsInsideTheWorkArea) {
    Dialog* dialog = Open("UIF_Test");
    dialog->MoveTo(10, 10);
    EXPECT_EQ(dialog->GetPosition(), (UiPoint{10, 10}));
    // Widgets move with their dialog: 10 + 10 across and 10 + 20 down.
    EXPECT_EQ(dialog->GetControl(1)->GetPosition(), (UiPoint{20, 30}));
    // The bounds are relative to the dialog and set the part that must stay visible, here its full
    // 300 by 201.
    dialog->SetBounds({0, 0, 300, 201});
    dialog->MoveTo(5000, 5000);
    // The right and lower edges stop at the work area, which ends above the bar: 1024 - 300 gives
    // 724 across.
    EXPECT_EQ(dialog->GetPosition(), (UiPoint{1024 - 300, 768 - kUiBarHeight - 201}));
    dialog->MoveBy(-5000, -5000);
    EXPECT_EQ(dialog->GetPosition(), (UiPoint{0, 0}));
}

TEST_F(DialogManagerTest, DrawsFramesFacesAndCaptionsInOrder) {
    ui.WriteLayout("UIF_Caption", Layout({LineSpec("Dialog", 0, 0, 0, 300, 201).Image("dlg"),
                                          LineSpec("ButtonOkay", 1, 10, 20, 90, 50).Image("btn")}));
    ASSERT_TRUE(ui.manager.LoadLayout("UIF_Caption"));
    Dialog* dialog = ui.manager.FindDialog("UIF_Caption");
    auto* button = dialog->GetControlAs<Button>(1);
    button->SetText("Go");
    ui.Frame();
    // The recording painter finds pictures by image name and captions by their text.
    const RecordingPainter::Drawn* frame = ui.painter.Find("dlg");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->target, (UiRect{362, 284, 662, 484}));
    const RecordingPainter::Drawn* face = ui.painter.Find("btn");
    ASSERT_TRUE(face);
    EXPECT_EQ(face->frame, 0);
    EXPECT_EQ(face->target, (UiRect{372, 304, 452, 334}));
    const RecordingPainter::Drawn* caption = ui.painter.Find("Go");
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->target.left, 372) << "alignment 0 starts at the left";
    // 304 is the button's top and 15 half its height of 30; the text starts 5 above that middle,
    // at 314.
    EXPECT_EQ(caption->target.top, 304 + 15 - 5);
}

TEST_F(DialogManagerTest, CaptionsFollowTheirAlignmentBesideASecondRectangle) {
    // Captions of 12 pixels in a button of 80 at x 372 (the dialog centred).
    struct Case {
        int alignment;
        int boxLeft;
        int32_t left;
    };
    // In whole numbers the expected left edges are 372, 406, 440, 406, 397 and 406. The last two
    // differ only in the second rectangle: alignment 3 falls back to centring when that rectangle
    // starts at 0.
    const Case cases[] = {
        {0, 0, 372},
        {1, 0, 372 + 40 - 6},
        {2, 0, 372 + 80 - 12},
        {1, 4, 372 + 40 - 6},
        // Any other alignment starts 5 pixels right of the second rectangle.
        {3, 4, 372 + 4 + 16 + 5},
        {3, 0, 372 + 40 - 6},
    };
    for (const Case& c : cases) {
        // Each case reuses the same name, so the previous dialog has to go first, or the lookup
        // could return the old one.
        ui.manager.DestroyAllDialogs();
        ui.WriteLayout("UIF_Caption", Layout({LineSpec("Dialog", 0, 0, 0, 300, 201).Image("dlg"),
                                              LineSpec("ButtonCheckBox", 1, 10, 20, 90, 50)
                                                  .Image("box")
                                                  .Values(c.alignment, 0)
                                                  .Box(c.boxLeft, 2, c.boxLeft + 16, 18)}));
        ASSERT_TRUE(ui.manager.LoadLayout("UIF_Caption"));
        ui.manager.FindDialog("UIF_Caption")->GetControlAs<Button>(1)->SetText("Go");
        ui.Frame();
        const RecordingPainter::Drawn* caption = ui.painter.Find("Go");
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->target.left, c.left) << "alignment " << c.alignment << ", box at " << c.boxLeft;
    }
}

TEST_F(DialogManagerTest, ToolTipsShowAfterTheDelayBesideTheCursor) {
    ui.WriteLayout("UIF_Tip", Layout({LineSpec("Dialog", 0, 0, 0, 300, 201).Image("dlg"),
                                      LineSpec("Button", 1, 10, 20, 90, 50).Image("btn")}));
    ASSERT_TRUE(ui.manager.LoadLayout("UIF_Tip"));
    Dialog* dialog = ui.manager.FindDialog("UIF_Tip");
    UifControl* button = dialog->GetControl(1);
    button->SetToolTipText("abcdefgh");
    ASSERT_TRUE(button->HasToolTip());
    ToolTip* tip = button->GetToolTip();
    EXPECT_EQ(tip->GetColumns(), 8);
    EXPECT_EQ(tip->GetRows(), 1);

    const UiPoint p = At(dialog, 1);
    ui.Move(p.x, p.y);
    ui.Frame();
    EXPECT_EQ(tip->GetState(), ToolTip::kHidden) << "the first hovered frame only starts the wait";
    ui.Frame();
    EXPECT_EQ(tip->GetState(), ToolTip::kShown);
    // The box starts 20 right of and 20 below the cursor and is 60 by 18 for eight columns and one
    // row.
    EXPECT_EQ(tip->Box(), (UiRect{p.x + 20, p.y + 20, p.x + 80, p.y + 38}));
    EXPECT_TRUE(ui.painter.Find("abcdefgh"));

    tip->Position({1020, 760});
    // To the right it would end at 1100 and below at 798, both past the 1024 by 768 screen, so it
    // is pushed left to 964 and flipped above the cursor to 742.
    EXPECT_EQ(tip->Box(), (UiRect{1024 - 60, 760 - 18, 1024, 760})) << "above the cursor, touching the edge";
    ui.Move(0, 0);
    ui.Frame();
    EXPECT_EQ(tip->GetState(), ToolTip::kHidden);

    // An empty text takes the tool tip away; the getters must then answer with false, 0 and an
    // empty name instead of relying on a tip.
    button->SetToolTipText("");
    EXPECT_FALSE(button->HasToolTip());
    UiPoint corner{1, 1}, centre{1, 1};
    EXPECT_FALSE(button->GetToolTipPlacement(corner, centre));
    EXPECT_EQ(button->GetToolTipColumns(), 0);
    EXPECT_EQ(button->GetToolTipImage(), "");
}

TEST(FontSwitch, ParsesOnlyWholeSwitches) {
    int32_t font = 0;
    std::string_view rest;
    // In the literal, \f is the form feed character, so the switch is that one character followed
    // by "ont(3,1)". The first number becomes the font and the text after the bracket the rest.
    EXPECT_TRUE(ParseFontSwitch("\font(3,1)Title", font, rest));
    EXPECT_EQ(font, 3);
    EXPECT_EQ(rest, "Title");
    for (const char* bad :
         {"\font(3,1", "\font(,1)x", "\font(3,)x", "\font(x,1)y", "\font(", "\f", "font(1,1)"})
        EXPECT_FALSE(ParseFontSwitch(bad, font, rest)) << bad;
}

} // namespace
