// The presentation's part of a shown game: its per-frame updates (timed
// effects, landscape extras, spray) after the ticks, and their lists
// emptied or started again when the world is reset, a new game starts or a
// game is loaded. The game builder runs these among the simulation's steps.
#pragma once

#include "world/tile_point.h"

#include <cstdint>

class World;

// Installs the presentation's hooks into the world (the current one) and
// starts its lists for a new or loaded game.
void StartPresentation(World& world);
void StartPresentation();
// After a loaded game's start: the music as the loaded interface state has it.
void ResumeLoadedMusic(World& world);
void ResumeLoadedMusic();
// After a loaded game's start, once the engine runs: the main view's zoom
// level and origin as the game was saved with; a file without a view of its
// own, or whose origin shows none of the map (a damaged file), opens at
// StartViewTile.
void RestoreLoadedView(World& world);
void RestoreLoadedView();
// Where the view of the world's game that never showed it opens: the
// centre of the town nearest the map's middle, else the middle.
TilePoint StartViewTile(World& world);
// The map was emptied: what was queued for the old one is void.
void ResetPresentation(World& world);
void ResetPresentation();
void UpdatePresentationEffects(World& world);
void UpdatePresentationEffects();
void UpdatePresentationGimmicks(World& world, uint32_t t);
void UpdatePresentationGimmicks(uint32_t t);
// The landscape extras' spawn tiles, from the map as it stands (a map just
// generated).
void RebuildPresentationTileLists();
void RebuildPresentationTileLists(World& world);
void UpdatePresentationSurf();
void UpdatePresentationSurf(World& world);
