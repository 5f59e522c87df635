// A vehicle's economic and physical bookkeeping: acceleration for its
// weight, wear and water per square, breakdown risk, running costs,
// repairs, the loading wait, water towers, speed limits and the step timer.
#include "vehicles/vehicle_costs.h"

#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "platform/endian.h"
#include "transport/station.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/headquarter_registry.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/small_static_objects.h"
#include "world/special_events.h"
#include "world/special_track.h"
#include "world/world_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Vehicle running and repair costs are booked in this category.
constexpr int32_t kAccountRunningCosts = 1;
// The VehicleType of steam engines, which take water.
constexpr int32_t kSteamEngine = 5;
constexpr int32_t kRoad = 0;
constexpr int32_t kRail = 1;
constexpr int32_t kAir = 3;
// The weight factor of a train that is far too heavy for its power.
constexpr float kCrawlFactor = 0.01f;

// Row 0 holds the constants shared by all vehicles. It may be absent, so callers check for null
// and carry on with zero times, distances and amounts.
const VehicleConstantsRow* CostConstants() {
    return VehicleConstantsTable::Find(0);
}

// The units of the train that resolve to vehicles, in handle order.
template <typename Visit>
void ForEachUnit(const Vehicle& vehicle, uint32_t first, Visit&& visit) {
    // Empty slots and handles that no longer resolve are skipped rather than ending the walk, so a
    // gap does not hide the units behind it. Passing 1 as first leaves out slot 0.
    for (uint32_t i = first; i < Vehicle::kUnits; ++i) {
        const ObjectHandle handle = vehicle.GetUnit(i);
        if (Vehicle* unit = handle ? GetVehicle(handle) : nullptr)
            visit(*unit);
    }
}

// The type row that sets one of the train's limits: that of the unit
// chosen for it; the vehicle's own while no unit of the train is of the
// type stored (limits not yet chosen, or chosen for other units).
const VehicleRow* LimitRow(const Vehicle& vehicle, int32_t type) {
    bool chosen = false;
    ForEachUnit(vehicle, 0, [&](const Vehicle& unit) { chosen = chosen || unit.GetTypeIndex() == type; });
    const VehicleRow* row = chosen ? VehicleTable::Find(type) : nullptr;
    return row ? row : vehicle.Row();
}

// The share of its power a train keeps for its weight: 1 up to its power,
// falling to kCrawlFactor at twice its power and beyond.
float WeightFactor(float weight, float power) {
    // A weight of 150 on a power of 100 gives 2 - 1.5 = 0.5. At 200 the formula reaches 0 and the
    // fixed factor replaces it, so the result stays above 0 and GetSpeedLimit can divide by it.
    if (weight <= power)
        return 1.0f;
    // Zero power against any weight: the quotient is infinite.
    const float f = power > 0.0f ? 2.0f - weight / power : 0.0f;
    return f > 0.0f ? f : kCrawlFactor;
}

uint64_t CurrentTicks(World& world) {
    const GameClock* clock = GetGameClock(world);
    return clock ? clock->GetTicks() : 0;
}

// A float cost as the whole amount booked: truncated, and held inside the
// range a booking can carry.
int64_t WholeAmount(float cost) {
    // Infinity and NaN book nothing, because converting them to an integer is undefined.
    if (!std::isfinite(cost))
        return 0;
    // The bound of 9.0e18 lies just inside the int64_t range of about 9.22e18, so the cast below
    // cannot overflow.
    const double clamped = std::clamp(double(cost), -9.0e18, 9.0e18);
    return int64_t(clamped);
}

// The cost is positive here and negated for Pay. A vehicle with a negative owner, or one whose
// player does not resolve, is charged to nobody, although the booking methods still return the
// amount.
void Charge(World& world, const Vehicle& vehicle, float cost, uint32_t mode) {
    if (Player* owner = vehicle.GetOwner() >= 0 ? GetPlayer(world, uint32_t(vehicle.GetOwner())) : nullptr)
        owner->Pay(-WholeAmount(cost), kAccountRunningCosts, mode);
}

