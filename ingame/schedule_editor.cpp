/*
 * Keeps a working copy of a schedule while it is edited and turns it into game commands.
 * EditSchedule fills the state with the copy, a vehicle and a consist; the stop functions then
 * change the copy together with the selection and the first row shown. PostScheduleCommands writes
 * the consist into the copy, posts it and drops it. The confirm check and the leg figures rest on
 * routes the schedule keeps or on a search. Load slots are read from a stop as an array of 64,
 * changed and written back, after which the shared loads are levelled over the station stops.
 */
#include "ingame/schedule_editor.h"

#include "app/text_format.h"
#include "data/generated/interface_tables.h"
#include "data/generated/vehicle_tables.h"
#include "engine/graphic_sets.h"
#include "gameloop/game.h"
#include "gameloop/vehicle_commands.h"
#include "ingame/in_game_windows.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "vehicles/schedule.h"
#include "vehicles/schedule_list.h"
#include "vehicles/schedule_search.h"
#include "vehicles/train_composition.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_types.h"
#include "world/data_text.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The bytes of a set-schedule message before the schedule: the vehicle id.
constexpr uint32_t kVehicleIdBytes = 4;

// Takes any index: one past the stops is simply no station stop, so callers need no range check of
// their own.
bool IsStationStop(const VehicleSchedule& schedule, uint32_t i) {
    return i < schedule.GetStopCount() && schedule.GetStopKind(i) == StopRecord::kStation;
}

bool AtStation(const VehicleSchedule& schedule, uint32_t i, ObjectHandle station) {
    return IsStationStop(schedule, i) && schedule.GetStopTarget(i) == station;
}

// Needs a working schedule and a vehicle, which AddStationStop has checked. With five stops after
// the insert, firstRow becomes 2 and rows 2 to 4 show.
void InsertAt(ScheduleEditorState& state, uint32_t at, const Station& station, uint32_t area) {
    VehicleSchedule& schedule = *state.working;
    schedule.InsertStationStop(at, station.GetId(), state.vehicle, area);
    const int32_t count = int32_t(schedule.GetStopCount());
    // The fourth stop scrolls the rows so that the last three show.
    if (count > 3)
        state.firstRow = count - 3;
    // The selection goes to the last record wherever the stop went in, so the next plain click
    // appends.
    state.selectedStop = count - 1;
}

} // namespace

Vehicle* EditorVehicle(const ScheduleEditorState& state) {
    return state.vehicle ? GetVehicle(InGameWorld(), state.vehicle) : nullptr;
}

// Without Shift the stop goes in after the selected one, or at the end when nothing or the last
// stop is selected. Each refusal returns before the schedule or the selection is touched.
bool AddStationStop(ScheduleEditorState& state, const Station& station, uint32_t area, bool shift) {
    if (!state.working || !state.vehicle)
        return false;
    const Vehicle* vehicle = GetVehicle(InGameWorld(), state.vehicle);
    if (!vehicle || vehicle->GetOwner() != station.GetOwner())
        return false;
    VehicleSchedule& schedule = *state.working;
    const uint32_t count = schedule.GetStopCount();
    const ObjectHandle id = station.GetId();
    // No selection counts as the place past the last stop, which leads to appending both with and
    // without Shift.
    const uint32_t p = state.selectedStop < 0 ? count : uint32_t(state.selectedStop);
    if (!shift) {
        if (p + 1 >= count) {
            if (count > 0 && AtStation(schedule, count - 1, id))
                return false;
            InsertAt(state, count, station, area);
            return true;
        }
        // Only the stop before the new place is compared here; equal neighbours elsewhere are
        // found by HasRepeatedStation when the schedule is to be confirmed.
        if (AtStation(schedule, p, id))
            return false;
        InsertAt(state, p + 1, station, area);
        return true;
    }
    if (p >= count) {
        InsertAt(state, count, station, area);
        return true;
    }
    // The station replaces the selected stop, unless a neighbour is already
    // there (the stops wrap round).
    const uint32_t before = p == 0 ? 0 : p - 1;
    const uint32_t after = p + 1 >= count ? 0 : p + 1;
    if (AtStation(schedule, before, id) || AtStation(schedule, after, id))
        return false;
    // Removing first frees index p, so the new stop takes the same place and the count stays as it
    // was. InsertAt is not used, as it would move the selection to the end.
    schedule.RemoveStop(p);
    schedule.InsertStationStop(p, id, state.vehicle, area);
    state.selectedStop = int32_t(p);
    return true;
}

