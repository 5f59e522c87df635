// Text from files, options and scripts as a terminal or a message may show
// it: the bytes that could move the cursor or garble the line written as
// \xNN.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Which bytes beyond the control bytes (below 0x20, and 0x7F) are escaped.
struct EscapedBytes {
    // Bytes 0x80 and up, where the text need not be UTF-8; kept otherwise,
    // so that a name in another script reads as itself.
    bool beyondAscii = false;
    // The backslash, so that an escape in the text cannot pass for one made
    // here.
    bool backslash = false;
};

// The text with every byte of the kinds `escaped` names as \xNN (two
// upper-case hex digits), the rest as it is.
std::string EscapedText(std::string_view text, EscapedBytes escaped = {});

} // namespace plat
