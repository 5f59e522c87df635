// A generated world laid with lines of every mode by the game's commands,
// for the benchmarks that play a crowd of vehicles: the stations (the
// landing stages on the map's own water), roads, tracks and signals are
// built, three computer companies started, and the lines' vehicles bought
// and scheduled by command.
#pragma once

#include "bench/bench_lines.h"
#include "data/generated/route_tables.h"
#include "gameloop/game.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "tests/vehicles/vehicle_setup.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "world/player.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t kSeed = 4244;
constexpr uint32_t kFrameMs = 25;
// The bench's own vehicle types, one per mode, past the shipped rows.
constexpr int32_t kFirstType = 900;
// Route builder rows: the first track and the road.
constexpr uint16_t kTrackRow = 1, kRoadRow = 8;
constexpr int32_t kWayRows[2] = {kTrackRow, kRoadRow};
constexpr uint32_t kComputerCompanies = 3;
// Lots as the world tick benchmark lays them: two stations apart by the
// lot's width less 12 tiles, and the way between them.
constexpr LotSize kAirLot = {36, 12};
constexpr LotSize kRailLot = {22, 6};
constexpr LotSize kRoadLot = {40, 8};

struct Crowd {
    uint32_t mapSize;
    // Lines per mode (road, rail, water, air) and vehicles per line.
    uint32_t lines[4];
    uint32_t perLine[4];
    // Ticks before each measurement (the vehicles are placed and set off),
    // and the measured ticks (a little over two game months).
    uint32_t warmUpTicks;
    uint32_t measuredTicks;
    // The end hash as the straightforward code gives it, the vehicles
    // bought at once and over time; 0 where none is written down. Recorded
    // with the shipped game data before the boarding, the catchment passes,
    // the schedules' station check and the computer companies' freight
    // search were made faster: they end alike. Recorded again when the
    // game's rules came to be saved in the session section, which the hash
    // reads, and the vehicles' ways changed beside it; the town links that
    // walk only the stations whose surroundings changed end alike. Recorded
    // again once a night's merged changes had moved them, as they moved the
    // world tick benchmark's, which has no computer companies.
    uint32_t expectedHash[2];
};

// The first station kind of the mode with a load point; -1 without one.
inline int32_t StationKindOf(int32_t mode) {
    Station* probe = TestStationOf(mode, 10, 10);
    if (!probe)
        return -1;
    const int32_t kind = probe->GetKind();
    DeleteMapObject(probe->GetId());
    return kind;
}

struct CrowdScene {
    Game game;
    std::vector<BenchLine> lines;
    std::string error;
    int32_t kinds[4] = {-1, -1, -1, -1};

    // With `view`, the game is assembled with the view, as a shown game.
    explicit CrowdScene(const Crowd& crowd, bool view = false) {
        error = StartGeneratedWorld(game, crowd.mapSize, kSeed, view);
        if (!error.empty())
            return;
        AddBenchVehicleTypes(kFirstType, "Crowd vehicle");
        for (int32_t mode = 0; mode < 4; ++mode) {
            kinds[mode] = StationKindOf(mode);
            if (kinds[mode] < 0) {
                error = "no station of mode " + std::to_string(mode);
                return;
            }
        }
        if (Player* player = GetPlayer(0))
            player->Pay(4000000000, -1, 0);
        for (uint32_t i = 0; i < kComputerCompanies; ++i)
            CreateAIPlayer(-1, 1);
        // The company's own ways are laid at once: the construction
        // workers, a tile at a time, would take game years over thousands of
        // lines. The computer companies build with them as ever.
        ValueTable workers[2];
        for (uint32_t i = 0; i < 2; ++i) {
            RouteBuilderTable::GetConstructionWorker(kWayRows[i], &workers[i]);
            RouteBuilderTable::SetConstructionWorker(kWayRows[i], ValueTable());
        }
        LayLines(crowd);
        for (uint32_t i = 0; i < 2; ++i)
            RouteBuilderTable::SetConstructionWorker(kWayRows[i], workers[i]);
    }

