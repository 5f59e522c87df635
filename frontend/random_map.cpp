/*
 * Leads the player from the map's size through the start year to the generator's settings, and
 * then makes the world. The three screens share one RandomMapChoices object: their handlers write
 * into it, and a screen that opens again shows what it holds. Each Okay replaces the current
 * screen with the next, until GenerateMap turns the choices into options for GenerateNewWorld.
 * Only when that succeeds are the front-end screens put away and the set-up handed to
 * FinishGeneratedMap. The layouts reach all this by handler name, through the tables registered at
 * the end.
 */
#include "frontend/random_map.h"

#include "app/progress_screen.h"
#include "app/text_format.h"
#include "data/generated/interface_tables.h"
#include "data/text_tables.h"
#include "economy/new_world.h"
#include "engine/viewport.h"
#include "frontend/endless_game.h"
#include "frontend/front_end.h"
#include "frontend/screen_widgets.h"
#include "gameloop/game.h"
#include "ingame/control_bar.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_windows.h"
#include "ingame/panel.h"
#include "platform/clock.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/button.h"
#include "ui/widgets/spin_menu.h"
#include "ui/widgets/status_bar.h"
#include "ui/widgets/text.h"
#include "view/interface_state.h"
#include "view/map_view_requests.h"
#include "view/view_world_hooks.h"
#include "world/data_text.h"
#include "world/map_generator.h"
#include "world/world_map.h"

#include <algorithm>

// Returns a reference into the in-game stack's kept object, so a handler's assignment takes effect
// at once and does not wait for Okay.
RandomMapChoices& RandomMapChoice() {
    return ScreenStack::InGame().Kept<RandomMapChoices>();
}

namespace {

// These names find the layouts and key the handler tables. The constructors in the header spell
// two of them out again, so a renamed layout has to be changed there too.
constexpr const char* kRandomMap = "FE_RandomMap";
constexpr const char* kRandomYear = "FE_RandomYear";
constexpr const char* kGenerator = "FE_MapGenerator";

// The largest islands, water and mountains settings the spins reach.
constexpr int32_t kMaxIslands = 20;
constexpr int32_t kMaxWater = 90;
constexpr int32_t kMaxMountains = 10;

// Spin widgets are addressed as this number plus the GeneratorSpin value, so the enumeration's
// order must stay that of the widgets: Factories is 4 and therefore widget 26.
constexpr int32_t kFirstSpin = 22;
constexpr int32_t kProgressText = 28;
constexpr int32_t kProgressBar = 29;
// The progress texts are rows 17 (islands), 18 (towns) and 19 (factories).
constexpr int32_t kFirstProgressText = 17;

// The field of the generator's settings that a spin sets.
int32_t& SettingOf(MapGeneratorSettings& s, GeneratorSpin spin) {
    switch (spin) {
    case GeneratorSpin::Islands:
        return s.MaxIslandOverlap;
    case GeneratorSpin::Water:
        // The water spin is kept as land coverage, which is why its conversions run backwards:
        // more water means a smaller number here.
        return s.TargetLandCoverage;
    case GeneratorSpin::Mountains:
        return s.MountainIslandShare;
    case GeneratorSpin::Fertility:
        return s.FertileIslandShare;
    case GeneratorSpin::Factories:
        return s.FactoryDensity;
    case GeneratorSpin::Towns:
        break;
    }
    // Towns arrives here, as would a value outside the enumeration, so there is a field to refer
    // to in every case.
    return s.TownDensity;
}

} // namespace

int32_t SettingFromSpin(GeneratorSpin spin, int32_t v, int32_t l, int32_t current) {
    if (l <= 0)
        return current;
    // The products are formed in 64 bits so that a long track cannot overflow them. The value is
    // not clamped: the result stays within a setting's range only while v lies between 0 and l.
    const int64_t v64 = v;
    switch (spin) {
    case GeneratorSpin::Islands:
        return int32_t(kMaxIslands * v64 / l);
    case GeneratorSpin::Water:
        // With v = 50 and l = 200 the quotient 4500 / 200 is cut to 22, which gives 68; the spin's
        // end gives 0.
        return int32_t(kMaxWater - kMaxWater * v64 / l);
    case GeneratorSpin::Mountains:
        return int32_t(kMaxMountains * v64 / l);
    case GeneratorSpin::Fertility:
        return int32_t(float(v) * 100.0f / float(l));
    case GeneratorSpin::Factories:
    case GeneratorSpin::Towns:
        break;
    }
    // Factories and towns share a scale of 0 to 200, so the middle of the track stands for 100.
    return int32_t(float(v) * 200.0f / float(l));
}

