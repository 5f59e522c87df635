/*
 * Formats a warning once, logs it with a prefix and newline, then delivers the bare text to the
 * captures.
 */
#include "world/world_warnings.h"

#include "files/debug_log.h"
#include "files/format_text.h"

#include <cstdarg>
#include <string>

void WorldWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = FormatTextV(511, format, args);
    va_end(args);
    GetDebugLog().Printf(kLogCategoryWorld, "World: %s\n", line.c_str());
    WorldWarningCapture::Deliver(line);
}
