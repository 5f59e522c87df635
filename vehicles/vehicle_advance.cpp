#include "vehicles/vehicle_advance.h"

#include "data/generated/vehicle_tables.h"
#include "transport/route_planner.h"
#include "transport/route_search.h"
#include "transport/signals.h"
#include "transport/special_track.h"
#include "transport/station.h"
#include "vehicles/mover_steps.h"
#include "vehicles/moving_regions.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_motion.h"
#include "vehicles/vehicle_trail.h"
#include "world/directions.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace {

// Load areas with a reservation bit.
constexpr uint32_t kVehicleAdvanceMaxReservedArea = 31;

// The headings along a platform of a station turned by the rotation bit:
// the bit itself and the opposite one.
uint32_t PlatformAxisMask(uint32_t rotation) {
    return (rotation | (rotation >> 2) | (rotation << 2)) & 15;
}

bool AdvanceOnMap(World& world, int32_t x, int32_t y) {
    const MapGrid& map = world.Map();
    return x >= 0 && y >= 0 && uint32_t(x) < map.GetWidth() && uint32_t(y) < map.GetHeight();
}

// Whether the crossing at (x, y) is closed to road traffic now.
bool CrossingClosed(World& world, int32_t x, int32_t y) {
    uint32_t until = 0;
    return world.Map().LookupCrossing(uint32_t(x), uint32_t(y), until) &&
           int32_t(until - CurrentGameTimeMs()) >= 0;
}

// The first moving object other than the vehicle that holds a lane on a
// tile of the station's load area n, 0 for none: a train standing there
// though the area has no reservation bit (numbers above 31 have none).
ObjectHandle LoadAreaHolder(World& world, const Station& station, uint32_t n, uint32_t mode,
                            ObjectHandle self) {
    LayoutRect rect;
    if (!station.GetLoadAreaRect(n, rect))
        return 0;
    for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
        for (int32_t x = rect.x; x < rect.x + rect.w; ++x) {
            if (!AdvanceOnMap(world, x, y))
                continue;
            for (const ObjectHandle holder : GetLaneHolders(world, mode, x, y))
                if (holder != 0 && holder != self && GetMovingObject(holder))
                    return holder;
        }
    return 0;
}

// The special-track piece the vehicle's trail holds at the tile, 0 for none.
uint32_t TrailObjectAt(const Vehicle& v, int32_t x, int32_t y) {
    const auto& trail = v.Trail();
    const auto& objects = v.TrailObjects();
    // The look-up answers 1 for a tile off the trail: that tile holds none.
    const size_t i = size_t(v.FindTrailIndex(x, y, 0));
    if (i >= trail.size() || i >= objects.size() || i >= v.GetOccupiedLength() || trail[i].x != x ||
        trail[i].y != y)
        return 0;
    return objects[i];
}

// The trail index of a tile at a level among those whose lanes the train
// holds (its occupied tiles and the safety distance behind them); -1 for
// none.
int32_t CoveredIndexAt(const Vehicle& v, int32_t x, int32_t y, uint32_t level) {
    const auto& trail = v.Trail();
    const auto& levels = v.TrailFlags();
    const uint32_t covered = std::min<uint32_t>(v.GetCoveredLength(), uint32_t(trail.size()));
    for (uint32_t i = 0; i < covered; ++i)
        if (trail[i].x == x && trail[i].y == y && i < levels.size() && levels[i] == level)
            return int32_t(i);
    return -1;
}

// Whether another train on (x, y) keeps the train from moving there with
// `heading`, `current` being the train's heading before that step. With no
// special-track piece under the head it always does, as it does where the
// other holds no piece on the tile (with its occupied tiles or the safety
// distance behind them). Else only when the other holds the head's piece
// there and that is no switch, or a switch the other runs over that tile
// the way the train runs: entered with `current` or with `heading`.
bool RailConflictBlocks(const Vehicle& train, const Vehicle& other, int32_t x, int32_t y, uint32_t level,
                        uint32_t heading, uint32_t current) {
    const uint32_t own = train.TrailObjects().empty() ? 0 : train.TrailObjects()[0];
    if (own == 0)
        return true;
    const int32_t at = CoveredIndexAt(other, x, y, level);
    const uint32_t theirs =
        at >= 0 && size_t(at) < other.TrailObjects().size() ? other.TrailObjects()[size_t(at)] : 0;
    if (theirs == 0)
        return true;
    if (theirs != own)
        return false;
    const auto* piece = dynamic_cast<const SpecialTrack*>(BuildingFromId(own));
    if (!piece || !piece->IsSwitch())
        return true;
    const auto& trail = other.Trail();
    const uint32_t i = uint32_t(at);
    uint32_t theirHeading =
        i + 1 < trail.size() ? DirectionBetween(trail[i + 1].x, trail[i + 1].y, trail[i].x, trail[i].y) : 0;
    if (theirHeading == 0)
        theirHeading = other.GetHeading();
    return theirHeading == current || theirHeading == heading;
}

