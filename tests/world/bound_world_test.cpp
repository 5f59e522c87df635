// The world a thread binds: each thread its own, no world without a binding,
// and reaching the world on a thread that bound none stops the program with
// a message instead of handing out a shared one.
#include "world/world.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

World* BoundOnNewThread() {
    World* seen = reinterpret_cast<World*>(1);
    std::thread([&] { seen = BoundWorld(); }).join();
    return seen;
}

} // namespace

TEST(BoundWorld, EachThreadBindsItsOwn) {
    World world;
    WorldHold hold(world);
    EXPECT_EQ(&CurrentWorld(), &world);
    // A thread started by this one has bound nothing.
    EXPECT_EQ(BoundOnNewThread(), nullptr);
    {
        World inner;
        WorldScope scope(inner);
        EXPECT_EQ(&GetWorldMap(), &inner.Map());
    }
    EXPECT_EQ(&GetWorldMap(), &world.Map());
}

TEST(BoundWorldDeathTest, ReachingTheWorldWithoutOneStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { GetWorldMap().SetMapSize(4, 4); }).join(), "bound none");
}
