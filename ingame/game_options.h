// The game options window ("UIF_Options": news pop-ups, autosave, seasons,
// clouds, re-buying of vehicles), the minimap options window ("UIF_Minimap":
// its size and which companies it shows) and the two renaming windows of a
// station and a town. The option windows edit a copy and apply it on Okay.
#pragma once

#include <array>
#include <cstdint>

class UifControl;

// The settings these windows change; reset for every game.
struct GameOptionSettings {
    uint8_t newsPopups = 1;
    uint8_t autosave = 0;
    uint32_t seasons = 1;
    uint32_t clouds = 1;
    uint8_t reBuy = 0;
};
GameOptionSettings& GameOptions();
void ResetGameOptions();

class UIF_Options {
public:
    static void Init(UifControl* control);
    static void CheckNews(UifControl* control);
    static void CheckAutoSave(UifControl* control);
    static void CheckSeason(UifControl* control);
    static void CheckCloud(UifControl* control);
    static void CheckReBuy(UifControl* control);
    static void Okay(UifControl* control);
    static void Cancel(UifControl* control);
    // The working copy: news, autosave, seasons, clouds, re-buy.
    static std::array<uint8_t, 5>& WorkingCopy();
};

class UIF_Minimap {
public:
    static void Init(UifControl* control);
    static void SelectMiniMapSize(UifControl* control);
    static void CheckPlayer1(UifControl* control);
    static void CheckPlayer2(UifControl* control);
    static void CheckPlayer3(UifControl* control);
    static void CheckPlayer4(UifControl* control);
    static void Okay(UifControl* control);
    static void Cancel(UifControl* control);
    struct Copy {
        uint8_t small = 1;
        std::array<uint32_t, 4> filters{};
    };
    static Copy& WorkingCopy();
};

// The town that "UIF_NewCityNameDlg" renames (its index), 0 for none.
extern int32_t TownToRename;

class UIF_NewStationName {
public:
    static void Init(UifControl* control);
    static void Okay(UifControl* control);
    // Shared by both renaming windows: closes the window unchanged.
    static void Cancel(UifControl* control);
};

class UIF_NewCityNameDlg {
public:
    static void Init(UifControl* control);
    static void Okay(UifControl* control);
};
