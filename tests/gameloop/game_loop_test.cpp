/*
 * Drives a game frame by frame and checks what the loop calls, how often and in which order. Each
 * test moves the frame clock with Advance and then calls Step; the clock alone runs nothing, as
 * Step does the ticks, the calendar and the queued commands. A recorder stands in for the world's
 * hooks and turns each call into a line of text that the tests count or search. The last tests
 * cover loading the texts and which living game's world is current.
 */
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/station_commands.h"
#include "tests/gameloop/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records the world's steps in the order the loop calls them.
struct Recorder : WorldHooks {
    std::vector<std::string> calls;
    // The time goes into the text, so a test can tell at which game time the step ran as well as
    // that it ran.
    void UpdateCities(uint32_t t) override { calls.push_back("towns " + std::to_string(t)); }
    void UpdateMovingObjects(uint32_t) override { calls.push_back("vehicles"); }
    void ResolveDeadlocks() override { calls.push_back("deadlocks"); }
    void BroadcastMonthChange() override { calls.push_back("month"); }
    void UpdateSpecialEventsDaily() override { calls.push_back("day"); }
    void BroadcastTimeUpdate(uint32_t t) override { calls.push_back("production " + std::to_string(t)); }
    void UpdatePlayers() override { calls.push_back("players"); }
    void YearlyUpdates() override { calls.push_back("year"); }
    void AddNews(uint32_t kind) override { calls.push_back("news " + std::to_string(kind)); }

    // Matches by prefix: "production" counts the calls at any time, "towns 1000" those at that
    // time. A short prefix also takes in longer names that begin with it.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& c : calls)
            n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

// A started game with seed 0 and its clock at 0. The hooks are set before the start, so nothing
// the game does from then on goes unrecorded.
struct GameLoop : testing::Test {
    GameLoop() {
        game.SetWorldHooks(&world);
        StartGame(game, 0);
    }
    FrameClock& Clock() { return *game.GetFrameClock(); }

