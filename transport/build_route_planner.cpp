/*
 * Plans roads, tracks, bridges and tunnels between two tiles, prices the plan and checks whether
 * it can be built. A request for a span row lays a straight line of tiles without a search; any
 * other sets up a pathfinder search, run to its end or advanced one step a call. The state lives
 * in a planner attached to the world, for which a query scope can substitute a second one. There
 * plannedType 0 means that no plan stands, and a spanRow other than 0 marks a span plan. Pricing,
 * tile listing and validation read this state, so the player is set before planning.
 */
#include "transport/build_route_planner.h"

#include "data/generated/route_tables.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/transport_log.h"
#include "transport/waypoint_list.h"
#include "world/bridge_span.h"
#include "world/game_clock.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Null for an unknown row, a bridge or tunnel row, and a route type other than 1 (track) or 2
// (road); the caller then refuses the plan.
const RouteBuilderRow* PlainWayRow(uint32_t row) {
    const RouteBuilderRow* r = RouteBuilderTable::Find(int32_t(row));
    if (!r || r->IsBridge != 0 || (r->RouteType != 1 && r->RouteType != 2))
        return nullptr;
    return r;
}

// Moves the end of a line between two tiles onto the axis of the larger
// difference, so that the line runs straight.
void AlongLongerAxis(int32_t fromX, int32_t fromY, int32_t& toX, int32_t& toY) {
    if (fromX == toX || fromY == toY)
        return;
    // From (10,10) to (15,12) the difference in x is larger, so the end becomes (15,10). Equal
    // differences go to the else branch, and the line runs along y.
    if (std::abs(toY - fromY) < std::abs(toX - fromX))
        toY = fromY;
    else
        toX = fromX;
}

int64_t PriceOf(uint32_t row) {
    return GetRouteConstructionCost(int32_t(row));
}

// The price of a span plan: the two end pieces and the span between them.
int64_t PriceSpanPlan(BuildRoutePlanner& planner) {
    // The list is never empty here: PlanSpan keeps spanRow set only with 11 tiles or more, so
    // front and back exist.
    const std::vector<PlannedTile>& tiles = planner.straight;
    int64_t cost = 0;
    // The ends are ordinary way of the ramp row, each priced against what lies on its tile. The
    // record is a scratch copy, so the changes PieceCost makes to it reach no map.
    for (const PlannedTile* tile : {&tiles.front(), &tiles.back()}) {
        TileEditRecord record = ReadTileEdit(tile->x, tile->y, planner.plannedType);
        cost += PieceCost(record, tile->mask, planner.plannedType, planner.wayRow, planner.player);
    }
    // The span itself reaches from the second tile to the last but one.
    if (tiles.size() >= 4)
        cost += GetBridgeSpanCost(tiles[1].x, tiles[1].y, tiles[tiles.size() - 2].x,
                                  tiles[tiles.size() - 2].y, int32_t(planner.spanRow));
    return cost;
}

// Plans a bridge or tunnel of the row: a straight line along the axis of
// the larger difference; false when nothing can be planned.
bool PlanSpan(BuildRoutePlanner& planner, const RouteBuilderRow& span, int32_t fromX, int32_t fromY,
              int32_t toX, int32_t toY, uint32_t row, uint32_t flags) {
    // The ramp row may itself be drawn as a span piece; its pieces at the
    // ends are laid as way of its route type.
    const RouteBuilderRow* ramp = span.RampIndex > 0 ? RouteBuilderTable::Find(span.RampIndex) : nullptr;
    if (!ramp || ramp->RouteType != span.RouteType) {
        TransportWarning("route planner: span row %u ends in no way of its route type", row);
        return false;
    }
    AlongLongerAxis(fromX, fromY, toX, toY);
    const MapTerrain& map = GetWorldMap();
    // Tested before the planner's plan fields are written: plannedType is still 0 on this return,
    // which lets PlannedSpanRefusal hand out the reason stored in spanSetUp.
    for (const PathPoint end : {PathPoint{fromX, fromY}, PathPoint{toX, toY}}) {
        const uint32_t x = uint32_t(end.x), y = uint32_t(end.y);
        const TerrainRow* terrain = map.TerrainAt(x, y);
        if (StationAtTile(end.x, end.y) || map.Grid().GetCellKind(x, y) == kCellWaterway || !terrain ||
            terrain->IsWater) {
            planner.spanSetUp = SpanRefusal::Ends;
            return false;
        }
    }
    planner.flags = flags;
    planner.from = {fromX, fromY};
    planner.to = {toX, toY};
    planner.wayRow = uint32_t(span.RampIndex);
    planner.spanRow = row;
    planner.plannedType = uint32_t(span.RouteType);
    // No search runs for a span, but CheckSpanPlan passes this context to the tile rules, so it
    // has to describe the same plan.
    BuildSearchContext& context = planner.context;
    context.start = planner.from;
    context.goal = planner.to;
    context.wayRow = planner.wayRow;
    context.routeType = planner.plannedType;
    context.flags = flags;
    context.player = int32_t(planner.player);
    context.spanRow = row;
    const bool alongX = fromX != toX;
    const int32_t high = alongX ? std::max(fromX, toX) : std::max(fromY, toY);
    const int32_t low = alongX ? std::min(fromX, toX) : std::min(fromY, toY);
    // The list runs from the higher coordinate to the lower, whichever end was given first. A span
    // from x 4 to x 14 is stored as 14 down to 4; tile 14 gets mask 8, towards lower x, and tile 4
    // gets mask 2, towards higher x. Along y the masks are 1 and 4. CheckSpanPlan relies on this
    // order.
    for (int32_t c = high; c >= low; --c) {
        // Each end piece faces the span.
        const uint32_t mask = c == low && c != high ? (alongX ? 2u : 4u) : (alongX ? 8u : 1u);
        planner.straight.push_back(
            {uint16_t(alongX ? c : fromX), uint16_t(alongX ? fromY : c), uint8_t(mask)});
    }
    // Two ramps of four tiles, a tile between them and an end piece each
    // side: anything shorter could never be built.
    if (planner.straight.size() < 11) {
        // With the type and the span row back at 0 no plan stands; only the reason remains for
        // PlannedSpanRefusal.
        planner.spanSetUp = SpanRefusal::TooShort;
        planner.straight.clear();
        planner.spanRow = 0;
        planner.plannedType = 0;
        return false;
    }
    return true;
}

