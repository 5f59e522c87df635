// Game ticks of a long single line with passing loops, each loop's two
// lines held beyond their entry signals, and trains queued on the single
// line before each loop: the trains in the queue that can still choose (a
// switch lies between them and the held signal, within the look-ahead)
// look for a way round the held block at every try, every half second
// while they wait (Vehicle::AvoidHeldBlockAhead). The reference is the same
// line, loops, held blocks and trains, with each loop's entry signals
// farther down its lines, out of the look-ahead of the trains before the
// switch: they wait as long, but none can choose. The two worlds are
// ticked in turns in the same run. Reported: us per tick of each, their
// ratio, the trains waiting in each (all of them, and those that can still
// choose), and what each of those adds to a tick.
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "tests/shipped_layouts.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "vehicles/vehicle.h"
#include "world/directions.h"
#include "world/player.h"
#include "world/world_map.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMapSize = 512;
constexpr int32_t kTrainType = 924;
constexpr uint32_t kTimber = 1;
constexpr uint32_t kSouth = 2;
constexpr uint32_t kFrameMs = 25;
// Loop k: the line down x = kFirstColumn + k parts on a switch at
// (x, top) into itself and the line down x + 1; they join again on a
// switch at (x, top + kLoopLength), past which the line goes on down
// x + 1 to the next loop.
constexpr uint32_t kFirstColumn = 20, kFirstTop = 30, kLoopSpacing = 44, kLoopLength = 24;
// The entry signals, tiles below the top switch: just past it, or beyond
// the look-ahead (16 tiles) of a train before it. The exit signals stand
// as far above the bottom switch in both.
constexpr uint32_t kNearEntry = 3, kFarEntry = 20, kExit = kLoopLength - 2;
// The trains, set down this far apart above their loop's top switch, are
// three tiles long: the one waiting at a near entry signal covers the
// switch's piece behind it, and the next stops before the piece.
constexpr uint32_t kTrainTiles = 3;
constexpr uint32_t kTrainGap = 6;
constexpr uint32_t kWarmUpTicks = 1500;
constexpr uint32_t kChunkTicks = 250;

uint32_t Column(uint32_t loop) {
    return kFirstColumn + loop;
}
uint32_t Top(uint32_t loop) {
    return kFirstTop + loop * kLoopSpacing;
}

struct Scene {
    Game game;
    uint32_t loops = 0;
    uint32_t entry = 0;
    uint32_t goalX = 0, goalY = 0;
    std::vector<Vehicle*> trains;
    std::vector<uint32_t> entries;
    std::string error;

    Scene(uint32_t loopCount, uint32_t trainsPerLoop, uint32_t entryOffset)
        : loops(loopCount), entry(entryOffset) {
        plat::Clock::UseFake(0);
        GameBuilder().Through(GameLayer::Vehicles).Assemble(game);
        StartGame(game, 9);
        WorldScope scope(game.GetWorld());
        GetWorldMap().SetMapSizeNoReset(kMapSize, kMapSize);
        InstallSpecialTracks();
        TestVehicleType(kTrainType, "Loop bench engine", 1, 6);
        if (Player* player = GetPlayer(0))
            player->Pay(1000000000, -1, 0);
        CreateRoutePlanners();
        RouteNetwork net;
        goalX = Column(loops);
        goalY = Top(loops - 1) + kLoopLength + 20;
        if (goalY + 4 >= kMapSize) {
            error = "the line does not fit the map";
            return;
        }
        for (uint32_t k = 0; k <= loops; ++k) {
            const uint32_t from = k == 0 ? 2 : Top(k - 1) + 2;
            const uint32_t to = k == loops ? goalY + 2 : Top(k) + kLoopLength;
            net.Path(1, {{Column(k), from}, {Column(k), to}});
        }
        net.Apply();
        WorldMap& map = GetWorldMap();
        for (uint32_t y = 0; y < map.GetHeight(); ++y)
            for (uint32_t x = 0; x < map.GetWidth(); ++x)
                if (map.HasTrack(x, y))
                    map.SetRouteType(1, x, y, kTimber);
        for (uint32_t k = 0; k < loops; ++k) {
            const int32_t x = int32_t(Column(k)), y = int32_t(Top(k));
            if (!CreateSpecialTrack(x, y, 0, 0, kTimber, 0) ||
                !CreateSpecialTrack(x, y + int32_t(kLoopLength), 2, 0, kTimber, 0)) {
                error = "a switch cannot be laid";
                return;
            }
        }
        map.MarkTrackNetworkChanged();
        RebuildRoutePlannerGraph(1);
        for (uint32_t k = 0; k < loops; ++k)
            for (const uint32_t x : {Column(k), Column(k) + 1}) {
                entries.push_back(CreateSignal(x, Top(k) + entry, 0)->id);
                CreateSignal(x, Top(k) + kExit, 0);
            }
        Station* stops[2] = {nullptr, nullptr};
        SetUpScheduleStations(stops, 4, 10, 4);
        for (uint32_t k = 0; k < loops; ++k)
            for (uint32_t i = 0; i < trainsPerLoop; ++i)
                if (!AddTrain(Column(k), Top(k) - 1 - i * kTrainGap, stops)) {
                    error = "a train cannot be set on the line";
                    return;
                }
        RefreshSignalsIfDirty();
        if (!HoldLoops())
            error = "a loop's line cannot be held";
    }

