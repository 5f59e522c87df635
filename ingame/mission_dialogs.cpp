/*
 * Runs the four windows of a mission: briefing, difficulty, goals and result. Each is a screen
 * whose Enter opens a layout, and the layout's "Init" handler then fills the controls. Before play
 * the briefing leads to the difficulty window, which posts the chosen rules to the game and starts
 * the clock; once the goals are decided, a news item announces the result, and the result window
 * records progress and offers a mission. Windows that stop the clock hold a SavedClockSpeed, which
 * they restore before closing, since closing deletes the window.
 */
#include "ingame/mission_dialogs.h"

#include "app/game_status.h"
#include "app/message_box.h"
#include "app/save_files.h"
#include "app/text_format.h"
#include "data/generated/economy_tables.h"
#include "data/generated/interface_tables.h"
#include "data/generated/route_tables.h"
#include "data/number_format.h"
#include "data/text_tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "gameloop/game.h"
#include "gameloop/game_rules.h"
#include "gameloop/save_names.h"
#include "ingame/control_bar.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens_state.h"
#include "ingame/in_game_windows.h"
#include "ingame/news_list.h"
#include "ingame/panel.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/screen_stack.h"
#include "ui/widgets/button.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text.h"
#include "view/interface_state.h"
#include "world/data_text.h"
#include "world/game_settings.h"

#include <algorithm>
#include <deque>

// A single flag, not a count: it is 1 from a SavedClockSpeed's start until its Restore.
uint8_t& ClockPausedByDialog() {
    return CurrentInGameScreensState().clockPausedByDialog;
}

// The choice lives in the screens' state and not in the window, so it outlasts the window and is
// shown again at the next opening.
UIF_mission_difficulty::Choice& UIF_mission_difficulty::Chosen() {
    return CurrentInGameScreensState().missionDifficulty;
}

namespace {

// Each name serves as screen name, layout name and key of the handler table, so the three must
// stay equal.
constexpr const char* kBriefing = "UIF_MissionBriefing";
constexpr const char* kDifficulty = "UIF_mission_difficulty";
constexpr const char* kGoals = "UIF_Missiongoal";
constexpr const char* kResult = "UIF_Mission_wonlost";

// Numbers of the result texts, looked up through TextTables::GetIT1.
constexpr int32_t kTextWon = 2000;
constexpr int32_t kTextLost = 2001;
constexpr int32_t kTextUsaDone = 2002;
constexpr int32_t kTextEuropeDone = 2003;
constexpr int32_t kTextAustraliaDone = 2004;

// The kind a town's factory counts as for the factory goal.
constexpr int32_t kServedFactoryKind = 6;

std::string Layout(const char* name) {
    return std::string(name) + ".uif";
}

Dialog* FindWindow(const char* name) {
    return DialogManager::Program().FindDialog(Layout(name));
}

// Loads and opens a window's layout unless it is open already (a window
// uncovered again keeps its dialog).
void OpenMissionWindow(const std::string& name) {
    // If the layout does not load, nothing is opened and the caller is not told; the "Init"
    // methods look for their dialog again and return when it is missing.
    DialogManager& manager = DialogManager::Program();
    if (!manager.FindDialog(name + ".uif") && manager.LoadLayout(name))
        manager.OpenDialog(name);
}

// Closes the window's dialog and, when it is the top screen, the screen.
void CloseMissionWindow(const char* name) {
    // The panel's active button is released along with the window, whichever of its buttons closed
    // it.
    UIF_Panel::ReleaseActiveButton();
    CloseDialogAndTopScreen(Layout(name), name);
}

std::string GoalText(int32_t row) {
    return ScreenText<UIF_MissiongoalTable>(row);
}

std::string DifficultyText(int32_t row) {
    return ScreenText<UIF_mission_difficultyTable>(row);
}

// Does nothing while no main menu hook is set.
void OpenMainMenu() {
    if (const auto& open = GetIdleScreenHooks().openMainMenu)
        open();
}

// Goal values are stored unsigned but shown as signed amounts, so a value with all 64 bits set
// reads as -1.
int64_t Signed(uint64_t value) {
    return int64_t(value);
}

// Adds rows 7, 8 and 9 of one column of the local statistics; a row without a value counts as 0.
int64_t StatisticSum(const MissionWorld& world, uint32_t column) {
    int64_t sum = 0;
    for (uint32_t row = 7; row <= 9; ++row)
        sum += world.LocalStatistic(row, column).value_or(0);
    return sum;
}

} // namespace