bool IsFreeWaterTower(const MapBuildingCells& map, int32_t x, int32_t y) {
    // NeedsWaterAt asks for the neighbours of a tile, which may lie just off the map. The signs
    // are tested first because a negative coordinate would turn into a huge unsigned one.
    if (x < 0 || y < 0 || uint32_t(x) >= map.Grid().GetWidth() || uint32_t(y) >= map.Grid().GetHeight())
        return false;
    const ObjectHandle id = map.GetBuildingAt(uint32_t(x), uint32_t(y));
    const auto* tower = id ? dynamic_cast<const WaterTower*>(BuildingFromId(id)) : nullptr;
    // A tower still being placed gives no water yet.
    return tower && tower->GetSubtype() == WaterTower::kSubtype && !tower->IsProvisional();
}

} // namespace

// Weighted, two units of power 100 and 60 at condition 50 give 50 + 30 = 80; unweighted they give
// 160. Units without a type row add nothing.
float SumTractivePower(const Vehicle& vehicle, bool weighted) {
    float sum = 0.0f;
    auto add = [&](const Vehicle& unit) {
        const VehicleRow* row = unit.Row();
        if (!row)
            return;
        const float power = float(row->TractivePower);
        sum += weighted ? power * unit.GetCondition() / 100.0f : power;
    };
    ForEachUnit(vehicle, 0, add);
    // A vehicle that has taken no units yet pulls with its own power.
    if (vehicle.GetUnit(0) == 0)
        add(vehicle);
    return sum;
}

bool IsWearEnabled() {
    const UiState& state = GetUiState();
    return state.Difficulty != 0 && state.MissionDifficulty != 0;
}

// Uses the weighted power, so wear slows a loaded train: weight 120 on power 100 gives 0.8 at full
// condition, but at condition 50 the power is 50 and the factor drops to kCrawlFactor.
float Vehicle::GetPullFactor() const {
    return WeightFactor(GetTrainWeight(), SumTractivePower(*this, true));
}

float Vehicle::GetAccelerationFactor() const {
    return GetAccelerationFactor(GetPullFactor());
}

// Takes the pull from the caller, so one GetPullFactor result, which needs a walk over the units,
// can serve both this and GetSpeedLimit.
float Vehicle::GetAccelerationFactor(float pull) const {
    const VehicleRow* row = LimitRow(*this, GetAccelerationType());
    const float a = row ? float(row->Accelaration) : 0.0f;
    return a * pull;
}

float Vehicle::GetWearPerSquare() const {
    const VehicleRow* row = Row();
    if (!row || !IsWearEnabled())
        return 0.0f;
    const float w = GetTrainWeight();
    const float p = SumTractivePower(*this, true);
    // An overloaded train wears faster in proportion: weight 150 on power 100 wears 1.5 times as
    // much. Without any power the factor stays 1, which avoids a division by zero.
    const float factor = w > p && p > 0.0f ? w / p : 1.0f;
    return row->DetoriationPerSquare * factor;
}

// Counts the square, then takes off its wear and water. The counter only grows here;
// BookRunningCost and Repair keep their own marks against it, so it must not be reset by itself.
void Vehicle::OnSquareTravelled() {
    block_.tilesTravelled = block_.tilesTravelled + 1;
    const float wear = GetWearPerSquare();
    // A wear that is not finite counts as none, since a NaN stored as the condition would spread
    // into risk, power and repair cost.
    SetCondition(std::max(0.0f, GetCondition() - (std::isfinite(wear) ? wear : 0.0f)));
    const VehicleRow* row = Row();
    const float demand = row && std::isfinite(row->WaterDemandPerSquare) ? row->WaterDemandPerSquare : 0.0f;
    SetWater(std::clamp(GetWater() - demand, 0.0f, 100.0f));
}

