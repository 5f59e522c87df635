#include "ingame/player_construction_undo.h"

#include "gameloop/game.h"
#include "ingame/in_game_windows.h"

namespace {

void PostToShownGame(const GameCommand& command) {
    if (Game* game = InGameGame())
        game->Post(command);
}

} // namespace

ConstructionUndo& GetConstructionUndo() {
    static ConstructionUndo stack(PostToShownGame);
    return stack;
}

void ResetConstructionUndo() {
    GetConstructionUndo() = ConstructionUndo(PostToShownGame);
}
