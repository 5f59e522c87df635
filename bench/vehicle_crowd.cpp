// Ten thousand vehicles of every mode on a generated 2048 x 2048 world with
// its towns and factories and three computer companies, one tick per frame
// as a local game runs. The stations (the landing stages on the map's own
// water), roads, tracks and signals are built and the vehicles bought and
// scheduled by the game's commands. The reference is the same world before
// its vehicles are bought, ticked as long in the same run. Reported: the
// median, the 99th percentile and the longest tick in ms of processor time
// (what other work on a busy machine takes is left out), for both; per
// mode the vehicles bought, placed and moving in the last half of the
// measured ticks; the computer companies' vehicles; the set-up's seconds;
// the main stages of the tick (the towns, the vehicles, the town cars, the
// date step, the production, the computer players: the game's own stage
// timer in ms that passed, its 99th percentile, longest and sum over the
// ticks, and what it took in the longest tick), for both; and a hash of the world at the end (always after
// the same ticks).
//
// MD_BENCH_CROWD_SMALL=1 plays a 512 x 512 world with fewer lines for a few
// hundred ticks, so that the tests' short run stays short.
//
// The index of the longest measured tick is reported as `longest_tick`. The
// world plays alike in every run, so a second run can look into that tick:
// MD_BENCH_CROWD_TICK=N counts per mode what the vehicles did in measured
// tick N (`tick_*` counters), and with MD_BENCH_CROWD_PERF_CTL=FIFO (and
// MD_BENCH_CROWD_PERF_ACK=FIFO) it switches a profiler started with
// `perf record -D -1 --control fifo:FIFO,ACK` on for that tick only.
#include "bench/crowd_scene.h"
#include "data/generated/route_tables.h"
#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/route_commands.h"
#include "gameloop/saved_game.h"
#include "gameloop/station_commands.h"
#include "platform/clock.h"
#include "tests/shipped_layouts.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "vehicles/vehicle.h"
#include "view/installed_pictures.h"
#include "world/game_settings.h"
#include "world/player.h"
#include "world/world_map.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// How the vehicles are bought: all in one frame, or five a frame as a
// player buys over time. Bought at once, the vehicles of the alike lines
// run in step for good: they arrive, load and leave in the same ticks, and
// each leaving plans its way. Bought over time, fewer of them have found a
// free bay to be placed in by the end, and those waiting try again.
struct Purchase {
    const char* name;
    uint32_t perFrame;
};
constexpr Purchase kPurchases[] = {{"bought at once", 0}, {"bought five a frame", 5}};

// 6,504 buses (eight to a line), 496 trains (one to a signalled line: two
// on one track would wait for each other's block), 2,000 ships (four to a
// line) and 1,000 aircraft (ten to a line): few stations for the vehicles,
// as each station built relinks every other.
constexpr Crowd kFullCrowd = {2048, {813, 496, 500, 100},      {8, 1, 4, 10}, 600,
                              6400, {2284025077u, 1694972686u}};
constexpr Crowd kSmallCrowd = {512, {40, 20, 16, 8}, {8, 1, 4, 10}, 100, 300, {350512953u, 2390954567u}};

const Crowd& CrowdOfRun() {
    const char* small = std::getenv("MD_BENCH_CROWD_SMALL");
    return small && small[0] == '1' ? kSmallCrowd : kFullCrowd;
}

// What each vehicle was doing, to tell what one tick changed.
struct VehicleSnapshot {
    int32_t mode, state;
    uint32_t tiles, stop, routePosition, wake;
};

std::map<ObjectHandle, VehicleSnapshot> SnapshotVehicles() {
    std::map<ObjectHandle, VehicleSnapshot> snapshot;
    for (Vehicle* vehicle : AllVehicles())
        snapshot[vehicle->GetId()] = {vehicle->GetConnectionType() & 3, vehicle->GetState(),
                                      vehicle->GetTilesTravelled(),     vehicle->GetCurrentStop(),
                                      vehicle->GetRoutePosition(),      vehicle->GetWakeTime()};
    return snapshot;
}

// Writes a command to a profiler's control fifo and waits for its answer
// on the other fifo when there is one.
void TellProfiler(const char* command) {
    const char* control = std::getenv("MD_BENCH_CROWD_PERF_CTL");
    if (!control || !control[0])
        return;
    if (std::FILE* fifo = std::fopen(control, "w")) {
        std::fprintf(fifo, "%s\n", command);
        std::fclose(fifo);
    }
    const char* ack = std::getenv("MD_BENCH_CROWD_PERF_ACK");
    if (!ack || !ack[0])
        return;
    if (std::FILE* fifo = std::fopen(ack, "r")) {
        char answer[16];
        if (!std::fgets(answer, sizeof answer, fifo))
            answer[0] = 0;
        std::fclose(fifo);
    }
}

