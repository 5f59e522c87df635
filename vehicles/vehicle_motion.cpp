#include "vehicles/vehicle_motion.h"

#include "data/generated/vehicle_tables.h"
#include "gameloop/game_log.h"
#include "transport/route_construction.h"
#include "transport/route_search.h"
#include "transport/signals.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "vehicles/aircraft_routes.h"
#include "vehicles/schedule.h"
#include "vehicles/train_platform.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_breakdown.h"
#include "world/cell_rows.h"
#include "world/directions.h"
#include "world/game_clock.h"
#include "world/player.h"
#include "world/world.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>

namespace {

// At most this many steps per wake-up, so that zero step times from the
// data cannot hold the loop.
constexpr uint32_t kVehicleMotionMaxStepsPerUpdate = 64;
// A search above this cost is no way (road and rail).
constexpr uint32_t kMaxRouteCost = 50000;
// Layout routes: ROUTE n - 1 enters loading area n, ROUTE n + 63 leaves it.
constexpr uint32_t kExitRouteOffset = 63;
// A ship out on the water looks this many tiles back along its trail for
// its place on a new way; the first positions of the trail move with it.
constexpr uint32_t kShipHeadTries = 10;
constexpr uint32_t kShipTrailShift = 33;

// The track layer's route type: while the owner's track of it is still
// being built, a train plans no way of its own.
constexpr uint32_t kVehicleMotionTrackRouteType = 1;
// The state block's byte that tells the owner the vehicle finds no way.
// The longest time per square a computed pace is held to before the
// MinimumSpeed bound.
constexpr uint64_t kSlowestTileTime = 0x7fffffff;
// The vehicle kind that takes water.
constexpr int32_t kSteamEngineKind = 5;
// The extension-type bit of a station's water tank.
constexpr uint32_t kWaterExtensionBit = 16;

uint32_t WaterLoadingTime() {
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    return constants ? uint32_t(std::max(constants->WaterLoadingTime, 0)) : 0;
}

// A train's own way from its platform at `current` to the platform `point`
// of `next` (the first one when that fails), appended to route: from the
// end of the exit route already on it, else from the platform's load point.
bool SearchFromPlatform(World& world, const Station& current, uint32_t slot, const Station& next,
                        uint32_t point, const RouteVehicle& asking, int32_t owner, WaypointList& route) {
    uint32_t fromX = 0, fromY = 0;
    if (route.Count() > 0) {
        fromX = route.Get(route.Count() - 1).x;
        fromY = route.Get(route.Count() - 1).y;
        route.DropLast(1);
    } else {
        LayoutTile start;
        if (!current.GetLoadPoint(slot, start))
            return false;
        fromX = uint32_t(start.x);
        fromY = uint32_t(start.y);
    }
    const uint32_t kept = route.Count();
    const uint32_t first = std::max<uint32_t>(point, 1);
    const uint32_t areas[2] = {first, 1};
    for (uint32_t i = 0; i < (first == 1 ? 1u : 2u); ++i) {
        LayoutTile goal;
        if (!next.GetLoadPoint(areas[i], goal))
            continue;
        const uint32_t cost =
            SearchRouteByMode(world, kModeTrack, fromX, fromY, uint32_t(goal.x), uint32_t(goal.y), &route,
                              &asking, owner, 0, nullptr, nullptr);
        if (cost != 0 && cost <= kMaxRouteCost)
            return true;
        route.DropLast(route.Count() - kept);
    }
    return false;
}

// A train's way out of its platform starts at the platform's end behind
// it, so that the whole train runs over the platform: the end opposite the
// way's first step along the platform. A way that does not start on the
// platform, or leaves it across, keeps its start.
void StartAtPlatformEnd(const Station& station, uint32_t area, WaypointList& route) {
    LayoutRect rect;
    if (route.Count() < 2 || !station.GetLoadAreaRect(area, rect))
        return;
    const Waypoint& a = route.Get(0);
    const Waypoint& b = route.Get(1);
    int32_t x = int32_t(a.x), y = int32_t(a.y);
    if (x < rect.x || x >= rect.x + rect.w || y < rect.y || y >= rect.y + rect.h)
        return;
    const uint32_t first = DirectionBetween(x, y, int32_t(b.x), int32_t(b.y));
    if (rect.w >= rect.h && (first == 2 || first == 8))
        x = first == 2 ? rect.x : rect.x + rect.w - 1;
    else if (rect.h > rect.w && (first == 1 || first == 4))
        y = first == 4 ? rect.y : rect.y + rect.h - 1;
    else
        return;
    route.Set(0, uint32_t(x), uint32_t(y));
}

struct StopServiceTable {
    StopServiceHook service;
};

StopServiceHook& ServiceHook() {
    return CurrentWorld().HookTable<StopServiceTable>().service;
}

bool MotionOnMap(World& world, int32_t x, int32_t y) {
    const MapGrid& map = world.Map();
    return x >= 0 && y >= 0 && uint32_t(x) < map.GetWidth() && uint32_t(y) < map.GetHeight();
}

int32_t Sign(int32_t v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

} // namespace

void SetStopServiceHook(StopServiceHook hook) {
    ServiceHook() = std::move(hook);
}

VehicleStartSoundHook& VehicleStartSoundOf(World& world) {
    return world.Attached<VehicleStartSoundHook>();
}

uint32_t DirectionBetween(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
    uint32_t mask = 0;
    if (toY < fromY)
        mask |= 1;
    if (toX > fromX)
        mask |= 2;
    if (toY > fromY)
        mask |= 4;
    if (toX < fromX)
        mask |= 8;
    return mask;
}

void StepTowards(uint32_t mode, int32_t& x, int32_t& y, int32_t tx, int32_t ty) {
    const int32_t dx = Sign(tx - x), dy = Sign(ty - y);
    if (mode <= kModeTrack && dx != 0 && dy != 0) {
        x += dx;
        return;
    }
    x += dx;
    y += dy;
}

void Vehicle::ScheduleStep(uint32_t delay) {
    const uint32_t wake = block_.wakeTime;
    SetWake(wake, wake + delay);
}

void Vehicle::Update(uint32_t now) {
    if (!StepsInState(GetState()))
        return;
    for (uint32_t steps = 0; steps < kVehicleMotionMaxStepsPerUpdate && block_.wakeTime <= now; ++steps) {
        const int32_t current = GetState();
        if (current == kStateWaitsPlacing) {
            if (!Place())
                ScheduleStep(kVehicleRetryMs);
            return;
        }
        if (current == kStateBroken) {
            // Broken for good: it is scrapped, counted off and leaves the
            // map; not while the player reads of a special event.
            if (const auto& held = ScrapHoldHook(); held && held()) {
                ScheduleStep(kScrapHoldMs);
                return;
            }
            Scrap();
            return;
        }
        if (!StepsInState(current))
            return;
        if (block_.wakeTime > 0)
            AdvanceUnits(block_.wakeTime - 1);
        Step();
    }
    // Still behind after the cap: the next wake is now, not in the past.
    if (block_.wakeTime < now)
        SetWake(block_.previousWake, now);
    AdvanceUnits(now);
}

void Vehicle::PrefetchUpdate(uint32_t stage) const {
    switch (stage) {
    case kPrefetchOwnLines: {
        // The lines before the cargo books (the object's first line is
        // asked for earlier).
        const char* at = reinterpret_cast<const char*>(this);
        const char* books = reinterpret_cast<const char*>(&passengers_);
        for (const char* line = at + 64; line < books; line += 64)
            __builtin_prefetch(line);
        return;
    }
    case kPrefetchPointees:
        // The cargo books of a vehicle that does not just drive on.
        if (GetState() != kStateMoving && GetState() != kStatePassing) {
            const char* books = reinterpret_cast<const char*>(&passengers_);
            const char* end = reinterpret_cast<const char*>(this) + sizeof(Vehicle);
            for (const char* line = books; line < end; line += 64)
                __builtin_prefetch(line);
        }
        // The head's end of the trail, the way and the schedule.
        if (!trail_.empty())
            __builtin_prefetch(&trail_[0]);
        if (!trailFlags_.empty())
            __builtin_prefetch(&trailFlags_[0]);
        if (route_)
            __builtin_prefetch(route_.get());
        else if (spareRoute_)
            __builtin_prefetch(spareRoute_.get());
        if (schedule_)
            schedule_->PrefetchFields();
        return;
    case kPrefetchData:
        // The way's next point, the current stop and the tiles about the
        // head, a row above and below it too, and the tile two steps on
        // along its heading, beside the one it steps onto.
        if (route_ && route_->Count() > 0)
            __builtin_prefetch(&route_->Get(std::min(GetRoutePosition(), route_->Count() - 1)));
        // Leaving a stop, the storage the new way is laid in.
        else if (!route_ && spareRoute_)
            spareRoute_->PrefetchEntries();
        if (schedule_)
            schedule_->PrefetchStop(GetCurrentStop());
        if (!trail_.empty()) {
            const MapGrid& map = GetWorld().Map();
            const int32_t x = trail_[0].x, y = trail_[0].y;
            for (int32_t dy = -1; dy <= 1; ++dy)
                if (const WorldCell* cell = map.FindCell(uint32_t(x), uint32_t(y + dy)))
                    __builtin_prefetch(cell);
            const uint32_t heading = block_.heading;
            const int32_t ax = (heading & 2 ? 2 : 0) - (heading & 8 ? 2 : 0);
            const int32_t ay = (heading & 4 ? 2 : 0) - (heading & 1 ? 2 : 0);
            if (const WorldCell* cell = map.FindCell(uint32_t(x + ax), uint32_t(y + ay)))
                __builtin_prefetch(cell);
        }
        return;
    case kPrefetchLinked:
        if (schedule_)
            schedule_->PrefetchStopStation(GetWorld(), GetCurrentStop());
        if (const uint32_t mode = uint32_t(GetConnectionType()); !trail_.empty() && mode != kModeAir) {
            // The tile the next step goes onto, by the way's next point
            // (the head's own when it stands on that point): the ways on it
            // and beside it, which the look for a station there reads, and
            // the lanes on the head's tile, that one and the one after.
            const int32_t x = trail_[0].x, y = trail_[0].y;
            int32_t nx = x, ny = y;
            if (route_ && route_->Count() > 0) {
                const Waypoint& target = route_->Get(std::min(GetRoutePosition(), route_->Count() - 1));
                StepTowards(mode, nx, ny, int32_t(target.x), int32_t(target.y));
            }
            MapGrid& map = GetWorld().Map();
            for (const auto& [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                if (const WorldCell* cell = map.FindCell(uint32_t(nx + dx), uint32_t(ny + dy)))
                    if (const RouteCell* row = RouteRowOf(map.Rows(), *cell))
                        __builtin_prefetch(row);
            // The tail's tile too, whose lanes the step gives up.
            const TrailPoint& tail = trail_[GetCoveredLength() - 1];
            const std::array<LaneTile, 4> tiles = {
                {{x, y}, {nx, ny}, {2 * nx - x, 2 * ny - y}, {tail.x, tail.y}}};
            PrefetchLanesAt(std::span(tiles).first(tail.x != x || tail.y != y ? 4 : 3), mode);
        }
        return;
    case kPrefetchLinkedData:
        if (schedule_)
            schedule_->PrefetchStopStationKeys(GetWorld(), GetCurrentStop());
        return;
    default:
        return;
    }
}

void Vehicle::Step() {
    SetBlocker(0);
    // A broken vehicle stands where it broke down until it is scrapped: a
    // step from outside the wake-up (the deadlock resolution's) leaves it.
    if (GetState() == kStateBroken)
        return;
    if (GetConnectionType() == kModeAir && GetState() == kStateFlyToNewStation) {
        FlyToNextStation();
        // A new course or a breakdown ends the step; the next wake-up goes on.
        return;
    }
    if (!schedule_ || schedule_->LacksStations(true)) {
        SetState(kStateBlockedOnTrack);
        ScheduleStep(kVehicleNoWayMs);
        return;
    }
    switch (GetState()) {
    case kStateMoving:
    case kStatePassing:
        Movement(false);
        return;
    case kStateArrives:
    case kStateUnloading:
    case kStateLoading:
    case kStateBlockedAtStation:
    case kStateWaitingInStation:
        StationStep();
        return;
    case kStateTurning:
        // The ship swings about its middle: it goes by the value of the
        // entry it passed and the direction its middle now takes.
        if (route_ && GetRoutePosition() > 0 && GetRoutePosition() - 1 < route_->Count())
            block_.routeValue = route_->GetValue(GetRoutePosition() - 1);
        SetSideHeading(GetMiddleHeading());
        Movement(true);
        return;
    case kStateTankingWater:
    case kStateTankingWaterInStation:
        if (!TankWater())
            return;
        if (GetState() == kStateTankingWaterInStation) {
            SetState(kStateReadyToGo);
            ScheduleStep(0);
            return;
        }
        block_.stepTime = block_.timePerTile;
        PlayStartSound();
        SetState(kStateMoving);
        Movement(true);
        return;
    default:
        Movement(true);
        return;
    }
}

void Vehicle::Movement(bool fromSecondPart) {
    const uint32_t mode = uint32_t(GetConnectionType());
    const bool departing = GetState() != kStateMoving && GetState() != kStatePassing;
    if (!route_ || route_->Count() == 0) {
        // A vehicle without a way (a new schedule, a loaded game) plans one
        // from where it stands.
        if (!PlanRouteToNextStop(GetStationUnderVehicle() != nullptr)) {
            SetState(kStateBlockedOnTrack);
            ScheduleStep(kVehicleNoWayMs);
            return;
        }
    }
    // A train whose way ahead goes over a missing piece, or that would
    // wait at a signal ahead for a block another train holds, goes another
    // way on where it still can, as on the other line of a double track
    // or a passing loop.
    if (mode == kModeTrack && (GetState() == kStateMoving || GetState() == kStateBlockedOnTrack)) {
        AvoidGapAhead();
        AvoidHeldBlockAhead();
    }
    uint32_t position = std::min(GetRoutePosition(), route_->Count() - 1);
    const Waypoint* target = &route_->Get(position);
    if (!fromSecondPart || (trail_[0].x == int32_t(target->x) && trail_[0].y == int32_t(target->y))) {
        while (trail_[0].x == int32_t(target->x) && trail_[0].y == int32_t(target->y)) {
            ++position;
            if (position >= route_->Count()) {
                SetRoutePosition(route_->Count() - 1);
                SetState(kStateArrives);
                // An aircraft down on its stand frees the runway.
                if (mode == kModeAir && schedule_) {
                    Station* station = schedule_->GetStopStation(GetNextStop());
                    if (station && GetReservedSlot() != 0 && station->GetBusySlot() == GetReservedSlot())
                        station->SetBusySlot(0);
                }
                ScheduleStep(kVehicleRetryMs);
                return;
            }
            target = &route_->Get(position);
        }
        SetRoutePosition(position);
        if (GetState() != kStateTurning)
            block_.routeValue = target->value;
        if (NeedsWaterAt(trail_[0].x, trail_[0].y)) {
            SetState(kStateTankingWater);
            ScheduleStep(WaterLoadingTime());
            return;
        }
        // A ship without cars turns about its middle before it goes on
        // where its middle changes direction or passes an entry of
        // another value.
        if (IsShipWithoutCars() && GetState() != kStateTurning &&
            (GetMiddleHeading() != GetSideHeading() || GetRouteValueAtMiddle() != block_.routeValue)) {
            SetState(kStateTurning);
            ScheduleStep(1);
            return;
        }
    }
    if (GetState() == kStateWaitsPassing || GetState() == kStatePassing) {
        // The passing is over once no other holds a tile of the trail; from
        // then on the vehicle again waits for those ahead of it.
        SetState(IsTrailHeldByOther() ? kStatePassing : kStateMoving);
    } else {
        if (GetState() != kStateMoving)
            PlayStartSound();
        SetState(kStateMoving);
    }
    int32_t x = trail_[0].x, y = trail_[0].y;
    StepTowards(mode, x, y, int32_t(target->x), int32_t(target->y));
    const uint32_t heading = DirectionBetween(trail_[0].x, trail_[0].y, x, y);
    if (!WayLeadsOnto(x, y, heading)) {
        ReplanBeforeGap();
        return;
    }
    // A road vehicle's check finds the station on the tile ahead, which is
    // the head's once it has stepped: the look at the stop it leaves takes it.
    Station* stationAhead = nullptr;
    StepAhead stepAhead;
    if (!CanAdvanceTo(x, y, heading, true, &stationAhead, &stepAhead)) {
        SetState(GetState() == kStatePassing ? kStateWaitsPassing : kStateBlockedOnTrack);
        ScheduleStep(kVehicleBlockedMs);
        // It sets off again from half its pace.
        block_.timePerTile = uint32_t(std::min<uint64_t>(2 * uint64_t(GetSpeedLimit()), kSlowestTileTime));
        return;
    }
    // A train leaving its platform gives up the platform's block.
    if (mode == kModeTrack && departing && StandsAtCurrentStop())
        HoldPlatformBlock(false);
    MoveHeadTo(x, y, heading);
    LeaveDepartedStation(mode == kModeRoad ? std::optional<const Station*>(stationAhead) : std::nullopt);
    // A branch taken is a new way: the look ahead's step is not on it.
    if (TakeBranchAt(x, y))
        stepAhead.read = false;
    if (mode == kModeTrack)
        CloseCrossingsAhead();
    uint32_t time = NextTileTime(mode, stepAhead.read ? &stepAhead : nullptr);
    // Its units' curve modifiers may slow a train below the way's pace: on
    // the step onto a switch, crossing or curve piece, and while its trail
    // bends away from the head's line it goes no faster than its own time
    // per square.
    if (mode == kModeTrack &&
        ((std::has_single_bit(heading) && !trailObjects_.empty() && trailObjects_[0] != 0) ||
         FindStraightTrailEnd() != 0))
        time = std::max(time, GetTimePerSquare());
    // Each unit of the train wears and drinks for the square, the leader last.
    for (uint32_t i = 1; i < kUnits; ++i) {
        const ObjectHandle handle = GetUnit(i);
        Vehicle* unit = handle ? GetVehicle(handle) : nullptr;
        if (unit && unit != this)
            unit->OnSquareTravelled();
    }
    OnSquareTravelled();
    // MinimumSpeed is the slowest pace of any moving vehicle, and the pace
    // of one out of water.
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    const uint32_t slowest = constants && constants->MinimumSpeed > 0 ? uint32_t(constants->MinimumSpeed) : 0;
    if (slowest > 0 && GetWater() <= 0.0f)
        time = std::max(time, slowest);
    // A breakdown comes on the square just travelled; it sets the wake.
    if (CheckBreakdown())
        return;
    if (slowest > 0)
        time = std::min(time, slowest);
    time = std::max<uint32_t>(time, 1);
    if (mode == kModeTrack) {
        // A special-track piece sets the train's pace while its head is on
        // it; the cars already underway are timed anew to the change.
        time = std::max<uint32_t>(PieceSquareTime(time, x, y), 1);
        if (!departing && time != block_.timePerTile)
            RetimeCars(time);
    }
    block_.timePerTile = time;
    block_.stepTime = time;
    ScheduleStep(time);
    TimeCarsForStep(time, departing);
}

void Vehicle::PlayStartSound() const {
    const int32_t state = GetState();
    // Not again for each try of a blocked vehicle, nor for a ship turning.
    if (state == kStateBlockedOnTrack || (GetConnectionType() == kModeWater && state == kStateTurning))
        return;
    OnClicked();
}

void Vehicle::OnClicked() const {
    // The type's own sound row; 0 (or none) is silent, as for every map
    // sound event.
    const VehicleRow* row = Row();
    if (!row || row->SoundIndex <= 0)
        return;
    const VehicleStartSoundHook& sound = VehicleStartSoundOf(GetWorld());
    if (sound.on && sound.play && sound.on())
        sound.play(uint32_t(row->SoundIndex), trail_[0].x, trail_[0].y);
}

bool Vehicle::TankWater() {
    // The leader first, then each further unit, one fill per wait; only the
    // units that take water wait for it.
    for (uint32_t i = 0; i < kUnits; ++i) {
        const ObjectHandle handle = i == 0 ? id_ : GetUnit(i);
        Vehicle* unit = handle ? GetVehicle(handle) : nullptr;
        if (!unit || (i > 0 && unit == this) || unit->GetVehicleType() != kSteamEngineKind)
            continue;
        if (unit->GetWater() >= 100.0f)
            continue;
        const float before = unit->GetWater();
        unit->TakeWater();
        // A fill that adds nothing would hold the train for good.
        if (unit->GetWater() < 100.0f && unit->GetWater() > before) {
            ScheduleStep(WaterLoadingTime());
            return false;
        }
    }
    return true;
}

uint32_t Vehicle::GetAllowedSpeed() {
    return GetAllowedSpeed(GetPullFactor());
}

uint32_t Vehicle::GetAllowedSpeed(float pull, const StepAhead* ahead) {
    uint32_t speed = GetSpeedLimit(pull);
    RouteCursor cursor;
    if (!StartRouteCursor(cursor))
        return speed;
    // The look ahead's step is the head's next one while the head stands
    // where that step began, heading for the same entry at the same level.
    const bool stepped = ahead && ahead->from.x == cursor.x && ahead->from.y == cursor.y &&
                         ahead->from.position == cursor.position && ahead->from.level == cursor.level;
    if (stepped ? !ahead->more : !NextRouteTile(cursor))
        return speed;
    if (stepped)
        cursor = ahead->next;
    if (!MotionOnMap(GetWorld(), cursor.x, cursor.y))
        return speed;
    const ObjectHandle holder = FindVehicleAt(cursor.x, cursor.y, cursor.heading, cursor.level);
    const MovingObject* other = holder ? GetMovingObject(holder) : nullptr;
    if (other && other->GetConnectionType() == GetConnectionType() && other->GetSpeed() > speed)
        speed = other->GetSpeed();
    return speed;
}

uint32_t Vehicle::NextTileTime(uint32_t mode, const StepAhead* ahead) {
    // Read once for the way's pace and the gain on it.
    const float pull = GetPullFactor();
    const uint32_t way = mode == kModeAir ? GetAirStepTime() : GetAllowedSpeed(pull, ahead);
    const uint32_t old = block_.timePerTile;
    const uint32_t tower = FindWaterTowerAhead();
    if (tower > 0) {
        // Braking for the water stop (or the way's end): slower the nearer.
        const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
        const int64_t distance = constants ? constants->BreakingDistance : 0;
        const int64_t factor = std::max<int64_t>(distance - int64_t(tower) + 1, 1);
        return uint32_t(std::min<uint64_t>(uint64_t(way) * uint64_t(factor), kSlowestTileTime));
    }
    if (way >= old)
        return way;
    // Faster than before: it gains at most its acceleration per square, and
    // at least a millisecond, so that no type stays slow for good.
    const float gain = GetAccelerationFactor(pull);
    const uint32_t step = std::isfinite(gain) && gain > 1.0f ? uint32_t(std::min(gain, 4.0e9f)) : 1;
    return std::max(way, old > step ? old - step : 0);
}

void Vehicle::StationStep() {
    const uint32_t mode = uint32_t(GetConnectionType());
    if (GetState() == kStateArrives) {
        // The stop is reached: the next one becomes current, with the
        // books opened and a repair where the station offers it.
        OnArrival();
        DropRouteAtStop();
        // The train for the new stop, its cars laid on the platform.
        if (mode == kModeTrack)
            BuildMotionRecords();
    }
    if (GetState() == kStateArrives || GetState() == kStateBlockedAtStation) {
        Station* station = GetStationUnderVehicle();
        if (!station) {
            SetState(kStateBlockedAtStation);
            ScheduleStep(kVehicleNoWayMs);
            return;
        }
        // The towns the stop serves count as served by the company.
        station->MarkTownsServed(GetOwner());
        SetState(kStateUnloading);
    }
    if (GetState() == kStateWaitingInStation)
        SetState(kStateUnloading);
    uint32_t answer = 0;
    if (ServiceHook()) {
        answer = ServiceHook()(*this);
    } else {
        // The stop service: one car per call, each followed by the loading
        // wait.
        const int32_t before = GetState();
        const uint32_t served = ServeStop(GetCurrentStop());
        ComputeTrainWeight();
        if (served == kServeNotReady) {
            // The train's units are not all at hand yet: it asks again.
            ScheduleStep(kVehicleRetryMs);
            return;
        }
        // Unloading done: the loading takes its own wait.
        const bool waits =
            (before == kStateUnloading && GetState() == kStateLoading) || served == kServeCarServed ||
            (served == kServeWaitsForCargo && schedule_ && schedule_->GetWaitOption1(GetCurrentStop()) != 0);
        if (waits) {
            StartLoadingWait();
            return;
        }
    }
    if (answer == 3)
        return;
    if (answer == 1 || answer == 2) {
        if (GetState() == kStateUnloading)
            SetState(kStateLoading);
        StartLoadingWait();
        return;
    }
    // Nothing left to serve: off to the next stop, from rest.
    const uint32_t start = GetStartSpeed();
    block_.timePerTile = start;
    block_.stepTime = start;
    SetState(kStateReadyToGo);
    // A steam engine fills up first where the station has a water tank.
    Station* here = schedule_ ? schedule_->GetStopStation(GetCurrentStop()) : nullptr;
    if (here && here->HasExtensionType(kWaterExtensionBit)) {
        for (uint32_t i = 0; i < kUnits; ++i) {
            const ObjectHandle handle = i == 0 ? id_ : GetUnit(i);
            const Vehicle* unit = handle ? GetVehicle(handle) : nullptr;
            if (unit && unit->GetVehicleType() == kSteamEngineKind) {
                SetState(kStateTankingWaterInStation);
                break;
            }
        }
    }
    DropRouteAtStop();
    ScheduleStep(0);
}

void Vehicle::DropRouteAtStop() {
    if (route_)
        spareRoute_ = std::move(route_);
}

std::unique_ptr<WaypointList> Vehicle::FreshRoute(uint32_t capacity) {
    if (!spareRoute_)
        return std::make_unique<WaypointList>(capacity);
    std::unique_ptr<WaypointList> route = std::move(spareRoute_);
    route->Reset(capacity);
    return route;
}

void Vehicle::FlyToNextStation() {
    ReleaseStationSlot();
    const uint32_t count = schedule_ ? schedule_->GetStopCount() : 0;
    for (uint32_t i = 0; i < count + 2; ++i) {
        block_.currentStop = count ? (GetCurrentStop() + 1) % count : 0;
        Station* station = count ? schedule_->GetStopStation(GetNextStop()) : nullptr;
        if (!station)
            continue;
        int32_t ex = 0, ey = 0;
        if (!GetAirportApproach(*station, ex, ey))
            continue;
        auto route = std::make_unique<WaypointList>();
        if (SearchRouteByMode(GetWorld(), kModeAir, uint32_t(trail_[0].x), uint32_t(trail_[0].y),
                              uint32_t(ex), uint32_t(ey), route.get(), nullptr, owner_, 0, nullptr,
                              nullptr) == 0)
            continue;
        route_ = std::move(route);
        SetRoutePosition(1);
        SetState(kStateReadyToGo);
        ScheduleStep(0);
        return;
    }
    SetState(kStateBroken);
}

bool Vehicle::Place() {
    SizeVectors();
    if (!schedule_ || GetCurrentStop() >= schedule_->GetStopCount())
        return false;
    Station* station = schedule_->GetStopStation(GetCurrentStop());
    if (!station)
        return false;
    const uint32_t mode = uint32_t(GetConnectionType());
    uint32_t area = 0;
    if (mode == kModeTrack) {
        area = std::max<uint32_t>(schedule_->GetStopLoadPoint(GetCurrentStop()), 1);
        if (area > station->LoadAreaCount() || station->IsLoadAreaReserved(area))
            area = 0;
    } else {
        area =
            mode == kModeAir ? station->FindFreeLoadAreaBesidesBusy(false) : station->FindFreeLoadArea(false);
    }
    LayoutTile point;
    if (area == 0 || !station->GetLoadPoint(area, point))
        return false;
    // The slot's tile must be free of others.
    if (mode != kModeAir) {
        for (uint32_t lane = 0; lane < 2; ++lane) {
            const ObjectHandle holder = GetLaneHolder(mode, point.x, point.y, lane);
            if (holder && holder != id_ && GetMovingObject(holder))
                return false;
        }
    }
    if (area <= 31)
        station->SetLoadAreaReserved(area, true);
    // An airport's vehicle set is its landing queue.
    if (mode != kModeAir)
        station->AddKey(id_);
    SetReservedSlot(area);
    for (TrailPoint& p : trail_)
        p = {point.x, point.y};
    std::fill(trailObjects_.begin(), trailObjects_.end(), 0);
    std::fill(trailFlags_.begin(), trailFlags_.end(), 0);
    SetPosition(point.x, point.y);
    if (GetOccupiedLength() == 0)
        SetOccupiedLength(1);
    route_.reset();
    SetRoutePosition(1);
    SetState(kStateLoading);
    // Standing now, it holds the slot's tile, as a loaded game has it.
    ClaimLanes();
    // It stands: it will set off at its start speed.
    block_.timePerTile = GetStartSpeed();
    ComputeTrainWeight();
    const uint32_t now = CurrentGameTimeMs();
    SetWake(now, mode == kModeAir ? now : now + 1);
    block_.stepTime = block_.wakeTime - block_.previousWake;
    block_.placedAt = now;
    block_.carsAdvancedAt = now;
    SpreadCarsOnTrail();
    // A train set down on the track is in the signal blocks there from now
    // on: no other train is let in before it leaves them.
    if (mode == kModeTrack)
        HoldBlocksAround(uint32_t(point.x), uint32_t(point.y));
    return true;
}

bool Vehicle::PlanRouteToNextStop(bool fromStop) {
    // The owner is told once that the vehicle finds no way; a way found
    // clears the notice. The mark is the world's, the same on every peer
    // whichever company plays on this machine.
    auto noRoute = [this] {
        if (block_.noRouteNotice == 0 && GetState() != kStateWaitsPlacing && owner_ >= 0)
            block_.noRouteNotice = 1;
        return false;
    };
    if (!schedule_ || GetCurrentStop() >= schedule_->GetStopCount())
        return noRoute();
    const uint32_t nextStop = GetNextStop();
    Station* next = schedule_->GetStopStation(nextStop);
    Station* current = schedule_->GetStopStation(GetCurrentStop());
    // A schedule left with one stop (its other station demolished): a
    // vehicle out on the way goes back to that stop; one standing there has
    // nowhere to go.
    const bool backToOnlyStop = next && next == current && !fromStop &&
                                schedule_->GetStationStopCount() == 1 &&
                                GetConnectionType() != int32_t(kModeAir);
    if (!next || (next == current && !backToOnlyStop))
        return noRoute();
    const uint32_t mode = uint32_t(GetConnectionType());
    if (mode == kModeAir) {
        if (!PlanAirRoute(fromStop))
            return noRoute();
        block_.noRouteNotice = 0;
        return true;
    }
    const uint32_t slot = GetReservedSlot();
    const bool atPlatform = fromStop && current && slot >= 1 && slot <= 64;
    // A train at another platform than its stop sets (none set: the first,
    // as when it is placed): the stored route starts elsewhere, so it finds
    // its own way. Not while its owner's track is still being built.
    const bool ownWay = mode == kModeTrack && atPlatform &&
                        slot != std::max<uint32_t>(schedule_->GetStopLoadPoint(GetCurrentStop()), 1);
    if (ownWay && owner_ >= 0 && RblEntryHasRouteType(uint32_t(owner_), kVehicleMotionTrackRouteType))
        return false;
    RouteVehicle asking;
    asking.vehicleType = GetVehicleType();
    asking.currentStop = current ? current->GetId() : 0;
    asking.nextStop = next->GetId();
    const int32_t from = schedule_->StationStopNumber(GetCurrentStop());
    const int32_t to = schedule_->StationStopNumber(nextStop);
    // The way into a new list; withHead starts it at the head when it
    // leaves by no exit route.
    auto plan = [&](WaypointList& route, bool withHead) {
        // Leaving a stop by its slot's exit route, when the layout has one.
        // No slot held, no exit route: area 0 has none (63 would enter 64).
        if (atPlatform) {
            WaypointList exit;
            if (AppendLayoutRoute(current->GetKind(), slot + kExitRouteOffset, current->GetRotation(),
                                  current->GetOriginX(), current->GetOriginY(), exit) &&
                exit.Count() > 0 && exit.Get(0).x == uint32_t(trail_[0].x) &&
                exit.Get(0).y == uint32_t(trail_[0].y))
                route.Append(exit);
        }
        if (ownWay)
            return SearchFromPlatform(GetWorld(), *current, slot, *next,
                                      schedule_->GetStopLoadPoint(nextStop), asking, owner_, route);
        if (route.Count() == 0 && withHead)
            route.Add(uint32_t(trail_[0].x), uint32_t(trail_[0].y));
        if (from >= 0 && to >= 0 && !backToOnlyStop) {
            // The stored routes are checked first; leaving a stop the way
            // follows them, from elsewhere it joins them where it can.
            if (schedule_->GetKeepsRoutes())
                schedule_->ValidateRoutesFrom(uint32_t(from));
            // Failing that, another load point of the next stop, and from
            // out on the way a detour to a later point of the stored route.
            return schedule_->PlanVehiclePath(uint32_t(from), uint32_t(to), route, 0, fromStop, false) ||
                   schedule_->Repath(uint32_t(from), route) ||
                   (!fromStop &&
                    schedule_->Detour(uint32_t(from), uint32_t(trail_[0].x), uint32_t(trail_[0].y), route));
        }
        if (route.Count() == 0)
            return false;
        // The current stop is no station (a waypoint record): straight to
        // the next stop's load point.
        LayoutTile goal;
        const uint32_t area = std::max<uint32_t>(schedule_->GetStopLoadPoint(nextStop), 1);
        const uint32_t start = route.Count() - 1;
        const uint32_t fromX = route.Get(start).x, fromY = route.Get(start).y;
        route.DropLast(1);
        const uint32_t cost =
            (next->GetLoadPoint(area, goal) || next->GetLoadPoint(1, goal))
                ? SearchRouteByMode(GetWorld(), mode, fromX, fromY, uint32_t(goal.x), uint32_t(goal.y),
                                    &route, &asking, owner_, 0, nullptr, nullptr)
                : 0;
        return cost != 0 && (cost <= kMaxRouteCost || mode > kModeTrack);
    };
    // A ship out on the water takes the way from its stop and backs along
    // its trail onto it, a tile at a time; one that finds no place on it
    // within reach stays where it is and takes the way from its head.
    // Everyone else starts the way where it is.
    const bool shipAfloat = mode == kModeWater && !fromStop;
    std::unique_ptr<WaypointList> route = FreshRoute(10);
    bool found = plan(*route, !shipAfloat) && route->Count() > 0;
    int32_t position = -1;
    if (found && shipAfloat) {
        route->RemoveDuplicates();
        position = BackShipOntoRoute(*route);
    }
    if (shipAfloat && position < 0) {
        route->Reset(10);
        found = plan(*route, true) && route->Count() > 0;
    }
    if (!found) {
        spareRoute_ = std::move(route);
        return noRoute();
    }
    if (mode == kModeTrack && atPlatform)
        StartAtPlatformEnd(*current, slot, *route);
    route->RemoveDuplicates();
    // A road or rail vehicle that had no way starts the new one where it
    // stands: it is laid anew along the way's first step. One already
    // underway (turning off at a junction) keeps its trail.
    const bool standing =
        !fromStop && (mode == kModeRoad || mode == kModeTrack) && (!route_ || route_->Count() == 0);
    if (position < 0) {
        // The head's place on the way; else the way's start for a standing
        // vehicle, the first step for the others.
        position = standing ? 0 : 1;
        for (uint32_t i = 0; i < route->Count(); ++i)
            if (route->Get(i).x == uint32_t(trail_[0].x) && route->Get(i).y == uint32_t(trail_[0].y)) {
                position = int32_t(i);
                break;
            }
    }
    position = int32_t(std::min(uint32_t(position), route->Count() - 1));
    const uint32_t heading = standing ? FirstStepHeading(*route, uint32_t(position)) : 0;
    if (heading != 0 && mode == kModeRoad && TurnBackLaneHeld(heading)) {
        spareRoute_ = std::move(route);
        return false;
    }
    route_ = std::move(route);
    SetRoutePosition(uint32_t(position));
    if (heading != 0) {
        ReleaseReservations();
        if (!PlaceOnTrack(trail_[0].x, trail_[0].y, heading))
            // No room anywhere ahead: it keeps its place and sets off from it.
            ClaimLanes();
    }
    block_.noRouteNotice = 0;
    return true;
}

void Vehicle::RefreshRoute() {
    const uint32_t mode = uint32_t(GetConnectionType());
    const int32_t state = GetState();
    // One without a way has none to refresh: it plans when it sets off.
    if ((mode != kModeRoad && mode != kModeTrack) || !route_ || route_->Count() == 0 || !schedule_)
        return;
    // At its stop it plans its way when it leaves; coming in, it keeps the
    // way to the slot it holds.
    switch (state) {
    case kStateArrives:
    case kStateUnloading:
    case kStateReadyToGo:
    case kStateWaitingInStation:
    case kStateTankingWater:
    case kStateLoading:
    case kStateTankingWaterInStation:
        return;
    default:
        break;
    }
    Station* goal = schedule_->GetStopStation(GetNextStop());
    if (GetReservedSlot() != 0 && goal && GetStationUnderVehicle() == goal)
        return;
    // None found: the old way stays, and so does the notice it had.
    const WaypointList kept = *route_;
    const uint32_t position = GetRoutePosition();
    const uint8_t notice = block_.noRouteNotice;
    if (!PlanRouteToNextStop(false)) {
        route_ = std::make_unique<WaypointList>(kept);
        SetRoutePosition(position);
        block_.noRouteNotice = notice;
    }
}

void Vehicle::ReplanBeforeGap() {
    // The old way leads over the gap; a way that still does (a stored one
    // the network's change has not reached yet) is none either.
    route_.reset();
    bool found = PlanRouteToNextStop(false);
    if (found && route_) {
        const uint32_t position = std::min(GetRoutePosition(), route_->Count() - 1);
        for (uint32_t i = position; i < route_->Count(); ++i) {
            const Waypoint& w = route_->Get(i);
            if (w.x == uint32_t(trail_[0].x) && w.y == uint32_t(trail_[0].y))
                continue;
            int32_t x = trail_[0].x, y = trail_[0].y;
            StepTowards(uint32_t(GetConnectionType()), x, y, int32_t(w.x), int32_t(w.y));
            found = WayLeadsOnto(x, y, DirectionBetween(trail_[0].x, trail_[0].y, x, y));
            break;
        }
        if (!found) {
            route_.reset();
            if (block_.noRouteNotice == 0 && GetState() != kStateWaitsPlacing && owner_ >= 0)
                block_.noRouteNotice = 1;
        }
    }
    SetState(kStateBlockedOnTrack);
    // With a new way it sets off at the next try, else it looks again later.
    ScheduleStep(found ? kVehicleBlockedMs : kVehicleNoWayMs);
    block_.timePerTile = uint32_t(std::min<uint64_t>(2 * uint64_t(GetSpeedLimit()), kSlowestTileTime));
}

uint32_t Vehicle::FirstStepHeading(const WaypointList& route, uint32_t position) const {
    for (uint32_t i = position; i < route.Count(); ++i) {
        const Waypoint& w = route.Get(i);
        if (w.x == uint32_t(trail_[0].x) && w.y == uint32_t(trail_[0].y))
            continue;
        int32_t x = trail_[0].x, y = trail_[0].y;
        StepTowards(uint32_t(GetConnectionType()), x, y, int32_t(w.x), int32_t(w.y));
        return DirectionBetween(trail_[0].x, trail_[0].y, x, y);
    }
    return 0;
}

bool Vehicle::TurnBackLaneHeld(uint32_t heading) const {
    const uint32_t current = block_.heading;
    const uint32_t side = StraightDirectionFromMask(current);
    if (side > 3 || heading != kDirections[side].oppositeMask)
        return false;
    const int32_t x = trail_[0].x, y = trail_[0].y;
    auto heldByOther = [&](uint32_t lane) {
        const ObjectHandle holder = GetLaneHolder(GetWorld(), kModeRoad, x, y, lane, GetLaneLevel(0));
        return holder != 0 && holder != id_ && GetMovingObject(holder) != nullptr;
    };
    const uint32_t own = LaneForHeading(kModeRoad, current);
    const uint32_t opposite = LaneForHeading(kModeRoad, heading);
    // Turning on the spot onto a lane someone else drives in, while its
    // own is clear, it waits for the lane instead.
    return opposite != own && heldByOther(opposite) && !heldByOther(own);
}

int32_t Vehicle::BackShipOntoRoute(const WaypointList& route) {
    auto placeOf = [&]() -> int32_t {
        for (uint32_t i = 0; i < route.Count(); ++i)
            if (route.Get(i).x == uint32_t(trail_[0].x) && route.Get(i).y == uint32_t(trail_[0].y))
                return int32_t(i);
        return -1;
    };
    int32_t at = placeOf();
    if (at >= 0)
        return at;
    // The trail as it was, for a ship that finds no place.
    std::array<TrailPoint, kShipTrailShift + 1> points{};
    std::array<uint32_t, kShipTrailShift + 1> objects{};
    std::array<uint8_t, kShipTrailShift + 1> flags{};
    const uint32_t n = std::min<uint32_t>(kShipTrailShift + 1, uint32_t(trail_.size()));
    std::copy_n(trail_.begin(), n, points.begin());
    std::copy_n(trailObjects_.begin(), n, objects.begin());
    std::copy_n(trailFlags_.begin(), n, flags.begin());
    ReleaseReservations();
    for (uint32_t attempt = 1; attempt < kShipHeadTries && at < 0; ++attempt) {
        // One tile back: each of the first positions takes the next one's.
        for (uint32_t i = 0; i + 1 < n; ++i) {
            trail_[i] = trail_[i + 1];
            trailObjects_[i] = trailObjects_[i + 1];
            trailFlags_[i] = trailFlags_[i + 1];
        }
        at = placeOf();
    }
    if (at < 0) {
        std::copy_n(points.begin(), n, trail_.begin());
        std::copy_n(objects.begin(), n, trailObjects_.begin());
        std::copy_n(flags.begin(), n, trailFlags_.begin());
    }
    SetPosition(trail_[0].x, trail_[0].y);
    ClaimLanes();
    return at;
}
