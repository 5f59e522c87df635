#include "engine/depth_sort.h"
#include "engine/draw_item.h"
#include "engine/draw_layers.h"
#include "engine/draw_order_rules.h"
#include "engine/screen.h"
#include "engine/state_blocks.h"
#include "tests/engine/depth_sort_reference.h"
#include "tests/engine/null_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>
#include <vector>

namespace {

DrawItem Item(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t flags = 0, uint32_t key = 0,
              int32_t top = 0) {
    DrawItem d;
    d.x1 = x1, d.y1 = y1, d.x2 = x2, d.y2 = y2;
    d.flags = flags;
    d.orderKey = key;
    d.dest.top = top;
    return d;
}

// The key the sort takes for a sprite queued with this map footprint, and
// the footprint to queue for a key of the sort's own frame (y mirrored).
SortKey SortSpace(const EngineRect& sort, uint32_t flags, uint32_t key, int32_t top) {
    return Engine::SortKeyOf(Item(sort.left, sort.top, sort.right, sort.bottom, uint16_t(flags), key, top));
}
EngineRect MapFootprint(const EngineRect& k) {
    constexpr int32_t kMirror = kSortMin + kSortMax;
    return {k.left, kMirror - k.bottom, k.right, kMirror - k.top};
}
EngineRect MapFootprintOf(const SortKey& k) {
    return MapFootprint({k.x1, k.y1, k.x2, k.y2});
}

// The rules themselves, on keys of the sort's own frame.
TEST(SortKeyLess, RulesOnChosenPairs) {
    const auto key = [](const DrawItem& d) {
        return SortKey{d.x1, d.y1, d.x2, d.y2, d.flags, d.orderKey, d.dest.top};
    };
    const struct {
        const char* name;
        DrawItem a, b;
        bool less;
    } cases[] = {
        // Rule 1: b starts where a ends in y.
        {"b's right edge off a's left edge", Item(2, 0, 4, 2), Item(0, 2, 1, 4), false},
        {"same left edge, a wider", Item(2, 0, 3, 2), Item(2, 2, 2, 4, 1), false},
        {"b with width, no 0x02: b without 0x01", Item(2, 0, 2, 2, 4), Item(0, 2, 2, 4, 0), true},
        {"b without width, b has 0x01", Item(2, 0, 3, 2, 0), Item(1, 2, 2, 4, 1), false},
        // Rule 2: a starts where b ends in y.
        {"flat pair, a further right", Item(0, 0, 4, 0), Item(0, 0, 2, 0), true},
        {"flat pair, a further left", Item(0, 0, 2, 0), Item(0, 0, 4, 0), false},
        {"a.x2 off b.x1 puts a first", Item(0, 2, 1, 4), Item(3, 0, 5, 2), true},
        {"a without width, a has 0x01", Item(3, 2, 3, 4, 1), Item(3, 0, 4, 2, 0), true},
        // Rules 3 and 4: touching along x.
        {"a's left on b's right, widths", Item(2, 0, 3, 1), Item(0, 3, 2, 4), true},
        {"a's left on b's right, no widths, equal depth", Item(2, 0, 2, 1), Item(2, 3, 2, 5), false},
        {"b's left on a's right, widths", Item(0, 0, 2, 1), Item(2, 2, 3, 3), false},
        // Rules 5 to 7.
        {"order key: higher key first", Item(0, 0, 1, 1, 0, 5), Item(10, 10, 11, 11, 0, 3), true},
        {"same diagonal sum, lower top first", Item(0, 0, 1, 1, 0, 0, 20), Item(10, 10, 1, 1, 0, 0, 10),
         true},
        {"larger x2 + y2 first", Item(5, 5, 6, 6), Item(10, 11, 1, 1), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Engine::SortKeyLess(key(c.a), key(c.b)), c.less) << c.name;
}

// A comparison that is not a strict weak order: the sort must still end,
// keep every index once and give the same answer every time.
TEST(SortDrawOrder, SafeWithAnyComparison) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> coord(0, 6);
    std::uniform_int_distribution<int32_t> flag(0, 0x3F);
    for (size_t n : {0u, 1u, 7u, 8u, 9u, 33u, 288u}) {
        std::vector<DrawItem> items;
        for (size_t i = 0; i < n; ++i) {
            int32_t x1 = coord(rng), y1 = coord(rng);
            items.push_back(Item(x1, y1, x1 + coord(rng) % 3, y1 + coord(rng) % 3, uint16_t(flag(rng))));
        }
        std::vector<uint32_t> first(n), second(n);
        std::iota(first.begin(), first.end(), 0u);
        std::iota(second.begin(), second.end(), 0u);
        Engine::SortDrawOrder(first.data(), n, items.data());
        Engine::SortDrawOrder(second.data(), n, items.data());
        EXPECT_EQ(first, second) << n;
        std::vector<uint32_t> sorted = first;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(sorted[i], i) << n;
    }
}

TEST(CheckDrawRect, RangeCoversTheLargestMaps) {
    EXPECT_TRUE(Engine::CheckDrawRect({-8, -8, 8200, 8200}));
    EXPECT_TRUE(Engine::CheckDrawRect({8188, 8188, 8192, 8192})); // the far corner of a 2048-tile map
    EXPECT_FALSE(Engine::CheckDrawRect({-9, 0, 0, 0}));
    EXPECT_FALSE(Engine::CheckDrawRect({0, 0, 8201, 0}));
    EXPECT_FALSE(Engine::CheckDrawRect({4, 0, 3, 0}));
    EXPECT_FALSE(Engine::CheckDrawRect({0, 4, 0, 3}));
}

class DepthSortTest : public NullEngineTest {};

TEST_F(DepthSortTest, ManyOverlappingSpritesEachOnceAndSameOrderEveryRun) {
    TextureHandle tex = MakeTexture(8, 8);
    auto fill = [&](uint32_t seed) {
        Engine::ResetLayer(0);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int32_t> pos(0, 8188), size(0, 12), screen(-50, 1100), flags(0, 0x3F);
        for (uint32_t i = 0; i < 20000; ++i) {
            int32_t x = pos(rng), y = pos(rng);
            EngineRect sort{x, y, std::min(x + size(rng), 8200), std::min(y + size(rng), 8200)};
            int32_t sx = screen(rng), sy = screen(rng);
            ASSERT_TRUE(Engine::QueueSprite(0, tex, {sx, sy, sx + 64, sy + 40}, sort, i + 1, 1, 0, i % 3,
                                            uint16_t(flags(rng))));
        }
    };
    fill(11);
    ASSERT_TRUE(Engine::SortLayer(0));
    std::vector<uint32_t> first = Engine::Layer(0)->order;
    // Every visible item once, none lost.
    const DrawLayer& l = *Engine::Layer(0);
    size_t visible = 0;
    for (const DrawItem& d : l.items)
        visible += d.dest.right > 0 && d.dest.bottom > 0 && d.dest.left < 1024 && d.dest.top < 768;
    std::vector<uint32_t> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(first.size(), visible);
    fill(11);
    ASSERT_TRUE(Engine::SortLayer(0));
    EXPECT_EQ(Engine::Layer(0)->order, first);
}

// Random scenes of every shape the map produces: footprints far apart (a
// cheap order), crowded ones that touch along edges and corners, tiles on
// a grid, flat and zero-width ones, all flag combinations, shared order
// keys and screen tops, some sprites off the screen. The layer's order must
// be exactly the plain reference's.
TEST_F(DepthSortTest, SameOrderAsThePlainReference) {
    TextureHandle tex = MakeTexture(8, 8);
    struct Shape {
        const char* name;
        int32_t lo, hi;     // corner range
        int32_t maxSize;    // footprint extent
        int32_t grid;       // corners and extents on multiples of this
        int32_t keys, tops; // distinct order keys (0: any) and screen tops
    };
    const Shape shapes[] = {
        {"sparse, whole range", kSortMin, kSortMax - 12, 12, 1, 1, 1100},
        {"sparse, keys and tops shared", 0, 8188, 12, 1, 3, 4},
        {"crowded", 0, 40, 6, 1, 3, 6},
        {"tiles on a grid", 0, 200, 8, 4, 2, 50},
        {"one spot", 100, 103, 3, 1, 2, 2},
        {"long footprints", 0, 2000, 300, 1, 1, 1100},
        {"order keys of any size", 0, 8188, 12, 1, 0, 50},
    };
    std::mt19937 rng(2024);
    for (const Shape& shape : shapes) {
        for (int scene = 0; scene < 40; ++scene) {
            const uint32_t count = scene == 0   ? 0
                                   : scene == 1 ? 1
                                   : scene == 2 ? 6000
                                                : uint32_t(rng() % 2001);
            Engine::ResetLayer(0);
            std::uniform_int_distribution<int32_t> pos(shape.lo / shape.grid, shape.hi / shape.grid),
                size(0, shape.maxSize / shape.grid), screen(-80, 1100), flags(0, 0x3F);
            std::vector<SortKey> kept;
            for (uint32_t i = 0; i < count; ++i) {
                int32_t x = pos(rng) * shape.grid, y = pos(rng) * shape.grid;
                EngineRect sort{x, y, std::min(x + size(rng) * shape.grid, kSortMax),
                                std::min(y + size(rng) * shape.grid, kSortMax)};
                int32_t sx = screen(rng), sy = int32_t(rng() % uint32_t(shape.tops)) * 7 - 40;
                uint32_t key = shape.keys == 0 ? uint32_t(rng()) : rng() % uint32_t(shape.keys);
                uint16_t f = uint16_t(flags(rng));
                EngineRect dest{sx, sy, sx + 64, sy + 40};
                ASSERT_TRUE(Engine::QueueSprite(0, tex, dest, sort, i + 1, 1, 0, key, f));
                if (dest.right > 0 && dest.bottom > 0 && dest.left < 1024 && dest.top < 768)
                    kept.push_back(SortSpace(sort, f, key, dest.top));
            }
            ASSERT_TRUE(Engine::SortLayer(0));
            std::vector<uint32_t> expected = DepthSortReference::Order(kept);
            std::vector<uint32_t> got;
            const DrawLayer& l = *Engine::Layer(0);
            // The reference numbers the kept sprites; map the layer's item
            // indices to the same numbers (param1 is the queue number + 1).
            std::vector<int32_t> keptNumber(count, -1);
            for (uint32_t i = 0, k = 0; i < count; ++i) {
                const EngineRect& d = l.items[i].dest;
                if (d.right > 0 && d.bottom > 0 && d.left < 1024 && d.top < 768)
                    keptNumber[i] = int32_t(k++);
            }
            for (uint32_t i : l.order) {
                ASSERT_LT(i, count);
                ASSERT_GE(keptNumber[i], 0) << shape.name << ": an off-screen sprite is drawn";
                got.push_back(uint32_t(keptNumber[i]));
            }
            ASSERT_EQ(got, expected) << shape.name << ", scene " << scene << ", " << count << " sprites";
        }
    }
}

// A layer that sorts what is out of sight too: whatever the clip, the
// sprites in sight come in the reference's order of all of them, so a
// scrolled view never swaps two neighbours because a third came or went.
TEST_F(DepthSortTest, LayerSortingHiddenSpritesKeepsTheOrderInSightWhateverTheClip) {
    TextureHandle tex = MakeTexture(8, 8);
    const EngineRect clips[] = {
        {0, 0, 1024, 768}, {8, 8, 1024, 768}, {0, 0, 1016, 760}, {300, 200, 700, 500}, {16, 100, 600, 768},
    };
    std::mt19937 rng(45);
    for (int scene = 0; scene < 20; ++scene) {
        std::uniform_int_distribution<int32_t> pos(0, 10), size(0, 2), screen(-100, 1100), flags(0, 0x3F);
        std::vector<SortKey> all;
        std::vector<EngineRect> dests;
        const uint32_t count = 50 + rng() % 400;
        Engine::ResetLayer(0);
        Engine::SetLayerSortsHidden(0, true);
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t x = pos(rng) * 4, y = pos(rng) * 4;
            const EngineRect sort{x, y, x + size(rng) * 4, y + size(rng) * 4};
            const int32_t sx = screen(rng), sy = screen(rng) * 3 / 4;
            const uint32_t key = rng() % 3;
            const uint16_t f = uint16_t(flags(rng));
            const EngineRect dest{sx, sy, sx + 64, sy + 40};
            ASSERT_TRUE(Engine::QueueSprite(0, tex, dest, sort, i + 1, 1, 0, key, f));
            all.push_back(SortSpace(sort, f, key, dest.top));
            dests.push_back(dest);
        }
        const std::vector<uint32_t> reference = DepthSortReference::Order(all);
        for (const EngineRect& clip : clips) {
            const DrawLayer& l = *Engine::Layer(0);
            Engine::Layer(0)->sorted = 0;
            ASSERT_TRUE(Engine::SetClipRect(&clip));
            ASSERT_TRUE(Engine::SortLayer(0));
            const auto inSight = [&](uint32_t i) {
                const EngineRect& d = dests[i];
                return d.right > clip.left && d.bottom > clip.top && d.left < clip.right &&
                       d.top < clip.bottom;
            };
            std::vector<uint32_t> expected;
            std::copy_if(reference.begin(), reference.end(), std::back_inserter(expected), inSight);
            EXPECT_EQ(l.order, expected) << "scene " << scene << ", clip " << clip.left << "," << clip.top
                                         << "," << clip.right << "," << clip.bottom;
        }
    }
    Engine::SetLayerSortsHidden(0, false);
    Engine::SetClipRect(nullptr);
}