// Prices the finished search's path; the planned route's cost.
int64_t PriceFinishedPlan(BuildRoutePlanner& planner) {
    planner.plannedCost = 0;
    if (planner.spanRow != 0) {
        planner.plannedCost = planner.plannedType != 0 ? PriceSpanPlan(planner) : 0;
        return planner.plannedCost;
    }
    // An unfinished or failed search is worth 0, but plannedType stays set, so
    // ContinuePlannedRoute can take an unfinished one further.
    if (planner.pathfinder->GetState() != Pathfinder::kGoalReached)
        return 0;
    const std::vector<PlannedTile> tiles = PlannedRouteTiles();
    const std::vector<RouteSpan> spans = FindRouteSpans(tiles);
    int64_t cost = 0;
    size_t next = 0;
    std::vector<PathPoint> runs;
    for (size_t i = 0; i < tiles.size(); ++i) {
        // A platform's run was priced as a whole when its first tile came up; its other tiles must
        // not be charged again.
        if (std::find(runs.begin(), runs.end(), PathPoint{tiles[i].x, tiles[i].y}) != runs.end())
            continue;
        if (next < spans.size() && spans[next].first == i) {
            const RouteSpan& span = spans[next++];
            // A span that starts at entry 3 with length 9 covers entries 3 to 11; i is moved to 11
            // and the loop goes on at 12.
            const PlannedTile& last = tiles[i + span.length - 1];
            cost += GetBridgeSpanCost(tiles[i].x, tiles[i].y, last.x, last.y, int32_t(span.spanRow));
            i += span.length - 1;
            continue;
        }
        // Way that already runs over a bridge or through a tunnel of its own type needs no new
        // piece and costs nothing.
        if (RunsOnExistingSpan(tiles[i], planner.plannedType))
            continue;
        std::vector<PathPoint> run;
        int32_t owner = -1;
        // Only track can meet a platform's run. The false at the end of the call below asks for
        // the price alone, so nothing is written to the map.
        if (planner.plannedType == 1 && LoadingAreaRun(tiles[i].x, tiles[i].y, run, owner)) {
            cost += UpgradeLoadingAreaRun(run, owner, planner.wayRow, planner.player, false);
            runs.insert(runs.end(), run.begin(), run.end());
            continue;
        }
        TileEditRecord record = ReadTileEdit(tiles[i].x, tiles[i].y, planner.plannedType);
        cost += PieceCost(record, tiles[i].mask, planner.plannedType, planner.wayRow, planner.player);
    }
    planner.plannedCost = cost;
    return cost;
}

