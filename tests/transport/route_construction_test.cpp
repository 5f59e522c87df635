#include "transport/route_construction.h"

#include "data/database.h"
#include "data/generated/route_tables.h"
#include "data/generated/terrain_tables.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/route_commands.h"
#include "gameloop/saved_game.h"
#include "gameloop/station_commands.h"
#include "platform/clock.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "tests/files/memory_save.h"
#include "tests/gameloop/saved_game_checks.h"
#include "tests/shipped_layouts.h"
#include "tests/transport/route_network.h"
#include "tests/transport/transport_game.h"
#include "transport/build_route_planner.h"
#include "transport/path_costs.h"
#include "transport/route_command_handlers.h"
#include "transport/route_demolition.h"
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "transport/signal_commands.h"
#include "transport/special_track.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "transport/transport_log.h"
#include "world/bridge_span.h"
#include "world/cell_rows.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t kTimberTrack = 1, kRoad = 8, kTrackBridge = 9, kTrackBridgeRamp = 10, kRoadBridge = 11,
                   kRoadTunnel = 15, kRoadTunnelPortal = 16, kTrackTunnel = 13;
constexpr int64_t kMoney = 100000000;

size_t SpanCount() {
    std::vector<MapObject*> spans;
    GetMapObjects(spans, kSelectCategory, kCategorySpan, 0, 0);
    return spans.size();
}

// A started game on a 64 x 64 map of land with a pond at x 20-23, y 0-41,
// and a town road down column 40; the commands go through the session.
class RouteConstructionTest : public TransportGameTest {
protected:
    void SetUp() override {
        StartOnLand(64, kMoney);
        GetConstructionQueue().Clear();
        WorldMap& map = GetWorldMap();
        for (uint32_t y = 0; y <= 41; ++y)
            for (uint32_t x = 20; x <= 23; ++x)
                map.CellAt(x, y)->SetTerrainIndex(kTransportWater);
        for (uint32_t y = 0; y < 64; ++y)
            map.PlaceTownRoad(40, y, y == 0 ? 4 : y == 63 ? 1 : 5);
        map.ClearRoadNetworkChanged();
        map.ClearTrackNetworkChanged();
    }

    static int64_t Spent() { return kMoney - GetPlayer(0)->GetMoney(); }
    // The shipped station layouts, and one rail station of the company's
    // at (x, y).
    void BuildOneRailStation(int16_t x, int16_t y) {
        ASSERT_TRUE(LoadShippedStationLayouts());
        GetStationHooks() = StationHooks{};
        InstallStations();
        RunAs(0, BuildStationCommand(x, y, 0, 4, 0, 0));
        ASSERT_EQ(AllStations().size(), 1u);
    }
    // Every cell's two words.
    static std::vector<uint64_t> Cells() {
        std::vector<uint64_t> out;
        for (const WorldCell& cell : GetWorldMap().GetGrid())
            out.push_back(uint64_t(cell.word0) << 32 | cell.word1);
        return out;
    }
    // The tiles of row 10 from 10 to 33 that a train of the vehicle type
    // may step on eastwards.
    static std::vector<uint32_t> OpenStepsEastwards(int32_t vehicleType) {
        const RouteVehicle vehicle{vehicleType, 0, 0};
        RouteStepContext context{&vehicle, 0};
        std::vector<uint32_t> open;
        for (uint32_t x = 10; x <= 33; ++x)
            if (RouteStepCheck(x, 10, 2, 2, &context, kModeTrack) < kRouteCostImpossible)
                open.push_back(x);
        return open;
    }
    // Nothing of the company's is left; the town's road (column 40) may
    // have gone where the company's road ran along it and made it its own.
    static void ExpectNothingOfTheCompanyLeft(const std::vector<uint64_t>& before) {
        const WorldMap& map = GetWorldMap();
        const std::vector<uint64_t> now = Cells();
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                if (x == 40 || now[y * 64 + x] == before[y * 64 + x])
                    continue;
                ADD_FAILURE() << "left at (" << x << ", " << y << "): kind " << map.GetCellKind(x, y)
                              << ", sub " << map.GetRouteSubKind(x, y) << ", track "
                              << map.GetTrackDirections(x, y) << " row " << map.GetRouteTypeAt(1, x, y)
                              << ", road " << map.GetRoadDirections(x, y) << " row "
                              << map.GetRouteTypeAt(2, x, y) << ", owned "
                              << map.GetEdgeHeightMatchMask(x, y, 0) << ", marks "
                              << map.GetRouteFlagA(1, x, y) << map.GetRouteFlagB(1, x, y)
                              << map.GetRouteFlagA(2, x, y) << map.GetRouteFlagB(2, x, y);
            }
    }
    // Lets the workers finish every queued step.
    static void FinishConstruction() {
        for (uint32_t t = 1; t < 2000 && !GetConstructionQueue().players.empty(); ++t) {
            StepRouteConstruction(t * 1000);
            bool any = false;
            for (const auto& rows : GetConstructionQueue().players)
                for (const auto& record : rows)
                    any = any || !record.jobs.empty();
            if (!any)
                break;
        }
    }
};

TEST_F(RouteConstructionTest, PlansADetourAroundWaterAndSnapsADragToAnAxis) {
    SetRoutePlannerPlayer(0);
    // Without flag 8 every tile stays on the start's row or column: the
    // pond blocks the straight line and no detour is allowed.
    EXPECT_EQ(PlanRouteToCompletion(10, 20, 30, 20, kRoad, 0), 0);
    // Free of the axis: around the pond's south end, longer than the
    // straight 30 tiles.
    ASSERT_GT(PlanRouteToCompletion(10, 20, 30, 20, kRoad, 8), 0);
    const std::vector<PlannedTile> tiles = PlannedRouteTiles();
    ASSERT_GT(tiles.size(), 31u);
    for (const PlannedTile& tile : tiles)
        EXPECT_FALSE(GetWorldMap().IsWater(tile.x, tile.y)) << tile.x << "," << tile.y;
    // Every piece joins its neighbours along the path.
    for (size_t i = 1; i < tiles.size(); ++i) {
        const int dx = int(tiles[i].x) - int(tiles[i - 1].x), dy = int(tiles[i].y) - int(tiles[i - 1].y);
        const uint8_t towardsPrevious = dx == 1 ? 8 : dx == -1 ? 2 : dy == 1 ? 1 : 4;
        EXPECT_TRUE(tiles[i].mask & towardsPrevious) << i;
    }
    // A drag with both coordinates changed runs along the larger difference.
    ASSERT_GT(PlanRouteToCompletion(2, 50, 12, 53, kRoad, 0), 0);
    EXPECT_EQ(GetBuildRoutePlanner().to, (PathPoint{12, 50}));
    ASSERT_GT(PlanRouteToCompletion(2, 50, 12, 53, kRoad, 8), 0);
    EXPECT_EQ(GetBuildRoutePlanner().to, (PathPoint{12, 53}));
    // Ends off the map, a goal in the water, a bridge row or no row: nothing.
    EXPECT_EQ(PlanRouteToCompletion(-1, 5, 10, 5, kRoad, 0), 0);
    EXPECT_EQ(PlanRouteToCompletion(2, 5, 64, 5, kRoad, 0), 0);
    EXPECT_EQ(PlanRouteToCompletion(2, 5, 21, 5, kRoad, 0), 0);
    EXPECT_EQ(PlanRouteToCompletion(2, 5, 10, 5, kTrackBridge, 0), 0);
    EXPECT_EQ(PlanRouteToCompletion(2, 5, 10, 5, 900, 0), 0);
    EXPECT_FALSE(ValidatePlannedRoute());
}

// A plan cut into the smallest slices of time finds the same path as one
// run to its end: the clock decides only when the answer comes.
TEST_F(RouteConstructionTest, ASlicedPlanFindsTheSamePath) {
    SetRoutePlannerPlayer(0);
    const int64_t whole = PlanRouteToCompletion(5, 30, 35, 2, kTimberTrack, 8);
    ASSERT_GT(whole, 0);
    const std::vector<PlannedTile> expected = PlannedRouteTiles();

    static uint64_t fakeMicros = 0;
    Pathfinder& pathfinder = *GetBuildRoutePlanner().pathfinder;
    pathfinder.SetClock([] { return ++fakeMicros; });
    pathfinder.SetFlags(Pathfinder::kOptionTimeBudget);
    pathfinder.SetTimeBudget(1);
    int64_t cost = PlanRouteWithPathfinder(5, 30, 35, 2, kTimberTrack, 8);
    uint32_t slices = 1;
    while (cost == 0 && pathfinder.GetState() == Pathfinder::kSearching && slices < 1000000) {
        cost = ContinuePlannedRoute();
        ++slices;
    }
    EXPECT_GT(slices, 1u);
    EXPECT_EQ(cost, whole);
    const std::vector<PlannedTile> sliced = PlannedRouteTiles();
    ASSERT_EQ(sliced.size(), expected.size());
    for (size_t i = 0; i < sliced.size(); ++i) {
        EXPECT_EQ(sliced[i].x, expected[i].x);
        EXPECT_EQ(sliced[i].y, expected[i].y);
        EXPECT_EQ(sliced[i].mask, expected[i].mask);
    }
    // A command plans to the end in one go whatever the budget.
    Run(TrackRouteCommand(5, 50, 35, 50, kTimberTrack, 0, 0));
    EXPECT_NE(GetWorldMap().GetTrackDirections(35, 50), 0u);
    pathfinder.SetClock(nullptr);
}

TEST_F(RouteConstructionTest, BuildThenDemolishLeavesTheCellsAsBefore) {
    const std::vector<uint64_t> before = Cells();
    struct Case {
        uint16_t row;
        int16_t x1, y1, x2, y2;
    };
    for (const Case& c : {Case{kRoad, 10, 45, 30, 45}, Case{kTimberTrack, 5, 50, 5, 60},
                          Case{kTimberTrack, 30, 20, 50, 20}}) {
        SCOPED_TRACE(c.row);
        const int64_t spent = Spent();
        Run(TrackRouteCommand(c.x1, c.y1, c.x2, c.y2, c.row, 0, 0));
        EXPECT_GT(Spent(), spent);
        EXPECT_NE(Cells(), before);
        FinishConstruction();
        Run(RemoveRouteCommand(c.x1, c.y1, c.x2, c.y2, c.row, 0));
        EXPECT_EQ(Cells(), before);
    }
    // The town road that the track crossed is the town's as before.
    EXPECT_EQ(GetWorldMap().GetRoadDirections(40, 20), 5u);
}

// The demolition tool's price for an area is what the demolition then
// charges: a piece of way between two tiles of the area is priced once,
// as the demolition takes it once.
TEST_F(RouteConstructionTest, TheDemolitionPriceIsWhatTheDemolitionCharges) {
    struct Case {
        const char* what;
        uint16_t row;
        int16_t x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"one tile in the middle of a track", kTimberTrack, 18, 50, 18, 50},
        {"a stretch in the middle of a track", kTimberTrack, 14, 50, 18, 50},
        {"the end of a track", kTimberTrack, 26, 50, 30, 50},
        {"a whole track", kTimberTrack, 10, 50, 30, 50},
        {"an area across a track", kTimberTrack, 14, 48, 18, 52},
        {"a stretch in the middle of a road", kRoad, 14, 56, 18, 56},
        {"a whole road", kRoad, 10, 56, 30, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t mode = c.row == kRoad ? 2 : 1;
        const int16_t y = c.row == kRoad ? 56 : 50;
        Run(TrackRouteCommand(10, y, 30, y, c.row, 0, 0));
        FinishConstruction();
        const int64_t quoted = DemolishRouteRect(c.x1, c.y1, c.x2, c.y2, mode, 0, true);
        const int64_t spent = Spent();
        Run(RemoveRouteCommand(c.x1, c.y1, c.x2, c.y2, c.row, 0));
        EXPECT_GT(quoted, 0);
        EXPECT_EQ(Spent() - spent, quoted);
        // The rest goes too, for the next case.
        Run(RemoveRouteCommand(10, y, 30, y, c.row, 0));
        EXPECT_EQ(GetWorldMap().GetRouteDirections(mode, 20, uint32_t(y)), 0u);
        EXPECT_EQ(GetWorldMap().GetRouteDirections(mode, 10, uint32_t(y)), 0u);
    }
}

TEST_F(RouteConstructionTest, ARevertedPreviewLeavesTheCellsAsBeforeAndCostsNothing) {
    const std::vector<uint64_t> before = Cells();
    Run(TrackRouteCommand(30, 10, 50, 10, kTimberTrack, 1, 0));
    EXPECT_EQ(Spent(), 0);
    EXPECT_EQ(GetWorldMap().GetTrackDirections(40, 10), 10u);
    EXPECT_TRUE(GetConstructionQueue().pending.empty());
    Run(RemoveRouteCommand(30, 10, 50, 10, kTimberTrack, 1));
    EXPECT_EQ(Cells(), before);
    EXPECT_EQ(Spent(), 0);
    // Another company's revert takes nothing of the player's.
    Run(TrackRouteCommand(30, 12, 38, 12, kTimberTrack, 0, 0));
    RemoveRouteCommand foreign(30, 12, 38, 12, kTimberTrack, 1);
    foreign.SetPlayerId(1);
    if (GetPlayer(1)) {
        Run(foreign);
        EXPECT_EQ(GetWorldMap().GetTrackDirections(34, 12), 10u);
    }
}