// The sort keeps the full sorts of crowded diagonals for the next sort:
// a crowded scene sorted again and again, each time changed a little as
// frames change it (scrolled, vehicles moved, sprites' flags, order keys
// or screen tops changed, one gone), must each time give the reference's
// order, never the one kept from before.
TEST_F(DepthSortTest, SortedAgainAfterEachChangeAsTheReference) {
    std::mt19937 rng(77);
    std::uniform_int_distribution<int32_t> pos(0, 40), size(0, 6), flags(0, 0x3F);
    std::vector<SortKey> scene;
    for (uint32_t i = 0; i < 400; ++i) {
        const int32_t x = pos(rng), y = pos(rng);
        scene.push_back({x, y, x + size(rng), y + size(rng), uint32_t(flags(rng)), uint32_t(rng() % 3u),
                         int32_t(rng() % 6u) * 7});
    }
    // The last ten stand for vehicles.
    const size_t movers = scene.size() - 10;
    struct Change {
        const char* what;
        std::function<void(std::vector<SortKey>&)> apply;
    };
    const Change changes[] = {
        {"nothing", [](std::vector<SortKey>&) {}},
        {"scrolled",
         [](std::vector<SortKey>& k) {
             for (SortKey& key : k)
                 key.top -= 24;
         }},
        {"vehicles moved",
         [movers](std::vector<SortKey>& k) {
             for (size_t i = movers; i < k.size(); ++i)
                 ++k[i].x1, ++k[i].x2;
         }},
        {"flags of some",
         [](std::vector<SortKey>& k) {
             for (size_t i = 0; i < k.size(); i += 5)
                 k[i].flags ^= 0x15;
         }},
        {"order key of one", [](std::vector<SortKey>& k) { k[120].orderKey += 1; }},
        {"screen tops turned over",
         [](std::vector<SortKey>& k) {
             for (SortKey& key : k)
                 key.top = 100 - key.top;
         }},
        {"one gone", [](std::vector<SortKey>& k) { k.erase(k.begin() + 3); }},
        {"one more at the end",
         [](std::vector<SortKey>& k) {
             SortKey more = k[7];
             more.x1 += 3, more.x2 += 3;
             k.push_back(more);
         }},
        {"vehicles gone", [movers](std::vector<SortKey>& k) { k.resize(movers - 1); }},
        {"as at first", [&scene](std::vector<SortKey>& k) { k = scene; }},
    };
    std::vector<SortKey> keys = scene;
    std::vector<uint32_t> order;
    // One sorter through all the frames: it takes its kept diagonal sorts
    // again where they come back alike.
    Engine::DepthSorter sorter;
    // The same frames queued on a layer, which takes its last order again
    // while the sort fields come back alike.
    const TextureHandle tex = MakeTexture(8, 8);
    Engine::SetLayerSortsHidden(0, true);
    for (int round = 0; round < 2; ++round)
        for (const Change& c : changes) {
            c.apply(keys);
            const std::vector<uint32_t> reference = DepthSortReference::Order(keys);
            sorter.Sort(keys.data(), keys.size(), order);
            ASSERT_EQ(order, reference) << c.what << ", round " << round;
            Engine::ResetLayer(0);
            for (const SortKey& k : keys)
                ASSERT_TRUE(Engine::QueueSprite(0, tex, {0, k.top, 64, k.top + 400}, MapFootprintOf(k), 0, 1,
                                                0, k.orderKey, uint16_t(k.flags)));
            ASSERT_TRUE(Engine::SortLayer(0));
            ASSERT_EQ(Engine::Layer(0)->order, reference) << c.what << ", round " << round << ", on a layer";
        }
    Engine::SetLayerSortsHidden(0, false);
}

