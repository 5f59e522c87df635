// The player screen of the main menu: the player's and the company's names,
// the company logo and the vehicle colour, kept in the player's settings
// and given to the player at every game start. The screen works on copies
// until Okay.
#pragma once

#include "app/game_status.h"
#include "frontend/layout_screen.h"

#include <cstdint>
#include <string>

class HandlerRegistry;
class UifControl;

class FE_Player : public LayoutScreen {
public:
    // Empty names become the screen's default names.
    FE_Player();

    // The layout's handlers ("Init", "LogoLeft", "LogoRight",
    // "VehicleColorLeft", "VehicleColorRight", "Okay", "Cancel"), bound to
    // the open screen.
    // Takes copies of the settings and shows them.
    void ShowPlayerSettings(UifControl* control);
    void PreviousLogo(UifControl* control);
    void NextLogo(UifControl* control);
    void PreviousVehicleColour(UifControl* control);
    void NextVehicleColour(UifControl* control);
    // The copies and the typed names into the settings; back to the menu.
    void KeepPlayerSettings(UifControl* control);
    // Back to the menu, the settings as they were.
    void ReturnWithoutKeeping(UifControl* control);

private:
    void ShowLogo() const;
    void ShowColour() const;

    // The working copies between Init and Okay.
    PlayerSettings working_;
};

// The pictures of the choices, as files of the data folder's graphic sets:
// the logo (icons, frame 91) and the colour sample (vehicles, number 999,
// the colour in its name); empty when there is none.
std::string LogoImageFile(const std::string& dataFolder, int32_t logo);
std::string ColourSampleFile(const std::string& dataFolder, int32_t colour);
// The vehicle colour the settings hold when the data folder has its sample,
// as the screen offers them; else 0.
int32_t AvailableVehicleColour(const std::string& dataFolder, int32_t colour);

// The player's settings with the names the screen shows: a name never
// given is the screen's default one, kept from then on. Every game start
// gives the company these names, so that it is called what the screen says.
const PlayerSettings& NamedPlayerSettings();

void RegisterPlayerHandlers(HandlerRegistry& registry);
