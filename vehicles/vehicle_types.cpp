/*
 * Answers questions about vehicle types from the data tables, filtered where needed by the world's
 * current year and region. The range getters share RangeOf and differ in the field they hand it,
 * while the list-cell getters fetch a column through VehicleList or ConstantsList and read one
 * cell with TableEntry or TableInt. GetTypeCapacity builds on GetLoadWeight, and both find the
 * waggon through WaggonTypeFor. The Vehicle members near the end pick the units that limit a
 * consist and find vehicles with matching settings. A missing row gives a neutral result such as
 * 0, -1, an empty set or an empty text, not an error.
 */
#include "vehicles/vehicle_types.h"

#include "data/amounts.h"
#include "data/generated/economy_tables.h"
#include "data/generated/interface_tables.h"
#include "data/generated/vehicle_tables.h"
#include "data/number_format.h"
#include "vehicles/schedule.h"
#include "vehicles/train_composition.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_loading.h"
#include "world/data_text.h"
#include "world/game_clock.h"
#include "world/static_object_services.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace {

// Kinds of VehicleType that a schedule keeps apart.
constexpr int32_t kSteamKindsFirst = 5;
constexpr int32_t kSteamKindsLast = 8;
constexpr int32_t kLastKind = 17;

// Without a game clock the year is kFirstYear, so the year filters still have a value to compare
// with.
int32_t CurrentYear(World& world) {
    const GameClock* clock = GetGameClock(world);
    return int32_t(clock ? clock->GetCurrentYear() : kFirstYear);
}

// Seats of the passenger or mail column of the rows a capacity reads.
int32_t Seats(const VehicleRow* row, bool mail) {
    // A missing row counts as no seats, which lets callers pass the result of Find straight in.
    return row ? (mail ? row->MailCapacity : row->PassengerCapacity) : 0;
}
int32_t Seats(const TruckTrailerRow* row, bool mail) {
    return row ? (mail ? row->MailCapacity : row->PassengerCapacity) : 0;
}
int32_t Seats(const WaggonsRow* row, bool mail) {
    return row ? (mail ? row->MailCapacity : row->PassengerCapacity) : 0;
}

// RegionCode is a bit mask, so one type can belong to several regions: code 3 matches both region
// 1 and region 2, code 2 only the latter.
bool InRegion(World& world, const VehicleRow& row) {
    return (uint32_t(row.RegionCode) & CurrentRegion(world)) != 0;
}

// The getters take list row i and column j, but the table wants the column first, hence the
// swapped arguments. Negative indices are stopped before the casts, since -1 would turn into
// 4294967295.
float TableEntry(const ValueTable& table, int32_t i, int32_t j) {
    return i < 0 || j < 0 ? -1.0f : table.CellOr(uint32_t(j), uint32_t(i), -1.0f);
}

// Same index order and sign check as TableEntry, but no default is passed, so a cell past the end
// yields whatever IntCell itself gives for it.
int32_t TableInt(const ValueTable& table, int32_t i, int32_t j) {
    return i < 0 || j < 0 ? -1 : table.IntCell(uint32_t(j), uint32_t(i));
}

// The member pointer selects the column, so one lookup serves each list of VehicleRow. The result
// points into the table's own row and is null when the type does not exist.
const ValueTable* VehicleList(int32_t type, ValueTable VehicleRow::*column) {
    const VehicleRow* row = VehicleTable::Find(type);
    return row ? &(row->*column) : nullptr;
}

// The counterpart of VehicleList for the rows of VehicleConstants.
const ValueTable* ConstantsList(int32_t row, ValueTable VehicleConstantsRow::*column) {
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(row);
    return constants ? &(constants->*column) : nullptr;
}

template <typename Value>
VehicleValueRange RangeOf(World& world, int32_t mode, int32_t filter, Value value) {
    // Starts inverted, with min above max, so the first qualifying type replaces both ends. If
    // none qualifies, the range is returned still inverted.
    VehicleValueRange range;
    const int32_t year = CurrentYear(world);
    for (int32_t t = 0; t < VehicleTable::RowCount(); ++t) {
        const VehicleRow* row = VehicleTable::Find(t);
        // YearOfDiscard is not tested here, unlike in ListAvailableVehicleTypes: a type no longer
        // on offer still widens the range.
        if (!row || row->YearOfIntroduction > year || !InRegion(world, *row) || row->ConnectionType != mode ||
            (filter != -1 && row->VehicleType != filter))
            continue;
        const float v = value(*row);
        range.min = std::min(range.min, v);
        range.max = std::max(range.max, v);
    }
    return range;
}

} // namespace

