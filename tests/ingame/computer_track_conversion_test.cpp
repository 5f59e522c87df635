// Converting a line's track for an engine that needs an overhead line: the
// undo stack's planned conversion (never laid, so taking it back or saving
// around it leaves the company's track alone, and only its commit builds),
// and a computer company that renews a rail line with an electric engine,
// converting the line first when it can and may, keeping its old engine
// when it cannot.
#include "ai/ai_player.h"
#include "ai/track_conversion.h"
#include "data/generated/tables.h"
#include "economy/new_world.h"
#include "game/construction_undo.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/route_commands.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "tests/ai/computer_game.h"
#include "tests/ai/station_site.h"
#include "tests/gameloop/saved_game_checks.h"
#include "transport/build_route_planner.h"
#include "transport/construction_rules.h"
#include "transport/path_costs.h"
#include "transport/route_construction.h"
#include "transport/route_search.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "transport/waypoint_list.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/bridge_span.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kHalt = 3;
constexpr uint8_t kTimberTrack = 1, kElectrified = 3, kRoad = 8;
constexpr uint32_t kExpressSteam = 9, kElectricEngine = 12;

class TrackConversion : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartComputerGame(game_, 1, 5));
        // The electric engine is on sale from 1920, the overhead line from
        // 1915: a line opened in 1925 runs a steam engine.
        GetGameClock()->SetYear(1925);
        ai_ = dynamic_cast<AIPlayer*>(CreateAIPlayer(-1, 1));
        ASSERT_NE(ai_, nullptr);
        slot_ = uint8_t(GetPlayerIndex(ai_));
        AIPlayerTable::GetOrCreateRow(int32_t(ai_->GetAIRow()))->MaxLengthOfWay = 1000;
        // The game's assembly lets its companies convert track.
        ASSERT_TRUE(TrackConversionForComputers(game_.GetWorld()));
    }
    void TearDown() override {
        ResetWorld(game_);
        InstallPath() = ".";
    }

    bool FindSite(uint32_t x0, uint32_t y0, AIStationPlan& plan) {
        return FindStationSite(x0, y0, kHalt, int32_t(slot_), false, plan);
    }
    // The corner of a stretch of open land 34 by 12 tiles.
    bool FindOpenLand(uint32_t& x0, uint32_t& y0) {
        const WorldMap& map = GetWorldMap();
        constexpr uint32_t kW = 34, kH = 12;
        for (uint32_t y = 2; y + kH < map.GetHeight(); ++y)
            for (uint32_t x = 2; x + kW < map.GetWidth(); ++x) {
                bool open = true;
                for (uint32_t dy = 0; dy < kH && open; ++dy)
                    for (uint32_t dx = 0; dx < kW && open; ++dx)
                        open = IsFreeGround(x + dx, y + dy);
                if (open) {
                    x0 = x;
                    y0 = y;
                    return true;
                }
            }
        return false;
    }
    void Play(uint32_t frames) {
        for (uint32_t i = 0; i < frames; ++i) {
            AIPlayer::SetTurn(game_.GetWorld(), slot_);
            game_.AdvanceFrame(25);
            game_.Step();
        }
    }
    bool PlayUntil(const std::function<bool()>& done, uint32_t frames) {
        for (uint32_t i = 0; i < frames && !done(); ++i)
            Play(1);
        return done();
    }
    // The company's track laid by its workers, finished.
    void LayTrack(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
        ComputerRouteCommand route{x0, y0, x1, y1, kTimberTrack, 29};
        route.SetPlayerId(slot_);
        ASSERT_TRUE(game_.Post(route));
        game_.DrainCommands();
        ASSERT_TRUE(PlayUntil([&] { return !IsConstructionPending(slot_, kTimberTrack); }, 20000));
    }
    WaypointList TrackRoute(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, int32_t engineClass = 5) {
        WaypointList route;
        const RouteVehicle engine{engineClass, 0, 0};
        SearchRouteByMode(kModeTrack, x0, y0, x1, y1, &route, &engine, slot_, 0, nullptr, nullptr);
        return route;
    }
    static std::vector<std::pair<uint32_t, uint32_t>> Tiles(const WaypointList& route) {
        std::vector<std::pair<uint32_t, uint32_t>> tiles;
        for (uint32_t i = 0; i + 1 < route.Count(); ++i) {
            uint32_t x = route.Get(i).x, y = route.Get(i).y;
            const uint32_t tx = route.Get(i + 1).x, ty = route.Get(i + 1).y;
            while (x != tx || y != ty) {
                tiles.emplace_back(x, y);
                x = x < tx ? x + 1 : x > tx ? x - 1 : x;
                y = y < ty ? y + 1 : y > ty ? y - 1 : y;
            }
        }
        if (route.Count() > 0)
            tiles.emplace_back(route.Get(route.Count() - 1).x, route.Get(route.Count() - 1).y);
        return tiles;
    }
    static bool AllOfRow(const std::vector<std::pair<uint32_t, uint32_t>>& tiles, uint32_t row) {
        return std::all_of(tiles.begin(), tiles.end(), [&](const auto& t) {
            return GetWorldMap().GetRouteTypeAt(1, t.first, t.second) == row;
        });
    }
    static uint32_t CountRow(uint32_t row) {
        const WorldMap& map = GetWorldMap();
        uint32_t n = 0;
        for (uint32_t y = 0; y < map.GetHeight(); ++y)
            for (uint32_t x = 0; x < map.GetWidth(); ++x)
                n += map.GetTrackDirections(x, y) != 0 && map.GetRouteTypeAt(1, x, y) == row ? 1 : 0;
        return n;
    }
    Vehicle* OwnVehicle(uint32_t type) const {
        for (Vehicle* v : AllVehicles())
            if (v->GetOwner() == int32_t(slot_) && uint32_t(v->GetTypeIndex()) == type && v->GetSchedule())
                return v;
        return nullptr;
    }

    Game game_;
    AIPlayer* ai_ = nullptr;
    uint8_t slot_ = 0;
};

