// Milliseconds per tick of a headless game on a generated 512 x 512 map with
// its towns and factories and, on schedules, 500 road vehicles alone or the
// whole mix: 500 road vehicles, 100 trains on signalled lines, 30 ships and
// 30 aircraft. The lines are laid on free lots of the map; the vehicles are
// bought and scheduled by the game's commands. The reference is the same
// world before its vehicles are bought, ticked as long in the same run.
// Reported: p50 and p99 of the ms per tick, their ratios to the reference,
// per mode the vehicles bought, placed and moving in the last half of the
// measured ticks (a jam that sets in early shows), and a hash of the world
// at the end (always after the same ticks).
#include "bench/bench_lines.h"
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "economy/city.h"
#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "gameloop/vehicle_commands.h"
#include "platform/clock.h"
#include "tests/shipped_layouts.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "transport/signals.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "view/installed_pictures.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMapSize = 512;
constexpr uint32_t kSeed = 4243;
// The bench's own vehicle types, one per mode, past the shipped rows.
constexpr int32_t kFirstType = 900;
// A lot: two stations apart by its width less 12 tiles and the way between
// them; road lines take smaller lots than the others.
constexpr LotSize kLot = {36, 12};
constexpr LotSize kRailLot = {22, 6};
constexpr LotSize kRoadLot = {24, 8};
constexpr uint32_t kFrameMs = 25;
// Ticks before the measurement (the vehicles are placed and set off), and
// the measured ticks; the same for the reference.
constexpr uint32_t kWarmUpTicks = 400;
constexpr uint32_t kMeasuredTicks = 12000;

struct Mix {
    const char* name;
    // Lines per mode (road, rail, water, air) and vehicles per line.
    uint32_t lines[4];
    uint32_t perLine[4];
};

// Few vehicles per line, so that every one finds a free bay to be placed
// in and room to run. A rail line is one track worked both ways with a
// signal halfway: a train holds the block beyond the signal until it comes
// back past it, so two trains on one line end up waiting at the signal for
// each other's block. Each line carries one train. A water line is a
// one-tile channel to one bay of each harbour: two ships share it.
const Mix kMixes[] = {
    {"road", {100, 0, 0, 0}, {5, 0, 0, 0}},
    {"all", {100, 100, 15, 5}, {5, 1, 2, 6}},
};

// The world hash of the mix after its ticks, as the straightforward code
// gives it (with the shipped game data); 0 where none is written down.
// Recorded again when the towns' population came to follow their houses at
// once (the town centres' passengers follow it), and again when the towns'
// cars came to hold what follows them to their own pace, to start from the
// road sites of the towns' grids, and the factories to change once a day;
// the mix of all modes once more when those changes met the ships' turning
// about their middle and the route queues' restart after a load; both
// again when engines came to name the waggons they pull, a grain farm's
// yearly harvest came to a year's worth of grain and a vehicle that passed
// another came to move again once clear of it; both again when saved games
// came to keep the year's limit of demand events; both again when fares,
// running and station costs and the start money were rebalanced (the
// companies' money and what they can afford take another course); both
// again when each special event came to run at most once a plan (and the
// steel shortage up to the last years) and the biplane to cost less to run;
// both again when the ways' times per tile were set right, vehicles came to
// stop before a missing piece of their way, stations to reach factories
// beside their own buildings, road vehicles leaving a stop to pass those
// queueing for its bays, trains to turn off at switches before held blocks
// and gaps, and a departing train's cars to move onto their new squares;
// both again when the game's rules came to be saved in the session section
// (every saved game's bytes, which the hash reads) and the vehicles' ways,
// passing and junctions changed beside it.
constexpr uint32_t kExpectedHash[] = {533017327u, 1863248967u};

struct Scene {
    Game game;
    std::vector<BenchLine> lines;
    std::string error;

    explicit Scene(const Mix& mix) {
        error = StartGeneratedWorld(game, kMapSize, kSeed);
        if (!error.empty())
            return;
        AddBenchVehicleTypes(kFirstType, "Bench vehicle");
        if (Player* player = GetPlayer(0))
            player->Pay(1000000000, -1, 0);
        LayLines(mix);
    }

    ~Scene() { ResetWorld(game); }

