// Look-ups on the vehicle's trail and on what lies under it: where a tile
// is on the trail, how far the trail runs straight, the heading and route
// value at the middle of a ship, the route entry a trail tile heads for,
// the stop's platform, whether the kind may use a tile's route type,
// whether another object holds a tile of the trail, an aircraft's step
// time in a shared cell, the level of the trail in tunnels, and where a
// train's cars stand on the trail (placed, and scrapped).
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "transport/route_search.h"
#include "vehicles/schedule.h"
#include "vehicles/train_platform.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_breakdown.h"
#include "vehicles/vehicle_motion.h"
#include "vehicles/vehicle_trail.h"
#include "world/bridge_span.h"
#include "world/object_manager.h"
#include "world/special_track.h"
#include "world/world_map.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace {

bool TrailOnMap(int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && GetWorldMap().InMap(uint32_t(x), uint32_t(y));
}

// The bridge or tunnel piece carrying the track (layer 1) or the road
// (layer 2) at the tile.
const BridgeSpan* SpanAt(uint32_t layer, int32_t x, int32_t y) {
    return WaySpanAt(layer, x, y);
}

// The way row whose kinds may run over a span: a bridge's rows name no
// kind of their own and carry their ramp's way, as the route search reads
// them; a tunnel's row is its own.
uint32_t SpanWayRow(const BridgeSpan& span) {
    const RouteBuilderRow* row = RouteBuilderTable::Find(span.GetRouteType());
    if (row && row->IsBridge == 1 && row->RampIndex > 0)
        return uint32_t(row->RampIndex);
    return uint32_t(span.GetRouteType());
}

bool IsTunnelSpan(const BridgeSpan* span) {
    return span && span->IsTunnel();
}

// Without apply the level of trail tile i; with apply the tile's level
// becomes next(its level, the tile) and the answer is 0. 0 past the trail.
template <class Next>
uint8_t UpdateTrailLevel(TrailRing<uint8_t>& flags, const TrailRing<TrailPoint>& trail, uint32_t i,
                         bool apply, Next&& next) {
    if (i >= flags.size() || i >= trail.size())
        return 0;
    if (!apply)
        return flags[i];
    flags[i] = next(flags[i], trail[i]);
    return 0;
}

float FieldDivisor() {
    return float(CarLengthUnit());
}

// A car's length as laid: a stored length past any train's is cut.
float CarLengthOf(const CarMotion& record) {
    return float(std::min<uint32_t>(record.length, uint32_t(CarLengthUnit()) * Vehicle::kTrail));
}

// The trail index of a count of tiles: its whole part, within the trail.
uint32_t TrailIndexOf(float tiles, size_t trailSize) {
    const float whole = std::trunc(tiles);
    if (!(whole > 0.0f) || trailSize == 0)
        return 0;
    const float last = float(trailSize - 1);
    return whole >= last ? uint32_t(trailSize - 1) : uint32_t(whole);
}

} // namespace

int32_t Vehicle::FindTrailIndex(int32_t x, int32_t y, uint32_t level) const {
    for (uint32_t i = 0; i < trail_.size(); ++i)
        if (trail_[i].x == x && trail_[i].y == y && i < trailFlags_.size() && trailFlags_[i] == level)
            return int32_t(i);
    // Callers read the answer as a trail index: 1 keeps them on the trail.
    return 1;
}

int32_t Vehicle::FindStraightTrailEnd() const {
    if (GetConnectionType() != kModeTrack || trail_.empty())
        return 0;
    const uint32_t length = std::min<uint32_t>(GetTrailLength(), uint32_t(trail_.size()) - 1);
    const uint32_t heading = GetHeading();
    const TrailPoint& head = trail_[0];
    for (uint32_t i = 1; i <= length; ++i) {
        const bool alongX = heading == 2 || heading == 8;
        const bool alongY = heading == 1 || heading == 4;
        if ((alongX && trail_[i].y != head.y) || (alongY && trail_[i].x != head.x) || (!alongX && !alongY))
            return int32_t(i);
    }
    return 0;
}

