// The house variants are counted from the pictures installed on disk: the
// counts follow the graphics naming (colour sub-folder by style, a number's
// folder inside it, the plain zoom's file), a new game and a loaded game
// count alike, so a loaded game goes on as the saved one did, and the towns
// of the shipped data build houses of more than one look.
#include "data/file_locations.h"
#include "data/generated/tables.h"
#include "data/generated/town_tables.h"
#include "economy/new_world.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "tests/economy/shipped_game.h"
#include "tests/files/scratch_folder.h"
#include "view/installed_pictures.h"
#include "world/game_settings.h"
#include "world/living_building.h"
#include "world/object_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int32_t kHousePictureSet = 15;
constexpr uint32_t kCountedLevels = 4;

// Every style's counts of levels 1 to 4.
std::vector<std::vector<int32_t>> AllCounts() {
    std::vector<std::vector<int32_t>> counts;
    for (int32_t style = 0; style < LivingBuildingTable::RowCount(); ++style) {
        counts.emplace_back();
        for (uint32_t level = 0; level < kCountedLevels; ++level)
            counts.back().push_back(GetLivingBuildingValue(style, 0, level));
    }
    return counts;
}

// What a process that has not counted yet holds.
void ForgetCounts() {
    for (int32_t style = 0; style < LivingBuildingTable::RowCount(); ++style)
        if (LivingBuildingRow* row = LivingBuildingTable::FindMutable(style))
            row->Counters[0].fill(0);
}

class HouseVariantCountTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = InstallPath();
        InstallPictureLookup(game_.GetWorld());
    }
    void TearDown() override {
        UninstallPictureLookup(game_.GetWorld());
        InstallPath() = saved_;
        ResetAllTables();
    }
    std::string saved_;
    // The game holds its world current.
    Game game_;
};

TEST_F(HouseVariantCountTest, CountsFollowTheInstalledPictures) {
    ScratchFolder folder;
    InstallPath() = folder.Path();
    ASSERT_TRUE(TexturesTable::SetVirtualDirName(kHousePictureSet, "gfx\\Houses"));
    // Style 0: three looks of level 1 (one written in capitals), one of
    // level 2, level 4 only at another zoom and as a file of another kind.
    folder.Write("gfx/houses/000_plain/000_0_00_00_00_a.tga", "x");
    folder.Write("gfx/houses/000_plain/000_0_01_00_00_b.TGA", "x");
    folder.Write("gfx/houses/000_plain/000_0_02_00_00_c.tga", "x");
    folder.Write("gfx/houses/000_plain/001_0_00_00_00_a.tga", "x");
    folder.Write("gfx/houses/000_plain/003_1_00_00_00_a.tga", "x");
    folder.Write("gfx/houses/000_plain/003_0_00_00_00_a.txt", "x");
    // Style 1: level 3's looks in the number's own folder.
    folder.Write("gfx/houses/001_tall/002_big/002_0_00_00_00_a.tga", "x");
    folder.Write("gfx/houses/001_tall/002_big/002_0_01_00_00_b.tga", "x");
    // Style 2 has no folder; "0030" does not name style 3.
    folder.Write("gfx/houses/0030_other/000_0_00_00_00_a.tga", "x");
    for (int32_t style = 0; style < 4; ++style)
        LivingBuildingTable::GetOrCreateRow(style)->Counters[0].fill(7);

    CountLivingBuildingVariants();
    const std::vector<std::vector<int32_t>> expected = {
        {3, 1, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(AllCounts(), expected);

    // Without pictures (no folder of the kind, no such kind) nothing counts.
    InstallPath() = folder / "nowhere";
    CountLivingBuildingVariants();
    EXPECT_EQ(AllCounts(), std::vector<std::vector<int32_t>>(4, std::vector<int32_t>(4, 0)));
    EXPECT_FALSE(HasInstalledPicture(folder.Path(), SpriteRef{kHousePictureSet + 1, 0, 0, 0}));
}

// A game of the shipped data: towns that build houses draw their looks.
class ShippedHouseVariantsTest : public HouseVariantCountTest {
protected:
    void SetUp() override {
        HouseVariantCountTest::SetUp();
        ASSERT_TRUE(StartShippedGame(game_));
    }
    void TearDown() override {
        ResetWorld(game_);
        HouseVariantCountTest::TearDown();
    }
    void Run(uint32_t frames) {
        for (uint32_t i = 0; i < frames; ++i) {
            game_.AdvanceFrame(40);
            game_.Step();
        }
    }
};

TEST_F(ShippedHouseVariantsTest, NewAndLoadedGamesCountAlikeAndGoOnAlike) {
    const std::vector<std::vector<int32_t>> counted = AllCounts();
    ASSERT_FALSE(counted.empty());
    for (size_t style = 0; style < counted.size(); ++style)
        for (uint32_t level = 0; level < kCountedLevels; ++level)
            EXPECT_GT(counted[style][level], 1) << "style " << style << " level " << level + 1;

    NewWorldOptions options;
    options.settings.MapWidth = options.settings.MapHeight = 128;
    options.seed = 8;
    ASSERT_TRUE(GenerateNewWorld(game_, options));
    ASSERT_FALSE(BuildingsOf<LivingBuilding>(LivingBuilding::kSubtype).empty());
    EXPECT_EQ(AllCounts(), counted);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(SaveGameToMemory(game_, saved));
    Run(1500);
    std::vector<uint8_t> straight;
    ASSERT_TRUE(SaveGameToMemory(game_, straight));
    ASSERT_NE(straight, saved);

    // A process that loads the save has counted nothing before.
    ForgetCounts();
    ASSERT_TRUE(LoadGameFromMemory(game_, saved));
    EXPECT_EQ(AllCounts(), counted);
    Run(1500);
    std::vector<uint8_t> continued;
    ASSERT_TRUE(SaveGameToMemory(game_, continued));
    EXPECT_TRUE(continued == straight) << "the loaded game went on otherwise";
}

TEST_F(ShippedHouseVariantsTest, TownsBuildHousesOfMoreThanOneLook) {
    NewWorldOptions options;
    options.settings.MapWidth = options.settings.MapHeight = 128;
    options.seed = 3;
    ASSERT_TRUE(GenerateNewWorld(game_, options));
    Run(1500);
    const std::vector<LivingBuilding*> houses = BuildingsOf<LivingBuilding>(LivingBuilding::kSubtype);
    std::map<std::pair<int32_t, int32_t>, std::set<int32_t>> looks;
    for (const LivingBuilding* house : houses) {
        const int32_t variants = GetLivingBuildingValue(house->GetStyle(), 0, house->GetLevel() - 1u);
        if (house->GetLevel() >= 1 && house->GetLevel() <= kCountedLevels) {
            EXPECT_LT(house->GetVariant(), variants);
        }
        looks[{house->GetStyle(), house->GetLevel()}].insert(house->GetVariant());
    }
    size_t varied = 0;
    for (const auto& [styleLevel, variants] : looks)
        varied += variants.size() > 1 ? 1 : 0;
    EXPECT_GT(varied, 0u) << houses.size() << " houses all look alike";
}

} // namespace
