// The game options window ("UIF_Options": news pop-ups, autosave, seasons,
// clouds, re-buying of vehicles), the minimap options window ("UIF_Minimap":
// its size and which companies it shows) and the two renaming windows of a
// station and a town. The option windows edit a copy and apply it on Okay.
#pragma once

#include "ingame/in_game_windows.h"

#include <array>
#include <cstdint>

class UifControl;

// The settings these windows change, kept by the in-game screens and
// forgotten when a game's screens are left.
struct GameOptionSettings {
    uint8_t newsPopups = 1;
    uint8_t autosave = 0;
    uint32_t seasons = 1;
    uint32_t clouds = 1;
    uint8_t reBuy = 0;
};
GameOptionSettings& GameOptions();

class UIF_Options : public InGameWindow {
public:
    // The options in the working copy's order, each box n + 1 of the layout.
    enum Option : uint32_t { kNewsPopups, kAutosave, kSeasons, kClouds, kReBuy };

    UIF_Options() : InGameWindow("UIF_Options") {}

    // The layout's handlers ("Init", "CheckNews", "CheckAutoSave",
    // "CheckSeason", "CheckCloud", "CheckReBuy", "Okay", "Cancel"), bound
    // to the open window.
    // Takes copies of the settings in force and shows them.
    void ShowSettings(UifControl* control);
    // The option's box into the working copy.
    template <Option option>
    void TakeOptionBox(UifControl* control);
    // The working copy into the settings and the game; closes the window.
    void ApplyAndClose(UifControl* control);
    // Closes the window, the settings as they were.
    void CloseUnchanged(UifControl* control);

    // The working copy: news, autosave, seasons, clouds, re-buy.
    const std::array<uint8_t, 5>& WorkingCopy() const { return working_; }

private:
    std::array<uint8_t, 5> working_{};
};

class UIF_Minimap : public InGameWindow {
public:
    UIF_Minimap() : InGameWindow("UIF_Minimap") {}

    // The layout's handlers ("Init", "SelectMiniMapSize", "CheckPlayer1" to
    // "CheckPlayer4", "Okay", "Cancel"), bound to the open window.
    // Takes copies of the minimap's size and company filters and shows them.
    void ShowSettings(UifControl* control);
    void TakeSizeChoice(UifControl* control);
    // The box of the company in slot `slot` into the working filters.
    template <uint32_t slot>
    void TakeCompanyFilterBox(UifControl* control);
    // The working copy into the minimap; closes the window.
    void ApplyAndClose(UifControl* control);
    // Closes the window, the minimap as it was.
    void CloseUnchanged(UifControl* control);

    struct Copy {
        uint8_t small = 1;
        std::array<uint32_t, 4> filters{};
    };
    const Copy& WorkingCopy() const { return working_; }

private:
    Copy working_;
};
