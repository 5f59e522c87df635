/*
 * Passes events of the vehicle code on to callbacks kept in a table of the world. Each notifier
 * looks the table up in the current world and does nothing when its callback isn't set, as calling
 * an empty std::function would throw.
 */
#include "vehicles/editor_notifications.h"

#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/world.h"

VehicleEditorNotifications& GetVehicleEditorNotifications() {
    return GetVehicleEditorNotifications(CurrentWorld());
}

VehicleEditorNotifications& GetVehicleEditorNotifications(World& world) {
    return world.HookTable<VehicleEditorNotifications>();
}

void NotifyScheduledVehicle(const Vehicle& vehicle) {
    const VehicleEditorNotifications& n = GetVehicleEditorNotifications();
    const VehicleSchedule* schedule = vehicle.GetSchedule();
    // Both callbacks are needed here. A negative id is refused before the comparison, so two
    // unsaved schedules with -1 never match.
    if (!schedule || !n.workingScheduleId || !n.poolVehicleAdded || schedule->GetId() < 0 ||
        schedule->GetId() != n.workingScheduleId())
        return;
    const auto block = schedule->GetSettingsBlock();
    // Empty slots are skipped but still counted, so the editor gets the vehicle's real position.
    for (uint32_t slot = 0; slot < VehicleSchedule::kSettingsVehicles; ++slot)
        if (block[slot])
            n.poolVehicleAdded(slot, block[slot]);
}

void NotifyVehicleBought(ObjectHandle vehicle) {
    if (const auto& bought = GetVehicleEditorNotifications().vehicleBought)
        bought(vehicle);
}

void NotifyVehicleRemoved(ObjectHandle vehicle) {
    if (const auto& removed = GetVehicleEditorNotifications().vehicleRemoved)
        removed(vehicle);
}

void NotifyScheduleCommandExecuted(ObjectHandle vehicle) {
    if (const auto& executed = GetVehicleEditorNotifications().scheduleCommandExecuted)
        executed(vehicle);
}
