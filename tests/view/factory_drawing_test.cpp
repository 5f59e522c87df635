// Factories of the shipped types drawn with the shipped pictures: every
// picture stands on the factory's own tiles and none is a placeholder, a
// crop farm's fields show their growth stages, and the fences of animal
// farms and attraction sites are found for every tile of their edges.
#include "data/generated/economy_tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "engine/font_manager.h"
#include "engine/tiled_image.h"
#include "gameloop/building_commands.h"
#include "tests/view/shipped_view_fixture.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/object_drawing.h"
#include "view/text_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

constexpr int32_t kCropFarm = 3, kAnimalFarm = 4, kAttraction = 6;
constexpr int32_t kAt = 8;

class FactoryDrawingTest : public ShippedViewTest {
protected:
    void SetUp() override {
        ShippedViewTest::SetUp();
        RegisterMapObjectClass(kCategoryBuilding, kFactorySubtype,
                               [](int32_t) { return std::make_unique<Factory>(); });
        ObjectDrawSwitchesOf() = {};
    }
    void TearDown() override {
        DeleteAllMapObjects();
        RegisterMapObjectClass(kCategoryBuilding, kFactorySubtype, nullptr);
        ShippedViewTest::TearDown();
    }

    // A factory of a shipped type built at (kAt, kAt) with a size step and
    // a side, as the build command sets it up; its footprint in tiles.
    Factory* Build(int32_t type, int32_t size, uint32_t side, uint32_t& w, uint32_t& h) {
        if (!BuildFactoryCommand::Footprint(type, int32_t(side), size, w, h))
            return nullptr;
        auto* f = dynamic_cast<Factory*>(CreateMapObject(kCategoryBuilding, kFactorySubtype));
        if (!f)
            return nullptr;
        f->SetTypeIndex(type);
        f->SetOwner(4);
        f->SetLayout(side, FactoryTable::Find(type)->SizeIndexStart + size);
        if (!f->Place(kAt, kAt, kFactorySubtype, int32_t(w), int32_t(h), 0)) {
            DeleteMapObject(f->GetId());
            return nullptr;
        }
        f->FinishSetup();
        return f;
    }

    static std::vector<int32_t> TypesOfKind(std::initializer_list<int32_t> kinds) {
        std::vector<int32_t> out;
        for (int32_t row = 0; row < FactoryTable::RowCount(); ++row) {
            const FactoryRow* f = FactoryTable::Find(row);
            if (f && row != kTownCentreFactoryType &&
                std::find(kinds.begin(), kinds.end(), f->FactoryTyp) != kinds.end())
                out.push_back(row);
        }
        return out;
    }

    static bool Inside(const DrawItem& item, const EngineRect& area) {
        return item.x1 >= area.left && item.y1 >= area.top && item.x2 <= area.right && item.y2 <= area.bottom;
    }
};

// Every size and side of every type that draws its buildings: the pictures
// (modules and the main building) lie on the factory's tiles, and none of
// them fell back to a placeholder.
TEST_F(FactoryDrawingTest, BuildingsStandOnTheirOwnTiles) {
    const std::vector<int32_t> types = TypesOfKind({0, 1, 2, kCropFarm, 7});
    ASSERT_GE(types.size(), 4u);
    for (int32_t type : types)
        for (int32_t size = 0; size < 3; ++size)
            for (uint32_t side = 0; side < 2; ++side) {
                const std::string what = "type " + std::to_string(type) + " size " + std::to_string(size) +
                                         " side " + std::to_string(side);
                uint32_t w = 0, h = 0;
                Factory* f = Build(type, size, side, w, h);
                ASSERT_NE(f, nullptr) << what;
                ClearLayers();
                const int32_t drawn = DrawMapObject(*f);
                EXPECT_GE(drawn, 1) << what;
                // The pictures in layer 1, the smoke over them in layer 2.
                ASSERT_EQ(Items(1).size() + Items(2).size(), size_t(drawn)) << what;
                EXPECT_EQ(Items(2).size(), FactoryTable::Find(type)->SmokePosition.RowCount()) << what;
                const EngineRect area = FootprintRectOf(kAt, kAt, 0, int32_t(w), int32_t(h));
                for (const DrawItem& item : Items(1))
                    EXPECT_TRUE(Inside(item, area))
                        << what << ": " << item.x1 << " " << item.y1 << " " << item.x2 << " " << item.y2;
                DeleteMapObject(f->GetId());
            }
    EXPECT_TRUE(GraphicSets::PlaceholderKeys().empty());
}

