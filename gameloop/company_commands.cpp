#include "gameloop/company_commands.h"

#include "gameloop/game.h"
#include "world/player.h"

#include <limits>

namespace {

// What a company of the given slot ends up with, of the value it asks for
// and the one it has, where `of` reads the value from a company.
template <typename Of>
uint32_t Choose(World& world, uint32_t slot, uint32_t wanted, uint32_t current, Of of) {
    const auto worn = [&world, slot, of](uint32_t value) {
        for (uint32_t other = 0; other < kGodPlayerSlot; ++other)
            if (const Player* company = GetPlayer(world, other);
                other != slot && company && uint32_t(of(*company)) == value)
                return true;
        return false;
    };
    if (!worn(wanted))
        return wanted;
    if (!worn(current))
        return current;
    // Three other companies wear at most three values: one of 0 to 3 is free.
    uint32_t value = 0;
    while (worn(value))
        ++value;
    return value;
}

} // namespace

CommandOutcome SetCompanyColourCommand::Execute(Game& game) {
    World& world = game.GetWorld();
    if (company != GetPlayerId())
        return CommandOutcome::Refused("player %u cannot choose the colour of company %u",
                                       unsigned(GetPlayerId()), unsigned(company));
    Player* own = company < kGodPlayerSlot ? GetPlayer(world, company) : nullptr;
    if (!own)
        return CommandOutcome::Refused("player %u has no company", unsigned(GetPlayerId()));
    // Colours past the companies' own are no company's (the next is the
    // neutral one's): asking for one keeps the company's own.
    const uint32_t wanted = colour < kGodPlayerSlot ? colour : own->GetColourIndex();
    own->SetColourIndex(Choose(world, company, wanted, own->GetColourIndex(),
                               [](const Player& p) { return p.GetColourIndex(); }));
    own->SetGraphicNumber(uint8_t(Choose(world, company, sign, own->GetGraphicNumber(),
                                         [](const Player& p) { return p.GetGraphicNumber(); })));
    // After the sign: a company without a vehicle colour wears its sign's,
    // and keeps doing so when it ends up with the one it wears.
    if (vehicle != 0) {
        const uint32_t worn = Choose(world, company, uint32_t(vehicle - 1), own->GetVehicleColour(),
                                     [](const Player& p) { return p.GetVehicleColour(); });
        if (worn != own->GetVehicleColour())
            own->SetVehicleColour(uint8_t(worn));
    }
    return CommandOutcome::Accepted();
}

CommandOutcome CreateComputerPlayerCommand::Execute(Game& game) {
    if (GetPlayerId() != 0)
        return CommandOutcome::Refused("only the host's company creates computer companies, not company %u",
                                       unsigned(GetPlayerId()));
    if (!CreateAIPlayer(game.GetWorld(), nameIndex, std::numeric_limits<uint32_t>::max()))
        return CommandOutcome::Refused("every company slot is taken");
    return CommandOutcome::Accepted();
}
