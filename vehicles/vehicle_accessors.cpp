// The vehicle's stop queries that change its schedule: taking a demolished
// station out of every vehicle's stops.
#include "vehicles/vehicle_accessors.h"

#include "transport/route_search.h"
#include "transport/station.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"

void Vehicle::RemoveStationFromSchedule(ObjectHandle station) {
    if (!schedule_)
        return;
    const uint32_t at = GetCurrentStop();
    const auto isStation = [&](uint32_t i) {
        return schedule_->GetStopKind(i) == StopRecord::kStation && schedule_->GetStopTarget(i) == station;
    };
    const bool currentWas = isStation(at);
    const bool nextWas = isStation(GetNextStop());
    const bool ground = GetConnectionType() != int32_t(kModeAir);
    // A road vehicle, train or ship bound for the station gives up the
    // load area it was promised there; the station goes with its marks.
    if (nextWas && ground)
        SetU32(16, 0);
    // The stops of the station before the current one move it down.
    uint32_t earlier = 0;
    for (uint32_t i = 0; i < at && i < schedule_->GetStopCount(); ++i)
        earlier += isStation(i) ? 1 : 0;
    // Every stop of the station goes, not just the first.
    for (uint32_t before = schedule_->GetStopCount() + 1; schedule_->GetStopCount() < before;) {
        before = schedule_->GetStopCount();
        schedule_->RemoveStation(station);
    }
    const uint32_t count = schedule_->GetStopCount();
    if (!currentWas && !nextWas) {
        SetU32(0, at - earlier);
        return;
    }
    if (count < 2)
        SetU32(0, 0);
    else if (ground)
        // On the ground the stop it left stays current, so that the stop it
        // heads for stays next; a current stop gone leaves the one before
        // it current, and the next is still the one it heads for.
        SetU32(0, ((at - earlier) + (currentWas ? count - 1 : 0)) % count);
    else if (GetCurrentStop() + 1 > count)
        SetU32(0, count - 1);
    if (ground) {
        // Bound for the station, it takes a new way from where it is to its
        // new next stop rather than drive on to where the station stood.
        if (nextWas &&
            (GetState() == kStateMoving || GetState() == kStatePassing || GetState() == kStateWaitsPassing ||
             GetState() == kStateBlockedOnTrack || GetState() == kStateArrives)) {
            route_.reset();
            SetRoutePosition(1);
            SetState(kStateBlockedOnTrack);
        }
        return;
    }
    if (GetReservedSlot() == 0) {
        // In the air towards the station before any stand was promised
        // there: it turns to its next stop rather than land where the
        // station stood.
        if (nextWas && (GetState() == kStateMoving || GetState() == kStateArrives))
            SetState(kStateFlyToNewStation);
        return;
    }
    const uint32_t slot = GetReservedSlot();
    if (auto* s = GetStation(station)) {
        if (s->GetBusySlot() == slot)
            s->SetBusySlot(0);
        if (slot <= 31)
            s->SetLoadAreaReserved(slot, false);
        if (nextWas)
            s->EraseKey(id_);
    }
    SetU32(16, 0);
    SetState(kStateFlyToNewStation);
}

void RemoveStopFromVehicles(ObjectHandle station) {
    for (Vehicle* vehicle : AllVehicles())
        vehicle->RemoveStationFromSchedule(station);
}