// With four stops and stop 3 selected, deleting stop 1 leaves three and selects 2, which is still
// the same stop. Deleting the selected stop 3 instead also ends at 2, now the last one.
void DeleteEditorStop(ScheduleEditorState& state, uint32_t i) {
    if (!state.working || i >= state.working->GetStopCount())
        return;
    state.working->RemoveStop(i);
    const int32_t count = int32_t(state.working->GetStopCount());
    int32_t s = state.selectedStop;
    if (s >= 0 && int32_t(i) < s)
        --s;
    if (s >= count)
        s = count - 1;
    state.selectedStop = count == 0 ? -1 : s;
    // Pulls the rows back so that no empty row shows while three stops remain: five stops with
    // firstRow 2 become four with firstRow 1. Below three stops it is 0.
    state.firstRow = std::max(0, std::min(state.firstRow, count - 3));
}

bool HasRepeatedStation(const VehicleSchedule& schedule) {
    const uint32_t count = schedule.GetStopCount();
    // The test for more than one stop keeps a lone stop from being compared with itself, since its
    // next index wraps back to 0.
    for (uint32_t i = 0; i < count && count > 1; ++i) {
        const uint32_t next = (i + 1) % count;
        if (IsStationStop(schedule, i) && AtStation(schedule, next, schedule.GetStopTarget(i)))
            return true;
    }
    return false;
}

// The cheap checks come first and the reachability check, which asks for route costs at the stops,
// comes last. A route vehicle of 0 leaves that check out.
bool CanConfirmSchedule(const VehicleSchedule& schedule, bool hasVehicle, ObjectHandle routeVehicle) {
    if (schedule.GetStopCount() < 2)
        return false;
    if (!hasVehicle && !schedule.GetVehicle())
        return false;
    if (HasRepeatedStation(schedule))
        return false;
    return routeVehicle == 0 || FirstUnreachableStop(schedule, routeVehicle) < 0;
}

bool CanReachStop(const VehicleSchedule& schedule, uint32_t i, ObjectHandle vehicle) {
    if (!IsStationStop(schedule, i))
        return true;
    const Station* station = schedule.GetStopStation(i);
    if (!station)
        return false;
    // A station with a negative mode has none of its own, so the schedule's mode decides.
    const uint32_t mode = station->GetMode() < 0 ? schedule.GetMode() : uint32_t(station->GetMode());
    // Aircraft fly anywhere; ships need water that joins the stops.
    if (mode != kModeTrack && mode != kModeRoad && mode != kModeWater)
        return true;
    // A stop alone at its station has nothing to reach.
    bool others = false;
    for (uint32_t n = 0; n < schedule.GetStationStopCount(); ++n)
        others = others || schedule.GetStationOfStop(n) != station;
    if (!others)
        return true;
    // On track each load area is tried in turn and one with a way is enough. A station that
    // reports no area is still tried at point 1; the other modes try point 1 alone.
    const uint32_t points = mode == kModeTrack ? std::max<uint32_t>(station->LoadAreaCount(), 1) : 1;
    for (uint32_t j = 1; j <= points; ++j)
        if (schedule.RouteCostFromStation(*station, j, vehicle) != 0)
            return true;
    return false;
}

int32_t FirstUnreachableStop(const VehicleSchedule& schedule, ObjectHandle vehicle) {
    for (uint32_t i = 0; i < schedule.GetStopCount(); ++i)
        if (!CanReachStop(schedule, i, vehicle))
            return int32_t(i);
    return -1;
}

