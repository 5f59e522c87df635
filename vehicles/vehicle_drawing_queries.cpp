// What the drawing asks of a vehicle: the sort rectangles and headings of
// cars, road vehicles and ships on their trail, the screen offset of a road
// vehicle's lane or a ship, the level of a trail tile (on the ground, or
// inside a tunnel of the track or of the road layer), and the cargo a car
// shows at the current stop.
#include "data/generated/vehicle_tables.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "vehicles/schedule.h"
#include "vehicles/sub_tile_rect.h"
#include "vehicles/train_platform.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_motion.h"
#include "world/bridge_span.h"
#include "world/directions.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <algorithm>

namespace {

// The strip of a mover at quarter point (x, y): the rail and the road rule
// differ only in which coordinates follow the fraction.
QuarterRect StripAt(int32_t x, int32_t y, uint32_t mask, int32_t depth) {
    switch (mask) {
    case 1:
        return {x + 2, y, x + 3, y + depth};
    case 2:
        return {x, y + 2, x + depth, y + 3};
    case 4:
        return {x + 1, y, x + 2, y + depth};
    case 8:
        return {x, y + 1, x + depth, y + 2};
    default:
        return {x, y, x + 1, y + 1};
    }
}

int32_t Along(int32_t from, int32_t to, float back) {
    return int32_t(4.0f * float(to) - 4.0f * float(to - from) * back);
}

bool Inside01(float t) {
    return t >= 0.0f && t <= 1.0f;
}

} // namespace

QuarterRect GetSubTileRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float t, uint32_t mask,
                           int32_t depth) {
    const float back = 1.0f - t;
    return StripAt(Along(x0, x1, back), Inside01(t) ? Along(y0, y1, back) : 4 * y1, mask, depth);
}

QuarterRect GetRoadSubTileRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float t, uint32_t mask,
                               int32_t depth) {
    const float back = 1.0f - t;
    if (!Inside01(t))
        return StripAt(4 * x1, 4 * y1, mask, depth);
    return StripAt(Along(x0, x1, back), Along(y0, y1, back), mask, depth);
}

void RoadLaneDisplacement(uint32_t from, uint32_t to, float zoom, int32_t& dx, int32_t& dy) {
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    const float x = constants ? constants->RoadDispX.CellOr(to, from, -1.0f) : -1.0f;
    const float y = constants ? constants->RoadDispY.CellOr(to, from, -1.0f) : -1.0f;
    dx = int32_t(x * zoom);
    dy = int32_t(y * zoom);
}

float QuarterTurnHeading(float p, uint32_t dPrev, uint32_t dMid, uint32_t dNext) {
    const uint32_t mid = StraightDirectionFromMask(dMid) & 3, prev = StraightDirectionFromMask(dPrev) & 3;
    if (dPrev == dMid && dMid == dNext)
        return float(mid) * 0.25f;
    if (dMid != dNext && dNext != OppositeDirectionMask(mid) && p >= 0.5f) {
        if (dNext == DirectionMask((mid + 1) % 4))
            return (float(mid) + p - 0.5f) * 0.25f;
        if (dMid == 1)
            return 1.0f - (p - 0.5f) * 0.25f;
        return float(mid) * 0.25f - (p - 0.5f) * 0.25f;
    }
    if (dPrev != dMid && dMid != OppositeDirectionMask(prev) && p <= 0.5f) {
        if (dMid == DirectionMask((prev + 1) % 4))
            return (float(prev) + p + 0.5f) * 0.25f;
        if (dPrev == 1)
            return 1.0f - (p + 0.5f) * 0.25f;
        return float(prev) * 0.25f - (p + 0.5f) * 0.25f;
    }
    return float(mid) * 0.25f;
}

uint32_t Vehicle::GetTrailLevel(uint32_t k) const {
    // The step and placing record the level of every trail tile, so a flag
    // of 0 is the ground, also on a tile a tunnel runs under.
    return k < trailFlags_.size() && k < trail_.size() ? trailFlags_[k] : 0;
}

void Vehicle::SetTrailLevel(uint32_t k, uint8_t level) {
    if (k < trailFlags_.size())
        trailFlags_[k] = level;
}

