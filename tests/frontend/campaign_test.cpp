// The campaign's rules: which missions a region's progress lists, which
// file a mission number finds, and a mission's own database read over the
// shipped one and given back when a game without one follows.
#include "../shipped_data.h"
#include "app/game_status.h"
#include "data/generated/economy_tables.h"
#include "data/generated/interface_tables.h"
#include "frontend/campaign.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "ingame/in_game_windows.h"
#include "ingame/mission_dialogs.h"
#include "tests/ingame/shown_world.h"
#include "view/interface_state.h"
#include "world/game_settings.h"
#include "world/static_object_services.h"

#include <gtest/gtest.h>
#include <optional>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A scratch folder of the test's own, removed after it.
class ScratchFolder {
public:
    ScratchFolder() {
        // Made anew by the system: the same case may run in several
        // processes at once (the split and the shuffled runs).
        std::string pattern = (fs::temp_directory_path() / "md-campaign-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a scratch folder");
        path_ = pattern;
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    std::string Path() const { return path_.string(); }
    void Write(const std::string& name, const std::string& text) const {
        fs::create_directories((path_ / name).parent_path());
        std::ofstream(path_ / name, std::ios::binary) << text;
    }

private:
    fs::path path_;
};

class CampaignMissions : public ::testing::Test {
protected:
    void SetUp() override {
        // Rows 0 to 5 in the regions 2, 2, 1, 2, 4, 1.
        MissionControlTable::Clear();
        const int32_t regions[] = {2, 2, 1, 2, 4, 1};
        for (int32_t i = 0; i < 6; ++i)
            MissionControlTable::GetOrCreateRow(i)->RegionCode = regions[i];
    }
    void TearDown() override { ASSERT_TRUE(LoadShippedDatabase()); }
};

TEST_F(CampaignMissions, ProgressUnlocksTheRegionsRows) {
    struct Case {
        const char* what;
        int32_t region, progress;
        std::vector<int32_t> rows;
        int32_t stored;
    };
    const Case cases[] = {
        {"no progress lists the region's first mission", 2, -1, {0}, -1},
        {"no progress in Europe lists its first", 1, -1, {2}, -1},
        {"progress 3 lists the region's rows up to 3", 2, 3, {0, 1, 3}, 3},
        {"progress 0 lists only row 0", 2, 0, {0}, 0},
        {"any progress in Europe opens the region", 1, 0, {2, 5}, 99},
        {"Europe past row 7 keeps its progress", 1, 8, {2, 5}, 8},
        {"any progress in Australia opens the region", 4, 13, {4}, 99},
        {"Australia past row 13 keeps its progress", 4, 14, {4}, 14},
    };
    for (const Case& c : cases) {
        int32_t progress = c.progress;
        EXPECT_EQ(ListCampaignMissions(c.region, progress), c.rows) << c.what;
        EXPECT_EQ(progress, c.stored) << c.what;
    }
    int32_t none = -1;
    EXPECT_TRUE(ListCampaignMissions(8, none).empty());
}

// A player without a settings file has won nothing: each region offers
// its first mission only (progress 0 would open all of Europe).
TEST_F(CampaignMissions, ANewPlayerIsOfferedEachRegionsFirstMission) {
    UserSettings settings;
    const struct {
        int32_t region;
        std::vector<int32_t> rows;
    } regions[] = {{kRegionEurope, {2}}, {kRegionUsa, {0}}, {kRegionAustralia, {4}}};
    for (const auto& r : regions) {
        int32_t progress = settings.missionProgress[RegionCodeToIndex(uint32_t(r.region))];
        EXPECT_EQ(ListCampaignMissions(r.region, progress), r.rows) << r.region;
        EXPECT_EQ(progress, -1) << r.region;
    }
}

TEST(CampaignFiles, TheFirstFileOfTheNumberAndExtensionIsFound) {
    ScratchFolder folder;
    for (const char* name :
         {"05_b.mds", "05_a.mds", "5_short.mds", "05_a.gen", "12_z.mds", "120_other.mds", "07_note.txt"})
        folder.Write(name, "x");
    fs::create_directories(fs::path(folder.Path()) / "07_folder.mds");
    const std::string f = folder.Path();
    EXPECT_EQ(FindMissionFile(f, 5, ".mds"), f + "/05_a.mds");
    EXPECT_EQ(FindMissionFile(f, 5, ".gen"), f + "/05_a.gen");
    EXPECT_EQ(FindMissionFile(f, 12, ".mds"), f + "/120_other.mds");
    EXPECT_EQ(FindMissionFile(f, 120, ".mds"), f + "/120_other.mds");
    EXPECT_EQ(FindMissionFile(f, 7, ".mds"), "") << "a folder is no mission";
    EXPECT_EQ(FindMissionFile(f, 3, ".mds"), "");
    EXPECT_EQ(FindMissionFile(f, -1, ".mds"), "");
    EXPECT_EQ(FindMissionFile(f + "/missing", 5, ".mds"), "");
}

// A mission's database file changes one value of the shipped database.
class MissionDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        shown_.emplace(CurrentWorld());
        ASSERT_TRUE(LoadShippedDatabase());
        shipped_ = GlobalConstantsTable::Find(0)->TimeMaxFreightPrice;
        std::string text;
        ASSERT_TRUE(plat::ReadWholeFile(kShippedDatabasePath, text));
        folder_.Write("config/MDConfig.gen", text);
        ASSERT_TRUE(plat::ReadWholeFile("gamedata/config/ingame.txt", text));
        folder_.Write("config/ingame.txt", text);
        savedInstall_ = InstallPath();
        InstallPath() = folder_.Path();
    }
    void TearDown() override {
        // A game without a mission gives back the region a mission took.
        GetUiState().CurrentMission = 0xFFFFFFFFu;
        LoadMissionDatabase(CurrentWorld());
        InstallPath() = savedInstall_;
        ASSERT_TRUE(LoadShippedDatabase());
    }
    void WriteMission(int32_t number, const std::string& value) {
        char name[32];
        std::snprintf(name, sizeof name, "missions/%02d_Test.gen", number);
        folder_.Write(name,
                      "GlobalConstants  32   1   1   0\n\tTimeMaxFreightPrice\n          \tMASTER_VALUE\n"
                      "              \t23 -1e+37  1e+37\n              \t\"\"\n\n0         \t" +
                          value + "\n\n");
    }
    int32_t Value() const { return GlobalConstantsTable::Find(0)->TimeMaxFreightPrice; }

    ScratchFolder folder_;
    std::string savedInstall_;
    int32_t shipped_ = 0;
    std::optional<ShownWorld> shown_;
};

