// The movers' place in a sorted layer: footprints taken from map views
// where the layer's sort drew a town car on the wrong side of a house.
#include "view/mover_depth.h"

#include "engine/draw_layers.h"
#include "tests/engine/null_engine.h"
#include "tests/view/sort_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Order keys as the map gives them: a town car's (a moving object's id,
// tagged 3) and buildings'.
constexpr uint32_t kCarKey = 0x10000f3, kHouseKey = 0x800121, kOtherHouseKey = 0x800571;
// A bridge piece's (tagged 2).
constexpr uint32_t kSpanKey = 0x800a32;

DrawItem Item(EngineRect sort, uint32_t key, EngineRect dest = {0, 0, 64, 40}, uint16_t flags = 0) {
    return SortItem(sort, key, dest, flags);
}

// A layer's items, their order as sorted and as mended.
struct MendCase {
    const char* what;
    std::vector<DrawItem> items;
    std::vector<uint32_t> sorted, mended;
};

template <size_t N>
void ExpectMended(const MendCase (&cases)[N]) {
    for (const MendCase& c : cases) {
        DrawLayer layer;
        layer.items = c.items;
        layer.order = c.sorted;
        MendMoverDepth(layer, nullptr);
        EXPECT_EQ(layer.order, c.mended) << c.what;
    }
}

TEST(MoverDepthTest, ACarIsDrawnOnTheSideOfAHouseItsFootprintShows) {
    const MendCase cases[] = {
        {"north of the house, drawn over it: moved before it",
         {Item({146, 442, 150, 443}, kCarKey), Item({144, 444, 148, 448}, kHouseKey)},
         {1, 0},
         {0, 1}},
        {"west of the house, drawn over it",
         {Item({394, 52, 395, 56}, kCarKey), Item({396, 48, 404, 56}, kHouseKey)},
         {1, 0},
         {0, 1}},
        {"south of the house, hidden by it: moved after it",
         {Item({416, 126, 420, 127}, kCarKey), Item({416, 120, 420, 124}, kHouseKey)},
         {0, 1},
         {1, 0}},
        {"east of the house, hidden by it",
         {Item({442, 127, 443, 131}, kCarKey), Item({436, 128, 440, 132}, kHouseKey)},
         {0, 1},
         {1, 0}},
        {"already behind the house",
         {Item({146, 442, 150, 443}, kCarKey), Item({144, 444, 148, 448}, kHouseKey)},
         {0, 1},
         {0, 1}},
        {"apart on the screen: nothing to mend",
         {Item({146, 442, 150, 443}, kCarKey), Item({144, 444, 148, 448}, kHouseKey, {100, 0, 164, 40})},
         {1, 0},
         {1, 0}},
        {"beside the house's corner, behind along x and in front along y: the footprints do not tell",
         {Item({140, 449, 141, 453}, kCarKey), Item({144, 444, 148, 448}, kHouseKey)},
         {1, 0},
         {1, 0}},
        {"a span's piece, ordered by rules of its own",
         {Item({146, 442, 150, 443}, kCarKey), Item({144, 444, 148, 448}, kHouseKey, {0, 0, 64, 40}, 1)},
         {1, 0},
         {1, 0}},
        {"two houses, one it must follow placed after one it must precede: left as sorted",
         {Item({146, 442, 150, 443}, kCarKey), Item({144, 444, 148, 448}, kHouseKey),
          Item({144, 436, 148, 440}, kOtherHouseKey)},
         {1, 0, 2},
         {1, 0, 2}},
        {"moved past a house it has no side to: the others keep their order",
         {Item({146, 442, 150, 443}, kCarKey), Item({160, 420, 164, 424}, kHouseKey),
          Item({144, 436, 148, 440}, kOtherHouseKey)},
         {0, 1, 2},
         {1, 2, 0}},
        {"two buildings, no mover: left as sorted",
         {Item({146, 442, 150, 446}, kOtherHouseKey), Item({144, 436, 148, 440}, kHouseKey)},
         {0, 1},
         {0, 1}},
    };
    ExpectMended(cases);
}

// A tree's footprint stops a quarter tile short of its cell's far edges and
// it has no order key: the sort draws it over anything it meets on the
// screen whose edges it does not touch. Footprints of a track bridge's long
// deck along y at x = 85 (its near and far edge pictures), of trees beside
// it, and of a house.
TEST(MoverDepthTest, ATreeIsDrawnOnTheSideOfWhatItsFootprintShows) {
    const DrawItem back = Item({343, 56, 344, 72}, kSpanKey), front = Item({340, 56, 341, 72}, kSpanKey);
    const DrawItem house = Item({144, 444, 148, 448}, kHouseKey);
    const MendCase cases[] = {
        {"behind the deck, drawn over its truss: moved before both pictures",
         {Item({336, 60, 339, 63}, 0), back, front},
         {1, 2, 0},
         {0, 1, 2}},
        {"in front of the deck, hidden by it: moved after both",
         {Item({344, 60, 347, 63}, 0), back, front},
         {0, 1, 2},
         {1, 2, 0}},
        {"west of a house, drawn over it", {Item({140, 444, 143, 447}, 0), house}, {1, 0}, {0, 1}},
        {"a keyless sprite on a whole cell is no tree: left as sorted",
         {Item({140, 444, 144, 448}, 0), house},
         {1, 0},
         {1, 0}},
    };
    ExpectMended(cases);
}

