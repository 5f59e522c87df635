/*
 * Runs EscapedText over a table of byte strings and compares the whole result, so a byte escaped
 * too often or too seldom fails its named case. Escaped bytes come out as a backslash, an x and
 * two upper-case hex digits.
 */
#include "platform/escaped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each kind of byte at the edges of its range, under each choice of what
// else is escaped.
TEST(EscapedText, EscapesTheBytesItIsAskedTo) {
    using plat::EscapedBytes;
    const EscapedBytes controlOnly{};
    const EscapedBytes beyondAscii{.beyondAscii = true};
    const EscapedBytes everything{.beyondAscii = true, .backslash = true};
    struct Case {
        const char* name;
        std::string text;
        EscapedBytes escaped;
        std::string shown;
    };
    // The explicit length of 3 keeps the leading zero byte, at which a plain literal would end.
    // With backslash set, the backslash itself becomes \x5C.
    const Case cases[] = {
        {"printable ASCII as it is", " az~", controlOnly, " az~"},
        {"the control bytes at each end", std::string("\0a\x1F", 3), controlOnly, "\\x00a\\x1F"},
        {"the delete byte", "a\x7F", controlOnly, "a\\x7F"},
        {"a terminal's escape sequence", "\x1B[2J", controlOnly, "\\x1B[2J"},
        {"UTF-8 kept", "caf\xC3\xA9", controlOnly, "caf\xC3\xA9"},
        {"UTF-8 escaped on request", "caf\xC3\xA9", beyondAscii, "caf\\xC3\\xA9"},
        {"the highest byte", "\xFF", beyondAscii, "\\xFF"},
        {"a backslash kept", "a\\x41", beyondAscii, "a\\x41"},
        {"a backslash escaped on request", "a\\x41", everything, "a\\x5Cx41"},
        {"control bytes under every choice", "\n\t", everything, "\\x0A\\x09"},
        {"nothing", "", everything, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::EscapedText(c.text, c.escaped), c.shown) << c.name;
}

} // namespace
