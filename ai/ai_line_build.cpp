// The computer company's line built: the trial, the stations, the way and
// its upgrades, through commands, the checks that it stands, the wait for
// the workers laying its way and the stations' extensions.
#include "ai/ai_line_parts.h"

using namespace ai_line_parts;

bool AIPlayer::EndTile(const AIStationPlan& plan, int32_t& x, int32_t& y) const {
    LayoutTile tile;
    const bool found = mode_ == 1
                           ? GetLayoutLoadPoint(int32_t(plan.kind), std::max<uint32_t>(plan.loadArea, 1),
                                                RotationMask(plan), int32_t(plan.x), int32_t(plan.y), tile)
                           : GetLayoutPoint(int32_t(plan.kind), 0, RotationMask(plan), int32_t(plan.x),
                                            int32_t(plan.y), tile);
    if (!found)
        return false;
    x = tile.x;
    y = tile.y;
    return true;
}

uint32_t AIPlayer::RouteRow() const {
    return mode_ == 1 ? railRouteType_ : roadRouteType_;
}

int32_t AIPlayer::RouteSearchMargin() const {
    const AIPlayerRow* row = AIPlayerTable::Find(int32_t(aiRow_));
    const float reach = float(row ? row->MaxLengthOfWay : 0) * GetProductionOutputModifier(OwnWorld());
    // Kept well inside the map's coordinates, whatever the table says.
    return reach > 0.0f ? int32_t(std::min(reach, 65536.0f)) : 0;
}

int64_t AIPlayer::PlanRoute(const AIStationPlan& from, const AIStationPlan& to,
                            const std::vector<PlannedTile>* layFirst, std::vector<PlannedTile>* tiles) {
    if (tiles)
        tiles->clear();
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    if (!game_ || !EndTile(from, ax, ay) || !EndTile(to, bx, by) || RouteRow() == 0)
        return kNoWay;
    std::vector<TrialFootprint> footprints;
    for (const AIStationPlan* plan : {&from, &to}) {
        TrialFootprint f;
        if (plan->stationId != 0 || !StationRect(int32_t(plan->kind), RotationMask(*plan), int32_t(plan->x),
                                                 int32_t(plan->y), f.whole))
            continue;
        const bool loadArea = TrialOpenRect(*plan, f.open);
        f.station[0] = f.whole;
        if (loadArea) {
            // The platform's track runs on one tile beyond each end of the
            // loading area, fixed along the platform: a way leaves it only
            // straight on, so the sides are closed along those tiles too.
            const LayoutRect& o = f.open;
            if (o.w >= o.h) {
                f.sides[0] = {o.x - 1, o.y - 1, o.w + 2, 1};
                f.sides[1] = {o.x - 1, o.y + o.h, o.w + 2, 1};
                f.station[1] = {o.x - 1, o.y, o.w + 2, o.h};
            } else {
                f.sides[0] = {o.x - 1, o.y - 1, 1, o.h + 2};
                f.sides[1] = {o.x + o.w, o.y - 1, 1, o.h + 2};
                f.station[1] = {o.x, o.y - 1, o.w, o.h + 2};
            }
        }
        footprints.push_back(f);
    }
    // A way the line lays before this one is not in the map yet: track
    // cannot be trusted to branch off it wherever the trial would, so the
    // trial keeps clear of it but for this way's own ends.
    if (layFirst && mode_ == 1)
        for (const PlannedTile& t : *layFirst)
            if (!(t.x == ax && t.y == ay) && !(t.x == bx && t.y == by)) {
                TrialFootprint f;
                f.whole = {t.x, t.y, 1, 1};
                f.open = {-1, -1, 0, 0};
                footprints.push_back(f);
            }
    // The way is planned by the query of the command that later lays it,
    // told what the world does not hold yet. A way that stands whole
    // already costs nothing and is found all the same: its tiles are
    // planned.
    RouteQueryContext trial;
    trial.closed = TrialFootprintBlocks;
    trial.stationAt = TrialStationAt;
    trial.param = &footprints;
    trial.reach = RouteSearchMargin();
    ComputerRouteCommand route(int16_t(ax), int16_t(ay), int16_t(bx), int16_t(by), uint16_t(RouteRow()),
                               kComputerRouteOptions);
    route.SetPlayerId(uint8_t(Self()));
    route.trial = &trial;
    if (!route.Query(*game_).accepted)
        return kNoWay;
    if (tiles)
        *tiles = std::move(trial.tiles);
    return trial.plannedPrice;
}