MissionDialogHooks& GetMissionDialogHooks() {
    return ScreenStack::InGame().Kept<MissionDialogHooks>();
}

int32_t CurrentMissionNumber() {
    return MissionNumberOf(InGameWorld());
}

// Numbers that do not fit a signed 32-bit value, 0xFFFFFFFF among them, are taken as no mission.
int32_t MissionNumberOf(World& world) {
    const uint32_t mission = RulesOf(world).CurrentMission;
    return mission > uint32_t(INT32_MAX) ? kNoMission : int32_t(mission);
}

// A MissionDifficulty of 0xFFFFFFFF stands for not chosen yet. StartPlay posts 0, 1 or 2 in its
// place, and from then on this is false.
bool MissionBeforePlay() {
    return CurrentMissionNumber() != kNoMission && RulesOf(InGameWorld()).MissionDifficulty == 0xFFFFFFFFu;
}

// A mission without a row has region 0.
int32_t MissionRegion(int32_t mission) {
    const MissionControlRow* row = MissionControlTable::Find(mission);
    return row ? row->RegionCode : 0;
}

// Both an unknown mission and a negative NextID end the chain with kNoMission.
int32_t NextMission(int32_t mission) {
    const MissionControlRow* row = MissionControlTable::Find(mission);
    return row && row->NextID >= 0 ? row->NextID : kNoMission;
}

std::string MissionTitle(int32_t mission) {
    const MissionControlRow* row = MissionControlTable::Find(mission);
    return row ? WithLineBreaks(row->MissionTitle) : std::string();
}

// Returns the settings' own record, so a change through it lasts beyond the call; ShowResult has
// it written out.
MissionProgress& GetMissionProgress() {
    return GetUserSettings().missionProgress;
}

// Apart from progress this depends on its arguments alone. A lost mission is offered again and
// leaves progress untouched.
MissionResult DecideMissionResult(bool lost, int32_t mission, int32_t regionCode, int32_t nextMission,
                                  MissionProgress& progress) {
    MissionResult result;
    if (lost) {
        result.textId = kTextLost;
        result.okayMission = mission;
        return result;
    }
    int32_t& reached = progress[RegionCodeToIndex(uint32_t(regionCode))];
    // Progress only rises: winning mission 4 lifts a stored 3 to 5 but leaves an 8 alone. The test
    // against INT32_MAX comes first because mission + 1 would overflow there.
    if (mission < INT32_MAX && reached < mission + 1)
        reached = mission + 1;
    result.writeProgress = true;
    if (nextMission != kNoMission) {
        result.textId = kTextWon;
        result.okayMission = nextMission;
    } else {
        // The region's last mission is won: okayMission keeps its default, and each region code
        // other than Europe's or Australia's gets the text for the USA.
        result.textId = regionCode == kRegionEurope      ? kTextEuropeDone
                        : regionCode == kRegionAustralia ? kTextAustraliaDone
                                                         : kTextUsaDone;
    }
    return result;
}

void QueueDecidedMissionResult(World& world, const MissionGoals& goals) {
    if (MissionNumberOf(world) == kNoMission || !goals.Decided())
        return;
    // One result item in the ticker is enough, so calling this again while it is still there adds
    // nothing.
    const std::deque<NewsItem>& ticker = NewsList::Ticker(world);
    if (std::any_of(ticker.begin(), ticker.end(),
                    [](const NewsItem& item) { return item.kind == kNewsMissionResult; }))
        return;
    NewsItem result;
    result.kind = kNewsMissionResult;
    NewsList::Add(world, result, true);
}