    void LayLines(const Mix& mix) {
        // The large lots first, then the road lots and the rail lots in what
        // is left.
        std::vector<uint8_t> used;
        const uint32_t wanted = mix.lines[2] + mix.lines[3];
        const auto lots = FindLots(wanted, kLot, used);
        const auto roadLots = FindLots(mix.lines[0], kRoadLot, used);
        const auto railLots = FindLots(mix.lines[1], kRailLot, used);
        if (lots.size() < wanted || railLots.size() < mix.lines[1] || roadLots.size() < mix.lines[0]) {
            error = "the map has room for " + std::to_string(lots.size()) + " of " + std::to_string(wanted) +
                    " lines, " + std::to_string(roadLots.size()) + " of " + std::to_string(mix.lines[0]) +
                    " road lines and " + std::to_string(railLots.size()) + " of " +
                    std::to_string(mix.lines[1]) + " rail lines";
            return;
        }
        CreateRoutePlanners();
        RouteNetwork net;
        size_t lot = 0;
        for (int32_t mode = 0; mode < 4; ++mode)
            for (uint32_t i = 0; i < mix.lines[mode]; ++i) {
                const auto [x0, y0] = mode == 0 ? roadLots[i] : mode == 1 ? railLots[i] : lots[lot++];
                const LotSize size = mode == 0 ? kRoadLot : mode == 1 ? kRailLot : kLot;
                BenchLine line{mode, TestStationOf(mode, int32_t(x0 + 2), int32_t(y0 + 2)),
                               TestStationOf(mode, int32_t(x0 + size.width - 10), int32_t(y0 + 2))};
                LayoutTile pa, pb;
                if (!line.a || !line.b || !line.a->GetLoadPoint(1, pa) || !line.b->GetLoadPoint(1, pb)) {
                    error = "no station of mode " + std::to_string(mode);
                    return;
                }
                const uint32_t bend = y0 + size.height - 2;
                const std::initializer_list<std::pair<uint32_t, uint32_t>> points = {
                    {uint32_t(pa.x), uint32_t(pa.y)},
                    {uint32_t(pa.x), bend},
                    {uint32_t(pb.x), bend},
                    {uint32_t(pb.x), uint32_t(pb.y)}};
                if (mode == 0) {
                    net.Path(0, points);
                } else if (mode == 1) {
                    net.Path(1, {{uint32_t(pa.x), uint32_t(pa.y)}, {uint32_t(pb.x), uint32_t(pb.y)}});
                } else if (mode == 2) {
                    LayTestWaterWay(points);
                }
                lines.push_back(line);
            }
        net.Apply();
        for (const BenchLine& line : lines)
            PlaceTestStations({line.a, line.b});
        RebuildRoutePlannerGraph(0);
        RebuildRoutePlannerGraph(1);
        NoteWaterNetworkChanged();
        // A signal halfway along each rail line.
        for (const BenchLine& line : lines) {
            LayoutTile pa, pb;
            if (line.mode != 1 || !line.a->GetLoadPoint(1, pa) || !line.b->GetLoadPoint(1, pb))
                continue;
            CreateSignal(uint32_t(pa.x + pb.x) / 2, uint32_t(pa.y), 0);
        }
        RefreshSignalsIfDirty();
    }

    void BuyVehicles(const Mix& mix) { error = BuyLineVehicles(game, lines, mix.perLine, kFirstType); }

    std::vector<double> Run(uint32_t ticks) { return PlayTimedTicks(game, ticks, kFrameMs); }
};

void BM_WorldTick(benchmark::State& state) {
    const size_t index = size_t(state.range(0));
    const Mix& mix = kMixes[index];
    state.SetLabel(mix.name);
    for (auto _ : state) {
        Scene scene(mix);
        if (!scene.error.empty()) {
            state.SkipWithError(scene.error.c_str());
            return;
        }
        // The reference: the same world with its lines and no vehicles.
        scene.Run(kWarmUpTicks);
        const std::vector<double> reference = scene.Run(kMeasuredTicks);
        scene.BuyVehicles(mix);
        if (!scene.error.empty()) {
            state.SkipWithError(scene.error.c_str());
            return;
        }
        scene.Run(kWarmUpTicks);
        std::vector<double> ticks = scene.Run(kMeasuredTicks / 2);
        const ModeTally tally;
        const std::vector<double> lastHalf = scene.Run(kMeasuredTicks - kMeasuredTicks / 2);
        ticks.insert(ticks.end(), lastHalf.begin(), lastHalf.end());
        const uint32_t hash = SavedWorldHash(scene.game);
        const double p50 = Percentile(ticks, 0.5), p99 = Percentile(ticks, 0.99);
        const double r50 = Percentile(reference, 0.5), r99 = Percentile(reference, 0.99);
        tally.Report(state, 0, false);
        state.counters["p50_ms"] = p50;
        state.counters["p99_ms"] = p99;
        state.counters["ref_p50_ms"] = r50;
        state.counters["ref_p99_ms"] = r99;
        state.counters["p50_vs_ref"] = r50 > 0 ? p50 / r50 : 0;
        state.counters["p99_vs_ref"] = r99 > 0 ? p99 / r99 : 0;
        state.counters["end_hash"] = double(hash);
        // Optimised code must end in the hash that the plain code gave.
        if (kExpectedHash[index] != 0 && hash != kExpectedHash[index])
            std::fprintf(stderr, "world_tick %s: end hash %u differs from the recorded %u\n", mix.name, hash,
                         kExpectedHash[index]);
        state.counters["hash_as_recorded"] = kExpectedHash[index] == hash ? 1 : 0;
    }
}
// One run each: the scene is built and ticked once, so that the end hash
// always comes after the same ticks.
BENCHMARK(BM_WorldTick)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
