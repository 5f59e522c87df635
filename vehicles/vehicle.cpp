/*
 * Handles what a vehicle holds between its steps: its set-up, its schedule, its coupled units, its
 * station slot, and saving and loading. The schedule belongs to the world's list and the vehicle
 * has a bare pointer to it, which is also how it reaches the stations of its stops, so a booked
 * slot must be given up before the pointer or the stops change. State and wake time meet in
 * ListWake; code that overwrites the running state without SetState calls it directly. Serialize
 * uses the same code in both directions, the stream mode deciding which, and a load ends in
 * RepairLoaded.
 */
#include "vehicles/vehicle.h"

#include "data/generated/vehicle_tables.h"
#include "files/chunk_refusal.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "gameloop/game_log.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "vehicles/schedule_list.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/prices.h"
#include "world/special_track.h"
#include "world/world_map.h"

#include <bit>
#include <cstring>
#include <typeinfo>

namespace {

// The order matters: dat1 carries the route's length and must come before dat2, whose reader needs
// that count. The 0 ends the list.
constexpr uint32_t kVehicleTags[] = {ChunkTag("vec1"), ChunkTag("vec2"), ChunkTag("vec3"), ChunkTag("vec4"),
                                     ChunkTag("vec5"), ChunkTag("vec6"), ChunkTag("vec7"), ChunkTag("vec8"),
                                     ChunkTag("sch"),  ChunkTag("dat1"), ChunkTag("dat2"), 0};
constexpr uint32_t kDataTag = ChunkTag("data");
constexpr uint32_t kLanesTag = ChunkTag("lane");
// A reserved slot names a platform or bay: at most 64 of them.
constexpr uint32_t kMaxSlot = 64;
// The slot numbers that have a reservation bit.
constexpr uint32_t kMaxReservedBit = 31;

// Indexed by the state number, 0 to 19, so the order must follow VehicleState. Number 15 has no
// state and keeps an empty name to hold the later ones in place.
const char* const kStateNames[20] = {
    "ST_VEHICLE_DEAD",
    "ST_VEHICLE_WAITS_PLACING",
    "ST_VEHICLE_MOVING",
    "ST_VEHICLE_ARRIVES_AT_STATION",
    "ST_VEHICLE_UNLOADING",
    "ST_VEHICLE_READY_TO_GO",
    "ST_VEHICLE_BLOCKED_AT_STATION",
    "ST_VEHICLE_BLOCKED_ON_TRACK",
    "ST_VEHICLE_ENTERING_STATION",
    "ST_VEHICLE_WAITING_IN_STATION",
    "ST_VEHICLE_WAITS_PASSING",
    "ST_VEHICLE_IS_PASSING",
    "ST_VEHICLE_IS_TURNING",
    "ST_VEHICLE_IS_BROKEN",
    "ST_VEHICLE_READY_TO_BE_REMOVED",
    "",
    "ST_VEHICLE_TANKING_WATER",
    "ST_VEHICLE_LOADING",
    "ST_VEHICLE_TANKING_WATER_IN_STATION",
    "ST_VEHICLE_AIR_FLY_TO_NEW_STATION",
};

uint32_t Now() {
    return CurrentGameTimeMs();
}

// A list of fixed-size records (at most 64 bytes each), field images made
// by the caller.
template <typename T, typename ToBytes, typename FromBytes>
void TransferRecords(std::vector<T>& values, uint32_t size, ToBytes toBytes, FromBytes fromBytes) {
    // Elements pass through a fixed stack buffer, so a larger record is skipped without being
    // transferred. The largest laid out here, the car motion record, takes 52 bytes.
    constexpr uint32_t kLargestRecord = 64;
    const bool loading = StreamMode() == kStreamLoad;
    if (size > kLargestRecord || (loading && ChunkBytesLeft() == 0))
        return;
    uint32_t count = uint32_t(values.size());
    // The stored record size can differ from today's size on a load, so it is kept and passed
    // along with each element.
    const uint32_t stored = TransferListHeader(count, size);
    if (StreamFailed() || (loading && stored == 0))
        return;
    if (loading)
        values.assign(count, T{});
    // On a load, toBytes first writes the default record into the buffer, so bytes the read leaves
    // alone keep their defaults, such as -1 for a car's product.
    for (T& value : values) {
        uint8_t bytes[kLargestRecord] = {};
        toBytes(value, bytes);
        TransferListElement(bytes, size, loading ? stored : size);
        if (loading)
            fromBytes(bytes, value);
    }
}

// The same with the records laid out by their field table.
template <typename T, typename... F>
void TransferRecords(std::vector<T>& values, const RecordLayout<T, F...>& layout) {
    const uint32_t size = layout.Size();
    TransferRecords(
        values, size, [&](const T& value, uint8_t* bytes) { layout.Store(value, std::span(bytes, size)); },
        [&](const uint8_t* bytes, T& value) { layout.Load(std::span(bytes, size), value); });
}

// A car, a trail point and a passenger's or a letter's record as saved.
constexpr auto kCarRecordLayout = MD_RECORD_LAYOUT(CarRecord, 20, MD_CAR_RECORD_FIELDS);
// Five 4-byte fields at offsets 0 to 16 fill the 20 bytes. A field added to the macro needs the
// size here changed as well.
static_assert(kCarRecordLayout.FieldsCoverEveryByte());

constexpr auto kTrailPointLayout = MD_RECORD_LAYOUT(TrailPoint, 8, MD_TRAIL_POINT_FIELDS);
static_assert(kTrailPointLayout.FieldsCoverEveryByte());

// A car's motion record: thirteen words.
constexpr auto kCarMotionLayout = MD_RECORD_LAYOUT(CarMotion, 52, MD_CAR_MOTION_FIELDS);
static_assert(kCarMotionLayout.FieldsCoverEveryByte());

constexpr auto kCargoRecordLayout = MD_RECORD_LAYOUT(CargoRecord, 20, MD_CARGO_RECORD_FIELDS);
static_assert(kCargoRecordLayout.FieldsCoverEveryByte());

// A waypoint of a saved route ("dat2"): its four fields, each sized.
void TransferSizedWaypoint(Waypoint& w) {
    TransferSizedValue(w.x);
    TransferSizedValue(w.y);
    TransferSizedValue(w.value);
    TransferSizedValue(w.direction);
}

// The `count` entries of a map keyed by a sized word, in key order, each
// key followed by its value as `transferValue` moves it; a load adds the
// entries read. False, at once, when `transferValue` refuses a value.
template <typename Value, typename TransferValue>
bool TransferKeyedEntries(std::map<uint32_t, Value>& entries, uint32_t count, TransferValue&& transferValue) {
    const bool loading = StreamMode() == kStreamLoad;
    auto entry = entries.begin();
    for (uint32_t i = 0; i < count; ++i) {
        // Map keys cannot be changed in place, so a save sends a copy. A load reads into a local
        // pair and inserts it once the value is complete; a key read twice keeps the later value.
        uint32_t key = loading ? 0 : entry->first;
        Value read{};
        Value& value = loading ? read : entry->second;
        TransferSizedValue(key);
        if (!transferValue(value))
            return false;
        if (loading)
            entries[key] = std::move(value);
        else
            ++entry;
    }
    return true;
}

// Moves both maps, first the cargo aboard, then the boarding lists. Each count from the stream is
// weighed against the bytes left before its loop runs, so a damaged count cannot start a huge
// loop. The product is taken in 64 bits: 0x10000000 times 16 would wrap to 0 in 32 bits and pass
// the check.
void TransferCargoBook(CargoBook& book) {
    const bool loading = StreamMode() == kStreamLoad;
    uint32_t count = uint32_t(book.aboard.size());
    if (Transfer(count) < 4)
        return;
    // An entry takes a sized key and a list header at least.
    if (loading && uint64_t(count) * 16 > ChunkBytesLeft()) {
        RefuseStreamData("vehicle: a cargo book counts " + std::to_string(count) + " destinations in " +
                         std::to_string(ChunkBytesLeft()) + " bytes");
        book.aboard.clear();
        return;
    }
    TransferKeyedEntries(book.aboard, count, [](std::vector<CargoRecord>& records) {
        TransferRecords(records, kCargoRecordLayout);
        return true;
    });
    uint32_t outer = uint32_t(book.boardings.size());
    if (Transfer(outer) < 4)
        return;
    // By now the cargo aboard has been read and stays; a bad count here empties the boarding lists
    // alone.
    if (loading && uint64_t(outer) * 12 > ChunkBytesLeft()) {
        GameLog("vehicle: a cargo book announces %u boarding lists in %u bytes", outer, ChunkBytesLeft());
        book.boardings.clear();
        return;
    }
    // When an inner list is refused, the outer loop ends before that entry is inserted: the lists
    // read before it stay, the refused one is dropped. A save refuses nothing.
    TransferKeyedEntries(book.boardings, outer, [loading](std::map<uint32_t, uint32_t>& inner) {
        uint32_t n = uint32_t(inner.size());
        Transfer(n);
        if (loading && uint64_t(n) * 16 > ChunkBytesLeft()) {
            GameLog("vehicle: a boarding list announces %u entries in %u bytes", n, ChunkBytesLeft());
            return false;
        }
        return TransferKeyedEntries(inner, n, [](uint32_t& value) {
            TransferSizedValue(value);
            return true;
        });
    });
}

} // namespace

