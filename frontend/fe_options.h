// The options screen of the main menu: the display mode, vertical sync,
// gamma and the music and effect volumes; gamma and the volumes apply
// while their sliders move, and Cancel gives back those in force before.
#pragma once

#include "engine/display_mode.h"
#include "ui/screen_stack.h"

#include <vector>

class HandlerRegistry;
class UifControl;

class FE_Options : public Screen {
public:
    FE_Options() { name = "FE_Options"; }
    // Loads and opens "FE_Options.uif".
    bool Enter() override;

    static void Init(UifControl* control);
    static void SetMusicVolume(UifControl* control);
    static void SetSFXVolume(UifControl* control);
    static void SetGamma(UifControl* control);
    // Takes the chosen mode, vertical sync and the sliders into the
    // settings.
    static void Okay(UifControl* control);
    static void Cancel(UifControl* control);
};

// The modes the list offers: 1024 or 1280 wide, at least 768 high, 16 or
// 32 bits, in the device's order.
std::vector<DisplayMode> OfferedOptionsModes(const std::vector<DisplayMode>& deviceModes);

void RegisterOptionsHandlers(HandlerRegistry& registry);
