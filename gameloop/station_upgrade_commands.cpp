/*
 * Passes upgrade and restyle commands to the station handlers, where the pointer for running a
 * command and the one for answering its query are separate, so a new command needs both set.
 */
#include "gameloop/station_upgrade_commands.h"

#include "gameloop/command_handlers.h"
#include "gameloop/game.h"

CommandOutcome StationUpgradeCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().station.upgrade, game.GetWorld(), *this, "stations");
}

CommandOutcome StationUpgradeCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, game.Handlers().station.queryUpgrade);
}

CommandOutcome StationRestyleCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().station.restyle, game.GetWorld(), *this, "stations");
}

CommandOutcome StationRestyleCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, game.Handlers().station.queryRestyle);
}