ProductSet GetTransportableProducts(int32_t type, int32_t variant) {
    ProductSet set;
    const VehicleRow* row = VehicleTable::Find(type);
    if (!row)
        return set;
    const ValueTable& table = row->CanTransportProduct;
    // The single cell -1 is a wildcard and is handled before the variant check, so any variant,
    // even a negative one, gets the full set. Ids without a ProductTable row stay out of it.
    if (table.RowCount() == 1 && table.ColumnCount() == 1 && table.IntCell(0, 0) == -1) {
        for (int32_t p = 0; p < ProductTable::RowCount() && p < int32_t(kProductSetBits); ++p)
            if (ProductTable::Find(p))
                set.set(size_t(p));
        return set;
    }
    // In an ordinary list each table row is one variant, so a variant past the last row carries
    // nothing.
    if (variant < 0 || uint32_t(variant) >= table.RowCount())
        return set;
    // Negative cells are skipped as well, so rows shorter than the table's width can be padded
    // with them. Duplicate ids just set the same bit again.
    for (uint32_t c = 0; c < table.ColumnCount(); ++c) {
        const int32_t product = table.IntCell(c, uint32_t(variant));
        // An id past the set's range cannot be carried as a bit.
        if (product >= 0 && product < int32_t(kProductSetBits))
            set.set(size_t(product));
    }
    return set;
}

bool AreVehicleKindsCompatible(int32_t a, int32_t b) {
    // Kinds below 5 or above 17 accept any partner.
    if (a < kSteamKindsFirst || a > kLastKind)
        return true;
    // Kinds 5 to 8 accept anything except 9, 10 and 17.
    if (a <= kSteamKindsLast)
        return b != 9 && b != 10 && b != kLastKind;
    // Kinds 9, 10 and 17 accept only their own kind. This makes the order of arguments matter: a =
    // 11 with b = 9 is accepted by the last return, while a = 9 with b = 11 is refused here.
    if (a == 9 || a == 10 || a == kLastKind)
        return b == a;
    return true;
}

void ListAvailableVehicleTypes(int32_t connectionType, int32_t vehicleTypeFilter,
                               std::vector<OfferedVehicleType>& out) {
    ListAvailableVehicleTypes(CurrentWorld(), connectionType, vehicleTypeFilter, out);
}

void ListAvailableVehicleTypes(World& world, int32_t connectionType, int32_t vehicleTypeFilter,
                               std::vector<OfferedVehicleType>& out) {
    // The caller's vector is replaced, not appended to, so it can be reused between calls.
    out.clear();
    const int32_t year = CurrentYear(world);
    for (int32_t t = 0; t < VehicleTable::RowCount(); ++t) {
        const VehicleRow* row = VehicleTable::Find(t);
        // The year of introduction is included and the year of discard is not: a type with 1850
        // and 1900 is on offer from 1850 through 1899.
        if (!row || row->ConnectionType != connectionType || !InRegion(world, *row) ||
            row->YearOfIntroduction > year || year >= row->YearOfDiscard ||
            (vehicleTypeFilter != -1 && row->VehicleType != vehicleTypeFilter))
            continue;
        // One entry per variant. A variant without a usable product is dropped, so v can skip
        // numbers and entry.variant must be used instead of the position in the list.
        for (uint32_t v = 0; v < row->CanTransportProduct.RowCount(); ++v) {
            OfferedVehicleType entry{t, int32_t(v), GetTransportableProducts(t, int32_t(v))};
            if (entry.products.any())
                out.push_back(entry);
        }
    }
}

VehicleValueRange GetPriceRange(int32_t mode, int32_t filter, World& world) {
    VehicleValueRange range =
        RangeOf(world, mode, filter, [](const VehicleRow& r) { return float(r.PurchasePrice); });
    // Set after the scan, so this also applies when no type qualifies; the range is then 0 to
    // -2147483648 and max is still the end that shows it is empty.
    range.min = 0.0f;
    return range;
}

VehicleValueRange GetRunningCostRange(int32_t mode, int32_t filter, World& world) {
    return RangeOf(world, mode, filter, [](const VehicleRow& r) { return r.TravellingCostPerSquare; });
}

VehicleValueRange GetRepairCostRange(int32_t mode, int32_t filter, World& world) {
    return RangeOf(world, mode, filter, [](const VehicleRow& r) { return float(r.RepairCostPerPercentage); });
}

