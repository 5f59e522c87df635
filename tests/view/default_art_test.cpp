// The pictures shipped in gamedata/ are complete for what the shipped
// tables ask for: every graphic set's folder exists with the placeholder
// its missing pictures fall back to, every vehicle type has a picture for
// each of its rotations, and the movers (town cars, the animals of the
// livestock farms, the harvesters of the crop farms) have theirs, every
// terrain row and the animated water have their own pictures, every route
// type on the ground its atlas, and the water colours keep the ground visible;
// detailed terrain has its transition and shore masks; the town houses,
// special buildings, storage halls, headquarters and the islands'
// mountains have theirs (the stations, bridges and tunnels:
// default_station_art_test.cpp), and every factory type, fence, sign,
// company icon and effect of the tables has its pictures, and so has every
// look of the signals and the level crossings' barriers.
#include "data/database.h"
#include "data/file_locations.h"
#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "data/generated/tables.h"
#include "data/generated/terrain_tables.h"
#include "data/generated/town_tables.h"
#include "data/generated/vehicle_tables.h"
#include "economy/city_config.h"
#include "engine/graphic_sets.h"
#include "platform/file.h"
#include "tests/shipped_data.h"
#include "view/construction_workers.h"
#include "view/map_view_state.h"
#include "view/signal_drawing.h"
#include "view/vehicle_drawing.h"
#include "world/island_template.h"
#include "world/living_building.h"
#include "world/mountain.h"
#include "world/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int32_t kVehicleKind = 11;
constexpr int32_t kLivestockFarm = 4;
constexpr int32_t kTerrainKind = 1;
constexpr int32_t kOverlayKind = 4;
constexpr int32_t kRouteKind = 8;
constexpr int32_t kWaterBaseSet = 300;
constexpr int32_t kOverlayBaseSet = 200;
constexpr int32_t kHeadquarterKind = 9;
constexpr int32_t kMountainKind = 13;
constexpr int32_t kHouseKind = 15;
constexpr int32_t kSpecialBuildingKind = 16;
constexpr int32_t kStorageHallKind = 19;
// The house levels of the town plan rules.
constexpr int32_t kHouseLevels = int32_t(std::tuple_size_v<BuildingSizeSet::value_type>);
constexpr int32_t kFactoryKind = 3;
constexpr int32_t kSignKind = 5;
constexpr int32_t kEffectKind = 7;
constexpr int32_t kCompanyIconKind = 12;
constexpr int32_t kExtrasKind = 20;
constexpr int32_t kTreeKind = 2;
// The vehicle types' purchase icons and new-model pictures.
constexpr int32_t kVehicleSetKind = 23;
// The consist buttons' pictures of the vehicle types.
constexpr int32_t kConsistSetKind = 22;

class DefaultArtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Only the shipped rows: tables that ship none keep no rows of earlier tests.
        ResetAllTables();
        Database db;
        ASSERT_TRUE(LoadShippedDatabase(db));
    }
    // The shipped tables are process-wide: later tests expect them empty.
    static void TearDownTestSuite() { ResetAllTables(); }

    // The folder of a graphic kind under gamedata/, empty when the kind has none.
    static std::string KindFolder(int32_t kind) {
        const char* name = TexturesTable::GetVirtualDirNameOf(kind);
        return name ? std::string("gamedata/") + name : std::string();
    }

    // The names of the pictures in a kind's folder.
    static const std::set<std::string>& Pictures(int32_t kind) {
        static std::map<int32_t, std::set<std::string>> cache;
        auto [at, fresh] = cache.try_emplace(kind);
        if (fresh) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(KindFolder(kind), ec))
                if (entry.is_regular_file())
                    at->second.insert(entry.path().filename().string());
        }
        return at->second;
    }

    // Whether a picture of (kind, number, frame, fieldA, fieldB) at zoom
    // variant 0 is there under the naming scheme.
    static bool HasPicture(int32_t kind, int32_t number, int32_t frame, int32_t a, int32_t b) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%03d_0_%02d_%02d_%02d_", number, frame, a, b);
        const std::set<std::string>& names = Pictures(kind);
        auto it = names.lower_bound(prefix);
        return it != names.end() && it->rfind(prefix, 0) == 0 && it->ends_with(".tga");
    }

    // The folder of a colour set inside a kind's folder: its name is the
    // colour's number ("%03d") followed by the end or a character that is no
    // digit. Empty when there is none.
    static std::string ColourFolder(int32_t kind, int32_t colour) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03d", colour);
        std::error_code ec;
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(KindFolder(kind), ec)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory() && name.rfind(digits, 0) == 0 &&
                (name.size() == 3 || !std::isdigit(static_cast<unsigned char>(name[3]))))
                found.push_back(entry.path().string());
        }
        std::sort(found.begin(), found.end());
        return found.empty() ? std::string() : found.front();
    }

    // The path of a picture of (number, frame) at zoom variant 0 in a
    // folder, empty when there is none.
    static std::string PictureIn(const std::string& folder, int32_t number, int32_t frame) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%03d_0_%02d_00_00_", number, frame);
        std::error_code ec;
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.rfind(prefix, 0) == 0 && name.ends_with(".tga"))
                found.push_back(entry.path().string());
        }
        std::sort(found.begin(), found.end());
        return found.empty() ? std::string() : found.front();
    }

    static std::vector<uint8_t> FileBytes(const std::string& path) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(plat::ReadWholeFile(path, bytes)) << path;
        return bytes;
    }
};