// Whether another train that the look-ahead meets on the train's way keeps
// it back: judged on the first tile of the way that the other covers,
// which may lie past the next one. Met nowhere on the way, it does.
bool RailConflictAhead(const Vehicle& train, const Vehicle& other) {
    constexpr uint32_t kTilesLooked = 64;
    RouteCursor cursor;
    if (!train.StartRouteCursor(cursor))
        return true;
    uint32_t before = train.GetHeading();
    for (uint32_t k = 0; k < kTilesLooked && train.NextRouteTile(cursor); ++k) {
        if (CoveredIndexAt(other, cursor.x, cursor.y, cursor.level) >= 0)
            return RailConflictBlocks(train, other, cursor.x, cursor.y, cursor.level, cursor.heading, before);
        before = cursor.heading;
    }
    return true;
}

// The other rail vehicle a handle names, null for none or anything else.
const Vehicle* OtherRailVehicle(ObjectHandle id, ObjectHandle self) {
    MovingObject* object = id != 0 && id != self ? GetMovingObject(id) : nullptr;
    if (!object || object->GetMovingKind() != kMovingKindVehicle)
        return nullptr;
    const auto* vehicle = static_cast<const Vehicle*>(object);
    return vehicle->GetConnectionType() == kModeTrack ? vehicle : nullptr;
}

// The train standing waiting to pass `signal` with direction index d into
// its block, noted there since `since`: its head on the tile before the
// signal, stopped, and its way going on over the signal that way. Null for
// none. The head is looked for by where the trains stand, not by the lanes:
// one that another passes on its tile may hold none there.
const Vehicle* WaiterBefore(World& world, const Signal& signal, uint32_t d, ObjectHandle self,
                            uint32_t& since) {
    const int32_t x = int32_t(signal.x) - kDirections[d].dx, y = int32_t(signal.y) - kDirections[d].dy;
    if (!AdvanceOnMap(world, x, y))
        return nullptr;
    for (const MovingRegionEntry& entry : CurrentMovingRegions(world).SlotsNearTile(x, y)) {
        if (entry.x != x || entry.y != y)
            continue;
        MovingObject* object = MovingObjectAtSlot(entry.slot);
        const Vehicle* other = object ? OtherRailVehicle(object->GetId(), self) : nullptr;
        uint32_t id = 0, direction = 0;
        if (!other || !other->GetSignalWait(id, direction, since) || id != signal.id || direction != d ||
            (other->GetState() != kStateBlockedOnTrack && other->GetState() != kStateWaitsPassing) ||
            other->Trail().empty() || other->Trail()[0].x != x || other->Trail()[0].y != y)
            continue;
        RouteCursor cursor;
        if (other->StartRouteCursor(cursor) && other->NextRouteTile(cursor) && cursor.level == 0 &&
            cursor.x == int32_t(signal.x) && cursor.y == int32_t(signal.y) &&
            cursor.heading == DirectionMask(d))
            return other;
    }
    return nullptr;
}

// The train that has waited longest, and longer than `train`, before a
// signal into the block the train enters at `link` or into one that is
// held with it: the block's own entries and those of the blocks sharing
// its track at a switch. With `free`, only one whose own signal would let
// it in now, and that is not held back by the train itself. Of two that
// began to wait at the same time, the one with the lower id goes first.
// Null for none: the train goes.
const Vehicle* LongerWaiterFor(World& world, const Vehicle& train, SignalLink link, bool free) {
    const uint32_t now = CurrentGameTimeMs();
    uint32_t id = 0, direction = 0, since = 0;
    // A train arriving at the signal has waited for nothing yet.
    const uint32_t waited =
        train.GetSignalWait(id, direction, since) && id == link.id && direction == link.direction
            ? now - since
            : 0;
    const Vehicle* first = nullptr;
    uint32_t longest = 0;
    auto consider = [&](SignalLink entry) {
        const Signal* signal = GetSignal(entry.id);
        if (!signal || signal->preview || entry.direction > 3)
            return;
        uint32_t began = 0;
        const Vehicle* other = WaiterBefore(world, *signal, entry.direction, train.GetId(), began);
        if (!other || (free && (!signal->CanReserve(DirectionMask(entry.direction)) ||
                                other->GetBlockerId() == train.GetId())))
            return;
        const uint32_t age = now - began;
        if (age < waited || (age == waited && other->GetId() > train.GetId()))
            return;
        if (!first || age > longest || (age == longest && other->GetId() < first->GetId())) {
            first = other;
            longest = age;
        }
    };
    const Signal* signal = GetSignal(link.id);
    if (!signal || link.direction > 3)
        return nullptr;
    const Signal::Direction& block = signal->directions[link.direction];
    consider(link);
    for (const SignalLink& end : block.bounding)
        consider(end);
    for (const SignalLink& shared : block.overlapping) {
        consider(shared);
        if (const Signal* other = GetSignal(shared.id); other && shared.direction < 4)
            for (const SignalLink& end : other->directions[shared.direction].bounding)
                consider(end);
    }
    return first;
}

