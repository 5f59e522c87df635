// The buildings of the towns and the landscape drawn with the shipped data
// and art: every house (each style, level and variant, and the
// construction stages), special building, storage hall, headquarters (each
// stage, era and region) and mountain is one picture of its own standing
// exactly on the footprint the game places it on, and none falls back to
// its kind's placeholder.
#include "data/generated/route_tables.h"
#include "data/generated/tables.h"
#include "data/generated/terrain_tables.h"
#include "data/generated/town_tables.h"
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/tiled_image.h"
#include "tests/view/shipped_view_fixture.h"
#include "view/installed_pictures.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/object_drawing.h"
#include "world/building.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/headquarter.h"
#include "world/island_template.h"
#include "world/living_building.h"
#include "world/mountain.h"
#include "world/object_manager.h"
#include "world/special_building.h"
#include "world/static_object_services.h"
#include "world/storage_hall.h"
#include "world/world_cell.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

constexpr int32_t kBuildingLayer = 1;
constexpr int32_t kX = 10, kY = 11;
// The house levels a town builds.
constexpr int32_t kHouseLevels = 4;
// The footprints the game gives these buildings, in tiles a side.
constexpr int32_t kSpecialSide = 2, kHallSide = 2, kHeadquarterSide = 3;

class TownArtTest : public ShippedViewTest {
protected:
    void SetUp() override {
        ShippedViewTest::SetUp();
        MapViewOf().colourShown.fill(0);
        GraphicSets::ReleaseAll();
    }
    void TearDown() override {
        SetMapGeneratorFlag(*world_, true);
        CurrentRegion() = 1;
        ShippedViewTest::TearDown();
    }

    // Draws the building and answers its one picture's texture, checking
    // that the picture covers exactly w x h tiles from the building's tile.
    TextureHandle DrawnOn(const Building& building, int32_t w, int32_t h, const std::string& what) {
        ClearLayers();
        EXPECT_GE(DrawMapBuilding(building), 1) << what;
        const std::vector<DrawItem>& items = Items(kBuildingLayer);
        EXPECT_EQ(items.size(), 1u) << what;
        if (items.empty())
            return 0;
        const DrawItem& item = items[0];
        EXPECT_EQ((EngineRect{item.x1, item.y1, item.x2, item.y2}),
                  FootprintRectOf(building.GetX(), building.GetY(), 0, w, h))
            << what;
        return item.texture;
    }

    template <typename T>
    static T* Create(int32_t subtype) {
        return dynamic_cast<T*>(CreateMapObject(kCategoryBuilding, subtype));
    }

    // No picture of these buildings' kinds fell back to the placeholder
    // (the headquarters' name sign is another kind's).
    static void ExpectNoPlaceholders() {
        static const std::set<int32_t> kKinds = {9, 13, 15, 16, 19};
        for (const SpriteKey& key : GraphicSets::PlaceholderKeys()) {
            if (!kKinds.count(key.kind))
                continue;
            ADD_FAILURE() << "placeholder for kind " << int(key.kind) << " number " << key.number << " frame "
                          << int(key.frame) << " colour " << int(key.colour);
        }
    }
};