TEST_F(DefaultArtTest, EveryGraphicSetHasItsFolderAndPlaceholder) {
    ASSERT_GT(TexturesTable::RowCount(), kHarvesterSpriteKind);
    for (int32_t kind = 0; kind < TexturesTable::RowCount(); ++kind) {
        const std::string folder = KindFolder(kind);
        ASSERT_FALSE(folder.empty()) << kind;
        // The interface's images are taken by name and never fall back to a
        // stand-in: its folder has none.
        if (kind == GraphicSets::kInterfaceKind)
            continue;
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/dummy.tga"))
            << "kind " << kind << ": " << folder;
    }
    // The movers', the trees' and the extras' sets are folders of their own,
    // so that their numbers do not take other sets' pictures (a tree of set 0
    // would take the terrain's first transition mask; a vehicle type's
    // picture, a terrain picture of the same number and frame).
    for (int32_t kind : {kPrivateCarSpriteKind, kHarvesterSpriteKind, kExtrasKind, kTreeKind, kVehicleSetKind,
                         kConsistSetKind})
        EXPECT_NE(KindFolder(kind), "gamedata/gfx") << kind;
}

TEST_F(DefaultArtTest, EveryVehicleTypeHasEachRotation) {
    int32_t types = 0;
    for (int32_t row = 0; row < VehicleTable::RowCount(); ++row) {
        const VehicleRow* v = VehicleTable::Find(row);
        if (!v)
            continue;
        ++types;
        for (int32_t r = 0; r < std::max(v->NrOfRotations, 1); ++r) {
            EXPECT_TRUE(HasPicture(kVehicleKind, row, 0, r, 0)) << "vehicle " << row << " rotation " << r;
        }
        // Its consist button's picture; a train's units also turned round.
        EXPECT_TRUE(HasPicture(kConsistSetKind, row, 0, 0, 0)) << "vehicle " << row;
        if (v->ConnectionType == 1) {
            EXPECT_TRUE(HasPicture(kConsistSetKind, row, 2, 0, 0)) << "vehicle " << row << " turned";
        }
    }
    EXPECT_GT(types, 0);
}

TEST_F(DefaultArtTest, EveryMoverHasItsPictures) {
    for (int32_t row = 0; row < PrivateCarTable::RowCount(); ++row) {
        const PrivateCarRow* car = PrivateCarTable::Find(row);
        for (int32_t r = 0; car && r < std::max(car->NrOfRotations, 1); ++r) {
            EXPECT_TRUE(HasPicture(kPrivateCarSpriteKind, row, 0, r, 0)) << "town car " << row << " " << r;
        }
    }
    // A town car of a type without a picture of its own takes the first's.
    EXPECT_TRUE(HasPicture(kPrivateCarSpriteKind, 0, 0, 0, 0));

    int32_t farms = 0, harvesters = 0;
    for (int32_t row = 0; row < FactoryTable::RowCount(); ++row) {
        const FactoryRow* f = FactoryTable::Find(row);
        if (!f)
            continue;
        if (f->FactoryTyp == kLivestockFarm) {
            ++farms;
            for (int32_t r = 0; r < kMoverRotations; ++r)
                for (int32_t a = 0; a < std::max(f->NrOfAnimalFrames, 1); ++a) {
                    EXPECT_TRUE(HasPicture(kAnimalSpriteKind, row, kAnimalSpriteFrame, r, a))
                        << "animal of farm " << row << " rotation " << r << " step " << a;
                }
        }
        const ValueTable& ids = f->HarvesterIDTable;
        for (uint32_t i = 0; ids.ColumnCount() >= 2 && i < ids.RowCount(); ++i) {
            ++harvesters;
            for (int32_t r = 0; r < kMoverRotations; ++r) {
                EXPECT_TRUE(HasPicture(kHarvesterSpriteKind, ids.IntCell(1, i), 0, r, 0))
                    << "harvester " << ids.IntCell(1, i) << " of farm " << row << " rotation " << r;
            }
        }
    }
    EXPECT_GT(farms, 0);
    EXPECT_GT(harvesters, 0);
}

