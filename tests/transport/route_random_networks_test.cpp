// The route planner against a plain Dijkstra over the tiles: random road
// and track pieces on small maps, with a tile cost callback, and routes
// between random junctions must cost the same in both.
#include "transport/route_planner.h"

#include "tests/sanitizer_build.h"
#include "tests/transport/route_network.h"
#include "tests/world/world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <queue>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kSide = 16;

// The sanitizer build checks memory use on fewer networks; the release run
// compares all of them.
constexpr uint32_t kNetworks = kSanitizerBuild ? 100 : 500;

// Road and track direction masks of a small map, kept symmetric: a
// direction on one tile always has its opposite on the neighbour.
struct Pieces {
    std::vector<uint8_t> mask[2];

    Pieces() {
        mask[0].assign(kSide * kSide, 0);
        mask[1].assign(kSide * kSide, 0);
    }
    uint8_t& At(uint32_t mode, uint32_t x, uint32_t y) { return mask[mode][y * kSide + x]; }

    void Link(uint32_t mode, uint32_t x, uint32_t y, uint32_t d) {
        const uint32_t nx = x + uint32_t(kDirections[d].dx), ny = y + uint32_t(kDirections[d].dy);
        At(mode, x, y) |= uint8_t(DirectionMask(d));
        At(mode, nx, ny) |= uint8_t(OppositeDirectionMask(d));
    }
    void Unlink(uint32_t mode, uint32_t x, uint32_t y, uint32_t d) {
        const uint32_t nx = x + uint32_t(kDirections[d].dx), ny = y + uint32_t(kDirections[d].dy);
        At(mode, x, y) &= uint8_t(~DirectionMask(d));
        if (nx < kSide && ny < kSide)
            At(mode, nx, ny) &= uint8_t(~OppositeDirectionMask(d));
    }

    // Random pieces of both modes; where road and track meet, only a
    // straight track crossed at right angles by a straight road stays, as
    // construction allows (the track is taken off other shared tiles).
    void Generate(std::mt19937& random, uint32_t roadPercent, uint32_t trackPercent) {
        for (uint32_t mode = 0; mode < 2; ++mode) {
            const uint32_t percent = mode == 0 ? roadPercent : trackPercent;
            for (uint32_t y = 1; y + 1 < kSide; ++y)
                for (uint32_t x = 1; x + 1 < kSide; ++x)
                    for (uint32_t d : {1u, 2u})
                        if ((d == 1 ? x + 2 < kSide : y + 2 < kSide) && random() % 100 < percent)
                            Link(mode, x, y, d);
        }
        for (bool changed = true; changed;) {
            changed = false;
            for (uint32_t y = 0; y < kSide; ++y) {
                for (uint32_t x = 0; x < kSide; ++x) {
                    const uint32_t road = At(0, x, y), track = At(1, x, y);
                    if (!road || !track || ((track == 5 || track == 10) && road == (track ^ 15u)))
                        continue;
                    for (uint32_t d = 0; d < 4; ++d)
                        if (track & DirectionMask(d))
                            Unlink(1, x, y, d);
                    changed = true;
                }
            }
        }
    }

    void Apply() const {
        WorldMap& map = GetWorldMap();
        for (uint32_t y = 0; y < kSide; ++y) {
            for (uint32_t x = 0; x < kSide; ++x) {
                const uint32_t road = mask[0][y * kSide + x], track = mask[1][y * kSide + x];
                if (!road && !track)
                    continue;
                map.SetRouteKind(x, y, road && track ? 3 : road ? 2 : 1);
                if (track) {
                    map.SetRouteType(1, x, y, 1);
                    map.SetTrackDirections(x, y, track);
                }
                if (road)
                    map.SetRoadDirections(x, y, road);
            }
        }
        map.MarkRoadNetworkChanged();
        map.MarkTrackNetworkChanged();
    }
};

// A cost of 0 to 4 for each tile that is no junction, or kForbiddenTile
// where no route may pass; junctions cost nothing, so that the callback's
// charge does not depend on where the planner's graph puts its nodes.
constexpr uint8_t kForbiddenTile = 255;
struct TileCosts {
    std::vector<uint8_t> cost;
};

uint32_t ChargeTile(uint32_t x, uint32_t y, uint32_t, uint32_t, void* context, uint32_t) {
    const auto* costs = static_cast<const TileCosts*>(context);
    const uint32_t cost = x < kSide && y < kSide ? costs->cost[y * kSide + x] : 0;
    return cost == kForbiddenTile ? kRouteStepForbidden : cost;
}

