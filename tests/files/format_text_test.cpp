/*
 * Checks that FormatTextV cuts its result to a given number of characters: a variadic wrapper
 * passes its arguments on as a va_list, and limits just around the text's 14 characters give the
 * expected cuts.
 */
#include "files/format_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Format(size_t longest, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(longest, format, args);
    va_end(args);
    return text;
}

TEST(FormatText, CutsTheTextToTheLongestItMayBe) {
    const struct {
        size_t longest;
        const char* expected;
    } cases[] = {
        {16, "tile 12 of 345"}, // shorter: whole
        {14, "tile 12 of 345"}, // exactly as long
        {13, "tile 12 of 34"},  // one longer: the last character goes
        {0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.longest, "%s %d of %u", "tile", 12, 345u), c.expected) << c.longest;
}

} // namespace
