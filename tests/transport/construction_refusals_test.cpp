// The construction commands' refusals as their issuer hears them: each
// names its reason, books nothing and leaves the saved world as it was.
#include "data/generated/terrain_tables.h"
#include "game/game_builder.h"
#include "gameloop/building_commands.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/route_commands.h"
#include "gameloop/saved_game.h"
#include "gameloop/station_commands.h"
#include "gameloop/station_upgrade_commands.h"
#include "platform/clock.h"
#include "tests/gameloop/saved_game_checks.h"
#include "tests/shipped_layouts.h"
#include "tests/transport/transport_game.h"
#include "transport/route_command_handlers.h"
#include "transport/signal_commands.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "world/headquarter.h"
#include "world/headquarter_registry.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Posts construction commands to a running game and compares the outcome its listener receives
// with the company's money and the world. Run ties the parts together: it clears heard_, drains
// the command queue so that the listener fills heard_ again, and returns the result. The refusal
// test walks a table of cases, resetting objects, headquarters and money before a case's
// preparation, and measures from after that preparation. The cost test is one sequence in which
// the station preview, the station and its demolition build on the state left by the step before.
// Map objects, headquarters and players are reached through free functions, not through game_, so
// the fixture clears them itself.
constexpr int64_t kRefusalMoney = 100000000;
// A track row of the shipped route builder table.
constexpr uint16_t kRefusalTrackRow = 9;

// A started game on a 64 x 64 map of land with the shipped data and every
// construction command installed; player 0 issues the commands and hears
// their outcomes.
class ConstructionRefusalTest : public ::testing::Test {
public:
    // GoogleTest calls this once before the suite's first test, so the tests share one load of the
    // data.
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedGameData()); }

    // The game is started before the map is cleared and the money set, so the test's own land and
    // balance are what remain. A null player 0 ends the set-up here, and GoogleTest then skips the
    // test body, which dereferences that player.
    void SetUp() override {
        StartTransportGame(game_);
        ResetHeadquarters();
        ClearMapToLand(64);
        ASSERT_NE(GetPlayer(0), nullptr);
        SetMoney(kRefusalMoney);
        // The lambda holds this and overwrites heard_, so if several outcomes arrive during one
        // drain the last one stands.
        game_.SetOutcomeListener(
            [this](const GameCommand&, const CommandOutcome& outcome) { heard_ = outcome; });
    }
    // The listener goes first because it points into this fixture; after that nothing done here
    // can write to heard_. Objects and headquarters are removed so that the next test does not
    // meet them.
    void TearDown() override {
        game_.SetOutcomeListener({});
        DeleteAllMapObjects();
        ResetHeadquarters();
    }

    // Static so that the broke preparation can call it without a fixture object.
    static void SetMoney(int64_t money) { SetCompanyMoney(0, money); }
    // Posts the command and executes it; the outcome that the issuer heard.
    CommandOutcome Run(const GameCommand& command) {
        // Without the reset, a command that reports nothing would return the outcome of the
        // command before it.
        heard_.reset();
        EXPECT_TRUE(game_.Post(command));
        game_.DrainCommands();
        // EXPECT is used because the ASSERT macros cannot leave a function that returns a value. A
        // missing outcome is recorded as a failure here, and the default outcome below lets the
        // caller go on.
        EXPECT_TRUE(heard_.has_value()) << command.Name();
        return heard_.value_or(CommandOutcome{});
    }

    Game game_;
    std::optional<CommandOutcome> heard_;
};

