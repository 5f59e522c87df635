#include "vehicles/vehicle_trail.h"

#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "transport/route_search.h"
#include "transport/signals.h"
#include "transport/station.h"
#include "vehicles/schedule.h"
#include "vehicles/train_platform.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_motion.h"
#include "world/bridge_span.h"
#include "world/cell_rows.h"
#include "world/directions.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <algorithm>
#include <bit>

namespace {

// The heading with which trail tile i was entered, from the tile behind
// it; the stored heading where the two are the same tile.
uint32_t EntryHeading(const TrailRing<TrailPoint>& trail, uint32_t i, uint32_t stored) {
    if (i + 1 < trail.size()) {
        const uint32_t d = DirectionBetween(trail[i + 1].x, trail[i + 1].y, trail[i].x, trail[i].y);
        if (d)
            return d;
    }
    return stored;
}

// Whether trail tile i repeats a tile before it.
bool SeenBefore(const TrailRing<TrailPoint>& trail, uint32_t i) {
    for (uint32_t k = 0; k < i; ++k)
        if (trail[k].x == trail[i].x && trail[k].y == trail[i].y)
            return true;
    return false;
}

// The state byte that notes a platform block the train holds at its stop.

// The state words of the signal a train waits before: the signal's id (0
// for none), the direction index and the game time the wait began.

// The direction opposite to a mask of one direction bit; 0 for any other.
uint32_t OppositeMask(uint32_t mask) {
    const uint32_t side = StraightDirectionFromMask(mask);
    return side > 3 ? 0 : kDirections[side].oppositeMask;
}

// Whether the tile lies on the map and carries no bridge or tunnel, as
// most tiles do: a way onto it from the ground stays on the ground.
bool IsPlainGround(const MapRouteLayers& map, int32_t x, int32_t y) {
    // The cell and its row are found once for both of its object slots.
    const WorldCell* cell = x >= 0 && y >= 0 ? map.Grid().FindCell(uint32_t(x), uint32_t(y)) : nullptr;
    if (!cell)
        return false;
    const std::array<uint32_t, 2> objects = GetSlotObjects(map.Grid().Rows(), *cell);
    return objects[0] == 0 && objects[1] == 0;
}

} // namespace

const BridgeSpan* WaySpanAt(uint32_t layer, int32_t x, int32_t y) {
    const MapRouteLayers& map = GetWorldMap();
    if (x < 0 || y < 0 || !map.Grid().InMap(uint32_t(x), uint32_t(y)))
        return nullptr;
    const auto spanIn = [&](uint32_t slot) -> const BridgeSpan* {
        const uint32_t id = slot == 1 ? map.GetLayer1Object(uint32_t(x), uint32_t(y))
                                      : map.GetLayer2Object(uint32_t(x), uint32_t(y));
        return id ? dynamic_cast<const BridgeSpan*>(MapObjectFromId(id)) : nullptr;
    };
    const auto carries = [layer](const BridgeSpan* span) {
        const RouteBuilderRow* row = RouteBuilderTable::Find(span->GetRouteType());
        return row && uint32_t(row->RouteType) == layer;
    };
    const BridgeSpan* own = spanIn(layer);
    // A piece of an unknown route type stays with its slot's way.
    if (own && (carries(own) || !RouteBuilderTable::Find(own->GetRouteType())))
        return own;
    const BridgeSpan* other = spanIn(layer == 1 ? 2 : 1);
    return other && carries(other) ? other : nullptr;
}

uint32_t Vehicle::GetOccupiedLength() const {
    return std::clamp<uint32_t>(block_.trailLength, 1, kTrail);
}

void Vehicle::SetOccupiedLength(uint32_t tiles) {
    const uint32_t before = GetCoveredLength();
    // The trail holds 128 tiles; a longer train is cut to it.
    block_.trailLength = uint8_t(std::clamp<uint32_t>(tiles, 1, std::min<uint32_t>(kTrail, 255)));
    // A shorter train gives up the lanes of the tiles it no longer covers,
    // as if it had never held them: the lanes a loaded game rebuilds are
    // those of the tiles covered.
    const uint32_t after = GetCoveredLength();
    const uint32_t mode = uint32_t(GetConnectionType());
    for (uint32_t i = after; i < before; ++i) {
        const uint32_t level = GetLaneLevel(i);
        bool stillCovered = false;
        for (uint32_t k = 0; k < after && !stillCovered; ++k)
            stillCovered =
                trail_[k].x == trail_[i].x && trail_[k].y == trail_[i].y && GetLaneLevel(k) == level;
        if (!stillCovered)
            ReleaseLanesOf(GetWorld(), mode, trail_[i].x, trail_[i].y, level, id_);
    }
}

