// printf-style text of a bounded length, for the logs and refusals that
// take a format and its arguments.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// The text that format makes of args, cut to at most `longest` characters;
// empty when the format cannot be applied.
std::string FormatTextV(size_t longest, const char* format, va_list args);