float Vehicle::GetBreakDownRisk() const {
    const float condition = GetCondition();
    // Tested before the type row, so a vehicle worn down to below 1 has full risk even when its
    // type carries no reliability divisor.
    if (condition < 1.0f)
        return 100.0f;
    const VehicleRow* row = Row();
    // A type that never breaks down carries no reliability divisor.
    if (!row || row->Reliability <= 0)
        return 0.0f;
    const float age = GetAgeYears();
    const float modifier = row->BreakDownAgeModifier;
    // Age counts only once it exceeds the modifier. At condition 60, reliability 4, age 30 and
    // modifier 20 the risk is 40 / 4 * 1.5 = 15.
    const float g = modifier > 0.0f && age > modifier ? age / modifier : 1.0f;
    return std::clamp((100.0f - condition) / float(row->Reliability) * g, 0.0f, 100.0f);
}

float Vehicle::BookRunningCost() {
    const VehicleRow* row = Row();
    // Only the squares since the last booking are charged. The mark moves on before the row is
    // checked, so squares travelled without a type row are not charged later either.
    const uint32_t squares = block_.tilesTravelled - block_.tilesAtLastCostBooking;
    block_.tilesAtLastCostBooking = block_.tilesTravelled;
    if (!row)
        return 0.0f;
    // A cost below 0 would pay for travelling: it counts as none.
    const float cost = std::max(0.0f, float(squares) * row->TravellingCostPerSquare *
                                          GetEventVehicleTravellingCostFactor(row->FuelTypeID));
    Charge(GetWorld(), *this, cost, 0);
    // Returns the truncated amount rather than the raw cost, so that sums match what was booked: a
    // cost of 2.9 is booked and returned as 2.
    return float(WholeAmount(cost));
}

float Vehicle::BookConsistRunningCost() {
    float sum = BookRunningCost();
    // Each unit settles its own squares at its own type's rate. In kStateDead or a state below it,
    // only this vehicle's own cost is booked.
    if (GetState() > kStateDead) {
        ForEachUnit(*this, 1, [&](Vehicle& unit) {
            if (&unit != this)
                sum += unit.BookRunningCost();
        });
    }
    block_.runningCostBookings = block_.runningCostBookings + 1;
    return sum;
}

float Vehicle::Repair(bool singleUnit) {
    const VehicleRow* row = Row();
    float base = row ? float(row->RepairCostPerPercentage) : 0.0f;
    const uint32_t owner = uint32_t(std::max(GetOwner(), 0));
    if (PlayerHeadquarterHasPart(owner, 2))
        base *= GetHeadquarterModifier(0) * GetHeadquarterModifier(2);
    // Must be read before SetCondition(100) below, as it sets both the price and the wait.
    const float missing = 100.0f - GetCondition();
    const float growth = row ? row->RepairCostGrowingPerYear : 0.0f;
    // The price per percent grows linearly with age: at growth 0.1, age 5, base 20 and 30 percent
    // missing it is 1.5 * 20 * 30 = 900.
    const float cost = (growth * GetAgeYears() + 1.0f) * base * missing;
    Charge(GetWorld(), *this, cost, row ? uint32_t(std::max(row->ConnectionType, 0)) : 0);
    float total = float(WholeAmount(cost));
    block_.tilesAtLastRepair = block_.tilesTravelled;
    SetCondition(100.0f);
    block_.lastRepairTick = CurrentTicks(GetWorld());
    // The units are repaired through this same method with singleUnit set. Stopping here keeps
    // each of them from repairing the whole train again and from scheduling a wait of its own.
    if (GetState() == kStateDead || singleUnit)
        return total;
    float missingSum = missing;
    ForEachUnit(*this, 1, [&](Vehicle& unit) {
        if (&unit == this)
            return;
        // The unit's missing condition has to be added before its Repair call, which sets the
        // condition to 100.
        missingSum += 100.0f - unit.GetCondition();
        total += unit.Repair(true);
    });
    const VehicleConstantsRow* constants = CostConstants();
    const float wait = constants ? float(constants->RepairTimePerPercent) * missingSum : 0.0f;
    // One wait covers the whole train: 30 and 20 percent missing at 50 per percent give 2500. The
    // upper bound keeps the cast within uint32_t; a value outside the range, or NaN, gives no
    // delay.
    ScheduleStep(wait > 0.0f && wait < 4.0e9f ? uint32_t(wait) : 0, false);
    return total;
}

