#include "frontend/fe_options.h"

#include "app/game_shell.h"
#include "app/game_status.h"
#include "data/generated/interface_tables.h"
#include "data/text_tables.h"
#include "engine/display_devices.h"
#include "engine/engine_services.h"
#include "engine/frame.h"
#include "engine/viewport.h"
#include "frontend/front_end.h"
#include "frontend/options_values.h"
#include "ingame/control_bar.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/spin_menu.h"
#include "ui/widgets/text.h"
#include "view/map_view_frame.h"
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

Dialog* optionsDialog = nullptr;
std::vector<DisplayMode> optionsModes;
int32_t currentModeRow = -1;
// What was in force when the screen opened, for Cancel.
float openedGamma = 1.0f;
float openedEffectVolume = 1.0f;
uint32_t openedMusicVolume = 0;

std::string OptionsScreenText(int32_t row) {
    return ScreenText<FE_OptionsTable>(row);
}

// The open dialog's widget, or null (also before Init and after Okay).
template <typename T>
T* Widget(int32_t n) {
    Dialog* dialog = DialogManager::Program().FindDialog(kFeOptionsLayout);
    if (!optionsDialog || dialog != optionsDialog)
        return nullptr;
    return dialog->GetControlAs<T>(n);
}

float CurrentGamma() {
    float red = 1.0f, green = 1.0f, blue = 1.0f;
    if (!Engine::GetGamma(&red, &green, &blue) || !(red >= 0.2f && red <= 2.0f))
        return GetUserSettings().display.Gamma;
    return red;
}

std::string ModeText(const DisplayMode& mode) {
    char text[64];
    if (mode.refreshRate == 0)
        std::snprintf(text, sizeof text, "%dx%dx%d", mode.width, mode.height, mode.bitsPerPixel);
    else
        std::snprintf(text, sizeof text, "%dx%dx%dx%d", mode.width, mode.height, mode.bitsPerPixel,
                      mode.refreshRate);
    return text;
}

void ApplyMusic() {
    if (Spin* spin = Widget<Spin>(kMusicSpin))
        if (auto volume = MusicVolumeFromPosition(spin->GetValue(), spin->GetTrackLength()))
            ::SetMusicVolume(uint32_t(*volume));
}

void ApplyEffects() {
    if (Spin* spin = Widget<Spin>(kEffectSpin))
        if (auto volume = EffectVolumeFromPosition(spin->GetValue(), spin->GetTrackLength()))
            SetSfxVolume(*volume);
}

void ApplyGamma() {
    if (Spin* spin = Widget<Spin>(kGammaSpin))
        if (auto gamma = GammaFromPosition(spin->GetValue(), spin->GetTrackLength()))
            Engine::SetGamma(*gamma, *gamma, *gamma);
}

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

std::vector<DisplayMode> OfferedOptionsModes(const std::vector<DisplayMode>& deviceModes) {
    std::vector<DisplayMode> offered;
    for (const DisplayMode& mode : deviceModes)
        if ((mode.width == 1024 || mode.width == 1280) &&
            (mode.bitsPerPixel == 16 || mode.bitsPerPixel == 32) && mode.height >= 768)
            offered.push_back(mode);
    return offered;
}

bool FE_Options::Enter() {
    DialogManager& manager = DialogManager::Program();
    if (manager.LoadLayout(kFeOptionsLayout))
        manager.OpenDialog(kFeOptionsLayout);
    return Screen::Enter();
}