TEST_F(ConstructionRefusalTest, EachRefusalNamesItsReasonAndChangesNothing) {
    // A null before means the case needs no preparation. A null command marks the headquarters
    // part case, whose command is made in the loop.
    struct Case {
        const char* name;
        std::function<void(ConstructionRefusalTest&)> before;
        std::shared_ptr<GameCommand> command;
        const char* reason;
    };
    // The returned lambda holds its own shared pointer, so the command lives as long as the case.
    // A preparation that is itself refused fails the test, since the refusal after it would then
    // prove little.
    auto build = [](std::shared_ptr<GameCommand> command) {
        return [command](ConstructionRefusalTest& test) { EXPECT_TRUE(test.Run(*command).accepted); };
    };
    auto broke = [](ConstructionRefusalTest&) { SetMoney(0); };
    const auto station = std::make_shared<BuildStationCommand>(20, 20, 0, 0, 0, 0);
    const auto headquarters = std::make_shared<BuildHeadquarterCommand>(10, 10);
    // The arguments steer a command to one reason on the 64 x 64 map: (5, 5) and (10, 10) lie on
    // it, so a signal or water tower there fails for want of track, while x = 999 or 70000 is off
    // the map.
    const Case cases[] = {
        // Buildings.
        {"factory off the map", nullptr, std::make_shared<BuildFactoryCommand>(99999, 99999, 1, 0, 0),
         "does not fit at (99999, 99999)"},
        {"link of a missing building", nullptr, std::make_shared<SetBuildingLinkCommand>(99999, 1, 2),
         "has no building 99999"},
        {"storage hall of no type", nullptr, std::make_shared<BuildStorageHallCommand>(10, 10, 99999),
         "may not build storage type 99999"},
        {"water tower away from track", nullptr, std::make_shared<BuildWaterTowerCommand>(10, 10, 0, 0),
         "no room for a water tower"},
        {"water tower preview away from track", nullptr,
         std::make_shared<BuildWaterTowerCommand>(10, 10, 1, 0), "no room for a water tower"},
        {"demolish a missing water tower", nullptr, std::make_shared<DemolishWaterTowerCommand>(10, 10),
         "has no water tower at (10, 10)"},
        {"demolish a missing storage hall", nullptr, std::make_shared<DemolishStorageHallCommand>(10, 10),
         "has no storage hall at (10, 10)"},
        {"second headquarters", build(headquarters), headquarters, "has headquarters already"},
        {"headquarters without money", broke, headquarters, "not enough money"},
        {"upgrade without headquarters", nullptr, std::make_shared<UpdateStationCommand>(1),
         "has no headquarters"},
        {"part bought already", build(headquarters), nullptr, "have part 2 already"},
        {"decoration off the map", nullptr, std::make_shared<PlaceDecorationCommand>(70000, 5, 1, 0, 0),
         "off the map"},
        {"remove a missing decoration", nullptr, std::make_shared<RemoveDecorationCommand>(10, 10),
         "has no decoration at (10, 10)"},
        // Stations.
        {"station of no kind", nullptr, std::make_shared<BuildStationCommand>(20, 20, 0, 99999, 0, 0),
         "no station kind 99999"},
        {"station on a station", build(station), station, "no room for station kind 0 at (20, 20)"},
        {"station without money", broke, std::make_shared<BuildStationCommand>(40, 40, 0, 0, 0, 0),
         "not enough money"},
        {"demolish a missing station", nullptr, std::make_shared<DemolishStationCommand>(99999),
         "there is no station 99999"},
        {"extend a missing station", nullptr, std::make_shared<BuildStationExtentionCommand>(99999, 1),
         "there is no station 99999"},
        {"upgrade a missing station", nullptr, std::make_shared<StationUpgradeCommand>(99999, 4, 0, 0),
         "no station 99999"},
        {"restyle a missing station", nullptr, std::make_shared<StationRestyleCommand>(99999, 1),
         "no station 99999"},
        // Ways, signals and special track.
        {"way off the map", nullptr,
         std::make_shared<TrackRouteCommand>(-2, 5, 300, -1, kRefusalTrackRow, 0, 0), "leaves the map"},
        {"way of no type", nullptr, std::make_shared<TrackRouteCommand>(5, 5, 10, 5, 9999, 0, 0),
         "lays no road or track"},
        {"remove where nothing stands", nullptr,
         std::make_shared<RemoveRouteCommand>(5, 5, 10, 5, kRefusalTrackRow, 0),
         "nothing of the player's to remove"},
        {"signal preview without track", nullptr, std::make_shared<SignalCommand>(5, 5, 1, 0, 0),
         "no signal of kind 0 fits at (5, 5)"},
        {"signal commit without preview", nullptr, std::make_shared<SignalCommand>(5, 5, 0, 0, 0),
         "no signal to commit at (5, 5)"},
        {"signal off the map", nullptr, std::make_shared<SignalCommand>(999, 5, 1, 0, 0), "off the map"},
        {"remove a missing signal", nullptr, std::make_shared<RemoveSignalCommand>(5, 5),
         "no signal at (5, 5)"},
        {"special track of no type", nullptr,
         std::make_shared<BuildSpecialTrackCommand>(5, 5, 0, 0, 99999, 0), "no route type 99999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one game, so what an earlier one built must go first: a headquarters left by
        // "second headquarters" would change the reason heard by "headquarters without money".
        DeleteAllMapObjects();
        ResetHeadquarters();
        SetMoney(kRefusalMoney);
        // Runs after the money is refilled; the other way round, the zero balance set by broke
        // would be lost.
        if (c.before)
            c.before(*this);
        // A part of the headquarters bought already (needs their id).
        std::shared_ptr<GameCommand> command = c.command;
        // Here part 2 is bought once and must be accepted; the same purchase is then the command
        // under test.
        if (!command) {
            ASSERT_TRUE(Run(UpdateStationCommand(2)).accepted);
            command = std::make_shared<UpdateStationCommand>(2);
        }
        // Both readings come after the preparation, so a headquarters or station it built and paid
        // for does not count as a change made by the refusal.
        const std::vector<uint8_t> before = SavedGameBytes(game_);
        const int64_t money = GetPlayer(0)->GetMoney();
        const CommandOutcome outcome = Run(*command);
        EXPECT_FALSE(outcome.accepted);
        // The expected text need only occur somewhere in the reason; the full reason is printed on
        // a failure.
        EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
        EXPECT_EQ(outcome.cost, 0);
        EXPECT_EQ(GetPlayer(0)->GetMoney(), money);
        EXPECT_EQ(SavedGameBytes(game_), before);
    }
}

// What an accepted command booked is what left the issuer's money, a
// preview books nothing, and a demolition's cost counts as spent.
TEST_F(ConstructionRefusalTest, AcceptedCommandsReportTheCostTheyBooked) {
    CommandOutcome outcome = Run(BuildHeadquarterCommand(10, 10));
    EXPECT_TRUE(outcome.accepted);
    EXPECT_TRUE(outcome.reason.empty());
    EXPECT_EQ(outcome.cost, GetHeadquarterPrice(0));
    // This is the first purchase since SetUp, so the starting balance serves as the balance before
    // it.
    EXPECT_EQ(kRefusalMoney - GetPlayer(0)->GetMoney(), outcome.cost);

    outcome = Run(BuildStationCommand(20, 20, 0, 0, 1, 0));
    EXPECT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.cost, 0) << "a preview books nothing";
    // Read after the preview, so the difference below belongs to the real station alone. The same
    // tile is used for both, which also shows that the preview does not block the build.
    const int64_t money = GetPlayer(0)->GetMoney();
    outcome = Run(BuildStationCommand(20, 20, 0, 0, 0, 0));
    EXPECT_TRUE(outcome.accepted);
    EXPECT_GT(outcome.cost, 0);
    EXPECT_EQ(money - GetPlayer(0)->GetMoney(), outcome.cost);
    // Exactly one station means the preview left none behind, and it guards the index 0 used
    // below.
    ASSERT_EQ(AllStations().size(), 1u);
    const int64_t built = GetPlayer(0)->GetMoney();
    outcome = Run(DemolishStationCommand(AllStations()[0]->GetId()));
    EXPECT_TRUE(outcome.accepted);
    // Balance before minus balance after: going from 1000 to 950 would need a reported cost of 50,
    // so money spent is a positive cost.
    EXPECT_EQ(built - GetPlayer(0)->GetMoney(), outcome.cost);
}

} // namespace
