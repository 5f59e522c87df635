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
struct LotSize {
    uint32_t width, height;
};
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
// and gaps, and a departing train's cars to move onto their new squares.
constexpr uint32_t kExpectedHash[] = {3884180846u, 160367154u};

struct Line {
    int32_t mode = 0;
    Station* a = nullptr;
    Station* b = nullptr;
};

// Free lots of the map, found in row order: plain land without water,
// buildings or ways, apart from each other by a tile.
// `used` marks the tiles of lots found before.
std::vector<std::pair<uint32_t, uint32_t>> FindLots(uint32_t wanted, LotSize size,
                                                    std::vector<uint8_t>& used) {
    const uint32_t kLotWidth = size.width, kLotHeight = size.height;
    const WorldMap& map = GetWorldMap();
    const uint32_t w = map.GetWidth(), h = map.GetHeight();
    // Counts of taken cells above and left of each corner.
    std::vector<uint32_t> sum(size_t(w + 1) * (h + 1), 0);
    auto at = [&](uint32_t x, uint32_t y) -> uint32_t& { return sum[size_t(y) * (w + 1) + x]; };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t kind = map.GetCellKind(x, y);
            // Landscape decorations (trees, rocks) give way to the lines.
            const bool taken = (kind != kCellPlain && kind != kCellDecoration) || map.IsWater(x, y);
            at(x + 1, y + 1) = at(x, y + 1) + at(x + 1, y) - at(x, y) + (taken ? 1 : 0);
        }
    auto takenIn = [&](uint32_t x, uint32_t y, uint32_t rw, uint32_t rh) {
        return at(x + rw, y + rh) - at(x, y + rh) - at(x + rw, y) + at(x, y);
    };
    used.resize(size_t(w) * h, 0);
    std::vector<std::pair<uint32_t, uint32_t>> lots;
    for (uint32_t y = 2; y + kLotHeight + 2 < h && lots.size() < wanted; ++y)
        for (uint32_t x = 2; x + kLotWidth + 2 < w && lots.size() < wanted; ++x) {
            if (used[size_t(y) * w + x] || used[size_t(y) * w + x + kLotWidth - 1] ||
                used[size_t(y + kLotHeight - 1) * w + x] ||
                used[size_t(y + kLotHeight - 1) * w + x + kLotWidth - 1])
                continue;
            if (takenIn(x - 1, y - 1, kLotWidth + 2, kLotHeight + 2) != 0)
                continue;
            bool overlaps = false;
            for (uint32_t ty = y - 1; ty < y + kLotHeight + 1 && !overlaps; ++ty)
                for (uint32_t tx = x - 1; tx < x + kLotWidth + 1 && !overlaps; ++tx)
                    overlaps = used[size_t(ty) * w + tx] != 0;
            if (overlaps)
                continue;
            lots.push_back({x, y});
            for (uint32_t ty = y - 1; ty < y + kLotHeight + 1; ++ty)
                for (uint32_t tx = x - 1; tx < x + kLotWidth + 1; ++tx)
                    used[size_t(ty) * w + tx] = 1;
        }
    return lots;
}

struct Scene {
    Game game;
    std::vector<Line> lines;
    std::string error;