namespace {

// The route segment of the leg that leaves stop record i, -1 without one.
int32_t LegSegment(const VehicleSchedule& schedule, uint32_t i) {
    if (!schedule.GetKeepsRoutes() || schedule.GetMode() == kModeWater || schedule.GetStationStopCount() < 2)
        return -1;
    // Routes are numbered by station stop and not by stop record, so the record index has to be
    // translated before it is used.
    const int32_t n = schedule.StationStopNumber(i);
    return n >= 0 && schedule.GetRoute(uint32_t(n)) ? n : -1;
}

} // namespace

// Negative coordinates are refused before the casts, which would turn them into huge tile numbers.
bool IsOnLegRoute(VehicleSchedule& schedule, uint32_t i, int32_t x, int32_t y) {
    const int32_t k = LegSegment(schedule, i);
    return k >= 0 && x >= 0 && y >= 0 && schedule.IsTileOnSegment(uint32_t(k), uint32_t(x), uint32_t(y));
}

// The check also proves that the leg has a segment, so the -1 of LegSegment never reaches the
// unsigned cast below.
bool EditLegAt(VehicleSchedule& schedule, uint32_t i, int32_t x, int32_t y) {
    if (!IsOnLegRoute(schedule, i, x, y))
        return false;
    return schedule.TakeBranch(uint32_t(LegSegment(schedule, i)), uint32_t(x), uint32_t(y));
}

std::vector<LegMarker> LegPreviewMarkers(VehicleSchedule& schedule, uint32_t i) {
    std::vector<LegMarker> markers;
    const int32_t k = LegSegment(schedule, i);
    if (k < 0)
        return markers;
    const WaypointList* route = schedule.GetRoute(uint32_t(k));
    if (!route)
        return markers;
    // Each marker points on along the leg and back where it came from.
    uint32_t before = 0;
    route->VisitTiles([&](uint32_t x, uint32_t y, uint8_t, uint8_t mask, uint32_t) {
        LegMarker marker;
        marker.x = int32_t(x);
        marker.y = int32_t(y);
        // Turns the previous tile's directions round by rotating the four bits by two: 1 becomes
        // 4, and 8 becomes 2. The first tile has nothing before it and gets no way back.
        const uint32_t back = ((before << 2) | (before >> 2)) & 15u;
        marker.mask = mask | back;
        before = mask;
        markers.push_back(marker);
    });
    for (LegMarker& marker : markers)
        marker.junction = schedule.IsTileOnSegment(uint32_t(k), uint32_t(marker.x), uint32_t(marker.y));
    return markers;
}

// A type that occurs twice counts twice, and one missing from the table adds nothing. A leg of 30
// against powers of 100 and 50 gives 3000 / 150 = 20; fractions are dropped.
int64_t LegPowerPercent(int64_t legValue, const std::vector<int32_t>& types) {
    int64_t power = 0;
    for (int32_t type : types)
        if (const VehicleRow* row = VehicleTable::Find(type))
            power += row->TractivePower;
    return power > 0 ? legValue * 100 / power : 0;
}

namespace {

// The tiles a vehicle passes along the route, the start not counted.
int64_t RouteTileCount(const WaypointList& route) {
    int64_t tiles = 0;
    for (uint32_t k = 1; k < route.Count(); ++k) {
        const Waypoint& a = route.Get(k - 1);
        const Waypoint& b = route.Get(k);
        tiles += std::max(std::abs(int64_t(b.x) - int64_t(a.x)), std::abs(int64_t(b.y) - int64_t(a.y)));
    }
    return tiles;
}

// The load point tile of stop record i; load point 1 when it names none.
bool StopLoadTile(const VehicleSchedule& schedule, uint32_t i, const Station& station, LayoutTile& tile) {
    const uint32_t point = schedule.GetStopLoadPoint(i);
    return station.GetLoadPoint(point != 0 ? point : 1, tile);
}

} // namespace

