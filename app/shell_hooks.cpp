/*
 * Holds the process-wide set of shell hooks and a quit flag that stays raised until cleared.
 */
#include "app/shell_hooks.h"

ShellHooks& ProgramShellHooks() {
    static ShellHooks hooks;
    return hooks;
}

namespace {
bool quitRequested = false;
} // namespace

void RequestProgramQuit() {
    quitRequested = true;
}

bool ProgramQuitRequested() {
    return quitRequested;
}

void ClearProgramQuit() {
    quitRequested = false;
}