// The map view draws each cell with its terrain row's picture, the sea
// with the water records' textures and the map overlay over it all: none
// of them may fall back to the placeholder.
TEST_F(DefaultArtTest, EveryTerrainRowAndTheWaterAndTheOverlayHaveTheirPictures) {
    int32_t water = 0;
    for (int32_t row = 0; row < TerrainTable::RowCount(); ++row) {
        const TerrainRow* t = TerrainTable::Find(row);
        if (!t)
            continue;
        EXPECT_TRUE(HasPicture(kTerrainKind, row, 0, 0, 0)) << "terrain row " << row;
        water += t->IsWater != 0 && t->WaterAnimationType > 0;
    }
    EXPECT_GT(water, 0);
    // The records start alike: the two layers' frames 0 and 1 and the single
    // layer's frame 2 of their sets.
    const WaterAnimation w;
    EXPECT_TRUE(HasPicture(kOverlayKind, kWaterBaseSet + int32_t(w.textureA), 0, 0, 0));
    EXPECT_TRUE(HasPicture(kOverlayKind, kWaterBaseSet + int32_t(w.textureB), 1, 0, 0));
    EXPECT_TRUE(HasPicture(kOverlayKind, kWaterBaseSet + int32_t(w.textureC), 2, 0, 0));
    // The map overlay, drawn while the overlay setting is on, as it is at start.
    const MapViewState view;
    EXPECT_NE(view.viewToggle, 0u);
    EXPECT_TRUE(HasPicture(kOverlayKind, kOverlayBaseSet + int32_t(view.overlaySet),
                           int32_t(view.overlayFrame), 0, 0));
}

// Every route type laid on the ground draws its tiles from the cells of its
// graphic set's atlas; a road's set also holds the level crossings.
TEST_F(DefaultArtTest, EveryRouteTypeOnTheGroundHasItsAtlas) {
    int32_t types = 0;
    for (int32_t row = 0; row < RouteBuilderTable::RowCount(); ++row) {
        const RouteBuilderRow* r = RouteBuilderTable::Find(row);
        if (!r || r->ConstructionCost <= 0 || r->IsBridge != 0)
            continue;
        ++types;
        EXPECT_TRUE(HasPicture(kRouteKind, r->GfxIndex, 0, 0, 0)) << "route type " << row;
        if (r->RouteType == 2) {
            EXPECT_TRUE(HasPicture(kRouteKind, r->GfxIndex, 1, 0, 0)) << "crossings of route type " << row;
        }
    }
    EXPECT_GT(types, 1);
}

