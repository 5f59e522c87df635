#include "gameloop/station_upgrade_commands.h"

CommandOutcome StationUpgradeCommand::Execute(Game&) {
    return RefuseUnavailable("stations");
}

CommandOutcome StationRestyleCommand::Execute(Game&) {
    return RefuseUnavailable("stations");
}
