/*
 * Fills the options dialog from the engine's values, lets three sliders act on the engine while
 * they move, and settles the result on Okay or Cancel. Init stores the dialog in dialog_ and
 * remembers the gamma and volumes found; the apply methods reach their widgets through that
 * pointer and do nothing without it. Okay pushes the widgets into the engine and then copies the
 * engine's values into the user settings, while Cancel puts the remembered values back. Both clear
 * dialog_ before closing the screen.
 */
#include "frontend/fe_options.h"

#include "app/game_shell.h"
#include "app/game_status.h"
#include "data/generated/interface_tables.h"
#include "data/text_tables.h"
#include "engine/display_devices.h"
#include "engine/engine_services.h"
#include "engine/frame.h"
#include "engine/viewport.h"
#include "frontend/display_mode_dialog.h"
#include "frontend/front_end.h"
#include "frontend/options_values.h"
#include "frontend/screen_widgets.h"
#include "ingame/control_bar.h"
#include "ingame/in_game_windows.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/spin_menu.h"
#include "ui/widgets/text.h"
#include "view/map_view_requests.h"
#include "view/sound_events.h"
#include "view/sound_system.h"
#include "world/data_text.h"

#include <cstdio>

namespace {

constexpr const char* kFeOptionsLayout = "FE_Options";
constexpr int32_t kModeList = 7;
constexpr int32_t kVSync = 11;
constexpr int32_t kGammaSpin = 12;
constexpr int32_t kMusicSpin = 13;
constexpr int32_t kEffectSpin = 14;

std::string OptionsScreenText(int32_t row) {
    return ScreenText<FE_OptionsTable>(row);
}

// Red stands for all three channels, since ApplyGamma and Cancel set them equal. The range test is
// negated as a whole so that a NaN fails it too; a reading of 2.5, for example, gives the stored
// setting instead.
float CurrentGamma() {
    float red = 1.0f, green = 1.0f, blue = 1.0f;
    if (!Engine::GetGamma(&red, &green, &blue) || !(red >= 0.2f && red <= 2.0f))
        return GetUserSettings().display.Gamma;
    return red;
}

// The settings change only after a successful switch, so a refused mode is not stored. The control
// bar is placed again because the screen size may have changed.
void SwitchDisplayMode(const DisplayMode& mode) {
    if (!SwitchProgramDisplayMode(mode.width, mode.height, mode.bitsPerPixel))
        return;
    ControlBar::PlaceAtBottom();
    DisplaySettings& display = GetUserSettings().display;
    display.ScreenWidth = mode.width;
    display.ScreenHeight = mode.height;
    display.ColorDepth = mode.bitsPerPixel;
    display.Refreshrate = mode.refreshRate;
}

} // namespace

// 1280x720 is dropped for its height, while 1024x768 at 32 bits stays. Modes that differ only in
// refresh rate remain separate entries.
std::vector<DisplayMode> OfferedOptionsModes(const std::vector<DisplayMode>& deviceModes) {
    std::vector<DisplayMode> offered;
    for (const DisplayMode& mode : deviceModes)
        if ((mode.width == 1024 || mode.width == 1280) &&
            (mode.bitsPerPixel == 16 || mode.bitsPerPixel == 32) && mode.height >= 768)
            offered.push_back(mode);
    return offered;
}

// The open dialog's widget, or null (also before Init and after Okay).
template <typename T>
T* FE_Options::Widget(int32_t n) const {
    // The dialog is looked up on each call and dialog_ is only compared with the result, so a
    // pointer to a closed dialog is not followed.
    Dialog* dialog = DialogManager::Program().FindDialog(kFeOptionsLayout);
    if (!dialog_ || dialog != dialog_)
        return nullptr;
    return dialog->GetControlAs<T>(n);
}

// The slider's position is converted against its track length; when the conversion gives no value,
// the volume stays as it was.
void FE_Options::ApplyMusic() const {
    if (Spin* spin = Widget<Spin>(kMusicSpin))
        if (auto volume = MusicVolumeFromPosition(spin->GetValue(), spin->GetTrackLength()))
            ::SetMusicVolume(uint32_t(*volume));
}

void FE_Options::ApplyEffects() const {
    if (Spin* spin = Widget<Spin>(kEffectSpin))
        if (auto volume = EffectVolumeFromPosition(spin->GetValue(), spin->GetTrackLength()))
            SetSfxVolume(*volume);
}

void FE_Options::ApplyGamma() const {
    if (Spin* spin = Widget<Spin>(kGammaSpin))
        if (auto gamma = GammaFromPosition(spin->GetValue(), spin->GetTrackLength()))
            Engine::SetGamma(*gamma, *gamma, *gamma);
}