// Sets up the search of a plan; false when nothing can be planned.
bool SetUpPlan(BuildRoutePlanner& planner, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
               uint32_t row, uint32_t flags) {
    // The old plan is dropped before anything is tested, so that a refused request leaves no
    // earlier route behind that could still be priced or built.
    planner.plannedCost = 0;
    planner.plannedType = 0;
    planner.spanRow = 0;
    planner.spanSetUp = SpanRefusal::None;
    planner.straight.clear();
    planner.context.spanRow = 0;
    const MapGrid& map = GetWorldMap();
    // Negative coordinates are ruled out first, because the cast to unsigned would turn them into
    // huge values.
    if (fromX < 0 || fromY < 0 || toX < 0 || toY < 0 || !map.InMap(uint32_t(fromX), uint32_t(fromY)) ||
        !map.InMap(uint32_t(toX), uint32_t(toY)))
        return false;
    // The row alone decides the way of planning: a span row of type 1 or 2 goes to PlanSpan, any
    // other must pass PlainWayRow.
    const RouteBuilderRow* span = RouteBuilderTable::Find(int32_t(row));
    if (span && SpanKindOf(row) != 0 && (span->RouteType == 1 || span->RouteType == 2))
        return PlanSpan(planner, *span, fromX, fromY, toX, toY, row, flags);
    const RouteBuilderRow* way = PlainWayRow(row);
    if (!way) {
        TransportWarning("route planner: row %u is no plain road or track", row);
        return false;
    }
    // Kept because FindRouteSpans reads the bridge and tunnel bits later, when the path is priced.
    // Bit 8 leaves the goal where it was asked for.
    planner.flags = flags;
    // A drag is laid along the axis of its larger difference.
    if ((flags & 8) == 0)
        AlongLongerAxis(fromX, fromY, toX, toY);
    // These are the ends after straightening; ValidatePlannedRoute compares them with the search's
    // own start and goal.
    planner.from = {fromX, fromY};
    planner.to = {toX, toY};
    BuildSearchContext& context = planner.context;
    // The window's bounds are inclusive: a map 128 wide gives columns 0 to 127.
    context.window = {0, 0, int32_t(map.GetWidth()) - 1, int32_t(map.GetHeight()) - 1};
    // A computer company searches only around the way's ends, as far as
    // its reach: a way it cannot find there it would not build anyway, and
    // a failed search then costs that window, not the whole map.
    if (const Player* owner = GetPlayer(planner.player); owner && !owner->IsHumanPlayer())
        if (const auto* computer = dynamic_cast<const ComputerPlayerBase*>(owner))
            context.window = SearchWindowWithMargin(computer->RouteSearchMargin(), planner.from, planner.to,
                                                    context.window);
    context.start = planner.from;
    context.goal = planner.to;
    context.wayRow = row;
    context.routeType = uint32_t(way->RouteType);
    context.flags = flags;
    context.player = int32_t(planner.player);
    context.spanRow = 0;
    // The context is used again from plan to plan, so what the last search noted about spans has
    // to go before a new one starts.
    context.lastSpanLength = 0;
    context.segments.clear();
    Pathfinder& pathfinder = *planner.pathfinder;
    pathfinder.ClearPath();
    pathfinder.SetContext(&context);
    pathfinder.SetStepCost(TurnStepCost);
    // plannedType is set only after the search is ready. A refused set-up therefore counts as no
    // plan, although other fields of the planner have already been written.
    if (pathfinder.Setup(planner.from, planner.to, context.window, 4) != Pathfinder::kReady)
        return false;
    planner.wayRow = row;
    planner.plannedType = context.routeType;
    return true;
}

// Lends the planner's search its memo for the length of one call: the map
// stays as it is during the call, not between calls.
class SearchCallMemo {
public:
    explicit SearchCallMemo(BuildRoutePlanner& planner) : planner_(planner) {
        const MapGrid& map = GetWorldMap();
        planner_.memo.NextCall(map.GetWidth(), map.GetHeight());
        // Lent only while this object lives. The destructor takes it back on every return path, so
        // checks made outside such a scope run without remembered results.
        planner_.context.memo = &planner_.memo;
    }
    ~SearchCallMemo() { planner_.context.memo = nullptr; }
    SearchCallMemo(const SearchCallMemo&) = delete;
    SearchCallMemo& operator=(const SearchCallMemo&) = delete;

private:
    BuildRoutePlanner& planner_;
};

// Sets up a new plan and searches it, one step or to its end; the plan's
// price, 0 when it cannot be set up.
int64_t PlanNewRoute(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, uint32_t row, uint32_t flags,
                     bool toCompletion) {
    BuildRoutePlanner& planner = GetBuildRoutePlanner();
    const SearchCallMemo memo(planner);
    if (!SetUpPlan(planner, fromX, fromY, toX, toY, row, flags))
        return 0;
    // A span plan is complete once it is set up. For other rows a single step seldom ends the
    // search, and the price below is then 0 until later calls reach the goal.
    if (planner.spanRow == 0) {
        if (toCompletion)
            planner.pathfinder->SearchToCompletion();
        else
            planner.pathfinder->Search(false);
    }
    return PriceFinishedPlan(planner);
}

} // namespace

BuildRoutePlanner::BuildRoutePlanner() : pathfinder(std::make_unique<Pathfinder>()) {
    pathfinder->SetStepCheck(RouteStepAllowed).SetStepCost(TurnStepCost).SetHeuristic(ManhattanDistance);
    ConfigureConstructionPathfinder(*pathfinder);
    // The search is given the address of this planner's own context, so a planner in use has to
    // stay where it is in memory.
    pathfinder->SetContext(&context);
}

BuildRoutePlanner& GetBuildRoutePlanner() {
    return GetBuildRoutePlanner(CurrentWorld());
}