// Detailed terrain multiplies every block corner by the water colour of its
// cell: index 0 (no water colour, every generated tile) must leave the
// terrain as it is, and the generator's and the other rows' colours must
// show, not black out the ground.
TEST_F(DefaultArtTest, WaterColoursKeepTheTerrainVisible) {
    InitMapViewTables();
    EXPECT_EQ(GetWaterColour(0), 0xFFFFFFFFu);
    ASSERT_GT(WaterColorTable::RowCount(), 1);
    for (int32_t row = 1; row < WaterColorTable::RowCount(); ++row) {
        const WaterColorRow* w = WaterColorTable::Find(row);
        ASSERT_NE(w, nullptr) << "water colour " << row;
        const uint32_t c = GetWaterColour(uint32_t(row));
        for (int shift : {0, 8, 16})
            EXPECT_GE((c >> shift) & 0xFF, 0x40u) << "water colour " << row << std::hex << " 0x" << c;
        // Where the display lacks two texture stages the colour becomes this terrain.
        const TerrainRow* t = TerrainTable::Find(w->TerrainIndexMapping);
        EXPECT_TRUE(t && t->IsWater) << "water colour " << row << " maps to terrain "
                                     << w->TerrainIndexMapping;
    }
    const EditorRow* editor = EditorTable::Find(0);
    ASSERT_NE(editor, nullptr);
    const ValueTable& initial = editor->InitialWaterColor;
    ASSERT_GE(initial.ColumnCount(), 2u);
    for (uint32_t r = 0; r < initial.RowCount(); ++r) {
        const int32_t index = initial.IntCell(1, r);
        EXPECT_TRUE(index >= 0 && index < WaterColorTable::RowCount()) << "InitialWaterColor row " << r;
    }
    InitMapViewTables();
}

// Every house style a town may take (a LivingBuilding row) has a colour
// folder with pictures of each level of the town plan rules: the variants
// of a level are frames 0, 1, ... without a gap (the variant count is the
// frames found, and a town draws a variant below it), and the levels look
// different. The construction stages a growing house shows (numbers 0 to
// the top level - 1) have their own folder.
TEST_F(DefaultArtTest, EveryTownHouseStyleLevelAndStageHasItsPictures) {
    constexpr int32_t kMaxFrames = 100;
    ASSERT_GT(LivingBuildingTable::RowCount(), 0);
    for (int32_t style = 0; style < LivingBuildingTable::RowCount(); ++style) {
        if (!LivingBuildingTable::Find(style))
            continue;
        const std::string folder = ColourFolder(kHouseKind, style);
        ASSERT_FALSE(folder.empty()) << "house style " << style;
        std::set<std::vector<uint8_t>> looks;
        for (int32_t level = 1; level <= kHouseLevels; ++level) {
            int32_t variants = 0;
            while (variants < kMaxFrames && !PictureIn(folder, level - 1, variants).empty())
                ++variants;
            EXPECT_GE(variants, 1) << "house style " << style << " level " << level;
            for (int32_t frame = variants + 1; frame < kMaxFrames; ++frame) {
                EXPECT_TRUE(PictureIn(folder, level - 1, frame).empty())
                    << "house style " << style << " level " << level << ": frame " << frame
                    << " after the missing frame " << variants;
            }
            if (variants > 0)
                looks.insert(FileBytes(PictureIn(folder, level - 1, 0)));
        }
        EXPECT_EQ(looks.size(), size_t(kHouseLevels)) << "house style " << style;
    }
    const std::string stages = ColourFolder(kHouseKind, LivingBuilding::kStageFolder);
    ASSERT_FALSE(stages.empty());
    for (int32_t stage = 0; stage < kHouseLevels; ++stage) {
        EXPECT_FALSE(PictureIn(stages, stage, 0).empty()) << "construction stage " << stage;
    }
}

// The special buildings towns place and the storage halls companies build:
// one picture per row. Headquarters: one per count of added parts (every
// Headquarter row is a part) in every colour folder the graphic index of
// the part rows' years names, and in the same shifted by 3 for regions 2
// and 4.
TEST_F(DefaultArtTest, EverySpecialBuildingStorageHallAndHeadquartersHasItsPictures) {
    int32_t specials = 0, halls = 0, parts = 0;
    for (int32_t row = 0; row < SpecialBuildingTownTable::RowCount(); ++row)
        if (SpecialBuildingTownTable::Find(row)) {
            ++specials;
            EXPECT_TRUE(HasPicture(kSpecialBuildingKind, row, 0, 0, 0)) << "special building " << row;
        }
    for (int32_t row = 0; row < StoragePlaceTable::RowCount(); ++row)
        if (StoragePlaceTable::Find(row)) {
            ++halls;
            EXPECT_TRUE(HasPicture(kStorageHallKind, row, 0, 0, 0)) << "storage hall " << row;
        }
    std::set<int32_t> folders = {0};
    for (int32_t row = 0; row < HeadquarterTable::RowCount(); ++row) {
        const HeadquarterRow* part = HeadquarterTable::Find(row);
        if (!part)
            continue;
        ++parts;
        for (uint32_t r = 0; r < part->GrafikSet.RowCount(); ++r) {
            folders.insert(part->GrafikSet.IntCell(1, r));
            folders.insert(part->GrafikSet.IntCell(1, r) + 3);
        }
    }
    EXPECT_GT(specials, 0);
    EXPECT_GT(halls, 0);
    ASSERT_GT(parts, 0);
    for (int32_t folder : folders) {
        const std::string path = ColourFolder(kHeadquarterKind, folder);
        ASSERT_FALSE(path.empty()) << "headquarters colour folder " << folder;
        for (int32_t count = 0; count < parts; ++count) {
            EXPECT_FALSE(PictureIn(path, count, 0).empty())
                << "headquarters colour folder " << folder << " with " << count << " parts added";
        }
    }
}