bool AIPlayer::WindsToASharedSource(const AIStationPlan& from, const AIStationPlan& to, size_t steps) const {
    const int32_t self = int32_t(Self());
    bool shared = false;
    for (const Station* station : AllStations(OwnWorld()))
        shared = shared || (station->GetOwner() != self &&
                            station->GetLinkedBuildings().count(ObjectHandle(from.objectId)) != 0);
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    if (!shared || !EndTile(from, ax, ay) || !EndTile(to, bx, by))
        return false;
    return int64_t(steps) > 2 * int64_t(Manhattan(ax, ay, bx, by)) + StationRadiusConstant();
}

CommandOutcome AIPlayer::AskUpgrade(const Station& station, int32_t& next) const {
    next = GetStationUpgradeIndex(station.GetKind(), 0);
    if (next < 0)
        return CommandOutcome::Refused("station %u grows to no larger kind", station.GetId());
    if (!game_)
        return CommandOutcome::Refused("no game to ask");
    StationUpgradeCommand upgrade(station.GetId(), uint32_t(next), 0, 0);
    upgrade.SetPlayerId(uint8_t(Self()));
    return upgrade.Query(*game_);
}

bool AIPlayer::PostUpgrade(AIStationPlan& plan) {
    const Station* station = GetStation(OwnWorld(), plan.stationId);
    if (!station)
        return false;
    int32_t next = -1;
    const CommandOutcome answer = AskUpgrade(*station, next);
    if (!answer.accepted)
        return false;
    StationUpgradeCommand upgrade(station->GetId(), uint32_t(next), uint32_t(answer.tileX),
                                  uint32_t(answer.tileY));
    Post(upgrade);
    // The larger kind's new loading area is the one the line uses.
    plan.loadArea = GetLoadAreaCountForKind(station->GetKind()) + 1;
    plan.kind = uint32_t(next);
    plan.x = uint32_t(answer.tileX);
    plan.y = uint32_t(answer.tileY);
    return true;
}

bool AIPlayer::CanRaise(const Station& station) const {
    int32_t next = -1;
    return AskUpgrade(station, next).accepted;
}

bool AIPlayer::TrialOpenRect(const AIStationPlan& plan, LayoutRect& open) const {
    int32_t ex = 0, ey = 0;
    EndTile(plan, ex, ey);
    open = {ex, ey, 1, 1};
    LayoutRect area;
    if (mode_ != 1 || !GetLayoutLoadArea(int32_t(plan.kind), std::max<uint32_t>(plan.loadArea, 1),
                                         RotationMask(plan), int32_t(plan.x), int32_t(plan.y), area))
        return false;
    open = area;
    return true;
}

void AIPlayer::ClearTrialSite(const AIStationPlan& plan, MapCellKeeper& keeper) {
    LayoutRect site;
    if (!StationRect(int32_t(plan.kind), RotationMask(plan), int32_t(plan.x), int32_t(plan.y), site))
        return;
    WorldMap& map = OwnWorld().Map();
    // The connection updates of the ways next to the site reach one tile
    // beyond them.
    keeper.KeepRect(site.x - 2, site.y - 2, site.x + site.w + 2, site.y + site.h + 2);
    map.SetMarkedRect(site.x, site.y, site.x + site.w, site.y + site.h);
    LayoutRect open;
    TrialOpenRect(plan, open);
    std::vector<std::array<uint32_t, 2>> reset;
    for (int32_t y = std::max(site.y, 0); y < site.y + site.h; ++y)
        for (int32_t x = std::max(site.x, 0); x < site.x + site.w; ++x) {
            const uint32_t ux = uint32_t(x), uy = uint32_t(y);
            if (!map.InMap(ux, uy))
                continue;
            if (map.GetCellKind(ux, uy) == kCellDecoration) {
                map.RemoveDecorationAt(ux, uy);
            } else if (map.GetCellKind(ux, uy) == kCellRoute && !Inside(open, ux, uy)) {
                map.SetRouteKindAndClear(ux, uy, 0);
                reset.push_back({ux, uy});
            }
        }
    // The ways that led onto a reset tile end before it now.
    for (const auto& [x, y] : reset)
        for (uint32_t d = 0; d < 4; ++d) {
            const uint32_t nx = x + uint32_t(kDirections[d].dx), ny = y + uint32_t(kDirections[d].dy);
            if (!map.InMap(nx, ny) || map.GetCellKind(nx, ny) != kCellRoute)
                continue;
            if (map.GetTrackDirections(nx, ny) != 0)
                map.UpdateTrackConnections(nx, ny);
            if (map.GetRoadDirections(nx, ny) != 0)
                map.UpdateRoadConnections(nx, ny);
        }
}