BuildRoutePlanner& GetBuildRoutePlanner(World& world) {
    BuildRoutePlanner& own = world.Attached<BuildRoutePlanner>();
    // While a QueryPlannerScope is open, the functions here that ask for the world's planner get
    // the lent one, and the world's own plan stays untouched beneath it.
    return own.lent ? *own.lent : own;
}

// One scope at a time for a world: there is a single query planner, and closing a scope sets lent
// to null without restoring an earlier value.
QueryPlannerScope::QueryPlannerScope(World& world) : own_(world.Attached<BuildRoutePlanner>()) {
    own_.lent = &world.Attached<QueryRoutePlanner>().planner;
}

QueryPlannerScope::~QueryPlannerScope() {
    // The query's plan ends with the scope, and so does its pointer to the trial, which must not
    // be used by the next query. lent is cleared last because the two lines before reach the query
    // planner through it.
    own_.lent->plannedType = 0;
    own_.lent->context.trial = nullptr;
    own_.lent = nullptr;
}

void SetRoutePlannerPlayer(uint32_t player) {
    SetRoutePlannerPlayer(CurrentWorld(), player);
}

void SetRoutePlannerPlayer(World& world, uint32_t player) {
    BuildRoutePlanner& planner = GetBuildRoutePlanner(world);
    // A plan is searched and priced for one company, so another player drops it. Setting the same
    // player again keeps it.
    if (planner.player != player) {
        planner.player = player;
        planner.plannedType = 0;
    }
}

void SetRoutePlannerFlag(uint32_t value) {
    SetRoutePlannerFlag(CurrentWorld(), value);
}

void SetRoutePlannerFlag(World& world, uint32_t value) {
    // With 0, ValidatePlannedRoute accepts a finished search without walking its path again; span
    // plans are checked whatever the value.
    GetBuildRoutePlanner(world).flagWord = value;
}

void SetRoutePlannerDirectPieces(uint8_t value) {
    GetBuildRoutePlanner().directPieces = value;
}

void SetRoutePlannerSignals(uint8_t value) {
    GetBuildRoutePlanner().signalSwitch = value;
}

int64_t PlanRouteWithPathfinder(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, uint32_t row,
                                uint32_t flags) {
    // Makes one search step only. A result of 0 can mean a refused set-up or a search still under
    // way; ContinuePlannedRoute carries the latter on.
    return PlanNewRoute(fromX, fromY, toX, toY, row, flags, false);
}

int64_t ContinuePlannedRoute() {
    BuildRoutePlanner& planner = GetBuildRoutePlanner();
    if (planner.plannedType == 0)
        return 0;
    const SearchCallMemo memo(planner);
    // A search that has reached its goal or failed is not stepped again, only priced anew against
    // the map as it is now.
    if (planner.spanRow == 0 && (planner.pathfinder->GetState() == Pathfinder::kSearching ||
                                 planner.pathfinder->GetState() == Pathfinder::kReady))
        planner.pathfinder->Search(false);
    return PriceFinishedPlan(planner);
}

int64_t PlanRouteToCompletion(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, uint32_t row,
                              uint32_t flags) {
    return PlanNewRoute(fromX, fromY, toX, toY, row, flags, true);
}

int64_t PlanRouteToCompletion(World& world, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
                              uint32_t row, uint32_t flags) {
    // The search's step tests read the map and the rules of the world it
    // is bound to.
    WorldScope scope(world);
    return PlanNewRoute(fromX, fromY, toX, toY, row, flags, true);
}

std::vector<PlannedTile> PlannedRouteTiles() {
    return PlannedRouteTiles(CurrentWorld());
}

std::vector<PlannedTile> PlannedRouteTiles(World& world) {
    BuildRoutePlanner& planner = GetBuildRoutePlanner(world);
    std::vector<PlannedTile> tiles;
    // A span plan has its tiles, masks included, ready from PlanSpan; the pathfinder may still
    // hold the path of an older search.
    if (planner.plannedType != 0 && planner.spanRow != 0)
        return planner.straight;
    if (planner.plannedType == 0 || planner.pathfinder->GetState() != Pathfinder::kGoalReached)
        return tiles;
    const std::vector<PathStep>& path = planner.pathfinder->GetPath();
    tiles.reserve(path.size());
    // Each piece joins the tile before it and the tile after it, so that the
    // new way is one connected line.
    for (size_t i = 0; i < path.size(); ++i) {
        // Tile by tile, back points to the next entry of the path, and the reverse of the previous
        // entry's back points to the one before. Two tiles in a row with back 8 give the second
        // one 8 and 2 together, mask 10, a straight piece along x. The first entry has only its
        // own direction.
        uint32_t mask = path[i].back & 15u;
        if (i > 0)
            mask |= ReverseDirection(uint8_t(path[i - 1].back & 15u));
        // A path of one tile has no neighbours to join, so the piece opens to all four sides.
        if (path.size() == 1)
            mask = 15;
        tiles.push_back({path[i].x, path[i].y, uint8_t(mask)});
    }
    return tiles;
}

