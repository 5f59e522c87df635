// A vehicle on a stored route of its schedule that meets a junction where
// another platform of the next stop can be reached, while the platform its
// stop names is held: it turns off there instead of waiting before the
// station.
#include "transport/station.h"
#include "vehicles/moving_object.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"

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

} // namespace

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