int64_t LegLength(const VehicleSchedule& schedule, uint32_t i) {
    const int32_t n = schedule.StationStopNumber(i);
    const uint32_t count = schedule.GetStationStopCount();
    if (n < 0 || count < 2)
        return 0;
    // Trains keep their legs' routes; the others find theirs as they go,
    // so the leg is searched as their vehicles search it.
    if (const WaypointList* route = schedule.GetRoute(uint32_t(n)))
        return RouteTileCount(*route);
    // A schedule that should keep routes but has none for this leg shows 0; no search is started
    // in its place.
    if (schedule.GetKeepsRoutes())
        return 0;
    // The last station stop leads back to the first: with three stops, the leg from number 2 goes
    // to number 0.
    const uint32_t next = (uint32_t(n) + 1) % count;
    const int32_t nextRecord = schedule.StationStopIndex(next);
    const Station* from = schedule.GetStationOfStop(uint32_t(n));
    const Station* to = schedule.GetStationOfStop(next);
    LayoutTile start, goal;
    if (!from || !to || from == to || nextRecord < 0 || !StopLoadTile(schedule, i, *from, start) ||
        !StopLoadTile(schedule, uint32_t(nextRecord), *to, goal))
        return 0;
    WaypointList route;
    const uint32_t cost =
        ScheduleSearch(schedule, ScheduleSearchMode(schedule, *from), uint32_t(n), uint32_t(start.x),
                       uint32_t(start.y), uint32_t(goal.x), uint32_t(goal.y), &route, 0);
    // The search reports failure as 0, and a cost above the limit counts as unreachable too, so
    // the route is measured only after both are ruled out.
    if (cost == 0 || cost > VehicleSchedule::kReachableCost)
        return 0;
    return RouteTileCount(route);
}

std::string ScheduleRowText(const VehicleSchedule& schedule, uint32_t i, const std::vector<int32_t>& types) {
    if (i >= schedule.GetStopCount() || types.empty())
        return std::string();
    const Station* station = schedule.GetStopStation(i);
    const VehicleRow* lead = VehicleTable::Find(types.front());
    const std::string speed = FormatSpeed(InGameWorld(), lead ? float(lead->TravelTimeMsPerSquare) : 0.0f);
    // Taken once and used for both figures, because LegLength may run a whole route search.
    const int64_t leg = LegLength(schedule, i);
    return FormatDatabaseText(GetScheduleUIText(0),
                              {station ? station->GetName() : std::string(), speed, std::to_string(leg),
                               std::to_string(LegPowerPercent(leg, types))});
}

// Marks are cleared before the station and the stop's area are marked, so nothing from an earlier
// selection stays. Records that are no station stops, or whose station cannot be found, are passed
// over.
void MarkScheduleStations(const VehicleSchedule& schedule) {
    for (uint32_t i = 0; i < schedule.GetStopCount(); ++i) {
        if (Station* station = IsStationStop(schedule, i) ? schedule.GetStopStation(i) : nullptr) {
            station->ClearMarks();
            station->SetMarked(true);
            station->MarkArea(schedule.GetStopLoadPoint(i));
        }
    }
}

// Reaches only the stations the schedule names now. Call it before a stop is removed, or the
// removed stop's station may keep its marks.
void UnmarkScheduleStations(const VehicleSchedule& schedule) {
    for (uint32_t i = 0; i < schedule.GetStopCount(); ++i) {
        if (Station* station = IsStationStop(schedule, i) ? schedule.GetStopStation(i) : nullptr) {
            station->ClearMarks();
            station->SetMarked(false);
        }
    }
}

bool ScheduleMessage(const VehicleSchedule& schedule, std::vector<uint8_t>& out) {
    out.clear();
    // The limit leaves room for the vehicle id that goes in front of the schedule.
    return schedule.WriteFlat(out, kMaxPayloadSize - kVehicleIdBytes);
}

