// The random-map branch of the endless game: the map's size, the start
// year and the generator's settings; the generator's screen makes the map
// and the set-up goes on with the difficulty and the opponents.
#pragma once

#include "frontend/chain_screen.h"
#include "ui/screen_stack.h"
#include "world/map_generator.h"

#include <cstdint>

class HandlerRegistry;
class UifControl;

// The random map's choices, kept by the in-game stack across the screens'
// openings.
struct RandomMapChoices {
    // 1 small, 2 medium, 3 large, 4 extra large: a side of 256 x the size.
    int32_t mapSize = 1;
    // The start year is 1850 + 25 x the index.
    int32_t yearIndex = 0;
    // The generator's settings as its screen last showed and set them.
    MapGeneratorSettings generator;
};
RandomMapChoices& RandomMapChoice();

// The generator's six spins (widgets 22 to 27).
enum class GeneratorSpin { Islands, Water, Mountains, Fertility, Factories, Towns };

class FE_RandomMap : public ChainScreen {
public:
    FE_RandomMap() : ChainScreen("FE_RandomMap") {}

    // The layout's handlers, bound to the open screen: "Init" shows the
    // size chosen last, "Small" to "XLarge" choose the size 1 to 4, "Okay"
    // goes on to the start year.
    void ShowChosenSize(UifControl* control);
    template <int32_t Size>
    void ChooseMapSize(UifControl*) {
        RandomMapChoice().mapSize = Size;
    }
    void GoOnToStartYear(UifControl* control);
    // "Cancel": back to the menu.
    void ReturnToMenu(UifControl* control);
};

// Shows the texts of the endless game's start-year screen.
class FE_RandomYear : public StartYearScreen {
public:
    FE_RandomYear();

    // "Okay": on to the generator.
    void GoOnToGenerator(UifControl* control);
};

class FE_MapGenerator : public LayoutScreen {
public:
    FE_MapGenerator() : LayoutScreen("FE_MapGenerator") {}

    // The layout's handlers, bound to the open screen.
    // "Init": shows the generator's settings.
    void ShowSettings(UifControl* control);
    // "SelectEuropa", "SelectUsa", "SelectAustralia": the region (1, 2, 4).
    template <uint32_t Region>
    void ChooseRegion(UifControl*) {
        RandomMapChoice().generator.RegionCode = Region;
    }
    // "SelectNorden", "SelectSueden": the climate (1, 2).
    template <uint32_t Climate>
    void ChooseClimate(UifControl*) {
        RandomMapChoice().generator.Climate = Climate;
    }
    // "SelectOverlap": whether islands may overlap.
    void ToggleOverlappingIslands(UifControl* control);
    // "ChangeIsland" to "ChangeCity": a spin's value into its setting.
    template <GeneratorSpin Setting>
    void SetFromSpin(UifControl*) {
        TakeSpin(Setting);
    }
    // "Okay": generates the map, grows its towns up to the start year and
    // goes on with the difficulty.
    void GenerateMap(UifControl* control);
    // "Cancel": every front-end screen above the menu closes.
    void ReturnToMenu(UifControl* control);
    // The generator's progress: phase (0 islands, 1 towns, 2 factories),
    // done and total, shown in widgets 28 and 29 with one drawn frame.
    static void MapGeneratorProgress(int32_t step, float done, float total);

private:
    void TakeSpin(GeneratorSpin spin);
};

// The setting that a spin at value v of a track of length l stands for.
// Water is inverted: the spin at 0 gives the most. A spin without a track
// changes nothing: the answer is the setting as it was.
int32_t SettingFromSpin(GeneratorSpin spin, int32_t v, int32_t l, int32_t current);
// The spin's value showing a setting; values above the maxima show the
// spin at its end.
int32_t SpinFromSetting(GeneratorSpin spin, int32_t value, int32_t l);

// After the map is generated: the difficulty screen, the player's
// settings, the region, the clock stopped, the interface state's defaults
// and no mission.
void FinishGeneratedMap();

void RegisterRandomMapHandlers(HandlerRegistry& registry);