    ~CrowdScene() { ResetWorld(game); }

    bool Run(GameCommand& command) {
        command.SetPlayerId(0);
        game.Post(command);
        game.DrainCommands();
        return true;
    }

    // A station of the mode built by command with its origin at (x, y);
    // a halt lies along the lot, its track running east and west.
    Station* Build(int32_t mode, uint32_t x, uint32_t y, uint32_t rotation = 0) {
        BuildStationCommand build(x, y, uint8_t(mode == 1 ? 1 : rotation), uint32_t(kinds[mode]), 0, 0);
        Run(build);
        const WorldMap& map = GetWorldMap();
        LayoutTile tile;
        for (int32_t dy = 0; dy < 12; ++dy)
            for (int32_t dx = 0; dx < 12; ++dx)
                if (Station* station = GetStation(map.GetCellBuilding(x + uint32_t(dx), y + uint32_t(dy))))
                    if (station->GetOriginX() == int32_t(x) && station->GetOriginY() == int32_t(y) &&
                        station->GetLoadPoint(1, tile))
                        return station;
        return nullptr;
    }

    // Ways of the mode through the corner points, one command a leg; false
    // when the last point has none of them.
    bool Lay(uint16_t row, const std::vector<std::pair<uint32_t, uint32_t>>& points) {
        for (size_t i = 1; i < points.size(); ++i) {
            TrackRouteCommand lay(int16_t(points[i - 1].first), int16_t(points[i - 1].second),
                                  int16_t(points[i].first), int16_t(points[i].second), row, 0, 0);
            Run(lay);
        }
        const WorldMap& map = GetWorldMap();
        const auto [x, y] = points.back();
        return (row == kRoadRow ? map.GetRoadDirections(x, y) : map.GetTrackDirections(x, y)) != 0;
    }

    // Lays the crowd's lines on free lots; a lot where a command is refused
    // (a slope under a station, say) is given up and the next one tried.
    void LayLines(const Crowd& crowd) {
        // The water lines first, then the airports' large lots, then the
        // road lots and the rail lots in what is left.
        LayWaterLines(crowd.lines[2]);
        if (!error.empty())
            return;
        std::vector<uint8_t> used;
        // Lots whose two stations the command would take, as the map stands.
        auto fits = [this](int32_t mode, LotSize size) {
            return [this, mode, size](uint32_t x0, uint32_t y0) {
                int32_t cost = 0;
                const uint32_t rotation = mode == 1 ? 2 : 1;
                for (uint32_t x : {x0 + 2, x0 + size.width - 10})
                    if (!CanPlaceStation(kinds[mode], rotation, int32_t(x), int32_t(y0 + 2), 0, cost))
                        return false;
                return true;
            };
        };
        // A few more lots than lines, for the lots given up.
        const auto lots = FindLots(crowd.lines[3] * 5 / 4, kAirLot, used, fits(3, kAirLot));
        const auto roadLots = FindLots(crowd.lines[0] * 5 / 4, kRoadLot, used, fits(0, kRoadLot));
        const auto railLots = FindLots(crowd.lines[1] * 5 / 4, kRailLot, used, fits(1, kRailLot));
        for (int32_t mode : {0, 1, 3}) {
            const auto& candidates = mode == 0 ? roadLots : mode == 1 ? railLots : lots;
            size_t next = 0;
            for (uint32_t laid = 0; laid < crowd.lines[mode]; ++next) {
                if (next >= candidates.size()) {
                    error = "the map has room for " + std::to_string(laid) + " of " +
                            std::to_string(crowd.lines[mode]) + " lines of mode " + std::to_string(mode);
                    return;
                }
                laid += LayLine(mode, candidates[next]) ? 1 : 0;
            }
        }
    }

