/*
 * Types into two edit widgets and follows their text, caret, focus and handler calls, then checks
 * how platform events become interface input. Clicks and keys go through the driver to its dialog
 * manager, which passes them to the focused edit as a frame runs. The Done handler logs each call
 * with the text that the first edit holds at that moment. The expected caret positions rest on
 * characters 6 pixels wide.
 */
#include "ui/ui_input.h"
#include "ui/widgets/edit.h"

#include "ui_driver.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> done;
UiDriver* driver = nullptr;
// Logs the text of edit 1 even when edit 2 ran the handler, and looks it up in the driver's
// manager, so UIF_Edits must be open there.
void Done(UifControl* c) {
    Dialog* dialog = driver->manager.FindDialog("UIF_Edits");
    done.push_back(std::string(c ? "widget" : "null") + ":" + dialog->GetControlAs<Edit>(1)->GetText());
}

class EditTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver = &ui;
        done.clear();
        ui.painter.images["dlg"] = {400, 300};
        ui.painter.images["field"] = {200, 80}; // 4 frames of 200 x 20
        ui.registry.Register("UIF_Edits", "Done", &Done);
        dialog = ui.OpenLayout("UIF_Edits", {
                                                LineSpec("Dialog", 0, 0, 0, 400, 300).Image("dlg"),
                                                LineSpec("Edit", 1, 10, 10, 210, 30, "Done").Image("field"),
                                                LineSpec("EditHI", 2, 10, 50, 70, 70, "Done").Image("field"),
                                            });
        ASSERT_TRUE(dialog) << ui.problems.Last();
        edit = dialog->GetControlAs<Edit>(1);
        small = dialog->GetControlAs<Edit>(2);
        ASSERT_TRUE(edit && small);
        // Set from code, which runs no handler; the log is still empty when a test begins.
        edit->SetText("old");
        ui.Frame();
    }
    // Clicks 5 pixels inside the corner. The click also runs the edit's handler with the widget,
    // so tests that count calls clear the log afterwards.
    void Focus(Edit* which) {
        const UiRect r = which->GetLayoutRecord().Rect;
        ui.Click(r.left + 5, r.top + 5);
    }
    // The manager takes one key at a time, so each character needs its own frame. The cast keeps
    // bytes from 0x80 up from turning into negative numbers.
    void Type(const std::string& text) {
        for (char c : text) {
            ui.manager.SetUiKeyInput(uint8_t(c), kUiKeyKindCharacter);
            ui.Frame();
        }
    }
    // Arrows and Delete are sent as keys, while Backspace and Enter go in as characters.
    void Key(uint32_t key, uint32_t kind = kUiKeyKindKey) {
        ui.manager.SetUiKeyInput(key, kind);
        ui.Frame();
    }

    UiDriver ui;
    Dialog* dialog = nullptr;
    Edit* edit = nullptr;
    Edit* small = nullptr;
};

TEST_F(EditTest, TypingReplacesThenEditsAtTheCaret) {
    Focus(edit);
    ASSERT_TRUE(edit->IsEditing());
    EXPECT_EQ(ui.manager.FocusedEdit(), edit);
    // A fresh focus marks the whole text for replacement, until a character or an arrow key ends
    // that.
    EXPECT_TRUE(edit->IsReplacingAll());
    Type("ab");
    EXPECT_EQ(edit->GetText(), "ab") << "the first character replaces the whole text";
    Key(kUiKeyLeft);
    Type("X");
    EXPECT_EQ(edit->GetText(), "aXb");
    EXPECT_EQ(edit->CaretIndex(), 2);
    // The caret stands behind "aX", two characters of 6 pixels.
    EXPECT_EQ(edit->CaretPosition().x, edit->GetLayoutRecord().Rect.left + 12);
    Key(kUiKeyDelete);
    EXPECT_EQ(edit->GetText(), "aX");
    Key(kUiCharBackspace, kUiKeyKindCharacter);
    EXPECT_EQ(edit->GetText(), "a");
    // At the end of the text the key changes nothing.
    Key(kUiKeyRight);
    // The log says "old" because the click came before the typing.
    EXPECT_EQ(done, std::vector<std::string>{"widget:old"}) << "only the focus click fired";
    done.clear();
    Key(kUiKeyEnter, kUiKeyKindCharacter);
    EXPECT_EQ(done, std::vector<std::string>{"null:a"}) << "Enter runs the handler once";
    EXPECT_FALSE(edit->IsEditing());
    EXPECT_EQ(ui.manager.FocusedEdit(), nullptr);
}

