#include "gameloop/route_commands.h"

#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "world/world_map.h"

CommandOutcome RefreshRouteCacheCommand::Execute(Game& game) {
    // The tile map keeps no cache of route records that removals could
    // leave stale: there is nothing to rebuild, only the build to close.
    if (game.Handlers().route.refreshRouteCache)
        return game.Handlers().route.refreshRouteCache(game.GetWorld(), *this);
    return CommandOutcome::Accepted();
}

CommandOutcome TrackRouteCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().route.trackRoute, game.GetWorld(), *this, "routes");
}

CommandOutcome TrackRouteCommand::Query(const Game& game) const {
    // Only building tells what a build charged at what it lays costs.
    if (mode == 0 && price == 0)
        return game.TryCommand(*this);
    return AnswerFromWorld(game, *this, game.Handlers().route.queryTrackRoute);
}

CommandOutcome RemoveRouteCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().route.removeRoute, game.GetWorld(), *this, "routes");
}

CommandOutcome RemoveRouteCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, game.Handlers().route.queryRemoveRoute);
}

CommandOutcome ComputerRouteCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().route.computerRoute, game.GetWorld(), *this, "routes");
}

CommandOutcome ComputerRouteCommand::Query(const Game& game) const {
    // A scratch game's execution knows nothing of a trial.
    if (trial && !game.Handlers().route.queryComputerRoute)
        return CommandOutcome::Refused("%s cannot be planned in this game", Name());
    if (!trial && (plannerOption & kFreeRoute) != 0)
        return game.TryCommand(*this);
    return AnswerFromWorld(game, *this, game.Handlers().route.queryComputerRoute);
}

CommandOutcome BuildSpecialTrackCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().route.specialTrack, game.GetWorld(), *this, "special tracks");
}

CommandOutcome BuildSpecialTrackCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, game.Handlers().route.querySpecialTrack);
}

CommandOutcome SignalCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().route.signal, game.GetWorld(), *this, "signals");
}

CommandOutcome SignalCommand::Query(const Game& game) const {
    return AnswerFromWorld(game, *this, game.Handlers().route.querySignal);
}

CommandOutcome RemoveSignalCommand::Execute(Game& game) {
    return RunOrRefuse(game.Handlers().route.removeSignal, game.GetWorld(), *this, "signals");
}

CommandOutcome PlaceSpriteCellsCommand::Execute(Game& game) {
    if (game.Handlers().route.spriteCells)
        return game.Handlers().route.spriteCells(game.GetWorld(), *this);
    // The cells of a decoration graphic, as construction took them away.
    if (x > 0xFFFF || y > 0xFFFF || !game.GetWorld().Map().PlaceDecoration(x, y, sprite, frame))
        return CommandOutcome::Refused("graphic %u frame %u does not fit at (%u, %u)", sprite, frame, x, y);
    return CommandOutcome::Accepted();
}
