// The options screen of the main menu: the display mode, vertical sync,
// gamma and the music and effect volumes; gamma and the volumes apply
// while their sliders move, and Cancel gives back those in force before.
#pragma once

#include "engine/display_mode.h"
#include "frontend/layout_screen.h"

#include <cstdint>
#include <vector>

class Dialog;
class HandlerRegistry;
class UifControl;

class FE_Options : public LayoutScreen {
public:
    FE_Options() : LayoutScreen("FE_Options") {}

    // The layout's handlers ("Init", "SetMusicVolume", "SetSFXVolume",
    // "SetGamma", "Okay", "Cancel"), bound to the open screen.
    // Fills the mode list and the sliders from what is in force.
    void ShowSettingsInForce(UifControl* control);
    void ApplyMusicSlider(UifControl* control);
    void ApplyEffectSlider(UifControl* control);
    void ApplyGammaSlider(UifControl* control);
    // Takes the chosen mode, vertical sync and the sliders into the
    // settings and goes back to the menu.
    void KeepChosenSettings(UifControl* control);
    // Gives back the volumes and gamma in force when the screen opened and
    // goes back to the menu.
    void RestoreOpenedSettings(UifControl* control);

private:
    template <typename T>
    T* Widget(int32_t n) const;
    void ApplyMusic() const;
    void ApplyEffects() const;
    void ApplyGamma() const;

    // The dialog Init filled, null before and after Okay or Cancel.
    Dialog* dialog_ = nullptr;
    std::vector<DisplayMode> modes_;
    int32_t currentModeRow_ = -1;
    // What was in force when the screen opened, for Cancel.
    float openedGamma_ = 1.0f;
    float openedEffectVolume_ = 1.0f;
    uint32_t openedMusicVolume_ = 0;
};

// The modes the list offers: 1024 or 1280 wide, at least 768 high, 16 or
// 32 bits, in the device's order.
std::vector<DisplayMode> OfferedOptionsModes(const std::vector<DisplayMode>& deviceModes);

void RegisterOptionsHandlers(HandlerRegistry& registry);
