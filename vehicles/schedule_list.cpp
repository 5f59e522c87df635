/*
 * Each world carries its own list of schedules, along with the cost cache and graph counters they
 * share. Functions without a World argument work on the current world, many by passing it to their
 * twin. A schedule enters through RegisterSchedule, which gives it its slot's index as id, and
 * leaves through deletion, which empties the slot, so walks over the list must skip null entries.
 * Saving writes the used ids and then the schedules in the same order; loading checks them in that
 * order and replaces the list only once everything has been read.
 */
#include "vehicles/schedule_list.h"

#include "files/chunk_transfer.h"
#include "gameloop/game_log.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "world/game_clock.h"
#include "world/world.h"

#include <array>
#include <map>
#include <tuple>

namespace {

constexpr uint32_t kTagSdat = ChunkTag("sdat");
// Ids beyond this cannot come from a game: the list would hold more
// schedules than a map has room for vehicles.
constexpr uint32_t kMaxScheduleId = 1u << 16;

using CostKey = std::tuple<ObjectHandle, ObjectHandle, ObjectHandle, uint8_t>;

// Deleting all schedules or loading new ones replaces the entries and empties the costs, but the
// generation counters run on.
struct ScheduleList : WorldAttachment {
    std::vector<std::unique_ptr<VehicleSchedule>> entries;
    std::map<CostKey, uint32_t> costs;
    std::array<uint32_t, 2> graphGenerations{};
};

ScheduleList& List() {
    return CurrentWorld().Attached<ScheduleList>();
}

ScheduleList& List(World& world) {
    return world.Attached<ScheduleList>();
}

} // namespace

uint32_t GetScheduleCount() {
    return uint32_t(List().entries.size());
}

uint32_t GetScheduleCount(World& world) {
    return uint32_t(world.Attached<ScheduleList>().entries.size());
}

VehicleSchedule* GetSchedule(uint32_t i) {
    return GetSchedule(CurrentWorld(), i);
}

VehicleSchedule* GetSchedule(World& world, uint32_t i) {
    ScheduleList& list = world.Attached<ScheduleList>();
    return i < list.entries.size() ? list.entries[i].get() : nullptr;
}

void DeleteSchedule(uint32_t i) {
    DeleteSchedule(CurrentWorld(), i);
}

// The slot is emptied, not erased, so the ids of the other schedules stay valid. Pointers to the
// deleted schedule dangle, and the next registration may reuse its id.
void DeleteSchedule(World& world, uint32_t i) {
    ScheduleList& list = List(world);
    if (i < list.entries.size())
        list.entries[i].reset();
}

void DeleteAllSchedules() {
    DeleteAllSchedules(CurrentWorld());
}

// Here the slots go too, so the next schedule registered gets id 0.
void DeleteAllSchedules(World& world) {
    ScheduleList& list = List(world);
    list.entries.clear();
    list.costs.clear();
}

void RollIncomePeriod(World& world) {
    for (auto& schedule : List(world).entries)
        if (schedule)
            schedule->RollIncomePeriod();
}

VehicleSchedule* RegisterSchedule(std::unique_ptr<VehicleSchedule> schedule) {
    return RegisterSchedule(CurrentWorld(), std::move(schedule));
}

// The list takes ownership and overwrites whatever id the schedule had. With slots {A, null, C}
// the new one gets id 1; with no gap it would be appended as id 3.
VehicleSchedule* RegisterSchedule(World& world, std::unique_ptr<VehicleSchedule> schedule) {
    if (!schedule)
        return nullptr;
    ScheduleList& list = List(world);
    size_t slot = 0;
    while (slot < list.entries.size() && list.entries[slot])
        ++slot;
    if (slot == list.entries.size())
        list.entries.emplace_back();
    schedule->SetId(int32_t(slot));
    list.entries[slot] = std::move(schedule);
    // The pointer survives later growth of the list, since only the owning pointers move, and ends
    // with the schedule's deletion.
    return list.entries[slot].get();
}

VehicleSchedule* CreateSchedule(bool keepsRoutes, ObjectHandle vehicle) {
    auto schedule = std::make_unique<VehicleSchedule>(keepsRoutes, vehicle);
    schedule->SetCreated(CurrentGameTimeMs());
    return RegisterSchedule(std::move(schedule));
}

std::unique_ptr<VehicleSchedule> CopySchedule(const VehicleSchedule& source, ObjectHandle vehicle) {
    return source.Clone(vehicle);
}

// The listed object is filled in place and keeps its slot, so pointers to it stay good. The copy
// remains the caller's.
bool ApplyScheduleCopy(const VehicleSchedule& copy) {
    if (copy.GetId() < 0)
        return false;
    VehicleSchedule* target = GetSchedule(uint32_t(copy.GetId()));
    if (!target)
        return false;
    target->TakeOver(copy);
    return true;
}

void RerouteSchedulesFromStation(ObjectHandle station) {
    for (auto& schedule : List().entries)
        if (schedule)
            schedule->RerouteFromStation(station);
}

void RemoveStationFromAllSchedules(World& world, ObjectHandle station) {
    for (auto& schedule : List(world).entries)
        if (schedule)
            schedule->RemoveStation(station);
}

