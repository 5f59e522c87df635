#include "gameloop/route_commands.h"

#include "world/world_map.h"

namespace {

RouteCommandHandlers gHandlers;

} // namespace

void SetRouteCommandHandlers(const RouteCommandHandlers& handlers) {
    gHandlers = handlers;
}

RouteCommandHandlers& GetRouteCommandHandlers() {
    return gHandlers;
}

CommandOutcome GameCommand34::Execute(Game&) {
    // The tile map keeps no cache of route records that removals could
    // leave stale: there is nothing to rebuild.
    return CommandOutcome::Accepted();
}

CommandOutcome TrackRouteCommand::Execute(Game&) {
    if (gHandlers.trackRoute)
        return gHandlers.trackRoute(*this);
    return RefuseUnavailable("routes");
}

CommandOutcome BuildRouteCommand::Execute(Game&) {
    if (gHandlers.removeRoute)
        return gHandlers.removeRoute(*this);
    return RefuseUnavailable("routes");
}

CommandOutcome GameCommand31::Execute(Game&) {
    if (gHandlers.computerRoute)
        return gHandlers.computerRoute(*this);
    return RefuseUnavailable("routes");
}

CommandOutcome BuildSpecialTrackCommand::Execute(Game&) {
    if (gHandlers.specialTrack)
        return gHandlers.specialTrack(*this);
    return RefuseUnavailable("special tracks");
}

CommandOutcome SignalCommand::Execute(Game&) {
    if (gHandlers.signal)
        return gHandlers.signal(*this);
    return RefuseUnavailable("signals");
}

CommandOutcome RemoveSignalCommand::Execute(Game&) {
    if (gHandlers.removeSignal)
        return gHandlers.removeSignal(*this);
    return RefuseUnavailable("signals");
}

CommandOutcome GameCommand37::Execute(Game&) {
    if (gHandlers.spriteCells)
        return gHandlers.spriteCells(*this);
    // The cells of a decoration graphic, as construction took them away.
    if (x > 0xFFFF || y > 0xFFFF || !GetWorldMap().PlaceDecoration(x, y, sprite, frame))
        return CommandOutcome::Refused("graphic %u frame %u does not fit at (%u, %u)", sprite, frame, x, y);
    return CommandOutcome::Accepted();
}
