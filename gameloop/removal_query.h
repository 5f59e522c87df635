// A removal's query answered from its checks, which find what it removes
// and what removing it costs; the answer books that cost to the issuer.
#pragma once

#include "gameloop/command_outcome.h"
#include "world/player.h"
#include "world/world.h"

#include <cstdint>

template <typename Command, typename Removed,
          CommandOutcome (*Check)(World&, const Command&, Removed*&, int64_t&)>
CommandOutcome QueryRemoval(World& world, const Command& command) {
    Removed* removed = nullptr;
    int64_t cost = 0;
    CommandOutcome outcome = Check(world, command, removed, cost);
    if (outcome.accepted)
        outcome.cost = GetPlayer(world, command.GetPlayerId())->WouldBeCharged(cost);
    return outcome;
}