int64_t AIPlayer::TrialStation(AIStationPlan& plan, bool& ok) {
    if (plan.stationId != 0) {
        const Station* station = GetStation(OwnWorld(), plan.stationId);
        if (!station) {
            ok = false;
            return 0;
        }
        if (plan.loadArea != 0 || LoadAreaOnRoute(OwnWorld(), plan) != 0)
            return 0;
        // Whether it grows and what growing it books are the answer of the
        // upgrade the company posts.
        int32_t next = -1;
        const CommandOutcome answer = AskUpgrade(*station, next);
        if (!answer.accepted) {
            ok = false;
            return 0;
        }
        // The trial's way reaches the loading area the station will grow.
        plan.loadArea = GetLoadAreaCountForKind(station->GetKind()) + 1;
        plan.kind = uint32_t(next);
        plan.x = uint32_t(answer.tileX);
        plan.y = uint32_t(answer.tileY);
        return answer.cost;
    }
    // Whether the station fits and what it books (its price and the
    // clearing of its site) are the answer of the build the company posts,
    // asked at the site the company chose, on the map as the trial leaves
    // it: the sites of the stations tried before it cleared, none built.
    // Its money never refuses a computer company's command: the trial
    // weighs the whole line against it below.
    BuildStationCommand build(plan.x, plan.y, uint8_t(plan.direction & 3u), plan.kind, 0, 0);
    build.SetPlayerId(uint8_t(Self()));
    const CommandOutcome answer = game_ ? build.Query(*game_) : CommandOutcome::Refused("no game");
    if (!answer.accepted) {
        ok = false;
        return 0;
    }
    return answer.cost + ExtensionsCost(int32_t(plan.kind));
}

void AIPlayer::BuildLine() {
    // The trial: the new stations' sites cleared as building them would
    // clear them, the stations priced where they would stand and the way
    // between them planned and priced, but nothing built. Afterwards the
    // map is put back as it was: the kept cells restored, and the change
    // log, once deleted, places the removed decorations again.
    WorldMap& map = OwnWorld().Map();
    MapChangeLog* log = map.CreateMapChangeLog();
    MapCellKeeper keeper(map);
    int32_t marked[4] = {};
    map.GetMarkedRect(marked[0], marked[1], marked[2], marked[3]);
    int64_t cost = 0;
    bool ok = true;
    std::vector<PlannedTile> feederTiles;
    // The plans as the line would find them: a reused station grown.
    AIStationPlan trial[3] = {stationPlan_[0], stationPlan_[1], stationPlan_[2]};
    auto station = [&](AIStationPlan& plan) {
        cost += TrialStation(plan, ok);
        if (ok && plan.stationId == 0)
            ClearTrialSite(plan, keeper);
    };
    if (reuseEnd_ == 1 || reuseEnd_ == 2) {
        station(trial[0]);
        if (ok)
            station(trial[reuseEnd_]);
        if (ok) {
            const int64_t feeder = PlanRoute(trial[0], trial[reuseEnd_], nullptr, &feederTiles);
            ok = feeder != kNoWay;
            cost += std::max<int64_t>(feeder, 0);
        }
    }
    for (uint32_t i = 1; i <= 2 && ok; ++i)
        if (i != reuseEnd_)
            station(trial[i]);
    if (ok) {
        std::vector<PlannedTile> way;
        const int64_t route = PlanRoute(trial[1], trial[2], &feederTiles, &way);
        // Track that stands whole between the two stations carries the
        // company's trains already: one more train there would meet them
        // head-on on its single track. A road takes further vehicles.
        ok = route > 0 || (route == 0 && mode_ != 1);
        cost += std::max<int64_t>(route, 0);
        ok = ok && !WindsToASharedSource(trial[1], trial[2], way.size());
    }
    keeper.Restore();
    map.SetMarkedRect(marked[0], marked[1], marked[2], marked[3]);
    map.DeleteMapChangeLog(log);
    const AIPlayerRow* row = AIPlayerTable::Find(int32_t(aiRow_));
    // A company that may invest nothing invests as if it had no limit.
    const float invest = row && row->MaxInvestOfCapital > 0 ? float(row->MaxInvestOfCapital) : 100.0f;
    const int64_t needed = int64_t(float(cost) * 100.0f / invest);
    if (ok && (needed <= GetMoney() || ignoreMoney_)) {
        state_ = kUpgradeStations;
        return;
    }
    // A line that failed for another reason than money tries the other
    // transport mode next. A company whose money is not looked at (its
    // first line) never fails for money: were it kept to the mode, a first
    // line that cannot be built in it would be tried in it for ever.
    const int64_t compared = ok ? needed : cost;
    if (compared <= GetMoney() || ignoreMoney_) {
        nextMode_ = mode_ == 1 ? 0 : 1;
        if (!FailedThisYear(stationPlan_[1].objectId, stationPlan_[2].objectId))
            failedLines_.push_back({stationPlan_[1].objectId, stationPlan_[2].objectId, mode_});
    }
    EndLine();
}

