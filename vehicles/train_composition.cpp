/*
 * Lays out what a scheduled vehicle is made of at a station stop, as a list of parts: its units,
 * the waggons or trailers behind them, and the product slot each part serves. The units come from
 * the schedule's settings block or from the vehicle's own coupling, and both ways end in the
 * longer ComposeParts. One running slot counter there ties the parts to the products of the stop.
 * CompositionLoad weighs such a list, while the Vehicle methods turn it into motion records and
 * derive the occupied tiles from them. Recoupling therefore has to precede composing, and
 * composing has to precede measuring the train.
 */
#include "vehicles/train_composition.h"

#include "data/generated/economy_tables.h"
#include "data/generated/vehicle_tables.h"
#include "gameloop/game_log.h"
#include "transport/route_search.h"
#include "transport/station.h"
#include "vehicles/schedule.h"
#include "vehicles/train_platform.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_loading.h"
#include "vehicles/vehicle_trail.h"
#include "world/static_object_services.h"
#include "world/world.h"
#include "world/world_map.h"

#include <algorithm>
#include <bit>
#include <map>

namespace {

// These values are compared with the schedule's mode and, through ComposeFromSchedule, with the
// vehicle's connection type, so they must keep the same numbering as both.
constexpr uint32_t kModeRoadComposition = 0;
constexpr uint32_t kModeRailComposition = 1;
constexpr uint32_t kModeWaterComposition = 2;
// Shown variants: ships show 50, a loaded road unit its variant + 50.
constexpr int32_t kShipShownVariant = 50;
// Road trailer rows by the last unit's VehicleType.
constexpr int32_t kNoTrailersKind = 2;
// Trailers behind this kind are picked by product instead of by an offset from the list below.
constexpr int32_t kHorseKind = 1;
// Behind this kind, empty trailers are added until the list is as long as the last unit's layout.
constexpr int32_t kPaddedKind = 18;
// Pairs of unit kind and trailer type: a last unit of kind 4 pulls type 200. A kind that is not
// listed keeps type 0.
constexpr int32_t kTrailerOffsets[][2] = {{3, 100}, {4, 200}, {kPaddedKind, 300}};
// A layout entry without a length is one square long.
int32_t DefaultPartLength() {
    return CarLengthUnit();
}

// The layout codes of a type; a type without a layout is one unit.
std::vector<int32_t> LayoutOf(const VehicleRow& row) {
    std::vector<int32_t> codes;
    const ValueTable& t = row.VehicleLayout;
    for (uint32_t c = 0; c < t.ColumnCount(); ++c)
        codes.push_back(t.IntCell(c, 0));
    if (codes.empty())
        codes.push_back(1);
    return codes;
}

// A column past the table, an empty table and a value of zero or less all give the default length,
// so the result does not depend on the length table being as wide as the layout.
int32_t LengthEntry(const VehicleRow& row, uint32_t k) {
    const ValueTable& t = row.VehicleLength;
    const int32_t v = k < t.ColumnCount() && t.RowCount() > 0 ? t.IntCell(k, 0) : 0;
    return v > 0 ? v : DefaultPartLength();
}

// The first cell of the length table wins, then the row's plain length, then the default.
int32_t WaggonLength(int32_t waggon) {
    const WaggonsRow* w = WaggonsTable::Find(waggon);
    if (!w)
        return DefaultPartLength();
    const int32_t fromTable = w->VehicleLengthTable.IntCell(0, 0);
    if (fromTable > 0)
        return fromTable;
    return w->VehicleLength > 0 ? w->VehicleLength : DefaultPartLength();
}

// The passenger coach of the running game's region, -1 for none.
int32_t RegionCoach() {
    const uint32_t region = CurrentRegion();
    return region == 1 ? 15 : region == 2 || region == 4 ? 16 : -1;
}

// The station stop that decides the cars: n, or the nearest earlier one
// with a product, at most count + 3 steps back.
uint32_t DecidingStop(const VehicleSchedule& schedule, uint32_t n) {
    // With no stops there is nothing to walk, and the modulo below would divide by zero.
    const uint32_t count = schedule.GetStationStopCount();
    if (count == 0)
        return n;
    // The modulo accepts a number one past the last stop, which GetCurrentStationStop can return.
    // If no stop has a product, the step limit ends the walk: with 4 stops and a start at 1, seven
    // steps back end at stop 2, where the product count is zero as well.
    uint32_t d = n % count;
    for (uint32_t steps = 0; steps < count + 3 && schedule.GetProductCount(d) == 0; ++steps)
        d = d == 0 ? count - 1 : d - 1;
    return d;
}

// The product of a slot for a horse trailer: that of the nearest earlier
// stop whose same slot holds one when this stop's is empty.
int32_t HorseProduct(const VehicleSchedule& schedule, uint32_t d, uint32_t slot) {
    // At least 1, so that stepping back from stop 0 cannot underflow. The loop tests count + 3
    // times, which covers a full lap, and -1 means that no stop fills this slot.
    const uint32_t count = std::max<uint32_t>(schedule.GetStationStopCount(), 1);
    for (uint32_t steps = 0; steps <= count + 2; ++steps) {
        const int32_t p = schedule.GetProduct(d, slot);
        if (p != -1)
            return p;
        d = d == 0 ? count - 1 : d - 1;
    }
    return -1;
}

// Builds one car for a product slot; slot -1 asks for a car without cargo. The rail branch needs
// the type of the pulling unit, the road branch only the kind of the last unit.
CompositionPart CarPart(uint32_t mode, int32_t unitType, int32_t lastKind, const VehicleSchedule& schedule,
                        uint32_t d, int32_t slot) {
    CompositionPart part;
    part.kind = kPartCar;
    part.productSlot = slot;
    const int32_t product = slot >= 0 ? schedule.GetProduct(d, uint32_t(slot)) : -1;
    if (mode == kModeRailComposition) {
        // WaggonTypeFor answers -1 when it finds no waggon, which becomes type 0 here, so an empty
        // slot still gets a car.
        part.type = std::max(WaggonTypeFor(unitType, product), 0);
        const WaggonsRow* w = WaggonsTable::Find(part.type);
        part.shownVariant = product != -1 && w && w->ShowsLoadedState ? 1 : 0;
        part.length = WaggonLength(part.type);
        return part;
    }
    if (mode == kModeRoadComposition) {
        int32_t type = 0;
        for (const auto& [kind, offset] : kTrailerOffsets)
            if (lastKind == kind)
                type += offset;
        // This kind has no entry in the offsets, so its type is still 0 here and stays 0 for a car
        // without a slot.
        if (lastKind == kHorseKind && slot >= 0) {
            const int32_t carried = HorseProduct(schedule, d, uint32_t(slot));
            const ProductRow* p = ProductTable::Find(carried);
            type = p ? p->HorseTrailerType : 0;
            // Passengers ride in the region's own coach where the data has
            // one, as the buy dialog counts them.
            const int32_t coach = RegionCoach();
            if (carried == kPassengerCargo && coach >= 0 && TruckTrailerTable::Find(coach))
                type = coach;
        }
        part.type = type;
        const TruckTrailerRow* t = TruckTrailerTable::Find(type);
        // The loaded look goes by the product at the deciding stop itself. A horse trailer whose
        // type came from an earlier stop's product is therefore shown empty.
        part.shownVariant = product != -1 && t && t->ShowsLoadedState ? 1 : 0;
        part.length = t && t->VehicleLength > 0 ? t->VehicleLength : DefaultPartLength();
        return part;
    }
    // Other modes have no car table here: the part takes the given unit type and keeps its default
    // length and variants.
    part.type = unitType;
    return part;
}

} // namespace

