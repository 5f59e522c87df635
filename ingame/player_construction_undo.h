// The construction dialogs' undo stack: one for the player, posting to the
// game the screens show.
#pragma once

#include "game/construction_undo.h"

// The stack of the construction under way in the shown game
// (CurrentInGameScreensState().construction): the construction dialogs, the station
// tools and the autosave share it.
ConstructionUndo& GetConstructionUndo();
