/*
 * Leads the player through setting up an endless game: a map, then the start year, the difficulty
 * and the number of opponents, on screens that replace one another. The answers gather in
 * EndlessChoice, which outlives the single screens; the year and difficulty screens also write
 * theirs into the world's rules through SetGameSettingsBlock. Rule changes travel as commands
 * posted to the game and are carried out at once only in a local game. BeginEndlessSetup needs the
 * new map in place and stops the clock, which FE_EndlessOpponent::StartGame sets going again at
 * the end.
 */
#include "frontend/endless_game.h"

#include "app/game_status.h"
#include "app/message_box.h"
#include "app/network_game.h"
#include "app/progress_screen.h"
#include "app/save_files.h"
#include "data/generated/interface_tables.h"
#include "data/text_tables.h"
#include "economy/new_world.h"
#include "engine/viewport.h"
#include "frontend/fe_player.h"
#include "frontend/front_end.h"
#include "frontend/random_map.h"
#include "frontend/screen_widgets.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/game_rules.h"
#include "gameloop/saved_game.h"
#include "gameloop/session.h"
#include "ingame/control_bar.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_windows.h"
#include "ingame/panel.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/mouse_input.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text.h"
#include "view/interface_state.h"
#include "view/map_view_requests.h"
#include "view/view_world_hooks.h"
#include "world/data_text.h"
#include "world/game_settings.h"
#include "world/money.h"
#include "world/player.h"
#include "world/static_object_services.h"
#include "world/world_map.h"
#include "world/yearly_modifiers.h"

#include <algorithm>
#include <cctype>
#include <limits>

// The choices live with the in-game screen stack rather than in a screen, because each step's
// screen is gone by the time the next one needs them.
EndlessChoices& EndlessChoice() {
    return ScreenStack::InGame().Kept<EndlessChoices>();
}

namespace {

constexpr const char* kGame = "FE_EndlessGame";
constexpr const char* kYear = "FE_EndlessYear";
constexpr const char* kDifficulty = "FE_EndlessDifficulty";
constexpr const char* kOpponent = "FE_EndlessOpponent";

// The year buttons are widgets 2 to 8.

void SetSpeed(float speed) {
    if (Game* game = InGameGame())
        game->Clock().SetSpeed(speed);
}

// The loaded or generated map is shown from its middle.
// The new game opens on a town (the one nearest the map's middle), not on
// whatever the middle holds: on a map of much water, the sea.
void CentreView() {
    const TilePoint at = StartViewTile(InGameWorld());
    Viewport::CenterOn(at.x, at.y);
    RequestFullRedraw(InGameWorld());
}

// Buttons 2 to 5 stand for these difficulties.
constexpr int32_t kDifficultyOfButton[4] = {3, 0, 1, 2};

} // namespace

// --- shared -------------------------------------------------------------------

std::string EndlessRegionFolder(int32_t region) {
    // The region numbers are 1, 2 and 4. Any other gives an empty string, so that its maps are
    // looked for directly in the maps folder.
    switch (region) {
    case 2:
        return "/usa";
    case 1:
        return "/eur";
    case 4:
        return "/aus";
    default:
        return {};
    }
}

// Orders titles without regard to case, then the shorter first, so "alps" comes before "Berlin"
// and "Alp" before "alps". Titles that differ only in case fall through to the plain comparison,
// which gives them a fixed order too.
bool MapTitleLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast matters for characters above 127: as a negative char they would be outside what
        // tolower accepts.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// Cuts the last five characters off a title for display: "Highland12345" is shown as "Highland". A
// title of five characters or fewer gives an empty name. The result cannot be used to find the
// file again, so the full title has to be kept beside it.
std::string ShownMapName(const std::string& title) {
    return title.size() <= 5 ? std::string() : title.substr(0, title.size() - 5);
}

std::vector<std::string> ListEndlessMaps(const std::string& installFolder, int32_t region) {
    std::vector<std::string> titles;
    CollectFileTitles(installFolder + "/" + kMapsFolderName + EndlessRegionFolder(region), kSavePattern,
                      titles);
    std::sort(titles.begin(), titles.end(), MapTitleLess);
    return titles;
}

