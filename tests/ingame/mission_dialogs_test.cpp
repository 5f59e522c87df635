// The mission windows' rules: what the result window shows and records,
// the goal list's rows against the company's values, and the pause the
// windows hold, given back however a window goes.
#include "../shipped_data.h"
#include "data/number_format.h"
#include "economy/factory_types.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_windows.h"
#include "ingame/mission_dialogs.h"
#include "platform/clock.h"
#include "vehicles/vehicle_costs.h"
#include "view/interface_state.h"
#include "world/game_clock.h"
#include "world/game_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Each case runs DecideMissionResult on its own progress, so no row depends on another. A win
// passes the next mission on to Okay, where -1 means that none follows, and a loss passes the same
// mission again.
TEST(MissionResult, TextOkayAndProgressFollowTheOutcome) {
    struct Case {
        const char* what;
        bool lost;
        int32_t mission, region, next;
        MissionProgress before;
        int32_t text, okay;
        bool write;
        MissionProgress after;
    };
    // Progress has three slots, picked by region: 1 is the first, 2 the second, 4 the third, and
    // an unknown one such as 8 falls back to the first. A win stores the mission number plus one,
    // but never lowers the slot: mission 3 gives 4, so a slot at 5 stays 5, though the result
    // still asks for a write. With no next mission the text depends on the region, 2002 to 2004
    // here, instead of 2000.
    const Case cases[] = {
        {"a win with a next mission", false, 0, 2, 1, {-1, -1, -1}, 2000, 1, true, {-1, 1, -1}},
        {"the USA's last mission", false, 1, 2, -1, {-1, 1, -1}, 2002, -1, true, {-1, 2, -1}},
        {"Europe's last mission", false, 2, 1, -1, {0, 0, 0}, 2003, -1, true, {3, 0, 0}},
        {"Australia's last mission", false, 4, 4, -1, {0, 0, 0}, 2004, -1, true, {0, 0, 5}},
        {"a win below the progress keeps it", false, 3, 2, 4, {0, 5, 0}, 2000, 4, true, {0, 5, 0}},
        {"a loss retries and records nothing", true, 3, 2, 4, {0, 2, 0}, 2001, 3, false, {0, 2, 0}},
        {"an unknown region counts as the first", false, 0, 8, 1, {-1, -1, -1}, 2000, 1, true, {1, -1, -1}},
    };
    for (const Case& c : cases) {
        // A copy, because the call updates the progress in place and the table is const.
        MissionProgress progress = c.before;
        const MissionResult result = DecideMissionResult(c.lost, c.mission, c.region, c.next, progress);
        EXPECT_EQ(result.textId, c.text) << c.what;
        EXPECT_EQ(result.okayMission, c.okay) << c.what;
        EXPECT_EQ(result.writeProgress, c.write) << c.what;
        EXPECT_EQ(progress, c.after) << c.what;
    }
}

// The company's values as the goal list reads them.
class FakeMissionWorld : public MissionWorld {
public:
    uint32_t CurrentYear() const override { return 1850; }
    std::optional<int64_t> LocalMoney() const override { return 750000; }
    // A pair that was never set reads as 0, not as an absent value, so a goal on it shows "now 0".
    std::optional<int64_t> LocalStatistic(uint32_t row, uint32_t column) const override {
        auto it = statistics.find({row, column});
        return it == statistics.end() ? std::optional<int64_t>(0) : it->second;
    }
    // Keyed by row, then column. Column 0 feeds the yearly goals and column 2 the "in all" goal.
    std::map<std::pair<uint32_t, uint32_t>, int64_t> statistics;
};

class MissionGoalList : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedDatabase()); }
};

// Six rows come from four goals: the title, an empty row, then deadline, cash, passengers and
// income, whatever order they were added in.
TEST_F(MissionGoalList, ListsTheTitleThenTheGoalsInTheirFixedOrder) {
    MissionGoals goals;
    // Added in another order than the list shows them.
    goals.Add({GoalState::Open, GoalKind::StatisticSumColumn0, 50000});
    goals.Add({GoalState::Open, GoalKind::Statistic, 600});
    goals.Add({GoalState::Open, GoalKind::Money, 1000000});
    goals.Add({GoalState::Open, GoalKind::Deadline, 1851});
    FakeMissionWorld world;
    // Row 10 gives the 12 passengers. Rows 7 and 9 add up to the income of 100 + 20 = 120. The 999
    // sits in column 2 and would make the sum 1119 if it were counted.
    world.statistics[{10, 0}] = 12;
    world.statistics[{7, 0}] = 100;
    world.statistics[{9, 0}] = 20;
    world.statistics[{7, 2}] = 999;
    const std::vector<std::string> rows = MissionGoalRows(0, goals, world);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "Valley Omnibus");
    EXPECT_EQ(rows[1], "");
    EXPECT_EQ(rows[2], "Deadline: the end of 1851 (now 1850)");
    EXPECT_EQ(rows[3], "Cash: " + FormatAmount(1000000) + " (now " + FormatAmount(750000) + ")");
    EXPECT_EQ(rows[4], "Passengers this year: 600 (now 12)");
    // Only this year's income counts for the yearly sum.
    EXPECT_EQ(rows[5], "Income this year: " + FormatAmount(50000) + " (now " + FormatAmount(120) + ")");
}