// The keyboard focus is a dialog manager's: an edit focused under another
// manager (another shell's screens) leaves this one's editing.
TEST_F(EditTest, EachDialogManagerKeepsItsOwnFocus) {
    Focus(edit);
    ASSERT_EQ(ui.manager.FocusedEdit(), edit);
    MouseInput otherMouse;
    // Shares the painter and the handlers with the driver but has its own mouse, so that the focus
    // is the thing kept apart.
    DialogManager other{otherMouse};
    other.SetPainter(&ui.painter);
    other.SetRegistry(&ui.registry);
    other.SetScreenSize(1024, 768);
    ASSERT_TRUE(other.LoadLayout("UIF_Edits"));
    other.OpenDialog("UIF_Edits");
    Edit* otherEdit = other.FindDialog("UIF_Edits")->GetControlAs<Edit>(1);
    const UiRect r = otherEdit->GetLayoutRecord().Rect;
    const UiPoint at{r.left + 5, r.top + 5};
    // Updates without drawing, which is enough to handle the click.
    const auto frame = [&] {
        other.TakeInputSnapshot();
        other.UpdateDialogs();
        otherMouse.ConsumeMouseEvents();
    };
    otherMouse.RecordMove(at, 0);
    otherMouse.RecordPress(MouseInput::Button::Left, at, 0, UiDriver::kScreen);
    frame();
    otherMouse.RecordRelease(MouseInput::Button::Left, at, 0, UiDriver::kScreen);
    frame();
    EXPECT_EQ(other.FocusedEdit(), otherEdit);
    EXPECT_EQ(ui.manager.FocusedEdit(), edit);
    EXPECT_TRUE(edit->IsEditing());
    // Destroys otherEdit too, so the pointer must not be used below.
    other.DestroyAllDialogs();
    EXPECT_EQ(other.FocusedEdit(), nullptr) << "the focus goes with its edit";
    EXPECT_EQ(ui.manager.FocusedEdit(), edit);
}

TEST_F(EditTest, LeftAndRightKeepTheTextAndBackspaceClearsIt) {
    Focus(edit);
    Key(kUiKeyRight);
    EXPECT_FALSE(edit->IsReplacingAll());
    EXPECT_EQ(edit->GetText(), "old");
    // Losing the focus and getting it back marks the text for replacement again. Backspace
    // therefore clears all of "old" and not just its last letter.
    Focus(small);
    Focus(edit);
    Key(kUiCharBackspace, kUiKeyKindCharacter);
    EXPECT_EQ(edit->GetText(), "");
}

TEST_F(EditTest, LengthsAreBounded) {
    edit->SetMaxLength(4);
    edit->SetText("abcdefgh");
    EXPECT_EQ(edit->GetText(), "abcd");
    Focus(edit);
    // Ends the replacing first; otherwise "x" would take the place of "abcd" and the limit would
    // not be reached.
    Key(kUiKeyRight);
    Type("xyz");
    EXPECT_EQ(edit->GetText(), "abcd") << "the maximum length refuses more";

    // The box is full: a 60-pixel box takes (60 - 0) / 6 - 1 characters.
    Focus(small);
    Type("1234567890123");
    // Of the 13 characters typed, the first nine stay.
    EXPECT_EQ(small->GetText(), "123456789");

    // A text replaced under the caret never leaves the caret past its end.
    Focus(edit);
    Key(kUiKeyRight);
    // The caret stood behind the text when it was emptied from code. Delete and Backspace then
    // have nothing to remove, and typing starts anew.
    edit->SetText("");
    Key(kUiKeyDelete);
    Key(kUiCharBackspace, kUiKeyKindCharacter);
    Type("q");
    EXPECT_EQ(edit->GetText(), "q");
}

TEST_F(EditTest, AnotherEditTakingTheFocusRunsTheFirstOnesHandler) {
    Focus(edit);
    Type("new");
    done.clear();
    Focus(small);
    // Both entries show edit 1's text: the first from its own loss of focus, the second from the
    // click on the small edit.
    EXPECT_EQ(done, (std::vector<std::string>{"null:new", "widget:new"})) << "focus loss, then the click";
    EXPECT_FALSE(edit->IsEditing());
    EXPECT_TRUE(small->IsEditing());
}

TEST_F(EditTest, TheCaretBlinks) {
    Focus(edit);
    const bool first = edit->IsCaretVisible();
    // 24 frames are 384 ms, long enough for one change and too short for a second.
    for (int i = 0; i < 24; ++i) // 16 ms a frame: past 350 ms
        ui.Frame();
    EXPECT_NE(edit->IsCaretVisible(), first);
}

