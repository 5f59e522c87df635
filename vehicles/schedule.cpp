/*
 * Keeps a vehicle's stops and the routes that join them, and moves both to and from flat byte
 * forms and saved games. Station stops and waypoint records share one list, but routes follow the
 * station stops alone: route k leads from station stop k to the next, and the last one back to the
 * first. Adding or removing a station stop drops the remembered LacksStations answer and then,
 * when routes are kept, mends or rebuilds them. A rebuild picks load points through
 * ChooseLoadPoint before ComputeSegment reads them. Questions about vehicles go through hooks held
 * per world.
 */
#include "vehicles/schedule.h"

#include "data/generated/interface_tables.h"
#include "files/chunk_transfer.h"
#include "files/record_layout.h"
#include "gameloop/game_log.h"
#include "platform/endian.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "vehicles/schedule_list.h"
#include "world/object_manager.h"
#include "world/world.h"

#include <climits>

namespace {

constexpr uint32_t kTagSch1 = ChunkTag("sch1");
constexpr uint32_t kTagSch2 = ChunkTag("sch2");
constexpr uint32_t kTagSch3 = ChunkTag("sch3");
constexpr uint32_t kTagSch4 = ChunkTag("sch4");
constexpr uint32_t kTagSch5 = ChunkTag("sch5");
// Transfer walks this list both when saving and when loading. A tag added here needs its own case
// in the switch there, whose default does nothing.
constexpr uint32_t kScheduleTags[] = {kTagSch1, kTagSch2, kTagSch3, kTagSch4, kTagSch5, 0};
// Load points that a choice considers.
constexpr uint32_t kMaxLoadPoints = 64;
// Longest name a flat form may carry.
constexpr uint32_t kMaxFlatName = 1024;
// The station stops a schedule counts, and so the routes its flat form holds.
constexpr uint32_t kMostStationStops = 255;

// Waypoint records do not count. The result stops at 255, so code that loops up to it passes over
// station stops beyond that number.
uint32_t CountStationStops(const std::vector<StopRecord>& stops) {
    uint32_t n = 0;
    for (const StopRecord& s : stops)
        n += s.kind == StopRecord::kStation ? 1 : 0;
    return std::min(n, kMostStationStops);
}

// How the schedules ask the vehicles of their world.
const ScheduleVehicleHooks& VehicleRules() {
    // Looked up at each call, since the current world, and with it the table of hooks, can change
    // between calls.
    return CurrentWorld().HookTable<ScheduleVehicleHooks>();
}

// The searches answer 0 for no route, so 0 must be refused along with costs above the limit.
bool Reachable(uint32_t cost) {
    return cost > 0 && cost <= VehicleSchedule::kReachableCost;
}

// Sequential little-endian reads of a flat form; any read past the end
// fails the reader for good.
class FlatReader {
public:
    explicit FlatReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Ok() const { return ok_; }
    size_t Left() const { return ok_ ? bytes_.size() - pos_ : 0; }
    // Hands out the next n bytes, or null when fewer are left. pos_ never passes the end, so the
    // subtraction cannot wrap even for a huge n, as pos_ + n could.
    const uint8_t* Take(size_t n) {
        if (!ok_ || bytes_.size() - pos_ < n) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }
    // A failed read gives 0, which is also a valid value; callers have to ask Ok() before they
    // rely on what they read.
    uint32_t U32() {
        const uint8_t* p = Take(4);
        return p ? plat::LoadLE32(p) : 0;
    }
    uint8_t U8() {
        const uint8_t* p = Take(1);
        return p ? *p : 0;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    plat::StoreLE32(b, v);
    out.insert(out.end(), b, b + 4);
}

// One shared record for the whole program, so that Stop can return a reference even for an index
// out of range.
const StopRecord& EmptyStop() {
    static const StopRecord empty;
    return empty;
}

// A stop as saved, 284 bytes.
constexpr auto kStopRecordLayout = MD_RECORD_LAYOUT(StopRecord, StopRecord::kBytes, MD_STOP_RECORD_FIELDS);
// Store fills a plain byte buffer; a byte that no field covers would go into saves and flat forms
// without a defined value.
static_assert(kStopRecordLayout.FieldsCoverEveryByte());

} // namespace

// The schedule's settings words ("sch1") and its income ("sch4").
struct ScheduleRecordFields {
    static constexpr auto kSettings =
        MD_RECORD_LAYOUT(VehicleSchedule, 4 * VehicleSchedule::kSettingsWords, MD_SCHEDULE_SETTINGS_FIELDS);
    static_assert(kSettings.FieldsCoverEveryByte());
    static constexpr auto kIncome = MD_RECORD_LAYOUT(VehicleSchedule, 24, MD_SCHEDULE_INCOME_FIELDS);
    static_assert(kIncome.FieldsCoverEveryByte());
};

// The hooks are copied into the world's table. Until this is called for a world, the mode and kind
// of its vehicles read as -1 if the table's entries are null.
void SetScheduleVehicleHooks(World& world, const ScheduleVehicleHooks& hooks) {
    world.HookTable<ScheduleVehicleHooks>() = hooks;
}

// Gives -1 for no vehicle and for a hook that is not set; callers must test for a negative value
// before using it as an unsigned mode.
int32_t ScheduleVehicleMode(ObjectHandle vehicle) {
    if (vehicle == 0)
        return -1;
    const ScheduleVehicleHooks& hooks = VehicleRules();
    return hooks.mode ? hooks.mode(vehicle) : -1;
}

int64_t ScheduleVehicleKind(ObjectHandle vehicle) {
    if (vehicle == 0)
        return -1;
    const ScheduleVehicleHooks& hooks = VehicleRules();
    return hooks.kind ? hooks.kind(vehicle) : -1;
}

// A failed lookup gives an empty name, whatever the call may have left in the string.
std::string DefaultScheduleName() {
    std::string name;
    if (!UIF_ScheduleTable::GetUIText(2, &name))
        name.clear();
    return name;
}

void StopRecord::Store(uint8_t* out) const {
    kStopRecordLayout.Store(*this, std::span(out, kBytes));
}

// Starts from the record's present image and overlays the bytes given, so a record of, say, 200
// bytes replaces the first 200 and leaves the fields in the other 84 as they were. Bytes past 284
// are ignored.
void StopRecord::Load(const uint8_t* in, uint32_t size) {
    std::vector<uint8_t> full = kStopRecordLayout.Image(*this);
    std::copy(in, in + std::min(size, kBytes), full.begin());
    kStopRecordLayout.Load(full, *this);
}

// The members are set first, then SetVehicle takes the transport mode over from the vehicle; with
// no vehicle the mode keeps its initial value.
VehicleSchedule::VehicleSchedule(bool keepsRoutes, ObjectHandle vehicle)
    : keepsRoutes_(keepsRoutes ? 1 : 0), name_(DefaultScheduleName()) {
    SetVehicle(vehicle);
}

VehicleSchedule::~VehicleSchedule() = default;

// The schedule holds a handle and not a pointer, and resolves it again at each call; it does not
// own the vehicle.
MapObject* VehicleSchedule::GetVehicle() const {
    return vehicle_ ? MovingObjectFromId(vehicle_) : nullptr;
}

// An unknown mode (-1) or one out of range leaves mode_ alone, so clearing the vehicle with 0 does
// not lose the transport mode.
void VehicleSchedule::SetVehicle(ObjectHandle handle) {
    vehicle_ = handle;
    const int32_t mode = ScheduleVehicleMode(handle);
    if (mode >= 0 && uint32_t(mode) < kTransportModeCount)
        mode_ = uint32_t(mode);
}

void VehicleSchedule::AddIncome(int32_t amount) {
    periodIncome_[0] += int64_t(amount);
    totalIncome_ += int64_t(amount);
}

// Slot 0 gathers the running period and slot 1 keeps the one before it. The copy must come before
// the reset; the total is not touched.
void VehicleSchedule::RollIncomePeriod() {
    periodIncome_[1] = periodIncome_[0];
    periodIncome_[0] = 0;
}

const StopRecord& VehicleSchedule::Stop(uint32_t i) const {
    return i < stops_.size() ? stops_[i] : EmptyStop();
}

void VehicleSchedule::SetStopLoadPoint(uint32_t i, uint32_t v) {
    if (StopRecord* s = MutableStop(i))
        s->loadPoint = v;
}

// Takes a record index, not a station stop number; a waypoint's target is no station handle, hence
// the test of the kind.
Station* VehicleSchedule::GetStopStation(uint32_t i) const {
    if (i >= stops_.size() || stops_[i].kind != StopRecord::kStation)
        return nullptr;
    return GetStation(stops_[i].target);
}

// Asks for the object's memory in steps of 64 bytes up to keepsRoutes_. The object need not start
// on a cache line: if it starts 48 bytes into one and the field lies at offset 100, the loop
// touches bytes 48 and 112, and only the last request reaches the line that holds byte 148.
void VehicleSchedule::PrefetchFields() const {
    const char* at = reinterpret_cast<const char*>(this);
    const char* last = reinterpret_cast<const char*>(&keepsRoutes_);
    for (; at < last; at += 64)
        __builtin_prefetch(at);
    __builtin_prefetch(last);
}

void VehicleSchedule::PrefetchStopStation(World& world, uint32_t i) const {
    // The object's address only: the station itself is not read yet.
    if (i < stops_.size() && stops_[i].kind == StopRecord::kStation)
        if (const MapObject* object = BuildingFromId(world, stops_[i].target))
            __builtin_prefetch(object);
}

// Unlike PrefetchStopStation this goes through the station object itself, so it gains most when
// run some time after that call for the same stop.
void VehicleSchedule::PrefetchStopStationKeys(World& world, uint32_t i) const {
    if (i < stops_.size() && stops_[i].kind == StopRecord::kStation)
        if (const Station* station = GetStation(world, stops_[i].target))
            station->PrefetchKeys();
}

// An index past the end appends. Load points are told apart only on track; in other modes the stop
// gets point 1. The load point passed in is a wish: the rebuild keeps it only while it still rates
// above 0.
void VehicleSchedule::InsertStationStop(uint32_t i, ObjectHandle station, ObjectHandle vehicle,
                                        uint32_t loadPoint) {
    StopRecord record;
    record.target = station;
    record.loadPoint = mode_ == kModeTrack ? loadPoint : 1;
    ForgetLacksStations();
    stops_.insert(stops_.begin() + std::min<size_t>(i, stops_.size()), record);
    if (!keepsRoutes_)
        return;
    // A lone stop has nowhere to lead, but its empty route is still needed to keep one route per
    // station stop. Otherwise the numbering and the neighbours have changed, so all routes are
    // made anew.
    if (stops_.size() == 1)
        routes_.push_back(std::make_unique<WaypointList>());
    else
        RebuildRoutes(vehicle);
}

// Leaves the routes alone, since they are numbered by station stops and a waypoint record does not
// shift that numbering.
void VehicleSchedule::InsertWaypoint(uint32_t i, uint32_t a, uint32_t b) {
    StopRecord record;
    record.kind = StopRecord::kWaypoint;
    record.target = a;
    record.arg2 = b;
    ForgetLacksStations();
    stops_.insert(stops_.begin() + std::min<size_t>(i, stops_.size()), record);
}

// Closes the gap in the ring of routes instead of rebuilding it all. With the records A, waypoint,
// B, C, removing B (record 2) gives segment 1; B's own route is erased, and route 0, which led
// from A to B, is computed again from A to C.
void VehicleSchedule::RemoveStop(uint32_t i) {
    if (i >= stops_.size())
        return;
    // The routes follow the station stops, not the records: a waypoint
    // record's removal leaves them alone.
    int32_t segment = -1;
    // The segment has to be counted before the record is erased, while i still names it.
    if (stops_[i].kind == StopRecord::kStation) {
        segment = 0;
        for (uint32_t r = 0; r < i; ++r)
            segment += stops_[r].kind == StopRecord::kStation ? 1 : 0;
    }
    ForgetLacksStations();
    stops_.erase(stops_.begin() + i);
    if (!keepsRoutes_ || segment < 0 || uint32_t(segment) >= routes_.size())
        return;
    routes_.erase(routes_.begin() + segment);
    // The last station stop left has no other to lead to, so its old route is replaced by an empty
    // one.
    if (routes_.size() == 1) {
        routes_[0] = std::make_unique<WaypointList>();
        return;
    }
    if (routes_.empty())
        return;
    const uint32_t count = uint32_t(routes_.size());
    // After the erasure, index segment names the stop that followed the removed one. Both ends
    // wrap: with three stops, removing the last gives segment 2 of 2 routes, so before is 1 and
    // after is 0.
    const uint32_t before = segment == 0 ? count - 1 : uint32_t(segment) - 1;
    const uint32_t after = uint32_t(segment) < count ? uint32_t(segment) : 0;
    // The list must be new, because ComputeSegment carries on from the last waypoint of a list
    // that is not empty.
    routes_[before] = std::make_unique<WaypointList>();
    ComputeSegment(before, after, *routes_[before], 0);
}

// Removes only the first stop at the station; a station visited twice keeps its later stop.
// Returning at once also avoids going on with an index that the erasure has shifted.
void VehicleSchedule::RemoveStation(ObjectHandle station) {
    for (uint32_t i = 0; i < stops_.size(); ++i) {
        if (stops_[i].kind == StopRecord::kStation && stops_[i].target == station) {
            RemoveStop(i);
            return;
        }
    }
}

void VehicleSchedule::SetProducts(uint32_t i, uint32_t count,
                                  const std::array<int32_t, StopRecord::kProductSlots>& values) {
    StopRecord* s = MutableStop(i);
    if (!s)
        return;
    // The low byte of arg2 holds the number of slots in use; the upper 24 bits are kept. All slots
    // are copied, also those beyond the count.
    s->arg2 = (s->arg2 & ~0xFFu) | std::min<uint32_t>(count, StopRecord::kProductSlots);
    s->products = values;
}

// The pointer given out leads into the stop record itself and holds only until the list of stops
// changes. A stop that does not exist gives a null pointer and 0.
uint32_t VehicleSchedule::GetProducts(uint32_t i, const int32_t** out) const {
    if (i >= stops_.size()) {
        if (out)
            *out = nullptr;
        return 0;
    }
    if (out)
        *out = stops_[i].products.data();
    return stops_[i].UsedSlots();
}

void VehicleSchedule::SetWaitOption1(uint32_t i, uint32_t v) {
    if (StopRecord* s = MutableStop(i))
        s->waitOption1 = v;
}

void VehicleSchedule::SetWaitOption2(uint32_t i, uint32_t v) {
    if (StopRecord* s = MutableStop(i))
        s->waitOption2 = v;
}

void VehicleSchedule::SetWaitOption4(uint32_t i, uint32_t v) {
    if (StopRecord* s = MutableStop(i))
        s->waitOption4 = v;
}

uint32_t VehicleSchedule::GetStationStopCount() const {
    return CountStationStops(stops_);
}

// Turns a record index into the number among station stops, counted from 0; -1 for a waypoint or
// an index out of range. StationStopIndex goes the other way.
int32_t VehicleSchedule::StationStopNumber(uint32_t i) const {
    if (i >= stops_.size() || stops_[i].kind != StopRecord::kStation)
        return -1;
    int32_t n = 0;
    for (uint32_t r = 0; r < i; ++r)
        n += stops_[r].kind == StopRecord::kStation ? 1 : 0;
    return n;
}

// A number past the last station stop falls back to the first one, and -1 comes back only when
// there is none at all. With the records station, waypoint, station, the numbers 0 and 1 give 0
// and 2, and 5 gives 0. Callers for whom the fallback is wrong must check the number first, as
// GetProduct does.
int32_t VehicleSchedule::StationStopIndex(uint32_t n) const {
    int32_t first = -1;
    uint32_t seen = 0;
    for (uint32_t i = 0; i < stops_.size(); ++i) {
        if (stops_[i].kind != StopRecord::kStation)
            continue;
        if (first < 0)
            first = int32_t(i);
        if (seen++ == n)
            return int32_t(i);
    }
    return first;
}

Station* VehicleSchedule::GetStationOfStop(uint32_t n) const {
    const int32_t i = StationStopIndex(n);
    return i < 0 ? nullptr : GetStopStation(uint32_t(i));
}

// Shares the fallback of StationStopIndex: a number too high gives the first station's handle, and
// 0 means there is no station stop.
ObjectHandle VehicleSchedule::GetStationIdOfStop(uint32_t n) const {
    const int32_t i = StationStopIndex(n);
    return i < 0 ? 0 : stops_[uint32_t(i)].target;
}

uint32_t VehicleSchedule::GetProductCount(uint32_t n) const {
    const int32_t i = StationStopIndex(n);
    if (i < 0)
        return 0;
    const StopRecord& s = stops_[uint32_t(i)];
    uint32_t count = 0;
    // A slot inside the used range can still be empty (-1), so the used count alone is not the
    // number of products.
    for (uint32_t k = 0; k < s.UsedSlots(); ++k)
        count += s.products[k] != -1 ? 1 : 0;
    return count;
}

int32_t VehicleSchedule::GetProduct(uint32_t n, uint32_t k) const {
    // Checked here because StationStopIndex would otherwise answer with the first station stop,
    // whose products would be taken for those of stop n.
    if (n >= GetStationStopCount())
        return -1;
    const StopRecord& s = stops_[uint32_t(StationStopIndex(n))];
    for (uint32_t e = 0; e < s.UsedSlots(); ++e) {
        if (s.products[e] == -1)
            continue;
        // k counts filled slots only. With 5, -1, 7 in three used slots, k = 1 passes over 5,
        // skips the empty slot and returns 7.
        if (k-- == 0)
            return s.products[e];
    }
    return -1;
}

void VehicleSchedule::AddProduct(uint32_t n, int32_t product) {
    const int32_t i = StationStopIndex(n);
    if (i < 0)
        return;
    StopRecord& s = stops_[uint32_t(i)];
    // Takes the first empty slot; when all slots are filled the product is dropped without notice.
    // It does not look for duplicates, so the same product can fill several slots.
    for (int32_t& slot : s.products) {
        if (slot == -1) {
            slot = product;
            s.arg2 = (s.arg2 & ~0xFFu) | std::min<uint32_t>(s.UsedSlots() + 1, StopRecord::kProductSlots);
            return;
        }
    }
}

void VehicleSchedule::RemoveProduct(uint32_t n, int32_t product) {
    const int32_t i = StationStopIndex(n);
    if (i < 0)
        return;
    StopRecord& s = stops_[uint32_t(i)];
    // Searched from the back, so of a product listed several times the last entry goes, and one
    // call removes one entry.
    for (uint32_t k = StopRecord::kProductSlots; k-- > 0;) {
        if (s.products[k] == product) {
            s.products[k] = -1;
            const uint32_t used = s.arg2 & 0xFFu;
            s.arg2 = (s.arg2 & ~0xFFu) | (used > 0 ? used - 1 : 0);
            return;
        }
    }
}

uint32_t VehicleSchedule::CountProductAtStop(uint32_t n, int32_t product) const {
    const int32_t i = StationStopIndex(n);
    if (i < 0)
        return 0;
    // Looks at every slot, not only the used ones, so asking for -1 counts the empty slots.
    return uint32_t(
        std::count(stops_[uint32_t(i)].products.begin(), stops_[uint32_t(i)].products.end(), product));
}

// Remembers the answer of the full check for one world and one station change count. Changes to
// the stops do not show in that key, so whatever edits stops_ has to call ForgetLacksStations. The
// short check is neither remembered nor answered from memory.
bool VehicleSchedule::LacksStations(bool checkAll) const {
    // The answer stands while the stops and the world's stations do.
    World& world = CurrentWorld();
    const uint64_t stationChanges = StationChangeCount(world);
    if (checkAll && lacksWorld_ == &world && lacksStationChanges_ == stationChanges)
        return lacks_;
    const bool lacks = StationStopsMissing(checkAll);
    if (checkAll) {
        lacksWorld_ = &world;
        lacksStationChanges_ = stationChanges;
        lacks_ = lacks;
    }
    return lacks;
}

// True when a counted station stop names a station that cannot be found, or when there is no
// station stop at all. Without checkAll only the latter is tested: the loop ends at the first
// station stop with seen at 1.
bool VehicleSchedule::StationStopsMissing(bool checkAll) const {
    // One pass over the station stops (as many as count).
    uint32_t seen = 0;
    for (const StopRecord& stop : stops_) {
        if (stop.kind != StopRecord::kStation)
            continue;
        // The increment happens before the loop ends, so seen is above 0 here whichever condition
        // ends it.
        if (seen++ == kMostStationStops || !checkAll)
            break;
        if (!GetStation(stop.target))
            return true;
    }
    return seen == 0;
}

// Asking has an effect: a true answer restarts the period from now. A frequency of 0 is due at
// each call, and testing it first keeps it out of the division. The unsigned difference stays
// right when the clock wraps past 32 bits.
bool VehicleSchedule::IsDue(uint32_t now) {
    if (frequency_ != 0 && now - lastDue_ <= kDuePeriodMs / frequency_)
        return false;
    lastDue_ = now;
    return true;
}

uint32_t VehicleSchedule::ClearSettingsHead() {
    // Clears only the leading words, those that IsEqual reads as vehicle handles; the settings
    // after them stay.
    std::fill(settings_.begin(), settings_.begin() + kSettingsVehicles, 0u);
    return 0;
}

// An empty route is reported as null, so callers need not tell a missing route from one that could
// not be found.
const WaypointList* VehicleSchedule::GetRoute(uint32_t k) const {
    if (!keepsRoutes_ || k >= routes_.size() || !routes_[k] || routes_[k]->Count() == 0)
        return nullptr;
    return routes_[k].get();
}

// The cheapest cost from load point j of station stop n to stop m, or 0 when there is no way. Load
// points count from 1, so a targetPoint of 0 means any of them; off the track only point 1 is
// tried.
uint32_t VehicleSchedule::CostBetween(uint32_t n, uint32_t j, uint32_t m, uint32_t targetPoint) const {
    const Station* from = GetStationOfStop(n);
    const Station* to = GetStationOfStop(m);
    LayoutTile start;
    if (!from || !to || !from->GetLoadPoint(j, start))
        return 0;
    // The station where the route starts decides the mode; the schedule's own mode serves only
    // when the station has none.
    const uint32_t mode = from->GetMode() < 0 ? mode_ : uint32_t(from->GetMode());
    const uint32_t points = mode == kModeTrack ? std::min(to->LoadAreaCount(), kMaxLoadPoints) : 1;
    uint32_t best = 0;
    for (uint32_t p = 1; p <= points; ++p) {
        if (targetPoint != 0 && p != targetPoint)
            continue;
        LayoutTile goal;
        if (!to->GetLoadPoint(p, goal))
            continue;
        // No list is passed, as only the cost is wanted here; ComputeSegment makes the same search
        // with a list to get the route.
        const uint32_t cost = SearchRouteByMode(mode, uint32_t(start.x), uint32_t(start.y), uint32_t(goal.x),
                                                uint32_t(goal.y), nullptr, nullptr, -1, 0, nullptr, nullptr);
        if (Reachable(cost) && (best == 0 || cost < best))
            best = cost;
    }
    return best;
}

// Rates a load point by its cost to the previous and the next station stop together: 40 and 60
// give 100. If either cannot be reached the rating is 0, which means unusable. A schedule with a
// single station stop has nothing to compare, so each existing point gets 1.
uint32_t VehicleSchedule::RateLoadPoint(uint32_t n, uint32_t j, ObjectHandle vehicle) {
    (void)vehicle;
    const Station* station = GetStationOfStop(n);
    LayoutTile tile;
    if (!station || !station->GetLoadPoint(j, tile))
        return 0;
    const uint32_t count = GetStationStopCount();
    if (count < 2)
        return 1;
    const uint32_t previous = n == 0 ? count - 1 : n - 1;
    const uint32_t next = n + 1 >= count ? 0 : n + 1;
    const ObjectHandle self = GetStationIdOfStop(n);
    const ObjectHandle prevId = GetStationIdOfStop(previous);
    const ObjectHandle nextId = GetStationIdOfStop(next);
    // The key holds the load point in one byte, so points from 256 on must not be cached or they
    // would be taken for lower ones.
    const bool cached = mode_ == kModeTrack && j < 256;
    uint32_t cost = 0;
    if (cached && LookupLoadPointCost(self, prevId, nextId, uint8_t(j), cost))
        return cost;
    uint64_t sum = CostBetween(n, j, previous, 0);
    // With two station stops the previous and the next are the same, and the one cost is not added
    // twice.
    if (sum != 0 && previous != next) {
        const uint32_t onward = CostBetween(n, j, next, 0);
        sum = onward == 0 ? 0 : sum + onward;
    }
    // Summed in 64 bits and capped, so two large costs cannot wrap round to a small and attractive
    // rating.
    cost = uint32_t(std::min<uint64_t>(sum, UINT32_MAX));
    if (cached)
        StoreLoadPointCost(self, prevId, nextId, uint8_t(j), cost);
    return cost;
}

// Keeps the stop's load point while it still has a rating; otherwise takes the lowest rated one
// that the previous stop's point can reach, and failing that the lowest rated of the rest. It ends
// with 0 when no point is usable, which makes ComputeSegment refuse the stop.
void VehicleSchedule::ChooseLoadPoint(uint32_t n, ObjectHandle vehicle) {
    const int32_t index = StationStopIndex(n);
    const Station* station = GetStationOfStop(n);
    if (index < 0)
        return;
    StopRecord& stop = stops_[uint32_t(index)];
    if (!station) {
        stop.loadPoint = 0;
        return;
    }
    const uint32_t points = mode_ == kModeTrack ? std::min(station->LoadAreaCount(), kMaxLoadPoints) : 1;
    // Indexed by load point number, hence one entry more than there are points; entry 0 stays
    // unused.
    std::array<uint32_t, kMaxLoadPoints + 1> ratings{};
    for (uint32_t j = 1; j <= points; ++j)
        ratings[j] = RateLoadPoint(n, j, vehicle);
    if (stop.loadPoint != 0 && stop.loadPoint <= points && ratings[stop.loadPoint] > 0)
        return;
    const uint32_t count = GetStationStopCount();
    const uint32_t previous = n == 0 ? count - 1 : n - 1;
    const uint32_t previousPoint = GetStopLoadPoint(uint32_t(StationStopIndex(previous)));
    uint32_t best = 0;
    uint32_t bestRating = UINT32_MAX;
    // Ratings are compared first, so the costly search runs only for a point that would beat the
    // best so far. With ratings 90, 70 and 80 and no way to point 2, point 1 is taken, point 2 is
    // struck out and point 3 wins with 80.
    for (uint32_t j = 1; j <= points; ++j) {
        if (ratings[j] == 0 || ratings[j] >= bestRating || previousPoint == 0)
            continue;
        const uint32_t cost = CostBetween(previous, previousPoint, n, j);
        if (!Reachable(cost)) {
            // Struck out so that the fallback below cannot pick a point already known to be out of
            // reach.
            ratings[j] = 0;
            continue;
        }
        best = j;
        bestRating = ratings[j];
    }
    // Also the way taken when the previous stop has no load point yet, since the loop above then
    // chooses nothing.
    if (best == 0) {
        uint32_t lowest = UINT32_MAX;
        for (uint32_t j = 1; j <= points; ++j) {
            if (ratings[j] > 0 && ratings[j] < lowest) {
                lowest = ratings[j];
                best = j;
            }
        }
    }
    stop.loadPoint = best;
}

// Fills list with the way from station stop a to b and tells whether it can be used. Both stops
// need a load point, so ChooseLoadPoint has to run first. Two stops in a row at the same station
// get no route.
bool VehicleSchedule::ComputeSegment(uint32_t a, uint32_t b, WaypointList& list, uint8_t flags) {
    const int32_t ia = StationStopIndex(a);
    const int32_t ib = StationStopIndex(b);
    const Station* from = GetStationOfStop(a);
    const Station* to = GetStationOfStop(b);
    if (ia < 0 || ib < 0 || !from || !to || from == to)
        return false;
    const uint32_t pointA = stops_[uint32_t(ia)].loadPoint;
    const uint32_t pointB = stops_[uint32_t(ib)].loadPoint;
    LayoutTile start;
    LayoutTile goal;
    // A list with waypoints is carried on: its last one becomes the start of the search and is
    // taken off before the search adds to the list.
    if (list.Count() > 0) {
        const Waypoint& last = list.Get(list.Count() - 1);
        start.x = int32_t(last.x);
        start.y = int32_t(last.y);
        list.DropLast(1);
    } else if (pointA == 0 || !from->GetLoadPoint(pointA, start)) {
        return false;
    }
    if (pointB == 0 || !to->GetLoadPoint(pointB, goal))
        return false;
    const uint32_t mode = from->GetMode() < 0 ? mode_ : uint32_t(from->GetMode());
    RouteVehicle asking;
    asking.currentStop = from->GetId();
    asking.nextStop = to->GetId();
    const uint32_t cost = SearchRouteByMode(mode, uint32_t(start.x), uint32_t(start.y), uint32_t(goal.x),
                                            uint32_t(goal.y), &list, &asking, -1, flags, nullptr, nullptr);
    // Track and road routes must stay within the cost limit; in the other modes any cost above 0
    // will do.
    return Reachable(cost) || (cost > 0 && mode != kModeTrack && mode != kModeRoad);
}

void VehicleSchedule::RebuildRoutes(ObjectHandle vehicle) {
    if (!keepsRoutes_)
        return;
    const uint32_t count = GetStationStopCount();
    // All load points are settled before any route is computed, because each route reads the
    // points at both of its ends.
    for (uint32_t n = 0; n < count; ++n)
        ChooseLoadPoint(n, vehicle);
    routes_.clear();
    for (uint32_t n = 0; n < count; ++n)
        routes_.push_back(std::make_unique<WaypointList>());
    // The routes form a ring: three stops give 0 to 1, 1 to 2 and 2 to 0. With fewer than two
    // station stops the loop does not run and the route stays empty.
    for (uint32_t k = 0; k < count && count > 1; ++k) {
        const uint32_t next = k + 1 == count ? 0 : k + 1;
        if (ComputeSegment(k, next, *routes_[k], 0))
            continue;
        routes_[k]->Clear();
        // Setting the point to 0 makes ChooseLoadPoint choose again; otherwise it would keep the
        // present one as long as that has a rating. A second failure leaves an empty route, so the
        // number of routes still matches the stops.
        SetStopLoadPoint(uint32_t(StationStopIndex(next)), 0);
        ChooseLoadPoint(next, vehicle);
        if (!ComputeSegment(k, next, *routes_[k], 0))
            routes_[k]->Clear();
    }
    // The junctions where the vehicles may turn off towards another load
    // point, on the new routes.
    BuildSegmentTiles();
}

// Two schedules without stops are equal whatever else they hold. The targets of waypoint records
// are not compared, so a difference there shows only through the waypoints of the kept routes.
bool VehicleSchedule::IsEqual(const VehicleSchedule* other) const {
    if (!other)
        return false;
    if (stops_.size() != other->stops_.size())
        return false;
    if (stops_.empty())
        return true;
    for (size_t i = 0; i < stops_.size(); ++i) {
        const StopRecord& a = stops_[i];
        const StopRecord& b = other->stops_[i];
        if (a.waitOption2 != b.waitOption2 || a.kind != b.kind)
            return false;
        if (a.kind == StopRecord::kStation &&
            (a.target != b.target || a.loadPoint != b.loadPoint || a.products != b.products))
            return false;
    }
    if (routes_.size() != other->routes_.size())
        return false;
    for (size_t k = 0; k < routes_.size(); ++k) {
        // A null route and an empty one count as the same.
        const WaypointList* a = routes_[k].get();
        const WaypointList* b = other->routes_[k].get();
        const uint32_t ca = a ? a->Count() : 0;
        const uint32_t cb = b ? b->Count() : 0;
        if (ca != cb)
            return false;
        for (uint32_t p = 0; p < ca; ++p)
            if (a->Get(p).x != b->Get(p).x || a->Get(p).y != b->Get(p).y)
                return false;
    }
    // Compares the vehicles' kinds and not their handles, so different vehicles of the same kind
    // match. An empty entry reads as -1 and matches another empty one.
    for (uint32_t v = 0; v < kSettingsVehicles; ++v) {
        const int64_t ka = ScheduleVehicleKind(settings_[v]);
        const int64_t kb = ScheduleVehicleKind(other->settings_[v]);
        if (ka != kb)
            return false;
    }
    return true;
}

// A vehicle of 0 keeps this schedule's own. The route flag goes in through the constructor because
// TakeOver does not copy it, and the mode the constructor took from the vehicle is then replaced
// by the copied one.
std::unique_ptr<VehicleSchedule> VehicleSchedule::Clone(ObjectHandle vehicle) const {
    auto copy = std::make_unique<VehicleSchedule>(keepsRoutes_ != 0, vehicle ? vehicle : vehicle_);
    copy->TakeOver(*this);
    copy->id_ = id_;
    return copy;
}

// Copies the plan but not the identity: id, vehicle, route flag, income and the time last due stay
// those of this schedule.
void VehicleSchedule::TakeOver(const VehicleSchedule& copy) {
    // Without this, clearing the routes below would destroy the very routes about to be copied.
    if (&copy == this)
        return;
    ForgetLacksStations();
    stops_ = copy.stops_;
    routes_.clear();
    // Each route is copied into an object of its own, as the two schedules must not share one.
    for (const auto& route : copy.routes_)
        routes_.push_back(std::make_unique<WaypointList>(route ? *route : WaypointList()));
    frequency_ = copy.frequency_;
    name_ = copy.name_;
    mode_ = copy.mode_;
    auxValue_ = copy.auxValue_;
    settings_ = copy.settings_;
}

// The order of the fields is the format and must match ReadFlat step by step. Two stops take 4 +
// 568 bytes, so the route flag then lies at offset 572. On false, out may hold an unfinished form
// that must not be used.
bool VehicleSchedule::WriteFlat(std::vector<uint8_t>& out, uint32_t capacity) const {
    out.clear();
    PutU32(out, uint32_t(stops_.size()));
    for (const StopRecord& s : stops_) {
        uint8_t bytes[StopRecord::kBytes];
        s.Store(bytes);
        out.insert(out.end(), bytes, bytes + StopRecord::kBytes);
        // Checked inside the loop too, so that a long schedule stops growing soon after it passes
        // the capacity.
        if (out.size() > capacity)
            return false;
    }
    out.push_back(keepsRoutes_);
    PutU32(out, vehicle_);
    if (keepsRoutes_) {
        // One entry per station stop, the route leaving it; an empty
        // route is an entry of size 0.
        const uint32_t count = GetStationStopCount();
        for (uint32_t k = 0; k < count; ++k) {
            const WaypointList* route = k < routes_.size() ? routes_[k].get() : nullptr;
            if (!route || route->Count() == 0) {
                PutU32(out, 0);
                continue;
            }
            const std::vector<uint8_t> image = route->Image();
            PutU32(out, uint32_t(image.size()));
            out.insert(out.end(), image.begin(), image.end());
            if (out.size() > capacity)
                return false;
        }
    }
    PutU32(out, frequency_);
    for (uint32_t v : settings_)
        PutU32(out, v);
    PutU32(out, uint32_t(id_));
    PutU32(out, uint32_t(name_.size()));
    out.insert(out.end(), name_.begin(), name_.end());
    PutU32(out, mode_);
    PutU32(out, auxValue_);
    return out.size() <= capacity;
}

// Everything is read into locals and taken over only at the end, so a damaged form leaves the
// schedule as it was.
bool VehicleSchedule::ReadFlat(std::span<const uint8_t> bytes) {
    FlatReader in(bytes);
    const uint32_t stopCount = in.U32();
    // Tested before the vector is made, so a false count cannot ask for a huge amount of memory.
    // The product is taken in 64 bits: 20 million stops would need 5,680,000,000 bytes, more than
    // 32 bits can hold.
    if (!in.Ok() || uint64_t(stopCount) * StopRecord::kBytes > in.Left()) {
        GameLog("schedule: a flat form announces %u stops in %zu bytes", stopCount, in.Left());
        return false;
    }
    std::vector<StopRecord> stops(stopCount);
    for (StopRecord& s : stops)
        s.Load(in.Take(StopRecord::kBytes), StopRecord::kBytes);
    const uint8_t keeps = in.U8();
    const uint32_t vehicle = in.U32();
    if (keeps > 1) {
        GameLog("schedule: a flat form's route flag is %u", keeps);
        return false;
    }
    std::vector<std::unique_ptr<WaypointList>> routes;
    if (keeps) {
        // As many as the writer wrote: one per counted station stop.
        const uint32_t stations = CountStationStops(stops);
        // If the reader runs out, sizes read as 0 and the loop ends; the Ok() test before the name
        // then refuses the form.
        for (uint32_t k = 0; k < stations && in.Ok(); ++k) {
            const uint32_t size = in.U32();
            if (size == 0) {
                routes.push_back(std::make_unique<WaypointList>());
                continue;
            }
            const uint8_t* image = in.Take(size);
            std::optional<WaypointList> route =
                image ? WaypointList::FromImage(std::span<const uint8_t>(image, size)) : std::nullopt;
            if (!route) {
                GameLog("schedule: route %u of a flat form is damaged", k);
                return false;
            }
            routes.push_back(std::make_unique<WaypointList>(std::move(*route)));
        }
    }
    const uint32_t frequency = in.U32();
    std::array<uint32_t, kSettingsWords> settings{};
    for (uint32_t& v : settings)
        v = in.U32();
    const int32_t id = int32_t(in.U32());
    const uint32_t nameLength = in.U32();
    // The length is tested before Take, so the name's pointer can be used later without a test of
    // its own.
    if (!in.Ok() || nameLength > kMaxFlatName || nameLength > in.Left()) {
        GameLog("schedule: a flat form ends early or holds a name of %u bytes", nameLength);
        return false;
    }
    const uint8_t* name = in.Take(nameLength);
    const uint32_t mode = in.U32();
    const uint32_t aux = in.U32();
    // Bytes left over are refused as well, since they show that writer and reader disagree about
    // the format.
    if (!in.Ok() || in.Left() != 0 || mode >= kTransportModeCount) {
        GameLog("schedule: a flat form ends early, runs on or names mode %u", mode);
        return false;
    }
    ForgetLacksStations();
    stops_ = std::move(stops);
    keepsRoutes_ = keeps;
    vehicle_ = vehicle;
    routes_ = std::move(routes);
    frequency_ = frequency;
    settings_ = settings;
    id_ = id;
    name_.assign(reinterpret_cast<const char*>(name), nameLength);
    mode_ = mode;
    auxValue_ = aux;
    return true;
}

// Brings loaded values back into range, as mode_ and keepsRoutes_ come straight from the stream.
// The mode is taken from the vehicle if that is known and valid, and is 0 otherwise.
void VehicleSchedule::Repair(const char* where) {
    if (mode_ >= kTransportModeCount) {
        const int32_t vehicleMode = ScheduleVehicleMode(vehicle_);
        GameLog("schedule %d: %s names transport mode %u; it becomes %d", id_, where, mode_,
                vehicleMode >= 0 ? vehicleMode : 0);
        mode_ = vehicleMode >= 0 && uint32_t(vehicleMode) < kTransportModeCount ? uint32_t(vehicleMode) : 0;
    }
    if (keepsRoutes_ > 1)
        keepsRoutes_ = 1;
}

// One routine for both directions, so the order in which values are saved and loaded cannot drift
// apart. The schedule's own chunks come first and the kept routes follow one after another. On
// false while loading, the schedule may be partly overwritten.
bool VehicleSchedule::Transfer() {
    const bool loading = StreamMode() == kStreamLoad;
    if (loading)
        ForgetLacksStations();
    // A schedule that keeps no routes writes back the count it was loaded with, so that number
    // survives loading and saving again.
    uint32_t routeCount = keepsRoutes_ ? uint32_t(routes_.size()) : idleRouteCount_;
    bool damaged = false;
    TransferTagList(kScheduleTags, [&](uint32_t tag) {
        switch (tag) {
        case kTagSch1: {
            TransferSizedValue(lastDue_);
            TransferSizedValue(frequency_);
            uint32_t count = uint32_t(stops_.size());
            const uint32_t stored = TransferListHeader(count, StopRecord::kBytes);
            if (loading) {
                // An element size of 0 cannot hold a stop. The return only leaves the lambda, so
                // the flag carries the failure to the test after the walk.
                if (stored == 0) {
                    damaged = true;
                    return;
                }
                stops_.assign(count, StopRecord{});
            }
            for (StopRecord& s : stops_) {
                // When loading, this first holds the defaults of a fresh record. Stops saved with
                // a smaller size replace only their leading bytes, and the remaining fields keep
                // those defaults.
                uint8_t bytes[StopRecord::kBytes];
                s.Store(bytes);
                TransferListElement(bytes, StopRecord::kBytes, loading ? stored : StopRecord::kBytes);
                if (loading)
                    s.Load(bytes, std::min(stored, StopRecord::kBytes));
            }
            TransferSizedValue(keepsRoutes_);
            TransferSizedValue(vehicle_);
            ScheduleRecordFields::kSettings.TransferSized(*this);
            TransferSizedValue(id_);
            SerializeString(name_);
            return;
        }
        case kTagSch2:
            TransferSizedValue(routeCount);
            return;
        case kTagSch3:
            TransferSizedValue(mode_);
            return;
        case kTagSch4: {
            ScheduleRecordFields::kIncome.TransferSized(*this);
            TransferSizedValue(auxValue_);
            return;
        }
        case kTagSch5:
            TransferSizedValue(created_);
            return;
        default:
            return;
        }
    });
    if (StreamFailed() || damaged) {
        GameLog("schedule %d: its chunks are damaged", id_);
        return false;
    }
    if (!loading) {
        if (!keepsRoutes_)
            return true;
        // Written without a count in between; loading relies on the count from the second chunk to
        // know how many follow.
        for (auto& route : routes_)
            if (!route || !route->Transfer())
                return false;
        return !StreamFailed();
    }
    Repair("a saved game");
    if (!keepsRoutes_) {
        // The route count of a schedule without routes is only kept.
        routes_.clear();
        idleRouteCount_ = routeCount;
        return true;
    }
    // Each route takes two chunk headers at least; a count past the stops
    // or the bytes left cannot be real, and the chunks after it could not
    // be found.
    if (routeCount > stops_.size() + 1 || uint64_t(routeCount) * 16 > ChunkBytesLeft()) {
        GameLog("schedule %d: %u routes for %zu stops in %u bytes", id_, routeCount, stops_.size(),
                ChunkBytesLeft());
        return false;
    }
    routes_.clear();
    for (uint32_t k = 0; k < routeCount; ++k) {
        routes_.push_back(std::make_unique<WaypointList>());
        if (!routes_.back()->Transfer()) {
            // A failed stream ends the load, but a route damaged in itself does not: reading goes
            // on, since the chunks of the later routes still have to be consumed.
            if (StreamFailed())
                return false;
            GameLog("schedule %d: route %u is damaged; the routes are computed again", id_, k);
            needsRebuild_ = true;
        }
    }
    // One damaged route empties them all, including those that loaded well, and needsRebuild_
    // stays set to show that they have to be computed again.
    if (needsRebuild_)
        for (auto& route : routes_)
            route = std::make_unique<WaypointList>();
    return !StreamFailed();
}