int32_t SpinFromSetting(GeneratorSpin spin, int32_t value, int32_t l) {
    // No check of the track is needed here, since the divisors are fixed maxima and a length of 0
    // just gives 0. Both directions cut fractions, so a round trip may not be exact: water at 50
    // of 200 is stored as 68, and 68 is shown at 200 * 22 / 90 = 48.
    const int64_t l64 = l;
    switch (spin) {
    case GeneratorSpin::Islands:
        return int32_t(l64 * std::clamp(value, 0, kMaxIslands) / kMaxIslands);
    case GeneratorSpin::Water:
        return int32_t(l64 * (kMaxWater - std::clamp(value, 0, kMaxWater)) / kMaxWater);
    case GeneratorSpin::Mountains:
        return int32_t(l64 * std::clamp(value, 0, kMaxMountains) / kMaxMountains);
    case GeneratorSpin::Fertility:
        return int32_t(l64 * std::clamp(value, 0, 100) / 100);
    case GeneratorSpin::Factories:
    case GeneratorSpin::Towns:
        break;
    }
    return int32_t(l64 * std::clamp(value, 0, 200) / 200);
}

// Expects the world to exist already, because the interface defaults are set from it. The settings
// block is handled as a copy: a change counts only once it is handed back with
// SetGameSettingsBlock.
void FinishGeneratedMap() {
    ScreenStack::InGame().PushScreen(std::make_unique<FE_EndlessDifficulty>());
    ApplyPlayerSettings();
    GameSettingsBlock block = GetGameSettingsBlock();
    block.region = RandomMapChoice().generator.RegionCode;
    SetGameSettingsBlock(block);
    if (Game* game = InGameGame())
        game->Clock().SetSpeed(0.0f);
    InitUiStateDefaults(InGameWorld());
    // Read afresh, so that storing the mission does not put back an older copy over anything the
    // calls in between may have changed.
    block = GetGameSettingsBlock();
    block.mission = -1;
    SetGameSettingsBlock(block);
    RefreshControlBar(kRefreshSpeed);
}

// --- size ------------------------------------------------------------------------

void FE_RandomMap::ShowChosenSize(UifControl*) {
    // Sizes count from 1 and choices from 0: size 3 is choice 2, which is button 4.
    InitChoiceButtons<FE_RandomMapTable>(kRandomMap, 4, RandomMapChoice().mapSize - 1);
}

void FE_RandomMap::GoOnToStartYear(UifControl*) {
    // Done while the dialog with the pressed button is still open, as the next step closes it.
    UIF_Panel::ReleaseActiveButton();
    ReplaceChainScreen(kRandomMap, std::make_unique<FE_RandomYear>());
}

void FE_RandomMap::ReturnToMenu(UifControl* control) {
    FrontEndCancel(control);
}

// --- start year ------------------------------------------------------------------

FE_RandomYear::FE_RandomYear()
    : StartYearScreen(kRandomYear, []() -> int32_t& { return RandomMapChoice().yearIndex; }) {}

void FE_RandomYear::GoOnToGenerator(UifControl*) {
    UIF_Panel::ReleaseActiveButton();
    ReplaceChainScreen(kRandomYear, std::make_unique<FE_MapGenerator>());
}

// --- generator -------------------------------------------------------------------

