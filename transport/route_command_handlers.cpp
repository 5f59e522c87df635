#include "transport/route_command_handlers.h"

#include "data/generated/route_tables.h"
#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/route_commands.h"
#include "transport/build_route_planner.h"
#include "transport/route_construction.h"
#include "transport/route_demolition.h"
#include "transport/signal_commands.h"
#include "transport/signals.h"
#include "transport/station_construction.h"
#include "world/bridge_span.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"

#include <bit>
#include <cstdlib>
#include <vector>

namespace {

// The checks that every route command makes first: a company issues it and
// both ends lie on the map. Refused with the reason, or accepted.
CommandOutcome CheckIssuerAndEnds(World& world, const GameCommand& command, int32_t x1, int32_t y1,
                                  int32_t x2, int32_t y2) {
    if (command.GetPlayerId() >= kCompanySlotCount || !GetPlayer(world, command.GetPlayerId()))
        return CommandOutcome::Refused("player slot %u has no company", unsigned(command.GetPlayerId()));
    const MapGrid& map = world.Map();
    const bool in = x1 >= 0 && y1 >= 0 && x2 >= 0 && y2 >= 0 && map.InMap(uint32_t(x1), uint32_t(y1)) &&
                    map.InMap(uint32_t(x2), uint32_t(y2));
    if (!in)
        return CommandOutcome::Refused("(%d, %d) to (%d, %d) leaves the map", x1, y1, x2, y2);
    return CommandOutcome::Accepted();
}

// Whether a row lays a way, a bridge or a tunnel of route type 1 (track)
// or 2 (road).
bool LaysWay(uint32_t row) {
    const RouteBuilderRow* r = RouteBuilderTable::Find(int32_t(row));
    return r && r->IsBridge >= 0 && r->IsBridge <= 2 && (r->RouteType == 1 || r->RouteType == 2);
}

// Plans to the end, never by the clock, so that every machine builds the
// same; the flag word stays set for what follows the plan. The plan's own
// price of its way.
int64_t PlanWay(World& world, uint32_t player, uint32_t flagWord, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2, uint32_t row, uint32_t flags) {
    SetRoutePlannerPlayer(player);
    SetRoutePlannerFlag(flagWord);
    // The game's signal option also signals the four-way junctions of
    // free routes.
    SetRoutePlannerSignals(world.uiState.DifficultySwitch != 0 ? 1 : 0);
    return PlanRouteToCompletion(x1, y1, x2, y2, row, flags);
}

// Builds the plan just made; the cost of what was built.
int64_t BuildPlan(bool& built, std::vector<std::vector<PathStep>>* newTrack = nullptr) {
    if (newTrack)
        *newTrack = NewWayRunsOfPlan();
    const int64_t cost = BuildPlannedRoute(&built);
    SetRoutePlannerFlag(0);
    return cost;
}

// Plans and builds; the cost of what was built, and in planned the plan's
// own price.
int64_t PlanAndBuild(World& world, uint32_t player, uint32_t flagWord, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2, uint32_t row, uint32_t flags, bool& built, int64_t* planned = nullptr) {
    const int64_t planCost = PlanWay(world, player, flagWord, x1, y1, x2, y2, row, flags);
    if (planned)
        *planned = planCost;
    return BuildPlan(built);
}

// A computer company's way planned as its build plans it. A trial's plan
// is planned around its stand-ins and under flag 1, so that the plan is
// checked again step by step under them.
int64_t PlanComputerWay(World& world, const ComputerRouteCommand& command, bool trial) {
    return PlanWay(world, command.GetPlayerId(), trial ? 1 : 0, command.startX, command.startY, command.endX,
                   command.endY, command.routeType, command.plannerOption);
}

// Lends the planner's searches a trial's stand-ins for the length of one
// query.
class TrialStandIns {
public:
    TrialStandIns(World& world, const RouteQueryContext* trial)
        : context_(GetBuildRoutePlanner(world).context) {
        context_.trial = trial;
    }
    ~TrialStandIns() { context_.trial = nullptr; }
    TrialStandIns(const TrialStandIns&) = delete;
    TrialStandIns& operator=(const TrialStandIns&) = delete;

private:
    BuildSearchContext& context_;
};

// The checks of a way's build, by the player's or a computer company's
// command, before anything is planned.
template <typename Command>
CommandOutcome CheckTrackRoute(World& world, const Command& command) {
    CommandOutcome check =
        CheckIssuerAndEnds(world, command, command.startX, command.startY, command.endX, command.endY);
    if (!check.accepted)
        return check;
    if (!LaysWay(command.routeType))
        return CommandOutcome::Refused("route builder row %u lays no road or track",
                                       unsigned(command.routeType));
    return CommandOutcome::Accepted();
}

CommandOutcome RefuseNoWay(const TrackRouteCommand& command) {
    return CommandOutcome::Refused("no way can be laid from (%d, %d) to (%d, %d)", command.startX,
                                   command.startY, command.endX, command.endY);
}

// The way planned as its build plans it, without building: a plan that
// cannot be built is refused; tentative pieces book nothing and tell the
// plan's price, which committing them books; a build at a given price
// books that. A build charged at what it lays has no answer here (its
// cost is known only by building). The plan goes to the command's plan,
// if it names one; it is made in the query's own planner, so that the
// world's planner (the game's construction) is left as it was.
CommandOutcome QueryTrackRoute(World& world, const TrackRouteCommand& command) {
    if (command.plan)
        *command.plan = RouteQueryContext{};
    CommandOutcome outcome = CheckTrackRoute(world, command);
    if (!outcome.accepted)
        return outcome;
    int64_t planned = 0;
    bool buildable = false;
    {
        const QueryPlannerScope planning(world);
        planned = PlanWay(world, command.GetPlayerId(), command.mode == 1 ? 1 : 0, command.startX,
                          command.startY, command.endX, command.endY, command.routeType, 0);
        buildable = ValidatePlannedRoute() && !PlannedRouteTiles().empty();
        if (command.plan)
            DescribePlannedRoute(*command.plan, planned);
    }
    if (!buildable)
        return RefuseNoWay(command);
    const Player* player = GetPlayer(world, command.GetPlayerId());
    if (command.mode == 1)
        outcome.price = player->WouldBeCharged(planned);
    else if (command.mode == 0)
        outcome.cost = player->WouldBeCharged(int64_t(command.price));
    return outcome;
}

CommandOutcome ExecuteTrackRoute(World& world, const TrackRouteCommand& command) {
    if (CommandOutcome check = CheckTrackRoute(world, command); !check.accepted)
        return check;
    Player* player = GetPlayer(world, command.GetPlayerId());
    bool built = false;
    StationTrackMarked(world) = false;
    int64_t planned = 0;
    const int64_t cost =
        PlanAndBuild(world, command.GetPlayerId(), command.mode == 1 ? 1 : 0, command.startX, command.startY,
                     command.endX, command.endY, command.routeType, 0, built, &planned);
    // A platform's pieces taken into the new way change the track network
    // at once, whether or not the way itself waits for its workers.
    if (StationTrackMarked(world))
        world.Map().MarkTrackNetworkChangedAtNotedTiles();
    ConstructionChanged(world) = true;
    if (!built)
        return RefuseNoWay(command);
    // Only what was laid is paid for.
    if (command.mode == 0)
        player->Pay(-(command.price != 0 ? int64_t(command.price) : cost), kAccountConstruction,
                    command.routeType);
    CommandOutcome outcome = CommandOutcome::Accepted();
    if (command.mode == 1)
        outcome.price = player->WouldBeCharged(planned);
    return outcome;
}

// A removal's issuer, ends and row; mode is the kind of way it removes.
CommandOutcome CheckRemovalTarget(World& world, const RemoveRouteCommand& command, uint32_t& mode) {
    CommandOutcome check =
        CheckIssuerAndEnds(world, command, command.startX, command.startY, command.endX, command.endY);
    if (!check.accepted)
        return check;
    const RouteBuilderRow* row = RouteBuilderTable::Find(int32_t(command.routeType));
    if (!row || (row->RouteType != 1 && row->RouteType != 2))
        return CommandOutcome::Refused("route builder row %u is no road or track",
                                       unsigned(command.routeType));
    mode = uint32_t(row->RouteType);
    return CommandOutcome::Accepted();
}

// What a removal (not a revert) finds of the issuer's, once the tiles
// openFirst are open ground, and whether the issuer can pay for it; price
// is what it would cost. Changes nothing.
CommandOutcome CheckRemovalPrice(World& world, const RemoveRouteCommand& command, uint32_t mode,
                                 const std::vector<TilePoint>& openFirst, int64_t& price) {
    uint32_t found = 0;
    price = PriceRouteRectAfterClearing(command.startX, command.startY, command.endX, command.endY, mode,
                                        command.GetPlayerId(), openFirst, &found);
    if (found == 0)
        return CommandOutcome::Refused("nothing of the player's to remove from (%d, %d) to (%d, %d)",
                                       command.startX, command.startY, command.endX, command.endY);
    if (!GetPlayer(world, command.GetPlayerId())->CanAfford(price))
        return CommandOutcome::CannotAfford(price);
    return CommandOutcome::Accepted();
}

CommandOutcome QueryRemoveRoute(World& world, const RemoveRouteCommand& command) {
    uint32_t mode = 0;
    CommandOutcome check = CheckRemovalTarget(world, command, mode);
    // A revert takes back a tentative way, free of charge.
    if (!check.accepted || command.plannerFlag == 1)
        return check;
    int64_t price = 0;
    check = CheckRemovalPrice(world, command, mode, command.openFirst, price);
    if (check.accepted)
        check.cost = GetPlayer(world, command.GetPlayerId())->WouldBeCharged(price);
    return check;
}

CommandOutcome ExecuteRemoveRoute(World& world, const RemoveRouteCommand& command) {
    uint32_t mode = 0;
    CommandOutcome check = CheckRemovalTarget(world, command, mode);
    if (!check.accepted)
        return check;
    Player* player = GetPlayer(world, command.GetPlayerId());
    const uint32_t slot = command.GetPlayerId();
    ConstructionChanged(world) = true;
    if (command.plannerFlag == 1) {
        RevertRouteLine(command.startX, command.startY, command.endX, command.endY, mode, slot);
        return CommandOutcome::Accepted();
    }
    // The removal goes by the world as it stands: the tiles a query took as
    // open are open by the time it runs, and no peer receives them.
    int64_t price = 0;
    check = CheckRemovalPrice(world, command, mode, {}, price);
    if (!check.accepted)
        return check;
    const int64_t cost =
        DemolishRouteRect(command.startX, command.startY, command.endX, command.endY, mode, slot, false);
    if (cost != 0)
        player->Pay(-cost, kAccountDemolition, command.routeType);
    return CommandOutcome::Accepted();
}

static_assert(ComputerRouteCommand::kFreeRoute == kPlanFreeRoute);

// A computer company's way refused.
CommandOutcome RefuseNoComputerWay(const ComputerRouteCommand& command) {
    return CommandOutcome::Refused("no way can be laid from (%d, %d) to (%d, %d)", command.startX,
                                   command.startY, command.endX, command.endY);
}

// The way planned as its build plans it, building nothing: refused where
// the build would lay nothing, else the plan's price as the issuer would
// be charged it. A trial's plan also keeps within the trial's reach; its
// own price and tiles are left in the trial. It plans in the query's own
// planner: the world's is left as it was.
CommandOutcome QueryComputerRoute(World& world, const ComputerRouteCommand& command) {
    RouteQueryContext* trial = command.trial;
    if (trial) {
        trial->plannedPrice = 0;
        trial->tiles.clear();
    }
    CommandOutcome outcome = CheckTrackRoute(world, command);
    if (!outcome.accepted)
        return outcome;
    if (trial &&
        std::abs(int32_t(command.endX) - command.startX) + std::abs(int32_t(command.endY) - command.startY) >
            trial->reach)
        return RefuseNoComputerWay(command);
    int64_t planned = 0;
    bool buildable = false;
    {
        const QueryPlannerScope planning(world);
        {
            const TrialStandIns standIns(world, trial);
            planned = PlanComputerWay(world, command, trial != nullptr);
            const size_t steps = PlannedRouteTiles().size();
            buildable = steps != 0 && (!trial || planned >= 0) && ValidatePlannedRoute() &&
                        (!trial || int64_t(steps) <= trial->reach);
        }
        if (buildable && trial)
            DescribePlannedRoute(*trial, planned);
    }
    if (!buildable)
        return RefuseNoComputerWay(command);
    outcome.cost = GetPlayer(world, command.GetPlayerId())->WouldBeCharged(planned);
    return outcome;
}

CommandOutcome ExecuteComputerRoute(World& world, const ComputerRouteCommand& command) {
    if (CommandOutcome check = CheckTrackRoute(world, command); !check.accepted)
        return check;
    Player* player = GetPlayer(world, command.GetPlayerId());
    bool built = false;
    std::vector<std::vector<PathStep>> newTrack;
    PlanComputerWay(world, command, false);
    const int64_t cost = BuildPlan(built, &newTrack);
    if (!built)
        return RefuseNoComputerWay(command);
    // Kept so that the company can take the new way back if its line
    // comes to nothing.
    NoteLaidRuns(command.GetPlayerId(), std::move(newTrack));
    if (cost != 0)
        player->Pay(-cost, kAccountConstruction, command.routeType);
    return CommandOutcome::Accepted();
}

// A commit's closing command: the queue's next steps are a build of their
// own, in every peer's world alike.
CommandOutcome ExecuteCloseBuild(World&, const RefreshRouteCacheCommand&) {
    AdvanceRoutePlannerCounter();
    return CommandOutcome::Accepted();
}

} // namespace