// Reads the set-up values back from the running world's rules. A caller changes the fields it is
// concerned with and hands the block to SetGameSettingsBlock, which writes all of them; starting
// from a fresh block instead would reset the rest.
GameSettingsBlock GetGameSettingsBlock() {
    const UiState& rules = RulesOf(InGameWorld());
    GameSettingsBlock block;
    block.difficulty = rules.Difficulty;
    block.startYear = rules.StartYear;
    block.region = rules.Region;
    block.mission = int32_t(rules.CurrentMission);
    block.missionDifficulty = int32_t(rules.MissionDifficulty);
    block.cheat = rules.UnlimitedMoney;
    block.signal = rules.DifficultySwitch;
    return block;
}

void SetGameSettingsBlock(const GameSettingsBlock& block) {
    World& world = InGameWorld();
    // A copy of the present rules is edited, so that everything the block does not carry keeps its
    // value.
    UiState rules = RulesOf(world);
    rules.StartYear = block.startYear;
    rules.Difficulty = block.difficulty;
    rules.UnlimitedMoney = block.cheat != 0 ? 1 : 0;
    rules.DifficultySwitch = block.signal != 0 ? 1 : 0;
    rules.CurrentMission = uint32_t(block.mission);
    rules.MissionDifficulty = uint32_t(block.missionDifficulty);
    // An unknown region leaves the world's own in place. The region bit is still sent below, but
    // then carries the value that was there already.
    if (block.region == 1 || block.region == 2 || block.region == 4)
        rules.Region = block.region;
    SetUpGameRules(rules, kRuleDifficulty | kRuleUnlimitedMoney | kRuleDifficultySwitch | kRuleMission |
                              kRuleMissionDifficulty | kRuleRegion | kRuleStartYear);
}

// Posts the rules as a command, with the bits in changed naming the fields to take over. The
// result is true only if the world's rules then equal the whole of the given set, not just the
// named fields. In a network game the command is not carried out here, so false can also mean that
// it is still waiting.
bool SetUpGameRules(const UiState& rules, uint32_t changed) {
    Game* game = InGameGame();
    if (!game || !game->Post(SetGameRulesCommand(rules, changed)))
        return false;
    // The set-up's next steps (the start money, say) read them.
    if (!game->Session().IsNetworkGame())
        game->DrainCommands();
    return RulesOf(game->GetWorld()) == rules;
}

void ApplyPlayerSettings() {
    Game* game = InGameGame();
    if (!game || !GetCurrentPlayer(game->GetWorld()))
        return;
    // Names the player never gave are those the Player screen shows. The
    // company's look and names are the world's: their commands change them
    // (one that another company wears is left to it), at once in a local
    // game, where the set-up goes on from them.
    const PlayerSettings& settings = NamedPlayerSettings();
    // Colour and logo are brought into 0 to 255 before they go into the command: a stored -1
    // becomes 0, and 300 becomes 255.
    ColourOwnNetworkCompany(*game, std::clamp(settings.Color, 0, 255), std::clamp(settings.Logo, 0, 255),
                            AvailableVehicleColour(InstallPath(), settings.VehicleColor));
    // Without texts for them the company keeps its own.
    NameOwnNetworkCompany(*game, settings.CompanyName, settings.Playername);
    if (!game->Session().IsNetworkGame())
        game->DrainCommands();
}

void BeginEndlessSetup() {
    ScreenStack::InGame().PushScreen(std::make_unique<FE_EndlessYear>());
    ApplyPlayerSettings();
    World& world = InGameWorld();
    // The defaults come before the copy of the rules is taken, so that the copy builds on them and
    // the command does not bring older values back.
    InitUiStateDefaults(world);
    // An endless game, without re-buying whatever the game before had.
    UiState rules = RulesOf(world);
    rules.CurrentMission = InterfaceState::kNoSetupValue;
    rules.ReBuy = 0;
    SetUpGameRules(rules, kRuleMission | kRuleReBuy);
    // The clock stands still while the remaining questions are answered; no time passes in the new
    // world until the last screen sets the speed to 1.
    SetSpeed(0.0f);
    RefreshControlBar(kRefreshSpeed);
}

int64_t EndlessStartMoney(World& world, int32_t difficulty) {
    const int64_t money = GetStartMoneyForDifficulty(world, uint32_t(difficulty));
    if (money >= 0)
        return money;
    // A difficulty without a multiplier starts with the plain start money.
    GameLog("start money: the multiplier of difficulty %d is negative; 1.0 is used", int(difficulty));
    return GetStartMoneyForDifficulty(world, std::numeric_limits<uint32_t>::max());
}

