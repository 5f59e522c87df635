// The sound options ("UIF_Sound.uif"): switches for music, vehicle sounds
// and the world's sounds, worked on as copies that only Okay stores in the
// game's saved sound switches.
#pragma once

#include "ingame/in_game_windows.h"

#include <cstdint>
#include <string>

class UifControl;

// Row n of the sound window's texts, "\n" made line breaks.
std::string GetSoundText(int32_t row);

class UIF_Sound : public InGameWindow {
public:
    UIF_Sound() : InGameWindow("UIF_Sound") {}

    // The layout's handlers ("Init", "CheckMusic", "CheckVehilceFX",
    // "CheckAmbientFX", "Okay", "Cancel"), bound to the open window.
    // Takes copies of the game's switches and shows them.
    void ShowSoundSwitches(UifControl* control);
    void TakeMusicBox(UifControl* control);
    void TakeVehicleSoundBox(UifControl* control);
    void TakeAmbientSoundBox(UifControl* control);
    // Stores the copies in the game and closes the window.
    void StoreSwitchesAndClose(UifControl* control);
    // Closes the window, the game's switches as they were.
    void CloseUnchanged(UifControl* control);

private:
    // The working switches: music, vehicle effects, ambient effects.
    struct Switches {
        uint8_t music = 1, vehicles = 1, ambient = 1;
    };
    Switches working_;
};