// The vehicle type's own waggon for the product goes before the product's general one. Either
// counts only if the waggon table has it; -1 when neither does.
int32_t WaggonTypeFor(int32_t vehicleType, int32_t product) {
    if (const VehicleRow* row = VehicleTable::Find(vehicleType)) {
        const auto it = row->SpecialWaggonTypes.find(product);
        if (it != row->SpecialWaggonTypes.end() && WaggonsTable::Find(it->second))
            return it->second;
    }
    const ProductRow* p = ProductTable::Find(product);
    return p && WaggonsTable::Find(p->WaggonType) ? p->WaggonType : -1;
}

void DispatchByMode(const VehicleSchedule& schedule, uint32_t stationStop, bool idsOnly,
                    std::vector<CompositionPart>& out) {
    DispatchByMode(CurrentWorld(), schedule, stationStop, idsOnly, out);
}

void DispatchByMode(World& world, const VehicleSchedule& schedule, uint32_t stationStop, bool idsOnly,
                    std::vector<CompositionPart>& out) {
    // Only the leading entries of the block are unit handles, so the block must be at least as
    // long as UnitHandles.
    const auto block = schedule.GetSettingsBlock();
    UnitHandles handles{};
    std::copy_n(block.begin(), handles.size(), handles.begin());
    ComposeParts(world, schedule.GetMode(), schedule, handles, stationStop, idsOnly, out);
}

