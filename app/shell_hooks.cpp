#include "app/shell_hooks.h"

ShellHooks& ProgramShellHooks() {
    static ShellHooks hooks;
    return hooks;
}
