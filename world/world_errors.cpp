/*
 * Keeps the latest refusal text and a running count, both shared by the whole process.
 */
#include "world/world_errors.h"

#include "files/debug_log.h"

namespace {
std::string& LastError() {
    static std::string text;
    return text;
}
uint32_t errorCount = 0;
} // namespace

void ReportWorldError(std::string text) {
    GetDebugLog().Printf(1, "world: %s\n", text.c_str());
    LastError() = std::move(text);
    ++errorCount;
}

uint32_t WorldErrorCount() {
    return errorCount;
}

const std::string& LastWorldError() {
    return LastError();
}

// The count stays, so a loader's before-and-after comparison still holds.
void ClearWorldError() {
    LastError().clear();
}
