// The trail's ring: heads pushed in front wrap round its storage, and the
// plain list that the saved chunks read and write comes out head first.
#include "vehicles/trail_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TrailRing<int> RingOf(size_t size, const std::vector<int>& pushed) {
    TrailRing<int> ring;
    ring.assign(size, 0);
    for (int value : pushed)
        ring.PushFront(value);
    return ring;
}

// A ring of `size` zeros with the values pushed in turn, and what it
// holds from its head on.
struct RingCase {
    const char* what;
    size_t size;
    std::vector<int> pushed, expected;
};

TEST(TrailRingTest, PushedHeadsComeOutHeadFirst) {
    const RingCase cases[] = {
        {"nothing pushed", 3, {}, {0, 0, 0}},
        {"fewer than the size", 4, {1, 2}, {2, 1, 0, 0}},
        {"exactly the size", 3, {1, 2, 3}, {3, 2, 1}},
        {"wrapped more than once", 3, {1, 2, 3, 4, 5, 6, 7}, {7, 6, 5}},
        {"one entry keeps the last", 1, {1, 2}, {2}},
        {"an empty trail stays empty", 0, {1, 2}, {}},
    };
    for (const RingCase& c : cases) {
        TrailRing<int> ring = RingOf(c.size, c.pushed);
        EXPECT_EQ(ring.ToVector(), c.expected) << c.what;
        std::vector<int> indexed;
        for (size_t i = 0; i < ring.size(); ++i)
            indexed.push_back(ring[i]);
        EXPECT_EQ(indexed, c.expected) << c.what;
        // The saved list, and the ring after it, in the same order.
        EXPECT_EQ(ring.Linear(), c.expected) << c.what;
        EXPECT_EQ(ring.ToVector(), c.expected) << c.what;
    }
}

TEST(TrailRingTest, ALoadedListAndAResizeKeepTheHeadInFront) {
    TrailRing<int> ring = RingOf(4, {1, 2, 3, 4, 5, 6});
    // A list read into it replaces the ring as it stands.
    ring.Linear() = {9, 8, 7};
    ring.PushFront(10);
    EXPECT_EQ(ring.ToVector(), (std::vector<int>{10, 9, 8}));
    // Sizing keeps the head and the entries behind it in their order.
    ring.PushFront(11);
    ring.resize(5);
    EXPECT_EQ(ring.ToVector(), (std::vector<int>{11, 10, 9, 0, 0}));
    ring.resize(2);
    EXPECT_EQ(ring.ToVector(), (std::vector<int>{11, 10}));
}

TEST(TrailRingTest, WritesThroughIteratorsReachTheEntriesTheyName) {
    TrailRing<int> ring = RingOf(3, {1, 2, 3, 4});
    // Stored as 4 at the start's slot, then 3 and 2 wrapped round.
    *(ring.begin() + 2) = 20;
    std::fill(ring.begin(), ring.begin() + 1, 40);
    EXPECT_EQ(ring.ToVector(), (std::vector<int>{40, 3, 20}));
    EXPECT_EQ(ring.end() - ring.begin(), 3);
}

} // namespace
