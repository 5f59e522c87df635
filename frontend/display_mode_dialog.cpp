/*
 * Offers the display devices and their resolutions and switches the running display to the chosen
 * mode. OpenStartDisplayModeDialog pushes the screen, Enter opens its layout, and from then on the
 * layout's handlers drive it. ShowDevices fills the driver list and goes on to FillResolutions,
 * which runs again whenever another driver is chosen. FillResolutions keeps shownModes_ row for
 * row with the resolution list, so that SwitchToChosenMode can turn the selected row back into a
 * mode.
 */
#include "frontend/display_mode_dialog.h"

#include "app/game_shell.h"
#include "engine/display_devices.h"
#include "engine/frame.h"
#include "frontend/front_end.h"
#include "ingame/in_game_windows.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/button.h"
#include "ui/widgets/combo_box.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text.h"

#include <array>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

constexpr const char* kModeDialogName = "DisplayModeDialog";
constexpr const char* kModeDialogLayout = "DisplayModeDialog.uif";
// The layout's widget numbers.
constexpr int32_t kDriverCombo = 11;
constexpr int32_t kResolutionCombo = 9;
constexpr int32_t kFullScreenBox = 4;
constexpr std::pair<int32_t, const char*> kModeDialogLabels[] = {
    {1, "Display Mode"}, {2, "Display driver"}, {3, "Resolution"}, {5, "FullScreen"}};

Dialog* ModeDialog() {
    return DialogManager::Program().FindDialog(kModeDialogLayout);
}

// Copies the selected row's text into the combo's own text. Without a valid selection the text is
// blanked, so that no earlier choice stays on show.
void ShowComboChoice(ComboBox& combo) {
    ListRowTexts row;
    if (combo.GetRow(combo.GetSelection(), row))
        combo.SetText(row.text);
    else
        combo.SetText("");
}

void CloseModeDialog() {
    CloseDialogAndTopScreen(kModeDialogLayout, kModeDialogName);
}

const HandlerEntry kModeDialogHandlers[] = {
    {"Init", OnOpenWindow<&DisplayModeDialog::ShowDevices>},
    {"DriverChosen", OnOpenWindow<&DisplayModeDialog::ShowChosenDevicesModes>},
    {"Okay", OnOpenWindow<&DisplayModeDialog::SwitchToChosenMode>},
    {"Cancel", OnOpenWindow<&DisplayModeDialog::CloseKeepingMode>},
};

} // namespace

std::string DisplayModeLabel(const DisplayMode& mode) {
    char text[64];
    // A refresh rate of 0 means the mode names none: 1024, 768, 32 and 0 give "1024x768x32", with
    // 75 instead "1024x768x32x75".
    if (mode.refreshRate == 0)
        std::snprintf(text, sizeof text, "%dx%dx%d", mode.width, mode.height, mode.bitsPerPixel);
    else
        std::snprintf(text, sizeof text, "%dx%dx%dx%d", mode.width, mode.height, mode.bitsPerPixel,
                      mode.refreshRate);
    return text;
}

std::vector<OfferedDisplayModeRow> DisplayModeRows(const std::vector<DisplayMode>& iniModes,
                                                   const std::vector<DisplayMode>& deviceModes) {
    std::vector<OfferedDisplayModeRow> rows;
    // The two lists are never merged. A start file that lists only modes outside the width range
    // therefore yields no rows, even where the device has fitting ones.
    for (const DisplayMode& m : iniModes.empty() ? deviceModes : iniModes) {
        // Both bounds are kept: 1024 and 1280 pass, 800 and 1600 do not. Height, depth and refresh
        // rate are not tested.
        if (m.width < 1024 || m.width > 1280)
            continue;
        rows.push_back({m, DisplayModeLabel(m)});
    }
    return rows;
}

bool DisplayModeDialog::Enter() {
    // Over the menu, as the other front-end windows: the game's bar and
    // panel stay hidden.
    HideControlBarAndPanel();
    DialogManager& manager = DialogManager::Program();
    if (manager.LoadLayout(kModeDialogLayout))
        manager.OpenDialog(kModeDialogLayout);
    return Screen::Enter();
}