// A train coming in along its platform runs on to the platform's far end,
// so that its cars stand on the platform behind it.
void ExtendToPlatformEnd(const Station& station, uint32_t area, WaypointList* route) {
    LayoutRect rect;
    LayoutTile point;
    if (!route || route->Count() < 2 || !station.GetLoadAreaRect(area, rect) ||
        !station.GetLoadPoint(area, point))
        return;
    const Waypoint& last = route->Get(route->Count() - 1);
    const Waypoint& before = route->Get(route->Count() - 2);
    if (int32_t(last.x) != point.x || int32_t(last.y) != point.y)
        return;
    const uint32_t d = DirectionBetween(int32_t(before.x), int32_t(before.y), point.x, point.y);
    int32_t ex = point.x, ey = point.y;
    if (rect.h > rect.w && (d == 1 || d == 4))
        ey = d == 4 ? rect.y + rect.h - 1 : rect.y;
    else if (rect.w > rect.h && (d == 2 || d == 8))
        ex = d == 2 ? rect.x + rect.w - 1 : rect.x;
    if (ex != point.x || ey != point.y)
        route->Add(uint32_t(ex), uint32_t(ey));
}

// Whether the road vehicle `id` queues for a bay of the station: bound
// there, standing (blocked, or waiting while another passes it) and without
// a bay of its own yet, at the head of the queue or behind others in it.
// Such a vehicle waits for the ones leaving the bays and must not keep them
// in.
bool WaitsForBayOf(ObjectHandle id, const Station* station) {
    MovingObject* object = id != 0 && station ? GetMovingObject(id) : nullptr;
    if (!object || object->GetMovingKind() != kMovingKindVehicle)
        return false;
    const auto* other = static_cast<const Vehicle*>(object);
    const VehicleSchedule* schedule = other->GetSchedule();
    const int32_t state = other->GetState();
    return other->GetConnectionType() == kModeRoad &&
           (state == kStateBlockedOnTrack || state == kStateWaitsPassing) && other->GetReservedSlot() == 0 &&
           schedule && schedule->GetStopStation(other->GetNextStop()) == station;
}

// Whether the road vehicle `id` stands waiting to step onto the crossing
// at (x, y), the last of a row another vehicle is about to cross from the
// other side.
bool WaitsToCrossAt(ObjectHandle id, int32_t x, int32_t y) {
    MovingObject* object = GetMovingObject(id);
    if (!object || object->GetMovingKind() != kMovingKindVehicle)
        return false;
    const auto* other = static_cast<const Vehicle*>(object);
    const int32_t state = other->GetState();
    RouteCursor cursor;
    return other->GetConnectionType() == kModeRoad &&
           (state == kStateBlockedOnTrack || state == kStateWaitsPassing) &&
           other->StartRouteCursor(cursor) && other->NextRouteTile(cursor) && cursor.x == x && cursor.y == y;
}

} // namespace

bool PassRailOccupant(Vehicle& train, MovingObject& occupant, int32_t x, int32_t y) {
    if (occupant.GetMovingKind() == kMovingKindCar)
        return true;
    auto* other = occupant.GetMovingKind() == kMovingKindVehicle ? static_cast<Vehicle*>(&occupant) : nullptr;
    if (!other)
        return true;
    const int32_t state = other->GetState();
    if (state == kStateBroken)
        return false;
    if (state == kStatePassing || state == kStateWaitsPassing)
        return true;
    const bool rail = other->GetConnectionType() == kModeTrack;
    if (rail && TrailObjectAt(*other, x, y) != TrailObjectAt(train, x, y))
        return true;
    if (state == kStateMoving)
        other->SetState(kStatePassing);
    else if (state == kStateBlockedOnTrack)
        other->SetState(kStateWaitsPassing);
    if (rail)
        train.SetState(kStatePassing);
    return true;
}

bool Vehicle::WayLeadsOnto(int32_t x, int32_t y, uint32_t heading) const {
    const uint32_t mode = uint32_t(GetConnectionType());
    if (mode != kModeRoad && mode != kModeTrack)
        return true;
    if (!AdvanceOnMap(GetWorld(), x, y))
        return false;
    // A bridge or tunnel carries the way on its span.
    if (WaySpanAt(mode == kModeRoad ? 2 : 1, x, y))
        return true;
    switch (GetWorld().Map().GetCellKind(uint32_t(x), uint32_t(y))) {
    case kCellRoute: {
        // The tile's way must still reach the side the vehicle comes in by.
        const uint32_t entry = ((heading << 2) | (heading >> 2)) & 15;
        return (RouteTileUsable(uint32_t(x), uint32_t(y), mode) & (entry != 0 ? entry : 15)) != 0;
    }
    case kCellFootprint:
        // A station or a special-track piece: its building decides.
        return true;
    default:
        // Bare ground or water.
        return false;
    }
}

bool Vehicle::CanAdvanceTo(int32_t x, int32_t y, uint32_t heading, bool wayChecked, Station** stationAhead,
                           StepAhead* step) {
    SetBlocker(0);
    if (!AdvanceOnMap(GetWorld(), x, y))
        return false;
    switch (GetConnectionType()) {
    case kModeRoad:
        return CanAdvanceRoad(x, y, heading, wayChecked, stationAhead, step);
    case kModeTrack:
        return CanAdvanceRail(x, y, heading, wayChecked);
    case kModeWater:
        return CanAdvanceWater(x, y, heading);
    case kModeAir:
        return CanAdvanceAir(x, y, heading);
    default:
        return true;
    }
}