void FE_Options::ShowSettingsInForce(UifControl*) {
    dialog_ = DialogManager::Program().FindDialog(kFeOptionsLayout);
    if (!dialog_)
        return;
    // Entry n - 1 is the text row for widget n, so widget 5 takes row 13.
    const int32_t captions[] = {0, 1, 2, 3, 13, 14};
    for (int32_t n = 1; n <= 6; ++n)
        if (Text* text = dialog_->GetControlAs<Text>(n))
            text->SetText(OptionsScreenText(captions[n - 1]));
    const std::vector<DisplayDevice>& devices = Engine::GetDisplayDevices();
    // Only the first device's modes are offered; without a device the list stays empty.
    modes_ = devices.empty() ? std::vector<DisplayMode>() : OfferedOptionsModes(devices[0].modes);
    DisplayMode current;
    std::array<uint8_t, 16> guid{};
    if (!Engine::GetDisplayMode(&guid, &current))
        current = {};
    currentModeRow_ = -1;
    ListBox* list = dialog_->GetControlAs<ListBox>(kModeList);
    if (list) {
        list->Clear();
        // Rows are added one for one with modes_, so a row number is also an index into modes_.
        // KeepChosenSettings relies on this, so sorting or skipping rows here would make it switch
        // to the wrong mode.
        for (size_t i = 0; i < modes_.size(); ++i) {
            const DisplayMode& mode = modes_[i];
            ListRowTexts row;
            row.text = DisplayModeLabel(mode);
            list->AddRow(row);
            if (mode.width == current.width && mode.height == current.height &&
                mode.bitsPerPixel == current.bitsPerPixel && mode.refreshRate == current.refreshRate)
                currentModeRow_ = int32_t(i);
        }
    }
    if (Button* vsync = dialog_->GetControlAs<Button>(kVSync))
        vsync->SetChecked(*Engine::VSyncFlag() == 1);
    // These are read before the sliders are placed, and the positions are computed from them, so
    // Cancel has the exact values and not ones rounded to a slider step.
    openedGamma_ = CurrentGamma();
    openedEffectVolume_ = GetSfxVolume();
    openedMusicVolume_ = GetMusicVolume();
    if (Spin* spin = dialog_->GetControlAs<Spin>(kEffectSpin))
        spin->SetValue(EffectPositionFromVolume(openedEffectVolume_, spin->GetTrackLength()));
    if (Spin* spin = dialog_->GetControlAs<Spin>(kMusicSpin))
        spin->SetValue(MusicPositionFromVolume(int32_t(openedMusicVolume_), spin->GetTrackLength()));
    if (Spin* spin = dialog_->GetControlAs<Spin>(kGammaSpin))
        spin->SetValue(GammaPositionFromGamma(openedGamma_, spin->GetTrackLength()));
    // Without a matching row the first is selected but currentModeRow_ stays -1, so Okay treats
    // row 0 as a new choice and switches to it.
    if (list && !modes_.empty()) {
        const int32_t row = currentModeRow_ >= 0 ? currentModeRow_ : 0;
        list->SetSelection(row);
        list->ScrollTo(row);
    }
}

void FE_Options::ApplyMusicSlider(UifControl*) {
    ApplyMusic();
}

void FE_Options::ApplyEffectSlider(UifControl*) {
    ApplyEffects();
}

void FE_Options::ApplyGammaSlider(UifControl*) {
    ApplyGamma();
}

void FE_Options::KeepChosenSettings(UifControl*) {
    if (!dialog_ || DialogManager::Program().FindDialog(kFeOptionsLayout) != dialog_)
        return;
    if (Button* vsync = Widget<Button>(kVSync))
        *Engine::VSyncFlag() = vsync->IsChecked() ? 1 : 0;
    // No selection (-1) or the row already in force causes no switch, so pressing Okay with the
    // list untouched normally leaves the display alone.
    if (ListBox* list = Widget<ListBox>(kModeList)) {
        const int32_t chosen = list->GetSelection();
        if (chosen >= 0 && chosen != currentModeRow_ && size_t(chosen) < modes_.size())
            SwitchDisplayMode(modes_[size_t(chosen)]);
    }
    // The sliders are applied after any mode switch, so their values have the last word over
    // whatever it changed.
    ApplyEffects();
    ApplyMusic();
    ApplyGamma();
    // The settings take what the engine now reports, not the slider positions. A slider that gave
    // no value therefore stores the one still in force.
    DisplaySettings& display = GetUserSettings().display;
    display.VSync = *Engine::VSyncFlag();
    display.SoundVolume = GetSfxVolume();
    display.MusicVolume = int32_t(GetMusicVolume());
    display.Gamma = CurrentGamma();
    // Cleared first, so that a slider handler running during the close finds no widget. The call
    // closes the top front-end screen, normally this one, so no member may be used after it.
    dialog_ = nullptr;
    ReturnToMainMenu(false);
}

void FE_Options::RestoreOpenedSettings(UifControl*) {
    // The values in force when the screen opened come back exactly: a
    // slider's position would round them down.
    SetSfxVolume(openedEffectVolume_);
    ::SetMusicVolume(openedMusicVolume_);
    // The mode and vertical sync need no restoring, because this screen changes them only on Okay.
    Engine::SetGamma(openedGamma_, openedGamma_, openedGamma_);
    dialog_ = nullptr;
    ReturnToMainMenu(false);
}

void RegisterOptionsHandlers(HandlerRegistry& registry) {
    const HandlerEntry handlers[] = {
        {"Init", &RunOnOpenWindow<FE_Options, &FE_Options::ShowSettingsInForce>},
        {"SetMusicVolume", &RunOnOpenWindow<FE_Options, &FE_Options::ApplyMusicSlider>},
        {"SetSFXVolume", &RunOnOpenWindow<FE_Options, &FE_Options::ApplyEffectSlider>},
        {"SetGamma", &RunOnOpenWindow<FE_Options, &FE_Options::ApplyGammaSlider>},
        {"Okay", &RunOnOpenWindow<FE_Options, &FE_Options::KeepChosenSettings>},
        {"Cancel", &RunOnOpenWindow<FE_Options, &FE_Options::RestoreOpenedSettings>}};
    registry.RegisterTable(kFeOptionsLayout, handlers);
}
