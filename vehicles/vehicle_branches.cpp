// A vehicle on a stored route of its schedule that meets a junction where
// another platform of the next stop can be reached, while the platform its
// stop names is held: it turns off there instead of waiting before the
// station. A train that can still choose its way before a signal whose
// block another train holds, or before a missing piece of its way, takes
// another way on, where there is one.
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "transport/signals.h"
#include "transport/station.h"
#include "vehicles/moving_object.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_motion.h"
#include "world/directions.h"
#include "world/world_map.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Whether another vehicle holds load area n of the station: its reservation
// bit is set, or a vehicle stands on one of its tiles.
bool HeldByOther(const Station& station, uint32_t n, uint32_t mode, ObjectHandle self) {
    if (n == 0 || n > station.LoadAreaCount())
        return false;
    if (station.IsLoadAreaReserved(n))
        return true;
    LayoutRect rect;
    if (!station.GetLoadAreaRect(n, rect))
        return false;
    for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
        for (int32_t x = rect.x; x < rect.x + rect.w; ++x) {
            if (x < 0 || y < 0)
                continue;
            for (uint32_t lane = 0; lane < 2; ++lane) {
                const ObjectHandle holder = GetLaneHolder(mode, x, y, lane);
                if (holder != 0 && holder != self && GetMovingObject(holder))
                    return true;
            }
        }
    return false;
}

// How far ahead along its way a train looks for the next signal, and from
// there for the one after it.
constexpr uint32_t kSignalLookAhead = 16;
constexpr uint32_t kBlockLookAhead = 64;
// A search above this cost is no way.
constexpr uint32_t kMaxDetourCost = 50000;
// A way round a held block is taken only when it costs at most half as
// much again as the way through it, and this much more: a train waits for
// the block rather than setting off on a long way round the network.
constexpr uint32_t kDetourSlack = 8;

// The first signal on the train's way within the look-ahead and the heading
// it is entered with; whether the way passes a tile where ways part before
// it, where the train could still go another way; and the signal after it,
// which ends the block the train enters there.
struct SignalAhead {
    const Signal* signal = nullptr;
    uint32_t heading = 0;
    bool choice = false;
    const Signal* beyond = nullptr;
    uint32_t beyondHeading = 0;
};

SignalAhead FindSignalAhead(World& world, const Vehicle& train) {
    RouteCursor cursor;
    if (!train.StartRouteCursor(cursor))
        return {};
    const MapRouteLayers& map = world.Map();
    auto onGround = [&] {
        return cursor.level == 0 && cursor.x >= 0 && cursor.y >= 0 &&
               map.Grid().InMap(uint32_t(cursor.x), uint32_t(cursor.y));
    };
    auto signalHere = [&]() -> const Signal* {
        if (!onGround() || !std::has_single_bit(cursor.heading))
            return nullptr;
        const Signal* signal = GetSignal(map.GetRouteSignal(uint32_t(cursor.x), uint32_t(cursor.y)));
        return signal && signal->preview == 0 ? signal : nullptr;
    };
    SignalAhead found;
    for (uint32_t k = 0; k < kSignalLookAhead && !found.signal; ++k) {
        if (onGround() &&
            std::popcount(RouteTileUsable(uint32_t(cursor.x), uint32_t(cursor.y), kRouteModeTrack)) >= 3)
            found.choice = true;
        if (!train.NextRouteTile(cursor))
            return {};
        if (const Signal* signal = signalHere()) {
            found.signal = signal;
            found.heading = cursor.heading;
        }
    }
    if (!found.signal)
        return {};
    for (uint32_t k = 0; k < kBlockLookAhead && train.NextRouteTile(cursor); ++k)
        if (const Signal* signal = signalHere()) {
            found.beyond = signal;
            found.beyondHeading = cursor.heading;
            break;
        }
    return found;
}

// Whether the block the train enters at the signal ahead is one that a
// train coming the other way, from the block beyond, is bound to enter at
// its far end, and this train is the one of the two to give way: the two
// would meet in it, each waiting for the block the other holds. Of two
// that can both still choose, the one with the higher id gives way.
bool MeetsOncomingTrain(World& world, const Vehicle& train, const SignalAhead& ahead) {
    if (!ahead.signal || !ahead.beyond)
        return false;
    const uint32_t d = uint32_t(std::countr_zero(ahead.beyondHeading));
    if (!IsSignalBlocked(ahead.beyond->id, d))
        return false;
    const Vehicle* other = GetVehicle(VehicleInBlock({ahead.beyond->id, d}, train.GetId()));
    if (!other || other == &train || other->GetConnectionType() != kModeTrack)
        return false;
    const SignalAhead theirs = FindSignalAhead(world, *other);
    if (theirs.signal != ahead.beyond || theirs.heading != kDirections[d].oppositeMask)
        return false;
    return !theirs.choice || other->GetId() < train.GetId();
}