bool Vehicle::RouteToLoadArea(Station& station, uint32_t area, int32_t x, int32_t y,
                              WayBeforeBooking* before) {
    // Called before each change of the way: a way replaced is handed over,
    // one changed in place is copied.
    auto setAside = [&](bool replaced) {
        if (!before || before->kept)
            return;
        before->kept = true;
        before->way = replaced ? std::move(route_) : std::make_unique<WaypointList>(*route_);
    };
    LayoutTile point;
    if (!station.GetLoadPoint(area, point))
        return false;
    // The layout's way into the area, where it starts on the tile entered
    // or on the next one straight on, and ends in the area.
    WaypointList layout;
    LayoutRect rect;
    if (area >= 1 &&
        AppendLayoutRoute(station.GetKind(), area - 1, station.GetRotation(), station.GetOriginX(),
                          station.GetOriginY(), layout) &&
        layout.Count() > 0 && station.GetLoadAreaRect(area, rect)) {
        const Waypoint& first = layout.Get(0);
        const Waypoint& end = layout.Get(layout.Count() - 1);
        const bool onTile = first.x == uint32_t(x) && first.y == uint32_t(y);
        const int32_t dx = int32_t(first.x) - x, dy = int32_t(first.y) - y;
        const bool straightOn =
            std::abs(dx) + std::abs(dy) == 1 &&
            DirectionBetween(uint32_t(trail_[0].x), uint32_t(trail_[0].y), uint32_t(x), uint32_t(y)) ==
                DirectionBetween(uint32_t(x), uint32_t(y), first.x, first.y);
        if ((onTile || straightOn) && int32_t(end.x) >= rect.x && int32_t(end.x) < rect.x + rect.w &&
            int32_t(end.y) >= rect.y && int32_t(end.y) < rect.y + rect.h) {
            if (GetConnectionType() == kModeTrack || !route_ || route_->Count() == 0) {
                // A train takes it as its whole way, from the tile entered.
                setAside(true);
                route_ = std::make_unique<WaypointList>(10);
                route_->Append(layout);
                SetRoutePosition(onTile && route_->Count() > 1 ? 1 : 0);
            } else {
                setAside(false);
                route_->DropLast(1);
                route_->Append(layout);
                SetRoutePosition(std::min(GetRoutePosition(), route_->Count() - 1));
            }
            return true;
        }
    }
    if (route_ && route_->Count() > 0) {
        const Waypoint& last = route_->Get(route_->Count() - 1);
        if (int32_t(last.x) == point.x && int32_t(last.y) == point.y)
            return true;
    }
    auto route = std::make_unique<WaypointList>(10);
    RouteVehicle asking;
    asking.vehicleType = GetVehicleType();
    asking.nextStop = station.GetId();
    const uint32_t cost = SearchRouteByMode(GetWorld(), uint32_t(GetConnectionType()), uint32_t(trail_[0].x),
                                            uint32_t(trail_[0].y), uint32_t(point.x), uint32_t(point.y),
                                            route.get(), &asking, owner_, 0, nullptr, nullptr);
    if (cost == 0 || route->Count() == 0)
        return false;
    route->RemoveDuplicates();
    setAside(true);
    route_ = std::move(route);
    SetRoutePosition(route_->Count() > 1 ? 1 : 0);
    return true;
}

bool Vehicle::ReserveGoalSlot(Station& station, uint32_t area, int32_t x, int32_t y,
                              WayBeforeBooking* before) {
    if (GetReservedSlot() != 0 && station.HasVehicle(id_))
        return true;
    const uint32_t count = station.LoadAreaCount();
    const bool air = GetConnectionType() == kModeAir;
    auto usable = [&](uint32_t n) {
        return n >= 1 && n <= count && !station.IsLoadAreaReserved(n) &&
               !(air && station.GetBusySlot() == n) &&
               (air || LoadAreaHolder(GetWorld(), station, n, uint32_t(GetConnectionType()), id_) == 0);
    };
    // The stop's own area when it is free, else the first free one that
    // the vehicle can reach. An occupied area is never taken.
    uint32_t chosen = 0;
    if (usable(area) && RouteToLoadArea(station, area, x, y, before))
        chosen = area;
    for (uint32_t n = 1; chosen == 0 && n <= std::min(count, kVehicleAdvanceMaxReservedArea); ++n)
        if (n != area && usable(n) && RouteToLoadArea(station, n, x, y, before))
            chosen = n;
    if (chosen == 0)
        return false;
    // A vehicle whose head steps from its last stop's ground straight onto
    // the goal's still holds its slot there. That slot is given up first:
    // left for later, the release would take the goal's slot for it, and
    // the goal would stay reserved against the vehicle itself.
    if (schedule_ && GetCurrentStop() < schedule_->GetStopCount())
        if (Station* departed = schedule_->GetStopStation(GetCurrentStop()); departed && departed != &station)
            ReleaseDepartedSlot(*departed);
    if (chosen <= kVehicleAdvanceMaxReservedArea)
        station.SetLoadAreaReserved(chosen, true);
    station.AddKey(id_);
    SetReservedSlot(chosen);
    return true;
}

