// A shown game (the presentation's per-frame updates run, the landscape
// extras among them) on a generated world, headless, one tick per frame:
// - BM_NewAgainstLoaded: ms per game day of the world just generated and of
//   the same world saved and loaded, over the same game days, in pairs one
//   after another (the processor's time); the freshly generated world is the loaded one's
//   reference (x_new is loaded over new, medians of the pairs). The loaded
//   half runs the same instructions over those days as the new one and, in
//   a simulated cache, misses as often; what is left between the two (on
//   512 x 512 the loaded half some 5-15 % slower, also when it runs first
//   or in a process of its own) is no work the load adds but where the
//   world lies in memory: the same world generated again in one process
//   plays its days up to 10 % apart as the heap lies before it.
// - BM_MemoryOverYears: the resident memory of a loaded game after one and
//   after ten game years, without computer companies and with three (who
//   buy and run vehicles); the ratio should stay near 1. It plays ten game
//   years: minutes on the largest map, so the tests run it on a small one.
// - BM_FleetMemoryOverYears: the same on a loaded game whose company runs a
//   fleet on working lines (a few thousand buses and some trains, ships and
//   aircraft, bought as the vehicle crowd benchmark buys them) beside three
//   computer companies; per mode the vehicles bought, placed and moving over
//   the years after the first.
// The memory rows report the heap in use beside the resident memory, which
// the high-water of what ran before in the process holds up: run a row by
// itself (--benchmark_filter) for its resident figures.
#include "bench/crowd_scene.h"
#include "default_game.h"
#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "vehicles/vehicle.h"
#include "view/installed_pictures.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/player.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr double kTicksPerDay = double(kTicksPerYear) / 365.0;

std::string YearsSavePath(int64_t size, const char* what) {
    return (std::filesystem::temp_directory_path() / ("md-bench-years-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(size) + "-" + what + ".mds"))
        .string();
}

// Resident megabytes of the process now ("VmRSS"); 0 when unknown.
double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        unsigned long long kilobytes = 0;
        if (line.rfind("VmRSS:", 0) == 0 && std::sscanf(line.c_str() + 6, "%llu", &kilobytes) == 1)
            return double(kilobytes) / 1024.0;
    }
    return 0;
}

// The memory of the process now: resident megabytes, and megabytes the
// heap holds in use (allocated and not freed, mapped blocks included),
// which what was freed does not hold up as it holds up the resident pages.
struct MemoryNow {
    double resident = 0, heap = 0;

    static MemoryNow Take() {
        const struct mallinfo2 info = ::mallinfo2();
        return {ResidentMegabytes(), double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0)};
    }
};

// The memory after the first and after the last year, and their ratios.
void ReportMemoryOverYears(benchmark::State& state, const MemoryNow& afterOne, const MemoryNow& afterAll) {
    state.counters["MB_after_1_year"] = afterOne.resident;
    state.counters["MB_after_last_year"] = afterAll.resident;
    state.counters["x_1_year"] = afterOne.resident > 0 ? afterAll.resident / afterOne.resident : 0;
    state.counters["heap_MB_after_1_year"] = afterOne.heap;
    state.counters["heap_MB_after_last_year"] = afterAll.heap;
    state.counters["heap_x_1_year"] = afterOne.heap > 0 ? afterAll.heap / afterOne.heap : 0;
}

double ProcessorMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Plays the frames of 25 ms.
void PlayFrames(Game& game, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        game.AdvanceFrame(25);
        game.Step();
    }
}

// Plays frames until the game clock has counted `ticks` more (a frame of
// 25 ms need not run a clock tick), or four frames a tick when the clock
// lags behind that (a paused game).
void PlayClockTicks(Game& game, uint64_t ticks) {
    WorldScope scope(game.GetWorld());
    const GameClock* clock = GetGameClock();
    if (!clock)
        return;
    const uint64_t end = clock->GetTicks() + ticks;
    for (uint64_t frames = 0; clock->GetTicks() < end && frames < ticks * 4; ++frames)
        PlayFrames(game, 1);
}

struct ShownGame {
    Game game;
    bool ready = false;

    ShownGame() {
        ready = ReadDefaultGameTexts();
        StartBenchGame(game, true);
    }

    bool Generate(uint32_t side) {
        const NewWorldOptions options = WorldOptions(side, 4242);
        if (!ready || !GenerateNewWorld(game, options))
            return false;
        Frames(100);
        return true;
    }

    void Frames(uint64_t count) { PlayFrames(game, count); }

    uint64_t Ticks() {
        WorldScope scope(game.GetWorld());
        const GameClock* clock = GetGameClock();
        return clock ? clock->GetTicks() : 0;
    }