namespace {

// A mover's strip between trail points k + 1 and k by the given rule; a
// point past the trail's end stands on its last point.
template <typename Rule>
QuarterRect StripOnTrail(const TrailRing<TrailPoint>& trail, uint32_t k, float p, uint32_t direction,
                         int32_t n, Rule rule) {
    if (trail.empty())
        return rule(0, 0, 0, 0, p, direction, n);
    const TrailPoint& behind = trail[std::min<size_t>(size_t(k) + 1, trail.size() - 1)];
    const TrailPoint& ahead = trail[std::min<size_t>(k, trail.size() - 1)];
    return rule(behind.x, behind.y, ahead.x, ahead.y, p, direction, n);
}

} // namespace

QuarterRect Vehicle::GetCarSortRect(uint32_t k, float p, uint32_t direction, int32_t n) const {
    return StripOnTrail(trail_, k, p, direction, n + 1, GetSubTileRect);
}

QuarterRect Vehicle::GetRoadSortRect(uint32_t k, float p, uint32_t direction, int32_t n) const {
    return StripOnTrail(trail_, k, p, direction, n, GetRoadSubTileRect);
}

QuarterRect Vehicle::GetAirSortRect(uint32_t k, float p, uint32_t direction, int32_t n) const {
    return StripOnTrail(trail_, k, p, direction, n, GetSubTileRect);
}

namespace {

uint32_t StepBetween(const TrailPoint& from, const TrailPoint& to) {
    return DirectionBetween(from.x, from.y, to.x, to.y);
}

bool IsSingleStep(uint32_t mask) {
    return StraightDirectionFromMask(mask) < 4;
}

// The heading of any step, diagonals between the four sides; 0 for none.
float StepHeading(uint32_t mask) {
    const uint32_t d = DirectionFromMask(mask);
    static constexpr float kHeadings[8] = {0.0f, 0.25f, 0.5f, 0.75f, 0.125f, 0.375f, 0.875f, 0.625f};
    return kHeadings[d & 7];
}

} // namespace

float Vehicle::GetRoadHeading(float p, uint32_t k) const {
    const auto at = [&](uint32_t i) {
        return trail_.empty() ? TrailPoint{} : trail_[std::min<size_t>(i, trail_.size() - 1)];
    };
    const uint32_t dMid = StepBetween(at(k + 1), at(k));
    const uint32_t dPrev = StepBetween(at(k + 2), at(k + 1));
    uint32_t dNext = k == 0 ? GetHeading() : StepBetween(at(k), at(k - 1));
    if (k == 0 && dNext == 0)
        dNext = dMid;
    // No step on or behind the square (a trail not laid that far): the way
    // ahead names the heading.
    if (dMid == 0 || dPrev == 0)
        return StepHeading(IsSingleStep(dNext) || dMid == 0 ? dNext : dMid);
    if (!IsSingleStep(dPrev) || !IsSingleStep(dMid) || !IsSingleStep(dNext))
        return StepHeading(dMid);
    return QuarterTurnHeading(p, dPrev, dMid, dNext);
}

QuarterRect Vehicle::GetShipSortRect(const TrailPoint& a, const TrailPoint& b, const TrailPoint& c, float p,
                                     uint32_t direction, int32_t n) {
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    const float divisor = float(CarLengthUnit());
    // Unset, the ship is drawn unscaled: its strip is as wide.
    const float scale = constants && constants->ShipScaleFactor > 0.0f ? constants->ShipScaleFactor : 1.0f;
    const float w = 2.0f * float(n) * scale / divisor;
    const float back = 1.0f - p;
    switch (direction) {
    case 1:
    case 4: {
        const int32_t y = int32_t(float(4 * c.y + (direction == 4 ? 1 : 0)) + back * 4.0f * float(a.y - b.y));
        return {4 * c.x, int32_t(float(y) - w), 4 * c.x + 2, int32_t(float(y) + w)};
    }
    case 2:
    case 8: {
        const int32_t x = int32_t(float(4 * c.x + 1) + back * 4.0f * float(a.x - b.x));
        return {int32_t(float(x) - w), 4 * c.y, int32_t(float(x) + w), 4 * c.y + 2};
    }
    default:
        return {4 * c.x, 4 * c.y, 4 * c.x + 2, 4 * c.y + 2};
    }
}

