// The endless game's set-up: a chain of front-end screens (region, prepared
// map, start year, difficulty, computer opponents), each replacing the one
// before. The map is loaded after the second screen, so the later ones are
// shown over it; the random-map branch joins at the difficulty.
#pragma once

#include "frontend/chain_screen.h"
#include "frontend/region_screen.h"
#include "ui/screen_stack.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class World;

class FE_SelectCountryEndlessTable;
class HandlerRegistry;
struct UiState;
class UifControl;

// The choices of the endless game's screens, kept by the in-game stack
// across their openings. Region codes: 1 Europe, 2 USA, 4 Australia. The
// start year is 1850 + 25 x the year index.
struct EndlessChoices {
    int32_t region = 2;
    int32_t yearIndex = 0;
    // 0 easy, 1 medium, 2 hard, 3 unlimited money.
    int32_t difficulty = 0;
    uint8_t signalOption = 0;
    int32_t opponentCount = 0;
};
EndlessChoices& EndlessChoice();

// The endless game's region screen.
class FE_SelectCountryEndless final : public RegionScreen<FE_SelectCountryEndless> {
public:
    static constexpr const char* kLayout = "FE_SelectCountryEndless";
    using Texts = FE_SelectCountryEndlessTable;
    static int32_t& Region() { return EndlessChoice().region; }
    // On to the region's prepared maps.
    static std::unique_ptr<Screen> Next();
    // "Construct": on to the random map, which takes this screen's place.
    void GoOnToRandomMap(UifControl* control);
};

class FE_EndlessGame : public LayoutScreen {
public:
    FE_EndlessGame() : LayoutScreen("FE_EndlessGame") {}

    // The layout's handlers, bound to the open screen.
    // "Init": lists the region's prepared maps (widget 1).
    void ListPreparedMaps(UifControl* control);
    // "Load": loads the selected map; on success the set-up goes on with
    // the start year, on failure a message shows and this screen stays.
    void LoadSelectedMap(UifControl* control);
    // "Cancel": every front-end screen above the menu closes.
    void ReturnToMenu(UifControl* control);
};

class FE_EndlessYear : public StartYearScreen {
public:
    FE_EndlessYear();

    // "Okay": sets the clock to the start year, grows the towns up to it
    // and goes on with the difficulty.
    void StartInChosenYear(UifControl* control);
};

class FE_EndlessDifficulty : public ChainScreen {
public:
    FE_EndlessDifficulty();

    // The layout's handlers, bound to the open screen: "Init" shows the
    // choices made last, "Easy" to "Cheat" choose the difficulty,
    // "SelectSignal" the signal option, "Cancel" goes back.
    void ShowChosenDifficulty(UifControl* control);
    template <int32_t Difficulty>
    void ChooseDifficulty(UifControl*) {
        EndlessChoice().difficulty = Difficulty;
    }
    void ToggleSignalOption(UifControl* control);
    // "Okay": stores the difficulty, gives the company its start money and
    // goes on with the opponents.
    void ApplyDifficulty(UifControl* control);
};

class FE_EndlessOpponent : public ChainScreen {
public:
    FE_EndlessOpponent();

    // The layout's handlers, bound to the open screen: "Init" shows the
    // count chosen last, "Zero" to "Three" choose one, "Cancel" goes back.
    void ShowChosenCount(UifControl* control);
    template <int32_t Count>
    void ChooseOpponentCount(UifControl*) {
        EndlessChoice().opponentCount = Count;
    }
    // "Okay": makes the computer companies and starts the game.
    void StartGame(UifControl* control);
};

// The sub-folder of the prepared maps of a region code ("/usa", "/eur",
// "/aus"; empty for another code).
std::string EndlessRegionFolder(int32_t region);
// The order of the map list: letters compared without their case, then
// byte by byte.
bool MapTitleLess(const std::string& a, const std::string& b);
// The shown name of a map's file title: without its last five characters
// (the "_YYYY" of the year it was saved in).
std::string ShownMapName(const std::string& title);
// The titles of the prepared maps of a region in the list's order.
std::vector<std::string> ListEndlessMaps(const std::string& installFolder, int32_t region);

// The game's set-up as the front end chooses it: the start year of the
// interface state's set-up block and the game's rules (the difficulty,
// the region, the mission (-1 none) and its difficulty, unlimited money and
// the difficulty switch), which setting changes by their command.
struct GameSettingsBlock {
    uint32_t difficulty = 0;
    uint32_t startYear = 1850;
    uint32_t region = 1;
    int32_t mission = -1;
    int32_t missionDifficulty = -1;
    uint8_t cheat = 0;
    uint8_t signal = 0;
};
GameSettingsBlock GetGameSettingsBlock();
void SetGameSettingsBlock(const GameSettingsBlock& block);
// Sets the shown game's rules of the mask (GameRuleBit) by their command,
// run at once in a local game (the set-up's next steps read them). False
// when there is no game, or the command was refused.
bool SetUpGameRules(const UiState& rules, uint32_t changed);

// The player's settings (names, colour, logo) given to the current company.
void ApplyPlayerSettings();
// After a prepared map is loaded: the start-year screen, the player's
// settings, the interface state's defaults, no mission and the clock
// stopped.
void BeginEndlessSetup();
// The start money of a difficulty (0 to 2); a multiplier that would make
// it negative counts as 1.
int64_t EndlessStartMoney(World& world, int32_t difficulty);

void RegisterEndlessGameHandlers(HandlerRegistry& registry);
// Binds the handlers of the endless game's and the random map's screens in
// the program's registry and registers the screens by name, the region's
// screen being the way in from the menu.
void InstallEndlessGameScreens();