// One measured tick looked into: per mode the vehicles that were there,
// that changed state, moved on the map (and the tiles), changed their
// current stop or their route position, or were woken again.
class TickProbe {
public:
    // The measured tick named by MD_BENCH_CROWD_TICK; none when unset.
    TickProbe() {
        const char* tick = std::getenv("MD_BENCH_CROWD_TICK");
        if (tick && tick[0])
            tick_ = std::strtol(tick, nullptr, 10);
    }

    // Plays `ticks` measured ticks from measured tick `first`, looking into
    // the probed one when it falls among them.
    std::vector<double> Play(CrowdScene& scene, uint32_t first, uint32_t ticks,
                             std::vector<TickStages>& stages) {
        if (tick_ < long(first) || tick_ >= long(first) + long(ticks))
            return scene.Play(ticks, &stages);
        const uint32_t before = uint32_t(tick_ - long(first));
        std::vector<double> times = scene.Play(before, &stages);
        const auto start = SnapshotVehicles();
        TellProfiler("enable");
        const std::vector<double> probed = scene.Play(1, &stages);
        TellProfiler("disable");
        Compare(start, SnapshotVehicles());
        probedMs_ = probed.front();
        times.push_back(probed.front());
        const std::vector<double> rest = scene.Play(ticks - before - 1, &stages);
        times.insert(times.end(), rest.begin(), rest.end());
        return times;
    }

    void Report(benchmark::State& state) const {
        if (tick_ < 0)
            return;
        state.counters["tick_index"] = double(tick_);
        state.counters["tick_ms"] = probedMs_;
        static const char* const kModeNames[4] = {"road", "rail", "water", "air"};
        for (size_t mode = 0; mode < 4; ++mode) {
            const std::string name = std::string("tick_") + kModeNames[mode];
            const Counts& c = counts_[mode];
            state.counters[name] = c.present;
            state.counters[name + "_state_changed"] = c.stateChanged;
            state.counters[name + "_moved"] = c.moved;
            state.counters[name + "_tiles"] = c.tiles;
            state.counters[name + "_stop_changed"] = c.stopChanged;
            state.counters[name + "_route_moved"] = c.routeMoved;
            state.counters[name + "_woken"] = c.woken;
        }
    }

private:
    struct Counts {
        double present = 0, stateChanged = 0, moved = 0, tiles = 0, stopChanged = 0, routeMoved = 0,
               woken = 0;
    };

    void Compare(const std::map<ObjectHandle, VehicleSnapshot>& before,
                 const std::map<ObjectHandle, VehicleSnapshot>& after) {
        for (const auto& [id, now] : after) {
            Counts& c = counts_[size_t(now.mode)];
            ++c.present;
            const auto it = before.find(id);
            if (it == before.end())
                continue;
            const VehicleSnapshot& was = it->second;
            c.stateChanged += now.state != was.state ? 1 : 0;
            c.moved += now.tiles != was.tiles ? 1 : 0;
            c.tiles += double(now.tiles - was.tiles);
            c.stopChanged += now.stop != was.stop ? 1 : 0;
            c.routeMoved += now.routePosition != was.routePosition ? 1 : 0;
            c.woken += now.wake != was.wake ? 1 : 0;
        }
    }

    long tick_ = -1;
    double probedMs_ = 0;
    Counts counts_[4];
};

void ReportTimes(benchmark::State& state, const std::string& prefix, const std::vector<double>& times) {
    state.counters[prefix + "p50_ms"] = Percentile(times, 0.5);
    state.counters[prefix + "p99_ms"] = Percentile(times, 0.99);
    state.counters[prefix + "max_ms"] = Percentile(times, 1.0);
}

// The stages worth naming: the commands, the towns, the vehicles, the town cars, the
// date step (the month's and year's work), the production and the
// computer players.
struct NamedStage {
    ProfileBucket bucket;
    const char* name;
};
constexpr NamedStage kNamedStages[] = {
    {ProfileBucket::StateChange, "commands"}, {ProfileBucket::CityG, "towns"},
    {ProfileBucket::Vehicles, "vehicles"},    {ProfileBucket::PrivateCars, "cars"},
    {ProfileBucket::World, "date"},           {ProfileBucket::Production, "production"},
    {ProfileBucket::Players, "players"},      {ProfileBucket::Effects, "effects"},
    {ProfileBucket::Gimmick, "gimmicks"}};