const char* VehicleStateName(int32_t state) {
    // The coupled, held and idle states are negative and so also give an empty name.
    return state >= 0 && state < 20 ? kStateNames[state] : "";
}

namespace {

Vehicle* AsVehicle(MapObject* object) {
    // The class is final: comparing the type is the whole test.
    return object && typeid(*object) == typeid(Vehicle) ? static_cast<Vehicle*>(object) : nullptr;
}

bool CollectVehicle(std::vector<Vehicle*>& out, MovingObject& object) {
    if (auto* v = dynamic_cast<Vehicle*>(&object))
        out.push_back(v);
    return true;
}

} // namespace

Vehicle* GetVehicle(ObjectHandle id) {
    return AsVehicle(MovingObjectFromId(id));
}

Vehicle* GetVehicle(World& world, ObjectHandle id) {
    return AsVehicle(MovingObjectFromId(world, id));
}

std::vector<Vehicle*> AllVehicles() {
    std::vector<Vehicle*> out;
    ForEachMovingObject([&out](MovingObject& object) { return CollectVehicle(out, object); });
    return out;
}

std::vector<Vehicle*> AllVehicles(World& world) {
    std::vector<Vehicle*> out;
    ForEachMovingObject(world, [&out](MovingObject& object) { return CollectVehicle(out, object); });
    return out;
}