// Mountains come onto the map with the shipped islands: each one's graphic
// number and shape (the frame) has its picture.
TEST_F(DefaultArtTest, EveryMountainOfTheShippedIslandsHasItsPicture) {
    int32_t mountains = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("gamedata/Islands", ec)) {
        if (entry.path().extension() != ".mdi")
            continue;
        IslandTemplate island;
        ASSERT_TRUE(LoadIsland(entry.path().string(), &island)) << entry.path();
        for (const auto& m : island.mountains) {
            if (!m)
                continue;
            ++mountains;
            EXPECT_TRUE(HasPicture(kMountainKind, m->GetGraphicNumber(), m->GetTemplateIndex(), 0, 0))
                << entry.path() << ": mountain " << m->GetGraphicNumber() << " shape "
                << m->GetTemplateIndex();
        }
    }
    EXPECT_GT(mountains, 0);
}

// Detailed terrain (on at start) blends the terrain of a block's corners
// through transition masks of the overlay kind: mask 0 in its two
// variations and masks 1 to 3 between kinds of land and, where the Terrain
// rows put land beside water, mask 100 in its three variations and masks
// 101 to 107 at the shore. A block missing one falls back to its plain
// terrain, stepped by whole blocks.
TEST_F(DefaultArtTest, DetailedTerrainHasItsTransitionMasks) {
    EXPECT_NE(MapViewState{}.detailedTerrain, 0);
    bool land = false, water = false;
    for (int32_t row = 0; row < TerrainTable::RowCount(); ++row)
        if (const TerrainRow* t = TerrainTable::Find(row))
            (t->IsWater ? water : land) = true;
    ASSERT_TRUE(land);
    struct Mask {
        int32_t number, frames;
    };
    std::vector<Mask> masks = {{0, 2}, {1, 1}, {2, 1}, {3, 1}};
    if (water)
        for (int32_t number = 100; number <= 107; ++number)
            masks.push_back({number, number == 100 ? 3 : 1});
    for (const Mask& m : masks)
        for (int32_t frame = 0; frame < m.frames; ++frame)
            EXPECT_TRUE(HasPicture(kOverlayKind, m.number, frame, 0, 0))
                << "mask " << m.number << " frame " << frame;
}