void ComposeParts(uint32_t mode, const VehicleSchedule& schedule, const UnitHandles& handles,
                  uint32_t stationStop, bool idsOnly, std::vector<CompositionPart>& out) {
    ComposeParts(CurrentWorld(), mode, schedule, handles, stationStop, idsOnly, out);
}

// With idsOnly the list holds units alone, without cars, and each part's length field carries the
// unit's handle instead of a length. Callers must not add up lengths from such a list.
void ComposeParts(World& world, uint32_t mode, const VehicleSchedule& schedule, const UnitHandles& handles,
                  uint32_t stationStop, bool idsOnly, std::vector<CompositionPart>& out) {
    out.clear();
    // Only road stops here without a first unit. The other modes pass over the empty unit loop and
    // can still lay cars for the stop's products.
    if (mode == kModeRoadComposition && handles[0] == 0)
        return;
    const uint32_t d = DecidingStop(schedule, stationStop);
    // The next free product slot, shared by units that carry cargo, waggons inside a unit's layout
    // and the cars added at the end, so that no slot is served twice.
    int32_t counter = 0;
    int32_t firstType = -1;
    int32_t lastKind = -1;
    int32_t lastLayoutSize = 0;
    std::map<int32_t, uint32_t> seenOfType;
    // The first zero handle ends the units, so handles after a gap are not reached. A handle
    // without a vehicle or table row is only skipped.
    for (uint32_t i = 0; i < handles.size() && handles[i] != 0; ++i) {
        const Vehicle* unit = GetVehicle(world, handles[i]);
        const VehicleRow* row = unit ? unit->Row() : nullptr;
        if (!row)
            continue;
        const int32_t type = unit->GetTypeIndex();
        if (firstType < 0)
            firstType = type;
        lastKind = row->VehicleType;
        const std::vector<int32_t> codes = LayoutOf(*row);
        lastLayoutSize = int32_t(codes.size());
        // Every second unit of a type that can be mirrored is laid the
        // other way round.
        const bool mirrored =
            mode == kModeRailComposition && row->CanBeMirrored && ++seenOfType[type] % 2 == 0;
        for (uint32_t e = 0; e < codes.size(); ++e) {
            // A mirrored unit is read from its last code to its first: codes 1, 0, 2 are laid as
            // 2, 0, 1, and the switch below also turns each piece round. Lengths are looked up by
            // k, so they stay with their own code.
            const uint32_t k = mirrored ? uint32_t(codes.size()) - 1 - e : e;
            const int32_t code = codes[k];
            // Code 0 stands for a block of waggons within a rail unit. Its cars are laid whether
            // or not the stop has products for them, and each uses up a slot.
            if (code == 0) {
                if (mode != kModeRailComposition || idsOnly)
                    continue;
                for (int32_t w = 0; w < row->NrOfWaggonsPerBlock; ++w)
                    out.push_back(CarPart(mode, type, lastKind, schedule, d, counter++));
                continue;
            }
            CompositionPart part;
            if (mode == kModeRailComposition) {
                switch (code) {
                case 1:
                    part.kind = mirrored ? kPartUnitTurned : kPartUnit;
                    break;
                case 2:
                    part.kind = mirrored ? kPartUnitSecondTurned : kPartUnitSecond;
                    break;
                // A negative code is a piece that already stands turned, so mirroring sets it
                // straight again.
                case -1:
                    part.kind = mirrored ? kPartUnit : kPartUnitTurned;
                    break;
                case -2:
                    part.kind = mirrored ? kPartUnitSecond : kPartUnitSecondTurned;
                    break;
                // The continue belongs to the loop over the codes, so an unknown code lays no part
                // and takes no slot.
                default:
                    continue;
                }
                part.variant = code == 2 || code == -2 ? 1 : 0;
                part.shownVariant = part.variant;
            } else {
                if (code != 1)
                    continue;
                part.kind = kPartUnit;
                part.shownVariant = mode == kModeWaterComposition ? kShipShownVariant : 0;
            }
            part.type = type;
            // A unit that carries nothing gets -1 and leaves the slot to the next part.
            part.productSlot = row->CanCarryProduct ? counter++ : -1;
            part.length = idsOnly ? int32_t(handles[i]) : LengthEntry(*row, k);
            out.push_back(part);
        }
    }
    if (idsOnly)
        return;
    const int32_t products = int32_t(schedule.GetProductCount(d));
    if (mode == kModeRoadComposition) {
        if (lastKind == kNoTrailersKind)
            return;
        // Without products the road vehicle still pulls one empty trailer; the padded kind goes on
        // to the filling loop at the end.
        if (products == 0 && lastKind != kPaddedKind) {
            out.push_back(CarPart(mode, firstType, lastKind, schedule, d, -1));
            return;
        }
    }
    // Starts after the slots already handed out: with 3 products and a unit carrying slot 0, cars
    // follow for slots 1 and 2.
    for (int32_t slot = counter; slot < products; ++slot)
        out.push_back(CarPart(mode, firstType, lastKind, schedule, d, slot));
    // With a last layout of 4 codes, one unit part and two cargo trailers, one empty trailer is
    // added. Parts of all units count towards the size.
    if (mode == kModeRoadComposition && lastKind == kPaddedKind)
        while (int32_t(out.size()) < lastLayoutSize)
            out.push_back(CarPart(mode, firstType, lastKind, schedule, d, -1));
}