// A vehicle whose type row is missing or names a mode outside 0 to 3 counts as mode 0, since
// GetConnectionType falls back to that.
std::vector<Vehicle*> VehiclesOf(int32_t owner, int32_t mode) {
    std::vector<Vehicle*> out;
    for (Vehicle* v : AllVehicles())
        if (v->GetOwner() == owner && v->GetConnectionType() == mode)
            out.push_back(v);
    return out;
}

Vehicle::~Vehicle() {
    // The schedule belongs to the list; the reservations of a running
    // vehicle are given up by its seller (see ReleaseForRemoval), since the
    // world's other objects may already be gone here.
    schedule_ = nullptr;
}

void Vehicle::SetWake(uint32_t previous, uint32_t next) {
    block_.previousWake = previous;
    block_.wakeTime = next;
    ListWake();
}

void Vehicle::ListWake() {
    // UINT32_MAX stands for never. The block's own wakeTime is left alone, so SetState can list it
    // again when the vehicle returns to a state that takes steps.
    SetNextWake(StepsInState(GetState()) ? block_.wakeTime : UINT32_MAX);
}

uint32_t Vehicle::GetCapacity() const {
    const VehicleRow* row = Row();
    return row && row->Capacity > 0 ? uint32_t(row->Capacity) : 0;
}

