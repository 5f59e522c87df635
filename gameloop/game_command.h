// Game commands: every change that a player or a computer company makes to
// the world. A command is posted as a game message (an 8-byte header and
// its payload), travels through the session, and is rebuilt by the factory
// and executed at the same point of the world loop on every machine.
#pragma once

#include "gameloop/command_outcome.h"
#include "gameloop/payload_io.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

class World;

class Game;
class Player;

// A game message: u32 kind (0 for commands), u8 player, u8 spare, u16 type
// id, then the payload; all little-endian, at most 32768 bytes in all.
inline constexpr uint32_t kMaxGameMessageSize = 32768;
inline constexpr uint32_t kGameMessageHeaderSize = 8;
inline constexpr uint32_t kMaxPayloadSize = kMaxGameMessageSize - kGameMessageHeaderSize;
inline constexpr uint32_t kMessageKindCommand = 0;

inline constexpr uint8_t kCompanySlotCount = 5;
// The neutral player's slot; a command made without a local player carries it.
inline constexpr uint8_t kNeutralPlayerSlot = 4;
inline constexpr uint16_t kLastCommandTypeId = 47;

class GameCommand {
public:
    // The issuing player is the local player (SetLocalPlayerSlot).
    GameCommand();
    virtual ~GameCommand() = default;

    // Applies the command to the world. A check that fails leaves the world
    // as it was and refuses the command with its reason; the game books the
    // cost into the outcome and hands it to the issuer.
    virtual CommandOutcome Execute(Game& game) = 0;
    // What executing the command in the game now would give, the refusal
    // with its reason or the acceptance with the cost it would book to the
    // issuer, without a change to the game. By default the command runs on
    // a scratch copy of the game (Game::TryCommand); a command that can
    // answer from the world as it stands does so instead.
    virtual CommandOutcome Query(const Game& game) const;
    // A copy of the command, fields and issuer alike.
    virtual std::unique_ptr<GameCommand> Clone() const = 0;
    // The payload's bytes; false when the command cannot be written.
    virtual bool WritePayload(std::vector<uint8_t>& out) const = 0;
    // Fills the fields from a received payload; false when the bytes do not
    // form this command's payload (the message is then dropped).
    virtual bool ReadPayload(const uint8_t* bytes, uint32_t size) = 0;
    virtual uint16_t GetTypeId() const = 0;
    virtual const char* Name() const = 0;
    // Sets the payload's fields in order from numbers; false when they are
    // too few, too many or out of a field's range.
    virtual bool SetFields(const std::vector<int64_t>& numbers) = 0;

    uint8_t GetPlayerId() const { return player_; }
    void SetPlayerId(uint8_t player) { player_ = player; }

protected:
    // Refuses the command because the part of the world that it changes
    // does not exist yet; changes nothing.
    CommandOutcome RefuseUnavailable(const char* what) const;
    // Carries the command out by the handler its layer installed, or
    // refuses it as unavailable when none is.
    template <typename Target, typename Command>
    CommandOutcome RunOrRefuse(CommandOutcome (*handler)(Target&, const Command&), Target& target,
                               const std::type_identity_t<Command>& command, const char* what) const {
        if (handler)
            return handler(target, command);
        return RefuseUnavailable(what);
    }

private:
    uint8_t player_;
};

// The slot of this machine's player in the current world, which new
// commands carry; the neutral slot when there is none. Each world keeps its
// own, so that two games in one process play different companies.
void SetLocalPlayerSlot(uint8_t slot);
void SetLocalPlayerSlot(World& world, uint8_t slot);
uint8_t LocalPlayerSlot();
uint8_t LocalPlayerSlot(const World& world);

// What a command that charges the price to the payer answers before it
// runs: refused when the payer cannot pay it, else accepted with what it
// would take from the money (nothing while the company's money is
// unlimited).
CommandOutcome AnswerCharge(const Player& payer, int64_t price);

// A command class's type id and copy, written once: the class derives
// from CommandIdentity<Itself, Id, Base> instead of from Base.
template <typename Derived, uint16_t Id, typename Base = GameCommand>
class CommandIdentity : public Base {
public:
    static constexpr uint16_t kTypeId = Id;
    using Base::Base;

    uint16_t GetTypeId() const override { return Id; }
    std::unique_ptr<GameCommand> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

// A command whose payload has a fixed size, transferred by the derived
// class's Fields (PayloadIo&).
template <typename Derived, uint16_t Id, uint32_t Size>
class FixedPayloadCommand : public CommandIdentity<Derived, Id> {
public:
    static constexpr uint32_t kPayloadSize = Size;

    bool WritePayload(std::vector<uint8_t>& out) const override {
        PayloadIo io(out);
        // Fields only reads the members while writing.
        const_cast<Derived&>(static_cast<const Derived&>(*this)).Fields(io);
        return out.size() == Size;
    }
    bool ReadPayload(const uint8_t* bytes, uint32_t size) override {
        if (size != Size)
            return false;
        Derived fresh;
        PayloadIo io(bytes, size);
        fresh.Fields(io);
        if (!io.Ok() || io.Position() != Size)
            return false;
        fresh.SetPlayerId(this->GetPlayerId());
        static_cast<Derived&>(*this) = fresh;
        return true;
    }
    bool SetFields(const std::vector<int64_t>& numbers) override {
        Derived fresh;
        PayloadIo io(numbers);
        fresh.Fields(io);
        if (!io.Ok() || io.Position() != numbers.size())
            return false;
        fresh.SetPlayerId(this->GetPlayerId());
        static_cast<Derived&>(*this) = fresh;
        return true;
    }
};

// Whether a player slot holds a company; the factory drops commands of
// slots that do not.
class PlayerSlots {
public:
    virtual ~PlayerSlots() = default;
    virtual bool IsOccupied(uint8_t slot) const = 0;
};

// A new command of the type with its fields at their defaults, or none for
// type ids that have no command (0, 12, 15 to 19, 48 and above).
std::unique_ptr<GameCommand> CreateGameCommand(uint16_t typeId);

// The command of a type id with its payload read, issued by player; none
// when the type has no command or the payload does not fit it.
std::unique_ptr<GameCommand> CreateGameCommand(uint16_t typeId, const uint8_t* payload, uint32_t size,
                                               uint8_t player);

// Writes the command's message (header and payload) into message; false
// when the payload cannot be written or the message would be too large.
bool EncodeGameMessage(const GameCommand& command, std::vector<uint8_t>& message);

// The type id of a command's class name, or 0.
uint16_t CommandTypeIdByName(std::string_view name);

// Rebuilds the command of a command message. None, with a log line, for a
// message that is too short or too long, of another kind, from a player
// slot that is out of range or empty, of an unknown type, or whose payload
// does not fit its type.
std::unique_ptr<GameCommand> CommandFromMessage(const uint8_t* message, uint32_t size,
                                                const PlayerSlots& players);