// A layer that leaves what is out of sight out of its sort takes its last
// order again only for the same sprites in sight: as the clip changes from
// frame to frame, the order is the reference's of those in sight, and only
// they are marked placed.
TEST_F(DepthSortTest, LayerTakesItsLastOrderOnlyForTheSameSpritesInSight) {
    const TextureHandle tex = MakeTexture(8, 8);
    std::mt19937 rng(4501);
    std::uniform_int_distribution<int32_t> pos(0, 30), size(0, 5), screen(0, 700), flags(0, 0x3F);
    std::vector<SortKey> keys;
    std::vector<EngineRect> dests;
    for (uint32_t i = 0; i < 300; ++i) {
        const int32_t x = pos(rng), y = pos(rng), sx = screen(rng), sy = screen(rng);
        keys.push_back({x, y, x + size(rng), y + size(rng), uint32_t(flags(rng)), uint32_t(rng() % 3u), sy});
        dests.push_back({sx, sy, sx + 40, sy + 30});
    }
    struct Frame {
        const char* what;
        EngineRect clip;
        int32_t scroll; // added to every screen top and bottom
    };
    const Frame frames[] = {
        {"whole", {0, 0, 1024, 768}, 0},
        {"whole again", {0, 0, 1024, 768}, 0},
        {"a corner", {0, 0, 500, 400}, 0},
        {"the corner again", {0, 0, 500, 400}, 0},
        {"the corner scrolled", {0, 0, 500, 400}, -40},
        {"another corner", {450, 380, 1024, 768}, -40},
        {"whole once more", {0, 0, 1024, 768}, 0},
    };
    Engine::SetLayerSortsHidden(0, false);
    for (const Frame& f : frames) {
        Engine::ResetLayer(0);
        std::vector<uint32_t> shown;
        std::vector<SortKey> shownKeys;
        for (uint32_t i = 0; i < keys.size(); ++i) {
            const SortKey& k = keys[i];
            const EngineRect d{dests[i].left, dests[i].top + f.scroll, dests[i].right,
                               dests[i].bottom + f.scroll};
            ASSERT_TRUE(
                Engine::QueueSprite(0, tex, d, MapFootprintOf(k), 0, 1, 0, k.orderKey, uint16_t(k.flags)));
            if (d.right > f.clip.left && d.bottom > f.clip.top && d.left < f.clip.right &&
                d.top < f.clip.bottom) {
                shown.push_back(i);
                shownKeys.push_back({k.x1, k.y1, k.x2, k.y2, k.flags, k.orderKey, d.top});
            }
        }
        ASSERT_TRUE(Engine::SetClipRect(&f.clip));
        ASSERT_TRUE(Engine::SortLayer(0));
        std::vector<uint32_t> expected;
        for (uint32_t slot : DepthSortReference::Order(shownKeys))
            expected.push_back(shown[slot]);
        const DrawLayer& l = *Engine::Layer(0);
        ASSERT_EQ(l.order, expected) << f.what;
        for (uint32_t i = 0; i < keys.size(); ++i)
            ASSERT_EQ(l.items[i].placed != 0, std::binary_search(shown.begin(), shown.end(), i))
                << f.what << ", sprite " << i;
    }
    Engine::SetClipRect(nullptr);
}

