// Connects the towns and factories to the game: the factory class of the
// object manager, the world's and the static objects' town hooks, the map
// generator's hooks and the towns' section of a saved game.
#pragma once

#include <cstdint>

class World;

class Game;

// The mission goal "town connected": the local company's service flag of
// the town, or of every existing town for kAllTowns.
bool TownConnected(uint32_t town);
bool TownConnected(World& world, uint32_t town);

// Installs every hook into this game's world; they go with it.
void InstallTownsAndIndustry(Game& game);