void InstallRouteCommands(Game& game) {
    RouteCommandHandlers& handlers = game.Handlers().route;
    handlers.trackRoute = ExecuteTrackRoute;
    handlers.queryTrackRoute = QueryTrackRoute;
    handlers.removeRoute = ExecuteRemoveRoute;
    handlers.queryRemoveRoute = QueryRemoveRoute;
    handlers.computerRoute = ExecuteComputerRoute;
    handlers.queryComputerRoute = QueryComputerRoute;
    handlers.refreshRouteCache = ExecuteCloseBuild;
    game.SetSectionSerializer(SaveSection::RoutePlanner, [] { return SerializeRoutePlannerState(); });
}

namespace {

// Calls visit(x, y, mask) for every road or track tile with the
// directions of it that the company owns.
template <class Visit>
void ForEachOwnedTile(WorldMap& map, uint32_t company, Visit&& visit) {
    for (uint32_t y = 0; y < map.GetHeight(); ++y) {
        for (uint32_t x = 0; x < map.GetWidth(); ++x) {
            if (map.GetCellKind(x, y) != kCellRoute)
                continue;
            const uint32_t sub = map.GetRouteSubKind(x, y);
            if (sub < 1 || sub > 3)
                continue;
            const uint32_t mask = map.GetEdgeHeightMatchMask(x, y, int32_t(company));
            if (mask != 0)
                visit(map, x, y, mask);
        }
    }
}

} // namespace