VehicleValueRange GetSpeedRange(int32_t mode, int32_t filter, World& world) {
    // A type without a travel time has no speed to show.
    return RangeOf(world, mode, filter, [](const VehicleRow& r) {
        // The test keeps a travel time of 0 out of the conversion. Such a type still counts in the
        // range and pulls its minimum down to 0.
        return r.TravelTimeMsPerSquare > 0 ? float(SpeedFromTravelTime(float(r.TravelTimeMsPerSquare)))
                                           : 0.0f;
    });
}

VehicleValueRange GetCurveSpeedRange(int32_t mode, int32_t filter, World& world) {
    return RangeOf(world, mode, filter, [](const VehicleRow& r) { return r.CurveSpeedModifier; });
}

VehicleValueRange GetTractivePowerRange(int32_t mode, int32_t filter, World& world) {
    return RangeOf(world, mode, filter, [](const VehicleRow& r) { return float(r.TractivePower); });
}

VehicleValueRange GetAccelerationRange(int32_t mode, int32_t filter, World& world) {
    return RangeOf(world, mode, filter, [](const VehicleRow& r) { return float(r.Accelaration); });
}

VehicleValueRange GetReliabilityRange(int32_t mode, int32_t filter, World& world) {
    return RangeOf(world, mode, filter, [](const VehicleRow& r) { return float(r.Reliability); });
}

VehicleValueRange GetWaterDemandRange(int32_t mode, int32_t filter, World& world) {
    return RangeOf(world, mode, filter, [](const VehicleRow& r) { return r.WaterDemandPerSquare; });
}

std::string GetVehicleTypeName(int32_t type) {
    const VehicleRow* row = VehicleTable::Find(type);
    return row ? WithLineBreaks(row->Name) : std::string();
}

std::string GetToolTipVehicleText(int32_t row) {
    const ToolTip_VehicleRow* text = ToolTip_VehicleTable::Find(row);
    return text ? WithLineBreaks(text->Text) : std::string();
}

std::string GetSpeedUnitEuropean() {
    // The unit texts are read from row 0 of VehicleConstants; without that row the unit is empty
    // and FormatSpeed shows the number followed by a space.
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    return constants ? WithLineBreaks(constants->EuropeanSpeedUnit) : std::string();
}

std::string GetSpeedUnitUS() {
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(0);
    return constants ? WithLineBreaks(constants->USSpeedUnit) : std::string();
}

namespace {

std::string SpeedInRegion(float travelTimePerSquare, uint32_t region) {
    // Region 1 selects the constant and the unit text together, so the two must change as a pair.
    // The quotient is truncated: 500 ms per square gives 51677 / 500 = 103 in region 1 and 31000 /
    // 500 = 62 elsewhere. A time that is zero, negative, infinite or NaN leaves the number at 0.
    const bool european = region == 1;
    int64_t number = 0;
    if (travelTimePerSquare > 0.0f && std::isfinite(travelTimePerSquare))
        number = int64_t((european ? 51677.0f : 31000.0f) / travelTimePerSquare);
    return FormatNumber(number) + " " + (european ? GetSpeedUnitEuropean() : GetSpeedUnitUS());
}

} // namespace

std::string FormatSpeed(float travelTimePerSquare) {
    return SpeedInRegion(travelTimePerSquare, CurrentRegion());
}

std::string FormatSpeed(World& world, float travelTimePerSquare) {
    return SpeedInRegion(travelTimePerSquare, CurrentRegion(world));
}

// When the row is missing, value is left untouched, so the caller must check the result or preset
// it.
bool GetVehicleFieldDivisor(int32_t row, float& value) {
    const VehicleConstantsRow* constants = VehicleConstantsTable::Find(row);
    if (!constants)
        return false;
    value = float(constants->VehicleFieldDivisor);
    return true;
}

float GetSmokePosition(int32_t type, int32_t i, int32_t j) {
    const ValueTable* t = VehicleList(type, &VehicleRow::SmokePosition);
    return t ? TableEntry(*t, i, j) : -1.0f;
}

int32_t GetVehicleLength(int32_t type, int32_t i, int32_t j) {
    const ValueTable* t = VehicleList(type, &VehicleRow::VehicleLength);
    return t ? TableInt(*t, i, j) : -1;
}

int32_t GetCanTransportProduct(int32_t type, int32_t i, int32_t j) {
    const ValueTable* t = VehicleList(type, &VehicleRow::CanTransportProduct);
    return t ? TableInt(*t, i, j) : -1;
}

float GetShipSprayPosition(int32_t type, int32_t i, int32_t j) {
    const ValueTable* t = VehicleList(type, &VehicleRow::ShipSprayPosition);
    return t ? TableEntry(*t, i, j) : -1.0f;
}

float GetCurveSpeedModifierTable(int32_t type, int32_t i, int32_t j) {
    const ValueTable* t = VehicleList(type, &VehicleRow::CurveSpeedModifierTable);
    return t ? TableEntry(*t, i, j) : -1.0f;
}

