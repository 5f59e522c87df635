// Commands that lay and remove roads and tracks, place and remove signals
// and special track pieces, and two small changes of the tile map.
#pragma once

#include "gameloop/command_fields.h"
#include "gameloop/game_command.h"
#include "gameloop/route_query_context.h"
#include "world/tile_point.h"

class World;

// Posted when the player's pending construction is committed, after its
// builds: what the construction queue takes in after it belongs to a new
// build. It has no payload and accepts whatever bytes a message brings.
class RefreshRouteCacheCommand final : public CommandIdentity<RefreshRouteCacheCommand, 34> {
public:
    CommandOutcome Execute(Game& game) override;
    bool WritePayload(std::vector<uint8_t>& out) const override {
        out.clear();
        return true;
    }
    bool ReadPayload(const uint8_t*, uint32_t) override { return true; }
    bool SetFields(const std::vector<int64_t>& numbers) override { return numbers.empty(); }
    const char* Name() const override { return "RefreshRouteCacheCommand"; }
};

// Lays a road or track between two tiles.
class TrackRouteCommand final : public FixedPayloadCommand<TrackRouteCommand, 7, 20>, public RouteEndFields {
public:
    TrackRouteCommand() = default;
    TrackRouteCommand(int16_t aStartX, int16_t aStartY, int16_t aEndX, int16_t aEndY, uint16_t aRouteType,
                      uint32_t aMode, uint32_t aPrice)
        : RouteEndFields{aStartX, aStartY, aEndX, aEndY, aRouteType}, mode(aMode), price(aPrice) {}

    CommandOutcome Execute(Game& game) override;
    // Tentative pieces book nothing; their outcome's price is what
    // committing them at the plan's price will book. A build charged at
    // what it lays is answered by a trial.
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "TrackRouteCommand"; }
    void Fields(PayloadIo& io) {
        RouteEndFields::Fields(io);
        io.Pad(2);
        io.U32(mode);
        io.U32(price);
    }

    // 0 builds and charges; 1 lays the way as a tentative chain, priced but
    // not charged, that committing books and a revert removes; anything
    // else builds free of charge.
    uint32_t mode = 0;
    // 0 charges the planned cost; anything else is charged as it stands.
    uint32_t price = 0;
    // Where a query leaves its plan (never sent): the tiles, rows and
    // price the way would be laid with, whether or not it can be built.
    RouteQueryContext* plan = nullptr;
};

// Removes the road or track between two tiles.
class RemoveRouteCommand final : public FixedPayloadCommand<RemoveRouteCommand, 8, 16>,
                                 public RouteEndFields {
public:
    RemoveRouteCommand() = default;
    RemoveRouteCommand(int16_t aStartX, int16_t aStartY, int16_t aEndX, int16_t aEndY, uint16_t aRouteType,
                       uint32_t aPlannerFlag)
        : RouteEndFields{aStartX, aStartY, aEndX, aEndY, aRouteType}, plannerFlag(aPlannerFlag) {}

    CommandOutcome Execute(Game& game) override;
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "RemoveRouteCommand"; }
    void Fields(PayloadIo& io) {
        RouteEndFields::Fields(io);
        io.Pad(2);
        io.U32(plannerFlag);
    }

    // Handed to the planner's flag word.
    uint32_t plannerFlag = 0;
    // Tiles the query takes as open ground (never sent, never read by the
    // execution): the cells of rail stations that the area demolition
    // takes down before this removal runs.
    std::vector<TilePoint> openFirst;
};

// A computer company's route between two tiles.
class ComputerRouteCommand final : public FixedPayloadCommand<ComputerRouteCommand, 31, 12>,
                                   public RouteEndFields {
public:
    ComputerRouteCommand() = default;
    ComputerRouteCommand(int16_t aStartX, int16_t aStartY, int16_t aEndX, int16_t aEndY, uint16_t aRouteType,
                         uint16_t aPlannerOption)
        : RouteEndFields{aStartX, aStartY, aEndX, aEndY, aRouteType}, plannerOption(aPlannerOption) {}

    CommandOutcome Execute(Game& game) override;
    // Plans the way as executing it plans it, building nothing. A free
    // route lays curve pieces and junction signals that its plan does not
    // price: without a trial its cost is known only by building.
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "ComputerRouteCommand"; }
    void Fields(PayloadIo& io) {
        RouteEndFields::Fields(io);
        io.U16(plannerOption);
    }

    // The planner's flag bits; kFreeRoute frees the way of its start's row
    // and column.
    static constexpr uint16_t kFreeRoute = 8;
    uint16_t plannerOption = 0;
    // A company's trial asking the query, never sent: the plan keeps clear
    // of the trial's stations to come and its ground, within its reach, is
    // checked again step by step under them (the build plans once they
    // stand), and its price and tiles are left here.
    RouteQueryContext* trial = nullptr;
};

