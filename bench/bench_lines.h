// Shared by the benchmarks that lay lines on a generated world and play
// them: free lots of plain land found in row order, the lines' vehicles
// bought and scheduled by command, timed ticks, percentiles, the world's
// hash, and the vehicles placed and moving per mode.
#pragma once

#include "benchmark/benchmark.h"
#include "default_game.h"
#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "tests/shipped_layouts.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/station.h"
#include "vehicles/vehicle.h"
#include "view/installed_pictures.h"
#include "world/game_settings.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct LotSize {
    uint32_t width, height;
};

// Free lots of the map, found in row order: plain land without water,
// buildings or ways, apart from each other by a tile.
// `used` marks the tiles of lots found before; `fits`, where given, must
// also take a lot's corner.
inline std::vector<std::pair<uint32_t, uint32_t>>
FindLots(uint32_t wanted, LotSize size, std::vector<uint8_t>& used,
         const std::function<bool(uint32_t x, uint32_t y)>& fits = nullptr) {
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
            if (overlaps || (fits && !fits(x, y)))
                continue;
            lots.push_back({x, y});
            for (uint32_t ty = y - 1; ty < y + kLotHeight + 1; ++ty)
                for (uint32_t tx = x - 1; tx < x + kLotWidth + 1; ++tx)
                    used[size_t(ty) * w + tx] = 1;
        }
    return lots;
}

// The p-th fraction (0 to 1) of the times, nearest rank.
inline double Percentile(std::vector<double> times, double p) {
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    const size_t at = std::min(times.size() - 1, size_t(p * double(times.size() - 1) + 0.5));
    return times[at];
}

// Starts the game on a generated world of the size from the default game
// data, with the station layouts and without a log, and with the view
// where asked; what went wrong, empty when all went well.
inline std::string StartGeneratedWorld(Game& game, uint32_t size, uint32_t seed, bool view = false) {
    if (!ReadDefaultGameTexts() || !LoadShippedStationLayouts())
        return "the default game data cannot be read";
    StartBenchGame(game, view);
    if (!GenerateNewWorld(game, WorldOptions(size, seed)))
        return "the default game data cannot make a map";
    return {};
}

// The benchmark's own vehicle types, one per mode from firstType on, with
// room for 20 passengers and never breaking down.
inline void AddBenchVehicleTypes(int32_t firstType, const std::string& name) {
    for (int32_t mode = 0; mode < 4; ++mode) {
        VehicleRow* row =
            TestVehicleType(firstType + mode, name + " " + std::to_string(mode), mode, TestVehicleKind(mode));
        row->PassengerCapacity = 20;
        row->Reliability = 1;
    }
}

// A line of a benchmark: its mode and its two stations.
struct BenchLine {
    int32_t mode = 0;
    Station* a = nullptr;
    Station* b = nullptr;
};

// Buys perLine[mode] vehicles of the type firstType + mode for each line
// by command and schedules each on its line, every second one the other
// way round; what went wrong, empty when all went well. All at once (line
// by line) without perFrame; with it, as a player buys over time: the
// lines' first vehicles, then their second ones and so on, a frame of
// frameMs played after every perFrame of them.
inline std::string BuyLineVehicles(Game& game, const std::vector<BenchLine>& lines,
                                   const uint32_t (&perLine)[4], int32_t firstType, uint32_t perFrame = 0,
                                   uint32_t frameMs = 0) {
    auto buy = [&](const BenchLine& line, uint32_t k) -> std::string {
        Vehicle* vehicle = BuyTestVehicle(game, firstType + line.mode);
        if (!vehicle)
            return "a vehicle cannot be bought";
        if (!ScheduleTestVehicle(game, *vehicle, {k % 2 ? line.b : line.a, k % 2 ? line.a : line.b}))
            return "a vehicle cannot be scheduled";
        return {};
    };
    if (perFrame == 0) {
        for (const BenchLine& line : lines)
            for (uint32_t k = 0; k < perLine[line.mode]; ++k)
                if (std::string error = buy(line, k); !error.empty())
                    return error;
        return {};
    }
    const uint32_t most = *std::max_element(std::begin(perLine), std::end(perLine));
    uint32_t bought = 0;
    for (uint32_t k = 0; k < most; ++k)
        for (const BenchLine& line : lines) {
            if (k >= perLine[line.mode])
                continue;
            if (std::string error = buy(line, k); !error.empty())
                return error;
            if (++bought % perFrame == 0) {
                game.AdvanceFrame(frameMs);
                game.Step();
            }
        }
    return {};
}