TEST_F(RouteConstructionTest, ChargesOnlyWhatWasBuilt) {
    struct Case {
        const char* what;
        TrackRouteCommand command;
        bool charged;
    };
    const Case cases[] = {
        {"to the water", TrackRouteCommand(2, 5, 21, 5, kRoad, 0, 0), false},
        {"with a price, to the water", TrackRouteCommand(2, 5, 21, 5, kRoad, 0, 777), false},
        {"off the map", TrackRouteCommand(2, 5, 300, 5, kRoad, 0, 0), false},
        {"a bridge row", TrackRouteCommand(2, 5, 10, 5, kTrackBridge, 0, 0), false},
        {"free of charge", TrackRouteCommand(2, 7, 10, 7, kRoad, 2, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t spent = Spent();
        Run(c.command);
        EXPECT_EQ(Spent() != spent, c.charged);
    }
    // The given price stands for the planned cost.
    int64_t spent = Spent();
    Run(TrackRouteCommand(2, 9, 10, 9, kRoad, 0, 777));
    EXPECT_EQ(Spent() - spent, 777);
    spent = Spent();
    Run(TrackRouteCommand(2, 11, 10, 11, kRoad, 0, 0));
    EXPECT_EQ(Spent() - spent, 9 * int64_t(GetRouteConstructionCost(kRoad)));
    // A removal that finds nothing of the player's costs nothing.
    spent = Spent();
    Run(RemoveRouteCommand(2, 30, 10, 30, kRoad, 0));
    EXPECT_EQ(Spent(), spent);
}

TEST_F(RouteConstructionTest, TheNetworkChangesWhenTheLastStepIsDone) {
    WorldMap& map = GetWorldMap();
    Run(TrackRouteCommand(5, 50, 5, 60, kTimberTrack, 0, 0));
    EXPECT_FALSE(map.TrackNetworkChanged());
    ASSERT_TRUE(IsConstructionPending(0, kTimberTrack));
    EXPECT_TRUE(RblEntryHasRouteType(0, 1));
    EXPECT_FALSE(RblEntryHasRouteType(0, 2));
    EXPECT_TRUE(map.GetRouteFlagA(1, 5, 55));
    uint32_t t = 0;
    for (; t < 100000 && IsConstructionPending(0, kTimberTrack); t += 100) {
        EXPECT_FALSE(map.TrackNetworkChanged()) << t;
        StepRouteConstruction(t);
    }
    EXPECT_FALSE(IsConstructionPending(0, kTimberTrack));
    EXPECT_TRUE(map.TrackNetworkChanged());
    EXPECT_TRUE(GetConstructionQueue().pending.empty());
    for (uint32_t y = 50; y <= 60; ++y)
        EXPECT_FALSE(map.GetRouteFlagA(1, 5, y)) << y;
}

// The worker's edge cases: a row whose worker has no pace, and a build of
// one job with two steps, whose pending count must reach 0 exactly at its
// last step.
TEST_F(RouteConstructionTest, WorkerPaceAndPendingCounts) {
    RouteConstructionWorkerRow* worker = RouteConstructionWorkerTable::FindMutable(0);
    ASSERT_NE(worker, nullptr);
    const RouteConstructionWorkerRow saved = *worker;
    worker->MSPerFrame = 0;
    uint32_t type = 0, interval = 0, fields = 0;
    ASSERT_TRUE(GetConstructionWorker(kRoad, 0, type, interval, fields));
    EXPECT_EQ(interval, 1u);
    Run(TrackRouteCommand(2, 5, 3, 5, kRoad, 0, 0));
    ConstructionQueue& queue = GetConstructionQueue();
    ASSERT_EQ(queue.pending.size(), 1u);
    EXPECT_EQ(queue.pending.begin()->second.steps, 2u);
    StepRouteConstruction(CurrentGameTimeMs());
    StepRouteConstruction(CurrentGameTimeMs() + 1);
    EXPECT_EQ(queue.pending.size(), 1u);
    EXPECT_EQ(queue.pending.begin()->second.steps, 1u);
    EXPECT_FALSE(GetWorldMap().RoadNetworkChanged());
    StepRouteConstruction(CurrentGameTimeMs() + 3);
    EXPECT_TRUE(queue.pending.empty());
    EXPECT_TRUE(GetWorldMap().RoadNetworkChanged());
    *worker = saved;
}

TEST_F(RouteConstructionTest, SaveMidConstructionLoadFinishAndDemolish) {
    const std::vector<uint64_t> before = Cells();
    Run(TrackRouteCommand(10, 50, 30, 50, kRoad, 0, 0));
    Run(TrackRouteCommand(50, 30, 60, 30, kTimberTrack, 0, 0));
    Run(TrackRouteCommand(28, 10, 15, 10, kTrackBridge, 0, 0));
    const uint32_t start = CurrentGameTimeMs();
    // Some steps of each build done, not all.
    for (uint32_t t = start; t < start + 4000; t += 100)
        StepRouteConstruction(t);
    ConstructionQueue& queue = GetConstructionQueue();
    ASSERT_TRUE(IsConstructionPending(0, kRoad));
    ASSERT_GT(queue.players[0][kRoad].index, 0u);
    const uint32_t index = queue.players[0][kRoad].index;
    // The marks of the pieces still to do, which the map's chunks store
    // clear, come back with the queue.
    const auto marks = [] {
        std::vector<bool> out;
        const WorldMap& map = GetWorldMap();
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                out.push_back(map.GetRouteFlagA(1, x, y) || map.GetRouteFlagA(2, x, y));
        return out;
    };
    const std::vector<bool> marked = marks();
    ASSERT_NE(std::count(marked.begin(), marked.end(), true), 0);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(SaveGameToMemory(game_, saved));
    ASSERT_TRUE(LoadGameFromMemory(game_, saved));
    WorldScope scope(game_.GetWorld());
    EXPECT_EQ(marks(), marked);
    ConstructionQueue& loaded = GetConstructionQueue();
    ASSERT_TRUE(IsConstructionPending(0, kRoad));
    EXPECT_EQ(loaded.players[0][kRoad].index, index);
    EXPECT_EQ(loaded.pending.size(), 2u);
    std::vector<uint8_t> again;
    ASSERT_TRUE(SaveGameToMemory(game_, again));
    EXPECT_EQ(again, saved);
    FinishConstruction();
    EXPECT_TRUE(loaded.pending.empty());
    Run(RemoveRouteCommand(10, 50, 30, 50, kRoad, 0));
    Run(RemoveRouteCommand(50, 30, 60, 30, kTimberTrack, 0));
    Run(RemoveRouteCommand(15, 10, 28, 10, kTrackBridge, 0));
    EXPECT_EQ(SpanCount(), 0u);
    EXPECT_EQ(Cells(), before);
}

// A computer route whose line comes to nothing is taken up again, also
// after a save and load: its new track goes, bends and end pieces too,
// while the company's line that it crossed keeps its own track. Nothing is
// taken twice.
TEST_F(RouteConstructionTest, AComputerRouteGivenUpIsTakenUpAgain) {
    Run(TrackRouteCommand(30, 45, 30, 55, kTimberTrack, 0, 0));
    FinishConstruction();
    const std::vector<uint64_t> before = Cells();
    const int64_t spent = Spent();
    Run(ComputerRouteCommand(20, 50, 38, 50, kTimberTrack, 0));
    ASSERT_GT(Spent(), spent);
    ASSERT_EQ(GetWorldMap().GetTrackDirections(30, 50), 15u);
    ASSERT_NE(GetWorldMap().GetTrackDirections(25, 50), 0u);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(SaveGameToMemory(game_, saved));
    ASSERT_TRUE(LoadGameFromMemory(game_, saved));
    WorldScope scope(game_.GetWorld());
    std::vector<uint8_t> again;
    ASSERT_TRUE(SaveGameToMemory(game_, again));
    EXPECT_EQ(again, saved);
    FinishConstruction();
    for (int pass = 0; pass < 2; ++pass) {
        TakeBackLaidRuns(0);
        EXPECT_EQ(Cells(), before) << pass;
        EXPECT_EQ(GetWorldMap().GetTrackDirections(30, 50), 5u) << pass;
        EXPECT_EQ(GetWorldMap().GetEdgeHeightMatchMask(30, 50, 0) & 15u, 5u) << pass;
        for (uint32_t y : {46u, 54u})
            EXPECT_EQ(GetWorldMap().GetTrackDirections(30, y), 5u) << pass;
    }
    // A route with a bend (a free route, not moved onto one axis) leaves
    // no piece at the bend.
    Run(ComputerRouteCommand(10, 58, 20, 62, kTimberTrack, 8));
    FinishConstruction();
    ASSERT_NE(Cells(), before);
    TakeBackLaidRuns(0);
    EXPECT_EQ(Cells(), before);
    // A line that stands keeps its way.
    Run(ComputerRouteCommand(20, 50, 38, 50, kTimberTrack, 0));
    ForgetLaidRuns(0);
    TakeBackLaidRuns(0);
    EXPECT_NE(GetWorldMap().GetTrackDirections(25, 50), 0u);
}

// A computer road given up goes as its track would: the company's road it
// joined keeps its own directions, the company's track it crossed keeps
// its track without the crossing, and nothing is charged or refunded.
// Taken back after a save and load too, and only once.
TEST_F(RouteConstructionTest, AComputerRoadGivenUpIsTakenUpAgain) {
    Run(TrackRouteCommand(30, 45, 30, 55, kRoad, 0, 0));
    Run(TrackRouteCommand(34, 45, 34, 55, kTimberTrack, 0, 0));
    FinishConstruction();
    const std::vector<uint64_t> before = Cells();
    Run(ComputerRouteCommand(25, 50, 38, 50, kRoad, 0));
    FinishConstruction();
    const WorldMap& map = GetWorldMap();
    ASSERT_EQ(map.GetRoadDirections(30, 50), 15u);
    ASSERT_EQ(map.GetRouteSubKind(34, 50), 3u);
    ASSERT_NE(map.GetRoadDirections(27, 50), 0u);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(SaveGameToMemory(game_, saved));
    ASSERT_TRUE(LoadGameFromMemory(game_, saved));
    WorldScope scope(game_.GetWorld());
    const int64_t spent = Spent();
    for (int pass = 0; pass < 2; ++pass) {
        TakeBackLaidRuns(0);
        EXPECT_EQ(Cells(), before) << pass;
        EXPECT_EQ(GetWorldMap().GetRoadDirections(30, 50), 5u) << pass;
        EXPECT_EQ(GetWorldMap().GetTrackDirections(34, 50), 5u) << pass;
        EXPECT_EQ(GetWorldMap().GetRoadDirections(34, 50), 0u) << pass;
        EXPECT_EQ(Spent(), spent) << pass;
    }
}

// A computer road given up takes the joins it made with it: the company's
// road or the town's street it was joined to, in line at an end or from
// the side, is left as it was, with no arm leading into the ground where
// the new road lay.
TEST_F(RouteConstructionTest, AComputerWayGivenUpTakesItsJoinsWithIt) {
    struct Case {
        const char* what;
        uint16_t row;
        int16_t x1, y1, x2, y2;     // the company's way
        int16_t cx1, cy1, cx2, cy2; // the computer way
        uint32_t ax, ay, towards;   // the company's tile at the join, the arm towards the new way
    };
    const Case cases[] = {
        {"a road on from a road's end", kRoad, 5, 20, 10, 20, 11, 20, 17, 20, 10, 20, 2},
        {"a road up to a road's end", kRoad, 5, 24, 10, 24, 17, 24, 11, 24, 10, 24, 2},
        {"a road up to the side of a road", kRoad, 30, 10, 30, 16, 24, 13, 29, 13, 30, 13, 8},
        {"a road up to the side of a town's street", kRoad, -1, 0, -1, 0, 33, 14, 39, 14, 40, 14, 8},
    };
    const WorldMap& map = GetWorldMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint64_t> empty = Cells();
        if (c.x1 >= 0) {
            Run(TrackRouteCommand(c.x1, c.y1, c.x2, c.y2, c.row, 0, 0));
            FinishConstruction();
        }
        const std::vector<uint64_t> before = Cells();
        const uint32_t layer = RouteBuilderTable::Find(c.row)->RouteType == 1 ? 1 : 2;
        const uint32_t had = map.GetRouteDirections(layer, c.ax, c.ay);
        const uint32_t owned = map.GetEdgeHeightMatchMask(c.ax, c.ay, 0);
        Run(ComputerRouteCommand(c.cx1, c.cy1, c.cx2, c.cy2, c.row, 0));
        FinishConstruction();
        ASSERT_NE(map.GetRouteDirections(layer, c.ax, c.ay) & c.towards, 0u);
        TakeBackLaidRuns(0);
        EXPECT_EQ(map.GetRouteDirections(layer, c.ax, c.ay), had);
        EXPECT_EQ(map.GetEdgeHeightMatchMask(c.ax, c.ay, 0), owned);
        EXPECT_EQ(Cells(), before);
        if (c.x1 >= 0) {
            Run(RemoveRouteCommand(std::min(c.x1, c.x2), std::min(c.y1, c.y2), std::max(c.x1, c.x2),
                                   std::max(c.y1, c.y2), c.row, 0));
        }
        EXPECT_EQ(Cells(), empty);
    }
}

// A bridge or tunnel drag that cannot be built says why: its ends, its
// length, its ramps or what lies under it.
TEST_F(RouteConstructionTest, ARefusedSpanPlanSaysWhy) {
    SetRoutePlannerPlayer(0);
    struct Case {
        const char* what;
        uint16_t row;
        int32_t x1, x2;
        SpanRefusal refusal;
    };
    const Case cases[] = {
        {"over the pond", kTrackBridge, 15, 28, SpanRefusal::None},
        {"an end in the pond", kTrackBridge, 20, 33, SpanRefusal::Ends},
        {"shorter than its two ramps", kTrackBridge, 15, 24, SpanRefusal::TooShort},
        {"longer than the row allows", kTrackBridge, 13, 30, SpanRefusal::TooLong},
        {"a ramp in the pond", kTrackBridge, 17, 30, SpanRefusal::Ramps},
        {"a road bridge over the pond", kRoadBridge, 15, 28, SpanRefusal::None},
        {"a tunnel too long", kTrackTunnel, 2, 30, SpanRefusal::TooLong},
        {"a plain way", kTimberTrack, 2, 10, SpanRefusal::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlanRouteToCompletion(c.x1, 10, c.x2, 10, c.row, 0);
        EXPECT_EQ(PlannedSpanRefusal(), c.refusal);
        EXPECT_EQ(ValidatePlannedRoute(), c.refusal == SpanRefusal::None);
    }
}

// Bridges over the pond and a tunnel under the town road: each is laid
// with a piece of its ramp way at both ends, paid for its span and those
// pieces, finished step by step, and demolished back to the bare cells.
TEST_F(RouteConstructionTest, BridgesAndTunnelsAreBuiltStepByStepAndDemolished) {
    const std::vector<uint64_t> before = Cells();
    struct Case {
        const char* what;
        uint16_t row, endRow;
        int16_t x1, y1, x2, y2;
        uint32_t routeType;
    };
    const Case cases[] = {
        {"track bridge over the pond", kTrackBridge, kTrackBridgeRamp, 28, 10, 15, 10, 1},
        {"dragged the other way, off its axis", kTrackBridge, kTrackBridgeRamp, 15, 12, 28, 13, 1},
        {"road tunnel under the town road", kRoadTunnel, kRoadTunnelPortal, 33, 50, 47, 50, 2},
    };
    WorldMap& map = GetWorldMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map.ClearTrackNetworkChanged();
        map.ClearRoadNetworkChanged();
        const int64_t spent = Spent();
        const int32_t high = std::max(c.x1, c.x2), low = std::min(c.x1, c.x2);
        const int64_t price = GetBridgeSpanCost(low + 1, c.y1, high - 1, c.y1, c.row) +
                              2 * int64_t(GetRouteConstructionCost(c.endRow));
        Run(TrackRouteCommand(c.x1, c.y1, c.x2, c.y2, c.row, 0, 0));
        EXPECT_EQ(Spent() - spent, price);
        ASSERT_NE(SpanOnTile(uint32_t(low + 5), uint32_t(c.y1)), nullptr);
        EXPECT_EQ(SpanOnTile(uint32_t(low), uint32_t(c.y1)), nullptr);
        EXPECT_EQ(map.GetRouteDirections(c.routeType, uint32_t(high), uint32_t(c.y1)), 8u);
        EXPECT_EQ(map.GetRouteDirections(c.routeType, uint32_t(low), uint32_t(c.y1)), 2u);
        EXPECT_EQ(map.GetRouteTypeAt(c.routeType, uint32_t(low), uint32_t(c.y1)), c.endRow);
        // Under construction until the worker's last step.
        EXPECT_NE(SpanOnTile(uint32_t(low + 5), uint32_t(c.y1))->GetFlags() & 1u, 0u);
        EXPECT_FALSE(c.routeType == 1 ? map.TrackNetworkChanged() : map.RoadNetworkChanged());
        EXPECT_TRUE(IsConstructionPending(0, c.row));
        FinishConstruction();
        EXPECT_FALSE(IsConstructionPending(0, c.row));
        EXPECT_EQ(SpanOnTile(uint32_t(low + 5), uint32_t(c.y1))->GetFlags() & 1u, 0u);
        EXPECT_TRUE(c.routeType == 1 ? map.TrackNetworkChanged() : map.RoadNetworkChanged());
        // The demolition prices the chain once, however many tiles it spans.
        const int64_t demolition = DemolishRouteRect(low, c.y1, high, c.y1, c.routeType, 0, true);
        EXPECT_EQ(demolition, SpanOnTile(uint32_t(low + 5), uint32_t(c.y1))->GetChainDemolitionCost() +
                                  2 * GetRouteDemolitionCost(c.endRow));
        Run(RemoveRouteCommand(low, c.y1, high, c.y1, c.row, 0));
        EXPECT_EQ(SpanCount(), 0u);
        EXPECT_EQ(Cells(), before);
    }
    EXPECT_EQ(map.GetRoadDirections(40, 50), 5u);
}

// A way planned across the pond on a bridge: once the workers are done the
// route search goes over the bridge, counting every tile of it, and after
// the bridge's demolition no longer. The pond is water ground, then
// water-route cells (as a generated map's sea), which a graph built over
// the whole map passes over but where a bridge hangs: that graph routes
// alike.
TEST_F(RouteConstructionTest, TheRouteSearchGoesOverABridgeOfAPlannedWay) {
    struct Case {
        const char* what;
        uint16_t row, spanRow;
        uint32_t mode;
        int16_t y;
    };
    for (const bool waterRoutes : {false, true}) {
        SCOPED_TRACE(waterRoutes ? "a pond of water-route cells" : "a pond of water ground");
        if (waterRoutes)
            for (uint32_t y = 0; y <= 41; ++y)
                for (uint32_t x = 20; x <= 23; ++x)
                    GetWorldMap().SetRouteKind(x, y, 4);
        for (const Case& c : {Case{"track", kTimberTrack, kTrackBridge, kRouteModeTrack, 10},
                              Case{"road", kRoad, kRoadBridge, kRouteModeRoad, 16}}) {
            SCOPED_TRACE(c.what);
            Run(ComputerRouteCommand(8, c.y, 35, c.y, c.row, 1));
            FinishConstruction();
            const BridgeSpan* span = SpanOnTile(21, uint32_t(c.y));
            ASSERT_NE(span, nullptr);
            EXPECT_EQ(span->GetRouteType(), c.spanRow);
            EXPECT_EQ(GetWorldMap().GetCellKind(21, uint32_t(c.y)),
                      uint32_t(waterRoutes ? kCellWaterway : kCellPlain));
            RoutePlanner& planner = EnsureRoutePlanner(c.mode);
            WaypointList list;
            EXPECT_EQ(planner.FindRoute(8, uint32_t(c.y), 35, uint32_t(c.y), &list, nullptr, nullptr), 28u);
            ASSERT_GE(list.Count(), 2u);
            for (uint32_t i = 0; i < list.Count(); ++i)
                EXPECT_EQ(list.Get(i).y, uint32_t(c.y)) << i;
            RoutePlanner built(c.mode);
            built.BuildGraph();
            ExpectSameGraph(planner, built, c.what);
            EXPECT_EQ(built.FindRoute(8, uint32_t(c.y), 35, uint32_t(c.y), nullptr, nullptr, nullptr), 28u);
            Run(RemoveRouteCommand(16, c.y, 27, c.y, c.spanRow, 0));
            EXPECT_EQ(SpanOnTile(21, uint32_t(c.y)), nullptr);
            EXPECT_EQ(planner.FindRoute(8, uint32_t(c.y), 35, uint32_t(c.y), nullptr, nullptr, nullptr), 0u);
            // The rest of the way goes too, so that the next pond starts
            // bare.
            Run(RemoveRouteCommand(8, c.y, 35, c.y, c.row, 0));
        }
    }
}

// A bridge or tunnel built with its own tool joins the way laid up to each
// of its end pieces, before the span or after it, and the route search
// then runs from way to way across it. A road span's end pieces are of its
// ramp or portal row, which no street flag lets a road of another row join.
TEST_F(RouteConstructionTest, AWayLaidUpToASpanBeforeOrAfterItJoinsIt) {
    struct Case {
        const char* what;
        uint16_t wayRow, spanRow;
        uint32_t mode;
        bool wayFirst;
        // The span's end pieces.
        int16_t x1, x2, y;
    };
    const Case cases[] = {
        {"road, then a road bridge", kRoad, kRoadBridge, kRouteModeRoad, true, 15, 28, 10},
        {"a road bridge, then road", kRoad, kRoadBridge, kRouteModeRoad, false, 15, 28, 16},
        {"a road tunnel, then road", kRoad, kRoadTunnel, kRouteModeRoad, false, 33, 47, 50},
        {"track, then a track bridge", kTimberTrack, kTrackBridge, kRouteModeTrack, true, 15, 28, 22},
        {"a track bridge, then track", kTimberTrack, kTrackBridge, kRouteModeTrack, false, 15, 28, 28},
    };
    WorldMap& map = GetWorldMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int16_t from = int16_t(c.x1 - 5), to = int16_t(c.x2 + 5);
        const int64_t spent = Spent();
        if (!c.wayFirst)
            Run(TrackRouteCommand(c.x1, c.y, c.x2, c.y, c.spanRow, 0, 0));
        Run(TrackRouteCommand(from, c.y, c.x1, c.y, c.wayRow, 0, 0));
        Run(TrackRouteCommand(c.x2, c.y, to, c.y, c.wayRow, 0, 0));
        if (c.wayFirst)
            Run(TrackRouteCommand(c.x1, c.y, c.x2, c.y, c.spanRow, 0, 0));
        FinishConstruction();
        EXPECT_GT(Spent(), spent);
        EXPECT_NE(SpanOnTile(uint32_t(c.x1 + 5), uint32_t(c.y)), nullptr);
        for (const int16_t x : {c.x1, c.x2})
            EXPECT_EQ(map.GetRouteDirections(c.mode == kRouteModeRoad ? 2 : 1, uint32_t(x), uint32_t(c.y)),
                      10u)
                << x;
        WaypointList list;
        EXPECT_EQ(EnsureRoutePlanner(c.mode).FindRoute(uint32_t(from), uint32_t(c.y), uint32_t(to),
                                                       uint32_t(c.y), &list, nullptr, nullptr),
                  uint32_t(to - from + 1));
        for (uint32_t i = 0; i < list.Count(); ++i)
            EXPECT_EQ(list.Get(i).y, uint32_t(c.y)) << i;
    }
}

