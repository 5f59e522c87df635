// The game assembled as the program assembles it installs every hook that
// the world and the loop call, whether the game is new, loaded or on a
// generated map: a hook left empty falls back to a quiet default (a one-tile
// decoration, no cost shown, no factory events) without a word; and every
// command has its handler.
#include "data/spray_curves.h"
#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/game_rules.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "gameloop/vehicle_commands.h"
#include "tests/economy/shipped_game.h"
#include "tests/economy/square_world.h"
#include "tests/gameloop/log_capture.h"
#include "view/gimmicks.h"
#include "view/screen_effects.h"
#include "view/spray.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/player.h"
#include "world/special_events.h"
#include "world/static_object_services.h"
#include "world/world.h"
#include "world/world_services.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The names of the hooks the world and the loop call that are empty.
std::vector<std::string> EmptyHooks(const World& world) {
    const WorldServices& s = world.services;
    const StaticObjectServices& st = world.staticServices;
    const SpecialEvents::Hooks& e = world.specialEventHooks;
    const std::pair<const char*, bool> hooks[] = {
        {"isNetworkGame", bool(s.isNetworkGame)},
        {"dateStepTime", bool(s.dateStepTime)},
        {"postPlaceDecoration", bool(s.postPlaceDecoration)},
        {"vehicleBrokeDown", bool(s.vehicleBrokeDown)},
        {"vehicleOnTile", bool(s.vehicleOnTile)},
        {"stationAtTile", bool(s.stationAtTile)},
        {"stationConnectionMask", bool(s.stationConnectionMask)},
        {"stationLayoutArea", bool(s.stationLayoutArea)},
        {"factoryPreviewSize", bool(s.factoryPreviewSize)},
        {"hallPreviewSize", bool(s.hallPreviewSize)},
        {"cityCount", bool(s.cityCount)},
        {"cityCentre", bool(s.cityCentre)},
        {"townFactoryOfHouse", bool(s.townFactoryOfHouse)},
        {"decorationSize", bool(s.decorationSize)},
        {"invalidateMiniMapRect", bool(s.invalidateMiniMapRect)},
        {"queueCatchmentMarker", bool(s.queueCatchmentMarker)},
        {"showAmountAtTile", bool(st.showAmountAtTile)},
        {"requestObjectRedraw", bool(st.requestObjectRedraw)},
        {"offerSoundSource", bool(st.offerSoundSource)},
        {"queueOverlayImage", bool(st.queueOverlayImage)},
        {"demolitionEffect", bool(st.demolitionEffect)},
        {"specialBuildingCount", bool(st.specialBuildingCount)},
        {"townLinkedObject", bool(st.townLinkedObject)},
        {"hasFrameFile", bool(st.hasFrameFile)},
        {"frameFileCount", bool(st.frameFileCount)},
        {"pieceExtent", bool(st.pieceExtent)},
        {"resetFactoryEvents", bool(e.resetFactoryEvents)},
        {"factoryEventsDaily", bool(e.factoryEventsDaily)},
        {"announce", bool(e.announce)},
    };
    std::vector<std::string> empty;
    for (const auto& [name, set] : hooks)
        if (!set)
            empty.push_back(name);
    return empty;
}

// The names of the command handlers that are empty: their commands would be
// refused as unavailable.
std::vector<std::string> EmptyHandlers(const CommandHandlers& h) {
    const std::pair<const char*, bool> handlers[] = {
        {"trackRoute", h.route.trackRoute != nullptr},
        {"removeRoute", h.route.removeRoute != nullptr},
        {"computerRoute", h.route.computerRoute != nullptr},
        {"queryComputerRoute", h.route.queryComputerRoute != nullptr},
        {"specialTrack", h.route.specialTrack != nullptr},
        {"signal", h.route.signal != nullptr},
        {"removeSignal", h.route.removeSignal != nullptr},
        {"build", h.station.build != nullptr},
        {"demolish", h.station.demolish != nullptr},
        {"extend", h.station.extend != nullptr},
        {"upgrade", h.station.upgrade != nullptr},
        {"restyle", h.station.restyle != nullptr},
        {"queryExtend", h.station.queryExtend != nullptr},
        {"queryUpgrade", h.station.queryUpgrade != nullptr},
        {"queryRestyle", h.station.queryRestyle != nullptr},
        {"buy", h.vehicle.buy != nullptr},
        {"queryBuy", h.vehicle.queryBuy != nullptr},
        {"sell", h.vehicle.sell != nullptr},
        {"setSchedule", h.vehicle.setSchedule != nullptr},
        {"deleteSchedule", h.vehicle.deleteSchedule != nullptr},
        {"buyPlayer", h.vehicle.buyPlayer != nullptr},
        {"queryBuyPlayer", h.vehicle.queryBuyPlayer != nullptr},
        {"replacePlayer", h.vehicle.replacePlayer != nullptr},
        {"companyPurchase", h.companyPurchase != nullptr},
    };
    std::vector<std::string> empty;
    for (const auto& [name, set] : handlers)
        if (!set)
            empty.push_back(name);
    return empty;
}

