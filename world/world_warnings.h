// Reports of damaged or unusable input that the world model repaired or
// refused (a bad save chunk, a broken name list): one line each in the debug
// log, handed to the captures alive on the thread (a loader that names the
// last one in its refusal, a tool, a test).
#pragma once

#include "files/log_capture.h"

#include <cstdint>

// The debug-log category of these lines.
inline constexpr uint32_t kLogCategoryWorld = 0x8;

void WorldWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct WorldWarningChannel;
using WorldWarningCapture = LogCapture<WorldWarningChannel>;