// Every factory type placed on the map (all but the towns' centres) has its
// building and its smoke; a crop farm its field at each growth
// stage (0 bare to 4 ripe); the other kinds that build modules each module
// of the layout rows they are built and grown with; animal farms their
// pasture fence (field A 0 along the top and bottom, 1 along the sides),
// attraction sites their hoarding on each of the four sides.
TEST_F(DefaultArtTest, EveryFactoryTypeHasItsBuildingModulesFieldsAndFences) {
    constexpr int32_t kCropFarm = 3, kTownCentre = 5, kAttraction = 6, kFieldFrame = 93, kGrowthStages = 5;
    int32_t types = 0, crops = 0, animals = 0, attractions = 0, modules = 0;
    for (int32_t row = 0; row < FactoryTable::RowCount(); ++row) {
        const FactoryRow* f = FactoryTable::Find(row);
        if (!f || f->FactoryTyp == kTownCentre)
            continue;
        ++types;
        EXPECT_TRUE(HasPicture(kFactoryKind, row, 0, 0, 0)) << "building of factory " << row;
        crops += f->FactoryTyp == kCropFarm;
        animals += f->FactoryTyp == kLivestockFarm;
        attractions += f->FactoryTyp == kAttraction;
        if (f->FactoryTyp == kCropFarm)
            for (int32_t stage = 0; stage < kGrowthStages; ++stage) {
                EXPECT_TRUE(HasPicture(kFactoryKind, row, kFieldFrame, stage, 0))
                    << "field of farm " << row << " stage " << stage;
            }
        if (f->FactoryTyp == kCropFarm || f->FactoryTyp == kLivestockFarm || f->FactoryTyp == kAttraction)
            continue;
        for (int32_t size = f->SizeIndexStart; size <= f->SizeIndexStart + 2; ++size) {
            const FactoryLayoutRow* layout = FactoryLayoutTable::Find(size);
            if (!layout)
                continue;
            for (const ValueTable* list : {&layout->LayoutLeft, &layout->LayoutRight})
                for (uint32_t r = 0; r < list->RowCount(); ++r)
                    for (uint32_t k = 0; k < list->ColumnCount() && list->IntCell(k, r) != -1; ++k) {
                        ++modules;
                        EXPECT_TRUE(HasPicture(kFactoryKind, row, list->IntCell(k, r), 0, 0))
                            << "module " << list->IntCell(k, r) << " of factory " << row << " size " << size;
                    }
        }
    }
    EXPECT_GT(types, 0);
    EXPECT_GT(modules, 0);
    // The smoke over the buildings, each of the eight steps of each look.
    for (int32_t row = 0; row < FactoryTable::RowCount(); ++row) {
        const FactoryRow* f = FactoryTable::Find(row);
        for (uint32_t r = 0; f && r < f->SmokePosition.RowCount(); ++r)
            for (int32_t step = 0; step < 8; ++step) {
                EXPECT_TRUE(
                    HasPicture(kEffectKind, 4, int32_t(f->SmokePosition.CellOr(1, r, -1.0f)), 0, step))
                    << "smoke of factory " << row << " row " << r << " step " << step;
            }
    }
    for (int32_t a = 0; animals > 0 && a < 2; ++a) {
        EXPECT_TRUE(HasPicture(kEffectKind, 2, 0, a, 0)) << "pasture fence " << a;
    }
    for (int32_t side = 0; attractions > 0 && side < 4; ++side) {
        EXPECT_TRUE(HasPicture(kEffectKind, 7, 0, side, 0)) << "site hoarding " << side;
    }
    EXPECT_GT(crops + animals + attractions, 0);
}

// The name sign (posts, board and rail), the markers over a car's cargo
// icon, and the icon of every company graphic number a player can hold.
TEST_F(DefaultArtTest, SignsMarkersAndCompanyIconsArePainted) {
    for (int32_t frame : {0, 4, 5}) {
        EXPECT_TRUE(HasPicture(kSignKind, 6, frame, 0, 0)) << "name sign frame " << frame;
    }
    for (int32_t marker : {1, 2}) {
        EXPECT_TRUE(HasPicture(kSignKind, marker, 0, 0, 0)) << "marker " << marker;
    }
    for (int32_t g = 0; g < int32_t(kPlayerSlotCount); ++g) {
        EXPECT_TRUE(HasPicture(kCompanyIconKind, g, 0, 0, 0)) << "company icon " << g;
    }
}