class InstalledHooks : public testing::Test {
protected:
    void SetUp() override { savedInstall_ = InstallPath(); }
    void TearDown() override { InstallPath() = savedInstall_; }

    GameLogCapture quiet_;
    std::string savedInstall_;
};

TEST_F(InstalledHooks, EveryHookIsSetInANewALoadedAndAGeneratedGame) {
    Game game;
    ASSERT_TRUE(StartShippedGame(game, GameBuilder().WithView().WithPictures()));
    WorldScope scope(game.GetWorld());
    EXPECT_EQ(EmptyHooks(game.GetWorld()), std::vector<std::string>()) << "new game";
    // Every command of the game is carried out, a station's enlargement too.
    EXPECT_EQ(EmptyHandlers(game.Handlers()), std::vector<std::string>());

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SaveGameToMemory(game, bytes));
    ASSERT_TRUE(LoadGameFromMemory(game, bytes));
    EXPECT_EQ(EmptyHooks(game.GetWorld()), std::vector<std::string>()) << "loaded game";

    ASSERT_TRUE(GenerateNewWorld(game, SquareWorld(64, 3)));
    EXPECT_EQ(EmptyHooks(game.GetWorld()), std::vector<std::string>()) << "generated game";
}

// The rules' hooks are the game's whatever it is built with: the tool, the
// tests and the benchmarks build games without the view or the pictures.
TEST_F(InstalledHooks, EveryBuildHasThePurchaseRuleAndTheDecorationSizes) {
    const struct Case {
        const char* what;
        GameBuilder builder;
    } cases[] = {
        {"headless", GameBuilder()},
        {"through the vehicles", GameBuilder().Through(GameLayer::Vehicles)},
        {"shown", GameBuilder().WithView().WithPictures()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Game> game = c.builder.Build();
        EXPECT_NE(game->Handlers().companyPurchase, nullptr);
        EXPECT_TRUE(game->GetWorld().services.decorationSize);
    }
}

// A game built without the view sells a company once twenty years have
// passed since the start year its rules hold, set by their command and kept
// across a save.
TEST_F(InstalledHooks, AHeadlessGameSellsACompanyTwentyYearsAfterItsStartYear) {
    Game game;
    ASSERT_TRUE(StartShippedGame(game));
    WorldScope scope(game.GetWorld());
    ASSERT_TRUE(AddPlayer(std::make_unique<Player>(1), false));
    UiState rules = RulesOf(game.GetWorld());
    rules.StartYear = 1900;
    ASSERT_TRUE(game.Post(SetGameRulesCommand(rules, kRuleStartYear)));
    game.DrainCommands();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SaveGameToMemory(game, bytes));
    ASSERT_TRUE(LoadGameFromMemory(game, bytes));
    ASSERT_EQ(RulesOf(game.GetWorld()).StartYear, 1900u);
    for (const auto& [year, sold] : {std::pair{1920u, false}, std::pair{1921u, true}}) {
        GetGameClock()->SetYear(year);
        BuyPlayerCommand purchase(0, 1);
        purchase.SetPlayerId(0);
        EXPECT_EQ(purchase.Query(game).accepted, sold) << year;
    }
}