// Without a mission both the title and the empty row after it go, so the first goal is at index 0.
// The fake has no statistics, hence the 0.
TEST_F(MissionGoalList, WithoutAMissionShowsOnlyTheGoals) {
    MissionGoals goals;
    goals.Add({GoalState::Open, GoalKind::StatisticSumColumn2, 7});
    const std::vector<std::string> rows = MissionGoalRows(kNoMission, goals, FakeMissionWorld());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "Income in all: " + FormatAmount(7) + " (now " + FormatAmount(0) + ")");
}

// The pausing windows over a running game's clock.
class MissionPause : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake clock comes first, so that the game is assembled and started on it and not on
        // real time.
        plat::Clock::UseFake(1000);
        GameBuilder().Through(GameLayer::Towns).Assemble(game_);
        StartGame(game_, 1);
        SetInGameGame(&game_);
        // Neither 0 nor the normal-looking 1, so a speed given back can be told from a pause or a
        // reset.
        game_.Clock().SetSpeed(4.0f);
    }
    Game game_;
};

// The inner block destroys the window without any of its buttons being used, so the destructor
// alone has to return the speed and the pause count.
TEST_F(MissionPause, AWindowClosedFromOutsideGivesTheSpeedBack) {
    {
        UIF_Mission_wonlost result;
        EXPECT_EQ(game_.Clock().GetSpeed(), 0.0f);
        EXPECT_EQ(ClockPausedByDialog(), 1);
    }
    EXPECT_EQ(game_.Clock().GetSpeed(), 4.0f);
    EXPECT_EQ(ClockPausedByDialog(), 0);
}

TEST_F(MissionPause, SpeedIsGivenBackOnceOnly) {
    SavedClockSpeed pause;
    pause.Restore();
    // The speed changes between the two calls. A second restore that still acted would bring back
    // an earlier speed over the 2.
    game_.Clock().SetSpeed(2.0f);
    pause.Restore();
    EXPECT_FALSE(pause.Held());
    EXPECT_EQ(game_.Clock().GetSpeed(), 2.0f);
}

TEST_F(MissionPause, TheBriefingFromTheNewsListDoesNotPause) {
    // The flag has to be set before the window is built, since the pause is already expected right
    // after construction. It goes back to 0 for the second window, which must pause, and so that
    // it does not stay set for later tests.
    MapFlags().fromNewsList = 1;
    UIF_MissionBriefing fromNews;
    EXPECT_EQ(game_.Clock().GetSpeed(), 4.0f);
    MapFlags().fromNewsList = 0;
    UIF_MissionBriefing atStart;
    EXPECT_EQ(game_.Clock().GetSpeed(), 0.0f);
}

// The choice is the game's difficulty as well as the mission's: medium and
// hard wear the vehicles, as the window says, and ask more of factories.
// They are rules of the game, which its command sets.
TEST_F(MissionPause, TheChosenDifficultyIsTheGamesAndWearsTheVehiclesAboveEasy) {
    using Window = UIF_mission_difficulty;
    struct Case {
        void (Window::*choose)(UifControl*);
        uint32_t difficulty;
        bool wear;
    };
    // Hard, easy, medium: each case differs from the one before, so a value left over cannot pass.
    // Easy follows a case with wear on and therefore has to switch it off.
    const Case cases[] = {{&Window::ChooseDifficulty<2>, 2, true},
                          {&Window::ChooseDifficulty<0>, 0, false},
                          {&Window::ChooseDifficulty<1>, 1, true}};
    for (const Case& c : cases) {
        // The window as it opens over the game; its Okay closes it.
        auto opened = std::make_unique<Window>();
        // The screen stack takes ownership on the push, so this plain pointer is good only until
        // StartPlay closes the window.
        Window* window = opened.get();
        ScreenStack::InGame().PushScreen(std::move(opened));
        (window->*c.choose)(nullptr);
        // Cleared after the choice, so that a value found later must come from the command. The
        // window has to carry the choice itself until then.
        GetUiState().MissionDifficulty = InterfaceState::kNoSetupValue;
        window->StartPlay(nullptr);
        EXPECT_EQ(ScreenStack::InGame().Find<Window>(), nullptr);
        EXPECT_EQ(GetUiState().MissionDifficulty, InterfaceState::kNoSetupValue)
            << "not until the command runs";
        // StartPlay only queues the command. Draining runs it, and only then do the difficulty,
        // the factories' difficulty and the wear follow the choice.
        game_.DrainCommands();
        EXPECT_EQ(GetUiState().MissionDifficulty, c.difficulty);
        EXPECT_EQ(GetFactoryDifficulty(), int32_t(c.difficulty));
        EXPECT_EQ(IsWearEnabled(), c.wear) << c.difficulty;
    }
}

} // namespace