TEST_F(DepthSortTest, SortsOncePerFrameAndCullsOffScreenSprites) {
    TextureHandle tex = MakeTexture(8, 8);
    ASSERT_TRUE(Engine::QueueSprite(0, tex, {0, 0, 10, 10}, {0, 0, 1, 1}, 1, 1, 0, 0, 0));
    ASSERT_TRUE(Engine::QueueSprite(0, tex, {2000, 0, 2010, 10}, {4, 4, 5, 5}, 2, 1, 0, 0, 0));
    EXPECT_TRUE(Engine::SortLayer(0));
    EXPECT_FALSE(Engine::SortLayer(0));
    EXPECT_EQ(Engine::Layer(0)->order, (std::vector<uint32_t>{0}));
    Engine::ResetLayer(0);
    ASSERT_TRUE(Engine::QueueSprite(0, tex, {0, 0, 10, 10}, {0, 0, 1, 1}, 1, 1, 0, 0, 0));
    EXPECT_TRUE(Engine::SortLayer(0));
}

// On a layer that sorts out of sight the mend runs over the whole order
// and its result is kept while the sort comes back the same and the items
// moved together (a scroll); an item moved among the others, or another
// mend, runs it again.
TEST_F(DepthSortTest, TheMendOfALayerSortingOutOfSightIsKeptWhileItsItemsMoveTogether) {
    TextureHandle tex = MakeTexture(8, 8);
    static int32_t runs = 0;
    static size_t seen = 0;
    runs = 0;
    const auto reverse = [](DrawLayer& l) {
        ++runs;
        seen = l.order.size();
        std::reverse(l.order.begin(), l.order.end());
    };
    const auto queue = [&](int32_t dx, int32_t dy, int32_t far) {
        Engine::ResetLayer(0);
        Engine::SetLayerSortsHidden(0, true);
        ASSERT_TRUE(Engine::QueueSprite(0, tex, {dx, dy, dx + 10, dy + 10}, {0, 0, 1, 1}, 1, 1, 0, 0, 0));
        ASSERT_TRUE(
            Engine::QueueSprite(0, tex, {dx + 2, dy + 2, dx + 12, dy + 12}, {4, 4, 5, 5}, 2, 1, 0, 0, 0));
        // Out of sight: mended with the others, then culled.
        ASSERT_TRUE(Engine::QueueSprite(0, tex, {dx + far, dy + far, dx + far + 10, dy + far + 10},
                                        {8, 8, 9, 9}, 3, 1, 0, 0, 0));
    };
    Engine::SetLayerOrderMend(0, reverse);
    struct Step {
        const char* name;
        int32_t dx, dy, far;
        int32_t runs;
    };
    const Step steps[] = {
        {"first", 0, 0, 5000, 1},
        {"again", 0, 0, 5000, 1},
        {"scrolled", 7, -3, 5000, 1},
        {"one moved among them", 7, -3, 6000, 2},
    };
    std::vector<uint32_t> first;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        queue(step.dx, step.dy, step.far);
        ASSERT_TRUE(Engine::SortLayer(0));
        EXPECT_EQ(runs, step.runs);
        EXPECT_EQ(seen, 3u);
        if (first.empty())
            first = Engine::Layer(0)->order;
        EXPECT_EQ(Engine::Layer(0)->order, first);
        EXPECT_EQ(first.size(), 2u);
    }
    const auto keep = [](DrawLayer&) { ++runs; };
    Engine::SetLayerOrderMend(0, keep);
    queue(7, -3, 6000);
    ASSERT_TRUE(Engine::SortLayer(0));
    EXPECT_EQ(runs, 3);
    Engine::SetLayerOrderMend(0, nullptr);
    Engine::SetLayerSortsHidden(0, false);
}