// A stretch laid so that its end piece lies on the tile beyond the end of a
// way, in line with it, is joined to that way, whichever was laid first and
// whichever way either was dragged: the two tiles lead into each other and
// the route search runs from one to the other. A road also joins a road
// running across the line there (a junction) or ending across it (a
// corner). A track across the line, a way beside the end, another
// company's way, a way of a row that does not mix and a tentative stretch
// are left apart. Taking the second stretch away again leaves the first as
// it was.
TEST_F(RouteConstructionTest, AStretchEndingOnTheTileBeyondAWaysEndJoinsIt) {
    constexpr uint16_t kHorseTrack = 7;
    if (!GetPlayer(1)) {
        ASSERT_TRUE(AddPlayer(std::make_unique<Player>(1), false));
    }
    SetCompanyMoney(1, kMoney);
    struct Stretch {
        uint16_t row;
        int16_t x1, y1, x2, y2;
        uint8_t player = 0;
        uint8_t mode = 0;
    };
    struct Case {
        const char* what;
        Stretch first, second;
        bool joined;
    };
    const Case cases[] = {
        {"road on from a road's end", {kRoad, 5, 44, 10, 44}, {kRoad, 11, 44, 16, 44}, true},
        {"road dragged up to a road's end", {kRoad, 5, 46, 10, 46}, {kRoad, 16, 46, 11, 46}, true},
        {"road back from a road's start", {kRoad, 10, 48, 15, 48}, {kRoad, 9, 48, 4, 48}, true},
        {"road on from a road's end along y", {kRoad, 4, 24, 4, 30}, {kRoad, 4, 31, 4, 36}, true},
        {"a road bridge on from a road's end", {kRoad, 8, 2, 14, 2}, {kRoadBridge, 15, 2, 28, 2}, true},
        {"a road bridge dragged up to a road's end", {kRoad, 8, 4, 14, 4}, {kRoadBridge, 28, 4, 15, 4}, true},
        {"road on from a road bridge's end", {kRoadBridge, 15, 6, 28, 6}, {kRoad, 29, 6, 35, 6}, true},
        {"road dragged up to a road bridge's end", {kRoadBridge, 15, 8, 28, 8}, {kRoad, 8, 8, 14, 8}, true},
        {"road on from a road tunnel's end", {kRoadTunnel, 33, 56, 47, 56}, {kRoad, 48, 56, 54, 56}, true},
        {"track on from a track's end", {kTimberTrack, 5, 50, 10, 50}, {kTimberTrack, 11, 50, 16, 50}, true},
        {"a track bridge on from a track's end",
         {kTimberTrack, 8, 10, 14, 10},
         {kTrackBridge, 15, 10, 28, 10},
         true},
        {"track dragged up to a track bridge's end",
         {kTrackBridge, 28, 12, 15, 12},
         {kTimberTrack, 35, 12, 29, 12},
         true},
        {"road up to a road across the line", {kRoad, 11, 52, 11, 58}, {kRoad, 5, 55, 10, 55}, true},
        {"road up to a road's end across the line", {kRoad, 12, 36, 12, 42}, {kRoad, 5, 42, 11, 42}, true},
        {"road dragged up to a road across the line", {kRoad, 30, 52, 30, 58}, {kRoad, 36, 54, 31, 54}, true},
        {"track up to a track across the line",
         {kTimberTrack, 50, 20, 50, 26},
         {kTimberTrack, 44, 23, 49, 23},
         false},
        {"road up to beside a road's end", {kRoad, 10, 61, 16, 61}, {kRoad, 5, 60, 10, 60}, false},
        {"road up to another company's road", {kRoad, 11, 62, 16, 62, 1}, {kRoad, 5, 62, 10, 62}, false},
        {"track up to another company's track",
         {kTimberTrack, 11, 26, 16, 26, 1},
         {kTimberTrack, 5, 26, 10, 26},
         false},
        {"horse track on from timber track",
         {kTimberTrack, 5, 28, 10, 28},
         {kHorseTrack, 11, 28, 16, 28},
         false},
        {"a tentative road on from a road", {kRoad, 5, 32, 10, 32}, {kRoad, 11, 32, 16, 32, 0, 1}, false},
    };
    const auto build = [this](const Stretch& s) {
        RunAs(s.player, TrackRouteCommand(s.x1, s.y1, s.x2, s.y2, s.row, s.mode, 0));
        FinishConstruction();
    };
    const auto tilesOf = [](const Stretch& s) {
        std::vector<std::pair<int16_t, int16_t>> tiles;
        for (int16_t y = std::min(s.y1, s.y2); y <= std::max(s.y1, s.y2); ++y)
            for (int16_t x = std::min(s.x1, s.x2); x <= std::max(s.x1, s.x2); ++x)
                tiles.push_back({x, y});
        return tiles;
    };
    WorldMap& map = GetWorldMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Stretch& s = c.second;
        const uint32_t layer = RouteBuilderTable::Find(s.row)->RouteType == 1 ? 1 : 2;
        build(c.first);
        const std::vector<uint64_t> before = Cells();
        const int64_t spent = Spent();
        // The end of the second stretch that touches the first (b), the
        // first's tile there (a) and the first's far end.
        std::pair<int16_t, int16_t> a{-1, -1}, b{-1, -1};
        for (const auto& end : {std::pair{s.x1, s.y1}, std::pair{s.x2, s.y2}})
            for (const auto& tile : tilesOf(c.first))
                if (std::abs(end.first - tile.first) + std::abs(end.second - tile.second) == 1) {
                    a = tile;
                    b = end;
                }
        ASSERT_NE(a.first, -1);
        const uint32_t aHad = map.GetRouteDirections(layer, uint32_t(a.first), uint32_t(a.second));
        build(s);
        ASSERT_NE(Cells(), before);
        const uint8_t towardsB = b.first > a.first ? 2 : b.first < a.first ? 8 : b.second > a.second ? 4 : 1;
        EXPECT_EQ((map.GetRouteDirections(layer, uint32_t(a.first), uint32_t(a.second)) & towardsB) != 0,
                  c.joined);
        EXPECT_EQ((map.GetRouteDirections(layer, uint32_t(b.first), uint32_t(b.second)) &
                   ReverseDirection(towardsB)) != 0,
                  c.joined);
        // The join itself costs nothing.
        if (s.mode == 0 && s.row == kRoad) {
            EXPECT_EQ(Spent() - spent, int64_t(tilesOf(s).size()) * GetRouteConstructionCost(kRoad));
        }
        // The route search runs from the first stretch's far end to the
        // second's, over the join.
        const Stretch& f = c.first;
        const auto from = f.x1 == a.first && f.y1 == a.second ? std::pair{f.x2, f.y2} : std::pair{f.x1, f.y1};
        const auto to = s.x1 == b.first && s.y1 == b.second ? std::pair{s.x2, s.y2} : std::pair{s.x1, s.y1};
        const uint32_t found = EnsureRoutePlanner(layer == 1 ? kRouteModeTrack : kRouteModeRoad)
                                   .FindRoute(uint32_t(from.first), uint32_t(from.second), uint32_t(to.first),
                                              uint32_t(to.second), nullptr, nullptr, nullptr);
        EXPECT_EQ(found != 0, c.joined) << found;
        Run(RemoveRouteCommand(std::min(s.x1, s.x2), std::min(s.y1, s.y2), std::max(s.x1, s.x2),
                               std::max(s.y1, s.y2), s.row, s.mode));
        EXPECT_EQ(Cells(), before);
        // A road keeps no arm into the ground where the stretch lay (a
        // track's end is made straight, as a demolition leaves it).
        if (layer == 2) {
            EXPECT_EQ(map.GetRouteDirections(layer, uint32_t(a.first), uint32_t(a.second)), aHad);
        }
    }
    // The town's road down column 40, whether it already has an arm
    // towards the new road's end or only runs across the line, is joined:
    // a street the company's road comes up to beside gets a junction. The
    // company's road taken away again leaves the street as it was.
    for (const auto& [y, town] : {std::pair{34u, 5u | 8u}, std::pair{36u, 5u}}) {
        map.SetRoadDirections(40, y, town);
        Run(TrackRouteCommand(33, int16_t(y), 39, int16_t(y), kRoad, 0, 0));
        FinishConstruction();
        EXPECT_NE(map.GetRoadDirections(39, y) & 2, 0u) << y;
        EXPECT_EQ(map.GetRoadDirections(40, y), 5u | 8u) << y;
        Run(RemoveRouteCommand(33, int16_t(y), 39, int16_t(y), kRoad, 0));
        EXPECT_EQ(map.GetRoadDirections(40, y), town) << y;
    }
}

TEST_F(RouteConstructionTest, ATentativeBridgeIsRevertedWithItsEnds) {
    const std::vector<uint64_t> before = Cells();
    Run(TrackRouteCommand(28, 10, 15, 10, kTrackBridge, 1, 0));
    EXPECT_EQ(Spent(), 0);
    ASSERT_NE(SpanOnTile(21, 10), nullptr);
    EXPECT_EQ(SpanOnTile(21, 10)->GetFlags() & 3u, 3u);
    EXPECT_TRUE(GetConstructionQueue().pending.empty());
    Run(RemoveRouteCommand(15, 10, 28, 10, kTrackBridge, 1));
    EXPECT_EQ(SpanCount(), 0u);
    EXPECT_EQ(Cells(), before);
}

TEST_F(RouteConstructionTest, BridgesThatCannotStandAreNotBuilt) {
    const std::vector<uint64_t> before = Cells();
    struct Case {
        const char* what;
        uint16_t row;
        int16_t x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"longer than the row allows", kTrackBridge, 30, 10, 12, 10},
        {"a ramp in the water", kTrackBridge, 19, 10, 31, 10},
        {"an end in the water", kTrackBridge, 22, 10, 35, 10},
        {"too short for two ramps", kTrackBridge, 2, 5, 10, 5},
        {"a bridge along the town road", kTrackBridge, 40, 20, 40, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t spent = Spent();
        Run(TrackRouteCommand(c.x1, c.y1, c.x2, c.y2, c.row, 0, 0));
        EXPECT_EQ(Spent(), spent);
        EXPECT_EQ(SpanCount(), 0u);
        ExpectNothingOfTheCompanyLeft(before);
    }
}

// Random builds of road, track, bridges and tunnels, some finished and
// some still under construction, with demolitions in between: demolishing
// the whole map at the end leaves no piece of the company's behind.
TEST_F(RouteConstructionTest, RandomBuildsAndDemolitionsLeaveNothingBehind) {
    const std::vector<uint64_t> before = Cells();
    const uint16_t rows[] = {kRoad, kTimberTrack, kTrackBridge, kRoadTunnel};
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto coordinate = [&] { return int16_t(random() % 64); };
        for (uint32_t i = 0; i < 25; ++i) {
            const uint16_t row = rows[random() % 4];
            const int16_t x1 = coordinate(), y1 = coordinate();
            int16_t x2 = coordinate(), y2 = coordinate();
            if (random() % 3 == 0) {
                const uint32_t routeType = row == kTimberTrack || row == kTrackBridge ? 1u : 2u;
                DemolishRouteRect(x1, y1, x2, y2, routeType, 0, false);
            } else {
                Run(TrackRouteCommand(x1, y1, x2, y2, row, 0, 0));
                if (random() % 2 == 0)
                    FinishConstruction();
            }
            // The graphs brought up to date after each build or demolition
            // are those a build over the whole map gives.
            for (uint32_t mode : {0u, 1u}) {
                EnsureRoutePlanner(mode).UpdateGraph();
                RoutePlanner built(mode);
                built.BuildGraph();
                ExpectSameGraph(EnsureRoutePlanner(mode), built,
                                "build " + std::to_string(i) + " mode " + std::to_string(mode));
            }
        }
        for (uint32_t mode : {1u, 2u, 1u})
            DemolishRouteRect(0, 0, 63, 63, mode, 0, false);
        FinishConstruction();
        EXPECT_EQ(SpanCount(), 0u);
        ExpectNothingOfTheCompanyLeft(before);
    }
}

