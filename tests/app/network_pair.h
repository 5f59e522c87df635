// A network game of two in one process: the host's world shared with one
// joined client, as a network game starts.
#pragma once

#include "app/network_game.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"

#include <string>

// The host shares its world and the client, started, receives it; false
// with the reason when either fails.
inline bool ShareWithOneClient(Game& host, NetCarrier& hostCarrier, Game& client, NetCarrier& clientCarrier,
                               std::string& error) {
    NetworkStart start;
    start.host = true;
    start.players = 2;
    start.waitMs = 1000;
    if (!ShareNetworkWorld(host, hostCarrier, start, error))
        return false;
    {
        WorldScope scope(client.GetWorld());
        StartGame(client, 0);
    }
    return ReceiveNetworkWorld(client, clientCarrier, error);
}
