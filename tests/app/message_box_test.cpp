/*
 * Drives the message box and the progress screen through a test user interface, with clicks, keys
 * and frames. A box is asked for with ShowMessageBox, looked up and clicked after a frame, and
 * leaves its answer in a result that the callback reads. The result, the callback and the progress
 * drawer are reached through free functions and outlast a single box, so much of the checking is
 * that nothing from one box leaks into the next.
 */
#include "app/message_box.h"
#include "app/progress_screen.h"
#include "program_ui_fixture.h"
#include "ui/widgets/status_bar.h"
#include "ui/widgets/text.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    MessageBoxTest() {
        RegisterMessageBoxHandlers(ui.registry);
        RegisterProgressHandlers(ui.registry);
    }
    // The callback captures this fixture and the progress drawer captures a test's local vector,
    // so both must be dropped before a later test can run them. The members are still alive while
    // this body runs.
    ~MessageBoxTest() override {
        CloseMessageBoxWithoutAnswer();
        SetMessageBoxCallback(nullptr);
        SetProgressFrameDrawer(nullptr);
    }
    // Looked up anew at each use, because a box that closes leaves any kept pointer dangling; null
    // when none is open.
    static Dialog* Box() { return ProgramUi::manager().FindDialog("MessageBox_Dlg"); }
    // A question: the callback counts its calls and keeps the answer.
    void Ask(const std::string& text, bool closeOnAnswer = true) {
        // The callback reads the result itself, so the answer must be stored before the callback
        // runs.
        SetMessageBoxCallback([this] { answers.push_back(GetMessageBoxResult()); });
        ShowMessageBox(text, closeOnAnswer);
        ShowMessageBoxButton3(true);
        ui.Frame();
    }
    // Also false when no box is open, so a false alone does not prove that a box without Cancel is
    // showing.
    static bool CancelShown() { return Box() && Box()->GetControl(3)->IsVisible(); }

    ProgramUi ui{"MessageBox_Dlg", "ProcessDlg"};
    std::vector<int32_t> answers;
};

TEST_F(MessageBoxTest, ButtonsAnswerAndCallTheCallbackOnce) {
    struct Case {
        int32_t button;
        int32_t answer;
    };
    for (const Case& c : {Case{2, kMessageBoxOkay}, Case{3, kMessageBoxCancel}}) {
        answers.clear();
        // The second pass asks right after the notice's click, with no frame between, yet expects
        // the question's text alone: an answered box takes no more messages.
        Ask("Quit the game?");
        ASSERT_NE(Box(), nullptr);
        EXPECT_EQ(GetMessageBoxResult(), kMessageBoxUnanswered);
        EXPECT_EQ(OpenMessageBoxText(), "Quit the game?");
        ui.Click(*Box()->GetControl(c.button));
        // The answer arrives during the click, while the box itself is only expected to be gone
        // after the next frame.
        EXPECT_EQ(answers, std::vector<int32_t>{c.answer}) << c.button;
        ui.Frame();
        EXPECT_EQ(Box(), nullptr);
        EXPECT_EQ(OpenMessageBoxText(), std::nullopt);
        // A later notice's answer does not run it again.
        ShowMessageBox("Saved.", true);
        ui.Frame();
        ui.Click(*Box()->GetControl(2));
        EXPECT_EQ(answers.size(), 1u);
    }
}

TEST_F(MessageBoxTest, EscapeClosesWithoutAnswerAndDropsTheCallback) {
    Ask("Delete the save?");
    // Escape is not Cancel: the result stays unanswered and the callback is discarded, not called.
    ui.Key(kUiKeyEscape);
    ui.Frame();
    EXPECT_EQ(Box(), nullptr);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(GetMessageBoxResult(), kMessageBoxUnanswered);
    // The notice that follows must not delete anything on its Okay.
    ShowMessageBox("The game was saved.", true);
    ui.Frame();
    ui.Click(*Box()->GetControl(2));
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(GetMessageBoxResult(), kMessageBoxOkay);
}

TEST_F(MessageBoxTest, CallbackOfABoxClosedByItsOpenerNeverRuns) {
    Ask("Replace the save?");
    // Closing through the dialog manager bypasses the buttons, and the waiting callback must go
    // with the box all the same.
    ProgramUi::manager().CloseDialog("MessageBox_Dlg");
    ui.Frame();
    ShowMessageBox("Something else.", true);
    ui.Frame();
    ui.Click(*Box()->GetControl(2));
    EXPECT_TRUE(answers.empty());
}