TEST_F(MissionDatabase, AMissionsRulesLastUntilAGameWithoutThem) {
    WriteMission(3, "77");
    GetUiState().CurrentMission = 3;
    EXPECT_TRUE(LoadMissionDatabase(CurrentWorld()));
    EXPECT_EQ(Value(), 77);
    // The rest of the database is the shipped one.
    EXPECT_NE(GlobalConstantsTable::Find(0)->StartingMoney, 0);
    GetUiState().CurrentMission = 0xFFFFFFFFu;
    EXPECT_FALSE(LoadMissionDatabase(CurrentWorld()));
    EXPECT_EQ(Value(), shipped_);
}

TEST_F(MissionDatabase, AnotherMissionStartsFromTheShippedRules) {
    WriteMission(1, "77");
    folder_.Write("missions/02_Other.gen", "# nothing of its own\n");
    GetUiState().CurrentMission = 1;
    ASSERT_TRUE(LoadMissionDatabase(CurrentWorld()));
    GetUiState().CurrentMission = 2;
    EXPECT_TRUE(LoadMissionDatabase(CurrentWorld()));
    EXPECT_EQ(Value(), shipped_);
}

TEST_F(MissionDatabase, ADamagedOrMissingFileLeavesTheShippedRules) {
    WriteMission(4, "77");
    // Cut inside its last value: the file is refused whole.
    std::string text;
    ASSERT_TRUE(plat::ReadWholeFile(folder_.Path() + "/missions/04_Test.gen", text));
    folder_.Write("missions/04_Test.gen", text.substr(0, text.size() - 3));
    GetUiState().CurrentMission = 4;
    EXPECT_FALSE(LoadMissionDatabase(CurrentWorld()));
    EXPECT_EQ(Value(), shipped_);
    GetUiState().CurrentMission = 9;
    EXPECT_FALSE(LoadMissionDatabase(CurrentWorld()));
    EXPECT_EQ(Value(), shipped_);
}

// A mission plays in its own region, whatever region its game was loaded
// with; a game without a mission keeps the region its load gave it (the
// saved set-up's), not the last mission's. The region is a rule of the
// shown game, which its command changes.
TEST_F(MissionDatabase, AMissionPlaysInItsRegionAndAGameWithoutOneInItsOwn) {
    Game game;
    StartGame(game, 1);
    WorldScope scope(game.GetWorld());
    SetInGameGame(&game);
    MissionControlTable::GetOrCreateRow(6)->RegionCode = kRegionUsa;
    MissionControlTable::GetOrCreateRow(7)->RegionCode = kRegionEurope;
    struct Step {
        uint32_t mission;
        uint32_t loaded; // the region the load gave the game
        uint32_t region;
    };
    const Step steps[] = {{6, kRegionEurope, kRegionUsa},
                          {7, kRegionAustralia, kRegionEurope},
                          {0xFFFFFFFFu, kRegionAustralia, kRegionAustralia},
                          {6, kRegionEurope, kRegionUsa},
                          {0xFFFFFFFFu, kRegionEurope, kRegionEurope}};
    for (const Step& step : steps) {
        GetUiState().CurrentMission = step.mission;
        CurrentRegion() = step.loaded;
        LoadMissionDatabase(CurrentWorld());
        EXPECT_EQ(CurrentRegion(), step.region) << "mission " << int32_t(step.mission);
    }
    GetUiState().CurrentMission = 0xFFFFFFFFu;
    LoadMissionDatabase(CurrentWorld());
}

} // namespace
