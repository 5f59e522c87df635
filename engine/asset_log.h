// One channel for the asset readers (pictures, fonts, graphic sets): a bad
// file gives one line in the debug log. A reader whose caller needs the
// reason gives it back; a capture shows the lines to a tool or a test.
#pragma once

#include "files/log_capture.h"

#include <cstdint>

// The debug log's category of the asset readers.
inline constexpr uint32_t kLogCategoryAssets = 0x0200;

// Writes "<text>\n" to the debug log under the assets category, and hands
// the text to the captures alive on this thread.
void LogAssetProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct AssetProblemChannel;
using AssetProblemCapture = LogCapture<AssetProblemChannel>;
