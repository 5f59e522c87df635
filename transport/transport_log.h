// Reports of damaged or unusable input that the transport network refused
// or repaired (a bad layout line, a damaged waypoint chunk): one line each in
// the debug log. A reader whose caller needs the reason gives it back.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// The debug-log category of these lines.
inline constexpr uint32_t kLogCategoryTransport = 0x10;

void TransportWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with the arguments as a va_list; gives back the line as logged.
std::string TransportWarningV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// A map object's list whose count does not match the records it holds:
// refuses the stream's data ("station 0x80002: ..."), and with it the
// saved game's object section as a whole.
void ReportCountMismatch(const char* what, uint32_t id, const std::string& detail);