// Runs in three steps: find the main vehicle, build all messages, then post them. Every failure
// returns before the first post.
SchedulePostResult PostScheduleCommands(Game& game, ScheduleEditorState& state) {
    if (!state.working)
        return SchedulePostResult::NoVehicle;
    VehicleSchedule& schedule = *state.working;
    // The schedule's own vehicle comes before the editor's, which counts only while it still
    // exists.
    ObjectHandle main = schedule.GetVehicle() ? schedule.GetVehicleHandle() : 0;
    if (!main && EditorVehicle(state))
        main = state.vehicle;
    if (!main)
        return SchedulePostResult::NoVehicle;
    // The editor's consist goes with the schedule: the first 8 words of its
    // settings block name the vehicles.
    auto block = schedule.GetSettingsBlock();
    // Only the words the consist covers are replaced; the rest of the block keeps its values. The
    // empty places are written as well, so vehicles taken out of the consist vanish from the
    // block.
    for (size_t i = 0; i < state.consist.size(); ++i)
        block[i] = state.consist[i];
    schedule.SetSettingsBlock(block);
    // Every message is made before any is posted: a schedule too large for
    // one is refused whole.
    std::vector<std::pair<ObjectHandle, std::vector<uint8_t>>> messages(1);
    messages[0].first = main;
    if (!ScheduleMessage(schedule, messages[0].second))
        return SchedulePostResult::TooLarge;
    for (const ScheduleEditorState::CloneTarget& target : state.cloneTargets) {
        const Vehicle* vehicle = GetVehicle(InGameWorld(), target.vehicle);
        // A target that has gone since the editor opened is left out, and so is the main vehicle,
        // which would otherwise get a second message.
        if (!vehicle || target.vehicle == main)
            continue;
        auto copy = CopySchedule(schedule, target.vehicle);
        std::array<uint32_t, VehicleSchedule::kSettingsWords> targetBlock{};
        std::copy(target.consist.begin(), target.consist.end(), targetBlock.begin());
        copy->SetSettingsBlock(targetBlock);
        // The copy carries the id of the schedule the target runs now, or -1 when it has none, and
        // not the edited schedule's. It must be set before the message is made from the copy.
        copy->SetId(vehicle->GetSchedule() ? vehicle->GetSchedule()->GetId() : -1);
        messages.emplace_back(target.vehicle, std::vector<uint8_t>());
        if (!ScheduleMessage(*copy, messages.back().second))
            return SchedulePostResult::TooLarge;
    }
    for (auto& [vehicle, flat] : messages)
        game.Post(SetScheduleCommand(vehicle, std::move(flat)));
    // Dropped only after a successful post, so a second call returns NoVehicle and posts nothing.
    // The reference taken above is dead from here on.
    state.working.reset();
    return SchedulePostResult::Posted;
}

// Sets the copy, the vehicle and the consist only. The selection, the first row, isNew and the
// clone targets keep their values, so a caller that reuses a state has to reset them.
void EditSchedule(ScheduleEditorState& state, const VehicleSchedule& schedule, int32_t owner,
                  ObjectHandle runner) {
    // Resolves the id afresh and compares the owner, so 0, a vanished vehicle and another
    // company's vehicle all fail alike.
    const auto own = [owner](ObjectHandle id) {
        const Vehicle* vehicle = id ? GetVehicle(InGameWorld(), id) : nullptr;
        return vehicle && vehicle->GetOwner() == owner;
    };
    if (!own(runner))
        runner = own(schedule.GetVehicleHandle()) ? schedule.GetVehicleHandle() : 0;
    state.working = CopySchedule(schedule, runner);
    // Without a usable runner the copy must name no vehicle, since PostScheduleCommands prefers
    // the schedule's vehicle to the editor's.
    if (!runner)
        state.working->SetVehicle(0);
    state.vehicle = runner;
    state.consist = {};
    size_t members = 0;
    const auto block = schedule.GetSettingsBlock();
    // Keeps the consist packed: if the block names 7, a vanished 8 and 9, the consist becomes 7, 9
    // and then zeros.
    for (uint32_t i = 0; i < VehicleSchedule::kSettingsVehicles && members < state.consist.size(); ++i)
        if (own(block[i]))
            state.consist[members++] = block[i];
    // With no usable member in the block, the runner alone forms the consist.
    if (!state.consist[0] && runner)
        state.consist = {runner};
}

