// A vehicle's running state as it is saved: the 256-byte record of chunk
// "vec1", its fields by name, and the table that lays them out. Bytes the
// game does not use are kept as loaded, so a save writes back what it read.
#pragma once

#include "files/record_layout.h"

#include <array>
#include <cstdint>

struct VehicleBlock {
    static constexpr uint32_t kBytes = 256;
    static constexpr uint32_t kUnits = 8;

    uint32_t currentStop = 0;
    uint32_t spare4 = 0;
    // The game time an aircraft began to circle for a stand; all ones for none.
    uint32_t holdingSince = 0;
    uint32_t routePosition = 0;
    // The loading area held at the current stop, 1 to 64; 0 for none.
    uint32_t reservedSlot = 0;
    uint32_t previousWake = 0;
    uint32_t wakeTime = 0;
    uint8_t spare28 = 0;
    // The side mask of the head's step, and the side (1, 2, 4 or 8) it last
    // moved to.
    uint8_t heading = 0;
    uint8_t sideHeading = 0;
    uint8_t trailLength = 0;
    uint8_t spare32 = 0;
    uint8_t platformBlockHeld = 0;
    std::array<uint8_t, 2> spare34{};
    uint32_t blocker = 0;
    uint32_t routeValue = 0;
    uint32_t spare44 = 0;
    uint64_t startTick = 0;
    uint64_t lastRepairTick = 0;
    // The game time the train's cars were last brought forward.
    uint32_t carsAdvancedAt = 0;
    // 2 and 3: the current stop's load shows no cars.
    uint32_t loadKind = 0;
    float condition = 0.0f;
    uint32_t tilesTravelled = 0;
    uint32_t tilesAtLastRepair = 0;
    uint32_t tilesAtLastCostBooking = 0;
    uint32_t runningCostBookings = 0;
    int32_t state = 0;
    uint32_t value = 0;
    uint32_t timePerTile = 0;
    uint32_t placedAt = 0;
    uint32_t purchaseYear = 0;
    uint32_t number = 0;
    uint8_t noRouteNotice = 0;
    std::array<uint8_t, 3> spare117{};
    float water = 0.0f;
    // The heading the vehicle was laid on the map with.
    uint8_t placedHeading = 0;
    std::array<uint8_t, 3> spare125{};
    std::array<uint32_t, kUnits> units{};
    // The signal a train waits before, the direction it would pass it with
    // and the game time it began to wait.
    uint32_t waitSignal = 0;
    uint32_t waitDirection = 0;
    uint32_t waitSince = 0;
    std::array<uint32_t, 5> spare172{};
    // The type rows that set a train's limits, -1 for none.
    int32_t speedType = 0;
    int32_t accelerationType = 0;
    int32_t curveType = 0;
    int32_t startType = 0;
    // The row of the type's carried products the vehicle was bought with.
    int32_t loadVariant = 0;
    uint32_t passengersAboard = 0;
    uint32_t passengerCapacity = 0;
    float stopIncome = 0.0f;
    float stopCosts = 0.0f;
    uint32_t mailAboard = 0;
    uint32_t mailCapacity = 0;
    uint32_t spare236 = 0;
    // The product of the car being served at the stop, -1 for none.
    int32_t servedCar = 0;
    // The length of the step under way (wake time less the previous one).
    uint32_t stepTime = 0;
    uint32_t spare248 = 0;
    float trainWeight = 0.0f;

    bool operator==(const VehicleBlock&) const = default;
};