// Takes off a whole-number share of today's price for each full year. With a price of 1000 and a
// lifetime of 30 the share is 33, so after 29 years 1000 - 957 = 43 is left, and from year 30 on
// the value is 0.
int64_t Vehicle::GetCurrentValue() const {
    const GameClock* clock = GetGameClock(GetWorld());
    const uint32_t year = clock ? clock->GetCurrentYear() : kFirstYear;
    // A purchase year later than the clock's gives an age of 0 instead of wrapping the unsigned
    // subtraction.
    const uint32_t years = year >= GetPurchaseYear() ? year - GetPurchaseYear() : 0;
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    const uint32_t lifetime =
        constants && constants->DepreciationTime > 0 ? uint32_t(constants->DepreciationTime) : 0;
    // This also catches a lifetime of 0, from missing constants, before the division below.
    if (years >= lifetime)
        return 0;
    const uint32_t price = uint32_t(GetVehiclePrice(GetTypeIndex(), uint32_t(std::max(owner_, 0))));
    return int64_t(price - price / lifetime * years);
}

int32_t Vehicle::GetScheduleIndex() const {
    return schedule_ ? schedule_->GetId() : -1;
}

uint32_t Vehicle::GetNextStop() const {
    const uint32_t count = schedule_ ? schedule_->GetStopCount() : 0;
    // The stops form a ring: with three stops, stop 2 is followed by 0. With a single stop the
    // next one is the current one, which ReleaseStationSlot has to allow for.
    return count ? (GetCurrentStop() + 1) % count : 0;
}

// Brings the lists to the sizes the rest of the class indexes by. The motion list is cut but never
// padded, because its length says how many cars it describes.
void Vehicle::SizeVectors() {
    trail_.resize(kTrail);
    trailObjects_.resize(kTrail);
    trailFlags_.resize(kTrail);
    if (motion_.size() > kTrail)
        motion_.resize(kTrail);
    cars_.resize(kCars);
    // Passing 0 adds no used cars but clamps carsUsed_ to the new list size, which matters after a
    // load brought more than kCars records.
    NoteCarsUsed(0);
}

void Vehicle::ResetCargoBooks() {
    passengers_ = {};
    mail_ = {};
    block_.passengersAboard = 0;
    block_.passengerCapacity = 0;
    block_.mailAboard = 0;
    block_.mailCapacity = 0;
}

void Vehicle::Init(int32_t type, int32_t owner, uint32_t value) {
    block_ = VehicleBlock{};
    block_.value = value;
    SetState(kStateIdle);
    // The block was replaced without SetState, so the state that SetState compared with is the
    // fresh block's and it may have seen no change. This call makes the wake table agree in any
    // case.
    ListWake();
    ResetCargoBooks();
    // The type has to be set before the mode is asked for below, since GetConnectionType reads it
    // from the type row.
    SetTypeIndex(type);
    SetOwner(owner);
    route_.reset();
    // The schedule is the list's: only the pointer goes.
    schedule_ = nullptr;
    cars_.assign(kCars, CarRecord{});
    carsUsed_ = 0;
    trail_.assign(kTrail, TrailPoint{});
    trailObjects_.assign(kTrail, 0);
    trailFlags_.assign(kTrail, 0);
    motion_.clear();
    block_.condition = 100.0f;
    block_.water = 100.0f;
    block_.trailLength = 1;
    block_.spare32 = 1;
    const GameClock* clock = GetGameClock(GetWorld());
    const uint64_t ticks = clock ? clock->GetTicks() : 0;
    block_.startTick = ticks;
    block_.lastRepairTick = ticks;
    block_.runningCostBookings = 1;
    block_.holdingSince = 1000000;
    block_.purchaseYear = clock ? clock->GetCurrentYear() : kFirstYear;
    uint32_t highest = 0;
    const int32_t mode = GetConnectionType();
    // Numbers run per owner and mode and gaps are not filled: with 1, 2 and 5 taken the new
    // vehicle gets 6, and the first one gets 1.
    for (Vehicle* other : VehiclesOf(owner, mode))
        if (other != this)
            highest = std::max(highest, other->GetNumber());
    block_.number = highest + 1;
}

