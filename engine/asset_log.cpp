/*
 * Formats one message and sends the same text to the debug log and to the captures.
 */
#include "engine/asset_log.h"

#include "files/debug_log.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>

void LogAssetProblem(const char* format, ...) {
    std::array<char, 512> text;
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters.
    int length = std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    if (length < 0)
        return;
    GetDebugLog().Printf(kLogCategoryAssets, "%s\n", text.data());
    AssetProblemCapture::Deliver(text.data());
}