// Builds the text rows of the goals window. The rows follow the fixed order of the list below, not
// the order in which the goals were set, and a goal the game does not have gets no row.
std::vector<std::string> MissionGoalRows(int32_t mission, const MissionGoals& goals,
                                         const MissionWorld& world) {
    std::vector<std::string> rows;
    // The title and an empty row below it appear only in a mission; other games start with their
    // goals.
    if (mission != kNoMission) {
        rows.push_back(MissionTitle(mission));
        rows.emplace_back();
    }
    for (GoalKind kind :
         {GoalKind::Deadline, GoalKind::Money, GoalKind::Statistic, GoalKind::TownConnected,
          GoalKind::FactoriesServed, GoalKind::StatisticSumColumn0, GoalKind::StatisticSumColumn2}) {
        const std::optional<MissionGoal> goal = goals.Find(kind);
        if (!goal)
            continue;
        switch (kind) {
        case GoalKind::Deadline: {
            // Formatted in two steps: the target year and the current year each get their own
            // text, and both texts are then put into the row's.
            const std::string target = FormatDatabaseText(GoalText(0), {int64_t(uint32_t(goal->value))});
            const std::string now = FormatDatabaseText(GoalText(1), {int64_t(world.CurrentYear())});
            rows.push_back(FormatDatabaseText(GoalText(2), {target, now}));
            break;
        }
        case GoalKind::Money:
            rows.push_back(FormatDatabaseText(GoalText(4), {FormatAmount(Signed(goal->value)),
                                                            FormatAmount(world.LocalMoney().value_or(0))}));
            break;
        // The current figure is row 10, column 0 of the local statistics, with 0 for a missing
        // value.
        case GoalKind::Statistic:
            rows.push_back(
                FormatDatabaseText(GoalText(5), {FormatNumber(int64_t(uint32_t(goal->value))),
                                                 FormatNumber(world.LocalStatistic(10, 0).value_or(0))}));
            break;
        case GoalKind::TownConnected: {
            const uint32_t town = uint32_t(goal->value);
            if (town == kAllTowns) {
                int64_t towns = 0, connected = 0;
                // City numbers start at 1 and may have gaps, which are not counted as towns. With
                // five numbers, one of them empty, and two towns connected, the row gets 2 and 4.
                for (int32_t i = 1; i <= GetCityCount(InGameWorld()); ++i) {
                    if (!GetCity(InGameWorld(), i))
                        continue;
                    ++towns;
                    if (world.TownConnected(uint32_t(i)).value_or(false))
                        ++connected;
                }
                rows.push_back(FormatDatabaseText(GoalText(6), {connected, towns}));
            } else {
                // The range is tested before the cast, so a number too large for a city gives an
                // empty name instead of a lookup with a negative one.
                const City* city =
                    town <= uint32_t(INT32_MAX) ? GetCity(InGameWorld(), int32_t(town)) : nullptr;
                rows.push_back(FormatDatabaseText(
                    GoalText(10), {city ? city->GetName() : std::string(),
                                   int64_t(world.TownConnected(town).value_or(false) ? 1 : 0)}));
            }
            break;
        }
        case GoalKind::FactoriesServed:
            // Gives one row for each factory of the served kind, or none at all; the goal's own
            // value is not shown.
            for (const Factory* factory : AllFactories(InGameWorld())) {
                if (factory->GetFactoryTyp() != kServedFactoryKind)
                    continue;
                const FactoryRow* type = FactoryTable::Find(factory->GetTypeIndex());
                std::string product;
                // Only the first output is named; a factory without outputs gets an empty product.
                if (!factory->GetOutputs().empty())
                    if (const ProductRow* row = ProductTable::Find(factory->GetOutputs().begin()->first))
                        product = row->Name;
                const std::string name = (type ? type->Name : std::string()) + " " + factory->GetName();
                rows.push_back(
                    FormatDatabaseText(GoalText(3), {name, int64_t(factory->GetMonthOutput()), product}));
            }
            break;
        case GoalKind::StatisticSumColumn0:
            rows.push_back(FormatDatabaseText(
                GoalText(14), {FormatAmount(Signed(goal->value)), FormatAmount(StatisticSum(world, 0))}));
            break;
        case GoalKind::StatisticSumColumn2:
            rows.push_back(FormatDatabaseText(
                GoalText(15), {FormatAmount(Signed(goal->value)), FormatAmount(StatisticSum(world, 2))}));
            break;
        }
    }
    return rows;
}