bool Vehicle::HoldsLanes() const {
    const int32_t state = GetState();
    return state > kStateWaitsPlacing && state != kStateReadyToBeRemoved && GetConnectionType() != kModeAir;
}

uint32_t Vehicle::GetCoveredLength() const {
    const uint32_t length = std::min<uint32_t>(GetOccupiedLength(), uint32_t(trail_.size()));
    if (GetConnectionType() != kModeTrack)
        return length;
    // A train keeps the tiles behind it for the safety distance.
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    const int64_t safety = constants ? std::max<int32_t>(constants->SafetyDistanceBetweenTrains, 0) : 0;
    return uint32_t(std::min<int64_t>(int64_t(length) + safety, int64_t(trail_.size())));
}

uint32_t Vehicle::GetLaneLevel(uint32_t i) const {
    const uint32_t level = i < trailFlags_.size() ? trailFlags_[i] : 0;
    if (GetConnectionType() != kModeRoad || i >= trail_.size())
        return level;
    return RoadLaneLevel(trail_[i].x, trail_[i].y, level, EntryHeading(trail_, i, block_.heading));
}

bool Vehicle::LaneSeenBefore(uint32_t i) const {
    for (uint32_t k = 0; k < i; ++k)
        if (trail_[k].x == trail_[i].x && trail_[k].y == trail_[i].y && GetLaneLevel(k) == GetLaneLevel(i))
            return true;
    return false;
}

uint8_t Vehicle::LevelAfterStep(uint8_t level, int32_t fromX, int32_t fromY, int32_t x, int32_t y,
                                uint32_t heading) const {
    const MapRouteLayers& map = GetWorld().Map();
    if (x < 0 || y < 0 || !map.Grid().InMap(uint32_t(x), uint32_t(y)))
        return level;
    if (level == 0 && IsPlainGround(map, x, y))
        return 0;
    uint8_t next = NextTileLevel(level, fromX, fromY, x, y);
    switch (GetConnectionType()) {
    case kModeTrack:
        next = TrackTunnelLevel(next, x, y, heading);
        return next == 1 ? 1 : 0;
    case kModeRoad: {
        next = RoadTunnelLevel(next, x, y, heading);
        // Across a road tunnel the road runs above it, as track does across
        // a track tunnel.
        const BridgeSpan* span = WaySpanAt(2, x, y);
        if (span && span->IsTunnel() && (span->GetOrientation() & heading) == 0)
            return 0;
        return next == 2 ? 2 : 0;
    }
    default:
        return 0;
    }
}

void Vehicle::ClaimLanes() {
    ForgetSavedLanes();
    if (!HoldsLanes())
        return;
    const uint32_t mode = uint32_t(GetConnectionType());
    const uint32_t length = GetCoveredLength();
    for (uint32_t i = 0; i < length; ++i) {
        if (LaneSeenBefore(i))
            continue;
        const uint32_t level = GetLaneLevel(i);
        const uint32_t lane = LaneForHeading(mode, EntryHeading(trail_, i, block_.heading));
        ClaimLaneIfFree(GetWorld(), mode, trail_[i].x, trail_[i].y, lane, level, id_);
    }
}

void Vehicle::ForgetSavedLanes() {
    if (!haveSavedLanes_)
        return;
    haveSavedLanes_ = false;
    savedLanes_.clear();
}

// Kept until the vehicle's lanes change, so that a grid made anew more than
// once before then gives the same lanes each time.
void Vehicle::RestoreLanes() {
    if (!haveSavedLanes_) {
        ClaimLanes();
        return;
    }
    if (!HoldsLanes())
        return;
    const uint32_t mode = uint32_t(GetConnectionType());
    const uint32_t length = std::min<uint32_t>(GetCoveredLength(), uint32_t(savedLanes_.size()));
    for (uint32_t i = 0; i < length; ++i)
        for (uint32_t lane = 0; lane < 2; ++lane) {
            if ((savedLanes_[i] & (1u << lane)) == 0)
                continue;
            ClaimLaneIfFree(GetWorld(), mode, trail_[i].x, trail_[i].y, lane, GetLaneLevel(i), id_);
        }
}