void FE_MapGenerator::ShowSettings(UifControl*) {
    Dialog* dialog = FindLayout(kGenerator);
    if (!dialog)
        return;
    // Pairs of text widget and table row. They do not run in step (widget 3 takes row 4, widget 9
    // row 20), so a new text needs its own pair.
    static constexpr int32_t kTexts[][2] = {{1, 0},  {2, 1},   {3, 4},   {4, 2},   {5, 5},
                                            {6, 3},  {7, 6},   {9, 20},  {8, 7},   {10, 8},
                                            {11, 9}, {12, 10}, {13, 11}, {14, 12}, {15, 13}};
    for (const auto& [widget, row] : kTexts)
        SetTextWidget(dialog, widget, ScreenText<FE_MapGeneratorTable>(row));
    const MapGeneratorSettings& s = RandomMapChoice().generator;
    // The region codes are 1, 2 and 4, without a 3; any other code leaves the buttons as the
    // layout has them.
    if (s.RegionCode == 1)
        CheckQuiet(dialog, 16);
    else if (s.RegionCode == 2)
        CheckQuiet(dialog, 17);
    else if (s.RegionCode == 4)
        CheckQuiet(dialog, 18);
    if (s.Climate == 1)
        CheckQuiet(dialog, 19);
    else if (s.Climate == 2)
        CheckQuiet(dialog, 20);
    if (Button* overlap = dialog->GetControlAs<Button>(21))
        overlap->SetChecked(s.OverlapIslands == 1);
    // SettingOf hands out a writable reference, which the const settings cannot give; the loop
    // only reads from the copy.
    MapGeneratorSettings copy = s;
    for (int32_t i = 0; i < 6; ++i) {
        const GeneratorSpin spin = GeneratorSpin(i);
        if (Spin* widget = dialog->GetControlAs<Spin>(kFirstSpin + i))
            widget->SetValue(SpinFromSetting(spin, SettingOf(copy, spin), widget->GetTrackLength()));
    }
}

void FE_MapGenerator::TakeSpin(GeneratorSpin spin) {
    Dialog* dialog = FindLayout(kGenerator);
    const Spin* widget = dialog ? dialog->GetControlAs<Spin>(kFirstSpin + int32_t(spin)) : nullptr;
    if (!widget)
        return;
    int32_t& setting = SettingOf(RandomMapChoice().generator, spin);
    // The present setting goes in as the fallback, so a spin without a track writes back the same
    // value.
    setting = SettingFromSpin(spin, widget->GetValue(), widget->GetTrackLength(), setting);
}

void FE_MapGenerator::ToggleOverlappingIslands(UifControl*) {
    // Taken from the button's state and not flipped from the stored value, so the two cannot drift
    // apart.
    RandomMapChoice().generator.OverlapIslands = IsChecked(FindLayout(kGenerator), 21) ? 1 : 0;
}

// Static because it is passed to GenerateNewWorld as a plain callback; with no screen object at
// hand, it looks the dialog up by name on each call.
void FE_MapGenerator::MapGeneratorProgress(int32_t step, float done, float total) {
    // A total of 0 counts as 0 percent, which avoids the division; 30 done of 120 gives 25.
    const int32_t percent = total > 0.0f ? int32_t(std::clamp(done * 100.0f / total, 0.0f, 100.0f)) : 0;
    if (Dialog* dialog = FindLayout(kGenerator)) {
        // The texts come from the database: filled by the checked
        // formatter, never used as a format of their own.
        SetTextWidget(dialog, kProgressText,
                      FormatDatabaseText(ScreenText<FE_MapGeneratorTable>(step + kFirstProgressText),
                                         {int64_t(percent)}));
        if (StatusBar* bar = dialog->GetControlAs<StatusBar>(kProgressBar))
            bar->SetPercent(percent);
    }
    // One frame, so that the screen shows how far the generator is.
    ShowProgress(101);
}

void FE_MapGenerator::GenerateMap(UifControl*) {
    Game* game = InGameGame();
    if (!game)
        return;
    // Works on a copy, so the width, height and flags set below do not end up in the kept choices.
    MapGeneratorSettings s = RandomMapChoice().generator;
    // The clamp keeps the side between 256 and 1024; size 3 gives 768.
    s.MapWidth = s.MapHeight = uint32_t(std::clamp(RandomMapChoice().mapSize, 1, 4) * 256);
    s.GenerateIslands = s.GenerateTowns = s.GenerateFactories = 1;
    // Draws a frame before the long work starts; later frames come from the progress callback.
    ShowProgress(101);
    NewWorldOptions options;
    options.settings = s;
    options.seed = uint32_t(plat::Clock::SeedTime() % 12345);
    // Index 2 gives 1900, and the highest, 6, gives 2000.
    options.startYear = uint32_t(1850 + 25 * std::clamp(RandomMapChoice().yearIndex, 0, 6));
    // Generation, the map checks and the towns' growth up to the start year.
    if (!GenerateNewWorld(*game, options, MapGeneratorProgress))
        return;
    // Reached only with a generated world. After a failure the function has already returned,
    // without closing the generator's screen or storing the start year.
    game->Clock().SetSpeed(0.0f);
    GameSettingsBlock block = GetGameSettingsBlock();
    block.startYear = options.startYear;
    SetGameSettingsBlock(block);
    UpdateControlBar();
    UIF_Panel::ReleaseActiveButton();
    HideFrontEndDialog();
    ShowControlBarAndPanel();
    ReturnToMainMenu(true);
    const TilePoint at = StartViewTile(InGameWorld());
    Viewport::CenterOn(at.x, at.y);
    RequestFullRedraw(InGameWorld());
    // Comes last because it pushes the difficulty screen, which has to go onto the stack after the
    // front end has been cleared away.
    FinishGeneratedMap();
}

