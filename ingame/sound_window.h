// The sound options ("UIF_Sound.uif"): switches for music, vehicle sounds
// and the world's sounds, worked on as copies that only Okay stores in the
// game's saved sound switches.
#pragma once

#include <cstdint>
#include <string>

class UifControl;

// Row n of the sound window's texts, "\n" made line breaks.
std::string GetSoundText(int32_t row);

class UIF_Sound {
public:
    // Handlers of the layout.
    static void Init(UifControl* control);
    static void CheckMusic(UifControl* control);
    static void CheckVehilceFX(UifControl* control);
    static void CheckAmbientFX(UifControl* control);
    static void Okay(UifControl* control);
    static void Cancel(UifControl* control);

    // The working switches: music, vehicle effects, ambient effects.
    struct Switches {
        uint8_t music = 1, vehicles = 1, ambient = 1;
    };
    static const Switches& Working();
};