// An L of the company's timber track on open land, with a curve piece at
// its bend, converted on a stack whose commands are written down and then
// handed to the game.
TEST_F(TrackConversion, APlannedConversionIsBuiltOnlyByItsCommit) {
    uint32_t x0 = 0, y0 = 0;
    ASSERT_TRUE(FindOpenLand(x0, y0));
    const uint32_t ax = x0 + 2, ay = y0 + 2, bx = x0 + 20, by = y0 + 9;
    ai_->Pay(10000000 - ai_->GetMoney(), 0, 0);
    LayTrack(int16_t(ax), int16_t(ay), int16_t(bx), int16_t(by));
    const WaypointList route = TrackRoute(ax, ay, bx, by);
    ASSERT_GE(route.Count(), 3u);
    const auto tiles = Tiles(route);
    ASSERT_TRUE(AllOfRow(tiles, kTimberTrack));

    std::vector<std::pair<uint16_t, uint8_t>> posted;
    ConstructionUndo stack;
    stack.SetPlayerId(slot_);
    stack.SetPoster([&](const GameCommand& command) {
        posted.emplace_back(command.GetTypeId(), command.GetPlayerId());
        game_.Post(command);
    });
    ASSERT_TRUE(stack.AddTrackConversion(route, kElectrified));
    ASSERT_FALSE(stack.IsEmpty());
    bool piece = false;
    for (const ConstructionSlots& r : stack.Records()) {
        EXPECT_EQ(r.byteB, kElectrified);
        EXPECT_EQ(r.laid, 0);
        piece = piece || r.kind == ConstructionKind::SpecialTrack;
    }
    EXPECT_TRUE(piece) << "the curve piece at the bend is converted too";
    // Taken back, or saved around: nothing of it was ever built, so nothing
    // is posted and the company's track stays as it was.
    const size_t count = stack.Count();
    stack.RevertForSave();
    stack.ReapplyAll();
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(stack.Count(), count);
    stack.UndoAll();
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(stack.IsEmpty());
    game_.DrainCommands();
    EXPECT_TRUE(AllOfRow(tiles, kTimberTrack));

    // Committed: the stretches and the piece, oldest first, then the route
    // cache refresh, all under the company's id; it pays the stack's total.
    ASSERT_TRUE(stack.AddTrackConversion(route, kElectrified));
    const int64_t total = int64_t(stack.PendingCost());
    const int64_t before = ai_->GetMoney();
    stack.CommitAll();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back().first, 34);
    for (const auto& [type, player] : posted) {
        EXPECT_TRUE(type == 7 || type == 32 || type == 34) << type;
        EXPECT_EQ(player, slot_);
    }
    game_.DrainCommands();
    EXPECT_EQ(ai_->GetMoney(), before - total);
    ASSERT_TRUE(PlayUntil([&] { return !IsConstructionPending(slot_, kElectrified); }, 20000));
    EXPECT_TRUE(AllOfRow(tiles, kElectrified));
    // An electric engine now finds its way; converting again adds nothing.
    EXPECT_GE(TrackRoute(ax, ay, bx, by, 7).Count(), 2u);
    EXPECT_TRUE(stack.AddTrackConversion(route, kElectrified));
    EXPECT_TRUE(stack.IsEmpty());
}