// --- region ---------------------------------------------------------------------

std::unique_ptr<Screen> FE_SelectCountryEndless::Next() {
    return std::make_unique<FE_EndlessGame>();
}

// Leaves the region screen for the random map screen, where Next would lead to the list of
// prepared maps.
void FE_SelectCountryEndless::GoOnToRandomMap(UifControl*) {
    ReplaceChainScreen(FE_SelectCountryEndless::kLayout, std::make_unique<FE_RandomMap>());
}

// --- prepared maps ----------------------------------------------------------------

void FE_EndlessGame::ListPreparedMaps(UifControl*) {
    Dialog* dialog = FindLayout(kGame);
    if (!dialog)
        return;
    // Each row carries two texts: the shortened name for the player and the full title in text2.
    // LoadSelectedMap builds the file path from text2, so the two must not be swapped.
    if (ListBox* list = dialog->GetControlAs<ListBox>(1)) {
        list->Clear();
        for (const std::string& title : ListEndlessMaps(InstallPath(), EndlessChoice().region)) {
            ListRowTexts row;
            row.text = ShownMapName(title);
            row.text2 = title;
            list->AddRow(row);
        }
    }
    SetTextWidget(dialog, 5, ScreenText<FE_EndlessGameTable>(0));
}

// Loads the selected map over the running game and, if that works, starts the set-up questions.
// The front end and the game's bars are hidden behind the progress screen meanwhile, and each
// outcome has to bring back what it needs: a failure the list, a success the bars.
void FE_EndlessGame::LoadSelectedMap(UifControl*) {
    Dialog* dialog = FindLayout(kGame);
    ListBox* list = dialog ? dialog->GetControlAs<ListBox>(1) : nullptr;
    Game* game = InGameGame();
    ListRowTexts row;
    if (!list || !game || list->GetSelection() < 0 || !list->GetRow(list->GetSelection(), row))
        return;
    // The title has no extension, so it is added here. For region 2 the file is looked for in the
    // "/usa" folder below the maps folder.
    const std::string path = InstallPath() + "/" + kMapsFolderName +
                             EndlessRegionFolder(EndlessChoice().region) + "/" + row.text2 + kSaveExtension;
    OpenProgressScreen(GetLoadSaveDlgText(1) + " " + row.text + "...");
    HideFrontEndDialog();
    HideControlBarAndPanel();
    const SaveProgress progress = [](int32_t percent) { ShowProgress(percent); };
    const bool loaded = LoadGame(*game, path, progress).Ok();
    // Closed before the result is looked at, so that neither the error message nor the new game
    // comes up beneath it.
    CloseProgressScreen();
    DialogManager& manager = DialogManager::Program();
    if (!loaded) {
        // The running game is untouched: the player stays with the list.
        ShowMessageBox(GetLoadSaveDlgText(3) + " " + row.text2 + ".", true);
        if (Dialog* shown = FindLayout(kGame))
            shown->Show();
        return;
    }
    ShowControlBarAndPanel();
    ReturnToMainMenu(true);
    // Keys and mouse events left over from the list and the load are dropped, so that they do not
    // act on the year screen.
    manager.ClearUiKeyInput();
    manager.Mouse().ConsumeMouseEvents();
    CentreView();
    // Comes last, since it changes the rules and the player's company in the world that was just
    // loaded.
    BeginEndlessSetup();
}

void FE_EndlessGame::ReturnToMenu(UifControl* control) {
    CloseFrontEndToMenu(control);
}

// --- start year ----------------------------------------------------------------

FE_EndlessYear::FE_EndlessYear()
    : StartYearScreen(kYear, []() -> int32_t& { return EndlessChoice().yearIndex; }) {}

