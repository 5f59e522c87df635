/*
 * Runs the open dialogs as one z-ordered list whose last entry is on top. TakeInputSnapshot has to
 * come before UpdateDialogs in a frame, since the update reads only that snapshot: it first
 * destroys the dialogs marked as closing, then walks the remaining ones with the input.
 * CloseDialog merely marks, so a dialog closed from its own handler survives until the next
 * update. The pressed control, the clicked control and the tooltip queue are raw pointers, so they
 * are cleared before the dialog they refer to is destroyed.
 */
#include "ui/dialog_manager.h"

#include "engine/asset_log.h"
#include "ui/layout_files.h"
#include "ui/shell_screens.h"
#include "ui/tooltip.h"
#include "ui/widgets/button.h"
#include "world/data_text.h"

#include <algorithm>

DialogManager::DialogManager() : DialogManager(MouseInput::Program()) {}

DialogManager::DialogManager(MouseInput& mouse) : enginePainter_(std::make_unique<EngineUiPainter>()) {
    painter_ = enginePainter_.get();
    sounds_ = &noSounds_;
    mouse_ = &mouse;
    registry_ = &HandlerRegistry::Program();
}

DialogManager::~DialogManager() = default;

DialogManager& DialogManager::Program() {
    return CurrentShellScreens().Dialogs();
}

void DialogManager::Init(std::string punctuation, std::string skinName, const UiRect& screen,
                         const UiRect& work) {
    // The database writes line feeds as backslash-n.
    punctuation_ = WithLineBreaks(punctuation);
    skinName_ = std::move(skinName);
    screen_ = screen;
    work_ = work;
}

// Both rectangles start at the origin; 1024 by 768 gives a work rectangle of 1024 by 744.
void DialogManager::SetScreenSize(int32_t width, int32_t height) {
    screen_ = {0, 0, width, height};
    work_ = {0, 0, width, height - kUiBarHeight};
}

void DialogManager::TakeInputSnapshot() {
    snapshot_.cursor = mouse_->GetMousePos();
    snapshot_.leftHeld = mouse_->IsLeftButtonDown();
    snapshot_.leftReleased = mouse_->IsLeftButtonReleased();
    snapshot_.rightHeld = mouse_->IsRightButtonDown();
    snapshot_.rightReleased = mouse_->IsRightButtonReleased();
    snapshot_.doubleClick = mouse_->IsDoubleClick();
    snapshot_.wheel = mouse_->GetWheelDelta();
    // The press point is latched on the first held frame and kept until the button is up. Pressing
    // at (100, 50) and dragging to (140, 80) leaves it at (100, 50). On the release frame it is
    // already back to (-1, -1).
    if (!snapshot_.leftHeld)
        snapshot_.pressPoint = {-1, -1};
    else if (snapshot_.pressPoint == UiPoint{-1, -1})
        snapshot_.pressPoint = snapshot_.cursor;
}

bool DialogManager::IsTabDialog(const std::string& name) {
    return name == "ControlBar" || name == "MiniMap_S_Dlg" || name == "MiniMap_L_Dlg";
}

Dialog* DialogManager::FindDialog(std::string_view name) const {
    const std::string base = LayoutBaseName(name);
    for (const auto& dialog : dialogs_) {
        if (!dialog->IsClosing() && dialog->GetName() == base)
            return dialog.get();
    }
    return nullptr;
}

Dialog* DialogManager::FindDialogAny(std::string_view name) const {
    const std::string base = LayoutBaseName(name);
    for (const auto& dialog : dialogs_) {
        if (dialog->GetName() == base)
            return dialog.get();
    }
    return nullptr;
}

bool DialogManager::MoveDialog(std::string_view name, int32_t x, int32_t y) {
    Dialog* dialog = FindDialogAny(name);
    if (!dialog)
        return false;
    dialog->MoveTo(x, y);
    return true;
}

std::vector<Dialog*> DialogManager::GetOpenDialogs() const {
    std::vector<Dialog*> open;
    for (const auto& dialog : dialogs_)
        open.push_back(dialog.get());
    return open;
}

bool DialogManager::IsOpen(const Dialog* dialog) const {
    // Compares addresses without dereferencing the argument, so a pointer to a dialog that has
    // since been destroyed may be asked about.
    return std::any_of(dialogs_.begin(), dialogs_.end(), [&](const auto& d) { return d.get() == dialog; });
}