bool Vehicle::CanAdvanceRoad(int32_t x, int32_t y, uint32_t heading, bool wayChecked, Station** stationAhead,
                             StepAhead* step) {
    Station* station = StationAtTile(x, y);
    if (stationAhead)
        *stationAhead = station;
    if (station && station->GetMode() == kModeRoad) {
        // The goal is looked up only here: on the open road no station is
        // entered, and the step spares the look at the stop's station.
        Station* goal = schedule_ ? schedule_->GetStopStation(GetNextStop()) : nullptr;
        const bool atEnd = route_ && GetRoutePosition() < route_->Count() &&
                           route_->Get(GetRoutePosition()).x == uint32_t(x) &&
                           route_->Get(GetRoutePosition()).y == uint32_t(y) &&
                           GetRoutePosition() + 1 >= route_->Count();
        const bool standing = GetStationUnderVehicle() == station;
        if (station != goal && !atEnd) {
            // Passing through a station that is not the goal: the vehicle
            // drives over its bays without taking one, and only when its
            // way through the stop and the tile past it are clear. It must
            // neither run onto a vehicle standing in a bay nor stand in one
            // itself, where it would keep the stop's own vehicles out.
            if (!standing) {
                SetBlocker(WayThroughStopHeldBy(*station));
                return GetBlockerId() == 0;
            }
            SetBlocker(FindVehicleAt(x, y, heading));
            return GetBlockerId() == 0;
        }
        if (!standing) {
            // Arrival: a free bay of the goal first, then a clear way in.
            // Blocked on the way in, the vehicle gives the bay up and keeps
            // its way as it was: it books one afresh when it comes in, and
            // meanwhile the bay is free for another. A bay booked on an
            // earlier step stays, with the way into it that came with it:
            // given up, its way in would be added a second time.
            const uint32_t wanted =
                schedule_ ? std::max<uint32_t>(schedule_->GetStopLoadPoint(GetNextStop()), 1) : 1;
            const bool heldBefore = GetReservedSlot() != 0 && station->HasVehicle(id_);
            WayBeforeBooking wayBefore;
            const uint32_t positionBefore = GetRoutePosition();
            if (!ReserveGoalSlot(*station, wanted, x, y, &wayBefore))
                return false;
            SetBlocker(CheckWayAhead(1));
            if (GetBlockerId() == 0 || heldBefore)
                return GetBlockerId() == 0;
            ReleaseDepartedSlot(*station);
            if (wayBefore.kept)
                route_ = std::move(wayBefore.way);
            SetRoutePosition(positionBefore);
            return false;
        }
        uint32_t n = 0;
        if (station->FindLoadAreaContaining(x, y, n))
            return true;
        SetBlocker(FindVehicleAt(x, y, heading));
        return GetBlockerId() == 0;
    }
    // Road taken up ahead ends the way: the vehicle waits before the gap.
    if (!wayChecked && !WayLeadsOnto(x, y, heading))
        return false;
    const MapRouteLayers& map = GetWorld().Map();
    // Below the ground a road vehicle passes under crossings, and on a
    // bridge's deck over them.
    const uint32_t level = LevelAfterStep(uint8_t(GetTrailLevel(0)), trail_[0].x, trail_[0].y, x, y, heading);
    // The tile's road bridge, read once here for the look ahead as well
    // (RoadLaneLevel's deck, FindVehicleAt's town cars).
    FirstTileAhead tile;
    tile.along = level == 0 || level == kLaneLevelDeck ? RoadBridgeMaskAt(x, y) : 0;
    tile.onGround = level == 0 && !(IsSingleDirection(heading) && (tile.along & heading) != 0);
    tile.crossing = tile.onGround && map.IsTrackRoadCrossing(uint32_t(x), uint32_t(y));
    const bool onGround = tile.onGround;
    if (tile.crossing && !map.IsTrackRoadCrossing(uint32_t(trail_[0].x), uint32_t(trail_[0].y))) {
        // A row of crossings is entered only when all are open and the tile
        // behind them is clear.
        RouteCursor cursor;
        if (StartRouteCursor(cursor) && NextRouteTile(cursor)) {
            for (;;) {
                const int32_t lastX = cursor.x, lastY = cursor.y;
                if (!NextRouteTile(cursor))
                    return false;
                if (!AdvanceOnMap(GetWorld(), cursor.x, cursor.y))
                    break;
                if (!map.IsTrackRoadCrossing(uint32_t(cursor.x), uint32_t(cursor.y))) {
                    // Those queueing there for the bays this vehicle frees
                    // wait for it to get out; one waiting there to come onto
                    // the same crossings from the other side meets it on
                    // their other lane.
                    const ObjectHandle behind =
                        FindVehicleAt(cursor.x, cursor.y, cursor.heading, cursor.level);
                    if (behind != 0 && !PassesQueueFor(behind) && !WaitsToCrossAt(behind, lastX, lastY))
                        return false;
                    break;
                }
                if (CrossingClosed(GetWorld(), cursor.x, cursor.y))
                    return false;
            }
        }
    }
    if (onGround && CrossingClosed(GetWorld(), x, y))
        return false;
    RouteCursor first;
    ObjectHandle blocker = FirstRouteTileIs(first, x, y, heading, level)
                               ? CheckWayAheadFrom(first, tile, 1, step)
                               : CheckWayAhead(1);
    if (blocker == id_)
        blocker = 0;
    // Leaving a stop, a vehicle drives past those queueing for the bays it
    // frees; else each waits for the other.
    if (blocker != 0 && PassesQueueFor(blocker)) {
        if (auto* other = static_cast<Vehicle*>(GetMovingObject(blocker)))
            other->SetState(kStateWaitsPassing);
        SetState(kStatePassing);
        blocker = 0;
    }
    SetBlocker(blocker);
    return blocker == 0;
}