// Adds up cargo weight and, on rail, the waggons' own weight; the units' own weight is not
// included. Products are read at the given stop itself, even where an earlier stop decided the
// parts.
float CompositionLoad(const VehicleSchedule& schedule, uint32_t stationStop) {
    std::vector<CompositionPart> parts;
    DispatchByMode(schedule, stationStop, false, parts);
    const uint32_t mode = schedule.GetMode();
    auto weightOf = [](int32_t product) {
        const ProductRow* p = ProductTable::Find(product);
        return p ? p->ProductWeight : 0.0f;
    };
    float load = 0.0f;
    for (const CompositionPart& part : parts) {
        const int32_t product =
            part.productSlot >= 0 ? schedule.GetProduct(stationStop, uint32_t(part.productSlot)) : -1;
        // Passengers and mail weigh by capacity: a part with 40 seats and a product weight of 0.1
        // adds 4. The table to ask depends on whether the part is a trailer, a waggon or a unit.
        if (product == kPassengerCargo || product == kMailCargo) {
            const bool mail = product == kMailCargo;
            int32_t seats = 0;
            if (part.kind == kPartCar && mode == kModeRoadComposition) {
                if (const TruckTrailerRow* t = TruckTrailerTable::Find(part.type))
                    seats = mail ? t->MailCapacity : t->PassengerCapacity;
            } else if (part.kind == kPartCar && mode == kModeRailComposition) {
                if (const WaggonsRow* w = WaggonsTable::Find(part.type))
                    seats = mail ? w->MailCapacity : w->PassengerCapacity;
            } else if (const VehicleRow* v = VehicleTable::Find(part.type)) {
                seats = mail ? v->MailCapacity : v->PassengerCapacity;
            }
            load += float(std::max(seats, 0)) * weightOf(product);
        } else if (product != -1 && mode == kModeRailComposition) {
            // On rail other cargo weighs once for each part carrying it. Road and water count it
            // from the stop's product list below, so adding it here for them would count it twice.
            load += weightOf(product);
        }
    }
    if (mode == kModeRailComposition) {
        for (const CompositionPart& part : parts)
            if (part.kind == kPartCar)
                if (const WaggonsRow* w = WaggonsTable::Find(part.type))
                    load += w->Weight;
    } else {
        const int32_t* list = nullptr;
        const int32_t at = schedule.StationStopIndex(stationStop);
        // A stop without a record has no products, so the null list is never read.
        const uint32_t used = at < 0 ? 0 : schedule.GetProducts(uint32_t(at), &list);
        for (uint32_t k = 0; k < used; ++k)
            if (list[k] != -1 && list[k] != kPassengerCargo && list[k] != kMailCargo)
                load += weightOf(list[k]);
    }
    return load;
}