bool Vehicle::HeldLanesDiffer(std::vector<uint8_t>& held) const {
    held.clear();
    // Not built yet since a load: they will be what the load gives, which
    // this looks at without building them (saving changes nothing).
    if (!LanesKept(GetWorld())) {
        if (haveSavedLanes_)
            held = savedLanes_;
        return haveSavedLanes_;
    }
    if (!HoldsLanes())
        return false;
    const uint32_t mode = uint32_t(GetConnectionType());
    const uint32_t length = GetCoveredLength();
    held.assign(length, 0);
    bool differ = false;
    for (uint32_t i = 0; i < length; ++i) {
        if (LaneSeenBefore(i))
            continue;
        const uint32_t level = GetLaneLevel(i);
        for (uint32_t lane = 0; lane < 2; ++lane)
            if (PeekLaneHolder(GetWorld(), mode, trail_[i].x, trail_[i].y, lane, level) == id_)
                held[i] = uint8_t(held[i] | (1u << lane));
        const uint32_t claimed = 1u << LaneForHeading(mode, EntryHeading(trail_, i, block_.heading));
        differ = differ || held[i] != claimed;
    }
    return differ;
}

void Vehicle::ReleaseLanes() {
    ForgetSavedLanes();
    const uint32_t mode = uint32_t(GetConnectionType());
    const uint32_t length = GetCoveredLength();
    for (uint32_t i = 0; i < length; ++i)
        ReleaseLanesOf(GetWorld(), mode, trail_[i].x, trail_[i].y, GetLaneLevel(i), id_);
}

void Vehicle::MoveHeadTo(int32_t x, int32_t y, uint32_t heading) {
    ForgetSavedLanes();
    ClearSignalWait();
    const uint32_t mode = uint32_t(GetConnectionType());
    const uint32_t length = GetCoveredLength();
    // The tail tile leaves the covered part unless the trail still covers it.
    const TrailPoint tail = trail_[length - 1];
    const uint32_t tailLevel = GetLaneLevel(length - 1);
    // The head's level on the new tile: the one the step into it gives,
    // then the tunnel of its own way as the head runs through it; from the
    // ground onto a plain tile, the ground.
    const bool plain = (trailFlags_.empty() || trailFlags_[0] == 0) && IsPlainGround(GetWorld().Map(), x, y);
    const uint8_t entering = plain ? 0 : GetLevelForNextTile(x, y);
    SetHead(x, y);
    trailFlags_[0] = entering;
    if (!plain) {
        switch (mode) {
        case kModeTrack:
            UpdateTrackTunnelLevel(0, heading, true);
            trailFlags_[0] = trailFlags_[0] == 1 ? 1 : 0;
            break;
        case kModeRoad: {
            UpdateRoadTunnelLevel(0, heading, true);
            // Across a road tunnel the road runs above it.
            const BridgeSpan* span = WaySpanAt(2, x, y);
            if (span && span->IsTunnel() && (span->GetOrientation() & heading) == 0)
                trailFlags_[0] = 0;
            trailFlags_[0] = trailFlags_[0] == 2 ? 2 : 0;
            break;
        }
        default:
            trailFlags_[0] = 0;
            break;
        }
    }
    block_.heading = uint8_t(heading);
    const uint32_t level = plain ? 0 : GetLaneLevel(0);
    if (heading == 1 || heading == 2 || heading == 4 || heading == 8)
        block_.sideHeading = uint8_t(heading);
    bool stillHeld = false;
    for (uint32_t i = 0; i < length && !stillHeld; ++i)
        stillHeld = trail_[i].x == tail.x && trail_[i].y == tail.y && GetLaneLevel(i) == tailLevel;
    if (!stillHeld)
        ReleaseLanesOf(GetWorld(), mode, tail.x, tail.y, tailLevel, id_);
    if (HoldsLanes())
        ClaimLaneIfFree(GetWorld(), mode, x, y, LaneForHeading(mode, heading), level, id_);
}