// The cheapest route over (tile, direction of arrival) states: each step
// costs 1 plus the entered tile's cost, a track vehicle never reverses and
// obeys the turn rule of each tile it passes.
uint32_t ReferenceDijkstra(uint32_t mode, uint32_t fromX, uint32_t fromY, uint32_t toX, uint32_t toY,
                           const TileCosts& costs) {
    constexpr uint32_t kStart = 4;
    std::vector<uint32_t> dist(kSide * kSide * 5, UINT32_MAX);
    using Entry = std::tuple<uint32_t, uint32_t, uint32_t>; // cost, tile, arrival
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    dist[(fromY * kSide + fromX) * 5 + kStart] = 0;
    open.emplace(0, fromY * kSide + fromX, kStart);
    while (!open.empty()) {
        const auto [cost, tile, arrival] = open.top();
        open.pop();
        if (cost != dist[tile * 5 + arrival])
            continue;
        const uint32_t x = tile % kSide, y = tile / kSide;
        if (x == toX && y == toY && arrival != kStart)
            return cost;
        const uint32_t usable = RouteTileUsable(x, y, mode);
        for (uint32_t d = 0; d < 4; ++d) {
            if (!(usable & DirectionMask(d)))
                continue;
            if (arrival != kStart && (d == kDirections[arrival].opposite ||
                                      RouteStepPenalty(x, y, DirectionMask(arrival), DirectionMask(d),
                                                       mode) >= kRouteStepForbidden))
                continue;
            uint32_t nx = 0, ny = 0;
            if (!NextTileAlong(x, y, d, nx, ny) ||
                !(RouteTileUsable(nx, ny, mode) & OppositeDirectionMask(d)))
                continue;
            if (costs.cost[ny * kSide + nx] == kForbiddenTile)
                continue;
            const uint32_t next = cost + 1 + costs.cost[ny * kSide + nx];
            uint32_t& known = dist[(ny * kSide + nx) * 5 + d];
            if (next < known) {
                known = next;
                open.emplace(next, ny * kSide + nx, d);
            }
        }
    }
    return 0;
}

class RouteRandomNetworkTest : public WorldTest {
protected:
    // A fresh map with both planners, and random pieces of the given shares
    // to lay on it.
    static Pieces FreshPieces(std::mt19937& random, uint32_t roadPercent, uint32_t trackPercent) {
        ResetWorld(kSide, kSide);
        CreateRoutePlanners();
        Pieces pieces;
        pieces.Generate(random, roadPercent, trackPercent);
        return pieces;
    }
};

TEST_F(RouteRandomNetworkTest, PlannerCostsEqualDijkstraOnRandomPieces) {
    uint32_t compared = 0, routed = 0;
    for (uint32_t seed = 1; seed <= kNetworks; ++seed) {
        std::mt19937 random(seed);
        Pieces pieces = FreshPieces(random, 35 + seed % 40, 35 + (seed / 7) % 40);
        pieces.Apply();
        // Half the networks are searched with tile costs, half without.
        TileCosts costs;
        costs.cost.assign(kSide * kSide, 0);
        const bool charged = seed % 2 == 0;
        for (uint32_t mode = 0; mode < 2; ++mode) {
            std::vector<std::pair<uint32_t, uint32_t>> junctions;
            for (uint32_t y = 0; y < kSide; ++y)
                for (uint32_t x = 0; x < kSide; ++x)
                    if (std::popcount(uint32_t(pieces.At(mode, x, y))) >= 3)
                        junctions.emplace_back(x, y);
            // A quarter of the networks also forbid a few tiles.
            if (charged)
                for (uint32_t i = 0; i < kSide * kSide; ++i)
                    costs.cost[i] = std::popcount(uint32_t(pieces.mask[mode][i])) >= 3 ? 0
                                    : seed % 4 == 0 && random() % 20 == 0              ? kForbiddenTile
                                                                          : uint8_t(random() % 5);
            if (junctions.size() < 2)
                continue;
            for (int q = 0; q < 6; ++q) {
                const auto a = junctions[random() % junctions.size()];
                const auto b = junctions[random() % junctions.size()];
                if (a == b)
                    continue;
                const uint32_t expected =
                    ReferenceDijkstra(mode, a.first, a.second, b.first, b.second, costs);
                const uint32_t got = GetRoutePlanner(mode)->FindRoute(
                    a.first, a.second, b.first, b.second, nullptr, charged ? ChargeTile : nullptr, &costs);
                ASSERT_EQ(got, expected)
                    << "seed " << seed << " mode " << mode << " from " << a.first << "," << a.second << " to "
                    << b.first << "," << b.second << (charged ? " with tile costs" : "");
                // Asked for the tiles too, the route costs the same.
                WaypointList list;
                EXPECT_EQ(GetRoutePlanner(mode)->FindRoute(a.first, a.second, b.first, b.second, &list,
                                                           charged ? ChargeTile : nullptr, &costs),
                          expected)
                    << "seed " << seed << " mode " << mode << " with a list";
                EXPECT_EQ(list.Count() == 0, expected == 0);
                ++compared;
                routed += expected != 0;
            }
        }
    }
    // The networks are dense enough that most queries find a route.
    EXPECT_GT(compared, kNetworks * 5);
    EXPECT_GT(routed, compared / 2);
}