namespace {

// A ship's heading by the mask of its step: the four sides and the
// diagonals between them; any other mask 0.
float ShipMaskHeading(uint32_t mask) {
    return std::max(MaskHeading(mask), 0.0f);
}

// The quarter turn over a curve tile of a vehicle with cars, by the ship's
// headings: an eighth of it before the tile's middle, an eighth after.
// `own` stands in when a step beside the car's is missing.
float ShipCarHeading(float p, uint32_t k, uint32_t dPrev, uint32_t dMid, uint32_t dNext, uint32_t own) {
    if (k != 0 && (dPrev == 0 || dMid == 0 || dNext == 0))
        return ShipMaskHeading(own);
    if (dPrev == dMid && dMid == dNext)
        return ShipMaskHeading(dMid);
    if (dMid == 0 || dPrev == 0)
        return ShipMaskHeading(dNext);
    const uint32_t mid = DirectionFromMask(dMid), prev = DirectionFromMask(dPrev);
    if (dMid != dNext && dNext != OppositeDirectionMask(mid) && p >= 0.5f) {
        if (dNext == DirectionMask((mid + 1) % 4))
            return ShipMaskHeading(dMid) + (p - 0.5f) * 0.25f;
        if (dMid == 1)
            return 1.0f - (p - 0.5f) * 0.25f;
        return ShipMaskHeading(dMid) - (p - 0.5f) * 0.25f;
    }
    if (dPrev != dMid && dMid != OppositeDirectionMask(prev) && p <= 0.5f) {
        if (dMid == DirectionMask((prev + 1) % 4))
            return ShipMaskHeading(dPrev) + (p + 0.5f) * 0.25f;
        if (dPrev == 1)
            return 1.0f - (p + 0.5f) * 0.25f;
        return ShipMaskHeading(dPrev) - (p + 0.5f) * 0.25f;
    }
    return ShipMaskHeading(dMid);
}

} // namespace

float Vehicle::GetShipHeading(uint32_t k) const {
    const GameClock* clock = GetGameClock(GetWorld());
    const uint32_t now = clock ? clock->GetCurrentTime() : 0;
    const uint32_t previous = GetPreviousWake(), span = GetWakeTime() - previous;
    // Just woken (both wake times alike): on the new tile.
    const float f = span == 0 ? 1.0f : std::min(float(now - previous) / float(span), 1.0f);
    const auto at = [&](uint32_t i) {
        return trail_.empty() ? TrailPoint{} : trail_[std::min<size_t>(i, trail_.size() - 1)];
    };
    const int32_t state = GetState();
    if (!IsShipWithoutCars()) {
        const float p = state == kStateMoving || state == kStatePassing ? f : 1.0f;
        const uint32_t dMid = StepBetween(at(k + 1), at(k)), dPrev = StepBetween(at(k + 2), at(k + 1));
        const uint32_t dNext = k == 0 ? GetHeading() : StepBetween(at(k), at(k - 1));
        return ShipCarHeading(p, k, dPrev, dMid, dNext, block_.placedHeading);
    }
    if (state != kStateTurning)
        return ShipMaskHeading(block_.sideHeading);
    // Turning about its middle: the ship swings from the direction it came
    // in by towards the one it leaves by, half a turn when it turns about
    // on its way (the route value changes) and a quarter otherwise.
    const uint32_t m = GetOccupiedLength() / 2;
    const uint32_t d1 = StepBetween(at(m + 1), at(m));
    // The head has no trail point ahead of it: its heading stands in.
    const uint32_t d2 = m == 0 ? GetHeading() : StepBetween(at(m), at(m - 1));
    const float base = ShipMaskHeading(d1);
    const uint32_t value = block_.routeValue, position = GetRoutePosition();
    // Without an entry before the route position the value counts as kept.
    const uint32_t before =
        route_ && position > 0 && position - 1 < route_->Count() ? route_->GetValue(position - 1) : value;
    float h = 0.0f;
    if (d1 == d2 && value != before) {
        h = base + f * 0.5f;
    } else {
        const uint32_t d = DirectionFromMask(d1);
        const uint32_t towards = DirectionMask((d + (value == before ? 1 : 3)) % 4);
        h = d2 == towards ? base + f * 0.25f : base - f * 0.25f;
        if (h < 0.0f)
            h += 1.0f;
    }
    if (h > 1.0f)
        h -= 1.0f;
    return h;
}