void AIPlayer::UpgradeStations() {
    routesAwaited_ = 0;
    routeRefused_ = 0;
    // A reused station keeps the loading area it was given (state 6), else
    // takes the first one on a way, else grows one size for a new one.
    auto reuse = [this](AIStationPlan& plan) {
        if (plan.loadArea == 0)
            plan.loadArea = LoadAreaOnRoute(OwnWorld(), plan);
        if (plan.loadArea == 0)
            PostUpgrade(plan);
    };
    if (reuseEnd_ != 0)
        reuse(stationPlan_[0]);
    for (int i = 1; i <= 2; ++i) {
        AIStationPlan& plan = stationPlan_[i];
        if (plan.stationId != 0) {
            reuse(plan);
            continue;
        }
        if (mode_ == 1) {
            BuildStationCommand build(plan.x, plan.y, plan.direction, plan.kind, 0, 0);
            Post(build);
        } else {
            BuildStationCommand25 build(plan.x, plan.y, plan.direction, plan.kind, 0, 0);
            Post(build);
        }
        plan.loadArea = 1;
    }
}

void AIPlayer::PostRoute(AIStationPlan& from, AIStationPlan& to) {
    if (from.stationId != 0 && from.loadArea == 0)
        from.loadArea = std::max<uint32_t>(LoadAreaOnRoute(OwnWorld(), from), 1);
    if (to.stationId != 0 && to.loadArea == 0)
        to.loadArea = std::max<uint32_t>(LoadAreaOnRoute(OwnWorld(), to), 1);
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    if (!EndTile(from, ax, ay) || !EndTile(to, bx, by))
        return;
    ComputerRouteCommand route(int16_t(ax), int16_t(ay), int16_t(bx), int16_t(by), uint16_t(RouteRow()),
                               kComputerRouteOptions);
    Post(route);
    if (game_)
        ++routesAwaited_;
}

void AIPlayer::OnCommandResult(const GameCommand& command, const CommandOutcome& outcome) {
    if (command.GetTypeId() != ComputerRouteCommand::kTypeId)
        return;
    if (routesAwaited_ > 0)
        --routesAwaited_;
    if (!outcome.accepted)
        routeRefused_ = 1;
}

void AIPlayer::TakeBackLine(const uint32_t (&builtStations)[2]) {
    TakeBackLaidRuns(OwnWorld(), Self());
    for (const uint32_t id : builtStations)
        if (id != 0) {
            DemolishStationCommand demolish(id);
            Post(demolish);
            takenDown_.push_back(id);
        }
    routesAwaited_ = 0;
    routeRefused_ = 0;
    EndLine();
}