// Gives an empty list for a vehicle without a schedule. The null test on the other's schedule has
// to stand before the comparison that uses it.
std::vector<ScheduleEditorState::CloneTarget> FindCloneTargets(const Vehicle& vehicle) {
    std::vector<ScheduleEditorState::CloneTarget> targets;
    const VehicleSchedule* own = vehicle.GetSchedule();
    if (!own)
        return targets;
    for (const Vehicle* other : AllVehicles(InGameWorld())) {
        if (other == &vehicle || other->GetOwner() != vehicle.GetOwner() ||
            other->GetMovingKind() != vehicle.GetMovingKind() ||
            other->GetTypeIndex() != vehicle.GetTypeIndex() ||
            other->GetLoadVariant() != vehicle.GetLoadVariant() || !other->GetSchedule() ||
            !own->IsEqual(other->GetSchedule()))
            continue;
        ScheduleEditorState::CloneTarget target;
        target.vehicle = other->GetId();
        const auto block = other->GetSchedule()->GetSettingsBlock();
        // The target's whole settings block is kept, so that posting can put it back into its copy
        // in place of the editor's consist.
        std::copy(block.begin(), block.end(), target.consist.begin());
        targets.push_back(target);
    }
    return targets;
}

std::string GetScheduleUIText(int32_t row) {
    return ScreenText<UIF_ScheduleTable>(row);
}

bool CanPlaceInConsist(const std::vector<int32_t>& memberTypes, int32_t slot, int32_t type, int32_t parts) {
    const size_t n = memberTypes.size();
    if (parts < 0)
        parts = int32_t(n);
    // With one member of three parts, slots 0 to 2 replace it and need no coupling check; slot 3
    // stands beside it and goes on to the rules below.
    if (n < 1 || (n == 1 && slot >= 0 && slot < parts))
        return true;
    const VehicleRow* added = VehicleTable::Find(type);
    if (!added)
        return false;
    switch (added->CanMultiTraktion) {
    // A value of 1 couples with members of the same vehicle type whose own value allows it. A
    // member of value 2 takes only its own type, and one of value 0 takes none.
    case 1:
        for (int32_t member : memberTypes) {
            const VehicleRow* row = VehicleTable::Find(member);
            if (!row || row->CanMultiTraktion == 0 || row->VehicleType != added->VehicleType ||
                (row->CanMultiTraktion == 2 && member != type))
                return false;
        }
        return true;
    // A value of 2 demands that every member is of exactly this type.
    case 2:
        return std::all_of(memberTypes.begin(), memberTypes.end(), [type](int32_t m) { return m == type; });
    default:
        return false;
    }
}

namespace {

bool IsSharedLoad(int32_t value) {
    return value == kSharedLoads[0] || value == kSharedLoads[1];
}

uint32_t CountLoad(const LoadSlots& slots, int32_t load) {
    return uint32_t(std::count(slots.begin(), slots.end(), load));
}

// Takes slot i out: the later slots move forward and the last is emptied.
void RemoveSlot(LoadSlots& slots, uint32_t i) {
    if (i >= kLoadSlots)
        return;
    std::move(slots.begin() + i + 1, slots.end(), slots.begin() + i);
    slots[kLoadSlots - 1] = -1;
}

// The number of slots before i that hold the value.
uint32_t OrdinalAt(const LoadSlots& slots, uint32_t i, int32_t value) {
    return uint32_t(std::count(slots.begin(), slots.begin() + std::min(i, kLoadSlots), value));
}

} // namespace