// --- the pause ------------------------------------------------------------------

SavedClockSpeed::SavedClockSpeed() {
    // The speed found is kept and put back later. If the clock already stood still, that speed is
    // 0 and restoring leaves it standing. Without a game nothing is kept, and Restore then has
    // nothing to do.
    Game* game = InGameGame();
    if (!game)
        return;
    speed_ = game->Clock().GetSpeed();
    game->Clock().SetSpeed(0.0f);
    ClockPausedByDialog() = 1;
    RefreshControlBar(kRefreshSpeed);
}

// A window that goes without calling Restore still gives the clock its speed back.
SavedClockSpeed::~SavedClockSpeed() {
    Restore();
}

// Works once: the kept speed is emptied, so the destructor's later call does not overwrite a speed
// set in between. The pause flag is cleared even if the game is gone by now.
void SavedClockSpeed::Restore() {
    if (!speed_)
        return;
    if (Game* game = InGameGame())
        game->Clock().SetSpeed(*speed_);
    speed_.reset();
    ClockPausedByDialog() = 0;
    RefreshControlBar(kRefreshSpeed);
}

// --- the briefing ---------------------------------------------------------------

UIF_MissionBriefing::UIF_MissionBriefing() : fromNewsList_(MapFlags().fromNewsList != 0) {
    name = kBriefing;
    // Only the briefing before play stops the clock; read again from the news list, it leaves the
    // game running.
    if (!fromNewsList_)
        pause_.emplace();
}

bool UIF_MissionBriefing::Enter() {
    OpenMissionWindow(kBriefing);
    // World input is likewise blocked only for the briefing before play.
    if (!fromNewsList_)
        MapFlags().worldInput = 0;
    state = kRunning;
    return true;
}

void UIF_MissionBriefing::ShowBriefing(UifControl*) {
    Dialog* dialog = FindWindow(kBriefing);
    if (!dialog)
        return;
    // From the news list the way to the main menu is closed.
    if (MapFlags().fromNewsList)
        if (UifControl* toMenu = dialog->GetControl(5))
            toMenu->Disable();
    // Control 1 is the text list and control 4 the frame whose lower right corner bounds it.
    ListBox* list = dialog->GetControlAs<ListBox>(1);
    if (!list)
        return;
    list->SetWrapText(true);
    // The text runs from the list's first row down to the frame below it.
    if (const UifControl* frame = dialog->GetControl(4); frame) {
        const UiRect first = list->GetLayoutRecord().Rect, bottom = frame->GetLayoutRecord().Rect;
        // Joins the upper left corner of the first rectangle with the lower right of the second. A
        // list at (10, 20) and a frame ending at (300, 400) give a list from (10, 20) to (300,
        // 400).
        list->SetInputRect({first.left, first.top, bottom.right, bottom.bottom});
    }
    list->Clear();
    ListRowTexts row;
    std::string text;
    // The whole briefing is a single wrapped row. A missing text, or the placeholder for one,
    // leaves that row empty.
    if (MissionControlTable::GetText(CurrentMissionNumber(), &text) && text != kMissingInterfaceText)
        row.text = WithLineBreaks(text);
    list->AddRow(row);
}