void FE_Options::Init(UifControl*) {
    optionsDialog = DialogManager::Program().FindDialog(kFeOptionsLayout);
    if (!optionsDialog)
        return;
    const int32_t captions[] = {0, 1, 2, 3, 13, 14};
    for (int32_t n = 1; n <= 6; ++n)
        if (Text* text = optionsDialog->GetControlAs<Text>(n))
            text->SetText(OptionsScreenText(captions[n - 1]));
    const std::vector<DisplayDevice>& devices = Engine::GetDisplayDevices();
    optionsModes = devices.empty() ? std::vector<DisplayMode>() : OfferedOptionsModes(devices[0].modes);
    DisplayMode current;
    std::array<uint8_t, 16> guid{};
    if (!Engine::GetDisplayMode(&guid, &current))
        current = {};
    currentModeRow = -1;
    ListBox* list = optionsDialog->GetControlAs<ListBox>(kModeList);
    if (list) {
        list->Clear();
        for (size_t i = 0; i < optionsModes.size(); ++i) {
            const DisplayMode& mode = optionsModes[i];
            ListRowTexts row;
            row.text = ModeText(mode);
            list->AddRow(row);
            if (mode.width == current.width && mode.height == current.height &&
                mode.bitsPerPixel == current.bitsPerPixel && mode.refreshRate == current.refreshRate)
                currentModeRow = int32_t(i);
        }
    }
    if (Button* vsync = optionsDialog->GetControlAs<Button>(kVSync))
        vsync->SetChecked(*Engine::VSyncFlag() == 1);
    openedGamma = CurrentGamma();
    openedEffectVolume = GetSfxVolume();
    openedMusicVolume = GetMusicVolume();
    if (Spin* spin = optionsDialog->GetControlAs<Spin>(kEffectSpin))
        spin->SetValue(EffectPositionFromVolume(openedEffectVolume, spin->GetTrackLength()));
    if (Spin* spin = optionsDialog->GetControlAs<Spin>(kMusicSpin))
        spin->SetValue(MusicPositionFromVolume(int32_t(openedMusicVolume), spin->GetTrackLength()));
    if (Spin* spin = optionsDialog->GetControlAs<Spin>(kGammaSpin))
        spin->SetValue(GammaPositionFromGamma(openedGamma, spin->GetTrackLength()));
    if (list && !optionsModes.empty()) {
        const int32_t row = currentModeRow >= 0 ? currentModeRow : 0;
        list->SetSelection(row);
        list->ScrollTo(row);
    }
}

void FE_Options::SetMusicVolume(UifControl*) {
    ApplyMusic();
}

void FE_Options::SetSFXVolume(UifControl*) {
    ApplyEffects();
}

void FE_Options::SetGamma(UifControl*) {
    ApplyGamma();
}

void FE_Options::Okay(UifControl*) {
    if (!optionsDialog || DialogManager::Program().FindDialog(kFeOptionsLayout) != optionsDialog)
        return;
    if (Button* vsync = Widget<Button>(kVSync))
        *Engine::VSyncFlag() = vsync->IsChecked() ? 1 : 0;
    if (ListBox* list = Widget<ListBox>(kModeList)) {
        const int32_t chosen = list->GetSelection();
        if (chosen >= 0 && chosen != currentModeRow && size_t(chosen) < optionsModes.size())
            SwitchDisplayMode(optionsModes[size_t(chosen)]);
    }
    ApplyEffects();
    ApplyMusic();
    ApplyGamma();
    DisplaySettings& display = GetUserSettings().display;
    display.VSync = *Engine::VSyncFlag();
    display.SoundVolume = GetSfxVolume();
    display.MusicVolume = int32_t(GetMusicVolume());
    display.Gamma = CurrentGamma();
    optionsDialog = nullptr;
    ReturnToMainMenu(false);
}

void FE_Options::Cancel(UifControl*) {
    // The values in force when the screen opened come back exactly: a
    // slider's position would round them down.
    SetSfxVolume(openedEffectVolume);
    ::SetMusicVolume(openedMusicVolume);
    Engine::SetGamma(openedGamma, openedGamma, openedGamma);
    optionsDialog = nullptr;
    ReturnToMainMenu(false);
}

void RegisterOptionsHandlers(HandlerRegistry& registry) {
    const HandlerEntry handlers[] = {{"Init", &FE_Options::Init},
                                     {"SetMusicVolume", &FE_Options::SetMusicVolume},
                                     {"SetSFXVolume", &FE_Options::SetSFXVolume},
                                     {"SetGamma", &FE_Options::SetGamma},
                                     {"Okay", &FE_Options::Okay},
                                     {"Cancel", &FE_Options::Cancel}};
    registry.RegisterTable(kFeOptionsLayout, handlers);
}
