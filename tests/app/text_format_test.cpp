/*
 * Checks FormatDatabaseText, which fills a printf-like text from a list of strings and integers; a
 * text whose conversions do not suit the values comes back without its percent signs, followed by
 * the values.
 */
#include "app/text_format.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFormat, FillsCheckedConversions) {
    struct Case {
        const char* text;
        std::string expected;
    };
    const std::string name = "Greta";
    // %s takes integers too, and values left over are dropped: three %s use 1 000, 3 and 4 of the
    // five.
    const Case cases[] = {
        {"%s: %d.%02d.%04d %s", "1 000: 3.04.1851 Greta"},
        {"%s %ld %lld %I64d %s", "1 000 3 4 1851 Greta"},
        {"%-6s|%4d|%u|%s", "1 000 |   3|4|1851"},
        {"100%% %s", "100% 1 000"},
        // Not usable as a format: the text and the values one after another.
        {"%x %s", "x s 1 000 3 4 1851 Greta"},
        {"%s %s %s", "1 000 3 4"},
        {"%d: a number meets a string", "d: a number meets a string 1 000 3 4 1851 Greta"},
        {"%n", "n 1 000 3 4 1851 Greta"},
        {"%999d", "999d 1 000 3 4 1851 Greta"},
        {"%s%s%s%s%s%s", "ssssss 1 000 3 4 1851 Greta"},
        {"trailing %", "trailing 1 000 3 4 1851 Greta"},
        {"no conversions", "no conversions"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            FormatDatabaseText(c.text, {std::string("1 000"), int64_t(3), int64_t(4), int64_t(1851), name}),
            c.expected)
            << c.text;
}

TEST(TextFormat, NumbersPadAfterTheirSign) {
    // The width of 5 counts the sign: a minus, two zeros, then 42.
    EXPECT_EQ(FormatDatabaseText("[%05d]", {int64_t(-42)}), "[-0042]");
    EXPECT_EQ(FormatDatabaseText("[%s]", {int64_t(-42)}), "[-42]");
}

} // namespace