uint32_t Vehicle::MiddleTrailIndex() const {
    // At least 1, so that the point before it is on the trail.
    return std::clamp<uint32_t>(GetOccupiedLength() / 2, 1, uint32_t(trail_.size()) - 1);
}

uint32_t Vehicle::GetMiddleHeading() const {
    if (!IsShipWithoutCars() || trail_.size() < 2)
        return GetHeading();
    const uint32_t m = MiddleTrailIndex();
    return DirectionBetween(trail_[m].x, trail_[m].y, trail_[m - 1].x, trail_[m - 1].y);
}

uint32_t Vehicle::GetRouteValueAtMiddle() const {
    const uint32_t p = GetRoutePosition();
    if (!route_ || p == 0 || p > route_->Count() || trail_.size() < 2)
        return block_.routeValue;
    const TrailPoint& middle = trail_[MiddleTrailIndex()];
    auto isEntry = [&](uint32_t r) {
        const Waypoint& w = route_->Get(r);
        return int32_t(w.x) == middle.x && int32_t(w.y) == middle.y;
    };
    const uint32_t value = route_->GetValue(p - 1);
    if (value == block_.routeValue || isEntry(p - 1))
        return value;
    if (p > 1 && isEntry(p - 2))
        return route_->GetValue(p - 2);
    // Neither entry: the value the head goes by.
    return block_.routeValue;
}

uint32_t Vehicle::GetRouteIndexForTrail(uint32_t k) const {
    uint32_t r = GetRoutePosition();
    for (uint32_t j = 0; j < 69; ++j) {
        if (r <= 1)
            return 1;
        if (j == k)
            return r;
        const Waypoint* entry = route_ ? &route_->Get(r - 1) : nullptr;
        auto at = [&](uint32_t i) {
            return entry && i < trail_.size() && trail_[i].x == int32_t(entry->x) &&
                   trail_[i].y == int32_t(entry->y);
        };
        if (at(j) || at(j + 1))
            --r;
    }
    return 1;
}

uint32_t Vehicle::GetCurrentStopPlatform() const {
    const VehicleRow* row = Row();
    const uint32_t carried = block_.loadKind;
    if (!row || row->LoadShownAsCars == 0 || carried == 2 || carried == 3)
        return 1;
    uint32_t v = 0;
    if (schedule_ && schedule_->GetStopCount() > 0) {
        const uint32_t count = schedule_->GetStopCount();
        uint32_t i = std::min(GetCurrentStop(), count - 1);
        for (uint32_t n = 0; n < count + 3 && schedule_->GetStopLoadPoint(i) == 0; ++n)
            i = i == 0 ? count - 1 : i - 1;
        v = schedule_->GetStopLoadPoint(i);
    }
    const int32_t mode = GetConnectionType();
    if (mode == kModeTrack || mode == kModeWater)
        return v + 1;
    return std::max<uint32_t>(v, 1);
}

void Vehicle::SpreadCarsOnTrail() {
    if (GetConnectionType() != kModeTrack || trail_.empty())
        return;
    const float divisor = FieldDivisor();
    const float q = 1.0f / divisor;
    const uint32_t wake = block_.wakeTime;
    // The first car's fraction sets the base the others are measured from:
    // a short one stands on the head's tile whatever its length.
    float base = 1.0f;
    float sum = 0.0f;
    uint32_t j = 0;
    for (size_t k = 0; k < motion_.size(); ++k) {
        MotionRecord& car = motion_[k];
        const float a = CarLengthOf(car);
        const float t = base - sum * q;
        const float g = (1.0f - a * q) / 2.0f + t;
        float f = k == 0 && a <= divisor ? t : g;
        if (k > 0) {
            j = TrailIndexOf(1.0f - g, trail_.size());
            // Into (0, 1]: the share of the way from tile j + 1 to tile j.
            if (f <= 0.0f)
                f += std::trunc(1.0f - f);
        }
        const TrailPoint& at = trail_[k == 0 ? 0 : j];
        car.progress = std::bit_cast<uint32_t>(f);
        car.x = uint32_t(at.x);
        car.y = uint32_t(at.y);
        car.start = wake;
        car.end = wake;
        sum += a;
        if (k == 0)
            base = f - (1.0f - a * q) / 2.0f;
    }
}

