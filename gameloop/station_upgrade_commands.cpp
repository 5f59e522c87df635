#include "gameloop/station_upgrade_commands.h"

#include "gameloop/command_handlers.h"
#include "gameloop/game.h"

CommandOutcome StationUpgradeCommand::Execute(Game& game) {
    if (game.Handlers().station.upgrade)
        return game.Handlers().station.upgrade(game.GetWorld(), *this);
    return RefuseUnavailable("stations");
}

CommandOutcome StationUpgradeCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, game.Handlers().station.queryUpgrade);
}

CommandOutcome StationRestyleCommand::Execute(Game& game) {
    if (game.Handlers().station.restyle)
        return game.Handlers().station.restyle(game.GetWorld(), *this);
    return RefuseUnavailable("stations");
}

CommandOutcome StationRestyleCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, game.Handlers().station.queryRestyle);
}
