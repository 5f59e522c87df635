#include "gameloop/vehicle_commands.h"

#include "gameloop/command_handlers.h"
#include "gameloop/game.h"

bool SetScheduleCommand::WritePayload(std::vector<uint8_t>& out) const {
    PayloadIo io(out);
    uint32_t id = vehicleId;
    io.U32(id);
    std::vector<uint8_t> bytes = schedule;
    io.Rest(bytes);
    return out.size() <= kMaxPayloadSize;
}

bool SetScheduleCommand::ReadPayload(const uint8_t* bytes, uint32_t size) {
    if (size < 4)
        return false;
    PayloadIo io(bytes, size);
    io.U32(vehicleId);
    io.Rest(schedule);
    return io.Ok();
}

bool SetScheduleCommand::SetFields(const std::vector<int64_t>& numbers) {
    PayloadIo io(numbers);
    uint32_t id = 0;
    std::vector<uint8_t> record;
    io.U32(id);
    io.Rest(record);
    if (!io.Ok())
        return false;
    vehicleId = id;
    schedule = std::move(record);
    return true;
}

void SetScheduleCommand::Execute(Game& game) {
    if (game.Handlers().vehicle.setSchedule)
        game.Handlers().vehicle.setSchedule(*this);
    else
        RefuseUnavailable("schedules");
}

void BuyVehicleCommand::Execute(Game& game) {
    if (game.Handlers().vehicle.buy)
        game.Handlers().vehicle.buy(*this);
    else
        RefuseUnavailable("vehicles");
}

void SellVehicleCommand::Execute(Game& game) {
    if (game.Handlers().vehicle.sell)
        game.Handlers().vehicle.sell(*this);
    else
        RefuseUnavailable("vehicles");
}

void DeleteScheduleCommand::Execute(Game& game) {
    if (game.Handlers().vehicle.deleteSchedule)
        game.Handlers().vehicle.deleteSchedule(*this);
    else
        RefuseUnavailable("schedules");
}

void BuyPlayerCommand::Execute(Game& game) {
    if (game.Handlers().vehicle.buyPlayer)
        game.Handlers().vehicle.buyPlayer(game, *this);
    else
        RefuseUnavailable("companies");
}

void GameCommand39::Execute(Game& game) {
    if (game.Handlers().vehicle.replacePlayer)
        game.Handlers().vehicle.replacePlayer(game, *this);
    else
        RefuseUnavailable("companies");
}