// Whether the train would have to wait at, or beyond, the signal ahead.
bool HeldAhead(World& world, const Vehicle& train, const SignalAhead& ahead) {
    return ahead.signal &&
           (!ahead.signal->CanReserve(ahead.heading) || MeetsOncomingTrain(world, train, ahead));
}

// Tiles looked at by EveryWayOnMeetsAHeldSignal before it gives up.
constexpr uint32_t kMaxTilesLooked = 256;

// Whether every way on from (x, y) on the ground, not leaving it by `back`,
// meets as its first signal within the look-ahead one that would not let a
// train in. A way steps onto the next tile whose track leads back to it,
// and takes any way a tile offers but back out: every way the route
// planner gives is among these. When they are all held, FindSignalAhead
// finds a held signal on any way round a held block that a search could
// give, so that the way round would be refused. False where that cannot
// be told: a way that meets no signal within the look-ahead, one whose
// first signal lets it in, one that reaches the goal first (where a way may
// end), a tile with a bridge or tunnel (where the level may change), or
// more tiles than kMaxTilesLooked.
bool EveryWayOnMeetsAHeldSignal(World& world, int32_t x, int32_t y, uint32_t back, const Waypoint& goal) {
    const MapRouteLayers& map = world.Map();
    auto plainGround = [&](uint32_t tx, uint32_t ty) {
        return map.GetLayer1Object(tx, ty) == 0 && map.GetLayer2Object(tx, ty) == 0;
    };
    if (x < 0 || y < 0 || !map.Grid().InMap(uint32_t(x), uint32_t(y)) ||
        !plainGround(uint32_t(x), uint32_t(y)))
        return false;
    struct Way {
        uint32_t x, y;
        // The tile's track directions; the direction it came in by, 4 at
        // the start; the tiles gone.
        uint32_t mask, d, steps;
    };
    std::vector<Way> open{
        {uint32_t(x), uint32_t(y), RouteTileUsable(uint32_t(x), uint32_t(y), kRouteModeTrack), 4, 0}};
    uint32_t looked = 0;
    while (!open.empty()) {
        const Way way = open.back();
        open.pop_back();
        for (uint32_t d = 0; d < 4; ++d) {
            if (!(way.mask & DirectionMask(d)) ||
                (way.d > 3 ? DirectionMask(d) == back : d == kDirections[way.d].opposite))
                continue;
            const uint32_t nx = way.x + uint32_t(kDirections[d].dx), ny = way.y + uint32_t(kDirections[d].dy);
            if (!map.Grid().InMap(nx, ny))
                continue;
            const uint32_t mask = RouteTileUsable(nx, ny, kRouteModeTrack);
            if (!(mask & OppositeDirectionMask(d)))
                continue;
            if (!plainGround(nx, ny) || ++looked > kMaxTilesLooked)
                return false;
            if (const Signal* signal = GetSignal(map.GetRouteSignal(nx, ny));
                signal && signal->preview == 0) {
                if (signal->CanReserve(DirectionMask(d)))
                    return false;
                continue;
            }
            if ((nx == goal.x && ny == goal.y) || way.steps + 1 >= kSignalLookAhead)
                return false;
            open.push_back({nx, ny, mask, d, way.steps + 1});
        }
    }
    return true;
}

// The tiles a detour may not use, sorted by (y, x).
struct BarredTiles {
    std::vector<std::pair<uint32_t, uint32_t>> tiles;
};

uint32_t BarredTileCost(uint32_t x, uint32_t y, uint32_t, uint32_t, void* context, uint32_t) {
    const auto& barred = *static_cast<const BarredTiles*>(context);
    return std::binary_search(barred.tiles.begin(), barred.tiles.end(), std::make_pair(y, x))
               ? kRouteStepForbidden
               : 0;
}

