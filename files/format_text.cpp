/*
 * Formats into a string with one spare character for the NUL that vsnprintf appends.
 */
#include "files/format_text.h"

#include <algorithm>
#include <cstdio>

std::string FormatTextV(size_t longest, const char* format, va_list args) {
    std::string text(longest + 1, '\0');
    const int length = std::vsnprintf(text.data(), text.size(), format, args);
    // vsnprintf returns the uncut length: 300 with a limit of 255 becomes 255.
    text.resize(length < 0 ? 0 : std::min(size_t(length), longest));
    return text;
}