void NameFromStations(VehicleSchedule& schedule) {
    if (schedule.GetName() != DefaultScheduleName())
        return;
    // Without stops the default name stays; with a single stop, first and last are the same
    // station and its name appears twice.
    const uint32_t count = schedule.GetStationStopCount();
    const Station* first = count ? schedule.GetStationOfStop(0) : nullptr;
    const Station* last = count ? schedule.GetStationOfStop(count - 1) : nullptr;
    if (!first || !last)
        return;
    schedule.SetName(first->GetName() + " - " + last->GetName());
}

void RebuildDamagedRoutes(World& world) {
    for (auto& schedule : List(world).entries) {
        if (schedule && schedule->NeedsRouteRebuild()) {
            schedule->RebuildRoutes(schedule->GetVehicleHandle());
            schedule->ClearNeedsRouteRebuild();
        }
    }
}

bool SaveSchedules() {
    return SaveSchedules(CurrentWorld());
}

// Walking the slots upwards gives strictly rising ids, which LoadSchedules insists on. Slots {A,
// null, C} are written as ids 0 and 2, followed by A and C.
bool SaveSchedules(World& world) {
    ScheduleList& list = List(world);
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < list.entries.size(); ++i)
        if (list.entries[i])
            ids.push_back(uint32_t(i));
    uint32_t tag = kTagSdat;
    BeginChunk(tag);
    TransferVector(ids);
    EndChunk();
    for (uint32_t id : ids)
        if (!list.entries[id]->Transfer())
            return false;
    return !StreamFailed();
}

bool LoadSchedules() {
    return LoadSchedules(CurrentWorld());
}

bool LoadSchedules(World& world) {
    uint32_t tag = 0;
    BeginChunk(tag);
    std::vector<uint32_t> ids;
    bool listed = false;
    if (tag == kTagSdat)
        listed = TransferVector(ids) >= 8;
    EndChunk();
    // This must come before the test of listed, which is also false here and would report an empty
    // section as damage.
    if (tag == 0 && !StreamFailed() && ChunkBytesLeft() == 0) {
        // An empty section: a game without schedules.
        DeleteAllSchedules(world);
        return true;
    }
    if (!listed || StreamFailed()) {
        GameLog("saved game: the schedules' \"sdat\" chunk is missing or damaged");
        return false;
    }
    std::vector<std::unique_ptr<VehicleSchedule>> entries;
    for (size_t i = 0; i < ids.size(); ++i) {
        const uint32_t id = ids[i];
        // Checked before the resize, so a damaged id cannot demand a huge list: the highest
        // accepted is 65535. A repeated id fails as well, as the third of 0, 2, 2 does.
        if (id >= kMaxScheduleId || (i > 0 && id <= ids[i - 1])) {
            GameLog("saved game: schedule id %u is out of order or beyond %u", id, kMaxScheduleId);
            return false;
        }
        // Ids missing from the list become free slots: after 0 and 2 there are three entries, with
        // slot 1 null.
        if (entries.size() <= id)
            entries.resize(size_t(id) + 1);
        auto schedule = std::make_unique<VehicleSchedule>(false, 0);
        if (!schedule->Transfer()) {
            GameLog("saved game: schedule %u cannot be read", id);
            return false;
        }
        // A listed schedule's records name it: records of another in its
        // place (a copy, a list that skips one) would run its vehicles on
        // the wrong stops.
        if (schedule->GetId() != int32_t(id)) {
            GameLog("saved game: the records listed as schedule %u are schedule %d's", id, schedule->GetId());
            return false;
        }
        entries[id] = std::move(schedule);
    }
    if (ChunkBytesLeft() > 0) {
        GameLog(
            "saved game: the schedules' section holds %u bytes of records beyond its %zu listed schedules",
            ChunkBytesLeft(), ids.size());
        return false;
    }
    // Nothing can fail from here on, so the old schedules are given up only now.
    ScheduleList& list = List(world);
    list.entries = std::move(entries);
    list.costs.clear();
    return true;
}

// On a miss cost is left untouched. While a track change is pending every lookup misses, even for
// a rating stored a moment before.
bool LookupLoadPointCost(ObjectHandle station, ObjectHandle previous, ObjectHandle next, uint8_t j,
                         uint32_t& cost) {
    ScheduleList& list = List();
    // Ratings taken before the track changed no longer hold; the next
    // search builds the graph anew, which would empty them too.
    if (HasNetworkChanged(kModeTrack)) {
        list.costs.clear();
        return false;
    }
    auto it = list.costs.find(CostKey(station, previous, next, j));
    if (it == list.costs.end())
        return false;
    cost = it->second;
    return true;
}

// A rating already kept under the same key is overwritten.
void StoreLoadPointCost(ObjectHandle station, ObjectHandle previous, ObjectHandle next, uint8_t j,
                        uint32_t cost) {
    List().costs[CostKey(station, previous, next, j)] = cost;
}

void ClearLoadPointCostCache() {
    List().costs.clear();
}

void NoteRouteGraphRebuilt(uint32_t mode) {
    if (mode < 2)
        ++List().graphGenerations[mode];
}

// Other modes always answer 0, so comparing generations never shows a change for them.
uint32_t RouteGraphGeneration(uint32_t mode) {
    return mode < 2 ? List().graphGenerations[mode] : 0;
}
