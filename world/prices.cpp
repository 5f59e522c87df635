/*
 * Looks up a base value in a game table, multiplies it in 32-bit floats by one or more modifiers
 * and converts the result to an integer once, at the end. Functions that take a World read the
 * modifier from it, while their shorter forms use the current world. A missing row mostly gives 0,
 * but the raw station cells give -1. Product flags live in the world, whereas the sorted product
 * list is a global built from the product table, so the list must be dropped together with that
 * table.
 */
#include "world/prices.h"

#include "world/world.h"

#include "data/generated/tables.h"
#include "world/game_settings.h"
#include "world/headquarter_registry.h"
#include "world/money.h"
#include "world/special_events.h"
#include "world/yearly_modifiers.h"

#include <algorithm>
#include <bitset>
#include <optional>
#include <type_traits>

namespace {

// Which products the current world's buildings use.
struct ProductsInUse final : WorldPart {
    static constexpr WorldPartId kPartId = WorldPartId::ProductsInUse;
    std::bitset<kProductFlagCount> flags;
};

std::bitset<kProductFlagCount>& InUse() {
    // The world is looked up on each call, so a reference kept from here would still point into
    // the old world after a switch.
    return CurrentWorld().Part<ProductsInUse>().flags;
}
// Shared by all worlds, because it depends only on the product table. The flag is needed since an
// empty list can also be a finished one.
std::vector<int32_t> productList;
bool productListBuilt = false;

// base x modifier in 32-bit floats, truncated.
int32_t Scale(int32_t base, float modifier) {
    // A 32-bit float holds whole numbers exactly only up to 16777216, so a larger base may be
    // rounded before it is scaled.
    const float value = float(base) * modifier;
    return SaturateToInt32(value);
}

int32_t ScaleFloat(float base, float modifier) {
    const float value = base * modifier;
    return SaturateToInt32(value);
}

float RouteModifier(const RouteBuilderRow& row) {
    return row.IsBridge >= 1 ? GetBridgeTunnelCostModifier() : GetTrafficCostModifier();
}

float RouteModifier(World& world, const RouteBuilderRow& row) {
    return row.IsBridge >= 1 ? GetBridgeTunnelCostModifier(world) : GetTrafficCostModifier(world);
}

int32_t Product(int64_t a, int64_t b) {
    // Multiplying as 64-bit integers keeps the product of two 32-bit factors from overflowing
    // before it is brought into 32 bits.
    return SaturateToInt32(double(a * b));
}

// A column of a table's row scaled by the modifier; 0 without the row.
template <class Table, class Row, class Value>
int32_t ScaledColumn(int32_t row, Value Row::*column, float modifier) {
    const Row* found = Table::Find(row);
    if (!found)
        return 0;
    // The column's type picks the helper, because Scale takes an integer and would drop a fraction
    // too early: 2.5 x 2 would give 4 instead of 5.
    if constexpr (std::is_floating_point_v<Value>)
        return ScaleFloat(found->*column, modifier);
    else
        return Scale(found->*column, modifier);
}

} // namespace

int32_t GetRouteConstructionCost(int32_t routeType) {
    return GetRouteConstructionCost(CurrentWorld(), routeType);
}

int32_t GetRouteConstructionCost(World& world, int32_t routeType) {
    const RouteBuilderRow* row = RouteBuilderTable::Find(routeType);
    if (!row)
        return 0;
    // The event factor is applied without truncating in between. A cost of 101 with factors 0.5
    // and 2 gives 101, where cutting 50.5 to 50 first would give 100.
    const float withEvents = float(row->ConstructionCost) * GetEventRouteCostFactor(world, routeType);
    return ScaleFloat(withEvents, RouteModifier(world, *row));
}

int32_t GetRouteDemolitionCost(int32_t routeType) {
    const RouteBuilderRow* row = RouteBuilderTable::Find(routeType);
    // Running events change only the construction cost; demolition takes the modifier alone.
    return row ? Scale(row->DemolitionCost, RouteModifier(*row)) : 0;
}

int32_t GetSpecialTrackConstructionCost(int32_t specialTrack, int32_t routeType) {
    const SpecialTracksRow* row = SpecialTracksTable::Find(specialTrack);
    // Multiplies the finished route cost, so events and modifiers are already in it and must not
    // be applied again. A multiplier of 3 on a route cost of 150 gives 450, and an unknown route
    // type gives 0.
    return row ? Product(row->ConstructionCostMultiplier, GetRouteConstructionCost(routeType)) : 0;
}

int32_t GetSpecialTrackDemolitionCost(int32_t specialTrack, int32_t routeType) {
    const SpecialTracksRow* row = SpecialTracksTable::Find(specialTrack);
    return row ? Product(row->DemolitionCostMultiplier, GetRouteDemolitionCost(routeType)) : 0;
}