void DialogManager::OpenDialog(std::string_view name) {
    const std::string base = LayoutBaseName(name);
    // A single dialog with a press point other than (0, 0) blocks raising, even if it is hidden or
    // closing.
    for (const auto& dialog : dialogs_) {
        if (!(dialog->GetPressPoint() == UiPoint{0, 0}))
            return;
    }
    Dialog* raised = nullptr;
    for (const auto& dialog : dialogs_) {
        if (!dialog->IsVisible())
            continue;
        // The first visible match from the bottom is raised. The other visible dialogs, later ones
        // of the same name included, lose activation, open lists and editing.
        if (dialog->GetName() == base && !raised) {
            raised = dialog.get();
            continue;
        }
        dialog->SetActive(false);
        dialog->CloseListsOnOutsideClick();
        dialog->EndEditing();
    }
    if (!raised)
        return;
    raised->SetActive(true);
    auto it =
        std::find_if(dialogs_.begin(), dialogs_.end(), [&](const auto& d) { return d.get() == raised; });
    // Moves the raised dialog to the end and keeps the order of the others: raising A in [A, B, C]
    // gives [B, C, A]. Only the owning pointers move, so Dialog addresses stay valid, but
    // positions in the list do not.
    std::rotate(it, it + 1, dialogs_.end());
}

void DialogManager::CloseDialog(std::string_view name) {
    const std::string base = LayoutBaseName(name);
    pressed_ = nullptr;
    // Phase one only: a dialog is destroyed at the start of the next frame,
    // never while its own input or a handler of it may still run.
    for (const auto& dialog : dialogs_) {
        if (dialog->GetName() == base && !dialog->IsClosing()) {
            dialog->SetClosing();
            return;
        }
    }
    // Reached only when no dialog was newly marked; the top dialog is then activated again.
    Dialog* last = GetTopDialog();
    if (last && !last->IsClosing() && last->IsVisible())
        OpenDialog(last->GetName());
}

void DialogManager::DestroyDialog(Dialog* dialog) {
    if ((pressed_ && pressed_->GetDialog() == dialog))
        pressed_ = nullptr;
    if (clickedByUi_ && clickedByUi_->GetDialog() == dialog)
        clickedByUi_ = nullptr;
    // Must run before the dialog is erased, because its controls are read to learn which queued
    // tooltips are theirs.
    std::erase_if(toolTips_, [&](ToolTip* toolTip) {
        for (int32_t i = 0; i < dialog->GetControlCount(); ++i) {
            if (dialog->GetControl(i)->GetToolTip() == toolTip)
                return true;
        }
        return false;
    });
    std::erase_if(dialogs_, [&](const auto& d) { return d.get() == dialog; });
    // The cursor clip of a dragged title ends with its dialog.
    mouse_->ReleaseCursorClip();
    Dialog* last = GetTopDialog();
    if (last && !last->IsClosing() && last->IsVisible())
        OpenDialog(last->GetName());
}

void DialogManager::UpdateDialogs() {
    // The search restarts after each destruction, since DestroyDialog erases from the list and may
    // also reorder it by raising the new top dialog.
    for (;;) {
        auto closing =
            std::find_if(dialogs_.begin(), dialogs_.end(), [](const auto& d) { return d->IsClosing(); });
        if (closing == dialogs_.end())
            break;
        DestroyDialog(closing->get());
    }
    // Closing dialogs are destroyed even while this flag is set; only the input step is held back.
    if (noLayoutYet_)
        return;
    DialogStep();
}

