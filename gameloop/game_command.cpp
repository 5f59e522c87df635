/*
 * Turns commands into byte messages and messages back into commands. A type id selects a maker in
 * one table, which yields a command with default fields; the issuer is set next and the payload is
 * read last, and a failed read gives back null instead of a half-filled command. Encoding and
 * decoding share one header layout, so a change to an offset must be made on both sides. New
 * commands take their issuer from the slot stored in the bound world, so that slot has to be set
 * before commands are made for the local player.
 */
#include "gameloop/game_command.h"

#include "gameloop/building_commands.h"
#include "gameloop/company_commands.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/game_rules.h"
#include "gameloop/mission_goal_commands.h"
#include "gameloop/rename_commands.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "gameloop/station_upgrade_commands.h"
#include "gameloop/vehicle_commands.h"
#include "platform/endian.h"
#include "world/player.h"
#include "world/world.h"

namespace {

// Returning the base pointer gives each instantiation the same signature, Maker, so that all of
// them fit in one table indexed by type id.
template <typename T>
std::unique_ptr<GameCommand> Make() {
    return std::make_unique<T>();
}

using Maker = std::unique_ptr<GameCommand> (*)();

// The factory's table by type id; empty entries have no command.
constexpr Maker kMakers[kLastCommandTypeId + 1] = {
    nullptr,
    Make<BuildFactoryCommand>,
    Make<BuildStationCommand>,
    Make<DemolishStationCommand>,
    Make<BuyVehicleCommand>,
    Make<SetScheduleCommand>,
    Make<SellVehicleCommand>,
    Make<TrackRouteCommand>,
    Make<RemoveRouteCommand>,
    Make<RenameManagerCommand>,
    Make<SetVehicleReBuyCommand>,
    Make<RenameStationCommand>,
    nullptr, // 12: the consistency check, judged by the transport
    Make<RenameTownCommand>,
    Make<RenameCompanyCommand>,
    nullptr, // 15 to 19: transport messages
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    Make<SetBuildingLinkCommand>,
    Make<BuildStorageHallCommand>,
    Make<BuildWaterTowerCommand>,
    Make<DemolishWaterTowerCommand>,
    Make<BuildStationExtentionCommand>,
    Make<BuildStationCommand25>,
    Make<BuildStationCommand26>,
    Make<BuildStationCommand27>,
    Make<StationUpgradeCommand>,
    Make<DeleteScheduleCommand>,
    Make<StationRestyleCommand>,
    Make<ComputerRouteCommand>,
    Make<BuildSpecialTrackCommand>,
    Make<DemolishStorageHallCommand>,
    Make<RefreshRouteCacheCommand>,
    Make<BuildHeadquarterCommand>,
    Make<UpdateStationCommand>,
    Make<PlaceSpriteCellsCommand>,
    Make<BuyPlayerCommand>,
    Make<ReplacePlayerCommand>,
    Make<SignalCommand>,
    Make<RemoveSignalCommand>,
    Make<PlaceDecorationCommand>,
    Make<RemoveDecorationCommand>,
    Make<SetCompanyColourCommand>,
    Make<SetGameRulesCommand>,
    Make<CreateComputerPlayerCommand>,
    Make<SetMissionGoalsCommand>,
};

} // namespace

// A command made where no game runs (a script being read, a name looked up)
// is the neutral player's until its issuer is set.
GameCommand::GameCommand() : player_(BoundWorld() ? BoundWorld()->localPlayerSlot : kNeutralPlayerSlot) {}

CommandOutcome GameCommand::Query(const Game& game) const {
    return game.TryCommand(*this);
}

CommandOutcome GameCommand::RefuseUnavailable(const char* what) const {
    return CommandOutcome::Refused("%s cannot be changed yet", what);
}

void SetLocalPlayerSlot(uint8_t slot) {
    SetLocalPlayerSlot(CurrentWorld(), slot);
}

// Slots 0 to 4 are stored as given; anything larger, such as 5 or 255, becomes 4, so the stored
// slot stays within the company range.
void SetLocalPlayerSlot(World& world, uint8_t slot) {
    world.localPlayerSlot = slot < kCompanySlotCount ? slot : kNeutralPlayerSlot;
}