void Vehicle::PlayScrapAnimation() const {
    const auto& start = ScrapAnimationOf(GetWorld()).start;
    if (!start || trail_.empty())
        return;
    const float divisor = FieldDivisor();
    float sum = 0.0f;
    for (size_t k = 0; k < motion_.size(); ++k) {
        const float a = CarLengthOf(motion_[k]);
        // The tile under the car's middle.
        const uint32_t j =
            k == 0 ? 0 : TrailIndexOf(sum / divisor + a / (2.0f * divisor) - 0.5f, trail_.size());
        start(trail_[j].x, trail_[j].y, uint32_t(10 * k));
        sum += a;
    }
}

bool Vehicle::CanUseRouteAt(int32_t x, int32_t y, uint32_t mask, uint32_t layer) const {
    uint32_t routeType = 0;
    const BridgeSpan* track = layer == 1 ? SpanAt(1, x, y) : nullptr;
    const BridgeSpan* road = layer == 2 ? SpanAt(2, x, y) : nullptr;
    if (track && (track->GetOrientation() & mask) != 0) {
        routeType = SpanWayRow(*track);
    } else if (road && (road->GetOrientation() & mask) != 0) {
        routeType = SpanWayRow(*road);
    } else if (TrailOnMap(x, y)) {
        // The way of the tile asked about, a switch's or crossing's on its
        // tiles: the piece under the head says nothing of the tile the
        // train is about to enter.
        routeType = GetWorld().Map().GetRouteTypeAt(1, uint32_t(x), uint32_t(y));
    }
    // Row 0 names no way type: a platform's station track before a way
    // reached it is written so, and it keeps no kind off.
    return routeType == 0 || VehicleMayUse(GetVehicleType(), routeType);
}

bool Vehicle::IsTrailHeldByOther() const {
    const int32_t mode = GetConnectionType();
    if (mode == kModeAir || GetTrailLength() == 0)
        return false;
    const uint32_t length = std::min<uint32_t>(GetTrailLength(), uint32_t(trail_.size()));
    for (uint32_t i = 0; i < length; ++i) {
        const TrailPoint& at = trail_[i];
        if (!TrailOnMap(at.x, at.y))
            continue;
        for (uint32_t lane = 0; lane < 2; ++lane) {
            const ObjectHandle holder =
                GetLaneHolder(GetWorld(), uint32_t(mode), at.x, at.y, lane, GetLaneLevel(i));
            if (holder == 0 || holder == id_)
                continue;
            if (mode == kModeWater)
                return true;
            const uint32_t piece = i < trailObjects_.size() ? trailObjects_[i] : 0;
            if (piece == 0)
                return true;
            // On a switch or crossing, only another vehicle on the same
            // piece holds it.
            const auto* other = dynamic_cast<const Vehicle*>(GetMovingObject(holder));
            if (!other)
                continue;
            // The answer 1 for a tile off its trail names no piece there.
            const size_t j = size_t(other->FindTrailIndex(at.x, at.y, 0));
            if (j < other->trail_.size() && j < other->trailObjects_.size() && other->trail_[j].x == at.x &&
                other->trail_[j].y == at.y && other->trailObjects_[j] == piece)
                return true;
        }
    }
    return false;
}