uint32_t Vehicle::GetHeadingAt(int32_t x, int32_t y) const {
    const uint32_t length = std::min<uint32_t>(GetOccupiedLength(), uint32_t(trail_.size()));
    for (uint32_t i = 0; i < length; ++i)
        if (trail_[i].x == x && trail_[i].y == y)
            return EntryHeading(trail_, i, block_.heading);
    return 0;
}

uint32_t Vehicle::GetExitHeadingAt(int32_t x, int32_t y) const {
    const uint32_t length = std::min<uint32_t>(GetOccupiedLength(), uint32_t(trail_.size()));
    for (uint32_t i = 0; i < length; ++i) {
        if (trail_[i].x != x || trail_[i].y != y)
            continue;
        // Towards the tile ahead of it on the trail; from the head, towards
        // the next tile of the route.
        if (i > 0) {
            const uint32_t d = DirectionBetween(trail_[i].x, trail_[i].y, trail_[i - 1].x, trail_[i - 1].y);
            return d != 0 ? d : EntryHeading(trail_, i, block_.heading);
        }
        RouteCursor cursor;
        if (StartRouteCursor(cursor) && NextRouteTile(cursor) && cursor.heading != 0)
            return cursor.heading;
        return EntryHeading(trail_, 0, block_.heading);
    }
    return 0;
}

bool Vehicle::StartRouteCursor(RouteCursor& cursor) const {
    if (!route_ || route_->Count() == 0)
        return false;
    cursor.x = trail_[0].x;
    cursor.y = trail_[0].y;
    cursor.heading = block_.heading;
    cursor.position = std::min(GetRoutePosition(), route_->Count() - 1);
    cursor.level = GetTrailLevel(0);
    return true;
}

namespace {

// A route cursor's aim: passes the way's points the cursor stands on and
// sets (x, y) to the tile it steps onto next; false at the way's end.
inline bool AimRouteCursor(const WaypointList* route, uint32_t mode, RouteCursor& cursor, int32_t& x,
                           int32_t& y) {
    if (!route)
        return false;
    while (cursor.position < route->Count()) {
        const Waypoint& target = route->Get(cursor.position);
        if (cursor.x == int32_t(target.x) && cursor.y == int32_t(target.y)) {
            ++cursor.position;
            continue;
        }
        x = cursor.x;
        y = cursor.y;
        StepTowards(mode, x, y, int32_t(target.x), int32_t(target.y));
        return true;
    }
    return false;
}

} // namespace

bool Vehicle::NextRouteTile(RouteCursor& cursor) const {
    int32_t x = 0, y = 0;
    if (!AimRouteCursor(route_.get(), uint32_t(GetConnectionType()), cursor, x, y))
        return false;
    cursor.heading = DirectionBetween(cursor.x, cursor.y, x, y);
    cursor.level = LevelAfterStep(uint8_t(cursor.level), cursor.x, cursor.y, x, y, cursor.heading);
    cursor.x = x;
    cursor.y = y;
    return true;
}

bool Vehicle::FirstRouteTileIs(RouteCursor& cursor, int32_t x, int32_t y, uint32_t heading,
                               uint32_t level) const {
    int32_t nx = 0, ny = 0;
    if (!StartRouteCursor(cursor) ||
        !AimRouteCursor(route_.get(), uint32_t(GetConnectionType()), cursor, nx, ny) || nx != x || ny != y ||
        DirectionBetween(cursor.x, cursor.y, nx, ny) != heading)
        return false;
    cursor.heading = heading;
    cursor.level = level;
    cursor.x = x;
    cursor.y = y;
    return true;
}

Station* Vehicle::GetStationUnderVehicle() const {
    if (GetState() <= kStateWaitsPlacing)
        return nullptr;
    const uint32_t length = std::min<uint32_t>(GetOccupiedLength(), uint32_t(trail_.size()));
    for (uint32_t i = 0; i < length; ++i)
        if (Station* station = StationAtTile(trail_[i].x, trail_[i].y))
            return station;
    return nullptr;
}

void Vehicle::LeaveDepartedStation(std::optional<const Station*> atHead) {
    if (!schedule_ || GetCurrentStop() >= schedule_->GetStopCount())
        return;
    // Only a station that still lists the vehicle has a slot to give up:
    // asked first, it spares the look at the head's tile on the way.
    Station* station = schedule_->GetStopStation(GetCurrentStop());
    if (station && station->HasVehicle(id_) &&
        (atHead ? *atHead : StationAtTile(trail_[0].x, trail_[0].y)) != station)
        ReleaseDepartedSlot(*station);
}

