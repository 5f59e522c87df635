/*
 * Hands out the undo stack of the construction under way.
 */
#include "ingame/player_construction_undo.h"

#include "ingame/in_game_screens_state.h"

ConstructionUndo& GetConstructionUndo() {
    return CurrentInGameScreensState().construction->undo;
}