    // The order of these members matters: the capture and the recorder are built before the game
    // and destroyed after it, so the pointer given to SetWorldHooks stays valid for the game's
    // whole life.
    GameLogCapture quiet;
    Recorder world;
    Game game;
};

TEST(GameRandomTest, FollowsItsSequence) {
    GameRandomStream random;
    random.SetSeed(0);
    EXPECT_EQ(random.Next(), 1013904223u);
    EXPECT_EQ(random.Next(), 1196435762u);
    // The state is the last value handed out, so saving that one number is enough to continue the
    // sequence.
    EXPECT_EQ(random.State(), 1196435762u);
}

TEST_F(GameLoop, NothingRunsBeforeAGameIsStarted) {
    // Hooks, a running session and elapsed time are all in place here; only StartGame is missing,
    // and that alone keeps the step from running anything.
    Game idle;
    idle.SetWorldHooks(&world);
    idle.Session().StartSession();
    idle.GetFrameClock()->Advance(1000);
    idle.Step();
    EXPECT_TRUE(world.calls.empty());
}

TEST_F(GameLoop, ALocalGameRunsOneTickPerFrame) {
    for (int frame = 0; frame < 5; ++frame) {
        Clock().Advance(25);
        game.Step();
    }
    EXPECT_EQ(world.Count("vehicles"), 5);
    // The counter reads one more than the five ticks that ran.
    EXPECT_EQ(game.Session().GetTickCounter(), 6u);
}

TEST_F(GameLoop, TownsCatchUpInStepsOf200AndProductionRunsOnce) {
    Clock().Advance(1000);
    game.Step();
    // Towns advance from 0 to 200, 400, 600 and 800, four calls that all get the current time,
    // 1000. A fifth would need the clock past 800 + 200, and 1000 only equals it.
    EXPECT_EQ(world.Count("towns 1000"), 4);
    EXPECT_EQ(game.Times().lastTownUpdate, 800u);
    EXPECT_EQ(world.Count("production"), 1);
    EXPECT_EQ(world.Count("deadlocks"), 0); // 1000 is not past 0 + 1000
    // At 1001 the clock is past the interval of 1000, so the deadlock pass runs for the first
    // time.
    Clock().Advance(1);
    game.Step();
    EXPECT_EQ(world.Count("deadlocks"), 1);
}

// Timestamps later than the clock (a clock set back) wait for it, also
// near the end of 32 bits, where an interval added to them would wrap.
TEST_F(GameLoop, TimestampsAheadOfTheClockNeverWrapIntoAnEarlyRun) {
    // With the clock at 5000, lastScript shows the danger best: 0xFFFFFFFF plus an interval of 1
    // is 0 in 32 bits, which 5000 has long passed.
    Clock().Advance(5000);
    game.Times().lastTownUpdate = 0xFFFFFF00u;
    game.Times().lastProduction = 0xFFFFFFF0u;
    game.Times().lastSecondPass = 0xFFFFFC00u;
    game.Times().lastScript = 0xFFFFFFFFu;
    game.Step();
    EXPECT_EQ(world.Count("towns"), 0);
    EXPECT_EQ(world.Count("production"), 0);
    EXPECT_EQ(world.Count("deadlocks"), 0);
    // Waiting also means leaving the timestamps alone; they are not pulled back to the clock.
    EXPECT_EQ(game.Times().lastTownUpdate, 0xFFFFFF00u);
    EXPECT_EQ(game.Times().lastScript, 0xFFFFFFFFu);
}

TEST_F(GameLoop, APausedClockStopsTheCompaniesButNotTheCalendar) {
    // The time has to pass before the speed drops to 0. Those 300 units still become calendar
    // ticks in Step, at 100 a tick, which gives the 3 below.
    Clock().Advance(300);
    Clock().SetSpeed(0.0f);
    game.Step();
    EXPECT_EQ(world.Count("players"), 0);
    EXPECT_EQ(Clock().GetTickCount(), 3u);
}

TEST_F(GameLoop, AYearsEndRunsTheMonthChangeBeforeTheTickAndTheYearAfter) {
    // One tick short of the year's end, so the next 100 units complete the year 1850.
    Clock().SetTickCount(kCalendarTicksPerYear - 1);
    Clock().Advance(100);
    game.Step();
    auto month = std::find(world.calls.begin(), world.calls.end(), "month");
    auto year = std::find(world.calls.begin(), world.calls.end(), "year");
    // Both calls must be found before they are compared: a missing "year" would be the end
    // iterator, and any month found would count as earlier than that.
    ASSERT_NE(month, world.calls.end());
    ASSERT_NE(year, world.calls.end());
    EXPECT_LT(month, year);
    EXPECT_EQ(Clock().GetCurrentYear(), 1851u);
}

TEST_F(GameLoop, TheDailyStepRunsOnceForEveryDayOfTheYear) {
    struct Case {
        uint64_t firstTick;
        int days;
    } cases[] = {{0, 365}, {2 * kCalendarTicksPerYear, 366}};
    for (const Case& c : cases) {
        world.calls.clear();
        Clock().SetTickCount(c.firstTick);
        for (uint64_t i = 0; i < kCalendarTicksPerYear; ++i) {
            // Exactly one calendar tick for each step, so no step can jump over a day.
            Clock().Advance(100);
            game.Step();
        }
        EXPECT_EQ(world.Count("day"), c.days) << "from tick " << c.firstTick;
    }
}

TEST_F(GameLoop, CommandsPostedDuringAFrameRunAtTheNextUpdate) {
    game.Post(DemolishStationCommand(1));
    // Post only queues the command. The cast is valid because StartGame leaves the game with a
    // local session.
    EXPECT_EQ(static_cast<LocalSession&>(game.Session()).QueuedMessages(), 1u);
    Clock().Advance(25);
    game.Step();
    EXPECT_EQ(static_cast<LocalSession&>(game.Session()).QueuedMessages(), 0u);
}

TEST_F(GameLoop, AStoppedSessionRunsNoTickButStillExecutesCommands) {
    game.Session().StopSession();
    game.Post(DemolishStationCommand(1));
    // 500 units would be five calendar ticks in a running session; here the calendar stays at 0
    // while the queue is still emptied.
    Clock().Advance(500);
    game.Step();
    EXPECT_EQ(world.Count("vehicles"), 0);
    EXPECT_EQ(Clock().GetTickCount(), 0u);
    EXPECT_EQ(static_cast<LocalSession&>(game.Session()).QueuedMessages(), 0u);
}

// The world counts a change for each tick that finds the game time moved
// and for each command; a paused game's ticks, whose time stands, count
// none.
TEST_F(GameLoop, TimedTicksAndCommandsCountAsChangesOfTheWorld) {
    // Changes are compared with this starting value, as the count need not be 0 after the start.
    const uint64_t start = game.GetWorld().changes;
    Clock().Advance(25);
    game.Step();
    EXPECT_EQ(game.GetWorld().changes, start + 1);
    Clock().SetSpeed(0.0f);
    for (int frame = 0; frame < 3; ++frame) {
        Clock().Advance(25);
        game.Step();
    }
    // One timed tick and three paused ones: moving objects are still updated while paused, but the
    // change count stands.
    EXPECT_EQ(world.Count("vehicles"), 4);
    EXPECT_EQ(game.GetWorld().changes, start + 1);
    game.Post(DemolishStationCommand(1));
    // The clock has not moved since the last step, so the one new change can only come from the
    // command.
    game.Step();
    EXPECT_EQ(game.GetWorld().changes, start + 2);
}

TEST_F(GameLoop, ADecidedMissionAddsItsNewsOnce) {
    // The goal goes in open, and a single step both decides it and sends the news.
    ASSERT_TRUE(game.Goals().Add({GoalState::Open, GoalKind::Deadline, 1900}));
    Clock().Advance(200);
    game.Step();
    EXPECT_TRUE(game.Goals().Decided());
    EXPECT_EQ(world.Count("news 6"), 1);
}

TEST_F(GameLoop, NewGameIsAnEmpty256MapWithAFreshClock) {
    Clock().Advance(5000);
    game.Step();
    // StartGame does nothing to a game already started, so the flag has to be cleared for the
    // second start to take effect. The end of this test shows the other case, where seed 9 is
    // ignored and the state stays 7.
    game.SetStarted(false);
    StartGame(game, 7);
    EXPECT_TRUE(game.IsStarted());
    EXPECT_EQ(game.MapWidth(), 256u);
    EXPECT_EQ(game.MapHeight(), 256u);
    EXPECT_EQ(game.Clock().GetTime(), 0u);
    EXPECT_EQ(game.Random().State(), 7u);
    EXPECT_FALSE(game.Session().IsNetworkGame());
    // A second start while the game runs changes nothing.
    StartGame(game, 9);
    EXPECT_EQ(game.Random().State(), 7u);
}

TEST(GameTexts, AreReadFromTheDataFolder) {
    GameLogCapture quiet;
    EXPECT_TRUE(LoadGameTexts("gamedata", true));
    EXPECT_FALSE(LoadGameTexts("tests/no-such-folder", false));
}

// A region's database is read with the installation's interface texts; a
// database or texts that cannot be read refuse the region, with a reason
// that names the file refused. Only a refused database is damaged data.
// The reason is the result's alone: the load writes no log line of it.
TEST(GameTexts, ARegionsDatabaseIsReadWithTheInterfaceTexts) {
    GameLogCapture captured;
    const struct {
        const char* base;
        const char* database;
        bool read;
        bool damaged;
        const char* named;
    } cases[] = {
        {"gamedata", "gamedata/config/MDConfig.gen", true, false, ""},
        {"gamedata", "tests/no-such-region.gen", false, true, "tests/no-such-region.gen"},
        {"tests/no-such-folder", "gamedata/config/MDConfig.gen", false, false,
         "tests/no-such-folder/config/ingame.txt"},
    };
    for (const auto& c : cases) {
        const GameDataResult result = LoadRegionTexts(c.base, c.database, true);
        EXPECT_EQ(result.Ok(), c.read) << c.database;
        EXPECT_EQ(result.DataDamaged(), c.damaged) << c.database;
        EXPECT_NE(result.Reason().find(c.named), std::string::npos) << result.Reason();
        // The call to front() is reached only if the check fails, when there is at least one line,
        // because gtest evaluates the streamed text on failure alone.
        EXPECT_TRUE(captured.lines.empty()) << captured.lines.front();
        // A caller whose log says it gets the reason there, once.
        const GameDataResult logged = LoggedRefusal(LoadRegionTexts(c.base, c.database, true));
        // LoggedRefusal writes the reason for a refusal and nothing for a success, and hands the
        // result on unchanged.
        EXPECT_EQ(captured.lines,
                  c.read ? std::vector<std::string>{} : std::vector<std::string>{result.Reason()});
        EXPECT_EQ(logged.Reason(), result.Reason());
        // The next row checks that its own load logs nothing, so the reason logged here must go
        // first.
        captured.lines.clear();
    }
    // The texts are shared by the process and the last load above was refused, so a good load
    // leaves them in place for later tests.
    EXPECT_TRUE(LoadGameTexts("gamedata", true));
}

} // namespace

// Each game holds its own world current while it lives; the latest made is
// current, and games may end in any order.
TEST(GameWorlds, TheLatestLivingGamesWorldIsCurrent) {
    // Whatever was current before any game of this test; it must be current again once both have
    // ended.
    World* before = &CurrentWorld();
    auto first = std::make_unique<Game>();
    auto second = std::make_unique<Game>();
    EXPECT_EQ(&CurrentWorld(), &second->GetWorld());
    // Ending the older game must not disturb the newer one, whose world is current.
    first.reset();
    EXPECT_EQ(&CurrentWorld(), &second->GetWorld());
    first = std::make_unique<Game>();
    EXPECT_EQ(&CurrentWorld(), &first->GetWorld());
    // Now the current game ends, and the latest one still living takes over, although it was made
    // earlier.
    first.reset();
    EXPECT_EQ(&CurrentWorld(), &second->GetWorld());
    second.reset();
    EXPECT_EQ(&CurrentWorld(), before);
}
