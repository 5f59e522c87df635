// Connects the schedules and the vehicles to a game: the vehicle class, the
// vehicle commands, the schedules' "sch" section, and the links of the
// world's signals, route planners and special tracks to the vehicles, which
// a reset and a load make anew.
#pragma once

class Game;
class World;

// Installs the vehicle class, the vehicle commands and the schedules'
// section for this game; they go with its world.
void InstallVehicles(Game& game);

// Links the world's signal blocks, route planners and special
// tracks to the vehicles on them.
void LinkVehiclesToWorld(World& world);
