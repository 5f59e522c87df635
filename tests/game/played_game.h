// A generated world with towns, factories and three small lines of the
// local company, played by the game's commands: the shared set-up of the
// tests that play whole games side by side.
#pragma once

#include "economy/city.h"
#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "gameloop/session.h"
#include "platform/clock.h"
#include "tests/economy/square_world.h"
#include "tests/gameloop/saved_game_checks.h"
#include "tests/shipped_game_test.h"
#include "tests/shipped_layouts.h"
#include "tests/transport/route_network.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/route_planner.h"
#include "transport/signals.h"
#include "transport/station.h"
#include "vehicles/vehicle.h"
#include "world/catchment.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace played {

constexpr uint32_t kMapSize = 128;
constexpr uint32_t kFrameMs = 25;
constexpr uint32_t kTicks = 1500;
// The test's bus and train types, past the shipped rows.
constexpr int32_t kBusType = 950;
constexpr int32_t kTrainType = 951;

// Free lots of plain land, in row order, a tile apart.
inline std::vector<std::pair<uint32_t, uint32_t>> FreeLots(uint32_t wanted, uint32_t width, uint32_t height) {
    const WorldMap& map = GetWorldMap();
    const uint32_t w = map.GetWidth(), h = map.GetHeight();
    std::vector<uint8_t> used(size_t(w) * h, 0);
    std::vector<std::pair<uint32_t, uint32_t>> lots;
    auto free = [&](uint32_t x, uint32_t y) {
        const uint32_t kind = map.GetCellKind(x, y);
        return !used[size_t(y) * w + x] && (kind == kCellPlain || kind == kCellDecoration) &&
               !map.IsWater(x, y);
    };
    for (uint32_t y = 2; y + height + 2 < h && lots.size() < wanted; ++y)
        for (uint32_t x = 2; x + width + 2 < w && lots.size() < wanted; ++x) {
            bool ok = true;
            for (uint32_t ty = y - 1; ty < y + height + 1 && ok; ++ty)
                for (uint32_t tx = x - 1; tx < x + width + 1 && ok; ++tx)
                    ok = free(tx, ty);
            if (!ok)
                continue;
            lots.push_back({x, y});
            for (uint32_t ty = y - 1; ty < y + height + 1; ++ty)
                for (uint32_t tx = x - 1; tx < x + width + 1; ++tx)
                    used[size_t(ty) * w + tx] = 1;
        }
    return lots;
}

// A generated world with its towns and factories, and on free lots two bus
// lines with two buses each and a rail line with a signal and a train;
// the vehicles are bought and scheduled by the game's commands.
struct PlayedGame {
    std::unique_ptr<Game> game;
    std::string error;
    // Each line's first load points at its two stations: two bus lines,
    // then the rail line, which runs straight between them.
    std::vector<std::pair<LayoutTile, LayoutTile>> ends;

    // With startMs, the game's clock is moved there (and its calendar to
    // startTicks) before the lines are laid, as in a game played for years.
    explicit PlayedGame(uint32_t seed, uint32_t startMs = 0, uint64_t startTicks = 0)
        : PlayedGame(GameBuilder().WithPictures(), seed, startMs, startTicks) {}
    // The same on a game the builder assembles so (a shown game, say).
    PlayedGame(const GameBuilder& builder, uint32_t seed, uint32_t startMs = 0, uint64_t startTicks = 0)
        : game(builder.Build()) {
        WorldScope scope(game->GetWorld());
        StartGame(*game, seed);
        if (!GenerateNewWorld(*game, SquareWorld(kMapSize, seed))) {
            error = "no world generated";
            return;
        }
        if (GetCityCount() == 0) {
            error = "the world has no towns";
            return;
        }
        if (Player* player = GetPlayer(0))
            player->Pay(100000000, -1, 0);
        if (startMs > 0)
            MoveClock(startMs, startTicks);
        LayLines();
    }

    // The clock, the session's last date step and the loop's and the towns'
    // timers at `ms`, the calendar at `ticks`.
    void MoveClock(uint32_t ms, uint64_t ticks) {
        GameClock* clock = GetGameClock();
        for (int step = 0; step < 4 && clock->GetTime() < ms; ++step)
            clock->AddTime(int32_t(std::min<uint32_t>(ms - clock->GetTime(), 0x40000000u)));
        clock->AddTicks(uint32_t(ticks - std::min(ticks, clock->GetTicks())));
        if (auto* local = dynamic_cast<LocalSession*>(&game->Session()))
            local->SetLastDateStepNow(ms);
        game->Times() = {ms, ms, ms, ms, ms};
        ResetCityTimers();
    }

