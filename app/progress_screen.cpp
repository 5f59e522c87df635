/*
 * Keeps a progress dialog current while a long operation holds the main thread. The text, a
 * first-frame flag and the drawing callback sit in one state held by the application's screen
 * stack, so they can be set before the dialog exists. ShowProgress copies the percent and text
 * into the widgets, drops pending input and calls the drawer. Init raises the first-frame flag
 * when the dialog opens, and the next ShowProgress takes it down.
 */
#include "app/progress_screen.h"

#include "data/generated/interface_tables.h"
#include "data/text_tables.h"
#include "ui/dialog_manager.h"
#include "ui/mouse_input.h"
#include "ui/screen_stack.h"
#include "ui/widgets/status_bar.h"
#include "ui/widgets/text.h"

namespace {

constexpr const char* kProgressScreenLayout = "ProcessDlg";

struct ProgressState {
    std::string text;
    bool firstFrame = false;
    ProgressFrameDrawer drawer;
};

// Kept by the shell's application stack: the text and the drawer outlive
// the screen's dialog.
ProgressState& TheProgress() {
    return ScreenStack::Application().Kept<ProgressState>();
}

} // namespace

void SetProgressText(const std::string& text) {
    TheProgress().text = text;
}

const std::string& GetProgressText() {
    return TheProgress().text;
}

bool ShowProgress(int32_t percent) {
    DialogManager& manager = DialogManager::Program();
    if (Dialog* loadSave = manager.FindDialog("UIF_LoadSaveDlg"))
        loadSave->Hide();
    ProgressState& state = TheProgress();
    // When no such dialog is found only the widgets are skipped: input is still dropped and the
    // drawer still called.
    if (Dialog* screen = manager.FindDialog(kProgressScreenLayout)) {
        if (StatusBar* bar = screen->GetControlAs<StatusBar>(2))
            bar->SetPercent(percent);
        if (Text* text = screen->GetControlAs<Text>(1); text && !state.text.empty())
            text->SetText(state.text);
    }
    // Input given while the operation runs is lost, not kept for later.
    manager.ClearUiKeyInput();
    manager.Mouse().ConsumeMouseEvents();
    // Taken down before the drawer runs, so one opening reports a first frame once.
    const bool first = state.firstFrame;
    state.firstFrame = false;
    if (state.drawer)
        state.drawer(first);
    return true;
}

bool OpenProgressScreen(const std::string& text) {
    // Set before the dialog opens, because Init fills in the layout's own text only while this one
    // is empty.
    SetProgressText(text);
    DialogManager& manager = DialogManager::Program();
    if (!manager.FindDialog(kProgressScreenLayout) && !manager.LoadLayout(kProgressScreenLayout))
        return false;
    manager.OpenDialog(kProgressScreenLayout);
    if (Dialog* screen = manager.FindDialog(kProgressScreenLayout))
        if (Text* shown = screen->GetControlAs<Text>(1))
            shown->SetText(text);
    return true;
}

void CloseProgressScreen() {
    // Only the text is emptied; the drawer stays set for the next operation.
    TheProgress().text.clear();
    DialogManager::Program().CloseDialog(kProgressScreenLayout);
}

void SetProgressFrameDrawer(ProgressFrameDrawer drawer) {
    TheProgress().drawer = std::move(drawer);
}

void ProcessDlg::Init(UifControl*) {
    TheProgress().firstFrame = true;
    // Until the operation names itself, the screen's own text.
    std::string text;
    if (!TheProgress().text.empty() || !ProcessDlgTable::GetUIText(0, &text) || text == kMissingInterfaceText)
        return;
    if (Dialog* screen = DialogManager::Program().FindDialog(kProgressScreenLayout))
        if (Text* shown = screen->GetControlAs<Text>(1))
            shown->SetText(text);
}

void RegisterProgressHandlers(HandlerRegistry& registry) {
    const HandlerEntry handlers[] = {{"Init", &ProcessDlg::Init}};
    registry.RegisterTable(kProgressScreenLayout, handlers);
}
