// Hooks the map view into the game: its saved-game sections ("WoP", the
// interface state "gsta" and the minimap's "mmap", which loads skip) and
// the database columns whose changes the view's colour tables follow, and
// the special track pieces' pictures by which pieces are found.
#pragma once

class Game;
class World;

void InstallViewSections(Game& game);
void UninstallViewSections(Game& game);

// The sections' routines on the current chunk stream, for the game's world,
// as the game calls them.
bool SerializeMapViewSection(World& world);
bool SerializeInterfaceSection(World& world);
bool SerializeMiniMapSection(World& world);