int32_t GetStationPurchasePriceValue(int32_t kind, uint32_t row, uint32_t value) {
    const StationRow* station = StationTable::Find(kind);
    // IntCell takes the value index first and the row second, the reverse of this function's
    // parameters.
    return station ? station->PurchasePrice.IntCell(value, row) : -1;
}

int32_t GetStationDemolitionCostValue(int32_t kind, uint32_t row, uint32_t value) {
    const StationRow* station = StationTable::Find(kind);
    return station ? station->DemolitionCost.IntCell(value, row) : -1;
}

int32_t GetStationBaseCostsValue(int32_t kind, uint32_t row, uint32_t value) {
    const StationRow* station = StationTable::Find(kind);
    return station ? station->BaseCosts.IntCell(value, row) : -1;
}

int32_t GetStationPrice(int32_t kind, uint32_t row) {
    // Value 0 of the row is the cell that serves as the price; the other values are reached
    // through GetStationPurchasePriceValue.
    return Scale(GetStationPurchasePriceValue(kind, row, 0), GetTrafficCostModifier());
}

int32_t GetStationPrice(World& world, int32_t kind, uint32_t row) {
    return Scale(GetStationPurchasePriceValue(kind, row, 0), GetTrafficCostModifier(world));
}

int32_t GetStationDemolitionCost(int32_t kind, uint32_t row) {
    return Scale(GetStationDemolitionCostValue(kind, row, 0), GetTrafficCostModifier());
}

int32_t GetStationBaseCosts(int32_t kind, uint32_t row) {
    return Scale(GetStationBaseCostsValue(kind, row, 0), GetTrafficCostModifier());
}

int32_t GetStationExtentionPrice(int32_t extension) {
    return ScaledColumn<StationExtentionTable>(extension, &StationExtentionRow::Price,
                                               GetTrafficCostModifier());
}

int32_t GetStationExtentionPrice(World& world, int32_t extension) {
    return ScaledColumn<StationExtentionTable>(extension, &StationExtentionRow::Price,
                                               GetTrafficCostModifier(world));
}

int32_t GetStationExtentionBaseCosts(int32_t extension) {
    return ScaledColumn<StationExtentionTable>(extension, &StationExtentionRow::BaseCosts,
                                               GetTrafficCostModifier());
}

int32_t GetStationExtentionIncome(int32_t extension) {
    // Income grows with the same modifier as the costs, so the two keep their ratio from year to
    // year.
    return ScaledColumn<StationExtentionTable>(extension, &StationExtentionRow::Income,
                                               GetTrafficCostModifier());
}

int32_t GetWaterTowerPrice(int32_t row) {
    return GetWaterTowerPrice(CurrentWorld(), row);
}

int32_t GetWaterTowerPrice(World& world, int32_t row) {
    return ScaledColumn<WaterTowerTable>(row, &WaterTowerRow::Price, GetTrafficCostModifier(world));
}

int32_t GetWaterTowerDemolitionCost(int32_t row) {
    return GetWaterTowerDemolitionCost(CurrentWorld(), row);
}

int32_t GetWaterTowerDemolitionCost(World& world, int32_t row) {
    return ScaledColumn<WaterTowerTable>(row, &WaterTowerRow::DemolistionCosts,
                                         GetTrafficCostModifier(world));
}

int32_t GetWaterTowerBaseCosts(int32_t row) {
    return ScaledColumn<WaterTowerTable>(row, &WaterTowerRow::BaseCosts, GetTrafficCostModifier());
}

int32_t GetHeadquarterPrice(int32_t row) {
    return GetHeadquarterPrice(CurrentWorld(), row);
}

int32_t GetHeadquarterPrice(World& world, int32_t row) {
    return ScaledColumn<HeadquarterTable>(row, &HeadquarterRow::Price, GetTrafficCostModifier(world));
}

int32_t GetHeadquarterBaseCosts(int32_t row) {
    return GetHeadquarterBaseCosts(CurrentWorld(), row);
}

int32_t GetHeadquarterBaseCosts(World& world, int32_t row) {
    return ScaledColumn<HeadquarterTable>(row, &HeadquarterRow::BaseCosts, GetTrafficCostModifier(world));
}

int32_t GetStoragePlacePrice(int32_t row) {
    return GetStoragePlacePrice(CurrentWorld(), row);
}

int32_t GetStoragePlacePrice(World& world, int32_t row) {
    return ScaledColumn<StoragePlaceTable>(row, &StoragePlaceRow::Price, GetTrafficCostModifier(world));
}

int32_t GetSignalPrice(int32_t row) {
    return ScaledColumn<SignalTable>(row, &SignalRow::Price, GetTrafficCostModifier());
}

int32_t GetSignalDemolitionCost(int32_t row) {
    return ScaledColumn<SignalTable>(row, &SignalRow::DemolitionCost, GetTrafficCostModifier());
}

