// The construction dialogs' undo stack: one for the player, posting to the
// game the screens show.
#pragma once

#include "game/construction_undo.h"

// The dialogs' shared stack.
ConstructionUndo& GetConstructionUndo();
// Empties the dialogs' stack; it posts to the shown game again.
void ResetConstructionUndo();