// One tick's stages by the game's own stage timer, in ms that passed, in
// the order of `ProfileBucket`.
using TickStages = std::array<double, size_t(ProfileBucket::Firework) + 1>;

// Runs the ticks, one per frame of frameMs, and gives each one's time in
// ms: the time that passed, or with `processorTime` the processor time the
// process spent, which other work on a busy machine leaves out. With
// `stages`, each tick's stages are added to it. `beforeStep` runs in each
// frame once its time is set, outside the timed step.
inline std::vector<double> PlayTimedTicks(Game& game, uint32_t ticks, uint32_t frameMs,
                                          bool processorTime = false,
                                          std::vector<TickStages>* stages = nullptr,
                                          const std::function<void()>& beforeStep = {}) {
    std::vector<double> times;
    times.reserve(ticks);
    for (uint32_t i = 0; i < ticks; ++i) {
        game.AdvanceFrame(frameMs);
        if (beforeStep)
            beforeStep();
        const auto t0 = std::chrono::steady_clock::now();
        const std::clock_t c0 = std::clock();
        game.Step();
        const std::clock_t c1 = std::clock();
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(processorTime ? 1000.0 * double(c1 - c0) / double(CLOCKS_PER_SEC)
                                      : std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (stages) {
            TickStages tick{};
            for (size_t s = 0; s < tick.size(); ++s)
                tick[s] = double(game.GetProfiler().LastFrameCounter(ProfileBucket(s))) / 1000.0;
            stages->push_back(tick);
        }
    }
    return times;
}

// The hash of the game's saved bytes; 0 when it cannot be saved.
inline uint32_t SavedWorldHash(Game& game) {
    std::vector<uint8_t> bytes;
    uint32_t hash = 0;
    std::string reason;
    if (!SaveGameToMemory(game, bytes) || !HashSavedGame(bytes, hash, reason))
        return 0;
    return hash;
}

// The tiles each vehicle has travelled, taken before the last stretch of
// play; Report then counts per mode the vehicles of the owner bought,
// placed (on the map, in a running state) and moved since, as counters
// named by the mode. Vehicles of other owners are counted together.
class ModeTally {
public:
    ModeTally() {
        for (Vehicle* vehicle : AllVehicles())
            travelled_[vehicle->GetId()] = vehicle->GetTilesTravelled();
    }

    // Modes without a vehicle are left out unless `everyMode`; the other
    // owners' vehicles are reported as `others` when it is named.
    void Report(benchmark::State& state, int32_t owner, bool everyMode, const char* others = nullptr) const {
        uint32_t bought[4] = {}, placed[4] = {}, moved[4] = {}, foreign = 0;
        for (Vehicle* vehicle : AllVehicles()) {
            if (vehicle->GetOwner() != owner) {
                ++foreign;
                continue;
            }
            const uint32_t mode = uint32_t(vehicle->GetConnectionType()) & 3;
            ++bought[mode];
            placed[mode] += vehicle->GetState() > 1 ? 1 : 0;
            auto it = travelled_.find(vehicle->GetId());
            moved[mode] += it != travelled_.end() && vehicle->GetTilesTravelled() > it->second ? 1 : 0;
        }
        static const char* const kModeNames[4] = {"road", "rail", "water", "air"};
        for (uint32_t mode = 0; mode < 4; ++mode) {
            if (bought[mode] == 0 && !everyMode)
                continue;
            const std::string name = kModeNames[mode];
            state.counters[name] = double(bought[mode]);
            state.counters[name + "_placed"] = double(placed[mode]);
            state.counters[name + "_moved"] = double(moved[mode]);
        }
        if (others)
            state.counters[others] = double(foreign);
    }

private:
    std::map<ObjectHandle, uint32_t> travelled_;
};