namespace {

// What keeps one entry of a span plan from being built: the ramps need
// free ground, the end pieces face the span over a tile that allows them,
// the middle follows the span row's rules.
SpanRefusal SpanEntryRefusal(const BuildRoutePlanner& planner, size_t i, uint32_t back) {
    const PlannedTile& tile = planner.straight[i];
    const size_t n = planner.straight.size();
    // With 11 tiles the ramps are entries 1 to 4 and 6 to 9, which leaves entry 5 as the middle
    // and 0 and 10 as the end pieces.
    if ((i >= 1 && i <= 4) || (i + 5 >= n && i + 2 <= n))
        return IsFreeGroundInTrial(tile.x, tile.y, planner.context.trial) ? SpanRefusal::None
                                                                          : SpanRefusal::Ramps;
    const MapRouteLayers& map = GetWorldMap();
    if (i == 0 || i + 1 == n) {
        if (map.Grid().GetCellKind(tile.x, tile.y) == kCellFootprint ||
            !TunnelEntranceAllowsStep(tile.x, tile.y, back, planner.plannedType))
            return SpanRefusal::EndPieces;
        // Way that already lies on an end tile is accepted only if it leads straight away from the
        // span and nowhere else; the new piece then joins it to the ramp.
        const uint32_t existing = map.Grid().GetCellKind(tile.x, tile.y) == kCellRoute
                                      ? map.GetRouteDirections(planner.plannedType, tile.x, tile.y)
                                      : 0;
        if (existing != 0 && existing != ReverseDirection(uint8_t(back)))
            return SpanRefusal::EndPieces;
        // The end pieces are plain way.
        BuildSearchContext plain = planner.context;
        // Changed in a copy: with spanRow 0 the tile is judged as plain way, while the planner's
        // context keeps its span row for the middle tiles.
        plain.spanRow = 0;
        return RouteTileAllowed(tile.x, tile.y, back, plain) ? SpanRefusal::None : SpanRefusal::EndPieces;
    }
    return RouteTileAllowed(tile.x, tile.y, back, planner.context) ? SpanRefusal::None
                                                                   : SpanRefusal::Crossing;
}

// A span plan is checked whatever the flag word: no search has looked at
// its tiles.
SpanRefusal CheckSpanPlan(const BuildRoutePlanner& planner) {
    const std::vector<PlannedTile>& tiles = planner.straight;
    const size_t n = tiles.size();
    // The later steps index entries 1 and n - 2 and count ramps from both ends, so the length is
    // settled first.
    if (n < 11)
        return SpanRefusal::TooShort;
    const PlannedTile& second = tiles[1];
    const PlannedTile& last = tiles[n - 2];
    // A price of 0 is taken as the sign that the row cannot span this distance.
    if (GetBridgeSpanCost(second.x, second.y, last.x, last.y, int32_t(planner.spanRow)) == 0)
        return SpanRefusal::TooLong;
    // A span already standing at the second tile makes this a change of its type, decided for the
    // whole chain. It returns before the loop below, whose ramp test asks for free ground.
    if (BridgeSpan* existing = SpanOnTile(second.x, second.y))
        return existing->CanRetypeChain(second.x, second.y, last.x, last.y, int32_t(planner.spanRow))
                   ? SpanRefusal::None
                   : SpanRefusal::Existing;
    const bool alongX = tiles[0].y == tiles[n - 1].y;
    for (size_t i = 0; i < n; ++i) {
        // Each entry looks towards the next one, at the lower coordinate; the last has none and
        // looks back at the span. These are the directions PlanSpan gave to the two end pieces.
        const uint32_t back = i + 1 == n ? (alongX ? 2u : 4u) : (alongX ? 8u : 1u);
        if (const SpanRefusal refusal = SpanEntryRefusal(planner, i, back); refusal != SpanRefusal::None)
            return refusal;
    }
    return SpanRefusal::None;
}

bool ValidateSpanPlan(const BuildRoutePlanner& planner) {
    return CheckSpanPlan(planner) == SpanRefusal::None;
}

} // namespace