void Vehicle::SetHead(int32_t x, int32_t y) {
    // The saved lanes name trail tiles by their place in the trail.
    ForgetSavedLanes();
    // The trail's points, objects and flags are pushed together, so that one index means the same
    // tile in all three.
    trail_.PushFront({x, y});
    // The switch or crossing the head now stands on, 0 for none.
    const SpecialTrackBase* piece =
        x >= 0 && y >= 0 ? GetWorld().Map().FindSpecialTrack(uint32_t(x), uint32_t(y)) : nullptr;
    trailObjects_.PushFront(piece ? piece->GetId() : 0);
    trailFlags_.PushFront(0);
    SetPosition(x, y);
}

// Must run while schedule_ still points to the schedule under which the slot was booked, with its
// old stops. Without a schedule it does nothing, and the slot number stays.
void Vehicle::ReleaseStationSlot() {
    if (GetConnectionType() == kModeAir) {
        ReleaseAirSlot();
        return;
    }
    if (!schedule_)
        return;
    const uint32_t slot = GetReservedSlot();
    const int32_t mode = GetConnectionType();
    // The slot is held at the current stop's station; the next stop's
    // station may have promised one too (its vehicle set holds the id).
    const uint32_t current = GetCurrentStop();
    const uint32_t next = GetNextStop();
    for (uint32_t stop : {current, next}) {
        Station* station = schedule_->GetStopStation(stop);
        if (!station || (stop != current && !station->HasVehicle(id_)))
            continue;
        // A ship clears the station's busy mark only when that mark names its own slot, so another
        // vehicle's mark survives.
        if (slot != 0 && (mode == kModeWater || mode == kModeAir) && station->GetBusySlot() == slot)
            station->SetBusySlot(0);
        // Slots 32 to 64 are valid numbers but have no reservation bit to clear.
        if (slot >= 1 && slot <= kMaxReservedBit)
            station->SetLoadAreaReserved(slot, false);
        station->EraseKey(id_);
        // With one stop both entries are the same station, which needs to be released once.
        if (next == current)
            break;
    }
    block_.reservedSlot = 0;
}

void Vehicle::ReleaseReservations() {
    ReleaseLanes();
}

// Fills the unit list from the schedule's settings. An entry that cannot be coupled becomes 0, or
// this vehicle itself in place 0, so the train always has a lead.
void Vehicle::TakeUnits() {
    if (!schedule_)
        return;
    const auto block = schedule_->GetSettingsBlock();
    for (uint32_t i = 0; i < kUnits; ++i) {
        const ObjectHandle unit = i < VehicleSchedule::kSettingsVehicles ? block[i] : 0;
        Vehicle* other = unit && unit != id_ ? GetVehicle(unit) : nullptr;
        // Only idle or held vehicles of the same owner can be coupled.
        if (!other || other->GetOwner() != owner_ ||
            (other->GetState() != kStateIdle && other->GetState() != kStateHeld)) {
            SetUnit(i, i == 0 ? id_ : 0);
            continue;
        }
        SetUnit(i, unit);
        // Coupling takes the unit out of the idle and held states, so a second entry with the same
        // id, or another train naming it, fails the test above.
        other->SetState(kStateCoupled);
        for (uint32_t k = 0; k < kUnits; ++k)
            other->SetUnit(k, 0);
        other->ResetCargoBooks();
    }
    if (GetUnit(0) == 0)
        SetUnit(0, id_);
}