TEST(UiInput, TypedCharactersBecomeInterfaceBytes) {
    // Pairs a Unicode character with its expected byte, and -1 means it has none. The euro sign
    // becomes 0x80 and 0x0178 becomes 0x9F as in Windows-1252, while 0x81 passes through
    // unchanged.
    const std::pair<uint32_t, int32_t> cases[] = {
        {'a', 'a'}, {0xE9, 0xE9}, {0x20AC, 0x80}, {0x0178, 0x9F}, {0x4E2D, -1}, {0x1F600, -1}, {0x81, 0x81},
    };
    for (const auto& [unicode, byte] : cases) {
        const std::optional<uint8_t> got = InterfaceByteOf(unicode);
        EXPECT_EQ(got ? int32_t(*got) : -1, byte) << unicode;
    }

    DialogManager manager;
    MouseInput mouse;
    const UiRect screen{0, 0, 640, 480};
    plat::InputEvent event;
    event.type = plat::InputEvent::Type::Text;
    event.text = 0x20AC;
    EXPECT_TRUE(RecordUiInput(event, manager, mouse, screen));
    // The kind sits in the upper 32 bits and the character or key in the lower 32.
    EXPECT_EQ(manager.GetUiKeyInput(), (uint64_t(kUiKeyKindCharacter) << 32) | 0x80);
    event.text = 0x4E2D;
    EXPECT_FALSE(RecordUiInput(event, manager, mouse, screen))
        << "characters the code page lacks are dropped";

    event = {};
    event.type = plat::InputEvent::Type::KeyDown;
    event.key = plat::vk::kBack;
    EXPECT_TRUE(RecordUiInput(event, manager, mouse, screen));
    // The Backspace key arrives as character 8, whereas the arrow below stays a key, with an upper
    // half of 0.
    EXPECT_EQ(manager.GetUiKeyInput(), (uint64_t(kUiKeyKindCharacter) << 32) | 8);
    event.key = plat::vk::kLeft;
    EXPECT_TRUE(RecordUiInput(event, manager, mouse, screen));
    EXPECT_EQ(manager.GetUiKeyInput(), uint64_t(kUiKeyLeft));

    event = {};
    event.type = plat::InputEvent::Type::MouseDown;
    event.button = 1;
    event.x = 20;
    event.y = 30;
    event.modifiers = plat::kShift;
    RecordUiInput(event, manager, mouse, screen);
    EXPECT_TRUE(mouse.IsLeftButtonDown());
    EXPECT_EQ(mouse.KeyFlags(), MouseInput::kShiftFlag);
    EXPECT_FALSE(mouse.IsDoubleClick());
    // The double click comes from the event's own click count, not from timing.
    event.clicks = 2;
    RecordUiInput(event, manager, mouse, screen);
    EXPECT_TRUE(mouse.IsDoubleClick()) << "the second press of a double click";
}

TEST_F(EditTest, AScrollingEditShowsAWindowThatFollowsTheCaret) {
    // 60 pixels wide: nine characters of 6 pixels fit.
    small->SetScrolling(true);
    Focus(small);
    const int32_t left = small->GetLayoutRecord().Rect.left;
    Type("abcdefghijklmno");
    EXPECT_EQ(small->GetText(), "abcdefghijklmno") << "typing goes on past the box's width";
    // Fifteen characters less the nine that fit start the window at 6, and the caret stands 9 x 6
    // = 54 pixels in.
    EXPECT_EQ(small->GetVisibleText(), "ghijklmno");
    EXPECT_EQ(small->CaretPosition().x, left + 54);
    for (int i = 0; i < 9; ++i)
        Key(kUiKeyLeft);
    EXPECT_EQ(small->CaretIndex(), 6);
    EXPECT_EQ(small->CaretPosition().x, left);
    // At the edge the key moves the window and not the caret: it stays at 6, now 36 pixels in.
    Key(kUiKeyLeft);
    EXPECT_EQ(small->GetFirstVisible(), 0) << "at the left edge the window steps back";
    EXPECT_EQ(small->GetVisibleText(), "abcdefghi");
    EXPECT_EQ(small->CaretIndex(), 6);
    EXPECT_EQ(small->CaretPosition().x, left + 36);
    for (int i = 0; i < 4; ++i)
        Key(kUiKeyRight);
    // Three presses take the caret from 6 to 9, the right edge; the fourth moves the window to 8
    // and leaves the caret at 9.
    EXPECT_EQ(small->GetFirstVisible(), 8) << "at the right edge it steps on";
    EXPECT_EQ(small->GetVisibleText(), "ijklmno");
    EXPECT_EQ(small->CaretIndex(), 9);
    Key(kUiCharBackspace, kUiKeyKindCharacter);
    // Backspace removed the "i" and put the caret at 8, right on the window's left edge, so the
    // window goes back to 0.
    EXPECT_EQ(small->GetText(), "abcdefghjklmno");
    EXPECT_EQ(small->GetFirstVisible(), 0) << "deleting at the left edge steps back";
    EXPECT_EQ(small->GetVisibleText(), "abcdefghj");
    EXPECT_EQ(small->CaretPosition().x, left + 48);
    Key(kUiKeyDelete);
    EXPECT_EQ(small->GetText(), "abcdefghklmno");
    EXPECT_TRUE(ui.painter.Find("abcdefghk")) << "the window is drawn";
    small->SetMaxLength(14);
    Type("XYZ");
    // Thirteen characters leave room for the X alone; Y and Z are refused.
    EXPECT_EQ(small->GetText(), "abcdefghXklmno") << "the maximum length holds";
    Key(kUiKeyEnter, kUiKeyKindCharacter);
    EXPECT_FALSE(small->IsEditing());
    // Kept from before the clearing, to look for the old text among what is drawn afterwards.
    const std::string shown = small->GetVisibleText();
    ASSERT_FALSE(shown.empty());
    small->Clear();
    ui.Frame();
    EXPECT_EQ(small->GetVisibleText(), "");
    EXPECT_FALSE(ui.painter.Find(shown)) << "a cleared edit shows nothing";
}

} // namespace