    explicit Scene(const Mix& mix) {
        SetGameLogSink([](const std::string&) {});
        plat::Clock::UseFake(0);
        InstallPath() = "gamedata";
        if (!LoadGameTexts("gamedata", false) || !LoadShippedStationLayouts()) {
            error = "the default game data cannot be read";
            return;
        }
        GameBuilder().WithPictures().Assemble(game);
        StartGame(game, 1);
        NewWorldOptions options;
        options.settings.MapWidth = options.settings.MapHeight = kMapSize;
        options.seed = kSeed;
        if (!GenerateNewWorld(game, options)) {
            error = "the default game data cannot make a map";
            return;
        }
        for (int32_t mode = 0; mode < 4; ++mode) {
            VehicleRow* row = TestVehicleType(kFirstType + mode, "Bench vehicle " + std::to_string(mode),
                                              mode, TestVehicleKind(mode));
            row->PassengerCapacity = 20;
            row->Reliability = 1;
        }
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
                Line line{mode, TestStationOf(mode, int32_t(x0 + 2), int32_t(y0 + 2)),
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
        for (const Line& line : lines)
            PlaceTestStations({line.a, line.b});
        RebuildRoutePlannerGraph(0);
        RebuildRoutePlannerGraph(1);
        NoteWaterNetworkChanged();
        // A signal halfway along each rail line.
        for (const Line& line : lines) {
            LayoutTile pa, pb;
            if (line.mode != 1 || !line.a->GetLoadPoint(1, pa) || !line.b->GetLoadPoint(1, pb))
                continue;
            CreateSignal(uint32_t(pa.x + pb.x) / 2, uint32_t(pa.y), 0);
        }
        RefreshSignalsIfDirty();
    }

    // Buys the mix's vehicles by command and schedules each on its line,
    // every second one the other way round.
    void BuyVehicles(const Mix& mix) {
        for (const Line& line : lines)
            for (uint32_t k = 0; k < mix.perLine[line.mode]; ++k) {
                Vehicle* vehicle = BuyTestVehicle(game, kFirstType + line.mode);
                if (!vehicle) {
                    error = "a vehicle cannot be bought";
                    return;
                }
                if (!ScheduleTestVehicle(game, *vehicle,
                                         {k % 2 ? line.b : line.a, k % 2 ? line.a : line.b})) {
                    error = "a vehicle cannot be scheduled";
                    return;
                }
            }
    }

    // Runs the ticks, one per frame, and gives each one's time in ms.
    std::vector<double> Run(uint32_t ticks) {
        std::vector<double> times;
        times.reserve(ticks);
        for (uint32_t i = 0; i < ticks; ++i) {
            game.AdvanceFrame(kFrameMs);
            const auto t0 = std::chrono::steady_clock::now();
            game.Step();
            const auto t1 = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        return times;
    }

    uint32_t Hash() {
        std::vector<uint8_t> bytes;
        uint32_t hash = 0;
        std::string reason;
        if (!SaveGameToMemory(game, bytes) || !HashSavedGame(bytes, hash, reason))
            return 0;
        return hash;
    }
};

double Percentile(std::vector<double> times, double p) {
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    const size_t at = std::min(times.size() - 1, size_t(p * double(times.size() - 1) + 0.5));
    return times[at];
}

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
        std::map<ObjectHandle, uint32_t> travelled;
        for (Vehicle* vehicle : AllVehicles())
            travelled[vehicle->GetId()] = vehicle->GetTilesTravelled();
        const std::vector<double> lastHalf = scene.Run(kMeasuredTicks - kMeasuredTicks / 2);
        ticks.insert(ticks.end(), lastHalf.begin(), lastHalf.end());
        const uint32_t hash = scene.Hash();
        const double p50 = Percentile(ticks, 0.5), p99 = Percentile(ticks, 0.99);
        const double r50 = Percentile(reference, 0.5), r99 = Percentile(reference, 0.99);
        // Per mode: bought, placed (on the map, in a running state) and
        // moved during the last half of the measured ticks.
        uint32_t bought[4] = {}, placed[4] = {}, moved[4] = {};
        for (Vehicle* vehicle : AllVehicles()) {
            const uint32_t mode = uint32_t(vehicle->GetConnectionType()) & 3;
            ++bought[mode];
            placed[mode] += vehicle->GetState() > 1 ? 1 : 0;
            auto it = travelled.find(vehicle->GetId());
            moved[mode] += it != travelled.end() && vehicle->GetTilesTravelled() > it->second ? 1 : 0;
        }
        static const char* const kModeNames[4] = {"road", "rail", "water", "air"};
        for (uint32_t mode = 0; mode < 4; ++mode) {
            if (bought[mode] == 0)
                continue;
            const std::string name = kModeNames[mode];
            state.counters[name] = double(bought[mode]);
            state.counters[name + "_placed"] = double(placed[mode]);
            state.counters[name + "_moved"] = double(moved[mode]);
        }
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