ObjectHandle Vehicle::WayThroughStopHeldBy(const Station& station) {
    RouteCursor cursor;
    if (!StartRouteCursor(cursor))
        return 0;
    constexpr uint32_t kLongestWayThroughStop = 8;
    for (uint32_t k = 0; k < kLongestWayThroughStop && NextRouteTile(cursor); ++k) {
        if (!AdvanceOnMap(GetWorld(), cursor.x, cursor.y))
            return 0;
        if (const ObjectHandle holder = FindVehicleAt(cursor.x, cursor.y, cursor.heading, cursor.level))
            return holder;
        if (StationAtTile(cursor.x, cursor.y) != &station)
            return 0;
    }
    return 0;
}

bool Vehicle::PassesQueueFor(ObjectHandle blocker) const {
    // The station the vehicle stands in, and the stop it has served last:
    // those standing bound for either wait for this vehicle to get by.
    if (WaitsForBayOf(blocker, GetStationUnderVehicle()))
        return true;
    if (!schedule_ || GetCurrentStop() >= schedule_->GetStopCount())
        return false;
    const Station* left = schedule_->GetStopStation(GetCurrentStop());
    if (!left || left == schedule_->GetStopStation(GetNextStop()) || !WaitsForBayOf(blocker, left))
        return false;
    // Only one coming the other way or across is passed, never one ahead
    // going the vehicle's own way.
    const auto* other = static_cast<const Vehicle*>(GetMovingObject(blocker));
    return other->GetHeading() != GetHeading();
}

ObjectHandle Vehicle::CheckRailWayAhead(uint32_t extra) {
    RouteCursor cursor;
    if (ObjectHandle found = 0; !StartWayAhead(cursor, found))
        return found;
    const Station* own = GetStationUnderVehicle();
    WayAheadBudget budget(extra);
    bool stationSeen = false;
    for (uint32_t k = 1;; ++k) {
        const bool onMap = cursor.level == 0 && AdvanceOnMap(GetWorld(), cursor.x, cursor.y);
        const uint32_t x = uint32_t(cursor.x), y = uint32_t(cursor.y);
        // Where tracks cross at right angles (usable every way) no way
        // parts: that is no junction.
        bool junction =
            onMap && GetRouteNodeId(x, y, kModeTrack) != 0 && RouteTileUsable(x, y, kModeTrack) != 15;
        if (Station* station = onMap ? StationAtTile(cursor.x, cursor.y) : nullptr;
            station && station->GetMode() == kModeTrack) {
            // Another station's platform ahead ends the look: the train
            // standing on it holds it (the way onto the station's ground
            // before its platforms is looked past). The station the train
            // stands in counts as a junction, looked past as far as after a
            // crossing.
            if (station != own) {
                if (const uint32_t n = station->FindLoadAreaAtOrEnd(cursor.x, cursor.y); n != 0) {
                    const ObjectHandle holder = station->IsLoadAreaOccupied(n);
                    return holder == id_ ? 0 : holder;
                }
            } else {
                junction = true;
                stationSeen = true;
            }
        }
        ObjectHandle found = 0;
        if (budget.Ends(k, junction, stationSeen,
                        FindVehicleAt(cursor.x, cursor.y, cursor.heading, cursor.level), found))
            return found;
        if (!NextRouteTile(cursor))
            return 0;
    }
}

