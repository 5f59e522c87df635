#include "transport/transport_log.h"

#include "files/chunk_refusal.h"
#include "files/debug_log.h"

#include <cstdarg>
#include <cstdio>

void TransportWarning(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    GetDebugLog().Printf(kLogCategoryTransport, "Transport: %s\n", line);
}

void ReportCountMismatch(const char* what, uint32_t id, const std::string& detail) {
    char head[64];
    std::snprintf(head, sizeof head, "%s 0x%X: ", what, id);
    GetDebugLog().Printf(1, "world: %s%s\n", head, detail.c_str());
    RefuseStreamData(head + detail);
}