// A stop without product values reads as 64 empty slots. Otherwise all 64 values are copied,
// whatever count was stored with them.
LoadSlots GetStopSlots(const VehicleSchedule& schedule, uint32_t stop) {
    LoadSlots slots;
    slots.fill(-1);
    const int32_t* values = nullptr;
    schedule.GetProducts(stop, &values);
    if (values)
        std::copy(values, values + kLoadSlots, slots.begin());
    return slots;
}

// Gaps count as used: 5, -1, 7 stores a count of 3, while a stop with nothing in it stores 0.
void SetStopSlots(VehicleSchedule& schedule, uint32_t stop, const LoadSlots& slots) {
    uint32_t used = 0;
    for (uint32_t i = 0; i < kLoadSlots; ++i)
        if (slots[i] != -1)
            used = i + 1;
    schedule.SetProducts(stop, used, slots);
}

void BalanceSharedLoads(VehicleSchedule& schedule, int32_t load, bool add, uint32_t ordinal) {
    std::vector<uint32_t> stops;
    for (uint32_t i = 0; i < schedule.GetStopCount(); ++i)
        if (IsStationStop(schedule, i))
            stops.push_back(i);
    if (stops.empty())
        return;
    // The start value of fewest lies above any possible count, so the first stop replaces it. Both
    // limits are found before any stop is written, so changes made on the way cannot shift them.
    uint32_t most = 0, fewest = kLoadSlots + 50;
    for (uint32_t i : stops) {
        const uint32_t n = CountLoad(GetStopSlots(schedule, i), load);
        most = std::max(most, n);
        fewest = std::min(fewest, n);
    }
    for (uint32_t i : stops) {
        LoadSlots slots = GetStopSlots(schedule, i);
        uint32_t n = CountLoad(slots, load);
        if (add) {
            // Fills empty slots from the front until the count is reached: counts of 3, 1 and 2
            // all become 3. A stop with no empty slot left stays below.
            for (uint32_t k = 0; k < kLoadSlots && n < most; ++k)
                if (slots[k] == -1) {
                    slots[k] = load;
                    ++n;
                }
        } else if (n > fewest) {
            uint32_t seen = 0;
            // Takes out one occurrence per stop and call, so counts of 2, 1 and 2 become 1 each.
            // Whoever removes several slots has to call once for each.
            for (uint32_t k = 0; k < kLoadSlots; ++k)
                if (slots[k] == load && seen++ == ordinal) {
                    RemoveSlot(slots, k);
                    break;
                }
        }
        SetStopSlots(schedule, i, slots);
    }
}

// Writes the stop back before balancing, because BalanceSharedLoads reads the schedule and not the
// local array. Out of range stops and slots change nothing.
void SetSlotProduct(VehicleSchedule& schedule, uint32_t stop, uint32_t slot, int32_t value, bool shift) {
    if (stop >= schedule.GetStopCount() || slot >= kLoadSlots)
        return;
    LoadSlots slots = GetStopSlots(schedule, stop);
    const int32_t old = slots[slot];
    uint32_t ordinal = 0;
    if (value != -1) {
        if (shift)
            for (uint32_t k = slot; k-- > 0 && slots[k] == -1;)
                slots[k] = value;
        slots[slot] = value;
    } else if (shift) {
        // The run of equal slots that ends at the slot goes as a whole.
        uint32_t first = slot;
        while (first > 0 && slots[first - 1] == old)
            --first;
        // Each removal moves the later slots forward, so the next of the run is again at first. A
        // run over slots 2 to 4 is removed by taking slot 2 out three times.
        for (uint32_t n = slot - first + 1; n > 0; --n) {
            const uint32_t removedOrdinal = OrdinalAt(slots, first, old);
            RemoveSlot(slots, first);
            SetStopSlots(schedule, stop, slots);
            if (IsSharedLoad(old))
                BalanceSharedLoads(schedule, old, false, removedOrdinal);
            // Read again because balancing writes the stops, this one included.
            slots = GetStopSlots(schedule, stop);
        }
    } else {
        if (IsSharedLoad(old) && slot > 0)
            ordinal = OrdinalAt(slots, slot, old);
        RemoveSlot(slots, slot);
    }
    SetStopSlots(schedule, stop, slots);
    // Clearing with Shift has already balanced each removed slot above; doing it again would take
    // one load too many from stops that still hold more.
    if (!(value == -1 && shift)) {
        for (int32_t shared : kSharedLoads)
            if (old == shared && value != shared)
                BalanceSharedLoads(schedule, shared, false, ordinal);
    }
    // Must follow the removal. If this stop went from two of a load to one while the others hold
    // two, adding first would fill it up to two again and undo the change.
    for (int32_t shared : kSharedLoads)
        BalanceSharedLoads(schedule, shared, true, 0);
}