TEST_F(MessageBoxTest, FollowUpQuestionKeepsItsCallback) {
    // The callback installs its successor while it is running, so clearing the callback after the
    // call would lose the second question's. The added 10 shows which of the two recorded an
    // answer.
    SetMessageBoxCallback([this] {
        answers.push_back(GetMessageBoxResult());
        SetMessageBoxCallback([this] { answers.push_back(10 + GetMessageBoxResult()); });
        ShowMessageBox("Really?", true);
        ShowMessageBoxButton3(true);
    });
    ShowMessageBox("Retire?", true);
    ui.Frame();
    ui.Click(*Box()->GetControl(2));
    ui.Frame();
    ASSERT_NE(Box(), nullptr);
    // The new question must open with its own text and not be joined to the box being answered.
    EXPECT_EQ(OpenMessageBoxText(), "Really?");
    ui.Click(*Box()->GetControl(3));
    EXPECT_EQ(answers, (std::vector<int32_t>{kMessageBoxOkay, 10 + kMessageBoxCancel}));
}

TEST_F(MessageBoxTest, MessagesOfOneFrameShareOneBox) {
    // Both calls come before any frame, so the second message joins the first on a new line
    // instead of opening another box.
    ShowMessageBox("First.", true);
    ShowMessageBox("Second.", true);
    ui.Frame();
    EXPECT_EQ(OpenMessageBoxText(), "First.\nSecond.");
    int boxes = 0;
    for (Dialog* dialog : ProgramUi::manager().GetOpenDialogs())
        boxes += dialog->GetName() == "MessageBox_Dlg";
    EXPECT_EQ(boxes, 1);
}

TEST_F(MessageBoxTest, KeptOpenOnCancel) {
    Ask("Overwrite?");
    // Overrides the closeOnAnswer that Ask passed as true: the click still stores the result and
    // runs the callback, but the box survives the next frame.
    KeepMessageBoxOpen();
    ui.Click(*Box()->GetControl(3));
    ui.Frame();
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(GetMessageBoxResult(), kMessageBoxCancel);
    EXPECT_EQ(answers, std::vector<int32_t>{kMessageBoxCancel});
    ShowMessageBoxButton3(false);
    EXPECT_FALSE(Box()->GetControl(3)->IsVisible());
}

// A notice has nothing to decide and shows Okay alone; a question shows
// Cancel too, and keeps it while notices join its box.
TEST_F(MessageBoxTest, OnlyAQuestionOffersCancel) {
    ShowMessageBox("The game was saved.", true);
    ui.Frame();
    ASSERT_NE(Box(), nullptr);
    EXPECT_TRUE(Box()->GetControl(2)->IsVisible());
    EXPECT_FALSE(CancelShown());
    ShowMessageBox("A second notice.", true);
    EXPECT_FALSE(CancelShown());
    ui.Click(*Box()->GetControl(2));
    ui.Frame();
    Ask("Overwrite the save?");
    EXPECT_TRUE(Box()->GetControl(2)->IsVisible());
    EXPECT_TRUE(CancelShown());
    // Joining must leave the Cancel button alone, or the player could no longer decline the
    // question already on screen.
    ShowMessageBox("A player left.", true);
    EXPECT_TRUE(CancelShown());
    ui.Click(*Box()->GetControl(3));
    ui.Frame();
    EXPECT_EQ(answers, std::vector<int32_t>{kMessageBoxCancel});
    // The next notice opens without the question's Cancel.
    ShowMessageBox("The game was loaded.", true);
    ui.Frame();
    EXPECT_FALSE(CancelShown());
}

TEST_F(MessageBoxTest, ProgressScreen) {
    std::vector<bool> frames;
    // The flag is true for the first frame drawn only. Three ShowProgress calls give exactly three
    // entries, so opening the screen does not call the drawer.
    SetProgressFrameDrawer([&frames](bool first) { frames.push_back(first); });
    ASSERT_TRUE(OpenProgressScreen("Saving Harbour..."));
    Dialog* screen = ProgramUi::manager().FindDialog("ProcessDlg");
    ASSERT_NE(screen, nullptr);
    auto* text = screen->GetControlAs<Text>(1);
    auto* bar = screen->GetControlAs<StatusBar>(2);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(text->GetText(), "Saving Harbour...");
    ProgramUi::manager().SetUiKeyInput('A', 0);
    EXPECT_TRUE(ShowProgress(30));
    // Keys pressed meanwhile do not reach the game afterwards.
    EXPECT_EQ(ProgramUi::manager().KeyWord(), 0u);
    SetProgressText("");
    EXPECT_TRUE(ShowProgress(40));
    EXPECT_EQ(text->GetText(), "Saving Harbour...");
    SetProgressText("Saving Harbour... nearly");
    // A value as high as 150 is still accepted and draws its frame.
    EXPECT_TRUE(ShowProgress(150));
    EXPECT_EQ(text->GetText(), "Saving Harbour... nearly");
    EXPECT_EQ(frames, (std::vector<bool>{true, false, false}));
    CloseProgressScreen();
    EXPECT_EQ(GetProgressText(), "");
    // Unlike an answered message box, this screen is gone at once, without another frame.
    EXPECT_EQ(ProgramUi::manager().FindDialog("ProcessDlg"), nullptr);
}

} // namespace