// Whether road and track may share the tile: a straight track crossed at
// right angles by a straight road, or one of them alone.
bool SharedTileAllowed(uint32_t road, uint32_t track) {
    return !road || !track || ((track == 5 || track == 10) && road == (track ^ 15u));
}

// Writes one tile of the pieces into the map through the cell setters, as
// construction and demolition do: a tile that loses every way is plain
// ground again.
void ApplyTile(const Pieces& pieces, uint32_t x, uint32_t y) {
    WorldMap& map = GetWorldMap();
    const uint32_t road = pieces.mask[0][y * kSide + x], track = pieces.mask[1][y * kSide + x];
    if (!road && !track) {
        map.SetRouteKind(x, y, 0);
        return;
    }
    const uint32_t sub = road && track ? 3 : road ? 2 : 1;
    if (map.GetCellKind(x, y) != kCellRoute || map.GetRouteSubKind(x, y) != sub)
        map.SetRouteKind(x, y, sub);
    if (track) {
        map.SetRouteType(1, x, y, 1);
        map.SetTrackDirections(x, y, track);
    } else {
        map.SetTrackDirections(x, y, 0);
    }
    map.SetRoadDirections(x, y, road);
}

// One piece of the mode laid at a random place, or taken up where it
// lies, and written through the cell setters; the pieces stay as they were
// where road and track could not share a tile then.
void ChangePiece(Pieces& pieces, std::mt19937& random, uint32_t mode) {
    const uint32_t x = 1 + random() % (kSide - 2), y = 1 + random() % (kSide - 2);
    const uint32_t d = random() % 4;
    const uint32_t nx = x + uint32_t(kDirections[d].dx), ny = y + uint32_t(kDirections[d].dy);
    const Pieces before = pieces;
    if (pieces.At(mode, x, y) & DirectionMask(d))
        pieces.Unlink(mode, x, y, d);
    else
        pieces.Link(mode, x, y, d);
    if (!SharedTileAllowed(pieces.At(0, x, y), pieces.At(1, x, y)) ||
        !SharedTileAllowed(pieces.At(0, nx, ny), pieces.At(1, nx, ny))) {
        pieces = before;
        return;
    }
    ApplyTile(pieces, x, y);
    ApplyTile(pieces, nx, ny);
}

// Ways built and torn down a few tiles at a time, each change written
// through the cell setters: the graph brought up to date where the map
// changed holds the nodes, ids and edges of a graph built over the whole
// map, and answers every query as it does.
TEST_F(RouteRandomNetworkTest, GraphUpdatedWhereTheMapChangedEqualsAFullBuild) {
    const uint32_t networks = kSanitizerBuild ? 8 : 30;
    uint32_t compared = 0, routed = 0;
    for (uint32_t seed = 1; seed <= networks; ++seed) {
        std::mt19937 random(seed * 7919);
        Pieces pieces = FreshPieces(random, 30 + seed % 30, 30 + (seed / 3) % 30);
        pieces.Apply();
        for (uint32_t mode = 0; mode < 2; ++mode)
            GetRoutePlanner(mode)->UpdateGraph();
        for (uint32_t round = 0; round < 40; ++round) {
            // One to four pieces laid or taken up.
            const uint32_t edits = 1 + random() % 4;
            for (uint32_t e = 0; e < edits; ++e) {
                const uint32_t mode = random() % 2;
                ChangePiece(pieces, random, mode);
            }
            ASSERT_FALSE(GetWorldMap().NetworkChangedTiles(0).whole);
            ASSERT_FALSE(GetWorldMap().NetworkChangedTiles(1).whole);
            for (uint32_t mode = 0; mode < 2; ++mode) {
                const std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round) +
                                          " mode " + std::to_string(mode);
                RoutePlanner& updated = *GetRoutePlanner(mode);
                updated.UpdateGraph();
                // A planner of its own builds over the whole map, taking
                // the numbers the cells hold.
                RoutePlanner built(mode);
                built.BuildGraph();
                ExpectSameGraph(updated, built, where);
                ASSERT_FALSE(HasFailure()) << where;
                std::vector<std::pair<uint32_t, uint32_t>> ways;
                for (uint32_t y = 0; y < kSide; ++y)
                    for (uint32_t x = 0; x < kSide; ++x)
                        if (pieces.At(mode, x, y))
                            ways.emplace_back(x, y);
                if (ways.size() < 2)
                    continue;
                for (int q = 0; q < 3; ++q) {
                    const auto a = ways[random() % ways.size()];
                    const auto b = ways[random() % ways.size()];
                    WaypointList fromUpdated, fromBuilt;
                    const uint32_t expected =
                        built.FindRoute(a.first, a.second, b.first, b.second, &fromBuilt, nullptr, nullptr);
                    EXPECT_EQ(updated.FindRoute(a.first, a.second, b.first, b.second, &fromUpdated, nullptr,
                                                nullptr),
                              expected)
                        << where;
                    EXPECT_EQ(fromUpdated.Count(), fromBuilt.Count()) << where;
                    ++compared;
                    routed += expected != 0;
                }
            }
        }
    }
    // Enough of the queries find a way for the comparison to mean something
    // (the first eight networks, which the sanitizer build plays, route
    // about one query in ten).
    EXPECT_GT(routed, compared / 20);
}