std::vector<RouteSpan> FindRouteSpans(const std::vector<PlannedTile>& tiles) {
    std::vector<RouteSpan> spans;
    const BuildRoutePlanner& planner = GetBuildRoutePlanner();
    const BuildSearchContext& context = planner.context;
    // A plan that is itself a span has nothing to split up, and below 11 tiles a span with its end
    // pieces finds no room.
    if (planner.spanRow != 0 || (planner.flags & (kPlanBridges | kPlanTunnels)) == 0 || tiles.size() < 11)
        return spans;
    uint32_t bridgeRow = 0, tunnelRow = 0;
    const World& world = CurrentWorld();
    // Which bridge and tunnel rows fit the way depends on the current year; a world without a
    // clock counts as year 0. A row of 0 means that there is none to use.
    ChooseSpanRows(planner.wayRow, world.clock ? world.clock->GetCurrentYear() : 0, bridgeRow, tunnelRow);
    // Copies, because each kind is tested with its own spanRow while the planner's context must
    // stay as the search left it.
    BuildSearchContext bridge = context, tunnel = context;
    bridge.spanRow = bridgeRow;
    tunnel.spanRow = tunnelRow;
    const auto ramp = [](uint32_t x, uint32_t y, const BuildSearchContext& c) {
        return IsFreeGroundInTrial(x, y, c.trial);
    };
    // Starts at 1, since a span needs a plain piece before it. The four tiles from i on would be
    // the ramp, so i + 4 is the first tile to be crossed: with i at 3, the ramp is 3 to 6 and the
    // crossing begins at 7.
    for (size_t i = 1; i + 4 < tiles.size(); ++i) {
        const PlannedTile& at = tiles[i];
        const PlannedTile& fourOn = tiles[i + 4];
        // The ramp has to lie in one row or column; a turn within it rules this start out.
        if (fourOn.x != at.x && fourOn.y != at.y)
            continue;
        const uint8_t back = DirectionBetween(tiles[i + 1].x, tiles[i + 1].y, at.x, at.y);
        const BuildSearchContext* chosen = nullptr;
        SpanTileTest middle = nullptr;
        // Where both kinds could cross the tile, the bridge is taken and the tunnel is not tried.
        if ((planner.flags & kPlanBridges) && bridgeRow != 0 && CanBridgeOver(fourOn.x, fourOn.y, bridge)) {
            chosen = &bridge;
            middle = CanBridgeOver;
        } else if ((planner.flags & kPlanTunnels) && tunnelRow != 0 &&
                   CanTunnelUnder(fourOn.x, fourOn.y, tunnel)) {
            chosen = &tunnel;
            middle = CanTunnelUnder;
        }
        if (!middle || back == 0)
            continue;
        SpanSegment segment;
        const uint32_t length = MeasureSpan(at.x, at.y, back, middle, ramp, *chosen, segment);
        const RouteBuilderRow* row = RouteBuilderTable::Find(int32_t(chosen->spanRow));
        // A MaxLength of 0 sets no limit. Entry i + length is the plain piece at the far end, so
        // it must still belong to the route.
        if (length == 0 || !row || (row->MaxLength > 0 && length > uint32_t(row->MaxLength)) ||
            i + length >= tiles.size())
            continue;
        // The route must run straight over the whole span and its far end.
        bool straight = true;
        for (size_t k = 1; k <= length && straight; ++k)
            straight = DirectionBetween(tiles[i + k].x, tiles[i + k].y, tiles[i + k - 1].x,
                                        tiles[i + k - 1].y) == back;
        if (!straight)
            continue;
        spans.push_back({i, length, chosen->spanRow});
        // With i at 3 and length 9 the span covers entries 3 to 11. The loop's own step moves on
        // to 13, so entry 12 stays plain way, the far end of this span and, if another follows at
        // once, the near end of that one.
        i += length;
    }
    return spans;
}

// On success tiles holds the whole platform's run and owner its company; on false tiles is empty
// and owner is left as it was.
bool LoadingAreaRun(uint32_t x, uint32_t y, std::vector<PathPoint>& tiles, int32_t& owner) {
    tiles.clear();
    const Station* station = StationAtTile(int32_t(x), int32_t(y));
    if (!station || station->GetMode() != kModeTrack)
        return false;
    const WorldMap& map = GetWorldMap();
    // Platforms run along y for an even rotation index and along x for an odd one.
    const bool alongY = station->GetRotationIndex() % 2 == 0;
    for (uint32_t n = 1; n <= station->LoadAreaCount(); ++n) {
        LayoutRect rect;
        if (!station->GetLoadAreaRect(n, rect) || rect.w <= 0 || rect.h <= 0)
            continue;
        // The platform's track and the pieces beyond its ends that are the
        // station's.
        const PathPoint before = alongY ? PathPoint{rect.x, rect.y - 1} : PathPoint{rect.x - 1, rect.y};
        // For a platform at x 10, y 20, one tile wide and four high along y, the run covers rows
        // 20 to 23, and the pieces looked at beyond its ends are (10,19) and (10,24).
        const PathPoint after =
            alongY ? PathPoint{rect.x, rect.y + rect.h} : PathPoint{rect.x + rect.w, rect.y};
        const auto add = [&](int32_t tx, int32_t ty, bool end) {
            if (tx < 0 || ty < 0 || !map.InMap(uint32_t(tx), uint32_t(ty)) ||
                !map.HasTrack(uint32_t(tx), uint32_t(ty)))
                return;
            // Track beyond the platform counts only when its cell belongs to this station;
            // otherwise an adjoining line would be changed along with it.
            if (end && map.GetCellBuilding(uint32_t(tx), uint32_t(ty)) != station->GetId())
                return;
            tiles.push_back({tx, ty});
        };
        add(before.x, before.y, true);
        for (int32_t ty = rect.y; ty < rect.y + rect.h; ++ty)
            for (int32_t tx = rect.x; tx < rect.x + rect.w; ++tx)
                add(tx, ty, false);
        add(after.x, after.y, true);
        // The area counts only if the tile asked about is part of its run; the list is emptied
        // before the next area is tried.
        if (std::find(tiles.begin(), tiles.end(), PathPoint{int32_t(x), int32_t(y)}) != tiles.end()) {
            owner = station->GetOwner();
            return true;
        }
        tiles.clear();
    }
    return false;
}

