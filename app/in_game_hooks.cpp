/*
 * Holds the one shared set of hooks, created on first use.
 */
#include "app/in_game_hooks.h"

InGameHooks& ProgramInGameHooks() {
    static InGameHooks hooks;
    return hooks;
}