// A straight line of the company's through a tunnel it bored with the
// plain tunnel row: converted, the tunnel is bored anew with the tunnel row
// of the electrified way, and an electric engine may take every tile of the
// line that a steam engine takes.
TEST_F(TrackConversion, ALineThroughATunnelIsConvertedWithItsTunnel) {
    constexpr uint8_t kTrackTunnel = 13;
    uint32_t x0 = 0, y0 = 0;
    ASSERT_TRUE(FindOpenLand(x0, y0));
    const uint32_t y = y0 + 4, ax = x0 + 2, bx = x0 + 26;
    ai_->Pay(10000000 - ai_->GetMoney(), 0, 0);
    TrackRouteCommand tunnel{int16_t(ax + 6), int16_t(y), int16_t(ax + 18), int16_t(y), kTrackTunnel, 0, 0};
    tunnel.SetPlayerId(slot_);
    ASSERT_TRUE(game_.Post(tunnel));
    game_.DrainCommands();
    ASSERT_TRUE(PlayUntil([&] { return !IsConstructionPending(slot_, kTrackTunnel); }, 20000));
    LayTrack(int16_t(ax), int16_t(y), int16_t(ax + 6), int16_t(y));
    LayTrack(int16_t(ax + 18), int16_t(y), int16_t(bx), int16_t(y));
    const BridgeSpan* bore = SpanOnTile(ax + 12, y);
    ASSERT_NE(bore, nullptr);
    ASSERT_EQ(RouteBuilderTable::Find(bore->GetRouteType())->OverheadLine, 0);

    // The tiles of the line an engine of the class may step on eastwards.
    auto steps = [&](int32_t engineClass) {
        const RouteVehicle engine{engineClass, 0, 0};
        RouteStepContext context{&engine, slot_};
        std::vector<uint32_t> open;
        for (uint32_t x = ax; x <= bx; ++x)
            if (RouteStepCheck(x, y, 2, 2, &context, kModeTrack) < kRouteCostImpossible)
                open.push_back(x);
        return open;
    };
    const std::vector<uint32_t> steam = steps(5);
    ASSERT_GE(steam.size(), 14u);
    EXPECT_TRUE(steps(7).empty());

    const WaypointList route = TrackRoute(ax, y, bx, y);
    ASSERT_GE(route.Count(), 2u);
    ConstructionUndo stack;
    stack.SetPlayerId(slot_);
    stack.SetPoster([&](const GameCommand& command) { game_.Post(command); });
    // No tunnel row serves the monorail: the line cannot become one.
    constexpr uint8_t kMonorail = 5;
    EXPECT_FALSE(stack.AddTrackConversion(route, kMonorail));
    EXPECT_TRUE(stack.IsEmpty());
    ASSERT_TRUE(stack.AddTrackConversion(route, kElectrified));
    ASSERT_FALSE(stack.IsEmpty());
    stack.CommitAll();
    game_.DrainCommands();
    ASSERT_TRUE(PlayUntil([&] { return !IsConstructionPending(slot_, kElectrified); }, 20000));
    bore = SpanOnTile(ax + 12, y);
    ASSERT_NE(bore, nullptr);
    const RouteBuilderRow* row = RouteBuilderTable::Find(bore->GetRouteType());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->IsBridge, 2);
    EXPECT_NE(row->OverheadLine, 0);
    EXPECT_EQ(steps(7), steam);
    EXPECT_EQ(steps(5), steam);
}

