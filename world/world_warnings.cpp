#include "world/world_warnings.h"

#include "files/debug_log.h"

#include <cstdarg>
#include <cstdio>

void WorldWarning(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    GetDebugLog().Printf(kLogCategoryWorld, "World: %s\n", line);
    WorldWarningCapture::Deliver(line);
}
