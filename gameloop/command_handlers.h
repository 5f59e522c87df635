// The handlers that carry out a game's commands, one table per game: the
// layers that own what the commands change install them when the game is
// assembled; a command whose handler is unset is refused as unavailable.
#pragma once

#include "gameloop/rename_commands.h"
#include "gameloop/route_commands.h"
#include "gameloop/station_commands.h"
#include "gameloop/vehicle_commands.h"
#include "world/game_settings.h"

class Game;

struct CommandHandlers {
    RouteCommandHandlers route;
    StationCommandHandlers station;
    VehicleCommandHandlers vehicle;
    RenameCommandHandlers rename;
    // Whether a company may buy another, and at what price; the company
    // window installs it. Without it every purchase is refused.
    CompanyPurchaseTest companyPurchase = nullptr;
    // What follows a change of the game's rules in the layers that keep
    // their effects (the rail stations' cells under the difficulty
    // switch); before holds the rules as they were.
    void (*rulesChanged)(Game& game, const UiState& before) = nullptr;
};
