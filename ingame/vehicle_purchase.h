// The rules of the vehicle purchase window that need no screen: the order
// and grouping of the types on offer and the order of the bought vehicles
// waiting in the pool. The capacity a type shows is a vehicle type query
// (vehicles/vehicle_types.h), which the computer companies share.
#pragma once

#include "vehicles/vehicle_types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Vehicle;

// A type on offer in one of its loading configurations.
struct OfferedEntry {
    int32_t type = 0;
    int32_t variant = 0;
};

// Newest types first (a type's entries kept together, by variant).
bool CompareOfferedTypes(const OfferedEntry& a, const OfferedEntry& b);
void SortOfferedTypes(std::vector<OfferedEntry>& offered);

// One row of the type tree: an entry index for a type with one variant, or
// a group whose children are the entry indices of the type's variants.
struct OfferedTreeNode {
    int32_t id = 0;
    std::vector<int32_t> children;
};
// Groups sorted entries: consecutive entries of one type become one node.
std::vector<OfferedTreeNode> GroupOfferedTypes(const std::vector<OfferedEntry>& offered);

// A bought vehicle waiting in the pool, as the pool sorts it.
struct PoolKey {
    int32_t type = 0;
    int32_t variant = 0;
    uint32_t purchaseYear = 0;
};
// Within a type by variant, then oldest purchase first; types newest first,
// the higher type index first on equal years.
bool ComparePoolVehicles(const PoolKey& a, const PoolKey& b);
PoolKey PoolKeyOf(const Vehicle& vehicle);

// The texts of the purchase window's table, "\\n" made a line break.
std::string GetBuyVehicleText(int32_t row);

// The detail area of a type: the thirteen-line description and the values
// of its nine bars (price, tractive power, speed, curve speed, acceleration,
// reliability, water demand, repair cost, running cost), each placed in its
// range over the types on offer, the speed in the world's region. `amount`
// is the price of an offered type or the value of a bought one, `ageYears`
// a bought one's age.
struct VehicleDetails {
    std::string text;
    std::array<float, 9> bars{};
};
VehicleDetails DescribeVehicleType(World& world, int32_t type, bool bought, int64_t amount, int64_t ageYears,
                                   const std::array<VehicleValueRange, 9>& ranges);
