#include "gameloop/route_commands.h"

#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "world/world_map.h"

void GameCommand34::Execute(Game&) {
    // The tile map keeps no cache of route records that removals could
    // leave stale: there is nothing to rebuild.
}

void TrackRouteCommand::Execute(Game& game) {
    if (game.Handlers().route.trackRoute)
        game.Handlers().route.trackRoute(*this);
    else
        RefuseUnavailable("routes");
}

void BuildRouteCommand::Execute(Game& game) {
    if (game.Handlers().route.removeRoute)
        game.Handlers().route.removeRoute(*this);
    else
        RefuseUnavailable("routes");
}

void GameCommand31::Execute(Game& game) {
    if (game.Handlers().route.computerRoute)
        game.Handlers().route.computerRoute(*this);
    else
        RefuseUnavailable("routes");
}

void BuildSpecialTrackCommand::Execute(Game& game) {
    if (game.Handlers().route.specialTrack)
        game.Handlers().route.specialTrack(*this);
    else
        RefuseUnavailable("special tracks");
}

void SignalCommand::Execute(Game& game) {
    if (game.Handlers().route.signal)
        game.Handlers().route.signal(*this);
    else
        RefuseUnavailable("signals");
}

void RemoveSignalCommand::Execute(Game& game) {
    if (game.Handlers().route.removeSignal)
        game.Handlers().route.removeSignal(*this);
    else
        RefuseUnavailable("signals");
}

void GameCommand37::Execute(Game& game) {
    if (game.Handlers().route.spriteCells) {
        game.Handlers().route.spriteCells(*this);
        return;
    }
    // The cells of a decoration graphic, as construction took them away.
    if (x > 0xFFFF || y > 0xFFFF || !GetWorldMap().PlaceDecoration(x, y, sprite, frame))
        GameLog("GameCommand37: graphic %u frame %u does not fit at (%u, %u)", sprite, frame, x, y);
}
