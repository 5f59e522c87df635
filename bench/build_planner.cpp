// The build route planner on a 256 x 256 map of land cut by three walls of
// water with their gaps at alternate ends, so that a road plan from the
// west edge to the east edge winds over some 1 000 tiles. Each iteration
// plans it to completion and, in turn, runs a plain breadth-first search
// over the same tiles' passability; both are timed in CPU time and the run
// reports "vs_reference", the planner's time over the search's. The two
// paths must have the same number of steps.
//
// The plain search is not the planner's kind of search: the planner runs
// the pathfinder's A* (its open list, its records, its costs for turns),
// which alone takes some ten times the plain search here. So the run also
// times that same A* over the prepared passability ("search_ms",
// "vs_search_reference": the planner over it): the planner's work beyond it
// is the construction rules that each step is asked, read from the map
// (the ground, ways, bridge and tunnel pieces, portals and stations beside
// the tile, the build hooks); what one search call reads of a tile more
// than once is kept for the call, and a step in the middle of the search
// between two tiles of open ground (plain buildable land with no piece,
// station or portal at or beside it, closed by no build hook) is judged
// from that memo at once, one comparison a tile. What the planner adds to
// the A* is then mostly the first reading of each tile the search reaches.
#include "data/generated/route_tables.h"
#include "data/generated/terrain_tables.h"
#include "transport/build_route_planner.h"
#include "transport/path_costs.h"
#include "world/game_clock.h"
#include "world/world.h"
#include "world/world_map.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <deque>
#include <vector>

namespace {

constexpr uint32_t kSize = 256;
constexpr uint32_t kLand = 1, kWater = 2, kRoadRow = 8;

bool Wall(uint32_t x, uint32_t y) {
    if (x == 64 || x == 192)
        return y < 230;
    if (x == 128)
        return y > 25;
    return false;
}

// Steps of the shortest 4-neighbour path, or 0 when there is none.
uint32_t BreadthFirst(const std::vector<uint8_t>& open, uint32_t from, uint32_t to,
                      std::vector<uint32_t>& dist) {
    dist.assign(open.size(), UINT32_MAX);
    std::deque<uint32_t> queue{from};
    dist[from] = 0;
    while (!queue.empty()) {
        const uint32_t tile = queue.front();
        queue.pop_front();
        if (tile == to)
            return dist[tile];
        const uint32_t x = tile % kSize, y = tile / kSize;
        const uint32_t next[4] = {y > 0 ? tile - kSize : tile, x + 1 < kSize ? tile + 1 : tile,
                                  y + 1 < kSize ? tile + kSize : tile, x > 0 ? tile - 1 : tile};
        for (uint32_t n : next) {
            if (n != tile && open[n] && dist[n] == UINT32_MAX) {
                dist[n] = dist[tile] + 1;
                queue.push_back(n);
            }
        }
    }
    return 0;
}

// The same search without the construction rules: the planner's
// pathfinder with its costs and estimate, each step checked against the
// prepared passability of the tiles.
struct SearchReference {
    const std::vector<uint8_t>* open = nullptr;
    Pathfinder finder;

    static bool Passable(const PathStep& to, const PathStep*, void* context) {
        return (*static_cast<SearchReference*>(context)->open)[size_t(to.y) * kSize + to.x] != 0;
    }

    explicit SearchReference(const std::vector<uint8_t>& tiles) : open(&tiles) {
        finder.SetStepCheck(Passable).SetStepCost(TurnStepCost).SetHeuristic(ManhattanDistance).SetFlags(0);
        finder.SetContext(this);
    }

    // Steps of the path found, 0 for none.
    uint32_t Plan(PathPoint from, PathPoint to) {
        if (finder.Setup(from, to, {0, 0, int32_t(kSize) - 1, int32_t(kSize) - 1}, 4) != Pathfinder::kReady ||
            finder.SearchToCompletion() != Pathfinder::kGoalReached)
            return 0;
        return uint32_t(finder.GetPath().size()) - 1;
    }
};

double CpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

void BM_BuildPlannerAcrossWalls(benchmark::State& state) {
    World world;
    WorldScope scope(world);
    CreateGameClock(0);
    TerrainTable::GetOrCreateRow(kLand)->CanBuildRoute = 1;
    TerrainRow* water = TerrainTable::GetOrCreateRow(kWater);
    water->IsWater = 1;
    water->CanBuildRoute = 0;
    RouteBuilderRow* road = RouteBuilderTable::GetOrCreateRow(kRoadRow);
    road->RouteType = 2;
    road->ConstructionCost = 300;
    WorldMap& map = GetWorldMap();
    map.SetMapSize(kSize, kSize);
    std::vector<uint8_t> open(kSize * kSize, 1);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            map.CellAt(x, y)->SetTerrainIndex(Wall(x, y) ? kWater : kLand);
            open[y * kSize + x] = Wall(x, y) ? 0 : 1;
        }
    }
    SetRoutePlannerPlayer(0);
    std::vector<uint32_t> dist;
    SearchReference search(open);
    double planner = 0, reference = 0, searchReference = 0;
    size_t tiles = 0;
    for (auto _ : state) {
        double t0 = CpuSeconds();
        benchmark::DoNotOptimize(PlanRouteToCompletion(2, 128, 250, 128, kRoadRow, 8));
        double t1 = CpuSeconds();
        tiles = PlannedRouteTiles().size();
        const uint32_t steps = BreadthFirst(open, 128 * kSize + 2, 128 * kSize + 250, dist);
        double t2 = CpuSeconds();
        const uint32_t searched = search.Plan({2, 128}, {250, 128});
        double t3 = CpuSeconds();
        planner += t1 - t0;
        reference += t2 - t1;
        searchReference += t3 - t2;
        if (tiles == 0 || steps + 1 != tiles || searched != steps) {
            state.SkipWithError("the planner's path is not a shortest one");
            break;
        }
    }
    state.counters["tiles"] = double(tiles);
    state.counters["planner_ms"] = benchmark::Counter(planner * 1000, benchmark::Counter::kAvgIterations);
    state.counters["reference_ms"] = benchmark::Counter(reference * 1000, benchmark::Counter::kAvgIterations);
    state.counters["search_ms"] =
        benchmark::Counter(searchReference * 1000, benchmark::Counter::kAvgIterations);
    state.counters["vs_reference"] = reference > 0 ? planner / reference : 0;
    state.counters["vs_search_reference"] = searchReference > 0 ? planner / searchReference : 0;
}
BENCHMARK(BM_BuildPlannerAcrossWalls)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