// Returns whether the briefing came from the news list. In that case the list is open again and
// the caller must not go on to another screen.
bool UIF_MissionBriefing::CloseBriefing() {
    // Copied first, because the member is gone once the window is closed.
    const bool fromNews = fromNewsList_;
    if (pause_)
        pause_->Restore();
    // The window goes here: nothing of it is read after.
    CloseMissionWindow(kBriefing);
    if (fromNews)
        ReopenNewsList();
    return fromNews;
}

// Only a briefing before play leads on to the difficulty window.
void UIF_MissionBriefing::GoOnToDifficulty(UifControl*) {
    if (CloseBriefing())
        return;
    PushInGameWindow(kDifficulty);
    MapFlags().worldInput = 1;
}

void UIF_MissionBriefing::LeaveToMainMenu(UifControl*) {
    if (!CloseBriefing())
        OpenMainMenu();
}

// --- the difficulty -------------------------------------------------------------

UIF_mission_difficulty::UIF_mission_difficulty() {
    name = kDifficulty;
}

bool UIF_mission_difficulty::Enter() {
    OpenMissionWindow(kDifficulty);
    // The map takes no input until StartPlay allows it again.
    MapFlags().worldInput = 0;
    state = kRunning;
    return true;
}

void UIF_mission_difficulty::ShowChoices(UifControl*) {
    Dialog* dialog = FindWindow(kDifficulty);
    if (!dialog)
        return;
    // Buttons 2, 3 and 4 stand for difficulties 0, 1 and 2 and take texts 0 to 2; the choice made
    // earlier is checked. Texts 3 and 4 label the rest of the window.
    for (int32_t i = 0; i < 3; ++i)
        if (Button* button = dialog->GetControlAs<Button>(2 + i)) {
            button->SetText(DifficultyText(i));
            if (i == Chosen().difficulty)
                button->CheckQuiet();
        }
    if (Text* text = dialog->GetControlAs<Text>(1))
        text->SetText(DifficultyText(3));
    if (Button* signal = dialog->GetControlAs<Button>(7))
        signal->SetChecked(Chosen().signalOption == 1);
    if (Text* text = dialog->GetControlAs<Text>(8))
        text->SetText(DifficultyText(4));
}

// The button holds its own checked state; this copies it to the kept choice, which StartPlay
// reads.
void UIF_mission_difficulty::ToggleSignalOption(UifControl*) {
    Dialog* dialog = FindWindow(kDifficulty);
    const Button* signal = dialog ? dialog->GetControlAs<Button>(7) : nullptr;
    if (signal)
        Chosen().signalOption = signal->IsChecked() ? 1 : 0;
}

void UIF_mission_difficulty::StartPlay(UifControl*) {
    // The game's difficulty and the mission's (medium and hard wear the
    // vehicles) and the difficulty switch are rules of the game: a command
    // sets them, and with the switch the rail stations' signals.
    if (Game* game = InGameGame()) {
        // Works on a copy of the rules. The mask names the three fields changed here, so the
        // command carries no intent to set the others.
        UiState rules = RulesOf(game->GetWorld());
        rules.Difficulty = uint32_t(Chosen().difficulty);
        rules.MissionDifficulty = uint32_t(Chosen().difficulty);
        rules.DifficultySwitch = Chosen().signalOption != 0 ? 1 : 0;
        game->Post(
            SetGameRulesCommand(rules, kRuleDifficulty | kRuleMissionDifficulty | kRuleDifficultySwitch));
    }
    // Must come before the clock is set to 1 below, or restoring would put the earlier speed back
    // over it.
    pause_.Restore();
    // The window goes here: nothing of it is read after.
    CloseMissionWindow(kDifficulty);
    MapFlags().worldInput = 1;
    // The news list starts empty except for the briefing, which the player can open again from
    // there during play.
    NewsList::Clear(InGameWorld());
    NewsItem briefing;
    briefing.kind = kNewsMissionBriefing;
    NewsList::Add(InGameWorld(), briefing, false);
    if (Game* game = InGameGame())
        game->Clock().SetSpeed(1.0f);
    RefreshControlBar(kRefreshSpeed);
}