// The wait is built in order: base time, penalty for overlength, then the station and headquarter
// factors, which therefore scale the penalty too. With base 1000, penalty 200, a load area of 4
// and a length of 6 it is 1400 before the factors. Without a station only the base time and the
// headquarter factor count.
void Vehicle::StartLoadingWait() {
    const VehicleConstantsRow* constants = CostConstants();
    float t = constants ? float(std::max(constants->LoadingTimePerOneCar, 0)) : 0.0f;
    Station* station = schedule_ ? schedule_->GetStopStation(GetCurrentStop()) : nullptr;
    if (station) {
        const uint32_t area = station->GetLoadAreaLength();
        const uint32_t occupied = GetTrailLength();
        // Both lengths are unsigned, so the comparison must come before the subtraction, which
        // would wrap for a train shorter than the area.
        if (area < occupied && constants)
            t += float(occupied - area) * float(std::max(constants->LoadingTimePenaltyforOverlength, 0));
        const int32_t product = block_.servedCar;
        const ProductRow* p = product >= 0 ? ProductTable::Find(product) : nullptr;
        // Only extension bits the station can have shift in.
        if (p && p->LoadingTimeBonusRequirement >= 0 && p->LoadingTimeBonusRequirement < 32)
            t *= station->GetExtensionFactor(1u << p->LoadingTimeBonusRequirement, 0);
    }
    if (PlayerHeadquarterHasPart(uint32_t(std::max(GetOwner(), 0)), 0))
        t *= GetHeadquarterModifier(0);
    ScheduleStep(t > 0.0f && t < 4.0e9f ? uint32_t(t) : 0, false);
}

// Adds one helping to this vehicle alone, up to 100; the other units of a train need calls of
// their own.
void Vehicle::TakeWater() {
    if (GetVehicleType() != kSteamEngine)
        return;
    const VehicleConstantsRow* constants = CostConstants();
    const float amount = constants ? constants->WaterLoadingAmount : 0.0f;
    SetWater(std::clamp(GetWater() + (std::isfinite(amount) ? amount : 0.0f), 0.0f, 100.0f));
}

// One thirsty steam engine anywhere in the train is enough. Thirst is settled first, so the map is
// searched only when water is wanted.
bool Vehicle::NeedsWaterAt(int32_t x, int32_t y) const {
    const VehicleConstantsRow* constants = CostConstants();
    const float limit = constants ? constants->WaterRefuelLimit : 0.0f;
    bool thirsty = false;
    ForEachUnit(*this, 0, [&](const Vehicle& unit) {
        thirsty = thirsty || (unit.GetVehicleType() == kSteamEngine && unit.GetWater() < limit);
    });
    // The leader counts even before its units are taken.
    thirsty = thirsty || (GetUnit(0) == 0 && GetVehicleType() == kSteamEngine && GetWater() < limit);
    if (!thirsty)
        return false;
    const WorldMap& map = GetWorld().Map();
    if (x < 0 || y < 0 || uint32_t(x) >= map.GetWidth() || uint32_t(y) >= map.GetHeight())
        return false;
    // The result is a set of direction bits. 5 is 1 + 4, a straight track along y, so the towers
    // stand beside it at x - 1 and x + 1; 10 is 2 + 8, the same along x. Curves, ends and
    // junctions match neither and give no water.
    const uint32_t dirs = map.GetRouteDirections(1, uint32_t(x), uint32_t(y));
    if (dirs == 5)
        return IsFreeWaterTower(map, x - 1, y) || IsFreeWaterTower(map, x + 1, y);
    if (dirs == 10)
        return IsFreeWaterTower(map, x, y - 1) || IsFreeWaterTower(map, x, y + 1);
    return false;
}