uint32_t ComputeSlotCapacity(uint32_t mode, const std::vector<std::pair<uint32_t, int32_t>>& members) {
    constexpr int32_t kLastInConsist = 17;
    uint64_t capacity = 0;
    if (mode != 1) {
        capacity = members.empty() ? 0 : members.front().first;
    } else {
        // The vehicle of the closing type still counts, and those behind it do not: capacities 20,
        // 20 and 30 with type 17 in second place give 40. The sum is kept in 64 bits so that large
        // values cannot wrap before the cut to 64.
        for (size_t i = 0; i < members.size() && i < 8; ++i) {
            capacity += members[i].first;
            if (members[i].second == kLastInConsist)
                break;
        }
    }
    return uint32_t(std::min<uint64_t>(capacity, kLoadSlots));
}

// Each stop is written back through SetStopSlots, so its stored count shrinks with the slots. A
// capacity of 64 or more empties nothing.
void ClearSlotsFrom(VehicleSchedule& schedule, uint32_t capacity) {
    for (uint32_t i = 0; i < schedule.GetStopCount(); ++i) {
        LoadSlots slots = GetStopSlots(schedule, i);
        for (uint32_t k = capacity; k < kLoadSlots; ++k)
            slots[k] = -1;
        SetStopSlots(schedule, i, slots);
    }
}

int32_t ClampSlotColumn(int32_t column, uint32_t capacity) {
    const int32_t usable = int32_t(std::min(capacity, kLoadSlots));
    // A capacity of 40 allows columns 0 to 24. The inner maximum keeps the upper bound from
    // falling below 0, which std::clamp does not allow.
    return std::clamp(column, 0, std::max(usable - kShownSlots, 0));
}

// At the last usable slot neither value changes. From slot 15 with column 0 and capacity 40, the
// slot becomes 16 and the column 1, so the new slot is the last one shown.
void AdvanceLoadSlot(int32_t& slot, int32_t& column, uint32_t capacity) {
    if (slot + 1 >= int32_t(std::min(capacity, kLoadSlots)))
        return;
    ++slot;
    if (slot >= column + kShownSlots)
        column = slot - kShownSlots + 1;
    else if (slot < column)
        column = slot;
    column = ClampSlotColumn(column, capacity);
}

std::string ConsistPartIcon(const CompositionPart& part, uint8_t colour) {
    constexpr int32_t kConsistPartKind = 22, kTurnedFrames = 2;
    int32_t frame = part.variant;
    // Variant 1 of a turned part asks for frame 3.
    if (part.kind == kPartUnitTurned || part.kind == kPartUnitSecondTurned)
        frame += kTurnedFrames;
    else if (part.kind != kPartUnit && part.kind != kPartUnitSecond)
        return {};
    // The ranges are tested before the file is looked up, so a negative or oversized number never
    // gets that far.
    if (part.type < 0 || part.type > 0xFFFF || frame < 0 || frame > 0xFF ||
        !GraphicSets::HasFrameFile(kConsistPartKind, part.type, frame))
        return {};
    // Chosen only once the picture is known to exist; a refused part returns before this call
    // changes the colour.
    GraphicSets::SelectColour(colour);
    return GraphicSets::GetFilePattern(kConsistPartKind, part.type, frame, 0);
}