// The train's way on from its head to the goal of the way it has, without
// turning back where it stands and, when barred is given, off those tiles:
// its cost, 0 when there is none within kMaxDetourCost. With a list, the
// way goes into it, and a way that does not start at the head or whose
// first step turns back is none.
uint32_t WayOnFromHead(World& world, const Vehicle& train, BarredTiles* barred,
                       std::unique_ptr<WaypointList>* list) {
    const WaypointList* way = train.GetRoute();
    const VehicleSchedule* schedule = train.GetSchedule();
    const uint32_t side = StraightDirectionFromMask(train.GetHeading());
    if (!way || way->Count() == 0 || !schedule || train.Trail().empty() || side > 3)
        return 0;
    const Waypoint goal = way->Get(way->Count() - 1);
    int32_t x = 0, y = 0;
    train.GetHeadPosition(x, y);
    RouteVehicle asking;
    asking.vehicleType = train.GetVehicleType();
    if (const Station* current = schedule->GetStopStation(train.GetCurrentStop()))
        asking.currentStop = current->GetId();
    if (const Station* next = schedule->GetStopStation(train.GetNextStop()))
        asking.nextStop = next->GetId();
    const uint8_t back = uint8_t(kDirections[side].oppositeMask);
    auto route = list ? std::make_unique<WaypointList>(10) : nullptr;
    const uint32_t cost =
        SearchRouteByMode(world, kModeTrack, uint32_t(x), uint32_t(y), goal.x, goal.y, route.get(), &asking,
                          train.GetOwner(), back, barred ? BarredTileCost : nullptr, barred);
    if (cost == 0 || cost > kMaxDetourCost)
        return 0;
    if (!list)
        return cost;
    route->RemoveDuplicates();
    if (route->Count() < 2 || route->Get(0).x != uint32_t(x) || route->Get(0).y != uint32_t(y))
        return 0;
    int32_t nx = x, ny = y;
    StepTowards(kModeTrack, nx, ny, int32_t(route->Get(1).x), int32_t(route->Get(1).y));
    if (DirectionBetween(x, y, nx, ny) == back)
        return 0;
    *list = std::move(route);
    return cost;
}

// How far ahead along its way a train standing where it can choose looks
// for a missing piece of it.
constexpr uint32_t kGapLookAhead = 64;

// Whether a train on (x, y) that came in heading `heading` may leave the
// tile by more than one way: where its way can still turn off.
bool MayTurnOffAt(World& world, int32_t x, int32_t y, uint32_t heading) {
    if (x < 0 || y < 0 || !world.Map().InMap(uint32_t(x), uint32_t(y)) || !std::has_single_bit(heading & 15))
        return false;
    const uint32_t usable = RouteTileUsable(uint32_t(x), uint32_t(y), kRouteModeTrack);
    const uint32_t back = ((heading << 2) | (heading >> 2)) & 15;
    uint32_t ways = 0;
    for (uint32_t d = 1; d <= 8; d <<= 1)
        if (d != back && (usable & d) != 0 &&
            RouteStepPenalty(uint32_t(x), uint32_t(y), heading, d, kRouteModeTrack) < kRouteStepForbidden)
            ++ways;
    return ways >= 2;
}

// The tiles within kGapLookAhead squares ahead along the train's way that
// the way no longer leads onto (a missing piece, a piece being built),
// sorted by (y, x); whether there is any such tile.
bool GapTilesAhead(const Vehicle& train, BarredTiles& gaps) {
    gaps.tiles.clear();
    bool any = false;
    RouteCursor cursor;
    if (!train.StartRouteCursor(cursor))
        return false;
    for (uint32_t k = 0; k < kGapLookAhead && train.NextRouteTile(cursor); ++k)
        if (!train.WayLeadsOnto(cursor.x, cursor.y, cursor.heading)) {
            any = true;
            if (cursor.x >= 0 && cursor.y >= 0)
                gaps.tiles.emplace_back(uint32_t(cursor.y), uint32_t(cursor.x));
        }
    std::sort(gaps.tiles.begin(), gaps.tiles.end());
    gaps.tiles.erase(std::unique(gaps.tiles.begin(), gaps.tiles.end()), gaps.tiles.end());
    return any;
}

} // namespace

template <typename Keeps>
bool Vehicle::TakeRouteIf(std::unique_ptr<WaypointList> route, Keeps&& keeps) {
    std::unique_ptr<WaypointList> old = std::move(route_);
    const uint32_t oldPosition = GetRoutePosition();
    route_ = std::move(route);
    SetRoutePosition(0);
    if (keeps())
        return true;
    route_ = std::move(old);
    SetRoutePosition(oldPosition);
    return false;
}