float GetRampHeightLevels(int32_t row, int32_t i, int32_t j) {
    const ValueTable* t = ConstantsList(row, &VehicleConstantsRow::RampHeightLevels);
    return t ? TableEntry(*t, i, j) : -1.0f;
}

float GetRampRotationAngles(int32_t row, int32_t i, int32_t j) {
    const ValueTable* t = ConstantsList(row, &VehicleConstantsRow::RampRotationAngles);
    return t ? TableEntry(*t, i, j) : -1.0f;
}

float GetAirScaleAndShadow(int32_t row, int32_t i, int32_t j) {
    const ValueTable* t = ConstantsList(row, &VehicleConstantsRow::AirScaleAndShadow);
    return t ? TableEntry(*t, i, j) : -1.0f;
}

int32_t GetRoadDispX(int32_t row, int32_t i, int32_t j) {
    const ValueTable* t = ConstantsList(row, &VehicleConstantsRow::RoadDispX);
    return t ? TableInt(*t, i, j) : -1;
}

int32_t GetRoadDispY(int32_t row, int32_t i, int32_t j) {
    const ValueTable* t = ConstantsList(row, &VehicleConstantsRow::RoadDispY);
    return t ? TableInt(*t, i, j) : -1;
}

int32_t GetTruckCurveTable(int32_t row, int32_t i, int32_t j) {
    const ValueTable* t = ConstantsList(row, &VehicleConstantsRow::TruckCurveTable);
    return t ? TableInt(*t, i, j) : -1;
}

// Reads from the factory's row, so the first argument is a FactoryTable id and not a vehicle type.
int32_t GetHarvesterIDTable(int32_t factory, int32_t i, int32_t j) {
    const FactoryRow* row = FactoryTable::Find(factory);
    return row ? TableInt(row->HarvesterIDTable, i, j) : -1;
}

// Consist limits and type queries of the vehicle.

void Vehicle::UpdateConsistLimits() {
    // Shared by the four passes below and never reset between them. A pass that finds no better
    // unit therefore returns the type chosen by the pass before it, and -1 remains only if no pass
    // has chosen yet.
    int32_t chosen = -1;
    std::vector<const Vehicle*> units;
    for (uint32_t i = 0; i < kUnits; ++i) {
        // Empty slots and handles that no longer resolve to a vehicle are skipped, so the passes
        // need only check for a missing row.
        const ObjectHandle handle = GetUnit(i);
        if (const Vehicle* unit = handle ? GetVehicle(handle) : nullptr)
            units.push_back(unit);
    }
    // Each pass starts from the one before and takes a unit only when it is
    // strictly better.
    auto pass = [&](auto value, float start, bool greater) {
        float best = start;
        for (const Vehicle* unit : units) {
            const VehicleRow* row = unit->Row();
            if (!row)
                continue;
            const float v = value(*row);
            if (greater ? v > best : v < best) {
                best = v;
                chosen = unit->GetTypeIndex();
            }
        }
        return chosen;
    };
    // The order of the passes matters because of the shared choice. This one takes the longest
    // travel time, which is the slowest unit; the next takes the lowest Accelaration. On a tie the
    // earlier unit stays.
    const int32_t speed =
        pass([](const VehicleRow& r) { return float(r.TravelTimeMsPerSquare); }, 0.0f, true);
    const int32_t accel = pass([](const VehicleRow& r) { return float(r.Accelaration); }, 1e11f, false);
    // numeric_limits<float>::min() is the smallest positive normal float, not the most negative
    // one, so a value of 0 never wins. If each unit has StartSpeed 0, this pass repeats the
    // acceleration type, and the curve pass in turn falls back on this one.
    const int32_t start = pass([](const VehicleRow& r) { return float(r.StartSpeed); },
                               std::numeric_limits<float>::min(), true);
    const int32_t curve = pass([](const VehicleRow& r) { return r.CurveSpeedModifier; },
                               std::numeric_limits<float>::min(), true);
    // Type indices are stored, not the values themselves, so a reader looks the figure up in the
    // row of the chosen type.
    block_.speedType = speed;
    block_.accelerationType = accel;
    block_.curveType = curve;
    block_.startType = start;
}