// ---- The vehicle's side: its car motion records from the schedule. ----

uint32_t Vehicle::GetCurrentStationStop() const {
    // Counts the station records before the current one. With station, other, station and current
    // stop 2, the answer is 1. On a record that is no station, the answer is the number of the
    // next station stop.
    if (!schedule_)
        return 0;
    uint32_t n = 0;
    const uint32_t stop = std::min(GetCurrentStop(), schedule_->GetStopCount());
    for (uint32_t i = 0; i < stop; ++i)
        n += schedule_->GetStopKind(i) == StopRecord::kStation ? 1 : 0;
    return n;
}

void Vehicle::ComposeFromSchedule() {
    if (!schedule_)
        return;
    // The units as coupled, this vehicle first, by its own transport mode.
    UnitHandles handles{};
    for (uint32_t i = 0; i < kUnits; ++i)
        handles[i] = GetUnit(i);
    // A vehicle without a unit in the first slot stands for itself; otherwise the zero handle
    // would end the composition at once.
    if (handles[0] == 0)
        handles[0] = id_;
    std::vector<CompositionPart> parts;
    ComposeParts(uint32_t(GetConnectionType()), *schedule_, handles, GetCurrentStationStop(), false, parts);
    // The records are capped at the trail's length, so parts beyond it are dropped from the rear.
    if (parts.size() > kTrail) {
        GameLog("vehicle %u: %zu parts, a train has at most %u", id_, parts.size(), kTrail);
        parts.resize(kTrail);
    }
    const uint32_t wake = block_.wakeTime;
    std::vector<MotionRecord> records;
    for (const CompositionPart& part : parts) {
        // Each car starts at the head tile with its step finished: start and end are both the wake
        // time and progress is 1, stored as the bits of a float. RebuildConsistFromSchedule
        // spreads the cars along the trail afterwards.
        MotionRecord m{};
        m.kind = uint32_t(part.kind);
        m.sprite = uint32_t(part.type);
        m.emptyFrame = uint32_t(part.variant);
        m.loadedFrame = uint32_t(part.shownVariant);
        // A part without a slot turns from -1 into the largest unsigned value here, so readers
        // have to convert it back before testing for -1.
        m.carIndex = uint32_t(part.productSlot);
        m.length = uint32_t(std::max(part.length, 0));
        m.mode = kCarFollowsTrail;
        m.start = wake;
        m.end = wake;
        m.x = uint32_t(trail_[0].x);
        m.y = uint32_t(trail_[0].y);
        m.progress = std::bit_cast<uint32_t>(1.0f);
        records.push_back(m);
    }
    motion_ = std::move(records);
    // A road vehicle keeps the tiles it holds: its trailers follow it on
    // the trail it lays anyway.
    if (GetConnectionType() == int32_t(kModeTrack))
        SetOccupiedLength(GetTrainTiles());
    // A longer train, or one that gave up its lanes to be made up anew,
    // holds the lanes of the tiles it covers now.
    ClaimLanes();
}