    void LayLines() {
        const auto roadLots = FreeLots(2, 24, 8);
        const auto railLots = FreeLots(3, 22, 6);
        if (roadLots.size() < 2 || railLots.size() < 3) {
            error = "no room for the lines";
            return;
        }
        CreateRoutePlanners();
        RouteNetwork net;
        struct Line {
            int32_t mode;
            Station* a;
            Station* b;
        };
        std::vector<Line> lines;
        for (uint32_t i = 0; i < 3; ++i) {
            const int32_t mode = i < 2 ? 0 : 1;
            const auto [x0, y0] = mode == 0 ? roadLots[i] : railLots[2];
            const uint32_t width = mode == 0 ? 24 : 22, height = mode == 0 ? 8 : 6;
            Line line{mode, TestStationOf(mode, int32_t(x0 + 2), int32_t(y0 + 2)),
                      TestStationOf(mode, int32_t(x0 + width - 10), int32_t(y0 + 2))};
            LayoutTile pa, pb;
            if (!line.a || !line.b || !line.a->GetLoadPoint(1, pa) || !line.b->GetLoadPoint(1, pb)) {
                error = "no station of mode " + std::to_string(mode);
                return;
            }
            if (mode == 0)
                net.Path(0, {{uint32_t(pa.x), uint32_t(pa.y)},
                             {uint32_t(pa.x), y0 + height - 2},
                             {uint32_t(pb.x), y0 + height - 2},
                             {uint32_t(pb.x), uint32_t(pb.y)}});
            else
                net.Path(1, {{uint32_t(pa.x), uint32_t(pa.y)}, {uint32_t(pb.x), uint32_t(pb.y)}});
            lines.push_back(line);
            ends.push_back({pa, pb});
        }
        net.Apply();
        for (const Line& line : lines)
            PlaceTestStations({line.a, line.b});
        // Linked to the towns and factories around them, as stations that
        // commands build and those of a loaded game are.
        RunAllCatchmentPasses();
        RebuildRoutePlannerGraph(0);
        RebuildRoutePlannerGraph(1);
        LayoutTile pa, pb;
        if (lines[2].a->GetLoadPoint(1, pa) && lines[2].b->GetLoadPoint(1, pb))
            CreateSignal(uint32_t(pa.x + pb.x) / 2, uint32_t(pa.y), 0);
        RefreshSignalsIfDirty();
        for (const Line& line : lines)
            for (uint32_t k = 0; k < (line.mode == 0 ? 2u : 1u); ++k) {
                Vehicle* vehicle = BuyTestVehicle(*game, line.mode == 0 ? kBusType : kTrainType);
                if (!vehicle || !ScheduleTestVehicle(*game, *vehicle,
                                                     {k % 2 ? line.b : line.a, k % 2 ? line.a : line.b})) {
                    error = "a vehicle cannot be bought and scheduled";
                    return;
                }
            }
    }

    uint32_t Hash() { return GameHash(*game); }

    // The vehicles that have left their first stop.
    uint32_t Travelled() {
        WorldScope scope(game->GetWorld());
        uint32_t moved = 0;
        for (Vehicle* vehicle : AllVehicles())
            moved += vehicle->GetTilesTravelled() > 0 ? 1 : 0;
        return moved;
    }
};

// The games' frames, the clock moving once for all as in a peer's process.
inline void PlayFrames(std::initializer_list<PlayedGame*> games, uint32_t frames) {
    for (uint32_t t = 0; t < frames; ++t) {
        plat::Clock::Advance(kFrameMs);
        for (PlayedGame* played : games)
            played->game->Step();
    }
}

// The test types' rows, once per suite.
inline void AddTestVehicleTypes() {
    for (int32_t mode = 0; mode < 2; ++mode) {
        VehicleRow* row = TestVehicleType(mode == 0 ? kBusType : kTrainType,
                                          "Played game " + std::to_string(mode), mode, TestVehicleKind(mode));
        row->PassengerCapacity = 20;
        row->Reliability = 1;
    }
}

// A suite of played games: the shipped game's set-up, and the test types
// once.
class PlayedGameTest : public ShippedGameTest {
protected:
    static void SetUpTestSuite() {
        ShippedGameTest::SetUpTestSuite();
        if (!HasFatalFailure())
            AddTestVehicleTypes();
    }
};

} // namespace played