    // One line of the mode on the lot; false, with what it built taken away
    // again, when a command is refused.
    bool LayLine(int32_t mode, std::pair<uint32_t, uint32_t> lot) {
        const auto [x0, y0] = lot;
        const LotSize size = mode == 0 ? kRoadLot : mode == 1 ? kRailLot : kAirLot;
        const uint32_t ax = x0 + 2, bx = x0 + size.width - 10, y = y0 + 2, bend = y0 + size.height - 2;
        BenchLine line{mode, Build(mode, ax, y), Build(mode, bx, y)};
        LayoutTile pa, pb;
        bool laid = line.a && line.b && line.a->GetLoadPoint(1, pa) && line.b->GetLoadPoint(1, pb);
        if (laid && mode == 0) {
            laid = Lay(kRoadRow, {{uint32_t(pa.x), uint32_t(pa.y)},
                                  {uint32_t(pa.x), bend},
                                  {uint32_t(pb.x), bend},
                                  {uint32_t(pb.x), uint32_t(pb.y)}});
        } else if (laid && mode == 1) {
            laid = Lay(kTrackRow, {{uint32_t(pa.x), uint32_t(pa.y)}, {uint32_t(pb.x), uint32_t(pb.y)}});
            // A signal halfway, placed as the tool does: its preview, then
            // the commit.
            for (uint32_t preview : {1u, 0u}) {
                SignalCommand signal(uint32_t(pa.x + pb.x) / 2, uint32_t(pa.y), preview, 0, 0);
                Run(signal);
            }
        }
        if (laid) {
            lines.push_back(line);
            return true;
        }
        for (Station* station : {line.a, line.b})
            if (station) {
                DemolishStationCommand demolish(station->GetId());
                Run(demolish);
            }
        return false;
    }

