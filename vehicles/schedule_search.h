// The route searches a schedule runs for its vehicles: track searches bar
// the tiles of the stored route behind the start.
#pragma once

#include "transport/waypoint_list.h"

#include <cstdint>

class Station;
class VehicleSchedule;

// The transport mode of searches that start at the station.
uint32_t ScheduleSearchMode(const VehicleSchedule& schedule, const Station& station);
// A search for the schedule's vehicle from (fx, fy) to (tx, ty) into list
// (when given); track searches take the tile test of segment k: the route's
// tiles behind the start, or behind reference (x, y) when given.
uint32_t ScheduleSearch(const VehicleSchedule& schedule, uint32_t mode, uint32_t k, uint32_t fx, uint32_t fy,
                        uint32_t tx, uint32_t ty, WaypointList* list, uint8_t flags,
                        const uint32_t* reference = nullptr);
// Whether every step of the route is still a usable way of the mode (road
// and track; stations answer for their own tiles); other modes always hold.
bool ScheduleRouteHolds(const WaypointList& route, uint32_t mode);