bool Vehicle::AvoidHeldBlockAhead() {
    if (GetConnectionType() != kModeTrack || !schedule_ || !route_ || route_->Count() == 0 ||
        GetDeadlockMode(GetWorld()) != 0 || trail_.empty())
        return false;
    const SignalAhead ahead = FindSignalAhead(GetWorld(), *this);
    if (!ahead.choice || !HeldAhead(GetWorld(), *this, ahead))
        return false;
    const SignalLink held{ahead.signal->id, uint32_t(std::countr_zero(ahead.heading))};
    const uint32_t side = StraightDirectionFromMask(GetHeading());
    if (side > 3)
        return false;
    const uint8_t back = uint8_t(kDirections[side].oppositeMask);
    // Where every way on meets a signal that would not let the train in,
    // no way round can be taken: the searches are spared (as for a train
    // waiting at a loop whose lines are both held), though not what they
    // do to the route graph where they would have run (the held block has
    // tiles to keep off).
    const Waypoint goal = route_->Get(route_->Count() - 1);
    if (GetTrailLevel(0) == 0 &&
        EveryWayOnMeetsAHeldSignal(GetWorld(), trail_[0].x, trail_[0].y, back, goal)) {
        if (RouteGraphBehindMap(kModeTrack) && !SignalBlockTiles(held).empty())
            BringRouteGraphUpToDate(kModeTrack);
        return false;
    }
    // The same goal as the way it has, without the held block and without
    // turning back where it stands.
    BarredTiles barred{SignalBlockTiles(held)};
    if (barred.tiles.empty())
        return false;
    std::unique_ptr<WaypointList> route;
    const uint32_t cost = WayOnFromHead(GetWorld(), *this, &barred, &route);
    if (cost == 0)
        return false;
    // Taken only when the signal it meets on the new way lets it on, no
    // train comes the other way into the block beyond it, the new way
    // leads on over no missing piece within sight, and it is at most half
    // as long again as the way through the held block (searched last, as
    // the way round is mostly refused before).
    return TakeRouteIf(std::move(route), [this, cost] {
        const SignalAhead next = FindSignalAhead(GetWorld(), *this);
        BarredTiles gaps;
        const uint32_t through = HeldAhead(GetWorld(), *this, next) || GapTilesAhead(*this, gaps)
                                     ? 0
                                     : WayOnFromHead(GetWorld(), *this, nullptr, nullptr);
        return !(through == 0 || cost > through + through / 2 + kDetourSlack);
    });
}

bool Vehicle::AvoidGapAhead() {
    if (GetConnectionType() != kModeTrack || !schedule_ || !route_ || route_->Count() == 0 ||
        GetDeadlockMode(GetWorld()) != 0 || trail_.empty() || GetTrailLevel(0) != 0 ||
        !MayTurnOffAt(GetWorld(), trail_[0].x, trail_[0].y, GetHeading()))
        return false;
    BarredTiles gaps;
    if (!GapTilesAhead(*this, gaps))
        return false;
    // The same goal as the way it has, off the tiles it can no longer go
    // onto, without turning back where it stands.
    std::unique_ptr<WaypointList> route;
    if (WayOnFromHead(GetWorld(), *this, &gaps, &route) == 0)
        return false;
    return TakeRouteIf(std::move(route), [this] {
        BarredTiles still;
        return !GapTilesAhead(*this, still);
    });
}

bool Vehicle::TakeBranchAt(int32_t x, int32_t y) {
    if (!schedule_ || !schedule_->GetKeepsRoutes() || x < 0 || y < 0)
        return false;
    const uint32_t mode = uint32_t(GetConnectionType());
    if (mode != kModeRoad && mode != kModeTrack)
        return false;
    // The segment the vehicle drives: from the station stop it left.
    const int32_t segment = schedule_->StationStopNumber(GetCurrentStop());
    const uint32_t count = schedule_->GetStationStopCount();
    if (segment < 0 || count < 2 || !schedule_->IsTileOnSegment(uint32_t(segment), uint32_t(x), uint32_t(y)))
        return false;
    const uint32_t next = (uint32_t(segment) + 1) % count;
    const int32_t stop = schedule_->StationStopIndex(next);
    const Station* station = schedule_->GetStationOfStop(next);
    if (stop < 0 || !station ||
        !HeldByOther(*station, schedule_->GetStopLoadPoint(uint32_t(stop)), mode, id_))
        return false;
    if (!schedule_->TakeBranch(uint32_t(segment), uint32_t(x), uint32_t(y)))
        return false;
    // On from here along the route to the new platform; when none is
    // found the old way stays and the station's own choice decides.
    return PlanRouteToNextStop(false);
}