void Vehicle::ReleaseUnits(bool keepOwn) {
    for (uint32_t i = 0; i < kUnits; ++i) {
        const ObjectHandle unit = GetUnit(i);
        Vehicle* other = unit && unit != id_ ? GetVehicle(unit) : nullptr;
        // The state test spares a vehicle that is no longer coupled or held: its entry here is
        // cleared, but its own schedule, units and cargo stay.
        if (other && (other->GetState() == kStateCoupled || other->GetState() == kStateHeld)) {
            other->SetState(kStateIdle);
            other->schedule_ = nullptr;
            for (uint32_t k = 0; k < kUnits; ++k)
                other->SetUnit(k, 0);
            other->ResetCargoBooks();
        }
        if (!keepOwn || unit != id_)
            SetUnit(i, 0);
    }
}

void Vehicle::SetSchedule(VehicleSchedule* schedule) {
    if (!schedule || GetState() == kStateBroken)
        return;
    // schedule_ must point into the world's list, as the vehicle does not own it. Matching the id
    // is not enough: unless the list holds this very object under that id, a copy is registered
    // and used.
    VehicleSchedule* listed = schedule;
    if (schedule->GetId() < 0 || ::GetSchedule(GetWorld(), uint32_t(schedule->GetId())) != schedule)
        listed = RegisterSchedule(GetWorld(), CopySchedule(*schedule, id_));
    const uint32_t now = Now();
    // A vehicle without a running schedule has no bookings to give up, so it starts at stop 0 and
    // waits to be placed.
    if (GetState() == kStateIdle || !schedule_) {
        schedule_ = listed;
        block_.currentStop = 0;
        SetState(kStateWaitsPlacing);
        SetWake(now, now);
        block_.stepTime = 0;
        TakeUnits();
        return;
    }
    // The old stops are still the schedule's: give up their slot first.
    const ObjectHandle oldNext = schedule_->GetStopTarget(GetNextStop());
    ReleaseStationSlot();
    // The old units go idle before the new ones are taken, because TakeUnits accepts idle or held
    // vehicles only. A unit named by both schedules is thus released and coupled again.
    ReleaseUnits(true);
    schedule_ = listed;
    TakeUnits();
    TakeNewStops(oldNext);
}

// The comparison with kStateDead also rules out held and coupled units, whose states are negative.
bool Vehicle::RunsOnTheMap() const {
    return schedule_ && GetState() != kStateIdle && GetState() != kStateBroken &&
           GetState() != kStateWaitsPlacing && GetState() > kStateDead &&
           GetState() != kStateReadyToBeRemoved;
}

ObjectHandle Vehicle::LeaveStopsBeforeEdit() {
    if (!RunsOnTheMap())
        return 0;
    // Read before the edit, since afterwards the schedule no longer tells where the vehicle was
    // heading.
    const ObjectHandle oldNext = schedule_->GetStopTarget(GetNextStop());
    ReleaseStationSlot();
    return oldNext;
}

void Vehicle::ResumeAfterEdit(ObjectHandle oldNext) {
    if (RunsOnTheMap())
        TakeNewStops(oldNext);
}

// Needs a schedule, and the old slot already given up. If the next stop's target is unchanged the
// route stays and just an unloading vehicle changes state; otherwise the route is dropped and the
// vehicle waits blocked on the track. Either way it wakes at once.
void Vehicle::TakeNewStops(ObjectHandle oldNext) {
    if (GetCurrentStop() >= schedule_->GetStopCount())
        block_.currentStop = 0;
    if (schedule_->LacksStations(true) || schedule_->GetStopTarget(GetNextStop()) != oldNext) {
        route_.reset();
        SetRoutePosition(1);
        SetState(kStateBlockedOnTrack);
    } else if (GetState() == kStateUnloading) {
        SetState(kStateBlockedAtStation);
    }
    const uint32_t now = Now();
    SetWake(now, now);
}