// Ways laid and taken up, stations built (tentative first, too) and
// demolished, a bridge finished by its workers and taken down, a switch
// upgraded and laid by the workers: every change notes the tiles it
// touched, and the graphs brought up to date there after each are those a
// build over the whole map gives.
TEST_F(RouteConstructionTest, GraphsUpdatedWhereEachChangeNotedItsTilesEqualAFullBuild) {
    ASSERT_TRUE(LoadShippedStationLayouts());
    GetStationHooks() = StationHooks{};
    InstallStations();
    InstallSpecialTracks();
    WorldMap& map = GetWorldMap();
    // The newest station of the mode that a build command of any of its
    // kinds puts at (x, y); 0 when none fits.
    const auto build = [&](int32_t mode, uint32_t x, uint32_t y, uint8_t rotation, bool preview) {
        for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind) {
            const StationRow* row = StationTable::Find(kind);
            if (!row || row->ConnectionType != mode)
                continue;
            BuildStationCommand command(x, y, rotation, uint32_t(kind), preview ? 1 : 0, 0);
            command.SetPlayerId(0);
            const size_t before = AllStations().size();
            Run(command);
            if (AllStations().size() > before ||
                (!preview && AllStations().size() == before && !AllStations().empty() &&
                 !AllStations().back()->IsPlanned()))
                return AllStations().back()->GetId();
        }
        return ObjectHandle(0);
    };
    const auto demolish = [&](ObjectHandle station) { RunAs(0, DemolishStationCommand(station)); };
    const auto lay = [&](int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t row) {
        Run(TrackRouteCommand(x1, y1, x2, y2, row, 0, 0));
        FinishConstruction();
    };
    const auto remove = [&](int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t row) {
        Run(RemoveRouteCommand(x1, y1, x2, y2, row, 0));
        FinishConstruction();
    };
    ObjectHandle rail = 0, road = 0;
    LayoutRect platform{};
    LayoutTile stop{};
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"a track line with branches",
         [&] {
             lay(10, 4, 10, 40, kTimberTrack);
             lay(11, 12, 11, 20, kTimberTrack);
             lay(11, 20, 18, 20, kTimberTrack);
             lay(4, 30, 18, 30, kTimberTrack);
             lay(10, 36, 16, 36, kTimberTrack);
         }},
        {"a road to the town road", [&] { lay(26, 50, 40, 50, kRoad); }},
        {"a tentative rail station", [&] { rail = build(1, 50, 20, 0, true); }},
        {"the rail station built",
         [&] {
             rail = build(1, 50, 20, 0, false);
             ASSERT_NE(rail, 0u);
             ASSERT_TRUE(GetStation(rail)->GetLoadAreaRect(1, platform));
         }},
        {"a track through its platform",
         [&] {
             lay(int16_t(platform.x), int16_t(platform.y - 6), int16_t(platform.x),
                 int16_t(platform.y + platform.h + 5), kTimberTrack);
         }},
        {"a branch off that track",
         [&] {
             lay(int16_t(platform.x), int16_t(platform.y - 4), int16_t(platform.x + 8),
                 int16_t(platform.y - 4), kTimberTrack);
         }},
        {"track up to both sides of the pond",
         [&] {
             lay(10, 6, 14, 6, kTimberTrack);
             lay(29, 6, 34, 6, kTimberTrack);
             lay(34, 2, 34, 12, kTimberTrack);
         }},
        {"a bridge over the pond", [&] { Run(TrackRouteCommand(15, 6, 28, 6, kTrackBridge, 0, 0)); }},
        {"the bridge finished by its workers", [&] { FinishConstruction(); }},
        {"a road station",
         [&] {
             road = build(0, 30, 44, 0, false);
             ASSERT_NE(road, 0u);
             ASSERT_TRUE(GetStation(road)->GetConnPoint(1, stop));
         }},
        {"a road to its stop", [&] { lay(int16_t(stop.x), int16_t(stop.y), int16_t(stop.x), 50, kRoad); }},
        {"a switch on the line",
         [&] {
             ASSERT_NE(CreateSpecialTrack(10, 10, 0, 0, kTimberTrack, 0), nullptr);
             map.MarkTrackNetworkChangedAtNotedTiles();
         }},
        {"the switch upgraded", [&] { Run(BuildSpecialTrackCommand(10, 10, 0, 0, 2, 0)); }},
        {"the switch laid by its workers", [&] { FinishConstruction(); }},
        {"the road station demolished", [&] { demolish(road); }},
        {"the rail station demolished", [&] { demolish(rail); }},
        {"the bridge taken down", [&] { remove(15, 6, 28, 6, kTrackBridge); }},
        {"a branch taken up", [&] { remove(10, 36, 16, 36, kTimberTrack); }},
    };
    for (uint32_t mode : {0u, 1u})
        EnsureRoutePlanner(mode).UpdateGraph();
    uint32_t nodes[2] = {0, 0};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        ASSERT_FALSE(HasFatalFailure());
        for (uint32_t mode : {0u, 1u}) {
            ASSERT_FALSE(map.NetworkChangedTiles(mode).whole) << "mode " << mode;
            RoutePlanner& updated = EnsureRoutePlanner(mode);
            updated.UpdateGraph();
            RoutePlanner built(mode);
            built.BuildGraph();
            ExpectSameGraph(updated, built, std::string(step.what) + " mode " + std::to_string(mode));
            ASSERT_FALSE(HasFailure());
            nodes[mode] = std::max(nodes[mode], built.NodeCount());
        }
    }
    // The networks had junctions and station ends for the graphs to hold.
    EXPECT_GT(nodes[0], 2u);
    EXPECT_GT(nodes[1], 6u);
}

// Span rows that end in the plain timber track, for the plans that choose
// their own bridges and tunnels; put back as they were afterwards.
class SpanRowsForTimberTrack {
public:
    SpanRowsForTimberTrack() : bridge_(*Row(kTrackBridge)), tunnel_(*Row(kTrackTunnel)) {
        Row(kTrackBridge)->RampIndex = kTimberTrack;
        Row(kTrackTunnel)->RampIndex = kTimberTrack;
    }
    ~SpanRowsForTimberTrack() {
        *Row(kTrackBridge) = bridge_;
        *Row(kTrackTunnel) = tunnel_;
    }
    static RouteBuilderRow* Row(int32_t row) { return RouteBuilderTable::FindMutable(row); }

private:
    RouteBuilderRow bridge_;
    RouteBuilderRow tunnel_;
};

// A plain plan with flag 1 or 2 crosses the pond (x 20-23) on a span of its
// own choice: four ramp tiles each side, an end piece beyond each ramp.
TEST_F(RouteConstructionTest, PlainPlansChooseBridgesAndTunnels) {
    const SpanRowsForTimberTrack rows;
    SpanRowsForTimberTrack::Row(kTrackTunnel)->StartYear = 0;
    const std::vector<uint64_t> before = Cells();
    struct Case {
        const char* what;
        uint16_t flags;
        int32_t bridgeMaxLength;
        // The span row expected on the pond, 0 for no plan at all.
        uint16_t spanRow;
    };
    const Case cases[] = {
        {"bridges allowed", 1, 12, kTrackBridge},
        {"tunnels allowed", 2, 12, kTrackTunnel},
        {"both: the bridge is tried first", 3, 12, kTrackBridge},
        {"the pond is too wide for the bridge row", 1, 11, 0},
        {"no spans asked for", 0, 12, 0},
    };
    WorldMap& map = GetWorldMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpanRowsForTimberTrack::Row(kTrackBridge)->MaxLength = c.bridgeMaxLength;
        SetRoutePlannerPlayer(0);
        const int64_t planned = PlanRouteToCompletion(10, 10, 33, 10, kTimberTrack, c.flags);
        if (c.spanRow == 0) {
            EXPECT_EQ(planned, 0);
            continue;
        }
        // Ramps 16-19, the pond 20-23, ramps 24-27: one chain of 12 tiles.
        const int64_t pieces = 2 * 6 * int64_t(GetRouteConstructionCost(kTimberTrack));
        EXPECT_EQ(planned, GetBridgeSpanCost(16, 10, 27, 10, c.spanRow) + pieces);
        const int64_t spent = Spent();
        Run(ComputerRouteCommand(10, 10, 33, 10, kTimberTrack, c.flags));
        EXPECT_EQ(Spent() - spent, planned);
        const BridgeSpan* span = SpanOnTile(21, 10);
        ASSERT_NE(span, nullptr);
        EXPECT_EQ(span->GetRouteType(), c.spanRow);
        EXPECT_EQ(SpanOnTile(15, 10), nullptr);
        EXPECT_EQ(SpanOnTile(28, 10), nullptr);
        // The end pieces face the span; nothing is laid under it.
        EXPECT_EQ(map.GetTrackDirections(15, 10), 10u);
        EXPECT_EQ(map.GetTrackDirections(28, 10), 10u);
        for (uint32_t x = 16; x <= 27; ++x)
            EXPECT_EQ(map.GetTrackDirections(x, 10), 0u) << x;
        EXPECT_TRUE(IsConstructionPending(0, c.spanRow));
        FinishConstruction();
        EXPECT_EQ(SpanOnTile(21, 10)->GetFlags() & 1u, 0u);
        Run(RemoveRouteCommand(10, 10, 33, 10, kTimberTrack, 0));
        EXPECT_EQ(SpanCount(), 0u);
        EXPECT_EQ(Cells(), before);
    }
}