bool Vehicle::CanAdvanceRail(int32_t x, int32_t y, uint32_t heading, bool wayChecked) {
    // Track taken up ahead of the train ends its way: it waits before the gap.
    if (!wayChecked && !WayLeadsOnto(x, y, heading))
        return false;
    // A train keeps off a way its kind cannot run on (an electric engine
    // off the overhead line, a monorail off its rail): it waits before it.
    if (!CanUseRouteAt(x, y, heading, 1))
        return false;
    // The lanes of the level the train has there: in a tunnel they are
    // apart from those of the track above.
    const uint32_t level = LevelAfterStep(uint8_t(GetTrailLevel(0)), trail_[0].x, trail_[0].y, x, y, heading);
    // Where trains watch for each other, another train on the tile blocks
    // unless the two only share a special-track piece on different paths,
    // or the deadlock resolution's eased steps let the train past it.
    if (GetWorld().uiState.TrainConflicts == 1) {
        for (uint32_t lane = 0; lane < 2; ++lane)
            if (const Vehicle* other =
                    OtherRailVehicle(GetLaneHolder(GetWorld(), kModeTrack, x, y, lane, level), id_);
                other && RailConflictBlocks(*this, *other, x, y, level, heading, GetHeading()) &&
                !EasedPastHolder(*other, x, y, heading)) {
                SetBlocker(other->GetId());
                return false;
            }
        SetBlocker(0);
    }
    Station* station = StationAtTile(x, y);
    Station* goal = schedule_ ? schedule_->GetStopStation(GetNextStop()) : nullptr;
    // A train crossing a platform from its side runs over it as over any
    // track: only one coming along the platform arrives or passes through.
    if (station && station->GetMode() == kModeTrack &&
        (heading & PlatformAxisMask(station->GetRotation())) != 0) {
        const bool standing = GetStationUnderVehicle() == station;
        if (station == goal) {
            if (!(standing && GetReservedSlot() != 0 && station->HasVehicle(id_))) {
                uint32_t n = station->FindLoadAreaAtOrEnd(x, y);
                if (n == 0 && schedule_)
                    n = std::max<uint32_t>(schedule_->GetStopLoadPoint(GetNextStop()), 1);
                if (!ReserveGoalSlot(*station, n, x, y)) {
                    // The train on the platform is what this one waits for,
                    // wherever on it that one stands, so that trains waiting
                    // on each other there are found as a cycle.
                    ObjectHandle blocker = FindVehicleAt(x, y, heading, level);
                    if (blocker == 0)
                        blocker = LoadAreaHolder(GetWorld(), *station, n, kModeTrack, id_);
                    SetBlocker(blocker);
                    return false;
                }
                ExtendToPlatformEnd(*station, GetReservedSlot(), route_.get());
            }
        } else {
            // Passing through: a held platform tile blocks.
            SetBlocker(FindVehicleAt(x, y, heading, level));
            if (GetBlockerId() != 0)
                return false;
        }
    } else {
        // Off the platforms a train holds none: one booked at its goal on a
        // step that did not go through is given up, so that the train books
        // afresh wherever its way now comes in. (The platform it leaves is
        // given up once its head is off that station.)
        if (GetReservedSlot() != 0 && StationAtTile(trail_[0].x, trail_[0].y) == nullptr) {
            Station* left = schedule_ ? schedule_->GetStopStation(GetCurrentStop()) : nullptr;
            Station* booked = goal && goal->HasVehicle(id_)   ? goal
                              : left && left->HasVehicle(id_) ? left
                                                              : nullptr;
            if (booked)
                ReleaseDepartedSlot(*booked);
            else
                block_.reservedSlot = 0;
        }
        // A train ahead blocks, unless the two only share a special-track
        // piece on different paths.
        SetBlocker(CheckRailWayAhead(1));
        if (const Vehicle* other = OtherRailVehicle(GetBlockerId(), id_);
            other && !RailConflictAhead(*this, *other))
            SetBlocker(0);
        if (GetBlockerId() != 0)
            return false;
    }
    // The occupants of the tile, on either lane: each is passed or blocks.
    for (uint32_t lane = 0; lane < 2; ++lane) {
        const ObjectHandle holder = GetLaneHolder(GetWorld(), kModeTrack, x, y, lane, level);
        MovingObject* occupant = holder != 0 && holder != id_ ? GetMovingObject(holder) : nullptr;
        if (occupant && !PassRailOccupant(*this, *occupant, x, y)) {
            SetBlocker(holder);
            return false;
        }
    }
    // The signal on the tile is passed last: its block is reserved only
    // when the train surely moves, and the block behind is then left.
    const MapRouteLayers& map = GetWorld().Map();
    Signal* signal = level == 0 ? GetSignal(map.GetRouteSignal(uint32_t(x), uint32_t(y))) : nullptr;
    if (signal) {
        if (!signal->preview && std::has_single_bit(heading)) {
            // Trains waiting for the block go in turn: one that has waited
            // longer at any of its signals, and could go now, goes first,
            // and this train waits for it. Else the train in the block ahead
            // is what it waits for, so that trains waiting at each other's
            // signals are found as a cycle. The deadlock resolution, once no
            // lane holds anybody back, lets a member by into the held block
            // as well, though not ahead of a train that has waited longer
            // for it (unless that keeps every member back).
            const SignalLink link{signal->id, uint32_t(std::countr_zero(heading))};
            const bool eased = GetDeadlockMode(GetWorld()) == 3;
            if (eased ? DeadlockStepsGiveWay(GetWorld()) : signal->CanReserve(heading))
                if (const Vehicle* first = LongerWaiterFor(GetWorld(), *this, link, !eased)) {
                    NoteSignalWait(link.id, link.direction);
                    SetBlocker(first->GetId());
                    uint32_t waitSignal = 0, waitDirection = 0, waitSince = 0;
                    if (eased && first->GetSignalWait(waitSignal, waitDirection, waitSince))
                        NoteDeadlockGiveWay(GetWorld(), id_, waitSince);
                    return false;
                }
            if (!signal->Reserve(heading)) {
                NoteSignalWait(link.id, link.direction);
                SetBlocker(VehicleInBlock(link, id_));
                if (!eased)
                    return false;
                SetBlocker(0);
            }
            LeaveSignalBlockBehind(signal, heading);
        }
    }
    return true;
}

