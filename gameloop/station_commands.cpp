#include "gameloop/station_commands.h"

#include "gameloop/command_handlers.h"
#include "gameloop/game.h"

void BuildStationCommand::Execute(Game& game) {
    if (game.Handlers().station.build)
        game.Handlers().station.build(*this);
    else
        RefuseUnavailable("stations");
}

void DemolishStationCommand::Execute(Game& game) {
    if (game.Handlers().station.demolish)
        game.Handlers().station.demolish(*this);
    else
        RefuseUnavailable("stations");
}

void BuildStationExtentionCommand::Execute(Game& game) {
    if (game.Handlers().station.extend)
        game.Handlers().station.extend(*this);
    else
        RefuseUnavailable("stations");
}