// Per named stage its 99th percentile, longest and sum over the ticks, and
// what it took in the longest tick.
void ReportStages(benchmark::State& state, const std::string& prefix, const std::vector<double>& ticks,
                  const std::vector<TickStages>& stages) {
    const size_t longest = size_t(std::max_element(ticks.begin(), ticks.end()) - ticks.begin());
    for (const NamedStage& stage : kNamedStages) {
        std::vector<double> times;
        double sum = 0;
        for (const TickStages& tick : stages) {
            times.push_back(tick[size_t(stage.bucket)]);
            sum += times.back();
        }
        const std::string name = prefix + stage.name;
        state.counters[name + "_p99_ms"] = Percentile(times, 0.99);
        state.counters[name + "_max_ms"] = Percentile(times, 1.0);
        state.counters[name + "_sum_ms"] = sum;
        if (longest < stages.size())
            state.counters[name + "_in_longest_ms"] = stages[longest][size_t(stage.bucket)];
    }
}

// The longest measured tick's index as a counter, and the ten longest
// ticks with their indices on the error stream, to look into with
// MD_BENCH_CROWD_TICK.
void ReportLongestTicks(benchmark::State& state, const std::vector<double>& ticks) {
    std::vector<size_t> order(ticks.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const size_t shown = std::min<size_t>(10, order.size());
    std::partial_sort(order.begin(), order.begin() + long(shown), order.end(), [&ticks](size_t a, size_t b) {
        return ticks[a] > ticks[b] || (ticks[a] == ticks[b] && a < b);
    });
    if (shown > 0)
        state.counters["longest_tick"] = double(order.front());
    std::fprintf(stderr, "vehicle_crowd: longest ticks (index ms):");
    for (size_t i = 0; i < shown; ++i)
        std::fprintf(stderr, " %zu %.2f", order[i], ticks[order[i]]);
    std::fprintf(stderr, "\n");
}

void BM_VehicleCrowd(benchmark::State& state) {
    const Crowd& crowd = CrowdOfRun();
    const size_t variant = size_t(state.range(0));
    const Purchase& purchase = kPurchases[variant];
    for (auto _ : state) {
        const auto setUpStart = std::chrono::steady_clock::now();
        CrowdScene scene(crowd);
        if (!scene.error.empty()) {
            state.SkipWithError(scene.error.c_str());
            return;
        }
        state.counters["set_up_s"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - setUpStart).count();
        // The reference: the same world with its lines and no vehicles.
        scene.Play(crowd.warmUpTicks);
        std::vector<TickStages> referenceStages, stages;
        const std::vector<double> reference = scene.Play(crowd.measuredTicks, &referenceStages);
        scene.BuyVehicles(crowd, purchase.perFrame);
        if (!scene.error.empty()) {
            state.SkipWithError(scene.error.c_str());
            return;
        }
        scene.Play(crowd.warmUpTicks);
        TickProbe probe;
        const uint32_t half = crowd.measuredTicks / 2;
        std::vector<double> ticks = probe.Play(scene, 0, half, stages);
        const ModeTally tally;
        const std::vector<double> lastHalf = probe.Play(scene, half, crowd.measuredTicks - half, stages);
        ticks.insert(ticks.end(), lastHalf.begin(), lastHalf.end());
        const uint32_t hash = SavedWorldHash(scene.game);
        tally.Report(state, 0, true, "computer_vehicles");
        ReportTimes(state, "", ticks);
        ReportTimes(state, "ref_", reference);
        ReportStages(state, "", ticks, stages);
        ReportStages(state, "ref_", reference, referenceStages);
        ReportLongestTicks(state, ticks);
        probe.Report(state);
        state.SetLabel(std::string(purchase.name) + ", end hash " + std::to_string(hash));
        // Faster code must end in the hash that the plain code gave.
        const uint32_t expected = crowd.expectedHash[variant];
        if (expected != 0 && hash != expected)
            std::fprintf(stderr, "vehicle_crowd: end hash %u differs from the recorded %u\n", hash, expected);
        state.counters["hash_as_recorded"] = expected == hash ? 1 : 0;
    }
}
// One run each: the scene is built and ticked once, so that the end hash
// always comes after the same ticks.
BENCHMARK(BM_VehicleCrowd)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