// Rounds the summed lengths up to whole tiles, at least 1: with a length unit of 4, cars of 4, 4
// and 3 give 11 and so 3 tiles. Each length is capped at a full trail, so one oversized entry
// cannot run away with the sum.
uint32_t Vehicle::GetTrainTiles() const {
    uint64_t quarters = 0;
    for (const MotionRecord& m : motion_)
        quarters += std::min<uint32_t>(m.length, uint32_t(CarLengthUnit()) * kTrail);
    const uint64_t unit = uint64_t(CarLengthUnit());
    return uint32_t(std::max<uint64_t>((quarters + unit - 1) / unit, 1));
}

void Vehicle::RebuildConsistFromSchedule() {
    if (!schedule_)
        return;
    const auto block = schedule_->GetSettingsBlock();
    // This vehicle first, then the block's units in its order. Coupling
    // is the stop's business (it checks owner and state): only units
    // already coupled to this vehicle are taken, so a block naming a
    // stranger's or a running vehicle couples nothing. A block that names
    // no vehicle leaves the vehicle its own units.
    if (block[0] != 0) {
        // Copied before SetUnit overwrites any slot, because both searches below need the old
        // coupling.
        std::array<ObjectHandle, kUnits> coupled{};
        for (uint32_t i = 0; i < kUnits; ++i)
            coupled[i] = GetUnit(i);
        // If vehicle 7 has 8 and 9 coupled and the block names 9, 5, 9, the block gives 7, 9: the
        // stranger 5 and the second 9 are passed over. Unit 8 is then appended, giving 7, 9, 8.
        std::array<ObjectHandle, kUnits> units{};
        units[0] = id_;
        uint32_t n = 1;
        for (uint32_t i = 0; i < VehicleSchedule::kSettingsVehicles && n < kUnits; ++i) {
            const ObjectHandle h = block[i];
            if (h == 0 || h == id_ || std::find(coupled.begin(), coupled.end(), h) == coupled.end() ||
                std::find(units.begin(), units.begin() + n, h) != units.begin() + n)
                continue;
            units[n++] = h;
        }
        // A coupled unit the block no longer names stays on until the
        // stop releases it, never left coupled to nothing.
        for (const ObjectHandle h : coupled)
            if (h != 0 && h != id_ && n < kUnits &&
                std::find(units.begin(), units.begin() + n, h) == units.begin() + n)
                units[n++] = h;
        // All slots are written, so those past n are cleared to 0.
        for (uint32_t i = 0; i < kUnits; ++i)
            SetUnit(i, units[i]);
    }
    // This must come first: GetTrainTiles measures the motion records made here, and the spreading
    // needs them too. The length is set again below because composing sets it only for track
    // vehicles.
    ComposeFromSchedule();
    SetOccupiedLength(GetTrainTiles());
    SpreadCarsOnTrail();
    UpdateConsistLimits();
    UpdatePassengerCapacity();
    UpdateMailCapacity();
    ComputeTrainWeight();
}