uint8_t LocalPlayerSlot() {
    return CurrentWorld().localPlayerSlot;
}

uint8_t LocalPlayerSlot(const World& world) {
    return world.localPlayerSlot;
}

std::unique_ptr<GameCommand> CreateGameCommand(uint16_t typeId) {
    // The range test must come first because the id indexes the table: 48 would read past its 48
    // entries, while 12 is in range but has an empty entry.
    if (typeId > kLastCommandTypeId || kMakers[typeId] == nullptr)
        return nullptr;
    return kMakers[typeId]();
}

std::unique_ptr<GameCommand> CreateGameCommand(uint16_t typeId, const uint8_t* payload, uint32_t size,
                                               uint8_t player) {
    std::unique_ptr<GameCommand> command = CreateGameCommand(typeId);
    if (!command)
        return nullptr;
    // The issuer goes in before the payload because a fixed-size command's ReadPayload fills a
    // fresh object and copies the current issuer into it.
    command->SetPlayerId(player);
    if (!command->ReadPayload(payload, size))
        return nullptr;
    return command;
}

uint16_t CommandTypeIdByName(std::string_view name) {
    // Makes a command of each type in turn just to ask for its name. The search starts at 1
    // because 0 is the answer for no match; ids without a command yield null and are passed over.
    for (uint16_t type = 1; type <= kLastCommandTypeId; ++type)
        if (std::unique_ptr<GameCommand> command = CreateGameCommand(type);
            command && name == command->Name())
            return type;
    return 0;
}

bool EncodeGameMessage(const GameCommand& command, std::vector<uint8_t>& message) {
    std::vector<uint8_t> payload;
    // The payload is built in its own empty vector, so a refusal leaves the caller's message
    // untouched. The limit is 32768 - 8 = 32760 bytes.
    if (!command.WritePayload(payload) || payload.size() > kMaxPayloadSize)
        return false;
    // Cuts a reused vector down to the header, whose eight bytes are all overwritten below, so
    // nothing of an earlier message remains.
    message.resize(kGameMessageHeaderSize);
    plat::StoreLE32(message.data(), kMessageKindCommand);
    message[4] = command.GetPlayerId();
    message[5] = 0;
    plat::StoreLE16(message.data() + 6, command.GetTypeId());
    message.insert(message.end(), payload.begin(), payload.end());
    return true;
}

std::unique_ptr<GameCommand> CommandFromMessage(const uint8_t* message, uint32_t size,
                                                const PlayerSlots& players) {
    // Must precede the loads, which read the first 8 bytes. It also keeps the payload size below
    // from wrapping: a message of exactly 8 bytes passes with a payload of 0.
    if (size < kGameMessageHeaderSize || size > kMaxGameMessageSize) {
        GameLog("game message dropped: %u bytes", size);
        return nullptr;
    }
    uint32_t kind = plat::LoadLE32(message);
    uint8_t player = message[4];
    uint16_t type = plat::LoadLE16(message + 6);
    if (kind != kMessageKindCommand) {
        GameLog("game message dropped: kind %u is not a command", kind);
        return nullptr;
    }
    // A command of a missing company must not be run as another one.
    if (player >= kCompanySlotCount || !players.IsOccupied(player)) {
        GameLog("game message of type %u dropped: player slot %u holds no company", type, player);
        return nullptr;
    }
    std::unique_ptr<GameCommand> command = CreateGameCommand(type);
    if (!command) {
        GameLog("game message dropped: type %u has no command", type);
        return nullptr;
    }
    command->SetPlayerId(player);
    if (!command->ReadPayload(message + kGameMessageHeaderSize, size - kGameMessageHeaderSize)) {
        GameLog("game message of type %u (%s) dropped: a payload of %u bytes does not fit", type,
                command->Name(), size - kGameMessageHeaderSize);
        return nullptr;
    }
    return command;
}

CommandOutcome AnswerCharge(const Player& payer, int64_t price) {
    if (!payer.CanAfford(price))
        return CommandOutcome::CannotAfford(price);
    CommandOutcome outcome = CommandOutcome::Accepted();
    // The booked cost can differ from the price, which decides only whether the payer can afford
    // it.
    outcome.cost = payer.WouldBeCharged(price);
    return outcome;
}