// The releases come before the pointer is cleared, because the station slot is found through the
// schedule's stops.
void Vehicle::RemoveFromSchedule(int32_t index) {
    if (!schedule_ || schedule_->GetId() != index)
        return;
    ReleaseStationSlot();
    ReleaseSignalBlocks();
    ReleaseReservations();
    ReleaseUnits(true);
    schedule_ = nullptr;
    route_.reset();
    SetState(kStateIdle);
    ResetCargoBooks();
}

// Must be called while the stations and the schedule still exist; the destructor gives nothing
// back. Lanes and units are released in any state, the slot and signal blocks only for a vehicle
// in a stepping state.
void Vehicle::ReleaseForRemoval() {
    // Everything it holds goes: the slot and queue place at its stops, its
    // signal block and its lanes.
    if (GetState() > kStateDead && GetState() != kStateReadyToBeRemoved) {
        ReleaseStationSlot();
        ReleaseSignalBlocks();
    }
    ReleaseReservations();
    ReleaseUnits(false);
    // The schedule no longer names it: its id may soon be another's.
    if (schedule_ && schedule_->GetVehicleHandle() == id_)
        schedule_->SetVehicle(0);
    schedule_ = nullptr;
}

void Vehicle::WakeNow() {
    // The previous wake time is kept. In a state that takes no steps this lists nothing, as
    // ListWake still answers never.
    SetWake(block_.previousWake, Now());
}

void Vehicle::RepairLoaded() {
    SizeVectors();
    const int32_t state = GetState();
    // States from -3 to 19 are accepted, except 15, which has no meaning here. Any other becomes a
    // state that takes steps, so the vehicle does not stand still for good.
    if (state < kStateIdle || state > kStateFlyToNewStation || state == 15) {
        GameLog("vehicle %u: state %d is unknown; it waits blocked", id_, state);
        SetState(kStateBlockedOnTrack);
    }
    if (GetReservedSlot() > kMaxSlot) {
        GameLog("vehicle %u: reserved slot %u is beyond %u; none is held", id_, GetReservedSlot(), kMaxSlot);
        block_.reservedSlot = 0;
    }
    RecountCargo();
    // The loaded block was filled without SetState, so the wake table has not yet heard of its
    // state or wake time.
    ListWake();
    if (GetOccupiedLength() > kTrail)
        SetOccupiedLength(kTrail);
    InvalidateLanes(GetWorld());
}

// The lanes a vehicle held when saved, where they are not the ones a load
// would give it (a vehicle the deadlock resolution let pass another): a
// chunk after the trail levels, which loaders that do not know it skip.
void Vehicle::TransferSavedLanes() {
    if (StreamMode() == kStreamLoad) {
        haveSavedLanes_ = false;
        savedLanes_.clear();
        // A save without the lane chunk leaves the cleared state above, and RestoreLanes then has
        // no saved lanes to use.
        if (ChunkBytesLeft() < 8 || PeekChunkTag() != kLanesTag)
            return;
        uint32_t tag = kLanesTag;
        BeginChunk(tag);
        std::vector<uint8_t> held;
        // A list longer than the trail is refused whole, since its entries stand for trail tiles.
        // The chunk is closed below in either case.
        if (tag == kLanesTag && TransferVector(held) > 0 && held.size() <= kTrail) {
            // Only bits 0 and 1 name lanes, so a stored 7 becomes 3.
            for (uint8_t& lanes : held)
                lanes &= 3;
            savedLanes_ = std::move(held);
            haveSavedLanes_ = true;
        }
        EndChunk();
        return;
    }
    std::vector<uint8_t> held;
    // In the usual case nothing is written, and the missing chunk itself tells the loader that the
    // lanes are the ordinary ones.
    if (!HeldLanesDiffer(held))
        return;
    uint32_t tag = kLanesTag;
    BeginChunk(tag);
    TransferVector(held);
    EndChunk();
}

