/*
 * Carries out the vehicle, schedule and company commands, mostly by passing them to the game's
 * vehicle handlers. Vehicle and schedule handlers get the world, while the company handlers get
 * the whole game. The re-buying switch has no handler and writes the world's rules directly.
 */
#include "gameloop/vehicle_commands.h"

#include "gameloop/command_handlers.h"
#include "gameloop/game.h"

// The size is checked after writing, so on false the buffer already holds the oversized payload.
bool SetScheduleCommand::WritePayload(std::vector<uint8_t>& out) const {
    WriteIdAndTail(out, vehicleId, schedule);
    return out.size() <= kMaxPayloadSize;
}

// Fewer than 4 bytes cannot hold the vehicle id, so they are turned down before anything is read.
bool SetScheduleCommand::ReadPayload(const uint8_t* bytes, uint32_t size) {
    return size >= 4 && ReadIdAndTail(PayloadIo(bytes, size), vehicleId, schedule);
}

bool SetScheduleCommand::SetFields(const std::vector<int64_t>& numbers) {
    return ReadIdAndTail(PayloadIo(numbers), vehicleId, schedule);
}

CommandOutcome SetScheduleCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().vehicle.setSchedule, game.GetWorld(), *this, "schedules");
}

CommandOutcome BuyVehicleCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().vehicle.buy, game.GetWorld(), *this, "vehicles");
}

CommandOutcome BuyVehicleCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, game.Handlers().vehicle.queryBuy);
}

CommandOutcome SellVehicleCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().vehicle.sell, game.GetWorld(), *this, "vehicles");
}

CommandOutcome DeleteScheduleCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().vehicle.deleteSchedule, game.GetWorld(), *this, "schedules");
}

CommandOutcome BuyPlayerCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().vehicle.buyPlayer, game, *this, "companies");
}

CommandOutcome BuyPlayerCommand::Query(const Game& game) const {
    // Without a query handler the answer comes from the game's general trial of the command.
    if (!game.Handlers().vehicle.queryBuyPlayer)
        return game.TryCommand(*this);
    // The check only reads; the world is bound for what it asks.
    WorldScope scope(const_cast<World&>(game.GetWorld()));
    return game.Handlers().vehicle.queryBuyPlayer(game, *this);
}

// With replaced = 3, the issuers 0 and 3 pass and issuer 2 is refused before the handler is
// reached.
CommandOutcome ReplacePlayerCommand::Execute(Game& game) {
    // A computer company gives up itself; the host's company (slot 0),
    // whose game runs the computer companies, may replace one too. Another
    // player's company never wipes one.
    if (GetPlayerId() != 0 && GetPlayerId() != replaced)
        return CommandOutcome::Refused("company %u may not replace company %u", unsigned(GetPlayerId()),
                                       replaced);
    return RunOrRefuse(game.Handlers().vehicle.replacePlayer, game, *this, "companies");
}

CommandOutcome SetVehicleReBuyCommand::Execute(Game& game) {
    // Checked before the value is narrowed to a byte: 256 would otherwise be stored as 0 and pass
    // for off.
    if (on > 1)
        return CommandOutcome::Refused("re-buying is 0 or 1, not %u", on);
    if (GetPlayerId() != 0)
        return CommandOutcome::Refused("only the host's company sets re-buying, not company %u",
                                       unsigned(GetPlayerId()));
    // Reached only after both checks, so a refused command leaves the rule as it was.
    RulesOf(game.GetWorld()).ReBuy = uint8_t(on);
    return CommandOutcome::Accepted();
}
