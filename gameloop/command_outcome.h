// What an executed command did, for the one who issued it: accepted, or
// refused with a short reason, and the money it booked to the issuer.
// Every machine executes a command alike; the outcome changes nothing in
// the world and only the issuing machine hears it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class GameCommand;

struct CommandOutcome {
    bool accepted = true;
    // Why the command was refused; empty when it was accepted.
    std::string reason;
    // What the command booked to the issuer's money: spent is positive, an
    // income negative. The game fills it in after the execution.
    int64_t cost = 0;
    // What the issuer could not pay, when the command was refused for that.
    int64_t price = 0;
    // Where the command acted, for a command whose own fields no longer
    // lead there once it has run (a demolished station's origin).
    bool hasTile = false;
    int32_t tileX = 0, tileY = 0;

    static CommandOutcome Accepted() { return {}; }
    // Accepted, having acted at the tile (x, y).
    static CommandOutcome AcceptedAt(int32_t x, int32_t y) {
        CommandOutcome outcome;
        outcome.hasTile = true;
        outcome.tileX = x;
        outcome.tileY = y;
        return outcome;
    }
    // Refused, with the reason formatted as printf does.
    static CommandOutcome Refused(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Refused because the issuer cannot pay the amount.
    static CommandOutcome CannotAfford(int64_t amount);
};

// Hears the outcome of an executed command.
using CommandOutcomeListener = std::function<void(const GameCommand& command, const CommandOutcome& outcome)>;

// Whose commands a listener hears: the local player's only, or those of
// every company slot (a command script issues for all of them).
enum class OutcomeScope { LocalPlayer, EverySlot };