// Smoke rises from the main building: one picture per smoke row in the
// layer above the buildings, its bottom middle (where the puffs start)
// inside the building's picture, and each step of the animation a picture
// of its own.
TEST_F(FactoryDrawingTest, SmokeRisesOverTheBuilding) {
    int32_t smoking = 0;
    for (int32_t type : TypesOfKind({0, 1, 2, 7})) {
        const FactoryRow* row = FactoryTable::Find(type);
        if (row->SmokePosition.RowCount() == 0)
            continue;
        ++smoking;
        uint32_t w = 0, h = 0;
        Factory* f = Build(type, 0, 0, w, h);
        ASSERT_NE(f, nullptr) << type;
        ClearLayers();
        DrawMapObject(*f);
        ASSERT_FALSE(Items(1).empty()) << type;
        const EngineRect building = Items(1).back().dest;
        ASSERT_EQ(Items(2).size(), row->SmokePosition.RowCount()) << type;
        for (const DrawItem& puff : Items(2)) {
            const int32_t x = (puff.dest.left + puff.dest.right) / 2, y = puff.dest.bottom;
            EXPECT_TRUE(x > building.left && x < building.right && y > building.top && y < building.bottom)
                << type << ": " << x << " " << y;
        }
        const TextureHandle first = Items(2).front().texture;
        // Three frame times later each puff is three steps on.
        for (uint32_t k = 1; k <= 3; ++k)
            f->ProductionTick(k * 1000u);
        ClearLayers();
        DrawMapObject(*f);
        EXPECT_NE(Items(2).front().texture, first) << type;
        DeleteMapObject(f->GetId());
    }
    EXPECT_GT(smoking, 0);
    EXPECT_TRUE(GraphicSets::PlaceholderKeys().empty());
}

// A crop farm's field shows the growth stage of its own field: bare and
// ripe fields are different pictures.
TEST_F(FactoryDrawingTest, CropFieldsShowTheirGrowthStage) {
    const std::vector<int32_t> farms = TypesOfKind({kCropFarm});
    ASSERT_FALSE(farms.empty());
    uint32_t w = 0, h = 0;
    Factory* f = Build(farms[0], 0, 0, w, h);
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(f->GetFieldStages().empty());
    std::set<TextureHandle> looks;
    for (uint32_t stage : {0u, 2u, 4u}) {
        for (uint32_t k = 0; k < f->GetFieldStages().size(); ++k)
            f->SetFieldStage(k, stage);
        ClearLayers();
        ASSERT_GE(DrawMapObject(*f), 2);
        // The field comes first, the farm's buildings last.
        looks.insert(Items(1).front().texture);
    }
    EXPECT_EQ(looks.size(), 3u);
    EXPECT_TRUE(GraphicSets::PlaceholderKeys().empty());
}

// An animal farm's pasture fence and an attraction site's hoarding: a
// picture for every fence tile, each within the site; the pasture fence in
// its owner's colour, the hoarding as it is.
TEST_F(FactoryDrawingTest, FencesRunRoundTheSite) {
    const std::vector<int32_t> types = TypesOfKind({kAnimalFarm, kAttraction});
    ASSERT_GE(types.size(), 2u);
    for (int32_t type : types) {
        uint32_t w = 0, h = 0;
        Factory* f = Build(type, 0, 0, w, h);
        ASSERT_NE(f, nullptr) << type;
        ClearLayers();
        const bool farm = FactoryTable::Find(type)->FactoryTyp == kAnimalFarm;
        const size_t tiles = farm ? AnimalFarmFence(kAt, kAt, int32_t(w), int32_t(h)).size()
                                  : AttractionFence(kAt, kAt, int32_t(w), int32_t(h)).size();
        EXPECT_EQ(DrawMapObject(*f), int32_t(tiles)) << type;
        const EngineRect area = FootprintRectOf(kAt, kAt, 0, int32_t(w), int32_t(h));
        const uint32_t colour = farm ? uint32_t(GetObjectOwnerColour(*f)) : 0u;
        for (const DrawItem& item : Items(1)) {
            EXPECT_TRUE(Inside(item, area)) << type;
            EXPECT_EQ(item.colour, colour) << type;
        }
        DeleteMapObject(f->GetId());
    }
    EXPECT_TRUE(GraphicSets::PlaceholderKeys().empty());
}