TEST(MoverDepthTest, FootprintSides) {
    const DrawItem house = Item({8, 8, 12, 12}, kHouseKey);
    const struct {
        EngineRect sort;
        int32_t side;
    } cases[] = {
        {{4, 9, 8, 10}, -1},  {{9, 4, 10, 8}, -1},   {{4, 4, 8, 8}, -1},  {{12, 9, 16, 10}, 1},
        {{9, 12, 10, 16}, 1}, {{12, 12, 16, 16}, 1}, {{4, 12, 8, 16}, 0}, {{12, 4, 16, 8}, 0},
        {{9, 9, 10, 10}, 0},  {{6, 10, 10, 11}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FootprintSide(Item(c.sort, kCarKey), house), c.side)
            << c.sort.left << " " << c.sort.top << " " << c.sort.right << " " << c.sort.bottom;
    EXPECT_TRUE(IsMoverItem(Item({0, 0, 1, 1}, kCarKey)));
    EXPECT_FALSE(IsMoverItem(Item({0, 0, 1, 1}, kHouseKey)));
    // A building's item tagged like a mover is still a building's.
    EXPECT_FALSE(IsMoverItem(Item({0, 0, 1, 1}, 0x800123)));
}

// A scene of the map view the layer's sort alone drew wrong: a town car on
// the road north of a house, by a second house north-east of it, came out
// on the house's roof. Sorted with the mend the map view gives its layers,
// the car is drawn before the house, after the one behind it.
class MoverDepthSceneTest : public NullEngineTest {};

TEST_F(MoverDepthSceneTest, ACarNorthOfAHouseIsNotDrawnOnItsRoof) {
    const TextureHandle tex = MakeTexture(8, 8);
    constexpr uint32_t kBehindKey = 0x8002b1;
    const struct {
        EngineRect sort, dest;
        uint32_t key;
    } scene[] = {
        {{148, 436, 152, 440}, {248, 186, 314, 219}, kBehindKey},
        {{144, 444, 148, 448}, {149, 184, 215, 230}, kHouseKey},
        {{146, 442, 150, 443}, {210, 197, 262, 232}, kCarKey},
    };
    const auto placeOf = [](uint32_t key) {
        const DrawLayer& l = *Engine::Layer(1);
        return std::find_if(l.order.begin(), l.order.end(),
                            [&](uint32_t i) { return l.items[i].orderKey == key; }) -
               l.order.begin();
    };
    Engine::ResetLayer(1);
    Engine::SetLayerOrderMend(1, [](DrawLayer& l) { MendMoverDepth(l, nullptr); });
    for (const auto& item : scene)
        ASSERT_TRUE(Engine::QueueSprite(1, tex, item.dest, item.sort, 0, 1, 1, item.key, 0));
    ASSERT_TRUE(Engine::SortLayer(1));
    ASSERT_EQ(Engine::Layer(1)->order.size(), 3u);
    EXPECT_LT(placeOf(kCarKey), placeOf(kHouseKey));
    EXPECT_GT(placeOf(kCarKey), placeOf(kBehindKey));
    Engine::SetLayerOrderMend(1, nullptr);
}

// A tree just behind a new track bridge, beside its long deck: the sort
// alone drew it over the deck's truss. With the mend the map view gives its
// layers, it is drawn before both of the deck's pictures.
TEST_F(MoverDepthSceneTest, ATreeBehindABridgeIsNotDrawnOverItsTruss) {
    const TextureHandle tex = MakeTexture(8, 8);
    constexpr uint32_t kBack = 1, kFront = 2, kTree = 3;
    const struct {
        EngineRect sort, dest;
        uint32_t pick;
        uint32_t key;
    } scene[] = {
        {{343, 56, 344, 72}, {440, 228, 690, 360}, kBack, kSpanKey},
        {{340, 56, 341, 72}, {440, 236, 690, 372}, kFront, kSpanKey},
        {{336, 60, 339, 63}, {500, 250, 530, 340}, kTree, 0},
    };
    const auto placeOf = [](uint32_t pick) {
        const DrawLayer& l = *Engine::Layer(1);
        return std::find_if(l.order.begin(), l.order.end(),
                            [&](uint32_t i) { return l.items[i].param1 == pick; }) -
               l.order.begin();
    };
    for (const bool mended : {false, true}) {
        Engine::ResetLayer(1);
        void (*mend)(DrawLayer&) = [](DrawLayer& l) { MendMoverDepth(l, nullptr); };
        Engine::SetLayerOrderMend(1, mended ? mend : nullptr);
        for (const auto& item : scene)
            ASSERT_TRUE(Engine::QueueSprite(1, tex, item.dest, item.sort, item.pick, 1, 1, item.key, 0));
        ASSERT_TRUE(Engine::SortLayer(1));
        ASSERT_EQ(Engine::Layer(1)->order.size(), 3u);
        const bool treeFirst = placeOf(kTree) < std::min(placeOf(kBack), placeOf(kFront));
        EXPECT_EQ(treeFirst, mended) << placeOf(kBack) << " " << placeOf(kFront) << " " << placeOf(kTree);
    }
    Engine::SetLayerOrderMend(1, nullptr);
}

} // namespace
