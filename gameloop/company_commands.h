// A company's own look: the colour it is drawn in and the sign it shows.
// In a network game each player asks for the ones its settings hold; the
// command is carried out on every machine in the same tick, so that every
// peer draws every company alike.
#pragma once

#include "gameloop/game_command.h"

// A company (its slot, u32) asks for a colour (u8), a sign (u8) and a
// vehicle colour (u8: 0 keeps the company's, n its vehicles' colour set
// n - 1, as messages without it meant), then one byte of padding. Only the
// company itself may ask. It takes each that no other company wears; one
// that another wears leaves it its own, or, when another wears that too,
// the first that none wears. The world so stays with companies that differ.
// A script line may leave the vehicle colour out.
class SetCompanyColourCommand final : public FixedPayloadCommand<SetCompanyColourCommand, 44, 8> {
public:
    SetCompanyColourCommand() = default;
    SetCompanyColourCommand(uint32_t aCompany, uint8_t aColour, uint8_t aSign, uint8_t aVehicle = 0)
        : company(aCompany), colour(aColour), sign(aSign), vehicle(aVehicle) {}

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "SetCompanyColourCommand"; }
    void Fields(PayloadIo& io) {
        io.U32(company);
        io.U8(colour);
        io.U8(sign);
        if (!io.Setting() || io.NumbersLeft())
            io.U8(vehicle);
        io.Pad(1);
    }

    uint32_t company = 0;
    uint8_t colour = 0;
    uint8_t sign = 0;
    uint8_t vehicle = 0;
};

// A developer's new computer company in the first free slot among 0 to 3,
// with its start money; its name is not the one of the name index (i32,
// -1 for none). Only the host's company (slot 0) may ask, and a game whose
// four slots are taken refuses it. As a command it is made at the same
// tick on every machine and in a replay.
class CreateComputerPlayerCommand final : public FixedPayloadCommand<CreateComputerPlayerCommand, 46, 4> {
public:
    CreateComputerPlayerCommand() = default;
    explicit CreateComputerPlayerCommand(int32_t aNameIndex) : nameIndex(aNameIndex) {}

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "CreateComputerPlayerCommand"; }
    void Fields(PayloadIo& io) { io.I32(nameIndex); }

    int32_t nameIndex = -1;
};
