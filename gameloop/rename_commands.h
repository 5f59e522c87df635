// Commands that give a station, a town, a company or its manager a new name. A name is
// part of the saved world, so in a network game it changes on every machine
// in the same tick, as any other change of the world does.
#pragma once

#include "gameloop/game_command.h"

class World;

#include <string>
#include <utility>

// The longest name that a station or a town keeps, in bytes (the saved
// field holds a terminator after it).
inline constexpr uint32_t kMaxNameBytes = 63;

// Why the bytes cannot be a name (too long, or holding a control byte or a
// NUL, which the name field cannot keep or the lists cannot show), or none
// when they can.
const char* NameFault(const std::string& name);

// A target's id (u32), then the new name's bytes, at most kMaxNameBytes,
// without a terminator.
class RenameCommand : public GameCommand {
public:
    RenameCommand() = default;
    RenameCommand(uint32_t aTarget, std::string aName) : target(aTarget), name(std::move(aName)) {}

    bool WritePayload(std::vector<uint8_t>& out) const override;
    // False for a payload without the target or with a name longer than a
    // name may be.
    bool ReadPayload(const uint8_t* bytes, uint32_t size) override;
    // The target, then the name's bytes.
    bool SetFields(const std::vector<int64_t>& numbers) override;

    uint32_t target = 0;
    std::string name;

protected:
    // The name's fault as the command's refusal.
    CommandOutcome RefuseName() const;
};

// Renames a station (target: its object id); a company renames its own
// stations and the neutral ones.
class RenameStationCommand final : public CommandIdentity<RenameStationCommand, 11, RenameCommand> {
public:
    using CommandIdentity::CommandIdentity;

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "RenameStationCommand"; }
};

// Renames a town (target: its number, 1 to 100); towns belong to nobody,
// so every company may.
class RenameTownCommand final : public CommandIdentity<RenameTownCommand, 13, RenameCommand> {
public:
    using CommandIdentity::CommandIdentity;

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "RenameTownCommand"; }
};

// Renames a company (target: its slot); only the company itself may, and
// a company keeps a name, so an empty one is refused.
class RenameCompanyCommand final : public CommandIdentity<RenameCompanyCommand, 14, RenameCommand> {
public:
    using CommandIdentity::CommandIdentity;

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "RenameCompanyCommand"; }
};

// Gives a company's manager a new name (target: the company's slot), with
// the same rules as the company's own name.
class RenameManagerCommand final : public CommandIdentity<RenameManagerCommand, 9, RenameCommand> {
public:
    using CommandIdentity::CommandIdentity;

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "RenameManagerCommand"; }
};

// The layers that keep stations and towns carry the renames out; until
// they install their handlers the commands are refused. The name has been
// checked when they are called.
struct RenameCommandHandlers {
    CommandOutcome (*station)(World& world, const RenameStationCommand& command) = nullptr;
    CommandOutcome (*town)(World& world, const RenameTownCommand& command) = nullptr;
};