// Span measuring: four free ramp tiles, the tiles the middle test passes,
// four free ramp tiles and the tile after them.
TEST_F(RouteConstructionTest, MeasureSpanNeedsRampsOfFreeGround) {
    BuildSearchContext context;
    context.routeType = 1;
    context.wayRow = kTimberTrack;
    struct Case {
        const char* what;
        uint32_t x, y, back;
        uint32_t length;
        SpanSegment rect;
    };
    const Case cases[] = {
        {"eastwards over the pond", 16, 10, 8, 12, {12, 16, 10, 28, 10}},
        {"westwards over the pond", 27, 10, 2, 12, {12, 15, 10, 27, 10}},
        {"a ramp in the water", 17, 10, 8, 0, {}},
        {"nothing to cross", 2, 50, 8, 0, {}},
        {"the ramp leaves the map", 62, 10, 8, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpanSegment rect;
        EXPECT_EQ(MeasureSpan(
                      c.x, c.y, c.back, CanBridgeOver,
                      [](uint32_t x, uint32_t y, const BuildSearchContext&) { return IsFreeGround(x, y); },
                      context, rect),
                  c.length);
        if (c.length != 0) {
            EXPECT_EQ(rect.x0, c.rect.x0);
            EXPECT_EQ(rect.x1, c.rect.x1);
            EXPECT_EQ(rect.y0, c.rect.y0);
            EXPECT_EQ(rect.y1, c.rect.y1);
        }
    }
    // The rows a plain way's spans are chosen from: the newest that end in
    // it and have come.
    const SpanRowsForTimberTrack rows;
    uint32_t bridge = 0, tunnel = 0;
    ChooseSpanRows(kTimberTrack, 1900, bridge, tunnel);
    EXPECT_EQ(bridge, kTrackBridge);
    EXPECT_EQ(tunnel, kTrackTunnel);
    ChooseSpanRows(kTimberTrack, 1860, bridge, tunnel);
    EXPECT_EQ(tunnel, 0u);
    // A way no row names takes the newest span of its route type that ends
    // in a ramp or portal of its own.
    ChooseSpanRows(kRoad, 1900, bridge, tunnel);
    EXPECT_EQ(bridge, 11u);
    EXPECT_EQ(tunnel, uint32_t(kRoadTunnel));
    ChooseSpanRows(kRoad, 1850, bridge, tunnel);
    EXPECT_EQ(tunnel, 0u);
}

// A track tunnel under the pond along row 30 (portals at x 11 and 29, end
// pieces at 10 and 30): another way of the same type may come up beside a
// portal only along the tunnel.
TEST_F(RouteConstructionTest, WaysBesideATunnelPortalRunAlongIt) {
    Run(TrackRouteCommand(10, 30, 30, 30, kTrackTunnel, 0, 0));
    ASSERT_NE(SpanOnTile(11, 30), nullptr);
    ASSERT_TRUE(SpanOnTile(11, 30)->IsTunnelEntranceAt(11, 30));
    struct Case {
        const char* what;
        uint16_t row;
        int16_t x1, y1, x2, y2;
        bool planned;
    };
    const Case cases[] = {
        {"track ending above the portal, across the tunnel", kTimberTrack, 11, 24, 11, 29, false},
        {"track leaving from below the portal", kTimberTrack, 11, 31, 11, 37, false},
        {"track above the hidden middle", kTimberTrack, 14, 24, 14, 29, true},
        {"track along the tunnel beside the portal", kTimberTrack, 4, 29, 11, 29, true},
        {"road above a track tunnel's portal", kRoad, 11, 24, 11, 29, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRoutePlannerPlayer(0);
        EXPECT_EQ(PlanRouteToCompletion(c.x1, c.y1, c.x2, c.y2, c.row, 0) > 0, c.planned);
    }
    // The planner's memo takes the land beside a portal for no open ground,
    // where a search asks the portal's rule; the land above the middle is.
    BuildTileMemo memo;
    memo.NextCall(GetWorldMap().GetWidth(), GetWorldMap().GetHeight());
    EXPECT_FALSE(memo.OpenGround(11, 29, 1));
    EXPECT_TRUE(memo.OpenGround(14, 29, 1));
}

// What fixes a new way's directions on a tile: a span the search accepted
// (only while spans are asked for, and never under a tunnel plan).
TEST_F(RouteConstructionTest, FixedWayMasksOfAcceptedSpans) {
    BuildSearchContext context;
    context.routeType = 1;
    context.flags = 1;
    context.segments = {{12, 16, 10, 28, 10}, {9, 5, 50, 5, 59}};
    struct Case {
        const char* what;
        uint32_t x, y, flags, spanRow;
        int32_t mask;
    };
    const Case cases[] = {
        {"inside a span along x", 21, 10, 1, 0, 10},
        {"inside a span along y", 5, 55, 2, 0, 5},
        {"outside every span", 21, 11, 1, 0, -1},
        {"spans not asked for", 21, 10, 0, 0, -1},
        {"under a tunnel plan", 21, 10, 1, kTrackTunnel, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        context.flags = c.flags;
        context.spanRow = c.spanRow;
        EXPECT_EQ(GetFixedWayMask(c.x, c.y, 1, &context), c.mask);
    }
    EXPECT_EQ(GetFixedWayMask(21, 10, 1, nullptr), -1);
    // Buildings let no way through, whatever the direction.
    WorldMap& map = GetWorldMap();
    map.SetCellKindAt(50, 10, kCellFootprint);
    for (uint32_t back : {1u, 2u, 4u, 8u}) {
        EXPECT_FALSE(BuildingAllowsStep(50, 10, back, 1)) << back;
        EXPECT_TRUE(BuildingAllowsStep(51, 10, back, 1)) << back;
    }
}

// A free track route (flag 8) in a game played with signals gets a signal
// on every free track neighbour of each four-way tile it makes, paid for.
TEST_F(RouteConstructionTest, SignalsAroundFourWayJunctions) {
    struct Case {
        const char* what;
        uint16_t flags;
        uint8_t signalSwitch;
        uint32_t signals;
    };
    const Case cases[] = {
        {"free route, switch on", 8, 1, 4},
        {"switch off", 8, 0, 0},
        {"not a free route", 0, 1, 0},
    };
    const uint32_t around[4][2] = {{30, 49}, {30, 51}, {29, 50}, {31, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run(TrackRouteCommand(30, 45, 30, 55, kTimberTrack, 0, 0));
        FinishConstruction();
        SetRoutePlannerPlayer(0);
        GetUiState().DifficultySwitch = c.signalSwitch;
        const int64_t planned = PlanRouteToCompletion(25, 50, 35, 50, kTimberTrack, c.flags);
        ASSERT_GT(planned, 0);
        const int64_t spent = Spent();
        Run(ComputerRouteCommand(25, 50, 35, 50, kTimberTrack, c.flags));
        EXPECT_EQ(Spent() - spent, planned + int64_t(c.signals) * GetSignalPrice(0));
        ASSERT_EQ(GetWorldMap().GetTrackDirections(30, 50), 15u);
        uint32_t placed = 0;
        for (const auto& tile : around)
            placed += GetWorldMap().GetRouteSignal(tile[0], tile[1]) != 0 ? 1 : 0;
        EXPECT_EQ(placed, c.signals);
        // The junction itself, a crossing of the ways, gets none.
        EXPECT_EQ(GetWorldMap().GetRouteSignal(30, 50), 0u);
        FinishConstruction();
        DemolishRouteRect(25, 45, 35, 55, 1, 0, false);
        GetUiState().DifficultySwitch = 0;
    }
}

// The shipped curve piece (type 7) on the bends of free track routes, given
// a price so that its charge shows.
class CurvePieceTest : public RouteConstructionTest {
protected:
    static void SetUpTestSuite() {
        RouteConstructionTest::SetUpTestSuite();
        SpecialTracksRow* curve = SpecialTracksTable::GetOrCreateRow(kCurvePieceType);
        ASSERT_NE(curve, nullptr);
        curve->ConstructionCostMultiplier = 2;
    }
    // The other suites see the shipped rows again.
    static void TearDownTestSuite() {
        SpecialTracksTable::Clear();
        RouteConstructionTest::SetUpTestSuite();
    }
    // The curve pieces on the rectangle, with their rotations.
    static std::vector<std::array<uint32_t, 3>> Curves(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        std::vector<std::array<uint32_t, 3>> out;
        for (uint32_t y = y0; y <= y1; ++y)
            for (uint32_t x = x0; x <= x1; ++x)
                if (const auto* piece =
                        dynamic_cast<const SpecialTrack*>(GetWorldMap().FindSpecialTrack(x, y));
                    piece && piece->GetType() == kCurvePieceType)
                    out.push_back({x, y, piece->GetRotation()});
        return out;
    }
};

TEST_F(CurvePieceTest, FreeTrackRoutesGetCurvePiecesOnTheirBends) {
    InstallSpecialTracks();
    struct Case {
        const char* what;
        uint16_t flags;
        uint8_t direct;
        bool curve;
    };
    const Case cases[] = {
        {"placed directly", 8 | 16, 1, true},
        {"placed as the special-track build would", 8 | 16, 0, true},
        {"no curves asked for", 8, 1, false},
    };
    int16_t x = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An L from (x, 45) to (x + 7, 52): one bend, at (x, 52) or (x + 7, 45).
        SetRoutePlannerPlayer(0);
        SetRoutePlannerDirectPieces(c.direct);
        const int64_t planned = PlanRouteToCompletion(x, 45, x + 7, 52, kTimberTrack, c.flags);
        ASSERT_GT(planned, 0);
        const int64_t spent = Spent();
        Run(ComputerRouteCommand(x, 45, x + 7, 52, kTimberTrack, c.flags));
        const auto curves = Curves(uint32_t(x), 45, uint32_t(x) + 7, 52);
        if (!c.curve) {
            EXPECT_TRUE(curves.empty());
            EXPECT_EQ(Spent() - spent, planned);
        } else {
            ASSERT_EQ(curves.size(), 1u);
            const std::array<uint32_t, 3> lowerLeft{uint32_t(x), 52, 0}, upperRight{uint32_t(x) + 7, 45, 2};
            EXPECT_TRUE(curves[0] == lowerLeft || curves[0] == upperRight)
                << curves[0][0] << "," << curves[0][1] << " rotation " << curves[0][2];
            EXPECT_EQ(Spent() - spent,
                      planned + GetSpecialTrackConstructionCost(kCurvePieceType, kTimberTrack));
        }
        SetRoutePlannerDirectPieces(0);
        x += 12;
    }
}

// Every bend of a free route with curve pieces gets its piece on the bend's
// own tile, turned to the two directions it joins; the drags run along both
// diagonals so that all four turns occur.
TEST_F(CurvePieceTest, EachBendGetsItsPieceOnItsTile) {
    InstallSpecialTracks();
    struct Case {
        const char* what;
        int16_t x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"down to the right", 2, 45, 9, 52},
        {"down to the left", 22, 45, 15, 52},
        {"up to the left", 60, 62, 52, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRoutePlannerPlayer(0);
        SetRoutePlannerDirectPieces(1);
        ASSERT_GT(PlanRouteToCompletion(c.x1, c.y1, c.x2, c.y2, kTimberTrack, 8 | 16), 0);
        std::vector<std::array<uint32_t, 3>> bends;
        for (const PlannedTile& tile : PlannedRouteTiles())
            if (CurveRotation(tile.mask) <= 3)
                bends.push_back({tile.x, tile.y, CurveRotation(tile.mask)});
        ASSERT_FALSE(bends.empty());
        Run(ComputerRouteCommand(c.x1, c.y1, c.x2, c.y2, kTimberTrack, 8 | 16));
        std::sort(bends.begin(), bends.end());
        std::vector<std::array<uint32_t, 3>> curves =
            Curves(uint32_t(std::min(c.x1, c.x2)), uint32_t(std::min(c.y1, c.y2)),
                   uint32_t(std::max(c.x1, c.x2)), uint32_t(std::max(c.y1, c.y2)));
        std::sort(curves.begin(), curves.end());
        EXPECT_EQ(curves, bends);
        SetRoutePlannerDirectPieces(0);
    }
}

// The shipped curve piece is one tile whose rails join the two directions
// of the bend that its rotation names.
TEST_F(CurvePieceTest, TheShippedPieceFitsEachBend) {
    const uint32_t masks[] = {3, 6, 12, 9};
    for (uint32_t rotation = 0; rotation < 4; ++rotation) {
        SCOPED_TRACE(rotation);
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(SpecialTrackFootprint(kCurvePieceType, int32_t(rotation), w, h));
        EXPECT_EQ(w, 1u);
        EXPECT_EQ(h, 1u);
        EXPECT_EQ(SpecialTrackAreaCode(0, 0, kCurvePieceType, int32_t(rotation)), 1);
        EXPECT_EQ(SpecialTrackDirections(0, 0, kCurvePieceType, int32_t(rotation)), masks[rotation]);
        EXPECT_EQ(CurveRotation(masks[rotation]), rotation);
    }
}

// Everything but an L-shaped lane: along row 50 from x 5 to 15, then down
// column 15 to row 60, bending at (15, 50).
bool OutsideCurveLane(uint32_t x, uint32_t y, void*) {
    return !((y == 50 && x >= 5 && x <= 15) || (x == 15 && y >= 50 && y <= 60));
}

// A free route bends only where a curve piece fits: water beside the bend
// leaves a route along the lane none, asked for curve pieces or not.
TEST_F(CurvePieceTest, AFreeRouteBendsOnlyWhereACurvePieceFits) {
    InstallSpecialTracks();
    struct LaneGuard {
        LaneGuard() { AddBuildTilePredicate(OutsideCurveLane, nullptr); }
        ~LaneGuard() { RemoveBuildTilePredicate(OutsideCurveLane, nullptr); }
    } lane;
    struct Case {
        const char* what;
        bool water;
        uint16_t flags;
    };
    const Case cases[] = {
        {"a bend by the water", true, 8},
        {"a bend by the water, with pieces", true, 8 | 16},
        {"an open bend", false, 8},
        // Built, last: the piece then stands on the bend.
        {"an open bend, with pieces", false, 8 | 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetWorldMap().CellAt(16, 50)->SetTerrainIndex(c.water ? kTransportWater : kTransportLand);
        SetRoutePlannerPlayer(0);
        SetRoutePlannerDirectPieces(1);
        const int64_t planned = PlanRouteToCompletion(5, 50, 15, 60, kTimberTrack, c.flags);
        if (c.water) {
            EXPECT_EQ(planned, 0);
        } else {
            EXPECT_GT(planned, 0);
        }
        if (!c.water && (c.flags & 16)) {
            Run(ComputerRouteCommand(5, 50, 15, 60, kTimberTrack, c.flags));
            const std::vector<std::array<uint32_t, 3>> bend{{15, 50, 2}};
            EXPECT_EQ(Curves(5, 50, 15, 60), bend);
            FinishConstruction();
        }
        SetRoutePlannerDirectPieces(0);
    }
}

// A track through a rail station's platform: the platform's track with the
// pieces beyond its ends is one run, brought to the new way at once and
// left the station's; another company's station is neither charged for nor
// changed.
TEST_F(RouteConstructionTest, APlanThroughARailStationUpgradesItsLoadingAreaRun) {
    ASSERT_NO_FATAL_FAILURE(BuildOneRailStation(50, 40));
    const Station& station = *AllStations()[0];
    LayoutRect platform;
    ASSERT_TRUE(station.GetLoadAreaRect(1, platform));
    const WorldMap& map = GetWorldMap();
    const uint32_t x = uint32_t(platform.x);
    const uint32_t y0 = uint32_t(platform.y) - 1, y1 = uint32_t(platform.y + platform.h);
    ASSERT_EQ(map.GetCellBuilding(x, y0), station.GetId());
    ASSERT_EQ(map.GetCellBuilding(x, y1), station.GetId());
    const auto runRows = [&] {
        std::vector<uint32_t> rows;
        for (uint32_t y = y0; y <= y1; ++y)
            rows.push_back(map.GetRouteTypeAt(1, x, y));
        return rows;
    };
    const std::vector<uint32_t> before = runRows();
    const int64_t piece = GetRouteConstructionCost(kTimberTrack);
    const int64_t outside = 2 * 5 * piece;
    int64_t runPrice = 0;
    for (uint32_t row : before)
        runPrice += row == kTimberTrack ? 0 : piece - (row != 0 ? GetRouteConstructionCost(int32_t(row)) : 0);

    // Another company's plan runs over the station but leaves it alone.
    SetRoutePlannerPlayer(1);
    ASSERT_EQ(
        PlanRouteToCompletion(int32_t(x), int32_t(y0) - 5, int32_t(x), int32_t(y1) + 5, kTimberTrack, 0),
        outside);
    BuildPlannedRoute();
    EXPECT_EQ(runRows(), before);
    DemolishRouteRect(int32_t(x), int32_t(y0) - 5, int32_t(x), int32_t(y1) + 5, 1, 1, false);

    SetRoutePlannerPlayer(0);
    const int64_t planned =
        PlanRouteToCompletion(int32_t(x), int32_t(y0) - 5, int32_t(x), int32_t(y1) + 5, kTimberTrack, 0);
    EXPECT_EQ(planned, outside + runPrice);
    const int64_t spent = Spent();
    Run(TrackRouteCommand(int16_t(x), int16_t(y0 - 5), int16_t(x), int16_t(y1 + 5), kTimberTrack, 0, 0));
    EXPECT_EQ(Spent() - spent, planned);
    for (uint32_t y = y0; y <= y1; ++y) {
        EXPECT_EQ(map.GetCellBuilding(x, y), station.GetId()) << y;
        EXPECT_EQ(map.GetRouteTypeAt(1, x, y), kTimberTrack) << y;
    }
    EXPECT_NE(map.GetTrackDirections(x, y0 - 1), 0u);
    EXPECT_NE(map.GetTrackDirections(x, y1 + 1), 0u);
}

// The track tool's demolition leaves a rail station's platform track alone:
// it goes with the station. Dragged over the platforms alone it takes and
// charges nothing; dragged along the line it takes the track on both sides,
// charged as quoted, and the station keeps every cell with its track.
TEST_F(RouteConstructionTest, TrackDemolitionLeavesARailStationsPlatformTrack) {
    ASSERT_NO_FATAL_FAILURE(BuildOneRailStation(50, 40));
    const Station& station = *AllStations()[0];
    LayoutRect platform;
    ASSERT_TRUE(station.GetLoadAreaRect(1, platform));
    const WorldMap& map = GetWorldMap();
    const int32_t x = platform.x, y0 = platform.y - 1, y1 = platform.y + platform.h;
    Run(TrackRouteCommand(int16_t(x), int16_t(y0 - 5), int16_t(x), int16_t(y1 + 5), kTimberTrack, 0, 0));
    FinishConstruction();
    const auto stationCells = [&] {
        std::vector<uint32_t> cells;
        for (int32_t y = y0; y <= y1; ++y)
            cells.push_back(map.GetCellBuilding(uint32_t(x), uint32_t(y)) == station.GetId()
                                ? map.GetTrackDirections(uint32_t(x), uint32_t(y))
                                : 0);
        return cells;
    };
    const std::vector<uint32_t> before = stationCells();
    for (uint32_t directions : before)
        ASSERT_NE(directions, 0u);
    struct Case {
        const char* what;
        int32_t from, to;
    };
    for (const Case& c : {Case{"over the platforms", y0, y1}, Case{"along the line", y0 - 5, y1 + 5}}) {
        SCOPED_TRACE(c.what);
        const int64_t quoted = DemolishRouteRect(x, c.from, x, c.to, 1, 0, true);
        const int64_t spent = Spent();
        Run(RemoveRouteCommand(int16_t(x), int16_t(c.from), int16_t(x), int16_t(c.to), kTimberTrack, 0));
        EXPECT_EQ(Spent() - spent, quoted);
        EXPECT_EQ(stationCells(), before);
        EXPECT_EQ(StationAtTile(x, y1), &station);
    }
    EXPECT_EQ(map.GetTrackDirections(uint32_t(x), uint32_t(y0 - 3)), 0u);
    EXPECT_EQ(map.GetTrackDirections(uint32_t(x), uint32_t(y1 + 3)), 0u);
}

// A plan through a rail station is charged what it was quoted, the
// platform's run once; a tentative plan leaves the station as it was.
TEST_F(RouteConstructionTest, APlanThroughARailStationIsChargedItsQuote) {
    ASSERT_TRUE(LoadShippedStationLayouts());
    GetStationHooks() = StationHooks{};
    InstallStations();
    struct Case {
        const char* what;
        // Plan ends relative to the platform's column and its run's ends.
        int32_t fromDy, toDy;
        bool fromFarEnd, toFarEnd;
        bool tentative;
    };
    const Case cases[] = {
        {"straight through", -5, 5, false, true, false},
        {"ending on the platform", -5, 2, false, false, false},
        {"leaving from the far end piece", 0, 5, true, true, false},
        {"tentative through, then reverted", -5, 5, false, true, true},
    };
    const WorldMap& map = GetWorldMap();
    const uint32_t sites[][2] = {{44, 40}, {50, 40}, {56, 40}, {4, 45}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        RunAs(0, BuildStationCommand(sites[i][0], sites[i][1], 0, 4, 0, 0));
        ASSERT_FALSE(AllStations().empty());
        const Station& station = *AllStations().back();
        LayoutRect platform;
        ASSERT_TRUE(station.GetLoadAreaRect(1, platform));
        const int32_t x = platform.x, y0 = platform.y - 1, y1 = platform.y + platform.h;
        const auto runRows = [&] {
            std::vector<uint32_t> rows;
            for (int32_t y = y0; y <= y1; ++y)
                rows.push_back(map.GetRouteTypeAt(1, uint32_t(x), uint32_t(y)));
            return rows;
        };
        const std::vector<uint32_t> rowsBefore = runRows();
        const std::vector<uint64_t> cellsBefore = Cells();
        const int32_t from = (c.fromFarEnd ? y1 : y0) + c.fromDy;
        const int32_t to = (c.toFarEnd ? y1 : y0) + c.toDy;
        SetRoutePlannerPlayer(0);
        const int64_t planned = PlanRouteToCompletion(x, from, x, to, kTimberTrack, 0);
        ASSERT_GT(planned, 0);
        const int64_t spent = Spent();
        Run(TrackRouteCommand(int16_t(x), int16_t(from), int16_t(x), int16_t(to), kTimberTrack,
                              c.tentative ? 1 : 0, 0));
        if (c.tentative) {
            EXPECT_EQ(Spent(), spent);
            EXPECT_EQ(runRows(), rowsBefore);
            Run(RemoveRouteCommand(int16_t(x), int16_t(from), int16_t(x), int16_t(to), kTimberTrack, 1));
            EXPECT_EQ(Cells(), cellsBefore);
            continue;
        }
        EXPECT_EQ(Spent() - spent, planned);
        for (uint32_t row : runRows())
            EXPECT_EQ(row, kTimberTrack);
        FinishConstruction();
    }
}

// The shipped route builder rows: a plain plan asked for spans crosses the
// pond on the bridge of its way's kind; horse track, a way of its own kind
// of train, on the bridge that ends in horse track.
TEST_F(RouteConstructionTest, ShippedRowsBridgeAPlainPlanOverWater) {
    constexpr uint16_t kHorseTrack = 7, kHorseBridge = 22;
    struct Case {
        const char* what;
        uint16_t row;
        uint16_t spanRow;
    };
    const Case cases[] = {
        {"timber track", kTimberTrack, kTrackBridge},
        {"road", kRoad, kRoadBridge},
        {"horse track", kHorseTrack, kHorseBridge},
    };
    const std::vector<uint64_t> before = Cells();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRoutePlannerPlayer(0);
        const int64_t planned = PlanRouteToCompletion(10, 10, 33, 10, c.row, 1);
        const int64_t pieces = 2 * 6 * int64_t(GetRouteConstructionCost(c.row));
        EXPECT_EQ(planned, GetBridgeSpanCost(16, 10, 27, 10, c.spanRow) + pieces);
        const int64_t spent = Spent();
        Run(ComputerRouteCommand(10, 10, 33, 10, c.row, 1));
        EXPECT_EQ(Spent() - spent, planned);
        const BridgeSpan* span = SpanOnTile(21, 10);
        ASSERT_NE(span, nullptr);
        EXPECT_EQ(span->GetRouteType(), c.spanRow);
        EXPECT_FALSE(span->IsTunnel());
        FinishConstruction();
        Run(RemoveRouteCommand(10, 10, 33, 10, c.row, 0));
        EXPECT_EQ(SpanCount(), 0u);
        EXPECT_EQ(Cells(), before);
    }
}

// The shipped ways of a kind of train of their own (horse track, monorail,
// magnetic rail) cross the pond on the bridge and through the tunnel that
// end in them; there only the train of the way's kind may step, no other
// shipped kind of train.
TEST_F(RouteConstructionTest, ShippedWaysOfTheirOwnKindCarryOnlyTheirTrainsAcrossTheirSpans) {
    GetGameClock()->SetYear(2000);
    // The kinds of the shipped trains: steam, diesel, electric, monorail,
    // magnetic and horse-drawn.
    constexpr int32_t kTrainKinds[] = {5, 6, 7, 9, 10, 17};
    struct Case {
        const char* what;
        uint16_t way, bridge, tunnel;
        int32_t kind;
    };
    const Case cases[] = {
        {"horse track", 7, 22, 23, 17},
        {"monorail", 5, 24, 25, 9},
        {"magnetic rail", 6, 26, 27, 10},
    };
    const std::vector<uint64_t> before = Cells();
    for (const Case& c : cases) {
        uint32_t bridge = 0, tunnel = 0;
        ChooseSpanRows(c.way, 2000, bridge, tunnel);
        EXPECT_EQ(bridge, c.bridge) << c.what;
        EXPECT_EQ(tunnel, c.tunnel) << c.what;
        for (const uint16_t flags : {uint16_t(1), uint16_t(2)}) {
            SCOPED_TRACE(std::string(c.what) + (flags == 1 ? " on a bridge" : " through a tunnel"));
            Run(ComputerRouteCommand(10, 10, 33, 10, c.way, flags));
            FinishConstruction();
            const BridgeSpan* span = SpanOnTile(21, 10);
            ASSERT_NE(span, nullptr);
            EXPECT_EQ(span->GetRouteType(), flags == 1 ? c.bridge : c.tunnel);
            EXPECT_GE(OpenStepsEastwards(c.kind).size(), 14u);
            for (const int32_t other : kTrainKinds) {
                if (other == c.kind)
                    continue;
                EXPECT_EQ(OpenStepsEastwards(other), std::vector<uint32_t>{}) << "kind " << other;
            }
            Run(RemoveRouteCommand(10, 10, 33, 10, c.way, 0));
            EXPECT_EQ(SpanCount(), 0u);
        }
    }
    EXPECT_EQ(Cells(), before);
}

// A company's road (the plain road, the only one its dialog lays) joins and
// crosses a town's asphalt road, and leaves the town's road paved.
TEST_F(RouteConstructionTest, ACompanysRoadJoinsAndCrossesATownsAsphaltRoad) {
    constexpr uint16_t kAsphaltRoad = 21;
    const RouteBuilderRow* asphalt = RouteBuilderTable::Find(kAsphaltRoad);
    ASSERT_TRUE(asphalt && asphalt->RouteType == 2 && asphalt->IsBridge == 0);
    WorldMap& map = GetWorldMap();
    for (uint32_t y = 0; y < 64; ++y)
        map.SetRouteType(2, 40, y, kAsphaltRoad);
    struct Case {
        const char* what;
        uint32_t ax, ay, bx, by;
    };
    for (const Case& c : {Case{"joining it", 30, 10, 40, 10}, Case{"crossing it", 30, 20, 50, 20}}) {
        SCOPED_TRACE(c.what);
        SetRoutePlannerPlayer(0);
        EXPECT_GT(PlanRouteToCompletion(c.ax, c.ay, c.bx, c.by, kRoad, 1), 0);
        Run(ComputerRouteCommand(int16_t(c.ax), int16_t(c.ay), int16_t(c.bx), int16_t(c.by), kRoad, 1));
        FinishConstruction();
        // The town's road, along y (5), now also leads west to the company's.
        EXPECT_NE(map.GetRoadDirections(39, c.ay), 0u);
        EXPECT_NE(map.GetRoadDirections(40, c.ay) & ~5u, 0u);
        EXPECT_EQ(map.GetRouteTypeAt(2, 39, c.ay), kRoad);
        EXPECT_EQ(map.GetRouteTypeAt(2, 40, c.ay), kAsphaltRoad);
    }
}

// The shipped rows of the electrified ways and of the spans, open from the
// year of the spans' end pieces (the game's first); put back as they were
// afterwards.
class ElectrifiedRowsOpen {
public:
    ElectrifiedRowsOpen() {
        for (int32_t row : kRows) {
            kept_.push_back(*RouteBuilderTable::FindMutable(row));
            RouteBuilderTable::FindMutable(row)->StartYear = 1850;
        }
    }
    ~ElectrifiedRowsOpen() {
        for (size_t i = 0; i < std::size(kRows); ++i)
            *RouteBuilderTable::FindMutable(kRows[i]) = kept_[i];
    }
    ElectrifiedRowsOpen(const ElectrifiedRowsOpen&) = delete;
    ElectrifiedRowsOpen& operator=(const ElectrifiedRowsOpen&) = delete;

private:
    static constexpr int32_t kRows[] = {2, 3, 4, 9, 13, 17, 19};
    std::vector<RouteBuilderRow> kept_;
};

// With the shipped rows a way across the pond on a bridge or through a
// tunnel takes electric engines (classes 7 and 8) when the way is
// electrified, and steam engines (class 5) whatever the way; a plain way's
// spans keep electric engines off. The electrified ways (the track dialog's
// electrified and fast pages) choose spans that carry the overhead line.
TEST_F(RouteConstructionTest, ShippedRowsTakeElectricEnginesAcrossAnElectrifiedWaysSpans) {
    constexpr uint16_t kSteelTrack = 2, kElectrifiedTrack = 3, kFastTrack = 4;
    const ElectrifiedRowsOpen rows;
    struct Choice {
        uint16_t way;
        bool overhead;
    };
    for (const Choice& c : {Choice{kTimberTrack, false}, Choice{kSteelTrack, false},
                            Choice{kElectrifiedTrack, true}, Choice{kFastTrack, true}}) {
        SCOPED_TRACE(c.way);
        uint32_t bridge = 0, tunnel = 0;
        ChooseSpanRows(c.way, 1950, bridge, tunnel);
        const RouteBuilderRow* b = RouteBuilderTable::Find(int32_t(bridge));
        const RouteBuilderRow* t = RouteBuilderTable::Find(int32_t(tunnel));
        ASSERT_TRUE(b && t && b->IsBridge == 1 && t->IsBridge == 2);
        EXPECT_EQ(b->OverheadLine != 0, c.overhead);
        EXPECT_EQ(t->OverheadLine != 0, c.overhead);
        // The ramps and portals the spans end in are laid as way: they
        // carry the same line.
        for (const RouteBuilderRow* span : {b, t}) {
            const RouteBuilderRow* end = RouteBuilderTable::Find(span->RampIndex);
            ASSERT_NE(end, nullptr);
            EXPECT_EQ(end->OverheadLine != 0, c.overhead);
            EXPECT_NE(end->CanCrossTrack, 0);
        }
    }

    struct Case {
        const char* what;
        uint16_t way;
        uint16_t flags; // 1 a bridge, 2 a tunnel
        bool electric;
    };
    const Case cases[] = {
        {"steel track on a bridge", kSteelTrack, 1, false},
        {"steel track through a tunnel", kSteelTrack, 2, false},
        {"electrified track on a bridge", kElectrifiedTrack, 1, true},
        {"electrified track through a tunnel", kElectrifiedTrack, 2, true},
    };
    const std::vector<uint64_t> before = Cells();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run(ComputerRouteCommand(10, 10, 33, 10, c.way, c.flags));
        FinishConstruction();
        const BridgeSpan* span = SpanOnTile(21, 10);
        ASSERT_NE(span, nullptr);
        EXPECT_EQ(span->IsTunnel() || RouteBuilderTable::Find(span->GetRouteType())->IsBridge == 2,
                  c.flags == 2);
        // For each engine: the way each side, its ramps or portals and the
        // span's ends.
        const std::vector<uint32_t> steam = OpenStepsEastwards(5);
        EXPECT_GE(steam.size(), 14u);
        for (const int32_t electric : {7, 8})
            EXPECT_EQ(OpenStepsEastwards(electric), c.electric ? steam : std::vector<uint32_t>{}) << electric;
        Run(RemoveRouteCommand(10, 10, 33, 10, 1, 0));
        EXPECT_EQ(SpanCount(), 0u);
    }
    EXPECT_EQ(Cells(), before);
}

// The track dialog's electrified bridge and tunnel tools (rows 17 and 19)
// laid from end piece to end piece with electrified track up to them, and
// an old steel bridge built over with the electrified bridge tool: every
// tile a steam engine may take eastwards, an electric engine may take too.
TEST_F(RouteConstructionTest, ThePlayersElectrifiedSpanToolsCarryTheLine) {
    constexpr uint16_t kSteelTrack = 2, kElectrifiedTrack = 3, kElectrifiedBridge = 17,
                       kElectrifiedTunnel = 19;
    const ElectrifiedRowsOpen rows;
    struct Case {
        const char* what;
        uint16_t spanRow;
        // The ends of the span's command; the steel bridge of a plain plan
        // stands there first when set.
        int16_t from, to;
        bool overOldBridge;
    };
    const Case cases[] = {
        {"a new electrified bridge", kElectrifiedBridge, 15, 28, false},
        {"a new electrified tunnel", kElectrifiedTunnel, 15, 28, false},
        {"an old steel bridge built over", kElectrifiedBridge, 15, 28, true},
    };
    const std::vector<uint64_t> before = Cells();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.overOldBridge) {
            Run(ComputerRouteCommand(10, 10, 33, 10, kSteelTrack, 1));
            FinishConstruction();
            ASSERT_NE(SpanOnTile(21, 10), nullptr);
            ASSERT_EQ(SpanOnTile(21, 10)->GetRouteType(), kTrackBridge);
        }
        Run(TrackRouteCommand(c.from, 10, c.to, 10, c.spanRow, 0, 0));
        Run(TrackRouteCommand(10, 10, c.from, 10, kElectrifiedTrack, 0, 0));
        Run(TrackRouteCommand(c.to, 10, 33, 10, kElectrifiedTrack, 0, 0));
        FinishConstruction();
        const BridgeSpan* span = SpanOnTile(21, 10);
        ASSERT_NE(span, nullptr);
        EXPECT_EQ(span->GetRouteType(), c.spanRow);
        const std::vector<uint32_t> steam = OpenStepsEastwards(5);
        EXPECT_GE(steam.size(), 14u);
        EXPECT_EQ(OpenStepsEastwards(7), steam);
        Run(RemoveRouteCommand(10, 10, 33, 10, 1, 0));
        EXPECT_EQ(SpanCount(), 0u);
    }
    EXPECT_EQ(Cells(), before);
}

