// The schedule editor's rules apart from its window: the working copy of a
// schedule, the vehicle it is set up for, the stops added from map clicks,
// when the schedule may be confirmed, the stop rows' figures and the
// commands that hand the schedule to the world.
#pragma once

#include "vehicles/schedule.h"
#include "world/map_object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Game;
struct CompositionPart;
class Station;
class Vehicle;

struct ScheduleEditorState {
    std::unique_ptr<VehicleSchedule> working;
    // The vehicle the editor is set up for, by id (0 none): it may be sold
    // or scrapped while the editor is open, so it is resolved at each use.
    ObjectHandle vehicle = 0;
    // The consist: up to 8 vehicle ids, packed, 0 = empty.
    std::array<ObjectHandle, 8> consist{};
    // The selected stop record, -1 none; the first of the three rows shown.
    int32_t selectedStop = -1;
    int32_t firstRow = 0;
    // Set for a schedule made from a station or the pre-menu.
    bool isNew = false;
    // Vehicles that run the same schedule and get it too on Okay, each
    // with its own consist block; only in use when opened with Shift.
    struct CloneTarget {
        ObjectHandle vehicle = 0;
        std::array<uint32_t, 16> consist{};
    };
    std::vector<CloneTarget> cloneTargets;
};
// Sets the editor up for a schedule of company `owner`: a working copy, the
// vehicle that runs it (`runner`, else the schedule's own) and the consist
// its settings name. Only the company's vehicles are taken: the id of a
// scrapped or sold vehicle names nothing by now, or another's vehicle.
void EditSchedule(ScheduleEditorState& state, const VehicleSchedule& schedule, int32_t owner,
                  ObjectHandle runner = 0);
// The editor vehicle, null when there is none or it has gone.
Vehicle* EditorVehicle(const ScheduleEditorState& state);

// Adds the station as a stop where the selection says (Shift: replaces the
// selected stop); true when the schedule changed. The station must be the
// editor vehicle's owner's.
bool AddStationStop(ScheduleEditorState& state, const Station& station, uint32_t area, bool shift);
// Deletes stop record i and moves the selection as the player expects:
// to the stop before a deleted earlier one, else kept, else the last, else
// none.
void DeleteEditorStop(ScheduleEditorState& state, uint32_t i);
// Whether two consecutive stops (the last and the first too) are at one
// station.
bool HasRepeatedStation(const VehicleSchedule& schedule);
// At least two stops, a vehicle, and no station twice in a row. With a
// route vehicle, every stop must also be reachable for it (CanReachStop).
bool CanConfirmSchedule(const VehicleSchedule& schedule, bool hasVehicle, ObjectHandle routeVehicle = 0);
// Whether the vehicle can serve stop record i: a way leads from a load
// place of its station that suits the vehicle to every other station of
// the schedule. Records that are no station stops pass; so do ships and
// aircraft, whose ways are not built.
bool CanReachStop(const VehicleSchedule& schedule, uint32_t i, ObjectHandle vehicle);
// The first stop record the vehicle cannot serve, -1 when it serves all.
int32_t FirstUnreachableStop(const VehicleSchedule& schedule, ObjectHandle vehicle);

// The leg that leaves stop record i: whether (x, y) is one of its junction
// tiles, where the player may turn it towards another load place of the
// next station (never while the schedule keeps no routes, nor on water),
// and the turn itself; true when the leg changed.
bool IsOnLegRoute(VehicleSchedule& schedule, uint32_t i, int32_t x, int32_t y);
bool EditLegAt(VehicleSchedule& schedule, uint32_t i, int32_t x, int32_t y);

// One tile of the leg preview: the directions its marker points to, and
// whether it is a junction the player may click.
struct LegMarker {
    int32_t x = 0, y = 0;
    uint32_t mask = 0;
    bool junction = false;
};
// The markers of the leg that leaves stop record i, tile by tile; empty
// without a leg (routes not kept, fewer than two station stops, or no
// route found).
std::vector<LegMarker> LegPreviewMarkers(VehicleSchedule& schedule, uint32_t i);