    // Milliseconds of the processor's time per game day over the given
    // game days: the processor's rather than the wall's, as other programs
    // share the machine.
    double MsPerDay(uint32_t days) {
        const uint64_t first = Ticks();
        const double start = ProcessorMs();
        PlayClockTicks(game, uint64_t(double(days) * kTicksPerDay));
        const double ms = ProcessorMs() - start;
        const uint64_t ticks = Ticks() - first;
        return ticks ? ms * kTicksPerDay / double(ticks) : 0.0;
    }
};

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_NewAgainstLoaded(benchmark::State& state) {
    ShownGame shown;
    const uint32_t side = uint32_t(state.range(0));
    const uint32_t days = uint32_t(state.range(1));
    const std::string path = YearsSavePath(side, "loaded");
    std::vector<double> fresh, loaded;
    for (auto _ : state) {
        if (!shown.Generate(side) || !SaveGame(shown.game, path)) {
            state.SkipWithError("the default game data cannot make and save a map");
            break;
        }
        fresh.push_back(shown.MsPerDay(days));
        if (!LoadGame(shown.game, path)) {
            state.SkipWithError("the load failed");
            break;
        }
        loaded.push_back(shown.MsPerDay(days));
    }
    std::filesystem::remove(path);
    const double n = Median(fresh), l = Median(loaded);
    state.counters["new_ms_per_day"] = n;
    state.counters["loaded_ms_per_day"] = l;
    state.counters["x_new"] = n > 0 ? l / n : 0;
    state.counters["MB"] = ResidentMegabytes();
}
BENCHMARK(BM_NewAgainstLoaded)
    ->ArgNames({"size", "days"})
    ->Args({128, 30})
    ->Args({512, 30})
    ->Args({2048, 30})
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

void BM_MemoryOverYears(benchmark::State& state) {
    ShownGame shown;
    const uint32_t side = uint32_t(state.range(0));
    const int64_t companies = state.range(1);
    const uint64_t years = uint64_t(state.range(2));
    const std::string path = YearsSavePath(side, "years");
    MemoryNow afterOne, afterAll;
    size_t vehicles = 0;
    for (auto _ : state) {
        if (!shown.Generate(side) || !SaveGame(shown.game, path) || !LoadGame(shown.game, path)) {
            state.SkipWithError("the default game data cannot make, save and load a map");
            break;
        }
        {
            WorldScope scope(shown.game.GetWorld());
            for (int64_t i = 0; i < companies; ++i)
                CreateAIPlayer(-1, 1);
        }
        PlayClockTicks(shown.game, kTicksPerYear);
        afterOne = MemoryNow::Take();
        PlayClockTicks(shown.game, kTicksPerYear * (years - 1));
        afterAll = MemoryNow::Take();
        WorldScope scope(shown.game.GetWorld());
        vehicles = AllVehicles().size();
    }
    std::filesystem::remove(path);
    state.counters["companies"] = double(companies);
    state.counters["vehicles"] = double(vehicles);
    ReportMemoryOverYears(state, afterOne, afterAll);
}
BENCHMARK(BM_MemoryOverYears)
    ->ArgNames({"size", "companies", "years"})
    ->Args({128, 0, 2})
    ->Args({2048, 0, 10})
    ->Args({2048, 3, 10})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The fleets by map size: 3,200 buses, 100 trains, 400 ships and 200
// aircraft on the large map; a tenth as many lines on the small one.
constexpr Crowd kLargeFleet = {2048, {400, 100, 100, 20}, {8, 1, 4, 10}, 0, 0, {0, 0}};
constexpr Crowd kSmallFleet = {512, {40, 10, 10, 2}, {8, 1, 4, 10}, 0, 0, {0, 0}};

void BM_FleetMemoryOverYears(benchmark::State& state) {
    const Crowd& fleet = state.range(0) == kLargeFleet.mapSize ? kLargeFleet : kSmallFleet;
    const uint64_t years = uint64_t(state.range(1));
    const std::string path = YearsSavePath(fleet.mapSize, "fleet");
    MemoryNow afterOne, afterAll;
    for (auto _ : state) {
        CrowdScene scene(fleet, true);
        if (scene.error.empty())
            scene.BuyVehicles(fleet, 0);
        if (!scene.error.empty()) {
            state.SkipWithError(scene.error.c_str());
            break;
        }
        if (!SaveGame(scene.game, path) || !LoadGame(scene.game, path)) {
            state.SkipWithError("the fleet's game cannot be saved and loaded");
            break;
        }
        PlayClockTicks(scene.game, kTicksPerYear);
        afterOne = MemoryNow::Take();
        WorldScope scope(scene.game.GetWorld());
        const ModeTally tally;
        PlayClockTicks(scene.game, kTicksPerYear * (years - 1));
        afterAll = MemoryNow::Take();
        tally.Report(state, 0, true, "computer_vehicles");
    }
    std::filesystem::remove(path);
    ReportMemoryOverYears(state, afterOne, afterAll);
}
BENCHMARK(BM_FleetMemoryOverYears)
    ->ArgNames({"size", "years"})
    ->Args({512, 2})
    ->Args({2048, 10})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