// A shown game's landscape extras take their spawn tiles from the map just
// generated, not from the map the game had before.
TEST_F(InstalledHooks, AGeneratedMapGivesTheExtrasItsOwnTiles) {
    Game game;
    ASSERT_TRUE(StartShippedGame(game, GameBuilder().WithView()));
    WorldScope scope(game.GetWorld());
    NewWorldOptions options;
    options.settings.MapWidth = 96;
    options.settings.MapHeight = 64;
    options.seed = 3;
    ASSERT_TRUE(GenerateNewWorld(game, options));
    const GimmickState& s = GimmicksOf();
    EXPECT_EQ(s.width, 96);
    EXPECT_EQ(s.height, 64);
    const auto blocks = [](const std::vector<BlockPos>& list) {
        std::vector<std::pair<int, int>> out;
        for (const BlockPos& b : list)
            out.emplace_back(b.x, b.y);
        return out;
    };
    const auto landBlocks = blocks(s.landBlocks), waterBlocks = blocks(s.waterBlocks);
    const size_t landEdges = s.landEdges.size(), waterEdges = s.waterEdges.size();
    InitGimmickTileLists();
    EXPECT_EQ(blocks(s.landBlocks), landBlocks);
    EXPECT_EQ(blocks(s.waterBlocks), waterBlocks);
    EXPECT_EQ(s.landEdges.size(), landEdges);
    EXPECT_EQ(s.waterEdges.size(), waterEdges);
    EXPECT_EQ(landBlocks.size() + waterBlocks.size(), size_t(24 * 16));
}

// A running cost booked at a tile (a water tower's month) rises from the
// tile in a shown game.
TEST_F(InstalledHooks, AnAmountBookedAtATileRisesFromItInAShownGame) {
    Game game;
    ASSERT_TRUE(StartShippedGame(game, GameBuilder().WithView()));
    WorldScope scope(game.GetWorld());
    const size_t before = ScreenEffectsOf().effects.size();
    StaticServices().showAmountAtTile(10, 12, -1500);
    // An amount beyond the text's range shows its limit.
    StaticServices().showAmountAtTile(10, 12, -(int64_t(1) << 40));
    EXPECT_EQ(ScreenEffectsOf().effects.size(), before + 2);
}

// In a shown game the spray's curves go to the spray's own store: a curve
// set through the table's column comes back, and the view's curves follow.
TEST_F(InstalledHooks, ASprayCurveSetInAShownGameIsKept) {
    Game game;
    ASSERT_TRUE(StartShippedGame(game, GameBuilder().WithView()));
    WorldScope scope(game.GetWorld());
    ValueTable table;
    table.Resize(3, 2);
    const float points[2][3] = {{0.0f, 0.25f, 2.0f}, {1.0f, 0.75f, 2.0f}};
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t c = 0; c < 3; ++c)
            table.SetCell(c, i, points[i][c]);
    ASSERT_TRUE(SprayCurves::Set(5, SprayCurveId::Position0, table));
    ValueTable back;
    ASSERT_TRUE(SprayCurves::Get(5, SprayCurveId::Position0, &back));
    ASSERT_EQ(back.RowCount(), 2u);
    EXPECT_EQ(back.CellOr(1, 1, -1.0f), 0.75f);
    EXPECT_FLOAT_EQ(SprayKindCurves(5)[0].Evaluate(0.5f), 0.5f);
}

// The factory events take their check in the daily step, once a day, and
// not in the special events' monthly update.
TEST_F(InstalledHooks, FactoryEventsStepDailyNotMonthly) {
    Game game;
    ASSERT_TRUE(StartShippedGame(game));
    WorldScope scope(game.GetWorld());
    World& world = game.GetWorld();
    SpecialEvents::Reset();
    // The last tick of January: the next one starts February, the month in
    // which the first kind of event starts.
    GetGameClock()->SetYear(1900);
    GetGameClock()->AddTicks(749);
    ASSERT_EQ(GetGameClock()->GetNextMonth(), 1u);

    std::function<void()> installed = world.specialEventHooks.factoryEventsDaily;
    ASSERT_TRUE(installed);
    int calls = 0;
    world.specialEventHooks.factoryEventsDaily = [&] {
        ++calls;
        installed();
    };
    game.Hooks().UpdateSpecialEvents();
    EXPECT_EQ(calls, 0);
    const uint32_t before = world.gameRandom.State();
    game.Hooks().UpdateSpecialEventsDaily();
    EXPECT_EQ(calls, 1);
    // The check drew from the game's generator.
    EXPECT_NE(world.gameRandom.State(), before);
}

} // namespace
