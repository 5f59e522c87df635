/*
 * Carries a new name from payload or numbers to the station, town, company or manager it is for.
 * The shared base class reads and writes the target and name; each Execute then checks the name
 * again and applies it. Stations and towns go through installed handlers, while company and
 * manager names are set on the issuer's own Player by one common routine.
 */
#include "gameloop/rename_commands.h"

#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "world/player.h"

namespace {

constexpr uint32_t kTargetBytes = 4;

} // namespace

const char* NameFault(const std::string& name) {
    if (name.size() > kMaxNameBytes)
        return "is longer than 63 bytes";
    for (const char c : name) {
        // Compared as unsigned, because a plain char may be signed and bytes from 0x80 up would
        // then count as below 0x20. Such bytes are accepted.
        const uint8_t b = uint8_t(c);
        if (b < 0x20 || b == 0x7F)
            return "holds a control byte";
    }
    return nullptr;
}

bool RenameCommand::WritePayload(std::vector<uint8_t>& out) const {
    WriteIdAndTail(out, target, name);
    // The bytes are written even for a name that is too long; the result tells the caller not to
    // use them.
    return name.size() <= kMaxNameBytes;
}

bool RenameCommand::ReadPayload(const uint8_t* bytes, uint32_t size) {
    if (size < kTargetBytes)
        return false;
    // A payload of exactly 4 bytes gives an empty name, and 67 bytes is the longest taken. Control
    // bytes pass here and are refused by Execute.
    return ReadIdAndTail(PayloadIo(bytes, size), target, name, kMaxNameBytes);
}

bool RenameCommand::SetFields(const std::vector<int64_t>& numbers) {
    // The numbers 3, 65, 66 give target 3 and the name "AB".
    return ReadIdAndTail(PayloadIo(numbers), target, name, kMaxNameBytes);
}

CommandOutcome RenameCommand::RefuseName() const {
    // Call it only when NameFault finds a fault: its result is printed as a string and must not be
    // null.
    return CommandOutcome::Refused("the name of %u bytes %s", unsigned(name.size()), NameFault(name));
}

CommandOutcome RenameStationCommand::Execute(Game& game) {
    // An empty name has no fault, so it reaches the handler.
    if (NameFault(name))
        return RefuseName();
    return RunOrRefuse(game.Handlers().rename.station, game.GetWorld(), *this, "station names");
}

CommandOutcome RenameTownCommand::Execute(Game& game) {
    if (NameFault(name))
        return RefuseName();
    return RunOrRefuse(game.Handlers().rename.town, game.GetWorld(), *this, "town names");
}

namespace {

// The issuer's own company, when the command may give it the name; what
// is named is "a company" or "a manager" in the refusals.
Player* OwnCompanyToName(World& world, const RenameCommand& command, const char* what,
                         CommandOutcome& refusal) {
    // The first failing test gives the reason. Whenever null is returned, refusal has been filled
    // in, and RenameOwnCompany relies on that.
    if (NameFault(command.name)) {
        refusal = CommandOutcome::Refused("the name of %u bytes %s", unsigned(command.name.size()),
                                          NameFault(command.name));
        return nullptr;
    }
    if (command.name.empty()) {
        refusal = CommandOutcome::Refused("%s keeps a name: an empty one is not taken", what);
        return nullptr;
    }
    // From here on the target equals the issuer, so the lookup below can only find the issuer's
    // own company.
    if (command.target != command.GetPlayerId()) {
        refusal = CommandOutcome::Refused("player %u cannot rename company %u",
                                          unsigned(command.GetPlayerId()), unsigned(command.target));
        return nullptr;
    }
    Player* company = GetPlayer(world, command.target);
    if (!company)
        refusal = CommandOutcome::Refused("player %u has no company", unsigned(command.GetPlayerId()));
    return company;
}

// Gives the asking company's own name of the kind `what` (set by `set`).
CommandOutcome RenameOwnCompany(World& world, const RenameCommand& command, const char* what,
                                void (Player::*set)(std::string)) {
    CommandOutcome refusal;
    Player* company = OwnCompanyToName(world, command, what, refusal);
    if (!company)
        return refusal;
    (company->*set)(command.name);
    return CommandOutcome::Accepted();
}

} // namespace

CommandOutcome RenameCompanyCommand::Execute(Game& game) {
    return RenameOwnCompany(game.GetWorld(), *this, "a company", &Player::SetCompanyName);
}

CommandOutcome RenameManagerCommand::Execute(Game& game) {
    return RenameOwnCompany(game.GetWorld(), *this, "a manager", &Player::SetManagerName);
}