void Vehicle::ReleaseDepartedSlot(Station& station) {
    if (!station.HasVehicle(id_))
        return;
    // The head has left the stop's ground: its slot there is free again.
    const uint32_t slot = GetReservedSlot();
    if (slot >= 1 && slot <= 31)
        station.SetLoadAreaReserved(slot, false);
    if (slot != 0 && station.GetBusySlot() == slot)
        station.SetBusySlot(0);
    station.EraseKey(id_);
    block_.reservedSlot = 0;
}

void Vehicle::LeaveSignalBlockBehind(Signal* passed, uint32_t heading) {
    if (GetConnectionType() != kModeTrack)
        return;
    // Standing at its stop, the train also holds the platform's block.
    if (StandsAtCurrentStop())
        HoldPlatformBlock(false);
    const MapRouteLayers& map = GetWorld().Map();
    // Looking back from the signal being passed, its block is the one left.
    const uint32_t back = passed ? OppositeMask(heading) : 0;
    const SignalLink leaving{passed ? passed->id : 0, uint32_t(std::countr_zero(back | 16u))};
    const SignalLink entered{passed ? passed->id : 0, uint32_t(std::countr_zero(heading | 16u))};
    // The signal last passed when it does not bound the block left.
    SignalLink earlier;
    // The signal last passed holds the train's block: the first one on
    // the trail from the head back. A train that came into the block without
    // passing one (from a platform or a depot, or found there when the
    // blocks were recomputed) has none that bounds it: the block is then
    // given up through the signal being passed.
    for (uint32_t i = 0; i < trail_.size(); ++i) {
        const TrailPoint& p = trail_[i];
        // Signals stand on the ground, not in a tunnel below it.
        if (p.x < 0 || p.y < 0 || uint32_t(p.x) >= map.Grid().GetWidth() ||
            uint32_t(p.y) >= map.Grid().GetHeight() || GetTrailLevel(i) != 0)
            continue;
        Signal* signal = GetSignal(map.GetRouteSignal(uint32_t(p.x), uint32_t(p.y)));
        if (!signal || signal->preview)
            continue;
        const uint32_t entry = EntryHeading(trail_, i, block_.heading);
        if (!std::has_single_bit(entry) || entry > 8)
            break;
        const auto& bounding = signal->directions[std::countr_zero(entry)].bounding;
        const SignalLink held{signal->id, uint32_t(std::countr_zero(entry))};
        if (!passed || std::find(bounding.begin(), bounding.end(), leaving) != bounding.end()) {
            signal->Release(entry);
            // Where blocks overlap at a switch, the train may have been
            // counted in, or have gone on into, a block that no signal it
            // passes bounds.
            GiveUpVacatedBlocks(id_, held, {}, entered);
            return;
        }
        earlier = held;
        break;
    }
    if (passed && back != 0) {
        passed->Release(back);
        GiveUpVacatedBlocks(id_, leaving, earlier, entered);
    }
}

void Vehicle::NoteSignalWait(uint32_t signal, uint32_t direction) {
    if (signal == 0 || (block_.waitSignal == signal && block_.waitDirection == direction))
        return;
    block_.waitSignal = signal;
    block_.waitDirection = direction;
    block_.waitSince = CurrentGameTimeMs();
}

bool Vehicle::GetSignalWait(uint32_t& signal, uint32_t& direction, uint32_t& since) const {
    signal = block_.waitSignal;
    direction = block_.waitDirection;
    since = block_.waitSince;
    return signal != 0;
}

void Vehicle::ClearSignalWait() {
    block_.waitSignal = 0;
    block_.waitDirection = 0;
    block_.waitSince = 0;
}

