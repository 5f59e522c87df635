/*
 * Hands each station command to the function pointer set for it in the game's station handlers:
 * Execute goes to the one that acts on the world, Query to its separate query counterpart.
 */
#include "gameloop/station_commands.h"

#include "gameloop/command_handlers.h"
#include "gameloop/game.h"

// The 25, 26 and 27 variants declare no Execute of their own, so they reach this same build
// handler.
CommandOutcome BuildStationCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().station.build, game.GetWorld(), *this, "stations");
}

CommandOutcome BuildStationCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, game.Handlers().station.queryBuild);
}

CommandOutcome DemolishStationCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().station.demolish, game.GetWorld(), *this, "stations");
}

CommandOutcome DemolishStationCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, game.Handlers().station.queryDemolish);
}

CommandOutcome BuildStationExtentionCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, game.Handlers().station.queryExtend);
}

CommandOutcome BuildStationExtentionCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().station.extend, game.GetWorld(), *this, "stations");
}