void FE_EndlessYear::StartInChosenYear(UifControl*) {
    Dialog* dialog = FindLayout(kYear);
    Game* game = InGameGame();
    if (!dialog || !game)
        return;
    dialog->Hide();
    UIF_Panel::ReleaseActiveButton();
    // The years lie 25 apart from 1850: index 0 gives 1850, 2 gives 1900 and 6 gives 2000.
    const uint32_t year = uint32_t(1850 + 25 * EndlessChoice().yearIndex);
    GameSettingsBlock block = GetGameSettingsBlock();
    block.startYear = year;
    SetGameSettingsBlock(block);
    // The clock goes to the year, the towns grow up to it and the cars of
    // the map come anew from the year's list.
    StartEndlessGameYear(*game, year);
    RequestFullRedraw(game->GetWorld());
    // The difficulty screen takes over only when the world has reached its start year, so the
    // start money is worked out after the year's changes.
    ReplaceChainScreen(kYear, std::make_unique<FE_EndlessDifficulty>());
}

// --- difficulty ------------------------------------------------------------------

FE_EndlessDifficulty::FE_EndlessDifficulty() : ChainScreen(kDifficulty) {}

void FE_EndlessDifficulty::ShowChosenDifficulty(UifControl*) {
    // The position in the table is the button to mark: difficulty 3 is found at 0, difficulty 0 at
    // 1 and difficulty 2 at 3. A value not in the table gives 4, one past the last button.
    const auto* checked =
        std::find(std::begin(kDifficultyOfButton), std::end(kDifficultyOfButton), EndlessChoice().difficulty);
    InitChoiceButtons<FE_EndlessDifficultyTable>(kDifficulty, 4,
                                                 int32_t(checked - std::begin(kDifficultyOfButton)));
    Dialog* dialog = FindLayout(kDifficulty);
    if (!dialog)
        return;
    if (Button* signal = dialog->GetControlAs<Button>(8))
        signal->SetChecked(EndlessChoice().signalOption == 1);
    SetTextWidget(dialog, 9, ScreenText<FE_EndlessDifficultyTable>(5));
}

void FE_EndlessDifficulty::ToggleSignalOption(UifControl*) {
    // The choice is read from the box rather than flipped, so that the two cannot drift apart.
    EndlessChoice().signalOption = IsChecked(FindLayout(kDifficulty), 8) ? 1 : 0;
}

void FE_EndlessDifficulty::ApplyDifficulty(UifControl*) {
    GameSettingsBlock block = GetGameSettingsBlock();
    const int32_t d = EndlessChoice().difficulty;
    // Choice 3 is not a difficulty of its own: it becomes difficulty 0 with unlimited money.
    // Choices 0 to 2 go through unchanged with the cheat off, and a negative one counts as 0.
    block.difficulty = d >= 3 ? 0 : uint32_t(std::max(d, 0));
    block.cheat = d >= 3 ? 1 : 0;
    block.signal = EndlessChoice().signalOption;
    // The money is set while it is not standing still.
    SetGameSettingsBlock(block);
    // Paying the difference brings the account to the start money whatever it held: with 500 in
    // hand and 2000 due, 1500 is paid. The saturating arithmetic keeps extreme balances from
    // overflowing. With unlimited money the account is left as it is.
    if (d < 3)
        if (Player* player = GetCurrentPlayer(InGameWorld()))
            player->Pay(SaturatingAdd(EndlessStartMoney(InGameWorld(), block.difficulty),
                                      SaturatingNegate(player->GetMoney())),
                        -1, 0);
    UIF_Panel::ReleaseActiveButton();
    ReplaceChainScreen(kDifficulty, std::make_unique<FE_EndlessOpponent>());
}

// --- opponents -------------------------------------------------------------------

FE_EndlessOpponent::FE_EndlessOpponent() : ChainScreen(kOpponent) {}

void FE_EndlessOpponent::ShowChosenCount(UifControl*) {
    // The count serves directly as the button's position, since the four buttons stand for 0 to 3
    // opponents in order.
    InitChoiceButtons<FE_EndlessOpponentTable>(kOpponent, 4, EndlessChoice().opponentCount);
}

void FE_EndlessOpponent::StartGame(UifControl*) {
    UIF_Panel::ReleaseActiveButton();
    // This closes the screen the handler runs on, so what follows must not touch its members; the
    // count comes from EndlessChoice instead.
    CloseDialogAndTopScreen(kOpponent, kOpponent);
    MapFlags().worldInput = 1;
    World& world = InGameWorld();
    // With a count of 0 no company is made. The opponents are created while the clock still
    // stands, so all of them start at the same moment as the player.
    for (int32_t i = 0; i < EndlessChoice().opponentCount; ++i)
        CreateAIPlayer(world, i, std::numeric_limits<uint32_t>::max());
    InitUiStateDefaults(world);
    SetSpeed(1.0f);
    RefreshControlBar(kRefreshSpeed);
}