int64_t UpgradeLoadingAreaRun(const std::vector<PathPoint>& tiles, int32_t owner, uint32_t wayRow,
                              uint32_t player, bool build) {
    // Another company's platform is neither charged nor changed; the planned way simply passes
    // through it.
    if (owner != int32_t(player))
        return 0;
    WorldMap& map = GetWorldMap();
    int64_t cost = 0;
    for (const PathPoint& tile : tiles) {
        const uint32_t x = uint32_t(tile.x), y = uint32_t(tile.y);
        const uint32_t existing = map.GetRouteTypeAt(1, x, y);
        // A piece that cannot be upgraded to the new row stays as it is, while the rest of the run
        // is still handled.
        if (existing != wayRow && !CanUpgradeRouteType(existing, wayRow))
            continue;
        if (existing != wayRow) {
            // Bare ground pays the full price, an older piece the difference: 800 over 500 costs
            // 300. A cheaper new row counts as 0, never as a refund. A piece already of this row
            // costs nothing, yet is written again when build is set.
            const int64_t price = existing == 0 ? PriceOf(wayRow) : PriceOf(wayRow) - PriceOf(existing);
            cost += price > 0 ? price : 0;
        }
        // Written as the station writes its own pieces, so that its marks
        // and the track network follow.
        if (build) {
            const ObjectHandle building = map.GetCellBuilding(x, y);
            const Station* station = GetStation(building);
            WriteStationTrackPiece(tile.x, tile.y, wayRow, map.GetTrackDirections(x, y), false, false,
                                   station && station->IsPlanned(), building);
        }
    }
    return cost;
}

bool RunsOnExistingSpan(const PlannedTile& tile, uint32_t routeType) {
    const MapRouteLayers& map = GetWorldMap();
    const BridgeSpan* span =
        map.Grid().InMap(tile.x, tile.y) ? GetBridgeSpan(map.GetLayer1Object(tile.x, tile.y)) : nullptr;
    if (!span)
        return false;
    // The span has to carry the same route type and its orientation has to cover the piece's
    // straight direction. Way that merely crosses the span's line is not on it and is priced as a
    // piece of its own.
    const RouteBuilderRow* row = RouteBuilderTable::Find(span->GetRouteType());
    return row && uint32_t(row->RouteType) == routeType &&
           (span->GetOrientation() & StraightThrough(tile.mask)) == StraightThrough(tile.mask);
}

BridgeSpan* SpanOnTile(uint32_t x, uint32_t y) {
    const MapRouteLayers& map = GetWorldMap();
    if (!map.Grid().InMap(x, y))
        return nullptr;
    BridgeSpan* span = GetBridgeSpan(map.GetLayer1Object(x, y));
    // Layer 1 is asked first, so where both layers hold a span that one is returned.
    return span ? span : GetBridgeSpan(map.GetLayer2Object(x, y));
}

bool ValidatePlannedRoute(World& world) {
    WorldScope scope(world);
    return ValidatePlannedRoute();
}

bool ValidatePlannedRoute() {
    BuildRoutePlanner& planner = GetBuildRoutePlanner();
    if (planner.plannedType == 0)
        return false;
    if (planner.spanRow != 0)
        return ValidateSpanPlan(planner);
    Pathfinder& pathfinder = *planner.pathfinder;
    if (pathfinder.GetState() != Pathfinder::kGoalReached || pathfinder.GetPath().empty())
        return false;
    // Guards against a pathfinder that holds a path between other ends than those of this plan.
    if (!(pathfinder.GetStart() == planner.from) || !(pathfinder.GetGoal() == planner.to))
        return false;
    if (planner.flagWord == 0)
        return true;
    // The map may have changed since the plan: every step must still pass.
    const SearchCallMemo memo(planner);
    return pathfinder.ValidatePath() == Pathfinder::kGoalReached;
}

SpanRefusal PlannedSpanRefusal() {
    const BuildRoutePlanner& planner = GetBuildRoutePlanner();
    // Without a plan the reason comes from the set-up, such as TooShort or Ends. A plan that
    // stands is checked afresh against the present map.
    if (planner.plannedType == 0)
        return planner.spanSetUp;
    return planner.spanRow != 0 ? CheckSpanPlan(planner) : SpanRefusal::None;
}