// A layer's order mend runs over the order after each sort, on either
// path of the sort, and stays with the layer when it is emptied; without
// one the order is the sort's.
TEST_F(DepthSortTest, TheLayersOrderMendRunsAfterEachSort) {
    TextureHandle tex = MakeTexture(8, 8);
    static int32_t runs = 0;
    runs = 0;
    const auto reverse = [](DrawLayer& l) {
        ++runs;
        std::reverse(l.order.begin(), l.order.end());
    };
    const auto queue = [&] {
        Engine::ResetLayer(0);
        ASSERT_TRUE(Engine::QueueSprite(0, tex, {0, 0, 10, 10}, {0, 0, 1, 1}, 1, 1, 0, 0, 0));
        ASSERT_TRUE(Engine::QueueSprite(0, tex, {0, 0, 10, 10}, {4, 4, 5, 5}, 2, 1, 0, 0, 0));
    };
    queue();
    ASSERT_TRUE(Engine::SortLayer(0));
    const std::vector<uint32_t> plain = Engine::Layer(0)->order;
    ASSERT_EQ(plain.size(), 2u);
    Engine::SetLayerOrderMend(0, reverse);
    queue();
    ASSERT_TRUE(Engine::SortLayer(0));
    EXPECT_EQ(Engine::Layer(0)->order, (std::vector<uint32_t>{plain[1], plain[0]}));
    EXPECT_EQ(runs, 1);
    // The kept static order's path.
    queue();
    Engine::MarkStaticItems(0);
    ASSERT_TRUE(Engine::SortLayer(0));
    EXPECT_EQ(Engine::Layer(0)->order, (std::vector<uint32_t>{plain[1], plain[0]}));
    EXPECT_EQ(runs, 2);
    Engine::SetLayerOrderMend(0, nullptr);
    queue();
    ASSERT_TRUE(Engine::SortLayer(0));
    EXPECT_EQ(Engine::Layer(0)->order, plain);
    EXPECT_EQ(runs, 2);
}

