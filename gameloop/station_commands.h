// Commands that build, preview and remove stations and add station
// extensions.
#pragma once

#include "gameloop/command_fields.h"
#include "gameloop/game_command.h"

class World;

// Builds a station of a kind at a tile, or places or removes its preview.
class BuildStationCommand : public FixedPayloadCommand<BuildStationCommand, 2, 24>, public TileFields {
public:
    BuildStationCommand() = default;
    BuildStationCommand(uint32_t aX, uint32_t aY, uint8_t aRotation, uint32_t aKind, uint32_t aPreview,
                        uint32_t aPrice)
        : TileFields{aX, aY}, rotation(aRotation), kind(aKind), preview(aPreview), price(aPrice) {}

    CommandOutcome Execute(Game& game) override;
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "BuildStationCommand"; }
    void Fields(PayloadIo& io) {
        TileFields::Fields(io);
        io.U8(rotation);
        io.Pad(3);
        io.U32(kind);
        io.U32(preview);
        io.U32(price);
    }

    // 0 to 3.
    uint8_t rotation = 0;
    // A row of the station table.
    uint32_t kind = 0;
    // Non-zero places or removes a preview.
    uint32_t preview = 0;
    // 0 takes the table's price; anything else is charged as it stands.
    uint32_t price = 0;
};

// The same station command, sent by other construction tools under their
// own type ids.
class BuildStationCommand25 final : public CommandIdentity<BuildStationCommand25, 25, BuildStationCommand> {
public:
    using CommandIdentity::CommandIdentity;
    const char* Name() const override { return "BuildStationCommand25"; }
};

class BuildStationCommand26 final : public CommandIdentity<BuildStationCommand26, 26, BuildStationCommand> {
public:
    using CommandIdentity::CommandIdentity;
    const char* Name() const override { return "BuildStationCommand26"; }
};

class BuildStationCommand27 final : public CommandIdentity<BuildStationCommand27, 27, BuildStationCommand> {
public:
    using CommandIdentity::CommandIdentity;
    const char* Name() const override { return "BuildStationCommand27"; }
};

class DemolishStationCommand final : public FixedPayloadCommand<DemolishStationCommand, 3, 4> {
public:
    DemolishStationCommand() = default;
    explicit DemolishStationCommand(uint32_t aStationId) : stationId(aStationId) {}

    CommandOutcome Execute(Game& game) override;
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "DemolishStationCommand"; }
    void Fields(PayloadIo& io) { io.U32(stationId); }

    uint32_t stationId = 0;
};

class BuildStationExtentionCommand final : public FixedPayloadCommand<BuildStationExtentionCommand, 24, 8> {
public:
    BuildStationExtentionCommand() = default;
    BuildStationExtentionCommand(uint32_t aStationId, uint32_t aExtension)
        : stationId(aStationId), extension(aExtension) {}

    CommandOutcome Execute(Game& game) override;
    // Answers from the world as it stands: refused, or accepted with what
    // it would take from the issuer's money.
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "BuildStationExtentionCommand"; }
    void Fields(PayloadIo& io) {
        io.U32(stationId);
        io.U32(extension);
    }

    uint32_t stationId = 0;
    // A row of the station extension table.
    uint32_t extension = 0;
};

class StationUpgradeCommand;
class StationRestyleCommand;

// The layer that keeps stations carries the commands out; until it installs
// its handlers the commands are refused.
struct StationCommandHandlers {
    CommandOutcome (*build)(World& world, const BuildStationCommand& command) = nullptr;
    // Answers a build's query from the world as it stands.
    CommandOutcome (*queryBuild)(World& world, const BuildStationCommand& command) = nullptr;
    CommandOutcome (*demolish)(World& world, const DemolishStationCommand& command) = nullptr;
    // Answers a demolition's query from the world as it stands.
    CommandOutcome (*queryDemolish)(World& world, const DemolishStationCommand& command) = nullptr;
    CommandOutcome (*extend)(World& world, const BuildStationExtentionCommand& command) = nullptr;
    CommandOutcome (*upgrade)(World& world, const StationUpgradeCommand& command) = nullptr;
    CommandOutcome (*restyle)(World& world, const StationRestyleCommand& command) = nullptr;
    // Answer the queries of the three above from the world as it stands.
    CommandOutcome (*queryExtend)(World& world, const BuildStationExtentionCommand& command) = nullptr;
    CommandOutcome (*queryUpgrade)(World& world, const StationUpgradeCommand& command) = nullptr;
    CommandOutcome (*queryRestyle)(World& world, const StationRestyleCommand& command) = nullptr;
};