uint32_t HandOverRouteDirections(World& world, uint32_t from, uint32_t to) {
    uint32_t changed = 0;
    if (from == to || from > kNeutralOwner || to > kNeutralOwner)
        return 0;
    ForEachOwnedTile(world.Map(), from, [&](WorldMap& map, uint32_t x, uint32_t y, uint32_t mask) {
        map.SetEdgeHeights(x, y, int32_t(to), mask);
        changed += uint32_t(std::popcount(mask));
    });
    // Who owns a way decides who may drive on it.
    if (changed != 0) {
        world.Map().MarkTrackNetworkChanged();
        world.Map().MarkRoadNetworkChanged();
    }
    return changed;
}

void ReleaseCompanyRoutes(World& world, uint32_t company) {
    if (company >= kNeutralOwner)
        return;
    // Spans first: removing one takes its whole chain, whose other pieces
    // may be on the list too.
    std::vector<MapObject*> spans;
    GetMapObjects(world, spans, kSelectCategory | kSelectOwner, kCategorySpan, 0, int32_t(company));
    std::vector<ObjectHandle> ids;
    for (MapObject* span : spans)
        ids.push_back(span->GetId());
    for (ObjectHandle id : ids)
        if (BridgeSpan* span = GetBridgeSpan(id))
            RemoveBridgeChain(span, 0);
    // Only the signals on the company's own track go; another company's
    // signals stay where they are.
    ForEachOwnedTile(world.Map(), company, [&](WorldMap& map, uint32_t x, uint32_t y, uint32_t mask) {
        if ((mask & map.GetTrackDirections(x, y)) != 0 && map.GetRouteSignal(x, y) != 0) {
            DeleteSignal(map.GetRouteSignal(x, y));
            map.SetRouteSignal(x, y, 0);
        }
        map.SetEdgeHeights(x, y, int32_t(kNeutralOwner), mask);
    });
    world.Map().MarkTrackNetworkChanged();
    world.Map().MarkRoadNetworkChanged();
}
