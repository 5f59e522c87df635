// Connects the schedules and the vehicles to a game: the vehicle class, the
// vehicle commands, the schedules' "sch" section, and the links of the
// world's signals, route planners and special tracks to the vehicles, which
// a reset and a load make anew.
#pragma once

class Game;

// Installs the vehicle class, the vehicle commands and the schedules'
// section for this game; they go with its world.
void InstallVehicles(Game& game);

// Links the current world's signal blocks, route planners and special
// tracks to the vehicles on them.
void LinkVehiclesToWorld();