    // A train of kTrainTiles heading south with its head at (x, y), on the
    // way the route planner gives it to the end of the line.
    bool AddTrain(uint32_t x, uint32_t y, Station* const (&stops)[2]) {
        auto route = std::make_unique<WaypointList>();
        Vehicle* train = BuyTestVehicle(game, kTrainType);
        if (!train || SearchRouteByMode(kModeTrack, x, y, goalX, goalY, route.get(), nullptr, 0, 0, nullptr,
                                        nullptr) == 0)
            return false;
        ScheduleBetween(*train, stops);
        train->SetState(kStateMoving);
        for (uint32_t k = kTrainTiles + 2; k-- > 0;)
            train->SetHead(int32_t(x), int32_t(y - k));
        train->SetOccupiedLength(kTrainTiles);
        train->SetRoute(std::move(route));
        train->SetRoutePosition(0);
        train->ClaimLanes();
        train->WakeNow();
        trains.push_back(train);
        return true;
    }

    // Both lines of every loop held beyond their entry signals, as by
    // trains let in there that never leave; false when one cannot be.
    bool HoldLoops() {
        for (const uint32_t id : entries)
            if (!IsSignalBlocked(id, kSouth) && !GetSignal(id)->Reserve(DirectionMask(kSouth)))
                return false;
        return true;
    }

    // The microseconds of the ticks. The blocks the game recomputes at
    // each month's start (which frees the loops' lines, where no train
    // stands) are recomputed, and the loops held again, between two ticks
    // and untimed.
    double Run(uint32_t ticks) {
        double total = 0;
        for (uint32_t i = 0; i < ticks; ++i) {
            game.AdvanceFrame(kFrameMs);
            const auto t0 = std::chrono::steady_clock::now();
            game.Step();
            total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            WorldScope scope(game.GetWorld());
            if (WorldSignals().dirty) {
                RefreshSignalsIfDirty();
                HoldLoops();
            }
        }
        return total;
    }

    // The trains standing before a held block or behind a train; of them,
    // those whose head is before a loop's top switch, where the ways part,
    // and within the look-ahead (16 steps) of the entry signal on the line
    // they planned (the line that goes on straight, down x + 1): these can
    // still choose. And the trains let through another (none should be).
    struct Count {
        uint32_t waiting = 0, choosing = 0, passing = 0;
    };
    Count CountTrains() {
        WorldScope scope(game.GetWorld());
        Count count;
        for (const Vehicle* train : trains) {
            const int32_t state = train->GetState();
            count.passing += state == kStateWaitsPassing || state == kStatePassing ? 1 : 0;
            if (state != kStateBlockedOnTrack)
                continue;
            ++count.waiting;
            const int32_t x = train->Trail()[0].x, y = train->Trail()[0].y;
            for (uint32_t k = 0; k < loops; ++k) {
                const int32_t parting = int32_t(Top(k)) + 1;
                // Down to the parting tile, across, and down to the signal.
                const int32_t steps = parting - y + 1 + int32_t(entry) - 1;
                if (x == int32_t(Column(k)) && y <= parting && steps <= 16)
                    ++count.choosing;
            }
        }
        return count;
    }
};

void BM_TrainsWaitingBeforeLoops(benchmark::State& state) {
    if (!LoadShippedGameData()) {
        state.SkipWithError("the shipped game data cannot be read");
        return;
    }
    const uint32_t loops = uint32_t(state.range(0)), perLoop = uint32_t(state.range(1));
    Scene near(loops, perLoop, kNearEntry);
    Scene far(loops, perLoop, kFarEntry);
    if (!near.error.empty() || !far.error.empty()) {
        state.SkipWithError((near.error + far.error).c_str());
        return;
    }
    // The trains run down to the loops and queue.
    near.Run(kWarmUpTicks);
    far.Run(kWarmUpTicks);
    double choosing = 0, reference = 0;
    uint64_t ticks = 0;
    for (auto _ : state) {
        choosing += near.Run(kChunkTicks);
        reference += far.Run(kChunkTicks);
        ticks += kChunkTicks;
    }
    const Scene::Count counted = near.CountTrains(), referenced = far.CountTrains();
    const double n = double(std::max<uint64_t>(ticks, 1));
    state.counters["trains"] = double(near.trains.size());
    state.counters["waiting"] = counted.waiting;
    state.counters["choosing"] = counted.choosing;
    state.counters["ref_waiting"] = referenced.waiting;
    state.counters["ref_choosing"] = referenced.choosing;
    // Trains let through each other would make the queues meaningless.
    if (counted.passing + referenced.passing != 0)
        state.SkipWithError("trains pass through each other");
    state.counters["tick_us"] = choosing / n;
    state.counters["ref_tick_us"] = reference / n;
    state.counters["vs_reference"] = reference > 0 ? choosing / reference : 0;
    state.counters["us_per_choosing_train"] =
        counted.choosing > 0 ? (choosing - reference) / n / counted.choosing : 0;
}

// Loops on the line and trains queued before each.
BENCHMARK(BM_TrainsWaitingBeforeLoops)->Args({5, 4})->Args({10, 4})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