void DisplayModeDialog::FillResolutions(Dialog& dialog) {
    // Cleared before the early returns below, so that a list left empty also leaves
    // SwitchToChosenMode without a mode to take.
    shownModes_.clear();
    auto* drivers = dialog.GetControlAs<ComboBox>(kDriverCombo);
    auto* combo = dialog.GetControlAs<ComboBox>(kResolutionCombo);
    if (!drivers || !combo)
        return;
    combo->Clear();
    const std::vector<DisplayDevice>& devices = Engine::GetDisplayDevices();
    const int32_t device = drivers->GetSelection();
    if (device < 0 || size_t(device) >= devices.size()) {
        ShowComboChoice(*combo);
        return;
    }
    DisplayMode initial;
    std::array<uint8_t, 16> guid{};
    // The mode is reset after a failed query, so that the comparison below does not depend on what
    // the call left in it.
    if (!Engine::GetDisplayMode(&guid, &initial))
        initial = {};
    int32_t selection = 0;
    for (const OfferedDisplayModeRow& row :
         DisplayModeRows(ProgramIniDisplayModes(), devices[size_t(device)].modes)) {
        const DisplayMode& m = row.mode;
        // The size before the push is the index this row is about to get: with two modes stored, a
        // match selects row 2. All four values must agree; when no row matches, the first one
        // stays selected.
        if (m.width == initial.width && m.height == initial.height &&
            m.bitsPerPixel == initial.bitsPerPixel && m.refreshRate == initial.refreshRate)
            selection = int32_t(shownModes_.size());
        ListRowTexts text;
        text.text = row.label;
        combo->AddRow(text);
        shownModes_.push_back(m);
    }
    combo->SetSelection(shownModes_.empty() ? -1 : selection);
    ShowComboChoice(*combo);
}

void DisplayModeDialog::ShowDevices(UifControl*) {
    Dialog* dialog = ModeDialog();
    if (!dialog)
        return;
    for (const auto& [id, label] : kModeDialogLabels)
        if (auto* text = dialog->GetControlAs<Text>(id))
            text->SetText(label);
    if (auto* drivers = dialog->GetControlAs<ComboBox>(kDriverCombo)) {
        drivers->Clear();
        for (const DisplayDevice& device : Engine::GetDisplayDevices()) {
            ListRowTexts row;
            row.text = device.description;
            drivers->AddRow(row);
        }
        // The first device is selected before FillResolutions runs at the end, since that reads
        // the device from this combo. With no devices the selection is -1 and the resolutions stay
        // empty.
        drivers->SetSelection(drivers->GetRowCount() > 0 ? 0 : -1);
        ShowComboChoice(*drivers);
    }
    if (auto* box = dialog->GetControlAs<Button>(kFullScreenBox))
        box->SetChecked(ProgramFullScreen());
    FillResolutions(*dialog);
}

void DisplayModeDialog::ShowChosenDevicesModes(UifControl*) {
    if (Dialog* dialog = ModeDialog()) {
        if (auto* drivers = dialog->GetControlAs<ComboBox>(kDriverCombo))
            ShowComboChoice(*drivers);
        FillResolutions(*dialog);
    }
}

void DisplayModeDialog::SwitchToChosenMode(UifControl*) {
    Dialog* dialog = ModeDialog();
    if (!dialog)
        return;
    const auto* combo = dialog->GetControlAs<ComboBox>(kResolutionCombo);
    const int32_t chosen = combo ? combo->GetSelection() : -1;
    // The index is checked against shownModes_, not the combo, because the mode is taken from
    // there. Without a valid choice the dialog stays open and the display is left alone.
    if (chosen < 0 || size_t(chosen) >= shownModes_.size())
        return;
    // Closing deletes this dialog's screen: the mode is read first.
    const DisplayMode mode = shownModes_[size_t(chosen)];
    const auto* box = dialog->GetControlAs<Button>(kFullScreenBox);
    // The switch below is given only size and depth, so the full-screen choice is stored ahead of
    // it. A layout without the box counts as windowed.
    SetProgramFullScreen(box && box->IsChecked());
    CloseModeDialog();
    SwitchProgramDisplayMode(mode.width, mode.height, mode.bitsPerPixel);
}

void DisplayModeDialog::CloseKeepingMode(UifControl*) {
    CloseModeDialog();
}

void RegisterDisplayModeDialog(HandlerRegistry& registry) {
    registry.RegisterTable(kModeDialogName, kModeDialogHandlers);
}

void OpenStartDisplayModeDialog() {
    if (ProgramChoosesDisplayMode())
        ScreenStack::InGame().PushScreen(std::make_unique<DisplayModeDialog>());
}
