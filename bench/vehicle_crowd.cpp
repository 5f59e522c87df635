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
// `perf record -D -1 --control fifo:FIFO,ACK` on for that tick only. It
// also counts the vehicles' changes of state in that tick, from and to
// (`tick_<mode>_<from>_to_<to>`, with the states' names on the error
// stream). Under callgrind started with --instr-atstart=no the code is
// instrumented from three ticks before that tick on, and its counts are
// those of that tick alone, written out as "probed tick".
//
// The reference's longest tick is reported as `ref_longest_tick` (its ten
// longest on the error stream); MD_BENCH_CROWD_REF_TICK=N switches the
// profiler on for the reference's tick N alike.
//
// BM_VehicleCrowdFloor plays the bought-at-once run alike and sets the
// wave tick (the plain code's longest, or MD_BENCH_CROWD_TICK) beside the
// memory its vehicle steps read, walked bare (bench/crowd_memory_walk.h):
// just before that tick, with the caches emptied before each, the walk's
// processor ms with the loads of a vehicle overlapping (`floor_walk_ms`),
// with the look-ahead the tick uses (`floor_walk_ahead_ms`), one load after
// another (`floor_chase_ms`), and the look-ahead walk once more with the
// lines at hand (`floor_walk_warm_ms`); then the tick itself from emptied
// caches (`tick_ms`; with MD_BENCH_CROWD_FLOOR_WARM=1 from caches the walk
// has filled, `floor_tick_warmed`), and each as a multiple of the
// look-ahead walk (`tick_over_walk`, `longest_over_walk`). The walk reads
// and changes nothing, so the run ends on the crowd's recorded hash.
#include "bench/crowd_memory_walk.h"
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
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(label)
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <utility>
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

bool SmallRun() {
    const char* small = std::getenv("MD_BENCH_CROWD_SMALL");
    return small && small[0] == '1';
}

const Crowd& CrowdOfRun() {
    return SmallRun() ? kSmallCrowd : kFullCrowd;
}