// Roads built and torn down a piece at a time on sparse networks of
// several nets, some ways one-sided: the kept answers of a fixed set of
// queries, kept through the updates that do not reach their nets, are
// after every change those a fresh search gives, tile for tile.
TEST_F(RouteRandomNetworkTest, KeptRoadRoutesAnswerAsSearchesThroughChanges) {
    const uint32_t networks = kSanitizerBuild ? 6 : 24;
    uint32_t compared = 0, routed = 0;
    for (uint32_t seed = 1; seed <= networks; ++seed) {
        std::mt19937 random(seed * 104729);
        Pieces pieces = FreshPieces(random, 25 + seed % 20, 10);
        // A few ways that the tile beside does not answer.
        // Each draw in its own statement: the order of a call's arguments is
        // the compiler's, and the networks must be the same in every build.
        for (uint32_t stub = 0; stub < 3; ++stub) {
            const uint32_t x = 1 + random() % (kSide - 2);
            const uint32_t y = 1 + random() % (kSide - 2);
            pieces.At(0, x, y) |= uint8_t(DirectionMask(random() % 4));
        }
        pieces.Apply();
        WorldMap& map = GetWorldMap();
        RoutePlanner& planner = *GetRoutePlanner(0);
        std::vector<std::pair<uint32_t, uint32_t>> roads;
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x)
                if (pieces.At(0, x, y))
                    roads.emplace_back(x, y);
        if (roads.size() < 2)
            continue;
        std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>>> queries;
        for (uint32_t q = 0; q < 16; ++q) {
            const auto from = roads[random() % roads.size()];
            const auto to = roads[random() % roads.size()];
            queries.emplace_back(from, to);
        }
        for (uint32_t round = 0; round < 30; ++round) {
            // One road piece laid or taken up, now and then a track one.
            ChangePiece(pieces, random, random() % 5 == 0 ? 1 : 0);
            for (const auto& [a, b] : queries) {
                const std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round) +
                                          " from " + std::to_string(a.first) + "," +
                                          std::to_string(a.second) + " to " + std::to_string(b.first) + "," +
                                          std::to_string(b.second);
                WaypointList kept, searched;
                const uint32_t cost = planner.FindRouteKept(map, a.first, a.second, b.first, b.second, &kept,
                                                            nullptr, nullptr, 0);
                EXPECT_EQ(
                    planner.FindRoute(a.first, a.second, b.first, b.second, &searched, nullptr, nullptr),
                    cost)
                    << where;
                ASSERT_EQ(kept.Count(), searched.Count()) << where;
                for (uint32_t i = 0; i < kept.Count(); ++i)
                    ASSERT_TRUE(kept.Get(i).x == searched.Get(i).x && kept.Get(i).y == searched.Get(i).y &&
                                kept.GetDirection(i) == searched.GetDirection(i))
                        << where << " waypoint " << i;
                ++compared;
                routed += cost != 0;
            }
        }
    }
    // Enough of the queries find a way for the comparison to mean something
    // (on these sparse networks about one in twenty-five does).
    EXPECT_GT(routed, compared / 40);
}

} // namespace