void Vehicle::ReleaseSignalBlocks() {
    if (GetConnectionType() != kModeTrack)
        return;
    // Trains reserve the signal they pass whatever the signal option says:
    // without it, the block the train is in is still given up, so that it
    // is not held for good: the one it passed a signal into, and those it
    // was counted in or set down in where it stands.
    if (GetWorld().uiState.TrainConflicts == 0 || trail_.empty()) {
        LeaveSignalBlockBehind();
        if (!trail_.empty() && trail_[0].x >= 0 && trail_[0].y >= 0 && GetLaneLevel(0) == 0)
            GiveUpBlocksAround(uint32_t(trail_[0].x), uint32_t(trail_[0].y), id_);
        return;
    }
    // Standing at its stop, the train also holds the platform's block.
    const bool heldPlatform = StandsAtCurrentStop() && block_.platformBlockHeld != 0;
    if (StandsAtCurrentStop())
        HoldPlatformBlock(false);
    const MapRouteLayers& map = GetWorld().Map();
    auto signalAt = [&map](int32_t x, int32_t y) -> Signal* {
        if (x < 0 || y < 0 || !map.Grid().InMap(uint32_t(x), uint32_t(y)))
            return nullptr;
        Signal* signal = GetSignal(map.GetRouteSignal(uint32_t(x), uint32_t(y)));
        return signal && !signal->preview ? signal : nullptr;
    };
    // The trail and the safety distance kept behind the train.
    const uint32_t length = GetOccupiedLength();
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    const int64_t safety = constants ? std::max<int32_t>(constants->SafetyDistanceBetweenTrains, 0) : 0;
    const uint32_t covered = uint32_t(std::min<int64_t>(int64_t(length) + safety, int64_t(trail_.size())));
    uint32_t released = 0;
    for (uint32_t i = 0; i < covered; ++i) {
        // A tile the trail passed twice is handled once.
        if (SeenBefore(trail_, i) || GetTrailLevel(i) != 0)
            continue;
        Signal* signal = signalAt(trail_[i].x, trail_[i].y);
        if (!signal)
            continue;
        const uint32_t d = i + 1 < trail_.size()
                               ? DirectionBetween(trail_[i + 1].x, trail_[i + 1].y, trail_[i].x, trail_[i].y)
                               : 0;
        signal->Release(OppositeMask(d));
        signal->Release(d);
        ++released;
    }
    // The blocks ahead on the route that the train reserved.
    RouteCursor cursor;
    if (route_ && GetRoutePosition() < route_->Count() && StartRouteCursor(cursor)) {
        const uint32_t headLevel = GetTrailLevel(0);
        uint32_t level = headLevel;
        bool met = false;
        for (uint32_t k = 1; NextRouteTile(cursor); ++k) {
            const int32_t x = cursor.x, y = cursor.y;
            const uint32_t entry = cursor.heading;
            if (x < 0 || y < 0 || !map.Grid().InMap(uint32_t(x), uint32_t(y)))
                break;
            if (k == 1)
                level = GetLevelForNextTile(x, y);
            const BridgeSpan* road = WaySpanAt(2, x, y);
            const BridgeSpan* span = road ? road : WaySpanAt(1, x, y);
            if (span && (k > 1 || headLevel != 0)) {
                // Through a tunnel's mouth the walk goes under or comes up.
                if ((span->GetOrientation() & entry) != 0 && span->IsTunnelEntranceAt(x, y))
                    level = level != 0 ? 0 : road ? 2 : 1;
                continue;
            }
            Signal* signal = level == 0 ? signalAt(x, y) : nullptr;
            if (!signal)
                continue;
            const uint32_t back = OppositeMask(entry);
            if (signal->kind == 1) {
                if (!met && released == 0)
                    signal->Release(back);
                met = true;
            } else if (signal->kind == 0) {
                if (!met && released == 0)
                    signal->Release(back);
                else if (met)
                    signal->LeaveBlock(back);
                break;
            }
        }
    }
    // Inside a station, the first signal ahead of the head on the platform.
    if (trail_.size() > 1 && StationAtTile(trail_[0].x, trail_[0].y)) {
        const uint32_t d = DirectionBetween(trail_[1].x, trail_[1].y, trail_[0].x, trail_[0].y);
        const uint32_t side = StraightDirectionFromMask(d);
        if (side > 3)
            return;
        const int32_t dx = kDirections[side].dx, dy = kDirections[side].dy;
        for (int32_t x = trail_[0].x, y = trail_[0].y;
             x >= 0 && y >= 0 && map.Grid().InMap(uint32_t(x), uint32_t(y)) && StationAtTile(x, y);
             x += dx, y += dy) {
            Signal* signal = signalAt(x, y);
            if (!signal)
                continue;
            // The platform block given up above is not given up twice.
            const bool platformSignal =
                heldPlatform && d == block_.heading && x == trail_[0].x + dx && y == trail_[0].y + dy;
            if (!platformSignal)
                signal->Release(kDirections[side].oppositeMask);
            break;
        }
    }
}