// Finished houses of every style, level and variant the pictures offer
// stand on their one tile, each with a look of its own, and the towns
// count as many variants from the installed pictures; a growing house
// shows a construction stage on the same tile.
TEST_F(TownArtTest, HousesOfEveryStyleLevelAndVariantStandOnTheirTile) {
    std::set<TextureHandle> looks;
    int32_t houses = 0;
    SetMapGeneratorFlag(*world_, false);
    const std::string installed = InstallPath();
    InstallPath() = "gamedata";
    InstallPictureLookup(*world_);
    CountLivingBuildingVariants();
    UninstallPictureLookup(*world_);
    InstallPath() = installed;
    for (int32_t style = 0; style < LivingBuildingTable::RowCount(); ++style) {
        if (!LivingBuildingTable::Find(style))
            continue;
        for (int32_t level = 1; level <= kHouseLevels; ++level) {
            // The variants are the frames up to the first that is missing.
            int32_t variants = 0;
            for (int32_t variant = 0; variant < 100; ++variant) {
                const std::string what = "style " + std::to_string(style) + " level " +
                                         std::to_string(level) + " variant " + std::to_string(variant);
                auto* house = Create<LivingBuilding>(LivingBuilding::kSubtype);
                ASSERT_NE(house, nullptr);
                house->Init(1, uint8_t(style), uint8_t(level), uint8_t(variant));
                house->Place(kX, kY, LivingBuilding::kSubtype, 1, 1, 1);
                const size_t missing = GraphicSets::PlaceholderKeys().size();
                const TextureHandle look = DrawnOn(*house, 1, 1, what);
                DeleteMapObject(house->GetId());
                if (GraphicSets::PlaceholderKeys().size() != missing)
                    break;
                looks.insert(look);
                ++variants;
            }
            EXPECT_GE(variants, 1) << "style " << style << " level " << level;
            EXPECT_EQ(GetLivingBuildingValue(style, 0, uint32_t(level - 1)), variants)
                << "style " << style << " level " << level;
            houses += variants;
        }
    }
    EXPECT_GT(houses, 0);
    EXPECT_EQ(looks.size(), size_t(houses));

    // Growing from stage 0 while the flag is set.
    SetMapGeneratorFlag(*world_, true);
    auto* house = Create<LivingBuilding>(LivingBuilding::kSubtype);
    ASSERT_NE(house, nullptr);
    house->Init(1, 0, uint8_t(kHouseLevels), 0);
    house->Place(kX, kY, LivingBuilding::kSubtype, 1, 1, 1);
    ASSERT_EQ(house->GetShownLevel(), 0);
    const size_t missing = GraphicSets::PlaceholderKeys().size();
    EXPECT_EQ(looks.count(DrawnOn(*house, 1, 1, "construction stage 0")), 0u);
    EXPECT_EQ(GraphicSets::PlaceholderKeys().size(), missing);
}

// Special buildings, storage halls and headquarters cover the footprints
// the towns and the build commands give them.
TEST_F(TownArtTest, SpecialBuildingsHallsAndHeadquartersCoverTheirFootprint) {
    std::set<TextureHandle> looks;
    size_t drawn = 0;
    for (int32_t type = 0; type < SpecialBuildingTownTable::RowCount(); ++type) {
        if (!SpecialBuildingTownTable::Find(type))
            continue;
        auto* special = Create<SpecialBuilding>(SpecialBuilding::kSubtype);
        ASSERT_NE(special, nullptr);
        special->Init(1, type);
        special->Place(kX, kY, SpecialBuilding::kSubtype, kSpecialSide, kSpecialSide, 1);
        looks.insert(
            DrawnOn(*special, kSpecialSide, kSpecialSide, "special building " + std::to_string(type)));
        ++drawn;
        DeleteMapObject(special->GetId());
    }
    for (int32_t type = 0; type < StoragePlaceTable::RowCount(); ++type) {
        if (!StoragePlaceTable::Find(type))
            continue;
        auto* hall = Create<StorageHall>(StorageHall::kSubtype);
        ASSERT_NE(hall, nullptr);
        hall->SetTypeIndex(type);
        hall->Place(kX, kY, StorageHall::kSubtype, kHallSide, kHallSide, 1);
        looks.insert(DrawnOn(*hall, kHallSide, kHallSide, "storage hall " + std::to_string(type)));
        ++drawn;
        DeleteMapObject(hall->GetId());
    }
    // Every stage of the building in every region, through the years of
    // the graphic index.
    for (uint32_t region : {1u, 2u, 4u})
        for (uint32_t year : {1850u, 1900u, 1950u, 2000u}) {
            CurrentRegion() = region;
            GetGameClock()->SetYear(year);
            auto* headquarter = Create<Headquarter>(Headquarter::kSubtype);
            ASSERT_NE(headquarter, nullptr);
            headquarter->Place(kX, kY, Headquarter::kSubtype, kHeadquarterSide, kHeadquarterSide, 1);
            for (uint32_t part = 0; part < Headquarter::kPartCount; ++part) {
                if (part > 0)
                    headquarter->AddPart(part);
                const std::string what = "headquarters in region " + std::to_string(region) + " in " +
                                         std::to_string(year) + " with " + std::to_string(part) + " parts";
                looks.insert(DrawnOn(*headquarter, kHeadquarterSide, kHeadquarterSide, what));
            }
            DeleteMapObject(headquarter->GetId());
        }
    EXPECT_GT(drawn, 0u);
    // Each special building and hall looks different; the headquarters
    // differ by stage, era and region.
    EXPECT_GE(looks.size(), drawn + 6u * Headquarter::kPartCount);
    ExpectNoPlaceholders();
}

