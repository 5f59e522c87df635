// A game year of a generated map played twice from the same seed, without
// and with three computer companies: 9000 frames of 100 ms, one tick each,
// every tick timed. Reported per map size: the mean tick of both games, the
// companies' share of the tick time (what the year with them took more, over
// what it took), the worst tick of each game, and what the companies built.
//
// MD_BENCH_YEAR_TICKS (default 9000) plays fewer ticks of the year, so that
// the tests' short run stays short.
#include "default_game.h"
#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "transport/station.h"
#include "vehicles/vehicle.h"
#include "view/installed_pictures.h"
#include "world/game_settings.h"
#include "world/player.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

constexpr uint32_t kFrameMs = 100;
constexpr uint32_t kSeed = 4243;

uint32_t YearTicks() {
    const char* ticks = std::getenv("MD_BENCH_YEAR_TICKS");
    const long n = ticks ? std::strtol(ticks, nullptr, 10) : 9000;
    return n >= 1 && n <= 9000 ? uint32_t(n) : 9000u;
}

struct YearResult {
    bool ready = false;
    double totalMs = 0.0;
    double worstMs = 0.0;
    size_t stations = 0;
    size_t vehicles = 0;
};

YearResult PlayYear(uint32_t size, uint32_t opponents) {
    YearResult result;
    Game game;
    StartBenchGame(game);
    if (!GenerateNewWorld(game, WorldOptions(size, kSeed)))
        return result;
    for (uint32_t i = 0; i < opponents; ++i)
        if (!CreateAIPlayer(-1, 1))
            return result;
    const uint32_t ticks = YearTicks();
    for (uint32_t i = 0; i < ticks; ++i) {
        game.AdvanceFrame(kFrameMs);
        const auto start = std::chrono::steady_clock::now();
        game.Step();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        result.totalMs += ms;
        result.worstMs = std::max(result.worstMs, ms);
    }
    {
        WorldScope scope(game.GetWorld());
        result.stations = AllStations().size();
        result.vehicles = AllVehicles().size();
    }
    ResetWorld(game);
    result.ready = true;
    return result;
}

void BM_CompanyYear(benchmark::State& state) {
    if (!ReadDefaultGameTexts()) {
        state.SkipWithError("the game data cannot be read");
        return;
    }
    const uint32_t size = uint32_t(state.range(0));
    YearResult without, with;
    for (auto _ : state) {
        without = PlayYear(size, 0);
        with = PlayYear(size, 3);
    }
    if (!without.ready || !with.ready) {
        state.SkipWithError("the map was not generated or the companies not created");
        return;
    }
    const double ticks = double(YearTicks());
    state.counters["mean_ms"] = without.totalMs / ticks;
    state.counters["mean_ms_companies"] = with.totalMs / ticks;
    state.counters["companies_share"] =
        with.totalMs > 0.0 ? (with.totalMs - without.totalMs) / with.totalMs : 0.0;
    state.counters["max_ms"] = without.worstMs;
    state.counters["max_ms_companies"] = with.worstMs;
    state.counters["stations"] = double(with.stations);
    state.counters["vehicles"] = double(with.vehicles);
}

} // namespace

BENCHMARK(BM_CompanyYear)->Arg(512)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