    // Water lines between landing stages on the map's own water, built
    // where the command takes them: two to a line, on one stretch of water
    // and 16 to 48 tiles apart, each clear of the others by two tiles.
    void LayWaterLines(uint32_t wanted) {
        const WorldMap& map = GetWorldMap();
        const uint32_t w = map.GetWidth(), h = map.GetHeight();
        auto index = [w](uint32_t x, uint32_t y) { return size_t(y) * w + x; };
        // Stretches of navigable water, numbered by a flood fill.
        std::vector<uint32_t> body(size_t(w) * h, 0);
        uint32_t bodies = 0;
        std::vector<std::pair<uint32_t, uint32_t>> open;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                if (body[index(x, y)] || !map.IsWater(x, y) || !map.IsNavigable(x, y))
                    continue;
                body[index(x, y)] = ++bodies;
                open.push_back({x, y});
                while (!open.empty()) {
                    const auto [cx, cy] = open.back();
                    open.pop_back();
                    for (uint32_t d = 0; d < 4; ++d) {
                        const uint32_t nx = cx + uint32_t(kDirections[d].dx),
                                       ny = cy + uint32_t(kDirections[d].dy);
                        if (nx < w && ny < h && !body[index(nx, ny)] && map.IsWater(nx, ny) &&
                            map.IsNavigable(nx, ny)) {
                            body[index(nx, ny)] = bodies;
                            open.push_back({nx, ny});
                        }
                    }
                }
            }
        struct Site {
            uint32_t x, y, rotation, body;
            LayoutRect rect;
        };
        constexpr uint32_t kBucket = 32;
        const uint32_t bucketsX = (w + kBucket - 1) / kBucket;
        std::vector<std::vector<Site>> buckets(size_t(bucketsX) * ((h + kBucket - 1) / kBucket));
        std::vector<Site> sites;
        for (uint32_t y = 2; y + 8 < h; y += 2)
            for (uint32_t x = 2; x + 8 < w; x += 2)
                for (uint32_t rotation = 0; rotation < 4; ++rotation) {
                    int32_t cost = 0;
                    LayoutRect load, whole;
                    if (!CanPlaceStation(kinds[2], 1u << rotation, int32_t(x), int32_t(y), 0, cost) ||
                        !GetLayoutLoadArea(kinds[2], 1, 1u << rotation, int32_t(x), int32_t(y), load) ||
                        !StationRect(kinds[2], 1u << rotation, int32_t(x), int32_t(y), whole) ||
                        !map.InMap(uint32_t(load.x), uint32_t(load.y)))
                        continue;
                    const Site site{x, y, rotation, body[index(uint32_t(load.x), uint32_t(load.y))], whole};
                    if (site.body == 0)
                        continue;
                    sites.push_back(site);
                    buckets[size_t(y / kBucket) * bucketsX + x / kBucket].push_back(site);
                    break;
                }
        std::vector<uint8_t> taken(size_t(w) * h, 0);
        auto clear = [&](const LayoutRect& r) {
            for (int32_t ty = r.y - 2; ty < r.y + r.h + 2; ++ty)
                for (int32_t tx = r.x - 2; tx < r.x + r.w + 2; ++tx)
                    if (!map.InMap(uint32_t(tx), uint32_t(ty)) || taken[index(uint32_t(tx), uint32_t(ty))])
                        return false;
            return true;
        };
        auto take = [&](const LayoutRect& r) {
            for (int32_t ty = std::max(r.y - 2, 0); ty < r.y + r.h + 2 && uint32_t(ty) < h; ++ty)
                for (int32_t tx = std::max(r.x - 2, 0); tx < r.x + r.w + 2 && uint32_t(tx) < w; ++tx)
                    taken[index(uint32_t(tx), uint32_t(ty))] = 1;
        };
        uint32_t laid = 0;
        for (const Site& from : sites) {
            if (laid >= wanted)
                break;
            if (!clear(from.rect))
                continue;
            const Site* to = nullptr;
            const int32_t bx = int32_t(from.x / kBucket), by = int32_t(from.y / kBucket);
            for (int32_t dy = -1; dy <= 1 && !to; ++dy)
                for (int32_t dx = -1; dx <= 1 && !to; ++dx) {
                    const int32_t cx = bx + dx, cy = by + dy;
                    if (cx < 0 || cy < 0 || uint32_t(cx) >= bucketsX ||
                        size_t(cy) * bucketsX + size_t(cx) >= buckets.size())
                        continue;
                    for (const Site& other : buckets[size_t(cy) * bucketsX + size_t(cx)]) {
                        const uint32_t distance = uint32_t(std::abs(int32_t(other.x) - int32_t(from.x)) +
                                                           std::abs(int32_t(other.y) - int32_t(from.y)));
                        const bool apart = other.rect.x >= from.rect.x + from.rect.w + 2 ||
                                           from.rect.x >= other.rect.x + other.rect.w + 2 ||
                                           other.rect.y >= from.rect.y + from.rect.h + 2 ||
                                           from.rect.y >= other.rect.y + other.rect.h + 2;
                        if (other.body != from.body || distance < 16 || distance > 48 || !apart ||
                            !clear(other.rect))
                            continue;
                        to = &other;
                        break;
                    }
                }
            if (!to)
                continue;
            BenchLine line{2, Build(2, from.x, from.y, from.rotation), Build(2, to->x, to->y, to->rotation)};
            take(from.rect);
            take(to->rect);
            if (line.a && line.b) {
                lines.push_back(line);
                ++laid;
                continue;
            }
            for (Station* station : {line.a, line.b})
                if (station) {
                    DemolishStationCommand demolish(station->GetId());
                    Run(demolish);
                }
        }
        if (laid < wanted)
            error = "the map's water has room for " + std::to_string(laid) + " of " + std::to_string(wanted) +
                    " water lines (" + std::to_string(sites.size()) + " landing stage sites)";
    }

    void BuyVehicles(const Crowd& crowd, uint32_t perFrame) {
        error = BuyLineVehicles(game, lines, crowd.perLine, kFirstType, perFrame, kFrameMs);
    }

    // `beforeStep` runs in each frame once the frame's time is set, before
    // the timed step.
    std::vector<double> Play(uint32_t ticks, std::vector<TickStages>* stages = nullptr,
                             const std::function<void()>& beforeStep = {}) {
        return PlayTimedTicks(game, ticks, kFrameMs, true, stages, beforeStep);
    }
};
