// Ticks per second of a headless game on a 512 x 512 map, one tick per
// frame as a local game runs: the world loop on an empty map, and on a map
// generated from the default game data with its towns and factories,
// without and with three computer companies (with the worst tick, which a
// company's planning must not stretch).
//
// BM_GameTicksGenerated once measured 1.7 times its figure of four days
// before. Its iterations are timed, so two builds play different spans of
// game time; over the same 40 000 ticks the build of 12 December takes 2.56
// and today's 3.93 billion instructions (+54 %) (80 000 ticks of the
// headless game on the same map take 0.9 and 1.55 s, where the landscape
// extras that new games now run as loaded ones do add their share). The
// growth is in what the town traffic and towns came to do since, not in
// one slow place:
//   town cars' steps      +1.03 billion: every lane and speed lookup asks
//                         whether the tile carries a road bridge's deck
//                         (0.51 billion in those lookups alone), since the
//                         cars keep to the deck or the road beneath
//                         (15 December);
//   town cars' spawning   +0.36 billion: cars start from the road sites of
//                         the town's grid, each site tested (13 December);
//   towns' population     +0.19 billion: counted again at each house built,
//                         raised or removed (13 December).
#include "default_game.h"
#include "economy/city.h"
#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "view/installed_pictures.h"
#include "world/game_settings.h"

#include "world/player.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

void RunTicks(benchmark::State& state, Game& game) {
    for (auto _ : state) {
        game.AdvanceFrame(25);
        game.Step();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["ticks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GameTicks(benchmark::State& state) {
    SetGameLogSink([](const std::string&) {});
    plat::Clock::UseFake(0);
    Game game;
    GameBuilder().Through(GameLayer::WorldModel).Assemble(game);
    StartGame(game, 1);
    NewGameInit(game, 512, 512);
    RunTicks(state, game);
}
BENCHMARK(BM_GameTicks);

// Starts the game on a generated 512 x 512 world; false, the benchmark
// skipped, when the default game data cannot make one.
bool StartGeneratedGame(benchmark::State& state, Game& game) {
    // The texts first, as the game program reads them before its game starts.
    const bool texts = ReadDefaultGameTexts();
    StartBenchGame(game);
    if (!texts || !GenerateNewWorld(game, WorldOptions(512, 4242))) {
        state.SkipWithError("the default game data cannot make a map");
        return false;
    }
    return true;
}

// The same loop on a generated world: towns grow, factories produce.
void BM_GameTicksGenerated(benchmark::State& state) {
    Game game;
    if (!StartGeneratedGame(state, game))
        return;
    state.counters["towns"] = double(GetCityCount());
    RunTicks(state, game);
    ResetWorld(game);
}
BENCHMARK(BM_GameTicksGenerated)->Unit(benchmark::kMicrosecond);

// A generated world with 0 or 3 computer companies: the mean and the worst
// tick.
void BM_GameTicksOpponents(benchmark::State& state) {
    Game game;
    if (!StartGeneratedGame(state, game))
        return;
    for (int64_t i = 0; i < state.range(0); ++i)
        CreateAIPlayer(-1, 1);
    double worst = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        game.AdvanceFrame(25);
        game.Step();
        worst = std::max(
            worst,
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["opponents"] = double(state.range(0));
    state.counters["worst tick us"] = worst;
    ResetWorld(game);
}
BENCHMARK(BM_GameTicksOpponents)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