// A stop row's leg figure against the consist's pulling power: leg times
// 100 over the summed tractive power of the types, 0 when nothing pulls.
int64_t LegPowerPercent(int64_t legValue, const std::vector<int32_t>& types);
// The length in tiles of the leg that leaves stop record i for the next
// station stop, for every kind of vehicle: a train's kept route, else the
// route its vehicle's search finds between the two stops' load points. 0
// without a leg: no station stop, fewer than two, or no route between.
int64_t LegLength(const VehicleSchedule& schedule, uint32_t i);
// The row text of stop i: station name, speed of the leading type, leg
// length and LegPowerPercent; empty past the stops or without a consist.
std::string ScheduleRowText(const VehicleSchedule& schedule, uint32_t i, const std::vector<int32_t>& types);

// Marks the stations and stop areas of the schedule on the map, or takes
// the marks away again.
void MarkScheduleStations(const VehicleSchedule& schedule);
void UnmarkScheduleStations(const VehicleSchedule& schedule);

// The clone targets of a vehicle: the company's other vehicles of its kind,
// type and load variant whose schedules equal its own.
std::vector<ScheduleEditorState::CloneTarget> FindCloneTargets(const Vehicle& vehicle);

enum class SchedulePostResult { Posted, NoVehicle, TooLarge };
// Posts the set-schedule command for the schedule's vehicle (else the
// editor vehicle), and one for each clone target with its own consist. A schedule whose message would not fit
// is refused, and nothing is posted; the working schedule is kept in both failures.
SchedulePostResult PostScheduleCommands(Game& game, ScheduleEditorState& state);
// The schedule's message form when it fits a game message; false else.
bool ScheduleMessage(const VehicleSchedule& schedule, std::vector<uint8_t>& out);

// The editor's texts (table "UIF_Schedule").
std::string GetScheduleUIText(int32_t row);

// The picture of a unit part on a consist button or a line's row: graphic
// set 22, number the part's type, frame its variant, two further for a part
// turned round, in the colour of the graphic number; empty for a car and
// where the data has no picture.
std::string ConsistPartIcon(const CompositionPart& part, uint8_t colour);

// Whether a vehicle of the type may go into consist slot `slot` beside the
// vehicle types already there (packed, as the consist keeps them): the
// first vehicle always, the only one may be replaced (at any of its
// `parts` slots, -1: one part per member), and more couple only as the
// types' multiple-traction values allow.
bool CanPlaceInConsist(const std::vector<int32_t>& memberTypes, int32_t slot, int32_t type,
                       int32_t parts = -1);

// Load slots: what each of a stop's 64 load places takes on, -1 for
// nothing; 998 and 999 are loads shared by all stops, whose counts the
// editor keeps equal.
inline constexpr uint32_t kLoadSlots = 64;
inline constexpr int32_t kSharedLoads[2] = {998, 999};
using LoadSlots = std::array<int32_t, kLoadSlots>;
LoadSlots GetStopSlots(const VehicleSchedule& schedule, uint32_t stop);
// Writes the slots back with the count up to the last filled one.
void SetStopSlots(VehicleSchedule& schedule, uint32_t stop, const LoadSlots& slots);
// Adding: every station stop gets as many of the load as the stop with the
// most. Removing: every stop with more than the fewest loses its
// occurrence `ordinal` of the load.
void BalanceSharedLoads(VehicleSchedule& schedule, int32_t load, bool add, uint32_t ordinal);
// Puts the value (-1 clears) into a slot of stop record `stop`. Setting
// with Shift also fills the empty slots before it; clearing closes the gap,
// with Shift the whole run of equal slots that ends there.
void SetSlotProduct(VehicleSchedule& schedule, uint32_t stop, uint32_t slot, int32_t value, bool shift);
// The usable slots of a consist, given each member's capacity and vehicle
// type in order: the leading vehicle's alone unless on track, where the
// members count up to an empty place or a vehicle of type 17; 64 at most.
uint32_t ComputeSlotCapacity(uint32_t mode, const std::vector<std::pair<uint32_t, int32_t>>& members);
// The three stop rows show 16 load slots from a first column on: at most
// the capacity's last 16, 0 while the capacity is below 16.
inline constexpr int32_t kShownSlots = 16;
int32_t ClampSlotColumn(int32_t column, uint32_t capacity);
// After a product went into `slot`: the next slot, while one is usable,
// and the first column that shows it.
void AdvanceLoadSlot(int32_t& slot, int32_t& column, uint32_t capacity);
// Empties every stop's slots from `capacity` on.
void ClearSlotsFrom(VehicleSchedule& schedule, uint32_t capacity);