// The result counts squares with the head's own tile as 1, so a tile n steps ahead gives n + 1,
// and 0 means none. A route that ends within the distance also returns the count reached. The
// head's own tile is checked last, after the tiles ahead.
uint32_t Vehicle::FindWaterTowerAhead() const {
    if (GetConnectionType() != kRail)
        return 0;
    const VehicleConstantsRow* constants = CostConstants();
    const uint32_t distance = constants ? uint32_t(std::max(constants->BreakingDistance, 0)) : 0;
    RouteCursor cursor;
    bool ahead = StartRouteCursor(cursor);
    for (uint32_t n = 1; n < distance; ++n) {
        ahead = ahead && NextRouteTile(cursor);
        if (!ahead || NeedsWaterAt(cursor.x, cursor.y))
            return n + 1;
    }
    return NeedsWaterAt(trail_[0].x, trail_[0].y) ? 1 : 0;
}

float Vehicle::GetAgeYears() const {
    const uint64_t now = CurrentTicks(GetWorld());
    const uint64_t start = GetStartTick();
    // Whole years only, by integer division: 2.9 years count as 2. A start later than the clock
    // gives 0 instead of a wrapped difference.
    const uint64_t years = now > start ? (now - start) / kTicksPerYear : 0;
    return static_cast<float>(years);
}

uint64_t Vehicle::GetStartTick() const {
    return block_.startTick;
}

uint64_t Vehicle::GetLastRepairTick() const {
    return block_.lastRepairTick;
}

// SpeedLimit is compared with travel times per square, so a larger value means slower, and the
// maximum picks the slowest tile under the train. 0 means no limit.
float Vehicle::GetTrailSpeedLimit() const {
    const int32_t mode = GetConnectionType();
    if (mode != kRoad && mode != kRail)
        return 0.0f;
    const MapRouteObjects& map = GetWorld().Map();
    const uint32_t layer = mode == kRail ? 1 : 2;
    float limit = 0.0f;
    const uint32_t last = std::min<uint32_t>(GetTrailLength(), kTrail - 1);
    for (uint32_t i = 0; i <= last; ++i) {
        // A non-zero flag marks a tile passed below ground, where the route type on the surface
        // does not apply.
        if (i < trailFlags_.size() && trailFlags_[i] != 0)
            continue;
        const TrailPoint& p = trail_[i];
        if (p.x < 0 || p.y < 0 || uint32_t(p.x) >= map.Grid().GetWidth() ||
            uint32_t(p.y) >= map.Grid().GetHeight())
            continue;
        const RouteBuilderRow* row =
            RouteBuilderTable::Find(int32_t(map.GetRouteTypeAt(layer, uint32_t(p.x), uint32_t(p.y))));
        if (row)
            limit = std::max(limit, float(row->SpeedLimit));
    }
    return limit;
}

uint32_t Vehicle::GetSpeedLimit() const {
    return GetSpeedLimit(GetPullFactor());
}

