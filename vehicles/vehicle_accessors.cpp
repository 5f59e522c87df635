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
    // The airport of an aircraft's stand, read while the stops are whole:
    // the station going or the one it stands at.
    Station* held = !ground && GetReservedSlot() != 0 ? AirSlotStation() : nullptr;
    // A road vehicle, train or ship bound for the station gives up the
    // load area it was promised there; the station goes with its marks.
    if (nextWas && ground)
        block_.reservedSlot = 0;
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
        block_.currentStop = at - earlier;
        return;
    }
    // An aircraft turns away from where it flew: from any stand it holds, or
    // in the air towards the station before any stand there was promised
    // to it (else it would come down where the station stood).
    const bool turns = !ground && (GetReservedSlot() != 0 ||
                                   (nextWas && (GetState() == kStateMoving || GetState() == kStateArrives)));
    if (count < 2) {
        block_.currentStop = 0;
    } else {
        // The stop it heads for stays next: the one after a lost next stop,
        // or the one after a lost current stop. On the ground the stop
        // before it is current; an aircraft that turns moves on by a stop
        // before it picks its course, so it starts one further back.
        const uint32_t headsFor = ((at - earlier) + (currentWas ? 0 : 1)) % count;
        block_.currentStop = (headsFor + 2 * count - (turns ? 2 : 1)) % count;
    }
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
    if (!turns)
        return;
    if (GetReservedSlot() == 0) {
        SetState(kStateFlyToNewStation);
        return;
    }
    const uint32_t slot = GetReservedSlot();
    if (Station* s = held ? held : GetStation(station)) {
        if (s->GetBusySlot() == slot)
            s->SetBusySlot(0);
        if (slot <= 31)
            s->SetLoadAreaReserved(slot, false);
    }
    if (Station* s = nextWas ? GetStation(station) : nullptr)
        s->EraseKey(id_);
    block_.reservedSlot = 0;
    SetState(kStateFlyToNewStation);
}

void RemoveStopFromVehicles(ObjectHandle station) {
    for (Vehicle* vehicle : AllVehicles())
        vehicle->RemoveStationFromSchedule(station);
}