// A mountain stands on its anchor tile; its picture reaches from there to
// the far corner of its shape and covers at least the core.
TEST_F(TownArtTest, MountainsOfEveryShapeRiseOverTheirShape) {
    int32_t shapes = 0;
    for (int32_t t = 0; t < MountainsTable::RowCount(); ++t) {
        const MountainShape* shape = GetMountainTemplate(t);
        if (!shape || shape->columns <= 0 || shape->rows <= 0)
            continue;
        ++shapes;
        auto* mountain = Create<Mountain>(Mountain::kSubtype);
        ASSERT_NE(mountain, nullptr);
        mountain->Place(kX, kY, t, t, 0, 0, true);
        ClearLayers();
        EXPECT_EQ(DrawMapBuilding(*mountain), 1) << "shape " << t;
        ASSERT_EQ(Items(kBuildingLayer).size(), 1u) << "shape " << t;
        const DrawItem& item = Items(kBuildingLayer)[0];
        EXPECT_EQ((EngineRect{item.x1, item.y1, item.x2, item.y2}),
                  FootprintRectOf(kX, kY, 0, shape->columns - shape->anchorX, shape->rows - shape->anchorY))
            << "shape " << t;
        EXPECT_GE(shape->columns - shape->anchorX, mountain->GetWidth()) << "shape " << t;
        EXPECT_GE(shape->rows - shape->anchorY, mountain->GetHeight()) << "shape " << t;
        DeleteMapObject(mountain->GetId());
    }
    EXPECT_GT(shapes, 0);
    ExpectNoPlaceholders();
}

// Every decoration the shipped islands carry (forests, single trees,
// rocks) has a picture of its own standing on one tile, in each of the
// seasons that the months name.
TEST_F(TownArtTest, TheIslandsDecorationsHaveTheirPicturesInEverySeason) {
    std::set<std::pair<int32_t, int32_t>> graphics;
    InstallPath() = "gamedata";
    std::string folder;
    const std::vector<std::string> names = ListIslandFiles(folder);
    InstallPath() = ".";
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        IslandTemplate island;
        ASSERT_TRUE(LoadIsland(folder + "/" + name, &island)) << name;
        for (const WorldCell& cell : island.cells)
            if (cell.Kind() == kCellDecoration && (cell.word1 & decoration_bits::kOriginBit)) {
                const uint32_t graphic =
                    (cell.word1 >> decoration_bits::kGraphicShift) & decoration_bits::kGraphicMask;
                graphics.insert({int32_t(graphic >> 8), int32_t(graphic & 0xFF) - 1});
            }
    }
    EXPECT_GE(graphics.size(), 3u) << "trees of two kinds and rocks";
    std::set<int32_t> seasons;
    for (int32_t month = 0; month < 12; ++month)
        seasons.insert(SeasonOfMonth(uint32_t(month)));
    EXPECT_EQ(seasons.size(), 4u);
    std::set<TextureHandle> looks;
    for (const auto& [number, frame] : graphics)
        for (int32_t season : seasons) {
            GraphicSets::SetFieldA(uint8_t(season));
            const TiledImage* image = SpriteFetch(2, number, frame);
            ASSERT_NE(image, nullptr) << number << " " << frame;
            EXPECT_EQ(image->footprintX, 1) << number << " " << frame;
            EXPECT_EQ(image->footprintY, 1) << number << " " << frame;
            looks.insert(TextureHandle(image->textures.empty() ? 0 : image->textures[0]));
        }
    for (const SpriteKey& key : GraphicSets::PlaceholderKeys())
        ADD_FAILURE() << "placeholder for kind " << int(key.kind) << " number " << key.number << " frame "
                      << int(key.frame) << " season " << int(key.fieldA);
    EXPECT_GT(looks.size(), graphics.size()) << "the seasons look different";
}

} // namespace
