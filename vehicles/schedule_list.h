// The world's schedules: one list whose index is a schedule's id (a null
// entry is a free id), the periodic income roll, the saved game's "sch"
// section and the load-point cost cache that the track schedules share.
#pragma once

#include "vehicles/schedule.h"

#include <cstdint>
#include <memory>

class World;

uint32_t GetScheduleCount();
uint32_t GetScheduleCount(World& world);
// Entry i, null when free or out of range.
VehicleSchedule* GetSchedule(uint32_t i);
VehicleSchedule* GetSchedule(World& world, uint32_t i);
void DeleteSchedule(uint32_t i);
void DeleteSchedule(World& world, uint32_t i);
// Every schedule goes and the cost cache is emptied: at a reset and a new game.
void DeleteAllSchedules();
void DeleteAllSchedules(World& world);
// At each new year: every schedule's income of this year becomes last year's.
void RollIncomePeriod(World& world);
// A new schedule, registered in the first free entry (created = now).
VehicleSchedule* CreateSchedule(bool keepsRoutes, ObjectHandle vehicle);
// Puts a schedule into the first free entry and answers it.
VehicleSchedule* RegisterSchedule(std::unique_ptr<VehicleSchedule> schedule);
VehicleSchedule* RegisterSchedule(World& world, std::unique_ptr<VehicleSchedule> schedule);
// An unregistered copy that keeps the source's id (vehicle 0: the source's).
std::unique_ptr<VehicleSchedule> CopySchedule(const VehicleSchedule& source, ObjectHandle vehicle);
// The listed schedule with the copy's id takes over the copy; false when
// there is none.
bool ApplyScheduleCopy(const VehicleSchedule& copy);
void RemoveStationFromAllSchedules(World& world, ObjectHandle station);
// After a change of the station: in every schedule the routes that leave
// it start anew (VehicleSchedule::RerouteFromStation).
void RerouteSchedulesFromStation(ObjectHandle station);
// A schedule still under its default name is named "<first> - <last>"
// after its first and last station stops' stations.
void NameFromStations(VehicleSchedule& schedule);
// Schedules whose routes failed to load get them computed again.
void RebuildDamagedRoutes(World& world);

// The "sch" section's content: "sdat", then each schedule. Loading fills an
// empty list; false, with a log line and the list as it was, when the
// content is damaged.
bool SaveSchedules();
bool SaveSchedules(World& world);
bool LoadSchedules();
bool LoadSchedules(World& world);

// The track schedules' load-point ratings, keyed by the stop's station,
// the previous and next station stops' stations and the load point.
bool LookupLoadPointCost(ObjectHandle station, ObjectHandle previous, ObjectHandle next, uint8_t j,
                         uint32_t& cost);
void StoreLoadPointCost(ObjectHandle station, ObjectHandle previous, ObjectHandle next, uint8_t j,
                        uint32_t cost);
void ClearLoadPointCostCache();

// Counts the rebuilds of the way graph of mode 0 (road) or 1 (track), so
// that what the schedules found on the ways can tell it is out of date.
void NoteRouteGraphRebuilt(uint32_t mode);
uint32_t RouteGraphGeneration(uint32_t mode);
