/*
 * Copies text byte by byte, replacing chosen bytes with four visible characters; a newline comes
 * out as \x0A.
 */
#include "platform/escaped_text.h"

namespace plat {

std::string EscapedText(std::string_view text, EscapedBytes escaped) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // A signed char would make bytes from 0x80 up negative, and so below 0x20.
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool escape =
            c < 0x20 || c == 0x7F || (c >= 0x80 && escaped.beyondAscii) || (c == '\\' && escaped.backslash);
        if (escape) {
            out += "\\x";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace plat
