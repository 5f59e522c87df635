// Where two buildings' pictures overlap on the map, the layer's pick names
// the one drawn on top: a click on a tall house names it, a click on the
// part of the house behind it that shows names that one.
#include "engine/draw_layers.h"
#include "tests/view/shipped_view_fixture.h"
#include "view/installed_pictures.h"
#include "view/object_drawing.h"
#include "world/living_building.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class BuildingPickTest : public ShippedPicturesTest {
protected:
    void SetUp() override {
        ShippedPicturesTest::SetUp();
        SetMapGeneratorFlag(*world_, false);
    }
    // A finished house of the first style at the tile, drawn.
    static const LivingBuilding* House(int32_t x, int32_t y, uint8_t level) {
        auto* house =
            dynamic_cast<LivingBuilding*>(CreateMapObject(kCategoryBuilding, LivingBuilding::kSubtype));
        if (!house)
            return nullptr;
        house->Init(1, 0, level, 0);
        if (!house->Place(x, y, LivingBuilding::kSubtype, 1, 1, 1) || DrawMapObject(*house) != 1)
            return nullptr;
        return house;
    }
};

TEST_F(BuildingPickTest, TheHouseDrawnOnTopIsPickedWhereThePicturesOverlap) {
    ClearLayers();
    // The tall one stands a tile nearer the viewer, over the low one's
    // lower part.
    const LivingBuilding* behind = House(12, 12, 1);
    const LivingBuilding* front = House(13, 13, 4);
    ASSERT_TRUE(behind && front);
    ASSERT_EQ(Items(1).size(), 2u);
    const DrawItem backItem = Items(1)[0], frontItem = Items(1)[1];
    ASSERT_TRUE(Engine::SortLayer(1));
    const uint32_t backCode = behind->GetId() << 4 | 1u, frontCode = front->GetId() << 4 | 1u;
    int32_t overlapped = 0, shown = 0;
    for (int32_t y = backItem.dest.top; y < backItem.dest.bottom; ++y)
        for (int32_t x = backItem.dest.left; x < backItem.dest.right; ++x) {
            if (!OpaqueAt(backItem, x, y))
                continue;
            const bool covered = OpaqueAt(frontItem, x, y);
            const uint32_t picked = Engine::PickItemAt(1, {x, y});
            ASSERT_EQ(picked, covered ? frontCode : backCode) << x << " " << y;
            (covered ? overlapped : shown) += 1;
        }
    EXPECT_GT(overlapped, 0) << "the pictures do not overlap";
    EXPECT_GT(shown, 0) << "nothing of the house behind shows";
}

} // namespace