bool Vehicle::CanAdvanceWater(int32_t x, int32_t y, uint32_t heading) {
    Station* station = StationAtTile(x, y);
    Station* goal = schedule_ ? schedule_->GetStopStation(GetNextStop()) : nullptr;
    if (station && station == goal && GetStationUnderVehicle() != station) {
        // A harbour bay is taken before the ship comes in.
        const uint32_t wanted =
            schedule_ ? std::max<uint32_t>(schedule_->GetStopLoadPoint(GetNextStop()), 1) : 1;
        if (!ReserveGoalSlot(*station, wanted, x, y))
            return false;
    }
    // A ship whose way comes onto this tile this way as far ahead of its
    // head as it is long (less one) keeps this one behind it.
    if (Vehicle* ahead = static_cast<Vehicle*>(GetMovingObject(FindVehicleOnCell(x, y)));
        ahead && ahead->GetConnectionType() == kModeWater) {
        RouteCursor cursor;
        bool reached = ahead->StartRouteCursor(cursor);
        for (uint32_t k = 1; reached && k < ahead->GetOccupiedLength(); ++k)
            reached = ahead->NextRouteTile(cursor);
        if (reached && cursor.x == x && cursor.y == y && cursor.heading == heading) {
            SetBlocker(ahead->GetId());
            return false;
        }
    }
    // Ships on open water pass each other, whichever way each is bound:
    // only a broken ship holds this one back. One already passing or
    // waiting to is passed as it is; any other goes on passing (or waits
    // to, when it stands), and so does this ship.
    const ObjectHandle holder = FindVehicleAt(x, y, heading);
    MovingObject* occupant = holder && holder != id_ ? GetMovingObject(holder) : nullptr;
    auto* other = occupant && occupant->GetMovingKind() == kMovingKindVehicle
                      ? static_cast<Vehicle*>(occupant)
                      : nullptr;
    if (!holder || holder == id_)
        return true;
    if (!other || other->GetConnectionType() != kModeWater || other->GetState() == kStateBroken) {
        SetBlocker(holder);
        return false;
    }
    const int32_t state = other->GetState();
    if (state == kStatePassing || state == kStateWaitsPassing)
        return true;
    other->SetState(state == kStateMoving ? kStatePassing : kStateWaitsPassing);
    SetState(kStatePassing);
    return true;
}

ObjectHandle Vehicle::FindVehicleOnCell(int32_t x, int32_t y) const {
    const uint32_t mode = uint32_t(GetConnectionType());
    for (uint32_t lane = 0; lane < 2; ++lane) {
        const ObjectHandle holder = GetLaneHolder(mode, x, y, lane);
        if (holder == 0 || holder == id_)
            continue;
        const MovingObject* object = GetMovingObject(holder);
        if (!object || object->GetMovingKind() != kMovingKindVehicle)
            return holder;
        // One whose last tile this is leaves it.
        const auto* other = static_cast<const Vehicle*>(object);
        const TrailRing<TrailPoint>& trail = other->Trail();
        const uint32_t length = std::min<uint32_t>(other->GetOccupiedLength(), uint32_t(trail.size()));
        uint32_t i = 0;
        while (i < length && (trail[i].x != x || trail[i].y != y))
            ++i;
        if (length == 0 || i != length - 1)
            return holder;
    }
    return 0;
}

void Vehicle::CloseCrossingsAhead() {
    if (GetConnectionType() != kModeTrack)
        return;
    uint32_t d = block_.wakeTime > block_.previousWake ? block_.wakeTime - block_.previousWake
                                                       : std::max<uint32_t>(block_.timePerTile, 1);
    if (const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0))
        if (constants->MinimumSpeed > 0)
            d = std::min(d, uint32_t(constants->MinimumSpeed));
    MapCrossings& map = GetWorld().Map();
    const uint32_t now = CurrentGameTimeMs();
    // A train in a tunnel closes no crossing above it.
    if (GetTrailLevel(0) == 0)
        map.RegisterCrossing(uint32_t(trail_[0].x), uint32_t(trail_[0].y), now + d);
    RouteCursor cursor;
    if (!StartRouteCursor(cursor))
        return;
    for (uint32_t k = 1; k <= kCrossingSquaresAhead && NextRouteTile(cursor); ++k)
        if (AdvanceOnMap(GetWorld(), cursor.x, cursor.y) && cursor.level == 0)
            map.RegisterCrossing(uint32_t(cursor.x), uint32_t(cursor.y), now + (k + 1) * d);
}
