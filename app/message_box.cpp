#include "app/message_box.h"

#include "app/text_format.h"
#include "data/generated/interface_tables.h"
#include "data/text_tables.h"
#include "gameloop/game_log.h"
#include "ui/dialog_manager.h"
#include "ui/screen_stack.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text.h"
#include "world/data_text.h"

namespace {

constexpr const char* kMessageBoxLayout = "MessageBox_Dlg";

struct MessageBoxState {
    int32_t answer = kMessageBoxUnanswered;
    MessageBoxCallback callback;
    // The callback belongs to a box that has opened; when another box
    // opens and finds it still set, the first closed without an answer.
    bool callbackBound = false;
    std::string text;
    bool closeOnAnswer = false;
};

// Kept by the shell's application stack: the box's answer and callback
// outlive the box itself.
MessageBoxState& State() {
    return ScreenStack::Application().Kept<MessageBoxState>();
}

Dialog* OpenBox() {
    return DialogManager::Program().FindDialog(kMessageBoxLayout);
}

Text* TextOf(Dialog* box) {
    return box ? box->GetControlAs<Text>(1) : nullptr;
}

// The window's own text of the row, or empty when the texts lack it.
std::string WindowText(int32_t row) {
    return ScreenText<MessageBox_DlgTable>(row);
}

void ShowButton(int32_t n, bool show) {
    Dialog* box = OpenBox();
    UifControl* button = box ? box->GetControl(n) : nullptr;
    if (!button)
        return;
    if (show)
        button->Show();
    else
        button->Hide();
}

void Answer(int32_t answer) {
    MessageBoxState& state = State();
    state.answer = answer;
    state.text.clear();
    if (state.closeOnAnswer) {
        state.closeOnAnswer = false;
        DialogManager::Program().CloseDialog(kMessageBoxLayout);
    }
    // Taken out before it runs, so that a follow-up question it sets stays.
    MessageBoxCallback callback = std::move(state.callback);
    state.callback = nullptr;
    state.callbackBound = false;
    if (callback)
        callback();
}

} // namespace

void ShowMessageBox(const std::string& text, bool closeOnAnswer) {
    MessageBoxState& state = State();
    state.closeOnAnswer = closeOnAnswer;
    DialogManager& manager = DialogManager::Program();
    if (Dialog* box = OpenBox()) {
        if (Text* shown = TextOf(box))
            shown->SetText(shown->GetText() + "\n" + text);
        return;
    }
    state.text = text;
    if (!manager.LoadLayout(kMessageBoxLayout)) {
        // Without its layout the message would be lost: it goes to the log.
        GameLog("message: %s", text.c_str());
        return;
    }
    manager.OpenDialog(kMessageBoxLayout);
}

int32_t GetMessageBoxResult() {
    return State().answer;
}

void SetMessageBoxCallback(MessageBoxCallback callback) {
    State().callback = std::move(callback);
    // A callback set while its box is open belongs to that box.
    State().callbackBound = OpenBox() != nullptr;
}

void ShowMessageBoxButton2(bool show) {
    ShowButton(2, show);
}

void ShowMessageBoxButton3(bool show) {
    ShowButton(3, show);
}

void KeepMessageBoxOpen() {
    State().closeOnAnswer = false;
}

void SetMessageBoxCloseOnAnswer(bool close) {
    State().closeOnAnswer = close;
}

void SetMessageBoxText(const std::string& text) {
    State().text = text;
}

bool CloseMessageBoxWithoutAnswer() {
    Dialog* box = OpenBox();
    if (!box || !box->IsVisible())
        return false;
    MessageBoxState& state = State();
    state.callback = nullptr;
    state.callbackBound = false;
    state.closeOnAnswer = false;
    state.text.clear();
    DialogManager::Program().CloseDialog(kMessageBoxLayout);
    return true;
}

std::optional<std::string> OpenMessageBoxText() {
    Text* shown = TextOf(OpenBox());
    if (!shown)
        return std::nullopt;
    return shown->GetText();
}

void MessageBox_Dlg::Init(UifControl*) {
    MessageBoxState& state = State();
    state.answer = kMessageBoxUnanswered;
    if (state.callbackBound)
        state.callback = nullptr;
    state.callbackBound = true;
    Dialog* box = DialogManager::Program().FindDialog(kMessageBoxLayout);
    if (!box)
        return;
    if (Text* shown = box->GetControlAs<Text>(1))
        shown->SetText(state.text);
    for (int32_t n : {2, 3}) {
        const std::string caption = WindowText(n - 2);
        if (Button* button = box->GetControlAs<Button>(n); button && !caption.empty())
            button->SetText(caption);
    }
    // A box opens as a notice, with Okay alone; a question shows Cancel.
    if (UifControl* cancel = box->GetControl(3))
        cancel->Hide();
}

void MessageBox_Dlg::Okay(UifControl*) {
    Answer(kMessageBoxOkay);
}

void MessageBox_Dlg::Cancel(UifControl*) {
    Answer(kMessageBoxCancel);
}

void MessageBox_Dlg::CancelOrEscape(UifControl* control) {
    if (control)
        Cancel(control);
    else
        CloseMessageBoxWithoutAnswer();
}

void RegisterMessageBoxHandlers(HandlerRegistry& registry) {
    const HandlerEntry handlers[] = {
        {"Init", &MessageBox_Dlg::Init},
        {"Okay", &MessageBox_Dlg::Okay},
        {"Cancel", &MessageBox_Dlg::CancelOrEscape},
    };
    registry.RegisterTable(kMessageBoxLayout, handlers);
}