TEST_F(TrackConversion, ARouteThatCannotBeConvertedAddsNothing) {
    uint32_t x0 = 0, y0 = 0;
    ASSERT_TRUE(FindOpenLand(x0, y0));
    const uint32_t y = y0 + 4, ax = x0 + 2, bx = x0 + 14;
    ai_->Pay(10000000 - ai_->GetMoney(), 0, 0);
    LayTrack(int16_t(ax), int16_t(y), int16_t(bx), int16_t(y));
    auto list = [](std::initializer_list<std::pair<uint32_t, uint32_t>> points) {
        WaypointList l;
        for (const auto& [x, py] : points)
            l.Add(x, py);
        return l;
    };
    struct Case {
        const char* what;
        WaypointList route;
        uint8_t row;
        bool converts;
    };
    const Case cases[] = {
        {"a single point", list({{ax, y}}), kElectrified, true},
        {"a leg neither along x nor along y", list({{ax, y}, {ax + 3, y + 3}}), kElectrified, false},
        {"a tile without track", list({{ax + 2, y}, {bx + 4, y}}), kElectrified, false},
        {"a road row", list({{ax + 2, y}, {bx - 2, y}}), kRoad, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConstructionUndo stack;
        stack.SetPlayerId(slot_);
        // A piece already planned stays as it was.
        stack.Push(MakeRouteStretchRecord(1, 1, 4, 1, kTimberTrack, 100));
        EXPECT_EQ(stack.AddTrackConversion(c.route, c.row), c.converts);
        EXPECT_EQ(stack.Count(), 1u);
        EXPECT_EQ(stack.PendingCost(), 100u);
    }
}

// A steam line opened in 1925 and renewed in 1930, when the electric engine
// is on sale and far stronger.
TEST_F(TrackConversion, ACompanyConvertsItsLineForABetterEngineWhenItCanAndMay) {
    struct Case {
        const char* what;
        bool openLand;
        // The company's money beyond what the engine needs.
        int64_t spare;
        // The conversion's commands never reach the game.
        bool lost;
        bool converts;
    };
    const Case cases[] = {
        {"open land, money enough", true, 10000000, false, true},
        {"open land, money for the engine only", true, 1000, false, false},
        {"the line crosses a bridge: it is electrified too", false, 10000000, false, true},
        {"the conversion comes to nothing", true, 10000000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // The steel track comes later here: the company lays timber track,
        // as it chooses again at its fleet review.
        RouteBuilderTable::GetOrCreateRow(2)->StartYear = 3000;
        ai_->ReviewFleet();
        ASSERT_EQ(ai_->GetRailRouteType(), kTimberTrack);
        ai_->Pay(50000000 - ai_->GetMoney(), 0, 0);
        ai_->SetMode(1);
        ai_->SetProduct(4);
        ai_->SetState(AIPlayer::kPlanVehicles);
        ai_->Step();
        ASSERT_EQ(ai_->GetVehicleType(), kExpressSteam);
        AIStationPlan& from = ai_->Plan(1);
        AIStationPlan& to = ai_->Plan(2);
        if (c.openLand) {
            uint32_t x0 = 0, y0 = 0;
            ASSERT_TRUE(FindOpenLand(x0, y0));
            ASSERT_TRUE(FindSite(x0 + 3, y0 + 4, from));
            ASSERT_TRUE(FindSite(x0 + 21, y0 + 4, to));
        } else {
            ASSERT_TRUE(FindSite(40, 60, from));
            ASSERT_TRUE(FindSite(from.x + 20, from.y + 5, to));
        }
        ai_->SetState(AIPlayer::kBuildLine);
        ASSERT_TRUE(PlayUntil([&] { return OwnVehicle(kExpressSteam) && ai_->GetState() == AIPlayer::kIdle; },
                              20000));
        // The line is the only track on the map.
        const uint32_t lineTiles = CountRow(kTimberTrack);
        ASSERT_GT(lineTiles, 0u);
        ASSERT_EQ(CountRow(kElectrified), 0u);

        GetGameClock()->AddTicks(uint32_t(kTicksPerYear) * 5);
        ai_->ReviewFleet();
        ASSERT_EQ(ai_->GetRenewList().size(), 1u);
        const AIPlayerRow* limits = AIPlayerTable::Find(int32_t(ai_->GetAIRow()));
        const int64_t enginePrice =
            int64_t(GetVehiclePrice(int32_t(kElectricEngine), slot_)) * 100 / limits->MaxInvestOfCapital;
        ai_->Pay(enginePrice + c.spare - ai_->GetMoney(), 0, 0);
        if (c.lost) {
            const TrackConversionHook convert = TrackConversionForComputers(game_.GetWorld());
            TrackConversionForComputers(game_.GetWorld()) = [convert](const TrackConversionRequest& request) {
                TrackConversionRequest dropped = request;
                dropped.post = [](const GameCommand&) {};
                return convert(dropped);
            };
        }
        const uint32_t steam = OwnVehicle(kExpressSteam)->GetId();
        const int64_t before = ai_->GetMoney();
        if (c.converts) {
            // Saved while the workers convert the line and the company waits
            // for them to buy the engine, the game goes on exactly as it
            // does without the save.
            ASSERT_TRUE(PlayUntil([&] { return IsConstructionPending(slot_, kElectrified); }, 20000));
            ASSERT_TRUE(PlayUntil([&] { return ai_->GetState() == AIPlayer::kBuyVehicle; }, 100));
            ASSERT_TRUE(IsConstructionPending(slot_, kElectrified));
            std::vector<uint8_t> saved, straight, reloaded;
            ASSERT_TRUE(SaveGameToMemory(game_, saved));
            Play(3000);
            ASSERT_TRUE(SaveGameToMemory(game_, straight));
            ASSERT_TRUE(LoadGameFromMemory(game_, saved));
            Play(3000);
            ASSERT_TRUE(SaveGameToMemory(game_, reloaded));
            EXPECT_EQ(SavedGameHash(straight), SavedGameHash(reloaded));
            ai_ = dynamic_cast<AIPlayer*>(GetPlayer(slot_));
            ASSERT_NE(ai_, nullptr);
        }
        PlayUntil([&] { return OwnVehicle(kElectricEngine) != nullptr; }, 20000);
        Vehicle* electric = OwnVehicle(kElectricEngine);
        ASSERT_EQ(electric != nullptr, c.converts);
        if (!c.converts) {
            // The steam engine runs on, on the line's own track, and is not
            // to be sold.
            EXPECT_NE(OwnVehicle(kExpressSteam), nullptr);
            EXPECT_EQ(CountRow(kTimberTrack), lineTiles);
            EXPECT_EQ(CountRow(kElectrified), 0u);
            const std::vector<uint32_t>& retired = ai_->GetRetiredVehicles();
            EXPECT_EQ(std::find(retired.begin(), retired.end(), steam), retired.end());
            continue;
        }
        // The whole line carries the overhead line, paid for besides the
        // engine, and the electric train runs along it.
        ASSERT_TRUE(PlayUntil([&] { return !IsConstructionPending(slot_, kElectrified); }, 20000));
        EXPECT_EQ(CountRow(kTimberTrack), 0u);
        EXPECT_EQ(CountRow(kElectrified), lineTiles);
        EXPECT_LT(ai_->GetMoney(),
                  before - int64_t(GetVehiclePrice(int32_t(kElectricEngine), slot_)) -
                      int64_t(lineTiles) *
                          (GetRouteConstructionCost(kElectrified) - GetRouteConstructionCost(kTimberTrack)) /
                          2);
        // Its bridges too: they now carry the line.
        std::vector<MapObject*> spans;
        GetMapObjects(spans, kSelectCategory, kCategorySpan, 0, 0);
        EXPECT_EQ(spans.empty(), c.openLand);
        for (MapObject* object : spans) {
            const auto* span = dynamic_cast<const BridgeSpan*>(object);
            ASSERT_NE(span, nullptr);
            const RouteBuilderRow* row = RouteBuilderTable::Find(span->GetRouteType());
            ASSERT_NE(row, nullptr);
            EXPECT_NE(row->OverheadLine, 0) << span->GetRouteType();
        }
        EXPECT_TRUE(PlayUntil([&] { return electric->GetTilesTravelled() > lineTiles; }, 40000));
    }
}

} // namespace