void DescribePlannedRoute(World& world, RouteQueryContext& answer, int64_t price) {
    WorldScope scope(world);
    DescribePlannedRoute(answer, price);
}

void DescribePlannedRoute(RouteQueryContext& answer, int64_t price) {
    const BuildRoutePlanner& planner = GetBuildRoutePlanner();
    answer.plannedPrice = price;
    // The answer gets its own list of tiles, so it stays usable after the plan is dropped or a
    // query scope closes.
    answer.tiles = PlannedRouteTiles();
    answer.wayRow = planner.wayRow;
    answer.spanRow = planner.spanRow;
    answer.refusal = PlannedSpanRefusal();
}

void DropPlannedRoute() {
    DropPlannedRoute(CurrentWorld());
}

void DropPlannedRoute(World& world) {
    // Clearing the type is enough: listing, continuing and validating all test it first. The path
    // itself stays in the pathfinder until the next set-up.
    GetBuildRoutePlanner(world).plannedType = 0;
}

TileEditRecord ReadTileEdit(uint32_t x, uint32_t y, uint32_t routeType) {
    const WorldMap& map = GetWorldMap();
    TileEditRecord record;
    record.x = x;
    record.y = y;
    if (map.GetCellKind(x, y) == kCellWaterway)
        record.sub = 4;
    if (map.GetCellKind(x, y) != kCellRoute)
        return record;
    const uint32_t sub = map.GetRouteSubKind(x, y);
    // In a route cell 1 is track, 2 road and 3 both; 8 is kept as well and other kinds are read as
    // 0, free ground. PieceCost chooses its case by this number.
    record.sub = sub <= 3 || sub == 8 ? sub : 0;
    record.trackRow = map.GetRouteTypeAt(1, x, y);
    record.roadRow = map.GetRouteTypeAt(2, x, y);
    // Only the directions of the layer being built are read, since the new piece is merged with
    // those.
    record.mask = map.GetRouteDirections(routeType == 1 ? 1 : 2, x, y);
    for (uint32_t d = 0; d < 4; ++d) {
        // Entry d belongs to direction bit 1 << d, so the four entries stand for the bits 1, 2, 4
        // and 8.
        const int32_t owner = map.GetTrackOwner(x, y, 1u << d, true);
        record.owner[d] = owner < 0 ? kNoDirectionOwner : uint32_t(owner);
    }
    return record;
}

// Returns the price of one piece and changes the record to the state after it is laid. Callers
// that only want a price pass a record they then throw away.
int64_t PieceCost(TileEditRecord& record, uint32_t mask, uint32_t routeType, uint32_t wayRow,
                  uint32_t player) {
    const bool track = routeType == 1;
    const uint32_t own = track ? 1u : 2u;
    const uint32_t other = track ? 2u : 1u;
    uint32_t& ownRow = track ? record.trackRow : record.roadRow;
    const uint32_t combined = (record.mask | mask) & 15u;
    int64_t cost = 0;
    if (record.sub == 0) {
        cost = PriceOf(wayRow);
        record.sub = own;
        ownRow = wayRow;
        record.mask = combined;
    } else if (record.sub == own) {
        // A cell marked as this kind of way but without a row is paid for like free ground.
        if (ownRow == 0) {
            cost = PriceOf(wayRow);
        } else if (ownRow != wayRow && CanUpgradeRouteType(ownRow, wayRow)) {
            // Only the difference is paid: from a row worth 500 to one worth 800 it is 300, and a
            // drop in price is held at 0 below.
            cost = PriceOf(wayRow) - PriceOf(ownRow);
            if (cost < 0)
                cost = 0;
        }
        // A newer way (a town's asphalt road) is joined, not replaced: it
        // keeps its row and takes the new directions for nothing.
        if (CanUpgradeRouteType(ownRow, wayRow))
            ownRow = wayRow;
        record.mask = combined;
    } else if (record.sub == 4 || record.sub == 8) {
        // A water-route or airfield cell is crossed as the end of a span.
        cost = PriceOf(GetBuildRoutePlanner().spanRow);
        record.sub = own;
        ownRow = wayRow;
        record.mask = combined;
    } else if (record.sub == other) {
        // A level crossing: the new way runs across the old one.
        cost = PriceOf(wayRow);
        // From now on the cell counts as holding both ways, so a further piece on this record
        // falls into the last branch and costs nothing.
        record.sub = 3;
        ownRow = wayRow;
        record.mask = combined;
    } else {
        // Both ways already lie here.
        ownRow = wayRow;
        record.mask = combined;
    }
    // Only the directions of the new piece that nobody owns go to the player: mask 10 looks at
    // entries 1 and 3. Directions that have an owner keep it.
    for (uint32_t d = 0; d < 4; ++d)
        if ((mask & (1u << d)) && record.owner[d] == kNoDirectionOwner)
            record.owner[d] = player;
    return cost;
}
