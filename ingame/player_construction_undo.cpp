#include "ingame/player_construction_undo.h"

#include "gameloop/game.h"
#include "ingame/in_game_windows.h"

namespace {

void PostToShownGame(const GameCommand& command) {
    if (Game* game = InGameGame())
        game->Post(command);
}

// The player's pending construction, kept by the in-game stack: the
// construction dialogs, the station tools and the autosave share it.
struct PlayerConstructionUndo {
    ConstructionUndo stack{PostToShownGame};
};

} // namespace

ConstructionUndo& GetConstructionUndo() {
    return ScreenStack::InGame().Kept<PlayerConstructionUndo>().stack;
}

void ResetConstructionUndo() {
    ScreenStack::InGame().Forget<PlayerConstructionUndo>();
}