void DialogManager::DialogStep() {
    const UiPoint cursor = snapshot_.cursor;
    if (!snapshot_.leftHeld) {
        if (snapshot_.leftReleased) {
            UifControl* under = FindControlAt(false, cursor);
            UifControl* ended = pressed_ ? pressed_ : clickedByUi_;
            // The release happened somewhere other than on the pressed control. With a press on
            // one button and a release over another, the first gets a last update with the button
            // up, the mouse events are consumed and no dialog is walked this frame. When both are
            // the same, the release goes on to the normal walk.
            if (under != pressed_) {
                if (ended)
                    ended->UpdateInput(cursor, false);
                pressed_ = nullptr;
                clickedByUi_ = nullptr;
                mouse_->ConsumeMouseEvents();
                return;
            }
        }
        pressed_ = nullptr;
    } else if (!pressed_ && FindControlAt(false, snapshot_.pressPoint)) {
        pressed_ = FindControlAt(false, cursor);
    }

    // Walks from the top down, so the uppermost dialog under the cursor is raised. The loop has to
    // stop after OpenDialog, which reorders the list being iterated.
    if (snapshot_.leftHeld && !IsAnyDialogHeld() && !GetModalDialog()) {
        for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it) {
            if ((*it)->HitWalk(cursor)) {
                OpenDialog((*it)->GetName());
                break;
            }
        }
    }

    // Reset before the walk so that only a SetUiInputConsumed call made during it can end it
    // early.
    inputConsumed_ = false;
    // Chosen once for the whole walk: a dialog that turns modal in a handler starts to shut out
    // the others in the next step.
    Dialog* modal = GetModalDialog();
    // Handlers may load, raise or close dialogs during the walk: walk a copy
    // and skip dialogs that left the list (none is destroyed before the
    // next frame).
    for (Dialog* dialog : GetOpenDialogs()) {
        if (!IsOpen(dialog) || (modal && dialog != modal))
            continue;
        if (dialog->UpdateInput(cursor, snapshot_.leftHeld, handlers_) || inputConsumed_)
            break;
    }

    // While a press that began on a control or a frame lasts, its mouse events are consumed here,
    // even after the cursor has moved off.
    if (!(snapshot_.pressPoint == UiPoint{-1, -1}) && FindControlAt(true, snapshot_.pressPoint))
        mouse_->ConsumeMouseEvents();
    clickedByUi_ = nullptr;
}

// Searches in list order, bottom dialog first. While Tab is held, the first dialog that is not a
// tab dialog ends the search with null. If no dialog is hit, the control set by
// SetUiClickedControl answers, provided the click was flagged as taken.
UifControl* DialogManager::FindControlAt(bool includeFrames, UiPoint point) const {
    for (const auto& dialog : dialogs_) {
        if (tabHeld_ && !IsTabDialog(dialog->GetName()))
            return nullptr;
        if (UifControl* hit = dialog->FindControlAt(includeFrames, point))
            return hit;
    }
    return clickTaken_ ? clickedByUi_ : nullptr;
}

bool DialogManager::IsMouseOverDialog() {
    for (const auto& dialog : dialogs_) {
        if (dialog->HitWalk(snapshot_.cursor)) {
            if (tabHeld_ && !IsTabDialog(dialog->GetName()))
                return false;
            clickTaken_ = false;
            return true;
        }
    }
    // The flag works once: after SetUiClickTaken(true) the next call answers true even with the
    // cursor over no dialog, and clears it.
    if (clickTaken_) {
        clickTaken_ = false;
        return true;
    }
    return false;
}

void DialogManager::QueueToolTip(ToolTip* toolTip) {
    if (std::find(toolTips_.begin(), toolTips_.end(), toolTip) == toolTips_.end())
        toolTips_.push_back(toolTip);
}

void DialogManager::UnqueueToolTip(ToolTip* toolTip) {
    std::erase(toolTips_, toolTip);
}

void DialogManager::DrawDialogs() {
    Dialog* modal = GetModalDialog();
    int32_t index = 0;
    // The index passed to Draw is the z-position, 0 for the bottom dialog. With a modal dialog
    // open the others are still drawn, but without their tooltips.
    for (Dialog* dialog : GetOpenDialogs()) {
        dialog->Draw(index);
        if (!modal || dialog == modal)
            dialog->DrawToolTips(9);
        ++index;
    }
    if (modal)
        return;
    for (ToolTip* toolTip : toolTips_)
        toolTip->Draw(9);
    toolTips_.clear();
}

void DialogManager::DestroyAllDialogs() {
    // The raw pointers go first, so none is left pointing into a destroyed dialog.
    pressed_ = nullptr;
    clickedByUi_ = nullptr;
    toolTips_.clear();
    dialogs_.clear();
}

Dialog* DialogManager::GetModalDialog() const {
    for (const auto& dialog : dialogs_) {
        if (dialog->IsVisible() && dialog->IsModalNow())
            return dialog.get();
    }
    return nullptr;
}

bool DialogManager::IsAnyDialogHeld() const {
    return std::any_of(dialogs_.begin(), dialogs_.end(), [](const auto& d) { return d->IsHeld(); });
}

void DialogManager::RunDialogCallbacks() {
    // Iterates over a copy, so a callback may raise dialogs without disturbing the loop. A
    // callback must not destroy one outright, as the copy would still hold its pointer.
    for (Dialog* dialog : GetOpenDialogs())
        dialog->RunCallback();
}

void DialogManager::DeactivateDialog(Dialog* dialog) {
    if (IsOpen(dialog))
        dialog->SetActive(false);
}
