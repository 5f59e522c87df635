// A world's hook tables: each world holds its own, a world filled by a load
// takes over copies of the running world's, and a failed load's swap back
// returns the running world's own.
#include "world/world.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct AnswerHooks {
    std::function<int()> answer;
};
struct ValueHooks {
    int value = 0;
};

TEST(WorldHookTables, EachWorldHoldsItsOwn) {
    World a, b;
    a.HookTable<AnswerHooks>().answer = [] { return 1; };
    b.HookTable<AnswerHooks>().answer = [] { return 2; };
    b.HookTable<ValueHooks>().value = 7;
    EXPECT_EQ(a.HookTable<AnswerHooks>().answer(), 1);
    EXPECT_EQ(b.HookTable<AnswerHooks>().answer(), 2);
    EXPECT_EQ(a.HookTable<ValueHooks>().value, 0);
    EXPECT_EQ(b.HookTable<ValueHooks>().value, 7);
}

TEST(WorldHookTables, ALoadsWorldTakesThemOverAndAFailedLoadGivesThemBack) {
    // As a load does: the running world's contents wait aside while the
    // game's world, emptied, is filled.
    World game, aside;
    game.HookTable<ValueHooks>().value = 5;
    aside.SwapContents(game);
    game.InheritUnsaved(aside);
    EXPECT_EQ(game.HookTable<ValueHooks>().value, 5);
    // A copy: what the load changes stays with it.
    game.HookTable<ValueHooks>().value = 6;
    EXPECT_EQ(aside.HookTable<ValueHooks>().value, 5);
    // The load failed: the running contents come back.
    game.SwapContents(aside);
    EXPECT_EQ(game.HookTable<ValueHooks>().value, 5);
}

} // namespace