// An item put into the list directly with a sort rectangle the queue
// refuses is left out; the others are drawn. (The sort rectangles of the
// sort tests below are given in the sort's own frame.)
TEST_F(DepthSortTest, ItemWithBadSortRectangleIsLeftOut) {
    TextureHandle tex = MakeTexture(8, 8);
    const DrawItem bad[] = {Item(10, 10, 2, 2), Item(0, 0, 1, 9000), Item(-100, 0, 1, 1)};
    for (const DrawItem& b : bad) {
        Engine::ResetLayer(0);
        ASSERT_TRUE(Engine::QueueSprite(0, tex, {0, 0, 10, 10}, MapFootprint({0, 0, 1, 1}), 1, 1, 0, 0, 0));
        DrawItem d = Engine::Layer(0)->items[0];
        d.x1 = b.x1, d.y1 = b.y1, d.x2 = b.x2, d.y2 = b.y2;
        Engine::Layer(0)->items.push_back(d);
        ASSERT_TRUE(Engine::QueueSprite(0, tex, {0, 0, 10, 10}, MapFootprint({4, 4, 5, 5}), 3, 1, 0, 0, 0));
        ASSERT_TRUE(Engine::SortLayer(0));
        // Both good ones start on the first diagonal: the first queued leads.
        EXPECT_EQ(Engine::Layer(0)->order, (std::vector<uint32_t>{0, 2})) << b.x1 << "," << b.y2;
    }
}

// Two sprites on the same diagonals that touch nowhere are ordered by
// their far corners, the larger x2 + y2 first, whatever the queue order,
// once the order has started on an earlier diagonal.
TEST_F(DepthSortTest, SeparateSpritesOrderedByFarCorner) {
    TextureHandle tex = MakeTexture(8, 8);
    for (bool nearFirst : {false, true}) {
        Engine::ResetLayer(0);
        EngineRect farSort{0, 0, 4, 4}, nearSort{8, 8, 12, 12};
        ASSERT_TRUE(Engine::QueueSprite(0, tex, {0, 0, 10, 10}, MapFootprint({0, 20, 1, 21}), 3, 1, 0, 0, 0));
        ASSERT_TRUE(Engine::QueueSprite(0, tex, {0, 0, 10, 10}, MapFootprint(nearFirst ? nearSort : farSort),
                                        nearFirst ? 2 : 1, 1, 0, 0, 0));
        ASSERT_TRUE(Engine::QueueSprite(0, tex, {0, 0, 10, 10}, MapFootprint(nearFirst ? farSort : nearSort),
                                        nearFirst ? 1 : 2, 1, 0, 0, 0));
        ASSERT_TRUE(Engine::SortLayer(0));
        const DrawLayer& l = *Engine::Layer(0);
        ASSERT_EQ(l.order.size(), 3u);
        EXPECT_EQ(l.items[l.order[0]].param1, 3u) << nearFirst;
        EXPECT_EQ(l.items[l.order[1]].param1, 2u) << nearFirst;
        EXPECT_EQ(l.items[l.order[2]].param1, 1u) << nearFirst;
    }
}

// What the player sees: whatever stands behind a house on the map (at a
// smaller x or y, higher up the screen) is drawn before the house, whatever
// stands in front after it; neighbouring houses, and cars on the roads
// around, with the order keys the map gives them (a car's above every
// building's). Drawn the other way round, a car behind a house showed on
// its roof.
TEST_F(DepthSortTest, WhatStandsBehindAHouseIsDrawnFirst) {
    const TextureHandle tex = MakeTexture(8, 8);
    constexpr uint32_t kHouseKey = 0x801051, kCarKey = 0x1000323;
    const EngineRect house{244, 252, 248, 256};
    const struct {
        const char* what;
        EngineRect sort;
        uint32_t key;
        bool behind;
    } cases[] = {
        {"a house to the north", {244, 248, 248, 252}, kHouseKey + 16, true},
        {"a house to the west", {240, 252, 244, 256}, kHouseKey + 32, true},
        {"a house to the south", {244, 256, 248, 260}, kHouseKey + 48, false},
        {"a house to the east", {248, 252, 252, 256}, kHouseKey + 64, false},
        {"a house to the north-west", {240, 248, 244, 252}, kHouseKey + 80, true},
        {"a house to the south-east", {248, 256, 252, 260}, kHouseKey + 96, false},
        {"a car on the road to the north", {244, 249, 248, 250}, kCarKey, true},
        {"a car on the road to the south", {244, 257, 248, 258}, kCarKey, false},
        {"a car on the road to the west", {241, 252, 242, 256}, kCarKey, true},
        {"a car on the road to the east", {249, 252, 250, 256}, kCarKey, false},
        {"a car round the north-west corner", {238, 248, 239, 252}, kCarKey, true},
    };
    // Screen tops as the map projects the footprints' far corners.
    const auto top = [](const EngineRect& r) { return (r.right + r.bottom - 400) * 5; };
    for (const auto& c : cases)
        for (const bool houseFirst : {true, false}) {
            Engine::ResetLayer(0);
            const EngineRect first = houseFirst ? house : c.sort, second = houseFirst ? c.sort : house;
            const uint32_t firstKey = houseFirst ? kHouseKey : c.key,
                           secondKey = houseFirst ? c.key : kHouseKey;
            ASSERT_TRUE(Engine::QueueSprite(0, tex, {0, top(first), 64, top(first) + 40}, first, 1, 1, 0,
                                            firstKey, 0));
            ASSERT_TRUE(Engine::QueueSprite(0, tex, {0, top(second), 64, top(second) + 40}, second, 2, 1, 0,
                                            secondKey, 0));
            ASSERT_TRUE(Engine::SortLayer(0));
            const DrawLayer& l = *Engine::Layer(0);
            ASSERT_EQ(l.order.size(), 2u);
            const uint32_t houseParam = houseFirst ? 1u : 2u;
            const bool houseDrawnFirst = l.items[l.order[0]].param1 == houseParam;
            EXPECT_EQ(houseDrawnFirst, !c.behind) << c.what << (houseFirst ? ", the house queued first" : "");
        }
}