// The measured tick the plain code finds longest with the vehicles bought
// at once: a wave of the buses leaving and moving in step.
uint32_t WaveTickOfRun() {
    return SmallRun() ? 20u : 3154u;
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
// that changed state (and from which state to which), moved on the map
// (and the tiles), changed their current stop or their route position, or
// were woken again; with `floor`, the bare walk over their memory beside it.
class TickProbe {
public:
    // The measured tick named by MD_BENCH_CROWD_TICK; without it none, or
    // with `floor` the wave tick.
    explicit TickProbe(bool floor) : floor_(floor) {
        const char* tick = std::getenv("MD_BENCH_CROWD_TICK");
        if (tick && tick[0])
            tick_ = std::strtol(tick, nullptr, 10);
        else if (floor)
            tick_ = long(WaveTickOfRun());
    }

    // Plays `ticks` measured ticks from measured tick `first`, looking into
    // the probed one when it falls among them.
    std::vector<double> Play(CrowdScene& scene, uint32_t first, uint32_t ticks,
                             std::vector<TickStages>& stages) {
        if (tick_ < long(first) || tick_ >= long(first) + long(ticks))
            return scene.Play(ticks, &stages);
        const uint32_t before = uint32_t(tick_ - long(first));
        // A simulated cache sees the ticks just before, as the tick's own
        // caches do.
        constexpr uint32_t kInstrumentedBefore = 3;
        const uint32_t warm = std::min(before, kInstrumentedBefore);
        std::vector<double> times = scene.Play(before - warm, &stages);
        CALLGRIND_START_INSTRUMENTATION;
        const std::vector<double> warmTimes = scene.Play(warm, &stages);
        times.insert(times.end(), warmTimes.begin(), warmTimes.end());
        const auto start = SnapshotVehicles();
        World& world = scene.game.GetWorld();
        const std::vector<double> probed = scene.Play(1, &stages, [this, &scene, &world] {
            if (floor_)
                WalkFloor(world, scene.game.Clock().GetTime());
            CALLGRIND_ZERO_STATS;
            TellProfiler("enable");
        });
        TellProfiler("disable");
        CALLGRIND_DUMP_STATS_AT("probed tick");
        CALLGRIND_STOP_INSTRUMENTATION;
        Compare(start, SnapshotVehicles());
        probedMs_ = probed.front();
        times.push_back(probed.front());
        const std::vector<double> rest = scene.Play(ticks - before - 1, &stages);
        times.insert(times.end(), rest.begin(), rest.end());
        return times;
    }

    void Report(benchmark::State& state, double longestMs) const {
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
        std::fprintf(stderr,
                     "vehicle_crowd: tick %ld changes of state (mode from -> to: vehicles, of them moved):\n",
                     tick_);
        for (const auto& [key, count] : transitions_) {
            const auto [mode, from, to] = key;
            state.counters[std::string("tick_") + kModeNames[mode] + "_" + std::to_string(from) + "_to_" +
                           std::to_string(to)] = count.first;
            std::fprintf(stderr, "  %s %s -> %s: %.0f, %.0f\n", kModeNames[mode], VehicleStateName(from),
                         VehicleStateName(to), count.first, count.second);
        }
        if (!floor_)
            return;
        state.counters["floor_vehicles"] = double(walk_.Vehicles());
        state.counters["floor_lines"] = double(walk_.Lines());
        state.counters["floor_lane_reads"] = double(walk_.LaneReads());
        for (int kind = 0; kind < CrowdMemoryWalk::kKinds; ++kind)
            state.counters[std::string("floor_lines_") + CrowdMemoryWalk::kKindNames[kind]] =
                double(walk_.LinesOf(CrowdMemoryWalk::Kind(kind)));
        state.counters["floor_walk_ms"] = walkMs_;
        state.counters["floor_walk_ahead_ms"] = aheadMs_;
        state.counters["floor_chase_ms"] = chaseMs_;
        state.counters["floor_walk_warm_ms"] = warmMs_;
        state.counters["floor_tick_warmed"] = warmedTick_ ? 1 : 0;
        state.counters["tick_over_walk"] = aheadMs_ > 0 ? probedMs_ / aheadMs_ : 0;
        state.counters["longest_over_walk"] = aheadMs_ > 0 ? longestMs / aheadMs_ : 0;
    }

private:
    struct Counts {
        double present = 0, stateChanged = 0, moved = 0, tiles = 0, stopChanged = 0, routeMoved = 0,
               woken = 0;
    };

    // Just before the tick at `now`: the walks over the lines of the
    // vehicles due, each from emptied caches, and the caches emptied again
    // for the tick.
    void WalkFloor(World& world, uint32_t now) {
        walk_.Capture(world, now);
        walk_.Evict();
        walkMs_ = walk_.Walk(world, false);
        walk_.Evict();
        aheadMs_ = walk_.Walk(world, true);
        warmMs_ = walk_.Walk(world, true);
        walk_.Evict();
        chaseMs_ = walk_.Chase();
        // The tick from emptied caches; with MD_BENCH_CROWD_FLOOR_WARM=1
        // from caches the walk has just filled with its lines instead,
        // which tells how much of the tick waits for memory.
        const char* warm = std::getenv("MD_BENCH_CROWD_FLOOR_WARM");
        warmedTick_ = warm && warm[0] == '1';
        walk_.Evict();
        if (warmedTick_)
            walk_.Walk(world, false);
    }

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
            if (now.state != was.state || now.wake != was.wake) {
                auto& count = transitions_[{now.mode, was.state, now.state}];
                ++count.first;
                count.second += now.tiles != was.tiles ? 1 : 0;
            }
        }
    }

    bool floor_;
    long tick_ = -1;
    double probedMs_ = 0;
    Counts counts_[4];
    // Per mode and states before and after: the vehicles woken or changed,
    // and of them those that moved.
    std::map<std::tuple<int32_t, int32_t, int32_t>, std::pair<double, double>> transitions_;
    CrowdMemoryWalk walk_;
    double walkMs_ = 0, aheadMs_ = 0, chaseMs_ = 0, warmMs_ = 0;
    bool warmedTick_ = false;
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
void ReportLongestTicks(benchmark::State& state, const std::string& prefix,
                        const std::vector<double>& ticks) {
    std::vector<size_t> order(ticks.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const size_t shown = std::min<size_t>(10, order.size());
    std::partial_sort(order.begin(), order.begin() + long(shown), order.end(), [&ticks](size_t a, size_t b) {
        return ticks[a] > ticks[b] || (ticks[a] == ticks[b] && a < b);
    });
    if (shown > 0)
        state.counters[prefix + "longest_tick"] = double(order.front());
    std::fprintf(stderr, "vehicle_crowd: %slongest ticks (index ms):", prefix.c_str());
    for (size_t i = 0; i < shown; ++i)
        std::fprintf(stderr, " %zu %.2f", order[i], ticks[order[i]]);
    std::fprintf(stderr, "\n");
}

// The reference's measured ticks; with MD_BENCH_CROWD_REF_TICK=N the
// profiler (MD_BENCH_CROWD_PERF_CTL) is switched on for its tick N only.
std::vector<double> PlayReference(CrowdScene& scene, uint32_t ticks, std::vector<TickStages>& stages) {
    const char* probed = std::getenv("MD_BENCH_CROWD_REF_TICK");
    const long tick = probed && probed[0] ? std::strtol(probed, nullptr, 10) : -1;
    if (tick < 0 || tick >= long(ticks))
        return scene.Play(ticks, &stages);
    std::vector<double> times = scene.Play(uint32_t(tick), &stages);
    const std::vector<double> probedTime = scene.Play(1, &stages, [] { TellProfiler("enable"); });
    TellProfiler("disable");
    times.push_back(probedTime.front());
    const std::vector<double> rest = scene.Play(ticks - uint32_t(tick) - 1, &stages);
    times.insert(times.end(), rest.begin(), rest.end());
    return times;
}

// The crowd bought as the variant says; with `floor`, the wave tick set
// beside the bare walk over its memory.
void PlayCrowd(benchmark::State& state, bool floor) {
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
        const std::vector<double> reference = PlayReference(scene, crowd.measuredTicks, referenceStages);
        scene.BuyVehicles(crowd, purchase.perFrame);
        if (!scene.error.empty()) {
            state.SkipWithError(scene.error.c_str());
            return;
        }
        scene.Play(crowd.warmUpTicks);
        TickProbe probe(floor);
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
        ReportLongestTicks(state, "", ticks);
        ReportLongestTicks(state, "ref_", reference);
        probe.Report(state, Percentile(ticks, 1.0));
        state.SetLabel(std::string(purchase.name) + ", end hash " + std::to_string(hash));
        // Faster code must end in the hash that the plain code gave.
        const uint32_t expected = crowd.expectedHash[variant];
        if (expected != 0 && hash != expected)
            std::fprintf(stderr, "vehicle_crowd: end hash %u differs from the recorded %u\n", hash, expected);
        state.counters["hash_as_recorded"] = expected == hash ? 1 : 0;
    }
}
void BM_VehicleCrowd(benchmark::State& state) {
    PlayCrowd(state, false);
}

void BM_VehicleCrowdFloor(benchmark::State& state) {
    PlayCrowd(state, true);
}

// One run each: the scene is built and ticked once, so that the end hash
// always comes after the same ticks.
BENCHMARK(BM_VehicleCrowd)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_VehicleCrowdFloor)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
