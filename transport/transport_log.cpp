/*
 * Writes transport messages to the debug log; a count mismatch is also handed to RefuseStreamData
 * with the same text.
 */
#include "transport/transport_log.h"

#include "files/chunk_refusal.h"
#include "files/debug_log.h"

#include <cstdarg>
#include <cstdio>

std::string TransportWarningV(const char* format, va_list args) {
    // Longer messages are cut to 511 characters, both in the log and in the returned text.
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    GetDebugLog().Printf(kLogCategoryTransport, "Transport: %s\n", line);
    return line;
}

void TransportWarning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    TransportWarningV(format, args);
    va_end(args);
}

void ReportCountMismatch(const char* what, uint32_t id, const std::string& detail) {
    char head[64];
    std::snprintf(head, sizeof head, "%s 0x%X: ", what, id);
    GetDebugLog().Printf(1, "world: %s%s\n", head, detail.c_str());
    RefuseStreamData(head + detail);
}
