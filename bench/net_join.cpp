// A client joining a network game over the loopback receives the host's
// world block as the program does (the host's carrier pumped with a 1 ms
// pause, as while it waits for the world's delivery); beside it, the same
// bytes in packets of a block piece's size sent by one endpoint to the
// other, as fast as the link takes them (as many ahead as the download
// asks for): the link's speed. The block is the
// size of a world of that map (about 14 bytes a cell); its content does not
// matter to the transfer. Reported: the real time of the transfer, and MB/s.
#include "gameloop/enet_carrier.h"
#include "gameloop/game_log.h"
#include "gameloop/net_messages.h"
#include "platform/net/net_endpoint.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

constexpr uint32_t kJoinVersion = 91;
constexpr uint32_t kBlockId = 0;

std::vector<uint8_t> WorldSizedBlock(uint32_t mapSize) {
    std::vector<uint8_t> block(size_t(mapSize) * mapSize * 14);
    uint32_t x = 2463534242u;
    for (uint8_t& b : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return block;
}

void Report(benchmark::State& state, size_t bytes, double seconds) {
    state.SetIterationTime(seconds);
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6 / seconds);
}

void BM_JoinWorldBlock(benchmark::State& state) {
    const GameLogSink previous = SetGameLogSink([](const std::string&) {});
    const std::vector<uint8_t> block = WorldSizedBlock(uint32_t(state.range(0)));
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<EnetCarrier> host = EnetCarrier::HostSession("127.0.0.1", 0, kJoinVersion, error);
        if (!host || !host->Host()->StoreBlock(kBlockId, block)) {
            state.SkipWithError(("no host: " + error).c_str());
            break;
        }
        std::unique_ptr<EnetCarrier> client;
        std::atomic<bool> done = false;
        // The host's loop, on its own thread as on its own machine.
        std::thread hostLoop([&] {
            while (!done) {
                host->Pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        NetRefusal refusal;
        client = EnetCarrier::Join("127.0.0.1", host->LocalPort(), kJoinVersion, 3000, refusal, error);
        std::vector<uint8_t> got;
        const Steady::time_point start = Steady::now();
        const bool whole = client && client->DownloadBlock(kBlockId, 0, got);
        const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
        done = true;
        hostLoop.join();
        if (!whole || got != block) {
            state.SkipWithError("the block did not arrive whole");
            break;
        }
        Report(state, block.size(), seconds);
    }
    SetGameLogSink(previous);
}
BENCHMARK(BM_JoinWorldBlock)
    ->Arg(512)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// Connects a client endpoint to a host endpoint; the peer numbers of each.
bool Link(plat::NetEndpoint& host, plat::NetEndpoint& client, uint32_t& clientOnHost,
          uint32_t& hostOnClient) {
    std::string error;
    if (!host.Host("127.0.0.1", 0, 4, error) ||
        !client.Connect("127.0.0.1", host.LocalPort(), kJoinVersion, error))
        return false;
    clientOnHost = hostOnClient = 0;
    plat::NetEvent event;
    for (int i = 0; i < 3000 && (!clientOnHost || !hostOnClient); ++i) {
        if (host.Poll(event, 0) && event.type == plat::NetEventType::Connected)
            clientOnHost = event.peer;
        if (client.Poll(event, 1) && event.type == plat::NetEventType::Connected)
            hostOnClient = event.peer;
    }
    return clientOnHost && hostOnClient;
}

void BM_RawEnetTransfer(benchmark::State& state) {
    const std::vector<uint8_t> block = WorldSizedBlock(uint32_t(state.range(0)));
    for (auto _ : state) {
        plat::NetEndpoint host;
        plat::NetEndpoint client;
        uint32_t clientOnHost = 0, hostOnClient = 0;
        if (!Link(host, client, clientOnHost, hostOnClient)) {
            state.SkipWithError("no link");
            break;
        }
        std::atomic<bool> done = false;
        std::atomic<size_t> received = 0;
        const Steady::time_point start = Steady::now();
        // The sender keeps a window's worth of packets ahead of what has
        // arrived, as the download keeps its requests: a link with every
        // packet queued at once slows down with the length of its queue.
        std::thread sender([&] {
            constexpr size_t kAhead = size_t(NetCarrier::kPiecesInFlight) * kNetBlockPieceData;
            size_t offset = 0;
            plat::NetEvent event;
            while (!done) {
                for (; offset < block.size() && offset - received < kAhead; offset += kNetBlockPieceData) {
                    const std::vector<uint8_t> piece = WriteNetBlockPiece(block, uint32_t(offset));
                    host.Send(clientOnHost, piece.data(), uint32_t(piece.size()));
                }
                host.Poll(event, 1);
            }
        });
        plat::NetEvent event;
        const Steady::time_point end = start + std::chrono::seconds(60);
        while (received < block.size() && Steady::now() < end)
            if (client.Poll(event, 1) && event.type == plat::NetEventType::Received)
                if (auto piece = ReadNetBlockPiece(event.data.data(), uint32_t(event.data.size())))
                    received += piece->data.size();
        const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
        done = true;
        sender.join();
        if (received != block.size()) {
            state.SkipWithError("the bytes did not arrive");
            break;
        }
        Report(state, block.size(), seconds);
    }
}
BENCHMARK(BM_RawEnetTransfer)
    ->Arg(512)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
