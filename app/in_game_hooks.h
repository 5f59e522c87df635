// What the game screen asks of the in-game screens that sit above the shell
// (the control bar, the panel and the "Idle" map screen): the program
// installs them, so that the shell never includes the screens' headers.
#pragma once

#include <functional>

class Game;

struct InGameHooks {
    // The game screen was entered: open the control bar and the panel and
    // push the map screen on the in-game stack.
    std::function<void(Game&)> enter;
    // One frame of the in-game screens after the world update: the in-game
    // stack, the minimap and the control bar.
    std::function<void(Game&)> step;
    // The game screen is left: clear the in-game stack and close the control
    // bar and the panel.
    std::function<void(Game&)> leave;
    // The player closes the program from the game (the window's close or
    // the control bar's exit): keep the game as the last game; false when it
    // cannot be kept, and the player stays in it.
    std::function<bool(Game&)> keepForExit;
};

// The program's hooks, empty until the program installs them.
InGameHooks& ProgramInGameHooks();