// A diagonal's sort can put two placed sprites the other way round from
// the order an earlier diagonal gave them: a new sprite still comes after
// every placed one the rules put before it there. Four houses and a car
// of a town (keys in the sort's frame): the house that starts last stands
// in front of the car and was drawn under it.
TEST_F(DepthSortTest, ANewSpriteComesAfterEveryPlacedOneTheRulesPutFirst) {
    const std::vector<SortKey> keys = {
        {260, 7948, 264, 7952, 0, 0x801531, 281},  {260, 7944, 264, 7948, 0, 0x801541, 282},
        {264, 7944, 268, 7948, 0, 0x801511, 332},  {256, 7936, 260, 7940, 0, 0x8013a1, 334},
        {258, 7941, 259, 7945, 0, 0x10001a3, 316},
    };
    constexpr uint32_t kHouse = 3, kCar = 4;
    ASSERT_TRUE(DrawOrderRules::Less(keys[kCar], keys[kHouse]));
    std::vector<uint32_t> order;
    Engine::DepthSortOrder(keys.data(), keys.size(), order);
    EXPECT_EQ(order, DepthSortReference::Order(keys));
    const auto at = [&](uint32_t k) { return std::find(order.begin(), order.end(), k) - order.begin(); };
    EXPECT_LT(at(kCar), at(kHouse));
}

// The order starts with the first queued sprite of the most negative
// diagonal, not with the one the rules put first there; the others of that
// diagonal follow it in the rules' order from the start sprite on, then
// those the rules put before it.
TEST_F(DepthSortTest, FirstDiagonalStartsWithTheFirstQueuedSprite) {
    TextureHandle tex = MakeTexture(8, 8);
    // All start on diagonal -4 and touch nowhere; the rules order them
    // C, B, A (the larger x2 + y2 first).
    const EngineRect sorts[] = {{0, 0, 4, 4}, {8, 8, 12, 12}, {16, 16, 20, 20}};
    const struct {
        std::vector<uint32_t> queued, drawn; // 1 = A, 2 = B, 3 = C
    } cases[] = {
        {{1, 2}, {1, 2}},       {{2, 1}, {2, 1}},       {{2, 1, 3}, {2, 1, 3}},
        {{1, 2, 3}, {1, 3, 2}}, {{3, 1, 2}, {3, 2, 1}},
    };
    for (const auto& c : cases) {
        Engine::ResetLayer(0);
        for (uint32_t id : c.queued)
            ASSERT_TRUE(
                Engine::QueueSprite(0, tex, {0, 0, 10, 10}, MapFootprint(sorts[id - 1]), id, 1, 0, 0, 0));
        ASSERT_TRUE(Engine::SortLayer(0));
        const DrawLayer& l = *Engine::Layer(0);
        std::vector<uint32_t> drawn;
        for (uint32_t i : l.order)
            drawn.push_back(l.items[i].param1);
        EXPECT_EQ(drawn, c.drawn) << "first queued " << c.queued[0];
    }
}

TEST_F(DepthSortTest, QueueRefusals) {
    TextureHandle tex = MakeTexture(8, 8);
    const EngineRect dest{0, 0, 8, 8}, sort{0, 0, 1, 1};
    EXPECT_FALSE(Engine::QueueSprite(-1, tex, dest, sort, 0, 1, 0, 0, 0));
    EXPECT_FALSE(Engine::QueueSprite(16, tex, dest, sort, 0, 1, 0, 0, 0));
    EXPECT_FALSE(Engine::QueueSprite(0, 0, dest, sort, 0, 1, 0, 0, 0));
    EXPECT_FALSE(Engine::QueueSprite(0, 8192, dest, sort, 0, 1, 0, 0, 0));
    EXPECT_FALSE(Engine::QueueSprite(0, tex + 1, dest, sort, 0, 1, 0, 0, 0)); // a free slot
    EXPECT_FALSE(Engine::QueueSprite(0, tex, dest, {0, 0, 8201, 1}, 0, 1, 0, 0, 0));
    EXPECT_FALSE(Engine::QueueSprite(0, tex, dest, {2, 0, 1, 1}, 0, 1, 0, 0, 0));
    EXPECT_TRUE(Engine::Layer(0)->items.empty());
    EXPECT_FALSE(Engine::QueueBitmapTextDirect(0, 1, {0, 0}, 12, 0, "", 0, 0xFFFFFFFF, 0));
    EXPECT_TRUE(Engine::QueueGdiTextBlit(0, reinterpret_cast<const SystemFont*>(this), {0, 0}, u"", 0, 0, 0));
    EXPECT_TRUE(Engine::Layer(0)->blitOrder.empty());
}

TEST_F(DepthSortTest, TintSelectsTheStateBlock) {
    TextureHandle tex = MakeTexture(8, 8);
    ASSERT_TRUE(Engine::QueueSpriteTinted(0, tex, 0xFFFFFFFF, {0, 0, 8, 8}, {0, 0, 1, 1}, 0, 1, 0, 0, 0));
    ASSERT_TRUE(Engine::QueueSpriteTinted(0, tex, 0x80FF0000, {0, 0, 8, 8}, {0, 0, 1, 1}, 0, 1, 0, 0, 0));
    const auto& items = Engine::Layer(0)->items;
    EXPECT_EQ(items[0].stateBlock, Engine::StateBlockIndex(1, 1, 0, 1, 0, 0));
    EXPECT_EQ(items[1].stateBlock, Engine::StateBlockIndex(1, 1, 0, 1, 1, 0));
}

