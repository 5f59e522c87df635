/*
 * Turns a vehicle type's data into the purchase window's description and bar values, and orders
 * and groups the entries of its lists. The description looks up the type's row, writes a line of
 * text for each property and places measured ones as percentages in the ranges the caller passes.
 * Grouping compares neighbouring entries only, so the offered entries must be sorted first. Both
 * orders rank types by the year of introduction in their rows.
 */
#include "ingame/vehicle_purchase.h"

#include "app/text_format.h"
#include "data/amounts.h"
#include "data/generated/economy_tables.h"
#include "data/generated/interface_tables.h"
#include "data/generated/vehicle_tables.h"
#include "data/number_format.h"
#include "vehicles/vehicle.h"
#include "world/data_text.h"

#include <algorithm>
#include <cmath>

namespace {

// A type without a row counts as year 0, so it sorts behind every type with a positive year.
int32_t IntroducedIn(int32_t type) {
    const VehicleRow* row = VehicleTable::Find(type);
    return row ? row->YearOfIntroduction : 0;
}

std::string FuelText(int32_t row) {
    std::string text;
    VehicleFuelTextTable::GetText(row, &text);
    return WithLineBreaks(text);
}

std::string WayText(int32_t row) {
    std::string text;
    VehicleWayTextTable::GetText(row, &text);
    return WithLineBreaks(text);
}

std::string Formatted(int32_t row, const std::string& arg) {
    return FormatDatabaseText(GetBuyVehicleText(row), {arg});
}

// A value's place in a range as a percentage; `empty` when the range has
// no width.
float InRange(float value, const VehicleValueRange& range, float empty) {
    // 30 in a range of 20 to 40 gives 50. The equality test keeps the division from a zero width;
    // a value outside the range is not clamped and gives less than 0 or more than 100.
    return range.min == range.max ? empty : (value - range.min) / (range.max - range.min) * 100.0f;
}

// The text of a bar's value in fifths, base + level; a level outside 0 to
// 4 shows base + 4.
int32_t Level(int32_t base, float p) {
    // 45 gives 2.25 and so base + 2. A full 100 gives 5, which would be a sixth text, so it takes
    // base + 4 as well.
    const float l = p / 20.0f;
    return base + (l < 0.0f || l >= 5.0f ? 4 : int32_t(l));
}

} // namespace

std::string GetBuyVehicleText(int32_t row) {
    return ScreenText<UIF_BuyVehicleTable>(row);
}

VehicleDetails DescribeVehicleType(World& world, int32_t type, bool bought, int64_t amount, int64_t ageYears,
                                   const std::array<VehicleValueRange, 9>& r) {
    VehicleDetails out;
    // An unknown type gives an empty text and nine bars at 0.
    const VehicleRow* v = VehicleTable::Find(type);
    if (!v)
        return out;
    const auto line = [&](const std::string& s) {
        out.text += s;
        out.text += '\n';
    };
    line(Formatted(0, FuelText(v->FuelTypeID)));
    line(GetBuyVehicleText(v->CanMultiTraktion == 0 ? 60 : 61));
    line(Formatted(10, WayText(v->WayTypeID)));
    line(Formatted(73, FormatNumber(ageYears)));
    // The amount in full: a value is never cut to 32 bits or read unsigned.
    line(Formatted(bought ? 63 : 62, FormatAmount(amount)));
    out.bars[0] = InRange(float(amount), r[0], 100.0f);
    line(Formatted(75, FormatNumber(v->TractivePower)));
    out.bars[1] = InRange(float(v->TractivePower), r[1], 100.0f);
    line(Formatted(74, FormatSpeed(world, float(v->TravelTimeMsPerSquare))));
    // Whole speeds, as the group's speed range counts them: else the fastest
    // type's bar would pass the range's end. No time shows no speed.
    out.bars[2] = InRange(float(std::max<int64_t>(SpeedFromTravelTime(float(v->TravelTimeMsPerSquare)), 0)),
                          r[2], 100.0f);
    // A low modifier fills the bar, so the percentage is mirrored: 0.75 in a range of 0.5 to 1.5
    // lies at 25, the bar shows 75 and the text is row 23. A range with no width gives a full bar
    // and row 24.
    const float curve = InRange(v->CurveSpeedModifier, r[3], 0.0f);
    line(GetBuyVehicleText(Level(20, 100.0f - curve)));
    out.bars[3] = 100.0f - curve;
    out.bars[4] = InRange(float(v->Accelaration), r[4], 0.0f);
    line(GetBuyVehicleText(Level(30, out.bars[4])));
    out.bars[5] = InRange(float(v->Reliability), r[5], 100.0f);
    line(GetBuyVehicleText(Level(40, out.bars[5])));
    out.bars[6] = InRange(v->WaterDemandPerSquare, r[6], 0.0f);
    // No demand has its own text, row 50; any other demand takes 51 to 55. A bar of 45 gives 2 + 1
    // and so row 53, while a bar of 100 would give 6 and is clamped to 5.
    const int32_t water =
        v->WaterDemandPerSquare == 0.0f ? 0 : std::clamp(int32_t(out.bars[6] / 20.0f) + 1, 1, 5);
    line(GetBuyVehicleText(50 + water));
    line(Formatted(76, FormatAmount(v->RepairCostPerPercentage)));
    out.bars[7] = InRange(float(v->RepairCostPerPercentage), r[7], 0.0f);
    // The text drops the fraction of the cost; the bar below keeps it.
    line(Formatted(77, FormatAmount(int64_t(v->TravellingCostPerSquare))));
    out.bars[8] = InRange(v->TravellingCostPerSquare, r[8], 100.0f);
    return out;
}

bool CompareOfferedTypes(const OfferedEntry& a, const OfferedEntry& b) {
    if (a.type == b.type)
        return a.variant < b.variant;
    const int32_t ya = IntroducedIn(a.type), yb = IntroducedIn(b.type);
    // Types of one year by row, so that no type's entries are split.
    return ya != yb ? ya > yb : a.type < b.type;
}

void SortOfferedTypes(std::vector<OfferedEntry>& offered) {
    // Stable, so entries equal in type and variant keep the order they came in.
    std::stable_sort(offered.begin(), offered.end(), CompareOfferedTypes);
}

// Ids are indices into the sorted vector and go stale when it is reordered. Types 5, 5, 8 give a
// node 0 with children 0 and 1, then a node 2 without children.
std::vector<OfferedTreeNode> GroupOfferedTypes(const std::vector<OfferedEntry>& offered) {
    std::vector<OfferedTreeNode> nodes;
    for (size_t i = 0; i < offered.size(); ++i) {
        const int32_t id = int32_t(i);
        if (i > 0 && offered[i].type == offered[i - 1].type) {
            nodes.back().children.push_back(id);
            continue;
        }
        OfferedTreeNode node;
        node.id = id;
        // The first entry of a group is also its first child, since the group's own row stands for
        // the type and not for a variant.
        if (i + 1 < offered.size() && offered[i + 1].type == offered[i].type)
            node.children.push_back(id);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

bool ComparePoolVehicles(const PoolKey& a, const PoolKey& b) {
    if (a.type == b.type)
        return a.variant != b.variant ? a.variant < b.variant : a.purchaseYear < b.purchaseYear;
    const int32_t ya = IntroducedIn(a.type), yb = IntroducedIn(b.type);
    return ya != yb ? ya > yb : a.type > b.type;
}

PoolKey PoolKeyOf(const Vehicle& vehicle) {
    return {vehicle.GetTypeIndex(), vehicle.GetLoadVariant(), vehicle.GetPurchaseYear()};
}
