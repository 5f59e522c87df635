// What the drawing asks of a vehicle: the sort rectangle of a car on its
// trail, the level of a trail tile (on the ground, or inside a tunnel of
// the track or of the road layer), and the cargo a car shows at the
// current stop.
#include "vehicles/schedule.h"
#include "vehicles/sub_tile_rect.h"
#include "vehicles/vehicle.h"
#include "world/bridge_span.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <algorithm>

QuarterRect GetSubTileRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float t, uint32_t mask,
                           int32_t depth) {
    const float back = 1.0f - t;
    const int32_t x = int32_t(4.0f * float(x1) - 4.0f * float(x1 - x0) * back);
    const int32_t y =
        t >= 0.0f && t <= 1.0f ? int32_t(4.0f * float(y1) - 4.0f * float(y1 - y0) * back) : 4 * y1;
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

namespace {

bool IsTunnelPiece(uint32_t id) {
    const auto* span = id ? dynamic_cast<const BridgeSpan*>(MapObjectFromId(id)) : nullptr;
    return span && span->IsTunnel();
}

} // namespace

uint32_t Vehicle::GetTrailLevel(uint32_t k) const {
    if (k >= trail_.size())
        return 0;
    if (k < trailFlags_.size() && trailFlags_[k] != 0)
        return trailFlags_[k];
    const WorldMap& map = GetWorldMap();
    const TrailPoint& at = trail_[k];
    if (at.x < 0 || at.y < 0 || !map.InMap(uint32_t(at.x), uint32_t(at.y)))
        return 0;
    if (IsTunnelPiece(map.GetLayer1Object(uint32_t(at.x), uint32_t(at.y))))
        return 1;
    if (IsTunnelPiece(map.GetLayer2Object(uint32_t(at.x), uint32_t(at.y))))
        return 2;
    return 0;
}

void Vehicle::SetTrailLevel(uint32_t k, uint8_t level) {
    if (k < trailFlags_.size())
        trailFlags_[k] = level;
}

QuarterRect Vehicle::GetCarSortRect(uint32_t k, float p, uint32_t direction, int32_t n) const {
    if (trail_.empty())
        return GetSubTileRect(0, 0, 0, 0, p, direction, n + 1);
    // A car at the trail's end stands on its last point.
    const TrailPoint& behind = trail_[std::min<size_t>(size_t(k) + 1, trail_.size() - 1)];
    const TrailPoint& ahead = trail_[std::min<size_t>(k, trail_.size() - 1)];
    return GetSubTileRect(behind.x, behind.y, ahead.x, ahead.y, p, direction, n + 1);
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