bool ClosedColumn12(uint32_t x, uint32_t y, void* param) {
    ++*static_cast<int*>(param);
    return x == 12 && y >= 5 && y <= 15;
}

// Land that a registered test closes takes no new way: a free route goes
// round it, a straight plan across it finds nothing, and no ramp stands on
// it.
TEST_F(RouteConstructionTest, RegisteredTilePredicatesCloseLand) {
    int asked = 0;
    AddBuildTilePredicate(ClosedColumn12, &asked);
    SetRoutePlannerPlayer(0);
    EXPECT_EQ(PlanRouteToCompletion(10, 10, 14, 10, kTimberTrack, 0), 0);
    EXPECT_GT(PlanRouteToCompletion(10, 10, 14, 10, kTimberTrack, 8), 0);
    for (const PlannedTile& tile : PlannedRouteTiles())
        EXPECT_FALSE(tile.x == 12 && tile.y >= 5 && tile.y <= 15) << tile.x << "," << tile.y;
    EXPECT_FALSE(IsFreeGround(12, 10));
    EXPECT_TRUE(IsFreeGround(12, 16));
    EXPECT_GT(asked, 0);
    RemoveBuildTilePredicate(ClosedColumn12, &asked);
    EXPECT_TRUE(IsFreeGround(12, 10));
    EXPECT_GT(PlanRouteToCompletion(10, 10, 14, 10, kTimberTrack, 0), 0);
}

// What a trial tells a computer company's way of the ground: tiles closed
// to the way, and tiles where a station of the trial will stand.
struct TrialGround {
    int32_t closedX = -1, closedY0 = 0, closedY1 = -1;
    int32_t stationY = -1, stationX0 = 0, stationX1 = -1;
};

bool TrialGroundClosed(uint32_t x, uint32_t y, const void* param) {
    const auto* g = static_cast<const TrialGround*>(param);
    return int32_t(x) == g->closedX && int32_t(y) >= g->closedY0 && int32_t(y) <= g->closedY1;
}

bool TrialGroundStation(uint32_t x, uint32_t y, const void* param) {
    const auto* g = static_cast<const TrialGround*>(param);
    return int32_t(y) == g->stationY && int32_t(x) >= g->stationX0 && int32_t(x) <= g->stationX1;
}

// A computer company's way is answered by planning it as its build plans
// it, changing nothing: without a trial it is accepted or refused as the
// build then is, at the cost the build books. A trial's ground, stations to
// come and reach shape the plan only for that query: the way keeps off the
// closed ground, no span starts beside a station to come, nothing is found
// beyond the reach, and the plan's price and tiles are left in the trial.
TEST_F(RouteConstructionTest, AComputerWaysQueryPlansAsItsBuild) {
    // Every way runs east from (10, 10); a case without ground asks
    // without a trial.
    const TrialGround open, column{12, 5, 15}, besidePond{-1, 0, -1, 10, 11, 32};
    struct Case {
        const char* what;
        int16_t toX;
        uint16_t row, options;
        const TrialGround* ground;
        int64_t reach;
        bool accepted;
    };
    constexpr int64_t kFar = 1000;
    const Case cases[] = {
        {"a straight track", 14, kTimberTrack, 0, nullptr, kFar, true},
        {"a road bridged over the pond", 33, kRoad, 1, nullptr, kFar, true},
        {"a straight track across the pond unbridged", 33, kTimberTrack, 0, nullptr, kFar, false},
        {"a trial's closed ground across a straight way", 14, kTimberTrack, 0, &column, kFar, false},
        {"a trial's closed ground that a free way goes round", 14, kTimberTrack, 8, &column, kFar, true},
        {"a trial's stations beside the pond", 33, kRoad, 1, &besidePond, kFar, false},
        {"a trial's way as long as its reach", 14, kTimberTrack, 0, &open, 5, true},
        {"a trial's ends beyond its reach", 14, kTimberTrack, 0, &open, 3, false},
        {"a trial's way longer than its reach", 14, kTimberTrack, 0, &open, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RouteQueryContext trial;
        trial.closed = TrialGroundClosed;
        trial.stationAt = TrialGroundStation;
        trial.param = c.ground;
        trial.reach = c.reach;
        ComputerRouteCommand command(10, 10, c.toX, 10, c.row, c.options);
        if (c.ground)
            command.trial = &trial;
        // The planner as the player's tools left it.
        SetRoutePlannerPlayer(2);
        SetRoutePlannerFlag(1);
        const std::vector<uint64_t> cells = Cells();
        const int64_t spent = Spent();
        const CommandOutcome answer = command.Query(game_);
        EXPECT_EQ(answer.accepted, c.accepted) << answer.reason;
        EXPECT_EQ(Cells(), cells);
        EXPECT_EQ(Spent(), spent);
        EXPECT_EQ(GetBuildRoutePlanner().player, 2u);
        EXPECT_EQ(GetBuildRoutePlanner().flagWord, 1u);
        EXPECT_TRUE(PlannedRouteTiles().empty());
        SetRoutePlannerFlag(0);
        if (c.ground) {
            EXPECT_EQ(trial.tiles.empty(), !c.accepted);
            EXPECT_LE(int64_t(trial.tiles.size()), c.reach);
            for (const PlannedTile& tile : trial.tiles)
                EXPECT_FALSE(TrialGroundClosed(tile.x, tile.y, c.ground)) << tile.x << "," << tile.y;
            EXPECT_EQ(trial.plannedPrice > 0, c.accepted);
            continue;
        }
        // Built as answered.
        Run(command);
        EXPECT_EQ(Spent() - spent, answer.cost);
        EXPECT_EQ(Cells() != cells, c.accepted);
        FinishConstruction();
        Run(RemoveRouteCommand(10, 10, c.toX, 10, c.row, 0));
    }
}

// A way's query plans in a planner of its own: the plan the world's planner
// holds for the game's construction is there as before, whole and
// buildable, after the player's query and a computer company's, whatever
// flag word they plan with.
TEST_F(RouteConstructionTest, AWaysQueryLeavesTheWorldsPlanAsItWas) {
    SetRoutePlannerPlayer(0);
    SetRoutePlannerFlag(1);
    const int64_t cost = PlanRouteToCompletion(10, 20, 30, 20, kRoad, 8);
    ASSERT_GT(cost, 0);
    const auto planned = [] {
        std::vector<std::array<uint32_t, 3>> tiles;
        for (const PlannedTile& tile : PlannedRouteTiles())
            tiles.push_back({tile.x, tile.y, tile.mask});
        return tiles;
    };
    const auto before = planned();
    ComputerRouteCommand computer(10, 44, 30, 50, kTimberTrack, ComputerRouteCommand::kFreeRoute);
    TrackRouteCommand player(10, 44, 20, 44, kTimberTrack, 1, 0);
    RouteQueryContext answer;
    player.plan = &answer;
    for (const GameCommand* query : std::initializer_list<const GameCommand*>{&computer, &player}) {
        SCOPED_TRACE(query->Name());
        EXPECT_TRUE(query->Query(game_).accepted);
        EXPECT_EQ(planned(), before);
        EXPECT_EQ(GetBuildRoutePlanner().plannedCost, cost);
        EXPECT_EQ(GetBuildRoutePlanner().player, 0u);
        EXPECT_EQ(GetBuildRoutePlanner().flagWord, 1u);
        EXPECT_TRUE(ValidatePlannedRoute());
    }
    EXPECT_FALSE(answer.tiles.empty());
    SetRoutePlannerFlag(0);
}

// The step check answers most moves from the planner's memo: those between
// two tiles of open ground that no hook or trial closes. Over a map of
// water, ways, tunnels, a station and land closed by a hook and by a
// trial, every move is answered with the memo as the rules answer it.
TEST_F(RouteConstructionTest, StepsAnsweredFromTheMemoAreAnsweredByTheRules) {
    ASSERT_NO_FATAL_FAILURE(BuildOneRailStation(30, 12));
    Run(TrackRouteCommand(10, 30, 30, 30, kTrackTunnel, 0, 0));
    Run(TrackRouteCommand(12, 36, 28, 36, kRoadTunnel, 0, 0));
    Run(TrackRouteCommand(8, 24, 18, 24, kTimberTrack, 0, 0));
    Run(TrackRouteCommand(26, 8, 26, 20, kRoad, 0, 0));
    FinishConstruction();
    ASSERT_NE(SpanOnTile(11, 30), nullptr);
    ASSERT_NE(SpanOnTile(13, 36), nullptr);
    int asked = 0;
    AddBuildTilePredicate(ClosedColumn12, &asked);
    const TrialGround ground{16, 20, 40};
    RouteQueryContext trial;
    trial.closed = TrialGroundClosed;
    trial.param = &ground;
    struct Case {
        uint16_t row;
        uint32_t routeType, flags;
        const RouteQueryContext* trial;
    };
    const Case cases[] = {
        {kTimberTrack, 1, 0, nullptr},
        {kTimberTrack, 1, kPlanFreeRoute, nullptr},
        {kTimberTrack, 1, kPlanFreeRoute | kPlanCurvePieces, &trial},
        {kRoad, 2, 0, nullptr},
        {kRoad, 2, kPlanFreeRoute, nullptr},
        {kRoad, 2, kPlanFreeRoute, &trial},
    };
    const WorldMap& map = GetWorldMap();
    constexpr uint8_t kMoves[] = {1, 2, 4, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "row " << c.row << ", flags " << c.flags << (c.trial ? ", trial" : ""));
        BuildSearchContext rules;
        rules.routeType = c.routeType;
        rules.wayRow = c.row;
        rules.flags = c.flags;
        rules.start = {6, 30};
        rules.goal = {50, 44};
        rules.trial = c.trial;
        BuildTileMemo memo;
        memo.NextCall(map.GetWidth(), map.GetHeight());
        BuildSearchContext memoised = rules;
        memoised.memo = &memo;
        int differ = 0, fromMemo = 0;
        for (uint32_t y = 6; y <= 42; ++y)
            for (uint32_t x = 6; x <= 34; ++x)
                for (const uint8_t move : kMoves)
                    for (const uint8_t fromBack : kMoves) {
                        int32_t dx = 0, dy = 0;
                        OffsetOfDirection(move, dx, dy);
                        if (fromBack == move)
                            continue;
                        PathStep from;
                        from.x = uint16_t(x);
                        from.y = uint16_t(y);
                        from.back = fromBack;
                        from.g = 5;
                        from.h = 9;
                        PathStep to;
                        to.x = uint16_t(int32_t(x) + dx);
                        to.y = uint16_t(int32_t(y) + dy);
                        to.back = ReverseDirection(move);
                        to.g = 6;
                        to.h = 8;
                        const bool expected = RouteStepAllowed(to, &from, &rules);
                        if (RouteStepAllowed(to, &from, &memoised) != expected && ++differ <= 5)
                            ADD_FAILURE() << "(" << x << ", " << y << ") back " << int(fromBack) << " moving "
                                          << int(move) << ": the rules say " << expected;
                        fromMemo += memo.OpenGround(x, y, c.routeType, c.trial) &&
                                    memo.OpenGround(to.x, to.y, c.routeType, c.trial);
                    }
        EXPECT_EQ(differ, 0);
        // The memo answered most moves of the map.
        EXPECT_GT(fromMemo, 6000);
    }
    RemoveBuildTilePredicate(ClosedColumn12, &asked);
}

