/*
 * Checks IntegerSquareRoot against known roots around perfect squares and at both ends of the
 * 64-bit range.
 */
#include "economy/integer_root.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(IntegerRoot, GivesTheLargestRootNotAboveTheValue) {
    struct Case {
        uint64_t value;
        uint64_t root;
    };
    // UINT64_MAX converted to double rounds up to 2^64, whose root, 4294967296, would be one too
    // high.
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {3, 1},
        {4, 2},
        {15, 3},
        {16, 4},
        {uint64_t(65535) * 65535 - 1, 65534},
        {uint64_t(1) << 32, uint64_t(1) << 16},
        {(uint64_t(1) << 62) + 5, uint64_t(1) << 31},
        {UINT64_MAX, 4294967295u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntegerSquareRoot(c.value), c.root) << c.value;
}

} // namespace
