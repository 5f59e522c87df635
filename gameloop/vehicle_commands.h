// Commands that buy and sell vehicles, set and delete schedules, and buy or
// replace companies.
#pragma once

#include "gameloop/game_command.h"

class World;

#include <utility>

// Gives a vehicle a schedule: the vehicle's id, then the schedule in its
// own message form, which the command carries as it came.
class SetScheduleCommand final : public CommandIdentity<SetScheduleCommand, 5> {
public:
    SetScheduleCommand() = default;
    SetScheduleCommand(uint32_t aVehicleId, std::vector<uint8_t> aSchedule)
        : vehicleId(aVehicleId), schedule(std::move(aSchedule)) {}

    CommandOutcome Execute(Game& game) override;
    bool WritePayload(std::vector<uint8_t>& out) const override;
    bool ReadPayload(const uint8_t* bytes, uint32_t size) override;
    // The vehicle's id, then the schedule record's bytes.
    bool SetFields(const std::vector<int64_t>& numbers) override;
    const char* Name() const override { return "SetScheduleCommand"; }

    uint32_t vehicleId = 0;
    std::vector<uint8_t> schedule;
};

// Buys vehicles of a type.
class BuyVehicleCommand final : public FixedPayloadCommand<BuyVehicleCommand, 4, 16> {
public:
    BuyVehicleCommand() = default;
    BuyVehicleCommand(uint32_t aType, uint32_t aLoadVariant, int32_t aCount, uint32_t aSetup)
        : type(aType), loadVariant(aLoadVariant), setup(aSetup), count(aCount) {}

    CommandOutcome Execute(Game& game) override;
    // Answers from the world as it stands: refused, or accepted with what
    // the vehicles it can pay for would take from the buyer's money.
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "BuyVehicleCommand"; }
    void Fields(PayloadIo& io) {
        io.U32(type);
        io.U32(loadVariant);
        io.U32(setup);
        io.I32(count);
    }

    // A row of the vehicle table.
    uint32_t type = 0;
    // The load variant the new vehicles are bought for.
    uint32_t loadVariant = 0;
    // Handed to the vehicles' set-up.
    uint32_t setup = 0;
    int32_t count = 0;
};

// Sells a vehicle.
class SellVehicleCommand final : public FixedPayloadCommand<SellVehicleCommand, 6, 8> {
public:
    SellVehicleCommand() = default;
    SellVehicleCommand(uint32_t aVehicleId, uint8_t aFullRefund)
        : vehicleId(aVehicleId), fullRefund(aFullRefund) {}

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "SellVehicleCommand"; }
    void Fields(PayloadIo& io) {
        io.U32(vehicleId);
        io.U8(fullRefund);
        io.Pad(3);
    }

    uint32_t vehicleId = 0;
    uint8_t fullRefund = 0;
};

// Deletes a schedule by its index.
class DeleteScheduleCommand final : public FixedPayloadCommand<DeleteScheduleCommand, 29, 4> {
public:
    DeleteScheduleCommand() = default;
    explicit DeleteScheduleCommand(uint32_t aSchedule) : schedule(aSchedule) {}

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "DeleteScheduleCommand"; }
    void Fields(PayloadIo& io) { io.U32(schedule); }

    uint32_t schedule = 0;
};

// One company buys another.
class BuyPlayerCommand final : public FixedPayloadCommand<BuyPlayerCommand, 38, 8> {
public:
    BuyPlayerCommand() = default;
    BuyPlayerCommand(uint32_t aBuyer, uint32_t aBought) : bought(aBought), buyer(aBuyer) {}

    CommandOutcome Execute(Game& game) override;
    // Answers from the world as it stands: refused, or accepted with what
    // the purchase would take from the buyer's money.
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "BuyPlayerCommand"; }
    void Fields(PayloadIo& io) {
        io.U32(bought);
        io.U32(buyer);
    }

    uint32_t bought = 0;
    uint32_t buyer = 0;
};

// Replaces a computer company.
class ReplacePlayerCommand final : public FixedPayloadCommand<ReplacePlayerCommand, 39, 4> {
public:
    ReplacePlayerCommand() = default;
    explicit ReplacePlayerCommand(uint32_t aReplaced) : replaced(aReplaced) {}

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "ReplacePlayerCommand"; }
    void Fields(PayloadIo& io) { io.U32(replaced); }

    uint32_t replaced = 0;
};

// Switches the re-buying of trains scrapped after a breakdown on (1) or off
// (0) for the whole game. It changes how every company's vehicles run, so
// in a network game it runs on every peer in the same tick, and only the
// host's company (slot 0) may set it.
class SetVehicleReBuyCommand final : public FixedPayloadCommand<SetVehicleReBuyCommand, 10, 4> {
public:
    SetVehicleReBuyCommand() = default;
    explicit SetVehicleReBuyCommand(uint32_t aOn) : on(aOn) {}

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "SetVehicleReBuyCommand"; }
    void Fields(PayloadIo& io) { io.U32(on); }

    uint32_t on = 0;
};

// The layer that keeps vehicles and schedules carries the commands out;
// until it installs its handlers the commands are refused.
struct VehicleCommandHandlers {
    CommandOutcome (*buy)(World& world, const BuyVehicleCommand& command) = nullptr;
    // Answers a purchase's query from the world as it stands.
    CommandOutcome (*queryBuy)(World& world, const BuyVehicleCommand& command) = nullptr;
    CommandOutcome (*sell)(World& world, const SellVehicleCommand& command) = nullptr;
    CommandOutcome (*setSchedule)(World& world, const SetScheduleCommand& command) = nullptr;
    CommandOutcome (*deleteSchedule)(World& world, const DeleteScheduleCommand& command) = nullptr;
    CommandOutcome (*buyPlayer)(Game& game, const BuyPlayerCommand& command) = nullptr;
    // Answers a purchase's query from the world as it stands.
    CommandOutcome (*queryBuyPlayer)(const Game& game, const BuyPlayerCommand& command) = nullptr;
    CommandOutcome (*replacePlayer)(Game& game, const ReplacePlayerCommand& command) = nullptr;
};

// Whether a company may buy another, and at what price (a game's
// CommandHandlers hold it).
using CompanyPurchaseTest = bool (*)(uint32_t buyer, uint32_t bought, int64_t& price);