// A one-tile track piece (type 3) with rails from its top (1) to its right
// (2) beside the curve piece of the bends.
class StepRuleTest : public CurvePieceTest {
protected:
    static constexpr uint8_t kEndPieceType = 3;
    static void SetUpTestSuite() {
        CurvePieceTest::SetUpTestSuite();
        SpecialTracksRow* piece = SpecialTracksTable::GetOrCreateRow(kEndPieceType);
        ASSERT_NE(piece, nullptr);
        piece->AreaDescription = ValueTable();
        piece->AreaDescription.Resize(1, 1);
        piece->AreaDescription.Cells().assign({2});
        piece->Directions = ValueTable();
        piece->Directions.Resize(1, 1);
        piece->Directions.Cells().assign({3});
        piece->PathTable = ValueTable();
        piece->PathTable.Resize(2, 1);
        piece->PathTable.Cells().assign({0, 0});
        piece->NrOfRotations = 4;
        piece->IsSwitch = 0;
    }
    void SetUp() override {
        CurvePieceTest::SetUp();
        InstallSpecialTracks();
        GetUiState().DifficultySwitch = 0;
    }
    void TearDown() override {
        GetUiState().DifficultySwitch = 0;
        CurvePieceTest::TearDown();
    }
    static BuildSearchContext Context(uint32_t flags) {
        BuildSearchContext context;
        context.routeType = 1;
        context.wayRow = kTimberTrack;
        context.flags = flags;
        context.player = 0;
        context.start = {50, 2};
        context.goal = {2, 2};
        return context;
    }
    // A move from (fx, fy), reached along fromBack (0 at the start), onto
    // its neighbour (tx, ty), the goal when toGoal.
    static bool Step(BuildSearchContext& context, uint32_t fx, uint32_t fy, uint8_t fromBack, uint32_t tx,
                     uint32_t ty, bool toGoal) {
        PathStep from;
        from.x = uint16_t(fx);
        from.y = uint16_t(fy);
        from.back = fromBack;
        from.g = fromBack == 0 ? 0 : 5;
        from.h = 5;
        PathStep to;
        to.x = uint16_t(tx);
        to.y = uint16_t(ty);
        to.back = DirectionBetween(tx, ty, fx, fy);
        to.g = from.g + 1;
        to.h = toGoal ? 0 : 4;
        return RouteStepAllowed(to, &from, &context);
    }
};