// Despite its name the result is a time per square in milliseconds, so larger is slower. Aircraft
// ignore weight; road vehicles heed the tile under the head, trains every ground tile they cover,
// and other modes weight alone.
uint32_t Vehicle::GetSpeedLimit(float pull) const {
    const int32_t mode = GetConnectionType();
    const VehicleRow* speedRow = LimitRow(*this, GetSpeedType());
    float t = speedRow ? float(std::max(speedRow->TravelTimeMsPerSquare, 0)) : 0.0f;
    if (mode == kAir)
        return route_ ? uint32_t(t) : 1000;
    // A weak pull lengthens the time: 400 ms at a pull of 0.5 becomes 800. The route's limit is
    // applied afterwards and can only raise it further.
    t /= pull;
    if (mode == kRoad) {
        const MapRouteObjects& map = GetWorld().Map();
        const TrailPoint& head = trail_[0];
        if (head.x >= 0 && head.y >= 0 && uint32_t(head.x) < map.Grid().GetWidth() &&
            uint32_t(head.y) < map.Grid().GetHeight()) {
            const RouteBuilderRow* row =
                RouteBuilderTable::Find(int32_t(map.GetRouteTypeAt(2, uint32_t(head.x), uint32_t(head.y))));
            if (row && float(row->SpeedLimit) > t)
                t = float(row->SpeedLimit);
        }
    } else if (mode == kRail) {
        const float r = GetTrailSpeedLimit();
        if (t <= r)
            t = r;
    }
    return t > 0.0f && t < 4.0e9f ? uint32_t(t) : 0;
}

uint32_t Vehicle::GetStepTime() const {
    // During a step the answer is the span already scheduled, so a change of load or condition
    // does not alter a move under way.
    if (GetState() == kStateMoving || GetState() == kStatePassing)
        return block_.wakeTime - block_.previousWake;
    return GetSpeedLimit();
}

uint32_t Vehicle::GetTimePerSquare() const {
    const VehicleRow* speedRow = LimitRow(*this, GetSpeedType());
    const float t = speedRow ? float(std::max(speedRow->TravelTimeMsPerSquare, 0)) : 0.0f;
    if (GetConnectionType() != kRail)
        return uint32_t(t);
    // Starting at 1 means a curve can slow the train but not speed it up. The largest modifier of
    // any unit on any piece under the train applies to the whole: 400 ms with modifiers 1.2 and
    // 1.5 gives 600.
    float f = 1.0f;
    const MapRouteObjects& map = GetWorld().Map();
    const uint32_t last = std::min<uint32_t>(GetTrailLength(), kTrail - 1);
    for (uint32_t i = 0; i <= last; ++i) {
        const TrailPoint& p = trail_[i];
        if (p.x < 0 || p.y < 0)
            continue;
        const SpecialTrackBase* piece = map.FindSpecialTrack(uint32_t(p.x), uint32_t(p.y));
        const SpecialTracksRow* pieceRow = piece ? SpecialTracksTable::Find(piece->GetType()) : nullptr;
        if (!pieceRow || pieceRow->IsSwitch)
            continue;
        // The piece's row serves as its curve class.
        const uint32_t curveClass = uint32_t(piece->GetType());
        ForEachUnit(*this, 0, [&](const Vehicle& unit) {
            const VehicleRow* unitRow = unit.Row();
            if (!unitRow)
                return;
            // A missing table cell yields -1, which cannot exceed f and so has no effect.
            const float m = unitRow->CurveSpeedModifierTable.CellOr(0, curveClass, -1.0f);
            if (m > f && std::isfinite(m))
                f = m;
        });
    }
    const float result = t * f;
    return result > 0.0f && result < 4.0e9f ? uint32_t(result) : 0;
}

uint32_t Vehicle::GetStartSpeed() const {
    const VehicleRow* row = LimitRow(*this, GetStartType());
    return row ? uint32_t(std::max(row->StartSpeed, 0)) : 0;
}

// Counts the delay from the last wake time, not from the current time, so a late update does not
// add drift: a wake time of 5000 and a delay of 300 give 5300. The result depends on the mode: the
// earlier wake time for rail, the delay for the others.
uint32_t Vehicle::ScheduleStep(uint32_t delay, bool moveCars) {
    (void)moveCars;
    // Read before SetWake, which is handed both ends of the new step.
    const uint32_t previous = block_.wakeTime;
    const uint32_t next = previous + delay;
    SetWake(previous, next);
    if (GetConnectionType() != kRail) {
        block_.timePerTile = next - previous;
        return next - previous;
    }
    block_.timePerTile = delay;
    return previous;
}
