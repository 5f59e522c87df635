#include "gameloop/station_commands.h"

namespace {

StationCommandHandlers gHandlers;

} // namespace

void SetStationCommandHandlers(const StationCommandHandlers& handlers) {
    gHandlers = handlers;
}

CommandOutcome BuildStationCommand::Execute(Game&) {
    if (gHandlers.build)
        return gHandlers.build(*this);
    return RefuseUnavailable("stations");
}

CommandOutcome DemolishStationCommand::Execute(Game&) {
    if (gHandlers.demolish)
        return gHandlers.demolish(*this);
    return RefuseUnavailable("stations");
}

CommandOutcome BuildStationExtentionCommand::Execute(Game&) {
    if (gHandlers.extend)
        return gHandlers.extend(*this);
    return RefuseUnavailable("stations");
}
