// What the vehicle code tells the schedule editor: vehicles of the
// schedule it has open, vehicles bought into the pool, vehicles that leave
// the world, and a schedule command that has run. The in-game screens install the calls; without
// them nothing is told.
#pragma once

#include "world/map_object.h"

#include <cstdint>
#include <functional>

class World;

class Vehicle;

struct VehicleEditorNotifications {
    // The id of the schedule the editor works on; -1 for a new one, and
    // nothing is told for it.
    std::function<int32_t()> workingScheduleId;
    std::function<void(uint32_t slot, ObjectHandle vehicle)> poolVehicleAdded;
    // After a bought vehicle has entered the world, waiting to be placed.
    std::function<void(ObjectHandle vehicle)> vehicleBought;
    // After the vehicle has left the world.
    std::function<void(ObjectHandle vehicle)> vehicleRemoved;
    // At the end of each accepted set-schedule command, with its vehicle.
    std::function<void(ObjectHandle vehicle)> scheduleCommandExecuted;
};
VehicleEditorNotifications& GetVehicleEditorNotifications();
VehicleEditorNotifications& GetVehicleEditorNotifications(World& world);

// The vehicle now runs a schedule: when the editor has that schedule open,
// each vehicle of the schedule's consist is told to it by position.
void NotifyScheduledVehicle(const Vehicle& vehicle);
void NotifyVehicleBought(ObjectHandle vehicle);
void NotifyVehicleRemoved(ObjectHandle vehicle);
void NotifyScheduleCommandExecuted(ObjectHandle vehicle);
