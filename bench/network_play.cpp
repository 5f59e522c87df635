// Two peers of a network game in one process, over the in-process carrier,
// playing game days of a generated 512 x 512 world with its towns and
// factories, each company with its stations and buses bought by commands;
// beside it the same commands played by a host alone. Reported: the ratio
// of the two peers' time to the lone game's, the bytes the host sent per
// game day, and the real time of one turn (a command posted at a tick runs
// at the next, on every peer).
//
// MD_BENCH_NET_DAYS (default 100) plays fewer game days, so that the tests'
// short run stays short.
#include "app/network_game.h"
#include "default_game.h"
#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/command_script.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/loopback_carrier.h"
#include "gameloop/net_ticker.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "tests/shipped_layouts.h"
#include "world/game_settings.h"
#include "world/world_map.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMapSize = 512;
constexpr uint32_t kSeed = 4243;
// 9000 date steps of four ticks make a year of 365 days.
constexpr double kTicksPerDay = 9000.0 * 4.0 / 365.0;

uint32_t Days() {
    const char* days = std::getenv("MD_BENCH_NET_DAYS");
    const long n = days ? std::strtol(days, nullptr, 10) : 100;
    return n >= 1 && n <= 3650 ? uint32_t(n) : 100u;
}

// Plain lots in row order, apart from each other.
std::vector<std::pair<uint32_t, uint32_t>> Lots(uint32_t wanted) {
    const WorldMap& map = GetWorldMap();
    std::vector<std::pair<uint32_t, uint32_t>> lots;
    for (uint32_t y = 8; y + 8 < map.GetHeight() && lots.size() < wanted; y += 9)
        for (uint32_t x = 8; x + 8 < map.GetWidth() && lots.size() < wanted; x += 9) {
            bool ok = true;
            for (uint32_t ty = y - 2; ty < y + 5 && ok; ++ty)
                for (uint32_t tx = x - 2; tx < x + 5 && ok; ++tx)
                    ok = map.GetCellKind(tx, ty) == kCellPlain && !map.IsWater(tx, ty);
            if (ok)
                lots.push_back({x, y});
        }
    return lots;
}

// A company's stations on its lots and five buses, at ticks of its own.
std::string CompanyScript(uint32_t slot, const std::vector<std::pair<uint32_t, uint32_t>>& lots) {
    std::string text;
    for (uint32_t i = 0; i < 4 && 4 * slot + i < lots.size(); ++i)
        text += std::to_string(4 + 4 * i + slot) + " p" + std::to_string(slot) + " BuildStationCommand " +
                std::to_string(lots[4 * slot + i].first) + " " + std::to_string(lots[4 * slot + i].second) +
                " 1 3 0 0\n";
    for (uint32_t i = 0; i < 5; ++i)
        text += std::to_string(100 + 10 * i + slot) + " p" + std::to_string(slot) +
                " BuyVehicleCommand 4 0 0 1\n";
    return text;
}

struct Peer {
    std::unique_ptr<Game> game = GameBuilder().WithPictures().Build();
    LoopbackCarrier* carrier = nullptr;
    std::unique_ptr<CommandScriptRunner> runner;
    std::unique_ptr<NetworkTicker> ticker;
};

// A host with the generated world and `players` players; the scripts of
// both companies, on the one peer or one each.
struct Session {
    std::vector<std::unique_ptr<Peer>> peers;
    bool ready = false;

    Session(uint32_t players, uint64_t ticks) {
        peers.push_back(std::make_unique<Peer>());
        Peer& host = *peers[0];
        auto made = LoopbackCarrier::HostSession(NetworkVersionWord(), [] { return plat::Clock::Millis(); });
        host.carrier = made.get();
        host.game->CreateNetworkSession(std::move(made));
        std::vector<std::pair<uint32_t, uint32_t>> lots;
        {
            WorldScope scope(host.game->GetWorld());
            StartGame(*host.game, kSeed);
            const NewWorldOptions options = WorldOptions(kMapSize, kSeed);
            if (!GenerateNewWorld(*host.game, options))
                return;
            lots = Lots(8);
        }
        for (uint32_t p = 1; p < players; ++p) {
            peers.push_back(std::make_unique<Peer>());
            NetRefusal refusal;
            auto joined = LoopbackCarrier::Join(*host.carrier, NetworkVersionWord(), refusal);
            peers[p]->carrier = joined.get();
            peers[p]->game->CreateNetworkSession(std::move(joined));
        }
        NetworkStart start;
        start.host = true;
        start.players = players;
        start.companies = 2;
        std::string error;
        if (!ShareNetworkWorld(*host.game, *host.carrier, start, error))
            return;
        for (uint32_t p = 1; p < players; ++p) {
            WorldScope scope(peers[p]->game->GetWorld());
            StartGame(*peers[p]->game, 0);
            if (!ReceiveNetworkWorld(*peers[p]->game, *peers[p]->carrier, error))
                return;
        }
        {
            WorldScope scope(host.game->GetWorld());
            StartNetworkTime(*host.game, *host.carrier);
        }
        const std::string scripts[2] = {CompanyScript(0, lots), CompanyScript(1, lots)};
        for (uint32_t p = 0; p < players; ++p) {
            Peer& peer = *peers[p];
            WorldScope scope(peer.game->GetWorld());
            std::vector<ScriptedCommand> commands;
            ParseCommandScript(players == 1 ? scripts[0] + scripts[1] : scripts[p], commands, error);
            peer.runner = std::make_unique<CommandScriptRunner>(*peer.game, std::move(commands));
            peer.ticker =
                std::make_unique<NetworkTicker>(*peer.game, *peer.carrier, peer.runner.get(), ticks);
        }
        ready = true;
    }

    // Plays every peer to its end; the seconds it took.
    double Play() {
        const auto start = std::chrono::steady_clock::now();
        for (bool done = false; !done;) {
            done = true;
            for (auto& peer : peers) {
                if (peer->ticker->Lost())
                    return -1.0;
                if (!peer->ticker->Done()) {
                    peer->ticker->Step();
                    done = false;
                } else {
                    peer->carrier->Pump();
                }
            }
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void BM_NetworkPlay(benchmark::State& state) {
    if (!ReadDefaultGameTexts() || !LoadShippedStationLayouts()) {
        state.SkipWithError("the game data cannot be read");
        return;
    }
    const uint32_t days = Days();
    const uint64_t ticks = uint64_t(days * kTicksPerDay);
    for (auto _ : state) {
        Session alone(1, ticks);
        Session pair(2, ticks);
        if (!alone.ready || !pair.ready) {
            state.SkipWithError("the network game could not be set up");
            return;
        }
        const double aloneSeconds = alone.Play();
        // The bytes of the play, not of the world handed over before it.
        const uint64_t before = pair.peers[0]->carrier->Host()->BytesSent();
        const double pairSeconds = pair.Play();
        if (aloneSeconds < 0 || pairSeconds < 0) {
            state.SkipWithError("a peer lost its session");
            return;
        }
        state.SetIterationTime(pairSeconds);
        state.counters["days"] = days;
        state.counters["alone_s"] = aloneSeconds;
        state.counters["pair_s"] = pairSeconds;
        state.counters["ratio"] = pairSeconds / aloneSeconds;
        state.counters["bytes_per_day"] = double(pair.peers[0]->carrier->Host()->BytesSent() - before) / days;
        state.counters["turn_ms"] = pairSeconds * 1000.0 / double(ticks);
        state.counters["turn_delay_ticks"] = 1;
    }
}

BENCHMARK(BM_NetworkPlay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
