/*
 * Checks how a double amount becomes a 32-bit or a 64-bit integer, running one table of values
 * through both conversions and printing the value when they disagree.
 */
#include "world/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Amounts become integers truncated toward zero; what is not finite is 0
// and what lies beyond the range stops at its end.
TEST(Money, SaturatingConversionsStopAtTheEndsOfTheRange) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int32_t as32;
        int64_t as64;
    };
    // The rows sit around the ends of both ranges. 9223372036854775807.0 has no exact double and
    // becomes 2^63, one past INT64_MAX, so it has to be clamped; -9223372036854775808.0 is exact
    // and passes unchanged.
    const Case cases[] = {
        {2.9, 2, 2},
        {-2.9, -2, -2},
        {std::nan(""), 0, 0},
        {inf, 0, 0},
        {-inf, 0, 0},
        {2147483646.5, INT32_MAX - 1, 2147483646},
        {2147483647.0, INT32_MAX, 2147483647},
        {2147483648.0, INT32_MAX, 2147483648},
        {-2147483647.5, INT32_MIN + 1, -2147483647},
        {-2147483648.0, INT32_MIN, -2147483648},
        {-3e9, INT32_MIN, -3000000000},
        {9223372036854775807.0, INT32_MAX, INT64_MAX},
        {-9223372036854775808.0, INT32_MIN, INT64_MIN},
        {1e300, INT32_MAX, INT64_MAX},
        {-1e300, INT32_MIN, INT64_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaturateToInt32(c.value), c.as32) << c.value;
        EXPECT_EQ(SaturateToInt64(c.value), c.as64) << c.value;
    }
}

} // namespace
