// What a station command charges, found by its check before it changes
// anything: the check serves both the command's run and its query.
#pragma once

#include "gameloop/game_command.h"
#include "transport/station_construction.h"
#include "world/player.h"

#include <cstdint>

class Station;
class World;

struct StationCharge {
    Station* station = nullptr;
    Player* player = nullptr;
    int64_t price = 0;
    // Where an enlarged station stands.
    int32_t x = 0, y = 0;
};

// A command's run: the check's refusal, or the refusal of a charge the
// company cannot pay; else the change is made with the charge filled, and
// the construction counts as changed.
template <class Command, CommandOutcome (*Check)(World&, const Command&, StationCharge&), class Change>
CommandOutcome RunStationCharge(World& world, const Command& command, Change change) {
    StationCharge charge;
    const CommandOutcome checked = Check(world, command, charge);
    if (!checked.accepted)
        return checked;
    if (!charge.player->CanAfford(charge.price))
        return CommandOutcome::CannotAfford(charge.price);
    change(charge);
    ConstructionChanged(world) = true;
    return checked;
}

// A command's query answered by its check: what the charge would take from
// the company's money, or the check's refusal; changes nothing. Where the
// check found the command acts goes with the answer, as with the run's,
// also with a refusal for want of money.
template <class Command, CommandOutcome (*Check)(World&, const Command&, StationCharge&)>
CommandOutcome QueryStationCharge(World& world, const Command& command) {
    StationCharge charge;
    const CommandOutcome checked = Check(world, command, charge);
    if (!checked.accepted)
        return checked;
    CommandOutcome answer = AnswerCharge(*charge.player, charge.price);
    answer.hasTile = checked.hasTile;
    answer.tileX = checked.tileX;
    answer.tileY = checked.tileY;
    return answer;
}
