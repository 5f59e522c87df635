// A game started on station layouts or town plan rules that cannot be read
// or are damaged reports the fault, naming the file, for its starter to
// refuse; sound files report nothing.
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "tests/files/scratch_folder.h"
#include "world/game_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class DamagedLayouts : public testing::Test {
protected:
    void SetUp() override {
        previous_ = SetGameLogSink([](const std::string&) {});
        savedInstall_ = InstallPath();
        // A folder of this run's own: the test executable's shards run at
        // once.
        folder_ = fs::path(scratch_.Path());
        fs::create_directories(folder_ / "config");
    }
    void TearDown() override {
        InstallPath() = savedInstall_;
        SetGameLogSink(previous_);
    }

    // The shipped file under the folder, the first third of it only when cut.
    void Copy(const std::string& name, bool cut) const {
        std::string text;
        ASSERT_TRUE(plat::ReadWholeFile("gamedata/" + name, text, 1 << 24));
        if (cut)
            text.resize(text.size() / 3);
        ASSERT_TRUE(plat::WriteFileAtomically((folder_ / name).string(), text));
    }

    GameLogSink previous_;
    std::string savedInstall_;
    ScratchFolder scratch_;
    fs::path folder_;
};

TEST_F(DamagedLayouts, ANewGameReportsTheDamagedFile) {
    struct Case {
        const char* what;
        bool layoutsCut, rulesCut, layoutsMissing;
        const char* named; // nullptr: no fault
    };
    const Case cases[] = {
        {"sound files", false, false, false, nullptr},
        {"cut station layouts", true, false, false, "station_config.txt"},
        {"missing station layouts", false, false, true, "station_config.txt"},
        {"cut town plan rules", false, true, false, "city_config.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(folder_ / "station_config.txt");
        if (!c.layoutsMissing)
            Copy("station_config.txt", c.layoutsCut);
        Copy("config/city_config.txt", c.rulesCut);
        plat::Clock::UseFake(0);
        ASSERT_TRUE(LoadGameTexts("gamedata", true));
        InstallPath() = folder_.string();
        Game game;
        GameBuilder().Assemble(game);
        StartGame(game, 1);
        const std::string fault = game.Hooks().GameDataFault();
        if (!c.named)
            EXPECT_EQ(fault, "");
        else
            EXPECT_NE(fault.find(c.named), std::string::npos) << fault;
    }
}

} // namespace