namespace {

// A price below 0 would pay the buyer: it counts as free, whether the row's
// price or the headquarters' modifier made it so.
int32_t VehiclePrice(const VehicleRow* vehicle, bool headquarterPart) {
    if (!vehicle)
        return 0;
    // Raised to 0 before scaling, since a negative price times a negative modifier would otherwise
    // come out positive.
    float price = float(std::max(vehicle->PurchasePrice, 0));
    if (headquarterPart)
        price = price * GetHeadquarterModifier(1);
    return std::max(SaturateToInt32(price), 0);
}

} // namespace

int32_t GetVehiclePrice(int32_t vehicleType, uint32_t playerId) {
    const VehicleRow* vehicle = VehicleTable::Find(vehicleType);
    // An unknown vehicle type skips the headquarters lookup and costs 0.
    return VehiclePrice(vehicle, vehicle && PlayerHeadquarterHasPart(playerId, 1));
}

int32_t GetVehiclePrice(World& world, int32_t vehicleType, uint32_t playerId) {
    const VehicleRow* vehicle = VehicleTable::Find(vehicleType);
    return VehiclePrice(vehicle, vehicle && PlayerHeadquarterHasPart(world, playerId, 1));
}

float GetProductFreightPrice(int32_t product) {
    const ProductRow* row = ProductTable::Find(product);
    if (!row)
        return 0.0f;
    // Factors are multiplied in and the fraction is kept; rounding is left to the caller, as
    // CalcFreightIncome does at its end.
    float price = float(row->FreightPrice) * GetEventFreightPriceFactor(product);
    price = price * GetFreightPriceModifier();
    if (GetUiState().CurrentMission != 0xFFFFFFFFu)
        price = price * GetMissionDifficultyFreightPriceModifier();
    return price;
}

// The part of the price given by share is multiplied by timeConstant / (averageTime +
// timeConstant), and the rest is paid in full. With 10 units at price 100, share 0.5, time
// constant 20 and total time 200, the average time is 20, so 500 is fixed and 500 x 20 / 40 = 250
// is added, making 750 before factor.
int32_t CalcFreightIncome(int32_t product, float factor, uint32_t totalTime, uint32_t amount,
                          float priceFactor) {
    const ProductRow* row = ProductTable::Find(product);
    // Without both figures of the time decay the whole price is paid.
    const std::optional<float> decayShare = row ? row->FreightPriceModifier.Cell(0, 0) : std::nullopt;
    const std::optional<float> decayTime = row ? row->FreightPriceModifier.Cell(1, 0) : std::nullopt;
    const bool decays = decayShare && decayTime;
    const float share = decays ? *decayShare : 0.0f;
    const float timeConstant = decays ? *decayTime : 0.0f;
    const float price = GetProductFreightPrice(product) * priceFactor;
    // An amount of 0 is counted as one unit, which also keeps the division below from dividing by
    // zero.
    const uint32_t units = amount == 0 ? 1 : amount;
    // Whole-number division drops the remainder: 59 over 10 units counts as 5.
    const float averageTime = float(totalTime / units);
    const float whole = float(units) * price;
    // A time constant that cancels the average time divides by zero; the
    // result is then not finite and pays nothing.
    const float decaying = decays ? whole * share * timeConstant / (averageTime + timeConstant) : 0.0f;
    float income = whole * (1.0f - share) + decaying;
    income = income * factor;
    // A negative factor or a share above 1 can push the income below 0; a delivery never costs the
    // player money.
    if (income < 0.0f)
        income = 0.0f;
    return SaturateToInt32(income);
}

bool TestProductFlag(uint32_t index) {
    // The range test must come first, because bitset::test throws for an index past the end.
    return index < kProductFlagCount && InUse().test(index);
}

bool TestProductFlag(World& world, uint32_t index) {
    return index < kProductFlagCount && world.Part<ProductsInUse>().flags.test(index);
}

void SetProductFlag(World& world, uint32_t index) {
    // An index outside the set is ignored, and TestProductFlag then answers false for it.
    if (index < kProductFlagCount)
        world.Part<ProductsInUse>().flags.set(index);
}

void ClearProductFlags(World& world) {
    world.Part<ProductsInUse>().flags.reset();
}

const std::vector<int32_t>& GetProductList() {
    if (!productListBuilt) {
        productList.clear();
        const auto& rows = ProductTable::Rows();
        for (size_t row = 0; row < rows.size(); ++row) {
            // Empty rows have to be left out here, since the comparison below dereferences each
            // listed row.
            if (rows[row])
                productList.push_back(int32_t(row));
        }
        // A stable sort keeps products with equal UIOrderIndex in row order, so the display order
        // does not vary.
        std::stable_sort(productList.begin(), productList.end(), [&](int32_t a, int32_t b) {
            return rows[size_t(a)]->UIOrderIndex < rows[size_t(b)]->UIOrderIndex;
        });
        productListBuilt = true;
    }
    return productList;
}

void ClearProductTable() {
    ProductTable::Clear();
    // Clearing the list with the table keeps it from naming rows that are gone. The next
    // GetProductList call builds it again, so the new table should be loaded before then.
    productList.clear();
    productListBuilt = false;
}