// No rules are posted on this way out, so the mission's difficulty stays as it was.
void UIF_mission_difficulty::LeaveToMainMenu(UifControl*) {
    pause_.Restore();
    CloseMissionWindow(kDifficulty);
    OpenMainMenu();
}

// --- the goals ------------------------------------------------------------------

bool UIF_Missiongoal::Enter() {
    // World input is left as it is, unlike in the difficulty and result windows.
    OpenMissionWindow(kGoals);
    state = kRunning;
    return true;
}

void UIF_Missiongoal::ListGoals(UifControl*) {
    Dialog* dialog = FindWindow(kGoals);
    if (!dialog)
        return;
    PlaceInGameWindow(Layout(kGoals));
    ListBox* list = dialog->GetControlAs<ListBox>(1);
    Game* game = InGameGame();
    if (!list || !game)
        return;
    // Cleared before the hooks are checked: if they do not provide a MissionWorld, the list stays
    // empty instead of showing old rows.
    list->Clear();
    const auto* world = dynamic_cast<const MissionWorld*>(&game->Hooks());
    if (!world)
        return;
    for (const std::string& text : MissionGoalRows(CurrentMissionNumber(), game->Goals(), *world)) {
        ListRowTexts row;
        row.text = text;
        list->AddRow(row);
    }
}

// Closes every screen above the idle screen, not just this window.
void UIF_Missiongoal::BackToMap(UifControl*) {
    CloseScreensDownTo(kIdleScreenName);
    UIF_Panel::ReleaseActiveButton();
}

// --- the result -----------------------------------------------------------------

UIF_Mission_wonlost::UIF_Mission_wonlost() {
    name = kResult;
}

bool UIF_Mission_wonlost::Enter() {
    OpenMissionWindow(kResult);
    MapFlags().worldInput = 0;
    state = kRunning;
    return true;
}

// Deciding the result also raises the stored progress. Running this twice does no harm, since
// progress is never lowered and the same mission is offered again.
void UIF_Mission_wonlost::ShowResult(UifControl*) {
    Dialog* dialog = FindWindow(kResult);
    Game* game = InGameGame();
    if (!dialog || !game)
        return;
    const int32_t mission = CurrentMissionNumber();
    // Everything other than Lost is handled as a win, so the window must be shown only once the
    // goals are decided.
    const bool lost = game->Goals().Outcome() == MissionOutcome::Lost;
    const MissionResult result = DecideMissionResult(lost, mission, MissionRegion(mission),
                                                     NextMission(mission), GetMissionProgress());
    okayMission_ = result.okayMission;
    if (Text* text = dialog->GetControlAs<Text>(1))
        text->SetText(TextTables::GetIT1(result.textId));
    // With no mission to offer, as after a region's last one, only the way to the main menu is
    // left.
    if (result.okayMission == kNoMission)
        if (UifControl* okay = dialog->GetControl(2))
            okay->Disable();
    // Written only after a win, as a loss changes nothing worth storing.
    if (result.writeProgress)
        WriteGameStatus();
}

void UIF_Mission_wonlost::StartOfferedMission(UifControl*) {
    Dialog* dialog = FindWindow(kResult);
    const UifControl* okay = dialog ? dialog->GetControl(2) : nullptr;
    // A disabled button has no mission to start, so the call ends before anything is closed.
    if (!okay || okay->IsDisabled())
        return;
    // Taken out of the window before it closes, because the start comes after the closing.
    const int32_t mission = okayMission_;
    dialog->Hide();
    pause_.Restore();
    // The window goes here: nothing of it is read after.
    CloseMissionWindow(kResult);
    // Without a start hook the window still closes and the map takes input again, but no mission
    // begins.
    if (mission != kNoMission && GetMissionDialogHooks().startMission)
        GetMissionDialogHooks().startMission(mission);
    MapFlags().worldInput = 1;
}