inline constexpr RecordLayout kVehicleBlockLayout{
    VehicleBlock::kBytes,
    RecordField("currentStop", 0, &VehicleBlock::currentStop),
    RecordField("spare4", 4, &VehicleBlock::spare4),
    RecordField("holdingSince", 8, &VehicleBlock::holdingSince),
    RecordField("routePosition", 12, &VehicleBlock::routePosition),
    RecordField("reservedSlot", 16, &VehicleBlock::reservedSlot),
    RecordField("previousWake", 20, &VehicleBlock::previousWake),
    RecordField("wakeTime", 24, &VehicleBlock::wakeTime),
    RecordField("spare28", 28, &VehicleBlock::spare28),
    RecordField("heading", 29, &VehicleBlock::heading),
    RecordField("sideHeading", 30, &VehicleBlock::sideHeading),
    RecordField("trailLength", 31, &VehicleBlock::trailLength),
    RecordField("spare32", 32, &VehicleBlock::spare32),
    RecordField("platformBlockHeld", 33, &VehicleBlock::platformBlockHeld),
    RecordField("spare34", 34, &VehicleBlock::spare34),
    RecordField("blocker", 36, &VehicleBlock::blocker),
    RecordField("routeValue", 40, &VehicleBlock::routeValue),
    RecordField("spare44", 44, &VehicleBlock::spare44),
    RecordField("startTick", 48, &VehicleBlock::startTick),
    RecordField("lastRepairTick", 56, &VehicleBlock::lastRepairTick),
    RecordField("carsAdvancedAt", 64, &VehicleBlock::carsAdvancedAt),
    RecordField("loadKind", 68, &VehicleBlock::loadKind),
    RecordField("condition", 72, &VehicleBlock::condition),
    RecordField("tilesTravelled", 76, &VehicleBlock::tilesTravelled),
    RecordField("tilesAtLastRepair", 80, &VehicleBlock::tilesAtLastRepair),
    RecordField("tilesAtLastCostBooking", 84, &VehicleBlock::tilesAtLastCostBooking),
    RecordField("runningCostBookings", 88, &VehicleBlock::runningCostBookings),
    RecordField("state", 92, &VehicleBlock::state),
    RecordField("value", 96, &VehicleBlock::value),
    RecordField("timePerTile", 100, &VehicleBlock::timePerTile),
    RecordField("placedAt", 104, &VehicleBlock::placedAt),
    RecordField("purchaseYear", 108, &VehicleBlock::purchaseYear),
    RecordField("number", 112, &VehicleBlock::number),
    RecordField("noRouteNotice", 116, &VehicleBlock::noRouteNotice),
    RecordField("spare117", 117, &VehicleBlock::spare117),
    RecordField("water", 120, &VehicleBlock::water),
    RecordField("placedHeading", 124, &VehicleBlock::placedHeading),
    RecordField("spare125", 125, &VehicleBlock::spare125),
    RecordField("units", 128, &VehicleBlock::units),
    RecordField("waitSignal", 160, &VehicleBlock::waitSignal),
    RecordField("waitDirection", 164, &VehicleBlock::waitDirection),
    RecordField("waitSince", 168, &VehicleBlock::waitSince),
    RecordField("spare172", 172, &VehicleBlock::spare172),
    RecordField("speedType", 192, &VehicleBlock::speedType),
    RecordField("accelerationType", 196, &VehicleBlock::accelerationType),
    RecordField("curveType", 200, &VehicleBlock::curveType),
    RecordField("startType", 204, &VehicleBlock::startType),
    RecordField("loadVariant", 208, &VehicleBlock::loadVariant),
    RecordField("passengersAboard", 212, &VehicleBlock::passengersAboard),
    RecordField("passengerCapacity", 216, &VehicleBlock::passengerCapacity),
    RecordField("stopIncome", 220, &VehicleBlock::stopIncome),
    RecordField("stopCosts", 224, &VehicleBlock::stopCosts),
    RecordField("mailAboard", 228, &VehicleBlock::mailAboard),
    RecordField("mailCapacity", 232, &VehicleBlock::mailCapacity),
    RecordField("spare236", 236, &VehicleBlock::spare236),
    RecordField("servedCar", 240, &VehicleBlock::servedCar),
    RecordField("stepTime", 244, &VehicleBlock::stepTime),
    RecordField("spare248", 248, &VehicleBlock::spare248),
    RecordField("trainWeight", 252, &VehicleBlock::trainWeight),
};
static_assert(kVehicleBlockLayout.FieldsCoverEveryByte());