std::vector<ObjectHandle> Vehicle::FindSimilarVehicles() const {
    std::vector<ObjectHandle> out;
    for (Vehicle* other : AllVehicles()) {
        // The plain field comparisons come first, so schedules are compared only for vehicles of
        // the same moving kind, owner, type and load variant.
        if (other == this || other->GetMovingKind() != GetMovingKind() || other->GetOwner() != GetOwner() ||
            other->GetTypeIndex() != GetTypeIndex() || other->GetLoadVariant() != GetLoadVariant())
            continue;
        // Two vehicles without a schedule count as equal; this null check also keeps IsEqual from
        // being called through a null schedule_.
        const bool same = schedule_ ? schedule_->IsEqual(other->schedule_) : other->schedule_ == nullptr;
        if (same)
            out.push_back(other->GetId());
    }
    return out;
}

bool Vehicle::IsShipWithoutCars() const {
    const VehicleRow* row = Row();
    // A vehicle whose type row is missing gives false, the same answer as one that is not a ship.
    return GetConnectionType() == 2 && row && row->LoadShownAsCars == 0;
}

float GetLoadWeight(int32_t type, int32_t product) {
    const ProductRow* p = ProductTable::Find(product);
    const VehicleRow* v = VehicleTable::Find(type);
    const WaggonsRow* w = WaggonsTable::Find(WaggonTypeFor(type, product));
    // Passengers are weighed per full waggon and other products per unit. With a product weight of
    // 0.1, 40 seats and a rail waggon of 10, the result is 0.1 * 40 + 10 = 14. An unknown product
    // starts at 0, and without a waggon row neither step applies.
    float weight = p ? p->ProductWeight : 0.0f;
    if (product == kPassengerCargo && w)
        weight *= float(w->PassengerCapacity);
    if (v && v->ConnectionType == 1 && w)
        weight += w->Weight;
    return weight;
}

int32_t GetTypeCapacity(int32_t type, int32_t variant, int32_t product) {
    return GetTypeCapacity(CurrentWorld(), type, variant, product);
}

int32_t GetTypeCapacity(World& world, int32_t type, int32_t variant, int32_t product) {
    const VehicleRow* v = VehicleTable::Find(type);
    if (!v)
        return 0;
    int32_t base = v->Capacity;
    const float weight = GetLoadWeight(type, product);
    // A weight of 0 sets no limit.
    if (weight > 0.0f) {
        // Pulling power caps the number of loads, rounded down: power 100 and weight 14 give 7.14,
        // so a Capacity of 10 becomes 7. A limit at or above Capacity changes nothing.
        const float limit = float(v->TractivePower) / weight;
        if (limit < float(v->Capacity))
            base = int32_t(limit);
    }
    // Other cargo is counted in loads and ends here; passengers and mail go on to be turned into
    // seats or mail places.
    if (product != kPassengerCargo && product != kMailCargo)
        return base;
    const bool mail = product == kMailCargo;
    // For these types the weight limit is dropped again for passengers. Otherwise a Capacity of 1
    // with a limit of 0.8 would round down to 0. Mail keeps the limited figure.
    if (!mail && (v->Capacity == 1 || v->NrOfWaggonsPerBlock >= 1))
        base = v->Capacity;
    const int32_t own = Seats(v, mail);
    if (v->ConnectionType == 2 || v->ConnectionType == 3)
        return base * own;
    // The seats of one waggon times the number of waggons, plus those of the vehicle itself: 7
    // waggons of 40 and 20 own seats make 300.
    if (v->ConnectionType == 1)
        return Seats(WaggonsTable::Find(WaggonTypeFor(type, product)), mail) * base + own;
    if (v->ConnectionType != 0)
        return base;
    // Only ConnectionType 0 gets here. In cases 3, 4 and 18 the variant selects the trailer row by
    // a fixed offset per VehicleType, so variant 2 means row 102, 202 or 302. A trailer row that
    // does not exist adds 0 seats.
    switch (v->VehicleType) {
    case 1: {
        // Horse-drawn: the product's own trailer, for passengers the
        // region's coach.
        const ProductRow* p = ProductTable::Find(product);
        int32_t trailer = p ? p->HorseTrailerType : 0;
        // The region's coach where the data has one.
        const int32_t coach = CurrentRegion(world) == 1 ? 15 : 16;
        if (!mail && TruckTrailerTable::Find(coach))
            trailer = coach;
        return base * Seats(TruckTrailerTable::Find(trailer), mail);
    }
    case 2:
        return base * own;
    case 3:
        // One trailer is added to the vehicle's own seats; base plays no part, so neither Capacity
        // nor the weight limit affects this case.
        return own + Seats(TruckTrailerTable::Find(variant + 100), mail);
    case 4:
        return base * Seats(TruckTrailerTable::Find(variant + 200), mail);
    case 18:
        return base * Seats(TruckTrailerTable::Find(variant + 300), mail);
    default:
        return base;
    }
}