// The effects drawn from the tables' rows: each step of an explosion, both
// images of a spray kind, and each rotation and step of a landscape extra
// with its shadow (none for the figures that fall down the screen).
TEST_F(DefaultArtTest, EveryEffectRowHasItsPictures) {
    for (int32_t row = 0; row < ExplosionTable::RowCount(); ++row) {
        const ExplosionRow* e = ExplosionTable::Find(row);
        for (int32_t step = 0; e && step < e->NrOfFrames; ++step) {
            EXPECT_TRUE(HasPicture(kEffectKind, 0, row, 0, step)) << "explosion " << row << " step " << step;
        }
    }
    for (int32_t row = 0; row < GischtTable::RowCount(); ++row)
        for (int32_t image = 0; GischtTable::Find(row) && image < 2; ++image) {
            EXPECT_TRUE(HasPicture(kEffectKind, 3, row, image, 0)) << "spray " << row << " image " << image;
        }
    for (int32_t row = 0; row < GimmickTable::RowCount(); ++row) {
        const GimmickRow* g = GimmickTable::Find(row);
        if (!g)
            continue;
        const GimmickCategoryRow* category = GimmickCategoryTable::Find(g->Category);
        const bool shadow = !category || category->Movement != 4;
        for (int32_t r = 0; r < std::max(g->NrOfRotations, 1); ++r)
            for (int32_t a = 0; a < std::max(g->NrOfAnimPerRot, 1); ++a) {
                EXPECT_TRUE(HasPicture(kExtrasKind, row, 0, r, a)) << "extra " << row << " " << r << " " << a;
                EXPECT_TRUE(!shadow || HasPicture(kExtrasKind, row, 1, r, a))
                    << "shadow of extra " << row << " " << r << " " << a;
            }
    }
    // The spray a moving ship throws up.
    EXPECT_TRUE(HasPicture(kEffectKind, 5, 0, 0, 0));
    // Each step of every smoke type of the engines.
    std::set<int32_t> smokeTypes;
    for (int32_t row = 0; row < VehicleTable::RowCount(); ++row)
        if (const VehicleRow* v = VehicleTable::Find(row))
            smokeTypes.insert(v->SmokeType);
    for (int32_t type : smokeTypes)
        for (int32_t step = 0; step < 8; ++step)
            EXPECT_TRUE(HasPicture(kEffectKind, kSmokePictureNumber, type, 0, step))
                << "engine smoke " << type << " step " << step;
    // A steam engine (the kind that takes water) says where its chimney is
    // for each straight heading, so that its smoke is seen at all.
    for (int32_t row = 0; row < VehicleTable::RowCount(); ++row) {
        const VehicleRow* v = VehicleTable::Find(row);
        if (v && v->VehicleType == 5) {
            EXPECT_GE(v->SmokePosition.RowCount(), 4u) << "no chimney for the smoke of engine " << row;
            EXPECT_GE(v->SmokePosition.ColumnCount(), 2u) << "no chimney for the smoke of engine " << row;
        }
    }
    // Each step of every route construction worker.
    for (int32_t row = 0; row < RouteConstructionWorkerTable::RowCount(); ++row) {
        const RouteConstructionWorkerRow* w = RouteConstructionWorkerTable::Find(row);
        for (int32_t step = 0; w && step < w->NrOfFrames; ++step)
            EXPECT_TRUE(HasPicture(kEffectKind, kConstructionWorkerNumber, row, 0, step))
                << "construction worker " << row << " step " << step;
    }
    // The marker of the map cell under the mouse, fetched by its name.
    EXPECT_TRUE(
        std::filesystem::is_regular_file(KindFolder(GraphicSets::kInterfaceKind) + "/cursor_sb2_cursor.tga"));
}

// Each barrier of a crossing of straight road, open and closed, in the look
// of either speed unit setting; each signal that can be placed (a row of
// the Signal table) of every kind, including the -1 of captured track, and
// style, on track along either axis, with each pair of lamps.
TEST_F(DefaultArtTest, SignalsAndCrossingBarriersHaveTheirPictures) {
    for (uint32_t units : {0u, 1u, 2u})
        for (uint32_t pattern : {5u, 10u})
            for (int32_t i = 0; i < 2; ++i) {
                int32_t field = 0, part = 0;
                ASSERT_TRUE(BarrierPlace(pattern, i, field, part));
                for (int32_t b : {kBarrierOpen, kBarrierClosed}) {
                    EXPECT_TRUE(HasPicture(kRouteKind, kCrossingBarrierSet, BarrierFrame(units), field, b))
                        << "barrier " << field << " units " << units << " state " << b;
                }
            }
    int32_t rows = 0;
    for (int32_t row = 0; row < SignalTable::RowCount(); ++row) {
        if (!SignalTable::Find(row))
            continue;
        ++rows;
        for (int32_t kind : {-1, 0, 1})
            for (uint8_t style = 0; style < kSignalStyles; ++style)
                for (uint32_t pattern : {5u, 10u})
                    for (int32_t lamps = 0; lamps < 4; ++lamps) {
                        EXPECT_TRUE(HasPicture(kRouteKind, kSignalSet, SignalFrame(kind, style),
                                               SignalField(pattern), lamps))
                            << "signal kind " << kind << " style " << int(style) << " pattern " << pattern
                            << " lamps " << lamps;
                    }
    }
    EXPECT_GT(rows, 0);
}

} // namespace