// Out of a one-tile piece at the start only where its rails lead; onto one
// at the goal only where they end.
TEST_F(StepRuleTest, OneTilePiecesAtTheEndsOfAPlan) {
    ASSERT_NE(CreateSpecialTrack(30, 30, 0, kEndPieceType, kTimberTrack, 0), nullptr);
    struct Case {
        const char* what;
        uint32_t fx, fy;
        uint8_t fromBack;
        uint32_t tx, ty;
        bool toGoal;
        bool allowed;
    };
    const Case cases[] = {
        {"out of the start eastwards", 30, 30, 0, 31, 30, false, true},
        {"out of the start northwards", 30, 30, 0, 30, 29, false, true},
        {"out of the start westwards", 30, 30, 0, 29, 30, false, false},
        {"out of the start southwards", 30, 30, 0, 30, 31, false, false},
        {"onto the goal from the east", 31, 30, 2, 30, 30, true, true},
        {"onto the goal from the north", 30, 29, 1, 30, 30, true, true},
        {"onto the goal from the west", 29, 30, 8, 30, 30, true, false},
        {"onto the goal from the south", 30, 31, 4, 30, 30, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildSearchContext context = Context(kPlanFreeRoute);
        EXPECT_EQ(Step(context, c.fx, c.fy, c.fromBack, c.tx, c.ty, c.toGoal), c.allowed);
    }
}

// A turn on existing track: where the track runs along the new leg it
// becomes a junction; across it, never. A free route bends only where a
// curve piece fits, which it does on no straight track.
TEST_F(StepRuleTest, TurnsOnExistingTrack) {
    // Track down column 50, rows 20 to 40.
    Run(TrackRouteCommand(50, 20, 50, 40, kTimberTrack, 0, 0));
    FinishConstruction();
    ASSERT_EQ(GetWorldMap().GetTrackDirections(50, 30), 5u);
    struct Case {
        const char* what;
        uint32_t flags;
        uint32_t fx, fy;
        uint8_t fromBack;
        uint32_t tx, ty;
        bool toGoal;
        bool allowed;
    };
    const Case cases[] = {
        {"from the west, turning south along the track", 0, 50, 30, 8, 50, 31, false, true},
        {"from the west, turning south onto the goal", 0, 50, 30, 8, 50, 31, true, true},
        {"from the north, turning east off the track", 0, 50, 30, 1, 51, 30, false, false},
        {"from the north, turning east onto the goal", 0, 50, 30, 1, 51, 30, true, false},
        // No curve piece fits on straight track.
        {"a free route turning east off the track", kPlanFreeRoute, 50, 30, 1, 51, 30, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildSearchContext context = Context(c.flags);
        EXPECT_EQ(Step(context, c.fx, c.fy, c.fromBack, c.tx, c.ty, c.toGoal), c.allowed);
    }
}

// The harder game: a bend's curve piece joins no track laid beside it, and
// a free route's track does not run on beside a curve piece.
TEST_F(StepRuleTest, TheHarderGameKeepsCurvePiecesClearOfTrack) {
    // Track down column 12, rows 20 to 40, and a curve piece at (40, 50).
    Run(TrackRouteCommand(12, 20, 12, 40, kTimberTrack, 0, 0));
    Run(TrackRouteCommand(41, 45, 41, 55, kTimberTrack, 0, 0));
    FinishConstruction();
    ASSERT_NE(CreateSpecialTrack(40, 50, 0, kCurvePieceType, kTimberTrack, 0), nullptr);
    struct Case {
        const char* what;
        uint32_t fx, fy;
        uint8_t fromBack;
        uint32_t tx, ty;
        bool easy, hard;
    };
    const Case cases[] = {
        // A bend at (11, 30), come from the north, turning east onto the
        // track.
        {"the bend joins the track ahead", 11, 30, 1, 12, 30, true, false},
        // A bend at (13, 25), come from the track at (12, 25), turning
        // south.
        {"the bend comes from the track", 13, 25, 8, 13, 26, true, false},
        {"a bend on open land", 30, 10, 1, 31, 10, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint8_t hard : {0, 1}) {
            GetUiState().DifficultySwitch = hard;
            BuildSearchContext context = Context(kPlanFreeRoute | kPlanCurvePieces);
            EXPECT_EQ(Step(context, c.fx, c.fy, c.fromBack, c.tx, c.ty, false), hard ? c.hard : c.easy)
                << "hard " << int(hard);
        }
    }
    // The track beside the curve piece, entered along it.
    for (uint8_t hard : {0, 1}) {
        GetUiState().DifficultySwitch = hard;
        const BuildSearchContext free = Context(kPlanFreeRoute);
        BuildSearchContext alongColumn = Context(0);
        alongColumn.start = {41, 2};
        EXPECT_EQ(RouteTileAllowed(41, 50, 1, free, false), hard == 0) << "hard " << int(hard);
        EXPECT_TRUE(RouteTileAllowed(41, 50, 1, alongColumn, false)) << "hard " << int(hard);
    }
}

// The harder game's rule holds under a span's row too: a free route's
// bridge or tunnel does not pass the track beside a curve piece.
TEST_F(StepRuleTest, TheHarderGameKeepsSpansClearOfCurvePieces) {
    // Track down column 41, rows 45 to 55, and a curve piece at (40, 50).
    Run(TrackRouteCommand(41, 45, 41, 55, kTimberTrack, 0, 0));
    FinishConstruction();
    ASSERT_NE(CreateSpecialTrack(40, 50, 0, kCurvePieceType, kTimberTrack, 0), nullptr);
    struct Case {
        const char* what;
        uint32_t spanRow;
        uint32_t flags;
        uint32_t y;
        bool hard;
    };
    const Case cases[] = {
        {"a bridge beside the piece", kTrackBridge, kPlanFreeRoute, 50, false},
        {"a tunnel beside the piece", kTrackTunnel, kPlanFreeRoute, 50, false},
        {"a bridge away from the piece", kTrackBridge, kPlanFreeRoute, 47, true},
        {"a bridge of a plan along the start's row", kTrackBridge, 0, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint8_t hard : {0, 1}) {
            GetUiState().DifficultySwitch = hard;
            BuildSearchContext context = Context(c.flags);
            context.spanRow = c.spanRow;
            context.start = {2, int32_t(c.y)};
            EXPECT_EQ(RouteTileAllowed(41, c.y, 2, context, false), hard ? c.hard : true)
                << "hard " << int(hard);
        }
    }
}

// The queue's chunks as a route section of the given bytes.
bool LoadQueueSection(const std::vector<uint8_t>& section) {
    const std::vector<uint8_t> bytes = StoreSection(
        [&] {
            std::vector<uint8_t> copy = section;
            TransferInChunk(copy.data(), uint32_t(copy.size()));
        },
        ChunkTag("ROUT"));
    return ReadsSection(bytes, SerializeRoutePlannerState);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    plat::StoreLE32(b, v);
    out.insert(out.end(), b, b + 4);
}
void PutSized32(std::vector<uint8_t>& out, uint32_t v) {
    Put32(out, 4);
    Put32(out, v);
}
// A chunk: its tag (stored as a little-endian number), its size with the
// header, its bytes.
void PutChunk(std::vector<uint8_t>& out, uint32_t tag, const std::vector<uint8_t>& body) {
    Put32(out, tag);
    Put32(out, uint32_t(body.size() + 8));
    out.insert(out.end(), body.begin(), body.end());
}

// "rbl1" of one player, one row (the road), one job of the given steps.
std::vector<uint8_t> QueueSection(uint32_t players, uint32_t index,
                                  const std::vector<ConstructionStep>& steps, uint32_t pendingSteps) {
    std::vector<uint8_t> rbl1, rbl2, section;
    PutSized32(rbl1, players);
    if (players == 1) {
        PutSized32(rbl1, kRoad + 1);
        for (uint32_t r = 0; r <= kRoad; ++r) {
            PutSized32(rbl1, r == kRoad ? index : 0);
            PutSized32(rbl1, 0);
            PutSized32(rbl1, r == kRoad ? 1 : 0);
            if (r == kRoad) {
                Put32(rbl1, uint32_t(steps.size()));
                Put32(rbl1, 28);
                for (const ConstructionStep& s : steps)
                    for (uint32_t w : {s.x, s.y, s.kind, s.handle, s.value, s.buildId, s.spare})
                        Put32(rbl1, w);
            }
        }
    }
    PutSized32(rbl2, 5);
    Put32(rbl2, 1);
    PutSized32(rbl2, 4);
    Put32(rbl2, 8);
    Put32(rbl2, pendingSteps);
    Put32(rbl2, 0x101);
    PutChunk(section, ChunkTag("rbl1"), rbl1);
    PutChunk(section, ChunkTag("rbl2"), rbl2);
    PutChunk(section, 0, {});
    return section;
}

TEST_F(RouteConstructionTest, SavedQueuesAreCheckedBeforeTheyAreTaken) {
    const std::vector<ConstructionStep> good = {{3, 3, 0, 0, 0, 4, 0}, {4, 3, 0, 0, 0, 4, 0}};
    // A good queue is taken, with the pending count of what it holds rather
    // than the file's.
    ASSERT_TRUE(LoadQueueSection(QueueSection(1, 1, good, 99)));
    ConstructionQueue& queue = GetConstructionQueue();
    EXPECT_EQ(queue.buildCounter, 5u);
    ASSERT_EQ(queue.pending.size(), 1u);
    EXPECT_EQ(queue.pending.at(4).steps, 1u);
    EXPECT_EQ(queue.pending.at(4).trackChanged, 1);
    // Steps off the map or of no kind are dropped, the index kept on its step.
    ASSERT_TRUE(LoadQueueSection(
        QueueSection(1, 2, {{900, 3, 0, 0, 0, 4, 0}, {3, 3, 9, 0, 0, 4, 0}, {5, 3, 0, 0, 0, 4, 0}}, 3)));
    ASSERT_EQ(queue.players[0][kRoad].jobs.size(), 1u);
    EXPECT_EQ(queue.players[0][kRoad].jobs[0].size(), 1u);
    EXPECT_EQ(queue.players[0][kRoad].index, 0u);
    // An index past its job starts the job again.
    ASSERT_TRUE(LoadQueueSection(QueueSection(1, 7, good, 2)));
    EXPECT_EQ(queue.players[0][kRoad].index, 0u);
    EXPECT_EQ(queue.pending.at(4).steps, 2u);
    // Damaged structures are refused and the queue stays as it was.
    std::vector<uint8_t> tooMany = QueueSection(6, 0, {}, 0);
    // Rows beyond any table: the row count's value sits after the chunk
    // header and the player count.
    std::vector<uint8_t> manyRows = QueueSection(1, 0, good, 2);
    plat::StoreLE32(manyRows.data() + 20, 300);
    // A job that announces more steps than its chunk holds.
    std::vector<uint8_t> longJob = QueueSection(1, 0, good, 2);
    plat::StoreLE32(longJob.data() + 8 + 8 + 8 + kRoad * 24 + 24, 5000);
    // Saved marks: a list that announces more than its chunk holds.
    const auto withMarks = [&](uint32_t count, const std::vector<std::array<uint32_t, 3>>& marks) {
        std::vector<uint8_t> section = QueueSection(1, 0, good, 2);
        section.resize(section.size() - 8);
        std::vector<uint8_t> rbl3;
        Put32(rbl3, count);
        Put32(rbl3, 12);
        for (const auto& m : marks)
            for (uint32_t w : m)
                Put32(rbl3, w);
        PutChunk(section, ChunkTag("rbl3"), rbl3);
        PutChunk(section, 0, {});
        return section;
    };
    std::vector<uint8_t> longMarks = withMarks(1000, {{40, 5, 1}});
    for (const std::vector<uint8_t>& bad : {tooMany, manyRows, longJob, longMarks}) {
        EXPECT_FALSE(LoadQueueSection(bad));
        EXPECT_EQ(queue.players[0][kRoad].jobs[0].size(), 2u);
        EXPECT_EQ(queue.buildCounter, 5u);
        EXPECT_FALSE(GetWorldMap().GetRouteFlagA(1, 40, 5));
    }
    // Marks land on ways only; those off the map or off a way are dropped.
    ASSERT_TRUE(LoadQueueSection(withMarks(3, {{40, 5, 4}, {3, 3, 15}, {900, 5, 1}})));
    EXPECT_TRUE(GetWorldMap().GetRouteFlagA(2, 40, 5));
    EXPECT_EQ(GetWorldMap().GetCellKind(3, 3), uint32_t(kCellPlain));

    // The computer routes' new track: one player's runs of (x, y, back).
    using Run = std::vector<std::array<uint16_t, 3>>;
    const auto putRun = [](std::vector<uint8_t>& rbl4, uint32_t steps, const Run& run) {
        Put32(rbl4, steps);
        Put32(rbl4, 5);
        for (const auto& step : run) {
            uint8_t b[5] = {};
            plat::StoreLE16(b, step[0]);
            plat::StoreLE16(b + 2, step[1]);
            b[4] = uint8_t(step[2]);
            rbl4.insert(rbl4.end(), b, b + 5);
        }
    };
    const auto withPlayerRuns = [&](uint32_t players, uint32_t player, uint32_t runCount,
                                    const std::function<void(std::vector<uint8_t>&)>& putRuns) {
        std::vector<uint8_t> section = QueueSection(1, 0, good, 2);
        section.resize(section.size() - 8);
        std::vector<uint8_t> rbl4;
        Put32(rbl4, players);
        Put32(rbl4, player);
        Put32(rbl4, runCount);
        putRuns(rbl4);
        PutChunk(section, ChunkTag("rbl4"), rbl4);
        PutChunk(section, 0, {});
        return section;
    };
    const auto withRuns = [&](uint32_t players, uint32_t player, uint32_t runCount, uint32_t steps,
                              const Run& run) {
        return withPlayerRuns(players, player, runCount,
                              [&](std::vector<uint8_t>& rbl4) { putRun(rbl4, steps, run); });
    };
    const Run run = {{20, 9, 0}, {21, 9, 8}, {22, 9, 8}};
    ASSERT_TRUE(LoadQueueSection(withRuns(1, 2, 1, 3, run)));
    ASSERT_EQ(queue.laidRuns.at(2).size(), 1u);
    EXPECT_EQ(queue.laidRuns.at(2)[0].size(), 3u);
    EXPECT_EQ(queue.laidRuns.at(2)[0][1].back, 8u);
    // A run with a step off the map is dropped whole.
    ASSERT_TRUE(LoadQueueSection(withRuns(1, 2, 1, 3, {{20, 9, 0}, {900, 9, 8}, {22, 9, 8}})));
    EXPECT_TRUE(queue.laidRuns.at(2).empty());
    // The dropped run's later steps are still read past: the run after it
    // loads from where it is stored.
    const Run offMap = {{20, 9, 0}, {900, 9, 8}, {22, 9, 8}};
    ASSERT_TRUE(LoadQueueSection(withPlayerRuns(1, 2, 2, [&](std::vector<uint8_t>& rbl4) {
        putRun(rbl4, 3, offMap);
        putRun(rbl4, 3, run);
    })));
    ASSERT_EQ(queue.laidRuns.at(2).size(), 1u);
    EXPECT_EQ(queue.laidRuns.at(2)[0][0].x, 20u);
    EXPECT_EQ(queue.laidRuns.at(2)[0][2].x, 22u);
    struct Bad {
        const char* what;
        std::vector<uint8_t> section;
    };
    const Bad bads[] = {
        {"six players", withRuns(6, 2, 1, 3, run)},
        {"a player beyond the slots", withRuns(1, 7, 1, 3, run)},
        {"more runs than are kept", withRuns(1, 2, 5000, 3, run)},
        {"a run longer than its chunk", withRuns(1, 2, 1, 3000, run)},
    };
    ASSERT_TRUE(LoadQueueSection(withRuns(1, 2, 1, 3, run)));
    for (const Bad& bad : bads) {
        EXPECT_FALSE(LoadQueueSection(bad.section)) << bad.what;
        EXPECT_EQ(queue.laidRuns.at(2).size(), 1u) << bad.what;
    }
}

// Whether a saved game holds a chunk of the tag.
bool HoldsChunk(const std::vector<uint8_t>& bytes, uint32_t tag) {
    uint8_t b[4];
    plat::StoreLE32(b, tag);
    return std::search(bytes.begin(), bytes.end(), b, b + 4) != bytes.end();
}

// A job queued for an idle worker in the frame of a save: the worker takes
// it up in its next round, in the loaded game as in the saved one, which
// keeps the idle row in "rbl5" while (and only while) there is one.
TEST_F(RouteConstructionTest, AJobQueuedInTheFrameOfASaveWaitsForTheWorkersNextRound) {
    Run(TrackRouteCommand(10, 50, 30, 50, kRoad, 0, 0));
    ASSERT_TRUE(IsConstructionPending(0, kRoad));
    ASSERT_EQ(GetConstructionQueue().players[0][kRoad].busy, 0);
    std::vector<uint8_t> saved, again;
    ASSERT_TRUE(SaveGameToMemory(game_, saved));
    EXPECT_TRUE(HoldsChunk(saved, ChunkTag("rbl5")));
    ASSERT_TRUE(LoadGameFromMemory(game_, saved));
    WorldScope scope(game_.GetWorld());
    ConstructionRowRecord& record = GetConstructionQueue().players[0][kRoad];
    EXPECT_EQ(record.busy, 0);
    ASSERT_TRUE(SaveGameToMemory(game_, again));
    EXPECT_EQ(again, saved);
    const uint32_t next = CurrentGameTimeMs() + 25;
    StepRouteConstruction(next);
    EXPECT_EQ(record.busy, 1);
    EXPECT_EQ(record.lastWork, next);
    ASSERT_TRUE(SaveGameToMemory(game_, again));
    EXPECT_FALSE(HoldsChunk(again, ChunkTag("rbl5")));
}

TEST_F(RouteConstructionTest, SavedIdleRowsAreCheckedBeforeTheyAreTaken) {
    const std::vector<ConstructionStep> good = {{3, 3, 0, 0, 0, 4, 0}, {4, 3, 0, 0, 0, 4, 0}};
    // The queue of the road row with "rbl5" naming (player, row) pairs.
    const auto withIdle = [&](uint32_t count, const std::vector<std::array<uint32_t, 2>>& rows) {
        std::vector<uint8_t> section = QueueSection(1, 0, good, 2);
        section.resize(section.size() - 8);
        std::vector<uint8_t> rbl5;
        Put32(rbl5, count);
        Put32(rbl5, 8);
        for (const auto& row : rows)
            for (uint32_t w : row)
                Put32(rbl5, w);
        PutChunk(section, ChunkTag("rbl5"), rbl5);
        PutChunk(section, 0, {});
        return section;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> section;
        bool loads;
        // The road row's worker at work once loaded.
        uint8_t busy;
    };
    const Case cases[] = {
        {"a file without the chunk: at work", QueueSection(1, 0, good, 2), true, 1},
        {"the road row named idle", withIdle(1, {{0, kRoad}}), true, 0},
        {"another row named idle", withIdle(1, {{0, 1}}), true, 1},
        {"a row beyond the queues besides", withIdle(2, {{4, 200}, {0, kRoad}}), true, 0},
        {"a list longer than its chunk", withIdle(500, {{0, kRoad}}), false, 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(LoadQueueSection(QueueSection(1, 1, good, 2))) << c.what;
        EXPECT_EQ(LoadQueueSection(c.section), c.loads) << c.what;
        const ConstructionRowRecord& record = GetConstructionQueue().players[0][kRoad];
        EXPECT_EQ(record.busy, c.busy) << c.what;
        // A refused section leaves the queue as it was.
        EXPECT_EQ(record.index, c.loads ? 0u : 1u) << c.what;
    }
}

} // namespace

namespace {

// The company's line down x = 10 with the shipped switch at (10, 10), its
// branch leaving through (11, 12) to a track along row 20, and the shipped
// crossing at (10, 30) with a line along row 30; both pieces carry timber
// track and are upgraded by command to another track row.
class PieceUpgradeTest : public RouteConstructionTest {
protected:
    static constexpr uint8_t kSwitch = 0, kCrossing = 1;
    static constexpr uint16_t kUpgrade = 2;

    void SetUp() override {
        RouteConstructionTest::SetUp();
        InstallSpecialTracks();
        RouteNetwork net;
        net.Path(1, {{10, 4}, {10, 40}});
        net.Path(1, {{11, 12}, {11, 20}, {18, 20}});
        net.Path(1, {{4, 30}, {18, 30}});
        net.Apply();
        WorldMap& map = GetWorldMap();
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                if (map.HasTrack(x, y))
                    map.SetRouteType(1, x, y, kTimberTrack);
        ASSERT_NE(CreateSpecialTrack(10, 10, 0, kSwitch, kTimberTrack, 0), nullptr);
        ASSERT_NE(CreateSpecialTrack(10, 30, 0, kCrossing, kTimberTrack, 0), nullptr);
        map.MarkTrackNetworkChanged();
        ASSERT_NE(GetRoutePlanner(kRouteModeTrack), nullptr);
    }

    static SpecialTrack* PieceAt(uint32_t x, uint32_t y) {
        return dynamic_cast<SpecialTrack*>(GetWorldMap().FindSpecialTrack(x, y));
    }
    static int32_t PathPoints(uint8_t type) {
        return int32_t(SpecialTracksTable::Find(type)->PathTable.RowCount());
    }
    // Which of the ways over the pieces the route search finds: down the
    // switch's straight way, into its branch, over the crossing down the
    // line and along the row.
    static std::array<bool, 4> Ways() {
        RoutePlanner* planner = GetRoutePlanner(kRouteModeTrack);
        return {planner->FindRoute(10, 5, 10, 25, nullptr, nullptr, nullptr) != 0,
                planner->FindRoute(10, 5, 18, 20, nullptr, nullptr, nullptr) != 0,
                planner->FindRoute(10, 25, 10, 35, nullptr, nullptr, nullptr) != 0,
                planner->FindRoute(4, 30, 18, 30, nullptr, nullptr, nullptr) != 0};
    }
    void Upgrade() {
        Run(BuildSpecialTrackCommand(10, 10, 0, kSwitch, kUpgrade, 0));
        Run(BuildSpecialTrackCommand(10, 30, 0, kCrossing, kUpgrade, 0));
    }
};

// Until the workers have laid them, the upgraded switch offers only the
// track beneath it and the crossing nothing; then both open every way
// again, and the track beneath still comes back when they are removed.
TEST_F(PieceUpgradeTest, UpgradedPiecesAreLaidByTheWorkers) {
    const std::array<bool, 4> all = {true, true, true, true};
    ASSERT_EQ(Ways(), all);
    Upgrade();
    SpecialTrack* junction = PieceAt(10, 10);
    SpecialTrack* crossing = PieceAt(10, 30);
    ASSERT_NE(junction, nullptr);
    ASSERT_NE(crossing, nullptr);
    EXPECT_EQ(junction->GetRouteType(), kUpgrade);
    EXPECT_FALSE(junction->GetPositionFlag());
    EXPECT_EQ(junction->GetCount(), PathPoints(kSwitch));
    EXPECT_EQ(crossing->GetCount(), PathPoints(kCrossing));
    ASSERT_TRUE(IsConstructionPending(0, kUpgrade));
    const std::array<bool, 4> meanwhile = {true, false, false, false};
    EXPECT_EQ(Ways(), meanwhile);

    // The counts go down one step at a time and never below 0.
    int32_t counts = junction->GetCount() + crossing->GetCount();
    for (uint32_t t = CurrentGameTimeMs(); IsConstructionPending(0, kUpgrade) && t < 1000000; t += 50) {
        StepRouteConstruction(t);
        const int32_t now = junction->GetCount() + crossing->GetCount();
        EXPECT_LE(now, counts);
        EXPECT_GE(junction->GetCount(), 0);
        counts = now;
        if (junction->GetCount() != 0 && crossing->GetCount() != 0) {
            EXPECT_EQ(Ways(), meanwhile);
        }
    }
    EXPECT_FALSE(IsConstructionPending(0, kUpgrade));
    EXPECT_TRUE(GetConstructionQueue().pending.empty());
    EXPECT_EQ(junction->GetCount(), 0);
    EXPECT_EQ(crossing->GetCount(), 0);
    EXPECT_TRUE(GetWorldMap().TrackNetworkChanged());
    EXPECT_EQ(Ways(), all);

    RemoveSpecialTrack(junction);
    EXPECT_EQ(GetWorldMap().GetTrackDirections(10, 11), 5u);
    EXPECT_EQ(GetWorldMap().GetRouteTypeAt(1, 10, 11), kTimberTrack);
}

// A piece removed while its steps are queued leaves steps that find
// nothing: they count as done and touch no other piece.
TEST_F(PieceUpgradeTest, StepsOfARemovedPieceAreDoneWithoutIt) {
    Upgrade();
    RemoveSpecialTrack(PieceAt(10, 10));
    SpecialTrack* crossing = PieceAt(10, 30);
    FinishConstruction();
    EXPECT_TRUE(GetConstructionQueue().pending.empty());
    EXPECT_EQ(crossing->GetCount(), 0);
    EXPECT_EQ(GetWorldMap().GetTrackDirections(10, 11), 5u);
}

// A game saved halfway through the upgrade goes on to the same game as
// the one that was not saved.
TEST_F(PieceUpgradeTest, SavedMidUpgradeGoesOnTheSame) {
    Upgrade();
    uint32_t type = 0, interval = 0, fields = 0;
    ASSERT_TRUE(GetConstructionWorker(kUpgrade, 0, type, interval, fields));
    const int32_t total = PathPoints(kSwitch) + PathPoints(kCrossing);
    int32_t left = total;
    for (uint32_t t = CurrentGameTimeMs(); left == total && t < 1000000; t += 50) {
        StepRouteConstruction(t);
        left = PieceAt(10, 10)->GetCount() + PieceAt(10, 30)->GetCount();
    }
    ASSERT_LT(left, total);
    ASSERT_GT(left, 0);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(SaveGameToMemory(game_, saved));
    FinishConstruction();
    std::vector<uint8_t> unsaved;
    ASSERT_TRUE(SaveGameToMemory(game_, unsaved));
    ASSERT_EQ(PieceAt(10, 10)->GetCount(), 0);

    ASSERT_TRUE(LoadGameFromMemory(game_, saved));
    WorldScope scope(game_.GetWorld());
    EXPECT_EQ(PieceAt(10, 10)->GetCount() + PieceAt(10, 30)->GetCount(), left);
    EXPECT_TRUE(IsConstructionPending(0, kUpgrade));
    FinishConstruction();
    EXPECT_EQ(PieceAt(10, 10)->GetCount(), 0);
    EXPECT_EQ(PieceAt(10, 30)->GetCount(), 0);
    std::vector<uint8_t> loaded;
    ASSERT_TRUE(SaveGameToMemory(game_, loaded));
    EXPECT_EQ(SavedGameHash(unsaved), SavedGameHash(loaded));
    EXPECT_EQ(loaded, unsaved);
}

} // namespace

// A way laid over a water-route or an airfield cell costs the price of the
// plan's span there, and the cell becomes the way's.
TEST_F(RouteConstructionTest, WaysOverWaterRouteAndAirfieldCellsCostTheSpan) {
    WorldMap& map = GetWorldMap();
    map.SetRouteKind(30, 50, 4);
    map.SetRouteKind(31, 50, 8);
    BuildRoutePlanner& planner = GetBuildRoutePlanner();
    const uint32_t span = planner.spanRow;
    struct Case {
        uint32_t routeType, wayRow, spanRow;
        uint32_t sub;
    };
    for (const Case& c : {Case{1, kTimberTrack, kTrackBridge, 1}, Case{2, kRoad, kRoadBridge, 2},
                          Case{1, kTimberTrack, 0, 1}}) {
        planner.spanRow = c.spanRow;
        for (uint32_t x : {30u, 31u}) {
            SCOPED_TRACE("route type " + std::to_string(c.routeType) + " at x " + std::to_string(x));
            TileEditRecord record = ReadTileEdit(x, 50, c.routeType);
            EXPECT_EQ(PieceCost(record, 5, c.routeType, c.wayRow, 0),
                      int64_t(GetRouteConstructionCost(int32_t(c.spanRow))));
            EXPECT_EQ(record.sub, c.sub);
            EXPECT_EQ(c.routeType == 1 ? record.trackRow : record.roadRow, c.wayRow);
            EXPECT_EQ(record.mask, 5u);
        }
    }
    planner.spanRow = span;
}
