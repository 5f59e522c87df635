// A command's query against its execution: the same answer in every field
// the issuer hears.
#pragma once

#include "gameloop/command_outcome.h"

#include <gtest/gtest.h>

inline void ExpectSameAnswer(const CommandOutcome& queried, const CommandOutcome& executed) {
    EXPECT_EQ(queried.accepted, executed.accepted);
    EXPECT_EQ(queried.reason, executed.reason);
    EXPECT_EQ(queried.cost, executed.cost);
    EXPECT_EQ(queried.price, executed.price);
    EXPECT_EQ(queried.hasTile, executed.hasTile);
    EXPECT_EQ(queried.tileX, executed.tileX);
    EXPECT_EQ(queried.tileY, executed.tileY);
}