// Places a switch or crossing.
class BuildSpecialTrackCommand final : public FixedPayloadCommand<BuildSpecialTrackCommand, 32, 20>,
                                       public TileFields {
public:
    BuildSpecialTrackCommand() = default;
    BuildSpecialTrackCommand(uint32_t aX, uint32_t aY, uint8_t aRotation, uint8_t aPieceType,
                             uint32_t aRouteType, uint32_t aMode)
        : TileFields{aX, aY}, rotation(aRotation), pieceType(aPieceType), routeType(aRouteType), mode(aMode) {
    }

    CommandOutcome Execute(Game& game) override;
    // A preview books nothing; its outcome's price is what committing it
    // will book.
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "BuildSpecialTrackCommand"; }
    void Fields(PayloadIo& io) {
        TileFields::Fields(io);
        io.U8(rotation);
        io.U8(pieceType);
        io.Pad(2);
        io.U32(routeType);
        io.U32(mode);
    }

    uint8_t rotation = 0;
    // A row of the special track table.
    uint8_t pieceType = 0;
    uint32_t routeType = 0;
    // 1 previews, 0 builds, anything else builds and keeps the piece marked.
    uint32_t mode = 0;
};

// Places or changes a signal.
class SignalCommand final : public FixedPayloadCommand<SignalCommand, 40, 20>, public TileFields {
public:
    SignalCommand() = default;
    SignalCommand(uint32_t aX, uint32_t aY, uint32_t aPreview, uint32_t aUnused, uint32_t aKind)
        : TileFields{aX, aY}, preview(aPreview), unused(aUnused), kind(aKind) {}

    CommandOutcome Execute(Game& game) override;
    // A preview books nothing; its outcome's price is what committing it
    // will book.
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "SignalCommand"; }
    void Fields(PayloadIo& io) {
        TileFields::Fields(io);
        io.U32(preview);
        io.U32(unused);
        io.U32(kind);
    }

    uint32_t preview = 0;
    // Carried but not read.
    uint32_t unused = 0;
    uint32_t kind = 0;
};

// Removes the signal at a tile.
class RemoveSignalCommand final : public TileCommand<RemoveSignalCommand, 41> {
public:
    using TileCommand::TileCommand;

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "RemoveSignalCommand"; }
};

// Places the cells of a sprite on the tile map.
class PlaceSpriteCellsCommand final : public FixedPayloadCommand<PlaceSpriteCellsCommand, 37, 16>,
                                      public TileFields {
public:
    PlaceSpriteCellsCommand() = default;
    PlaceSpriteCellsCommand(uint32_t aX, uint32_t aY, uint32_t aSprite, uint32_t aFrame)
        : TileFields{aX, aY}, sprite(aSprite), frame(aFrame) {}

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "PlaceSpriteCellsCommand"; }
    void Fields(PayloadIo& io) {
        TileFields::Fields(io);
        io.U32(sprite);
        io.U32(frame);
    }

    uint32_t sprite = 0;
    uint32_t frame = 0;
};

// The transport network's execution of these commands; a command whose
// handler is unset is refused as unavailable.
struct RouteCommandHandlers {
    CommandOutcome (*trackRoute)(World& world, const TrackRouteCommand& command) = nullptr;
    // Answers a way's query by planning it, where the price is not what
    // building it lays.
    CommandOutcome (*queryTrackRoute)(World& world, const TrackRouteCommand& command) = nullptr;
    CommandOutcome (*removeRoute)(World& world, const RemoveRouteCommand& command) = nullptr;
    // Answers a removal's query from the world as it stands.
    CommandOutcome (*queryRemoveRoute)(World& world, const RemoveRouteCommand& command) = nullptr;
    CommandOutcome (*computerRoute)(World& world, const ComputerRouteCommand& command) = nullptr;
    // Answers a computer company's way by planning it as its execution does.
    CommandOutcome (*queryComputerRoute)(World& world, const ComputerRouteCommand& command) = nullptr;
    CommandOutcome (*specialTrack)(World& world, const BuildSpecialTrackCommand& command) = nullptr;
    CommandOutcome (*signal)(World& world, const SignalCommand& command) = nullptr;
    // Answer special-track and signal commands' queries from the world
    // as it stands.
    CommandOutcome (*querySpecialTrack)(World& world, const BuildSpecialTrackCommand& command) = nullptr;
    CommandOutcome (*querySignal)(World& world, const SignalCommand& command) = nullptr;
    CommandOutcome (*removeSignal)(World& world, const RemoveSignalCommand& command) = nullptr;
    CommandOutcome (*spriteCells)(World& world, const PlaceSpriteCellsCommand& command) = nullptr;
    CommandOutcome (*refreshRouteCache)(World& world, const RefreshRouteCacheCommand& command) = nullptr;
};