void Vehicle::Serialize() {
    MapObject::Serialize();
    const bool loading = StreamMode() == kStreamLoad;
    if (loading) {
        SizeVectors();
        // After a load any car may carry something, so the scans must cover the whole list until
        // the count is raised or clamped again.
        carsUsed_ = uint32_t(cars_.size());
    }
    uint32_t routeCount = route_ ? route_->Count() : 0;
    bool haveCount = false;
    TransferTagList(kVehicleTags, [&](uint32_t tag) {
        switch (tag) {
        case ChunkTag("vec1"):
            kVehicleBlockLayout.TransferSized(block_);
            return;
        case ChunkTag("vec2"):
            TransferRecords(cars_, kCarRecordLayout);
            if (loading)
                carsUsed_ = uint32_t(cars_.size());
            return;
        case ChunkTag("vec3"):
            TransferRecords(trail_.Linear(), kTrailPointLayout);
            return;
        case ChunkTag("vec4"):
            TransferRecords(motion_, kCarMotionLayout);
            return;
        case ChunkTag("vec5"):
            TransferCargoBook(passengers_);
            return;
        case ChunkTag("vec6"):
            TransferCargoBook(mail_);
            return;
        case ChunkTag("vec7"):
            TransferVector(trailObjects_.Linear());
            return;
        case ChunkTag("vec8"): {
            uint32_t data = kDataTag;
            BeginChunk(data);
            if (data == kDataTag)
                TransferVector(trailFlags_.Linear());
            EndChunk();
            TransferSavedLanes();
            return;
        }
        case ChunkTag("sch"): {
            // A pointer cannot be saved, so the schedule goes by its index, -1 for none. The index
            // is looked up at once, so the schedule list has to be loaded before the vehicles.
            int32_t index = GetScheduleIndex();
            TransferSizedValue(index);
            if (loading)
                schedule_ = index >= 0 ? ::GetSchedule(GetWorld(), uint32_t(index)) : nullptr;
            return;
        }
        case ChunkTag("dat1"):
            TransferSizedValue(routeCount);
            haveCount = true;
            return;
        case ChunkTag("dat2"): {
            if (!loading) {
                for (uint32_t i = 0; i < routeCount; ++i) {
                    Waypoint w = route_->Get(i);
                    TransferSizedWaypoint(w);
                }
                return;
            }
            // Without a dat1 before it, routeCount still tells the length of the present route,
            // not that of the saved one.
            if (!haveCount)
                return;
            // Each entry takes four sized fields, 29 bytes.
            if (uint64_t(routeCount) * 29 > ChunkBytesLeft()) {
                GameLog("vehicle %u: its route announces %u entries in %u bytes; it plans anew", id_,
                        routeCount, ChunkBytesLeft());
                return;
            }
            auto route = std::make_unique<WaypointList>(std::max<uint32_t>(routeCount, 1));
            const MapGrid& map = GetWorld().Map();
            bool onMap = true;
            for (uint32_t i = 0; i < routeCount; ++i) {
                Waypoint w;
                TransferSizedWaypoint(w);
                // One point off the map spoils the whole route, but the remaining entries are
                // still read before it is refused.
                onMap = onMap && w.x < map.GetWidth() && w.y < map.GetHeight();
                route->Add(w.x, w.y);
                route->SetValue(i, w.value);
                route->SetDirection(i, w.direction);
            }
            if (!onMap) {
                GameLog("vehicle %u: its route leaves the map; it plans anew", id_);
                return;
            }
            // The route is built aside and takes its place once complete, so a refused one leaves
            // route_ as it was.
            route_ = std::move(route);
            return;
        }
        default:
            return;
        }
    });
    // Runs after the last tag, because the checks compare parts that come from different tags,
    // such as the cars, the cargo books and the block.
    if (loading)
        RepairLoaded();
}