void AIPlayer::Connect() {
    if (reuseEnd_ == 1 || reuseEnd_ == 2) {
        // The feeder from the company's network first; the next step
        // joins the line's own two stations.
        PostRoute(stationPlan_[0], stationPlan_[reuseEnd_]);
        int32_t ax = 0, ay = 0, bx = 0, by = 0;
        if (EndTile(stationPlan_[0], ax, ay) && EndTile(stationPlan_[reuseEnd_], bx, by))
            GameLog("computer company %u: a feeder from its station at %d %d to its new one at %d %d", Self(),
                    ax, ay, bx, by);
        reuseEnd_ = 0;
        return;
    }
    PostRoute(stationPlan_[1], stationPlan_[2]);
    state_ = kVerify;
}

void AIPlayer::Verify() {
    // The stations built for the line, found where they were planned.
    uint32_t built[2] = {0, 0};
    const AIStationPlan* missing = nullptr;
    for (int i = 1; i <= 2; ++i) {
        const AIStationPlan& plan = stationPlan_[i];
        if (plan.stationId != 0)
            continue;
        if (const Station* station = OwnStationAt(OwnWorld(), Self(), plan))
            built[i - 1] = station->GetId();
        else if (!missing)
            missing = &plan;
    }
    if (missing) {
        // Commands take a few ticks to be carried out: the company waits
        // for its stations before it calls the build failed.
        if (++vehicleWaitSteps_ <= kMaxCommandWaitSteps)
            return;
        vehicleWaitSteps_ = 0;
        WorldWarning("Station existiert nicht\n  Type: %u, X: %u, Y: %u, Direction (index): %u",
                     missing->kind, missing->x, missing->y, missing->direction);
        TakeBackLine(built);
        return;
    }
    // The answer to its route commands, which come after the stations.
    if (routesAwaited_ > 0 && ++vehicleWaitSteps_ <= kMaxCommandWaitSteps)
        return;
    vehicleWaitSteps_ = 0;
    if (routeRefused_) {
        WorldWarning("AIPlayer::Verify(): the line's way was refused; its new stations and track are "
                     "taken back");
        TakeBackLine(built);
        return;
    }
    routesAwaited_ = 0;
    for (int i = 1; i <= 2; ++i)
        if (built[i - 1] != 0)
            stationPlan_[i].stationId = built[i - 1];
    ignoreMoney_ = 0;
    ForgetLaidRuns(OwnWorld(), Self());
    state_ = kRouteWait;
}

bool AIPlayer::StateRouteWait() {
    // The construction workers are still laying this company's way: the
    // others take their turns meanwhile.
    if (IsConstructionPending(OwnWorld(), Self(), RouteRow())) {
        NextTurn(OwnWorld());
        return false;
    }
    if (mode_ != 1)
        builtLines_.push_back({stationPlan_[1].stationId, stationPlan_[2].stationId, product_});
    if (!lineCandidates_.empty())
        lineCandidates_.erase(lineCandidates_.begin());
    // The next line takes the other mode; a chain with further members
    // goes on in this one.
    if (lineCandidates_.size() < 2)
        nextMode_ = mode_ == 1 ? 0 : 1;
    state_ = kExtensions;
    return true;
}

void AIPlayer::BuildStationExtentions() {
    const VehicleRow* vehicle = VehicleTable::Find(int32_t(vehicleType_));
    // A water tank where the engine takes water on its way.
    const bool fuel =
        vehicle && (vehicle->WaterDemandPerSquare > 0.0f || vehicle->VehicleType == kSteamEngineClass);
    for (int i = 1; i <= 2; ++i) {
        const Station* station = GetStation(OwnWorld(), stationPlan_[i].stationId);
        const StationRow* row = station ? StationTable::Find(station->GetKind()) : nullptr;
        if (!row)
            continue;
        ForEachExtension(*row, [&](int32_t extension, uint32_t bit) {
            const bool wanted = (bit == 8 && Difficulty() != 0) || (bit == 16 && mode_ == 1 && fuel);
            if (wanted && !station->HasExtensionType(bit)) {
                BuildStationExtentionCommand build(station->GetId(), uint32_t(extension));
                Post(build);
            }
        });
    }
    state_ = kBuyVehicle;
}