void RegisterEndlessGameHandlers(HandlerRegistry& registry) {
    const HandlerEntry construct[] = {
        {"Construct", &RunOnOpenWindow<FE_SelectCountryEndless, &FE_SelectCountryEndless::GoOnToRandomMap>}};
    FE_SelectCountryEndless::Register(registry, construct);
    using Maps = FE_EndlessGame;
    using Year = FE_EndlessYear;
    using Difficulty = FE_EndlessDifficulty;
    using Opponent = FE_EndlessOpponent;
    const HandlerEntry game[] = {
        {"Init", &RunOnOpenWindow<Maps, &Maps::ListPreparedMaps>},
        {"Load", &RunOnOpenWindow<Maps, &Maps::LoadSelectedMap>},
        {"Cancel", &RunOnOpenWindow<Maps, &Maps::ReturnToMenu>},
    };
    const HandlerEntry year[] = {
        {"Init", &RunOnOpenWindow<Year, &Year::ShowChosenYear>},
        {"Select", &RunOnOpenWindow<Year, &Year::ChooseStartYear>},
        {"Okay", &RunOnOpenWindow<Year, &Year::StartInChosenYear>},
        {"Cancel", &RunOnOpenWindow<Year, &Year::BackOutOfChain>},
    };
    // The template arguments are the stored difficulty values, not button positions. Cheat is 3,
    // the value that ApplyDifficulty turns into unlimited money.
    const HandlerEntry difficulty[] = {
        {"Init", &RunOnOpenWindow<Difficulty, &Difficulty::ShowChosenDifficulty>},
        {"Easy", &RunOnOpenWindow<Difficulty, &Difficulty::ChooseDifficulty<0>>},
        {"Medium", &RunOnOpenWindow<Difficulty, &Difficulty::ChooseDifficulty<1>>},
        {"Hard", &RunOnOpenWindow<Difficulty, &Difficulty::ChooseDifficulty<2>>},
        {"Cheat", &RunOnOpenWindow<Difficulty, &Difficulty::ChooseDifficulty<3>>},
        {"SelectSignal", &RunOnOpenWindow<Difficulty, &Difficulty::ToggleSignalOption>},
        {"Okay", &RunOnOpenWindow<Difficulty, &Difficulty::ApplyDifficulty>},
        {"Cancel", &RunOnOpenWindow<Difficulty, &Difficulty::BackOutOfChain>},
    };
    const HandlerEntry opponent[] = {
        {"Init", &RunOnOpenWindow<Opponent, &Opponent::ShowChosenCount>},
        {"Zero", &RunOnOpenWindow<Opponent, &Opponent::ChooseOpponentCount<0>>},
        {"One", &RunOnOpenWindow<Opponent, &Opponent::ChooseOpponentCount<1>>},
        {"Two", &RunOnOpenWindow<Opponent, &Opponent::ChooseOpponentCount<2>>},
        {"Three", &RunOnOpenWindow<Opponent, &Opponent::ChooseOpponentCount<3>>},
        {"Okay", &RunOnOpenWindow<Opponent, &Opponent::StartGame>},
        {"Cancel", &RunOnOpenWindow<Opponent, &Opponent::BackOutOfChain>},
    };
    // Each table goes under the same name by which its screen finds its layout, so a renamed
    // constant changes both together.
    registry.RegisterTable(kGame, game);
    registry.RegisterTable(kYear, year);
    registry.RegisterTable(kDifficulty, difficulty);
    registry.RegisterTable(kOpponent, opponent);
}

void InstallEndlessGameScreens() {
    HandlerRegistry& registry = HandlerRegistry::Program();
    RegisterEndlessGameHandlers(registry);
    RegisterRandomMapHandlers(registry);
    // Of the endless game's screens here, only the region screen gets a factory, because it is the
    // way in; the later ones are made by the step that leads to them.
    RegisterFrontEndScreen(FE_SelectCountryEndless::kLayout,
                           [] { return std::make_unique<FE_SelectCountryEndless>(); });
}