namespace {

// Layout route n + kExitRouteBase is the way out of load area n.
constexpr uint32_t kExitRouteBase = 63;

} // namespace

void Vehicle::GetDrawOffset(uint32_t k, int32_t x, int32_t y, uint32_t a, uint32_t b, float zoom, int32_t& dx,
                            int32_t& dy, bool otherWay) const {
    dx = dy = 0;
    const int32_t mode = GetConnectionType();
    if (mode == 2) {
        dx = int32_t(16.0f * zoom);
        dy = int32_t((a == 2 || a == 8 ? -8.0f : -16.0f) * zoom);
        return;
    }
    if (mode != 0)
        return;
    uint8_t arrival = uint8_t(a), leaving = uint8_t(b);
    if (route_ && route_->Count() > 0 && x >= 0 && y >= 0) {
        route_->GetDirectionsAt(uint32_t(x), uint32_t(y), GetRouteIndexForTrail(k), arrival, leaving);
        if (block_.routeValue == 1)
            std::swap(arrival, leaving);
    } else if (!route_ && GetReservedSlot() != 0) {
        if (const Station* station = StationAtTile(x, y)) {
            WaypointList way(5);
            if (AppendLayoutRoute(station->GetKind(), GetReservedSlot() + kExitRouteBase,
                                  station->GetRotation(), station->GetOriginX(), station->GetOriginY(),
                                  way) &&
                way.Count() > 0 && x >= 0 && y >= 0)
                way.GetDirectionsAt(uint32_t(x), uint32_t(y), way.Count(), arrival, leaving);
        }
    }
    // One coming the other way arrives against this one's leaving and
    // leaves against its arrival. The lists need not mirror one way's lane
    // into the other's: they may lift both alike.
    if (otherWay) {
        const auto against = [](uint8_t mask) {
            const uint32_t d = StraightDirectionFromMask(mask);
            return d < 4 ? uint8_t(OppositeDirectionMask(d)) : mask;
        };
        const uint8_t in = arrival;
        arrival = against(leaving);
        leaving = against(in);
    }
    RoadLaneDisplacement(StraightDirectionFromMask(arrival), StraightDirectionFromMask(leaving), zoom, dx,
                         dy);
}

namespace {

// The product the schedule's current stop wants in the slot, -1 for none.
int32_t WantedProduct(const VehicleSchedule& schedule, uint32_t stop, uint32_t slot) {
    const int32_t* list = nullptr;
    const uint32_t used = schedule.GetProducts(stop, &list);
    return list && slot < used ? list[slot] : -1;
}

} // namespace

bool Vehicle::HasCargoForSlot(uint32_t slot) const {
    if (!schedule_)
        return false;
    const uint32_t stop = GetCurrentStop();
    const int32_t product = WantedProduct(*schedule_, stop, slot);
    if (product == -1)
        return false;
    int64_t total = 0;
    for (const CarRecord& car : cars_)
        if (car.product == product)
            total += std::max(car.amount, 0);
    if (total == 0)
        return false;
    // Each earlier slot that wants the same product takes one of them.
    for (uint32_t earlier = 0; earlier < slot; ++earlier)
        if (WantedProduct(*schedule_, stop, earlier) == product)
            --total;
    return total > 0;
}

bool Vehicle::GetProductToLoad(uint32_t slot, int32_t& product) const {
    if (!schedule_ || HasCargoForSlot(slot))
        return false;
    const int32_t wanted = WantedProduct(*schedule_, GetCurrentStop(), slot);
    const int32_t own = slot < cars_.size() ? cars_[slot].product : -1;
    if (wanted == own)
        return false;
    product = wanted;
    return true;
}

uint32_t Vehicle::GetSlotOrder(uint32_t slot, int32_t& product) const {
    product = -1;
    if (!schedule_)
        return 0;
    const int32_t wanted = WantedProduct(*schedule_, GetCurrentStop(), slot);
    int32_t toLoad = -1;
    if (GetProductToLoad(slot, toLoad))
        return 2;
    product = wanted;
    return 0;
}