void HoldSignalAhead(int32_t x, int32_t y, uint32_t heading) {
    const uint32_t side = StraightDirectionFromMask(heading);
    if (GetUiState().TrainConflicts != 1 || side > 3)
        return;
    const MapRouteLayers& map = GetWorldMap();
    const int32_t fx = x + kDirections[side].dx, fy = y + kDirections[side].dy;
    if (fx < 0 || fy < 0 || !map.Grid().InMap(uint32_t(fx), uint32_t(fy)))
        return;
    if (Signal* signal = GetSignal(map.GetRouteSignal(uint32_t(fx), uint32_t(fy)));
        signal && !signal->preview)
        signal->Reserve(kDirections[side].oppositeMask);
}

bool Vehicle::PlaceOnTrack(int32_t x, int32_t y, uint32_t heading, const TilePredicate& predicate) {
    const uint32_t side = StraightDirectionFromMask(heading);
    if (side > 3 || trail_.size() < kTrail)
        return false;
    const int32_t dx = kDirections[side].dx, dy = kDirections[side].dy;
    const uint32_t mode = uint32_t(GetConnectionType());
    const MapGrid& map = GetWorld().Map();
    auto fits = [&](int32_t tx, int32_t ty) {
        return tx >= 0 && ty >= 0 && map.InMap(uint32_t(tx), uint32_t(ty)) &&
               TilePassableForMode(uint32_t(tx), uint32_t(ty), mode, 15, 0) != 0 &&
               (!predicate || predicate(tx, ty));
    };
    // The head moves forward until the whole length behind it is way; on
    // the way it passes the waypoint it heads for.
    const uint32_t length = GetOccupiedLength();
    const uint32_t oldPosition = GetRoutePosition();
    uint32_t position = oldPosition;
    bool found = false;
    for (uint32_t attempt = 0; attempt <= length && !found; ++attempt) {
        found = true;
        for (uint32_t i = 0; i < length && found; ++i)
            found = fits(x - dx * int32_t(i), y - dy * int32_t(i));
        if (found)
            break;
        x += dx;
        y += dy;
        if (route_ && position < route_->Count() && route_->Get(position).x == uint32_t(x) &&
            route_->Get(position).y == uint32_t(y))
            ++position;
    }
    if (!found) {
        SetRoutePosition(oldPosition);
        return false;
    }
    SetRoutePosition(position);
    block_.heading = uint8_t(heading);
    block_.placedHeading = uint8_t(heading);
    // Road vehicles, ships and aircraft keep the tile behind them as well.
    const uint32_t n = std::min<uint32_t>(mode == kModeTrack ? length : length + 1, kTrail);
    for (uint32_t i = 0; i < kTrail; ++i) {
        const int32_t tx = x - dx * int32_t(i), ty = y - dy * int32_t(i);
        trail_[i] = i == 0 ? TrailPoint{x, y} : i < n && fits(tx, ty) ? TrailPoint{tx, ty} : trail_[i - 1];
        trailObjects_[i] = 0;
    }
    // The levels from the tail forward, as the steps give them: the tail
    // as if entered from the ground behind it.
    uint8_t level = 0;
    for (uint32_t i = kTrail; i-- > 0;) {
        const TrailPoint at = trail_[i];
        if (i + 1 == kTrail)
            level = LevelAfterStep(0, at.x - dx, at.y - dy, at.x, at.y, heading);
        else if (at.x != trail_[i + 1].x || at.y != trail_[i + 1].y)
            level = LevelAfterStep(level, trail_[i + 1].x, trail_[i + 1].y, at.x, at.y, heading);
        trailFlags_[i] = level;
    }
    SetPosition(x, y);
    // A ship without cars sets off along the direction of its middle.
    if (IsShipWithoutCars())
        SetSideHeading(GetMiddleHeading());
    if (mode == kModeTrack) {
        SetOccupiedLength(GetTrainTiles());
        // The cars run with the train, spread along its trail.
        for (MotionRecord& car : motion_)
            car.mode = kCarFollowsTrail;
        SpreadCarsOnTrail();
        HoldSignalAhead(x, y, kDirections[side].mask);
    }
    ClaimLanes();
    return true;
}