// A town's name sign: nothing while the signs are off; on, its two ends and
// enough middle pieces for the name, on the layer above the buildings, none
// a placeholder, and the name queued over it. A longer name gets a longer
// sign.
TEST_F(FactoryDrawingTest, TownNameSignsStretchOverTheirNames) {
    FontManager::SetDefinitionFile("gamedata/config/fonts.xml");
    FontManager::Init(true);
    City* town = CreateCity(12, 12, 5, 5, 0);
    ASSERT_NE(town, nullptr);
    const auto drawSign = [&](const std::string& name) {
        town->SetName(name);
        ClearLayers();
        ClearTextQueue(CurrentWorld());
        return DrawCityNameSigns(CurrentWorld());
    };
    EXPECT_EQ(drawSign("Ashby"), 0) << "the signs are off";
    EXPECT_TRUE(TextQueueOf().items.empty());
    ObjectDrawSwitchesOf().signs = true;
    const int32_t shortSign = drawSign("Ashby");
    EXPECT_GE(shortSign, 3);
    EXPECT_EQ(Items(2).size(), size_t(shortSign));
    EXPECT_TRUE(Items(1).empty());
    ASSERT_EQ(TextQueueOf().items.size(), 1u);
    EXPECT_EQ(TextQueueOf().items[0].text, "Ashby");
    // The pieces join from the left end to the right end.
    for (size_t i = 1; i < Items(2).size(); ++i)
        EXPECT_EQ(Items(2)[i].dest.left, Items(2)[i - 1].dest.right);
    EXPECT_GT(drawSign("Great Ashby upon the Marsh"), shortSign);
    EXPECT_TRUE(GraphicSets::PlaceholderKeys().empty());
    DeleteAllCities();
    ObjectDrawSwitchesOf() = {};
    FontManager::Reset();
}

// A yard module runs its belt while the buildings animate: each object
// pass whose frame time has passed shows its next picture, after the last
// the first again; with the object detail off it stands still, and every
// picture is one of the yard's own.
TEST_F(FactoryDrawingTest, YardModulesAnimateWithTheBuildings) {
    constexpr int32_t kYard = 3;
    Factory* f = nullptr;
    uint32_t yardAt = 0;
    for (int32_t type : TypesOfKind({0, 1, 2, 7})) {
        for (int32_t size = 0; size < 3 && !f; ++size) {
            uint32_t w = 0, h = 0;
            Factory* built = Build(type, size, 0, w, h);
            ASSERT_NE(built, nullptr);
            const FactoryLayoutRow* layout = FactoryLayoutTable::Find(built->GetLayoutRow());
            const uint32_t row = built->GetLayoutVariant();
            for (uint32_t k = 0;
                 layout && row < layout->LayoutLeft.RowCount() && k < layout->LayoutLeft.ColumnCount() &&
                 layout->LayoutLeft.IntCell(k, row) != -1;
                 ++k)
                if (layout->LayoutLeft.IntCell(k, row) == kYard) {
                    f = built;
                    yardAt = k;
                    break;
                }
            if (!f)
                DeleteMapObject(built->GetId());
        }
        if (f)
            break;
    }
    ASSERT_NE(f, nullptr) << "no shipped layout has a yard";
    MapViewFrame& frame = MapViewFrameOf();
    GetFactoryLookupMap().clear();
    frame.moduleFrames.clear();
    const auto yard = [&](uint32_t detail, uint32_t t) {
        frame.objectDetail = detail;
        AdvanceBuildingAnimations(frame, t);
        ClearLayers();
        DrawMapObject(*f);
        return yardAt < Items(1).size() ? Items(1)[yardAt].texture : 0u;
    };
    const TextureHandle still = yard(0, 0);
    const TextureHandle first = yard(2, 10);
    EXPECT_EQ(yard(2, 100), first) << "within the frame time";
    const TextureHandle second = yard(2, 150);
    const TextureHandle third = yard(2, 300);
    EXPECT_EQ(yard(2, 450), first) << "after the last picture the first";
    EXPECT_EQ(std::set<TextureHandle>({still, first, second, third}).size(), 4u);
    EXPECT_EQ(yard(0, 600), still);
    EXPECT_TRUE(GraphicSets::PlaceholderKeys().empty());
    GetFactoryLookupMap().clear();
    frame.moduleFrames.clear();
    frame.objectDetail = 0;
}

} // namespace
