// A vehicle's running state as it is saved: the 256-byte record of chunk
// "vec1", its fields by name, and the table that lays them out. Bytes the
// game does not use are kept as loaded, so a save writes back what it read.
#pragma once

#include "files/record_layout.h"

#include <array>
#include <cstdint>

// The record's fields at their offsets in "vec1".
#define MD_VEHICLE_BLOCK_FIELDS(F)                                                                           \
    F(uint32_t, currentStop, 0)                                                                              \
    F(uint32_t, spare4, 4)                                                                                   \
    /* The game time an aircraft began to circle for a stand; all ones for none. */                          \
    F(uint32_t, holdingSince, 8)                                                                             \
    F(uint32_t, routePosition, 12)                                                                           \
    /* The loading area held at the current stop, 1 to 64; 0 for none. */                                    \
    F(uint32_t, reservedSlot, 16)                                                                            \
    F(uint32_t, previousWake, 20)                                                                            \
    F(uint32_t, wakeTime, 24)                                                                                \
    F(uint8_t, spare28, 28)                                                                                  \
    /* The side mask of the head's step, and the side (1, 2, 4 or 8) it last                                 \
       moved to. */                                                                                          \
    F(uint8_t, heading, 29)                                                                                  \
    F(uint8_t, sideHeading, 30)                                                                              \
    F(uint8_t, trailLength, 31)                                                                              \
    F(uint8_t, spare32, 32)                                                                                  \
    F(uint8_t, platformBlockHeld, 33)                                                                        \
    F(RecordBytes<2>, spare34, 34)                                                                           \
    F(uint32_t, blocker, 36)                                                                                 \
    F(uint32_t, routeValue, 40)                                                                              \
    F(uint32_t, spare44, 44)                                                                                 \
    F(uint64_t, startTick, 48)                                                                               \
    F(uint64_t, lastRepairTick, 56)                                                                          \
    /* The game time the train's cars were last brought forward. */                                          \
    F(uint32_t, carsAdvancedAt, 64)                                                                          \
    /* 2 and 3: the current stop's load shows no cars. */                                                    \
    F(uint32_t, loadKind, 68)                                                                                \
    F(float, condition, 72)                                                                                  \
    F(uint32_t, tilesTravelled, 76)                                                                          \
    F(uint32_t, tilesAtLastRepair, 80)                                                                       \
    F(uint32_t, tilesAtLastCostBooking, 84)                                                                  \
    F(uint32_t, runningCostBookings, 88)                                                                     \
    F(int32_t, state, 92)                                                                                    \
    F(uint32_t, value, 96)                                                                                   \
    F(uint32_t, timePerTile, 100)                                                                            \
    F(uint32_t, placedAt, 104)                                                                               \
    F(uint32_t, purchaseYear, 108)                                                                           \
    F(uint32_t, number, 112)                                                                                 \
    F(uint8_t, noRouteNotice, 116)                                                                           \
    F(RecordBytes<3>, spare117, 117)                                                                         \
    F(float, water, 120)                                                                                     \
    /* The heading the vehicle was laid on the map with. */                                                  \
    F(uint8_t, placedHeading, 124)                                                                           \
    F(RecordBytes<3>, spare125, 125)                                                                         \
    F(UnitWords, units, 128)                                                                                 \
    /* The signal a train waits before, the direction it would pass it with                                  \
       and the game time it began to wait. */                                                                \
    F(uint32_t, waitSignal, 160)                                                                             \
    F(uint32_t, waitDirection, 164)                                                                          \
    F(uint32_t, waitSince, 168)                                                                              \
    F(SpareWords, spare172, 172)                                                                             \
    /* The type rows that set a train's limits, -1 for none. */                                              \
    F(int32_t, speedType, 192)                                                                               \
    F(int32_t, accelerationType, 196)                                                                        \
    F(int32_t, curveType, 200)                                                                               \
    F(int32_t, startType, 204)                                                                               \
    /* The row of the type's carried products the vehicle was bought with. */                                \
    F(int32_t, loadVariant, 208)                                                                             \
    F(uint32_t, passengersAboard, 212)                                                                       \
    F(uint32_t, passengerCapacity, 216)                                                                      \
    F(float, stopIncome, 220)                                                                                \
    F(float, stopCosts, 224)                                                                                 \
    F(uint32_t, mailAboard, 228)                                                                             \
    F(uint32_t, mailCapacity, 232)                                                                           \
    F(uint32_t, spare236, 236)                                                                               \
    /* The product of the car being served at the stop, -1 for none. */                                      \
    F(int32_t, servedCar, 240)                                                                               \
    /* The length of the step under way (wake time less the previous one). */                                \
    F(uint32_t, stepTime, 244)                                                                               \
    F(uint32_t, spare248, 248)                                                                               \
    F(float, trainWeight, 252)

struct VehicleBlock {
    static constexpr uint32_t kBytes = 256;
    static constexpr uint32_t kUnits = 8;
    using UnitWords = std::array<uint32_t, kUnits>;
    using SpareWords = std::array<uint32_t, 5>;

    MD_VEHICLE_BLOCK_FIELDS(MD_RECORD_MEMBER)

    bool operator==(const VehicleBlock&) const = default;
};

inline constexpr auto kVehicleBlockLayout =
    MD_RECORD_LAYOUT(VehicleBlock, VehicleBlock::kBytes, MD_VEHICLE_BLOCK_FIELDS);
static_assert(kVehicleBlockLayout.FieldsCoverEveryByte());