void FE_MapGenerator::ReturnToMenu(UifControl* control) {
    CloseFrontEndToMenu(control);
}

void RegisterRandomMapHandlers(HandlerRegistry& registry) {
    using Size = FE_RandomMap;
    using Year = FE_RandomYear;
    using Generator = FE_MapGenerator;
    // The template argument is the size stored, and ShowChosenSize checks button size + 1, so
    // these numbers must follow the order of the buttons.
    const HandlerEntry size[] = {
        {"Init", &RunOnOpenWindow<Size, &Size::ShowChosenSize>},
        {"Small", &RunOnOpenWindow<Size, &Size::ChooseMapSize<1>>},
        {"Medium", &RunOnOpenWindow<Size, &Size::ChooseMapSize<2>>},
        {"Large", &RunOnOpenWindow<Size, &Size::ChooseMapSize<3>>},
        {"XLarge", &RunOnOpenWindow<Size, &Size::ChooseMapSize<4>>},
        {"Okay", &RunOnOpenWindow<Size, &Size::GoOnToStartYear>},
        {"Cancel", &RunOnOpenWindow<Size, &Size::ReturnToMenu>},
    };
    const HandlerEntry year[] = {
        {"Init", &RunOnOpenWindow<Year, &Year::ShowChosenYear>},
        {"Select", &RunOnOpenWindow<Year, &Year::ChooseStartYear>},
        {"Okay", &RunOnOpenWindow<Year, &Year::GoOnToGenerator>},
        {"Cancel", &RunOnOpenWindow<Year, &Year::BackOutOfChain>},
    };
    // The region and climate numbers must match those ShowSettings tests, or a reopened screen
    // would check the wrong button or none.
    const HandlerEntry generator[] = {
        {"Init", &RunOnOpenWindow<Generator, &Generator::ShowSettings>},
        {"SelectEuropa", &RunOnOpenWindow<Generator, &Generator::ChooseRegion<1>>},
        {"SelectUsa", &RunOnOpenWindow<Generator, &Generator::ChooseRegion<2>>},
        {"SelectAustralia", &RunOnOpenWindow<Generator, &Generator::ChooseRegion<4>>},
        {"SelectNorden", &RunOnOpenWindow<Generator, &Generator::ChooseClimate<1>>},
        {"SelectSueden", &RunOnOpenWindow<Generator, &Generator::ChooseClimate<2>>},
        {"SelectOverlap", &RunOnOpenWindow<Generator, &Generator::ToggleOverlappingIslands>},
        {"ChangeIsland", &RunOnOpenWindow<Generator, &Generator::SetFromSpin<GeneratorSpin::Islands>>},
        {"ChangeWater", &RunOnOpenWindow<Generator, &Generator::SetFromSpin<GeneratorSpin::Water>>},
        {"ChangeMountain", &RunOnOpenWindow<Generator, &Generator::SetFromSpin<GeneratorSpin::Mountains>>},
        {"ChangeFruchtbar", &RunOnOpenWindow<Generator, &Generator::SetFromSpin<GeneratorSpin::Fertility>>},
        {"ChangeFactory", &RunOnOpenWindow<Generator, &Generator::SetFromSpin<GeneratorSpin::Factories>>},
        {"ChangeCity", &RunOnOpenWindow<Generator, &Generator::SetFromSpin<GeneratorSpin::Towns>>},
        {"Okay", &RunOnOpenWindow<Generator, &Generator::GenerateMap>},
        {"Cancel", &RunOnOpenWindow<Generator, &Generator::ReturnToMenu>},
    };
    registry.RegisterTable(kRandomMap, size);
    registry.RegisterTable(kRandomYear, year);
    registry.RegisterTable(kGenerator, generator);
}
