// Commands that build and remove factories, storage halls, water towers,
// headquarters and decorations.
#pragma once

#include "gameloop/command_fields.h"
#include "gameloop/game_command.h"
#include "world/map_generator.h"

class Headquarter;
class Player;

// Builds a factory of a type.
class BuildFactoryCommand final : public FixedPayloadCommand<BuildFactoryCommand, 1, 20>, public TileFields {
public:
    BuildFactoryCommand() = default;
    BuildFactoryCommand(uint32_t aX, uint32_t aY, uint32_t aType, uint32_t aLayoutOffset,
                        uint32_t aLayoutVariant)
        : TileFields{aX, aY}, type(aType), layoutVariant(aLayoutVariant), layoutOffset(aLayoutOffset) {}

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "BuildFactoryCommand"; }
    // The footprint in tiles of a factory type built with a size step and a
    // side. An attraction (FactoryTyp 6) stands on its picture's footprint;
    // the other kinds that this command builds on the MapSize of their
    // FactoryLayout row. Without either, a small square. False for a type
    // without a Factory row and for a town centre, which its town makes.
    static bool Footprint(int32_t type, int32_t orientation, int32_t size, uint32_t& width, uint32_t& height);
    // Whether the factory fits at the tile for the player: its footprint is
    // free, or holds only town houses that the command would clear.
    static bool CanPlace(World& world, const FactoryRequest& request, uint8_t player);
    void Fields(PayloadIo& io) {
        TileFields::Fields(io);
        io.U32(type);
        io.U32(layoutVariant);
        io.U32(layoutOffset);
    }

    // A row of the factory type table.
    uint32_t type = 0;
    uint32_t layoutVariant = 0;
    // Added to the type's first layout row.
    uint32_t layoutOffset = 0;
};

// Sets a link value of a building.
class SetBuildingLinkCommand final : public FixedPayloadCommand<SetBuildingLinkCommand, 20, 12> {
public:
    SetBuildingLinkCommand() = default;
    SetBuildingLinkCommand(uint32_t aBuildingId, uint32_t aFirst, uint32_t aSecond)
        : buildingId(aBuildingId), first(aFirst), second(aSecond) {}

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "SetBuildingLinkCommand"; }
    void Fields(PayloadIo& io) {
        io.U32(buildingId);
        io.U32(first);
        io.U32(second);
    }

    uint32_t buildingId = 0;
    uint32_t first = 0;
    uint32_t second = 0;
};

// Builds a storage hall.
class BuildStorageHallCommand final : public FixedPayloadCommand<BuildStorageHallCommand, 21, 12>,
                                      public TileFields {
public:
    BuildStorageHallCommand() = default;
    BuildStorageHallCommand(uint32_t aX, uint32_t aY, uint32_t aStorageType)
        : TileFields{aX, aY}, storageType(aStorageType) {}

    // The footprint of a storage type: its picture's, else this square.
    static constexpr uint32_t kFallbackSide = 2;
    static void Footprint(uint32_t storageType, uint32_t& width, uint32_t& height);
    static void Footprint(World& world, uint32_t storageType, uint32_t& width, uint32_t& height);

    CommandOutcome Execute(Game& game) override;
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "BuildStorageHallCommand"; }
    void Fields(PayloadIo& io) {
        TileFields::Fields(io);
        io.U32(storageType);
    }

    uint32_t storageType = 0;
};

// Builds a water tower or places its preview.
class BuildWaterTowerCommand final : public FixedPayloadCommand<BuildWaterTowerCommand, 22, 16>,
                                     public TileFields {
public:
    BuildWaterTowerCommand() = default;
    BuildWaterTowerCommand(uint32_t aX, uint32_t aY, uint32_t aPreview, uint32_t aPrice)
        : TileFields{aX, aY}, preview(aPreview), price(aPrice) {}

    // The tower's footprint: its picture's, else one tile.
    static void Footprint(uint32_t& width, uint32_t& height);
    static void Footprint(World& world, uint32_t& width, uint32_t& height);

    CommandOutcome Execute(Game& game) override;
    // A preview books nothing; its outcome's price is what committing it
    // will book.
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "BuildWaterTowerCommand"; }
    void Fields(PayloadIo& io) {
        TileFields::Fields(io);
        io.U32(preview);
        io.U32(price);
    }

    uint32_t preview = 0;
    uint32_t price = 0;
};