uint32_t Vehicle::GetAirStepTime() const {
    const uint32_t limit = GetSpeedLimit();
    if (GetVehicleType() == 14 || trail_.empty())
        return limit;
    bool shared = false;
    ForEachMovingObject([&](const MovingObject& object) {
        if (&object == this || object.GetMovingKind() != kMovingKindVehicle ||
            object.GetConnectionType() != kModeAir)
            return true;
        const auto* other = dynamic_cast<const Vehicle*>(&object);
        shared = other && other->GetState() > kStateDead && !other->trail_.empty() &&
                 other->trail_[0].x == trail_[0].x && other->trail_[0].y == trail_[0].y &&
                 other->GetHeading() == GetHeading();
        return !shared;
    });
    return shared ? uint32_t(std::min<uint64_t>(4 * uint64_t(limit), 0xffffffffu)) : limit;
}

uint8_t Vehicle::GetLevelForNextTile(int32_t x, int32_t y) const {
    if (trail_.empty())
        return 0;
    return NextTileLevel(trailFlags_.empty() ? 0 : trailFlags_[0], trail_[0].x, trail_[0].y, x, y);
}

uint8_t Vehicle::NextTileLevel(uint8_t current, int32_t fromX, int32_t fromY, int32_t x, int32_t y) {
    switch (current) {
    case 0: {
        uint8_t level = TrailOnMap(x, y) ? uint8_t(FindTunnelEntrance(uint32_t(x), uint32_t(y))) : 0;
        if (IsTunnelSpan(SpanAt(2, x, y)))
            level = 2;
        if (IsTunnelSpan(SpanAt(1, x, y)))
            level = 1;
        return level;
    }
    case 1:
    case 2: {
        const uint32_t layer = current;
        if (SpanAt(layer, x, y))
            return current;
        return IsTunnelSpan(SpanAt(layer, fromX, fromY)) ? 0 : current;
    }
    default:
        return current;
    }
}

uint8_t Vehicle::UpdateTrackTunnelLevel(uint32_t i, uint32_t mask, bool apply) {
    return UpdateTrailLevel(trailFlags_, trail_, i, apply, [mask](uint8_t level, const TrailPoint& point) {
        return TrackTunnelLevel(level, point.x, point.y, mask);
    });
}

uint8_t Vehicle::TrackTunnelLevel(uint8_t level, int32_t x, int32_t y, uint32_t mask) {
    if (const BridgeSpan* span = SpanAt(1, x, y)) {
        if ((span->GetOrientation() & mask) == 0)
            return 0;
        if (span->IsTunnel())
            return 1;
    }
    return level;
}

uint8_t Vehicle::UpdateRoadTunnelLevel(uint32_t i, uint32_t mask, bool apply) {
    return UpdateTrailLevel(trailFlags_, trail_, i, apply,
                            [this, mask](uint8_t level, const TrailPoint& point) {
                                return RoadTunnelLevel(level, point.x, point.y, mask);
                            });
}

uint8_t Vehicle::RoadTunnelLevel(uint8_t level, int32_t x, int32_t y, uint32_t mask) const {
    const BridgeSpan* span = SpanAt(2, x, y);
    if (!IsTunnelSpan(span) || (span->GetOrientation() & mask) == 0)
        return level;
    int32_t sx = 0, sy = 0, ex = 0, ey = 0;
    span->GetStart(sx, sy);
    span->GetEnd(ex, ey);
    int32_t t = 0;
    bool flag = false;
    if (span->GetOrientation() == BridgeSpan::kOrientationAlongY) {
        t = std::abs((mask == 4 ? sy : ey) - y);
        flag = (mask == 1 ? span->GetPrev() : span->GetNext()) != 0;
    } else {
        t = std::abs((mask == 2 ? sx : ex) - x);
        flag = (mask == 8 ? span->GetPrev() : span->GetNext()) != 0;
    }
    // An end that links to no further piece is the tunnel's mouth: the
    // vehicle runs out of the tunnel there.
    const bool leaving = !flag;
    if (leaving)
        t = 3 - t;
    if (t == 0 && leaving)
        return 0;
    if (t == 2 && (leaving || GetConnectionType() == kModeRoad))
        return 2;
    if (t == 3)
        return 2;
    return level;
}