// A town of one-tile buildings on a grid, queued as a layer's static part,
// and vehicles between them queued after.
class KeptStaticOrderTest : public NullEngineTest {
protected:
    struct Sprite {
        EngineRect dest, sort;
    };
    void SetUp() override {
        NullEngineTest::SetUp();
        tex = MakeTexture(8, 8);
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 12; ++x)
                if ((x + y) % 3 != 0)
                    statics.push_back(At(x * 4, y * 4, 3));
    }
    // A footprint of size quarter tiles at (x, y) and its screen rectangle.
    static Sprite At(int32_t x, int32_t y, int32_t size) {
        const int32_t sx = 512 + (x - y) * 10, sy = 100 + (x + y) * 5;
        return {{sx - 30, sy - 40, sx + 30, sy + 10}, {x, y, x + size, y + size}};
    }
    // Queues the town moved on the screen by (dx, dy), marks it static,
    // queues the movers and sorts.
    const std::vector<uint32_t>& Frame(const std::vector<Sprite>& movers, int32_t dx = 0, int32_t dy = 0,
                                       bool mark = true) {
        Engine::ResetLayer(0);
        uint32_t id = 1;
        for (const Sprite& s : statics) {
            const EngineRect d{s.dest.left + dx, s.dest.top + dy, s.dest.right + dx, s.dest.bottom + dy};
            EXPECT_TRUE(Engine::QueueSprite(0, tex, d, s.sort, id++, 1, 0, 0, 0));
        }
        if (mark)
            Engine::MarkStaticItems(0);
        for (const Sprite& m : movers)
            EXPECT_TRUE(Engine::QueueSprite(0, tex, m.dest, m.sort, id++, 1, 0, 0, 0));
        EXPECT_TRUE(Engine::SortLayer(0));
        return Engine::Layer(0)->order;
    }
    TextureHandle tex = 0;
    std::vector<Sprite> statics;
};

TEST_F(KeptStaticOrderTest, StaticPartAloneSortsAsAWholeSortAndSurvivesAScroll) {
    const std::vector<uint32_t> whole = Frame({}, 0, 0, false);
    ASSERT_EQ(whole.size(), statics.size());
    EXPECT_EQ(Frame({}), whole);
    EXPECT_EQ(Frame({}, 8, -8), whole) << "a scroll keeps the order";
    // A footprint that changes is sorted again with the rest.
    statics[5].sort = {statics[5].sort.left + 1, statics[5].sort.top, statics[5].sort.right + 1,
                       statics[5].sort.bottom};
    const std::vector<uint32_t> changed = Frame({}, 0, 0, false);
    EXPECT_EQ(Frame({}), changed);
    // Items the clip hides are left out of the drawing, not of the order.
    const std::vector<uint32_t> shifted = Frame({}, 0, 700);
    EXPECT_LT(shifted.size(), whole.size());
    for (uint32_t i : shifted)
        EXPECT_TRUE(Engine::Layer(0)->items[i].placed);
}

// With vehicles among the kept town the frame is drawn in the order the
// whole sort gives the same scene, scrolled or not: the kept order changes
// nothing the player sees.
TEST_F(KeptStaticOrderTest, ScenesWithVehiclesDrawAsTheWholeSortDrawsThem) {
    const struct {
        const char* what;
        std::vector<Sprite> movers;
    } cases[] = {
        {"one car on a street", {At(13, 13, 2)}},
        {"a train of cars along a row", {At(12, 6, 3), At(16, 6, 3), At(20, 6, 3), At(24, 6, 3)}},
        {"a train along a column", {At(6, 12, 3), At(6, 16, 3), At(6, 20, 3)}},
        {"cars at the town's edges", {At(0, 0, 1), At(46, 46, 1), At(-4, 20, 2)}},
        {"two cars on one tile", {At(25, 25, 1), At(26, 26, 1)}},
        {"a car on a house", {At(5, 5, 1)}},
        {"a long vehicle across three houses", {At(3, 1, 9)}},
        {"busy streets",
         {At(1, 1, 2), At(13, 1, 2), At(25, 13, 2), At(37, 25, 2), At(13, 37, 2), At(1, 13, 2), At(29, 29, 1),
          At(41, 5, 2)}},
    };
    for (const auto& c : cases)
        for (const int32_t dx : {0, 12}) {
            const std::vector<uint32_t> whole = Frame(c.movers, dx, -dx / 3, false);
            EXPECT_EQ(Frame(c.movers, dx, -dx / 3), whole) << c.what << ", moved by " << dx;
        }
    // The town alone keeps its order frame after frame.
    const std::vector<uint32_t> town = Frame({}, 0, 0, false);
    EXPECT_EQ(Frame({}), town);
}

TEST(DrawImageParams, TargetClearsTheQueueBit) {
    DrawImageParams p;
    p.SetSource(3, {0, 0, 1, 1}, 7, 9, 2);
    EXPECT_EQ(p.requestFlags & DrawImageParams::kQueue, DrawImageParams::kQueue);
    p.SetTarget({0, 0, 10, 10}, 1, 0);
    EXPECT_EQ(p.requestFlags, 0u);
}

} // namespace