// Removes the water tower at a tile.
class DemolishWaterTowerCommand final : public TileCommand<DemolishWaterTowerCommand, 23> {
public:
    using TileCommand::TileCommand;

    CommandOutcome Execute(Game& game) override;
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "DemolishWaterTowerCommand"; }
};

// Removes the storage hall at a tile.
class DemolishStorageHallCommand final : public TileCommand<DemolishStorageHallCommand, 33> {
public:
    using TileCommand::TileCommand;

    CommandOutcome Execute(Game& game) override;
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "DemolishStorageHallCommand"; }
};

// Builds the issuer's headquarters.
class BuildHeadquarterCommand final : public TileCommand<BuildHeadquarterCommand, 35> {
public:
    using TileCommand::TileCommand;

    // The footprint of new headquarters in the current region and era: the
    // picture's, else this square.
    static constexpr uint32_t kFallbackSide = 3;
    static void Footprint(uint32_t& width, uint32_t& height);
    static void Footprint(World& world, uint32_t& width, uint32_t& height);

    CommandOutcome Execute(Game& game) override;
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "BuildHeadquarterCommand"; }
};

// Adds an upgrade to the issuer's headquarters.
class UpdateStationCommand final : public FixedPayloadCommand<UpdateStationCommand, 36, 4> {
public:
    UpdateStationCommand() = default;
    explicit UpdateStationCommand(uint32_t aUpgrade) : upgrade(aUpgrade) {}

    CommandOutcome Execute(Game& game) override;
    // Answers from the world as it stands: refused, or accepted with what
    // it would take from the issuer's money.
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "UpdateStationCommand"; }
    void Fields(PayloadIo& io) { io.U32(upgrade); }

    // A row of the headquarters table and a bit of its upgrade word.
    uint32_t upgrade = 0;

private:
    // Whether the issuer may add the part in the bound world; its company,
    // its headquarters and the part's price when it may.
    CommandOutcome CheckPart(World& world, Player*& player, Headquarter*& headquarter, int64_t& price) const;
};

// Places a decoration or its preview.
class PlaceDecorationCommand final : public FixedPayloadCommand<PlaceDecorationCommand, 42, 20>,
                                     public TileFields {
public:
    PlaceDecorationCommand() = default;
    PlaceDecorationCommand(uint32_t aX, uint32_t aY, uint32_t aPreview, uint32_t aSecond, uint8_t aVariant)
        : TileFields{aX, aY}, preview(aPreview), variant(aVariant), second(aSecond) {}

    // The footprint of a decoration's look: its picture's, else one tile.
    static void Footprint(uint8_t variant, uint32_t second, uint32_t& width, uint32_t& height);
    static void Footprint(World& world, uint8_t variant, uint32_t second, uint32_t& width, uint32_t& height);

    CommandOutcome Execute(Game& game) override;
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "PlaceDecorationCommand"; }
    void Fields(PayloadIo& io) {
        TileFields::Fields(io);
        io.U32(preview);
        io.U8(variant);
        io.Pad(3);
        io.U32(second);
    }

    uint32_t preview = 0;
    uint8_t variant = 0;
    uint32_t second = 0;
};

// Removes the decoration at a tile.
class RemoveDecorationCommand final : public TileCommand<RemoveDecorationCommand, 43> {
public:
    using TileCommand::TileCommand;

    CommandOutcome Execute(Game& game) override;
    CommandOutcome Query(const Game& game) const override;
    const char* Name() const override { return "RemoveDecorationCommand"; }
};