void UIF_Mission_wonlost::KeepGameAndLeave(UifControl*) {
    // The game just decided is kept as the last game, as every other way
    // from the game to the main menu keeps it: Continue brought back an
    // older game instead. A game that cannot be kept is not given up: the
    // player stays at the result and is told.
    if (Game* game = InGameGame();
        game && !SaveLastSavedGame(game->Clock().GetCurrentYear(), GameSaveWriter(*game))) {
        // Returning here keeps the window open and the clock stopped, so the player can try again
        // or choose the other button.
        ShowMessageBox(GetLoadSaveDlgText(6) + " " + kLastSaveName + ".", true);
        return;
    }
    pause_.Restore();
    CloseMissionWindow(kResult);
    MapFlags().worldInput = 0;
    OpenMainMenu();
}

void RegisterMissionDialogs(HandlerRegistry& registry) {
    using Briefing = UIF_MissionBriefing;
    using Difficulty = UIF_mission_difficulty;
    using Goals = UIF_Missiongoal;
    using Result = UIF_Mission_wonlost;
    // Each table ties the button names of a layout to methods that run on the open window of that
    // class.
    const HandlerEntry briefing[] = {{"Init", &RunOnOpenWindow<Briefing, &Briefing::ShowBriefing>},
                                     {"Okay", &RunOnOpenWindow<Briefing, &Briefing::GoOnToDifficulty>},
                                     {"Cancel", &RunOnOpenWindow<Briefing, &Briefing::LeaveToMainMenu>}};
    // The three difficulty buttons share one template method, with the number stored in Chosen()
    // as its argument.
    const HandlerEntry difficulty[] = {
        {"Init", &RunOnOpenWindow<Difficulty, &Difficulty::ShowChoices>},
        {"Easy", &RunOnOpenWindow<Difficulty, &Difficulty::ChooseDifficulty<0>>},
        {"Medium", &RunOnOpenWindow<Difficulty, &Difficulty::ChooseDifficulty<1>>},
        {"Hard", &RunOnOpenWindow<Difficulty, &Difficulty::ChooseDifficulty<2>>},
        {"SelectSignal", &RunOnOpenWindow<Difficulty, &Difficulty::ToggleSignalOption>},
        {"Okay", &RunOnOpenWindow<Difficulty, &Difficulty::StartPlay>},
        {"Cancel", &RunOnOpenWindow<Difficulty, &Difficulty::LeaveToMainMenu>}};
    const HandlerEntry goals[] = {{"Init", &RunOnOpenWindow<Goals, &Goals::ListGoals>},
                                  {"Cancel", &RunOnOpenWindow<Goals, &Goals::BackToMap>}};
    const HandlerEntry result[] = {{"Init", &RunOnOpenWindow<Result, &Result::ShowResult>},
                                   {"Okay", &RunOnOpenWindow<Result, &Result::StartOfferedMission>},
                                   {"Cancel", &RunOnOpenWindow<Result, &Result::KeepGameAndLeave>}};
    registry.RegisterTable(kBriefing, briefing);
    registry.RegisterTable(kDifficulty, difficulty);
    registry.RegisterTable(kGoals, goals);
    registry.RegisterTable(kResult, result);
    // Registered by name, the classes can be created by PushInGameWindow, as the briefing does for
    // the difficulty window.
    RegisterInGameWindowClass<UIF_MissionBriefing>(kBriefing);
    RegisterInGameWindowClass<UIF_mission_difficulty>(kDifficulty);
    RegisterInGameWindowClass<UIF_Missiongoal>(kGoals);
    RegisterInGameWindowClass<UIF_Mission_wonlost>(kResult);
}
