// A game started on station layouts or town plan rules that cannot be read
// or are damaged is refused with the reason, naming the file, for its
// starter to say; sound files start it.
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "tests/files/scratch_folder.h"
#include "tests/gameloop/log_capture.h"
#include "world/game_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class DamagedLayouts : public testing::Test {
protected:
    void SetUp() override {
        savedInstall_ = InstallPath();
        // A folder of this run's own: the test executable's shards run at
        // once.
        folder_ = fs::path(scratch_.Path());
        fs::create_directories(folder_ / "config");
    }
    void TearDown() override { InstallPath() = savedInstall_; }

    // The shipped file under the folder, the first third of it only when cut.
    void Copy(const std::string& name, bool cut) const {
        std::string text;
        ASSERT_TRUE(plat::ReadWholeFile("gamedata/" + name, text, 1 << 24));
        if (cut)
            text.resize(text.size() / 3);
        ASSERT_TRUE(plat::WriteFileAtomically((folder_ / name).string(), text));
    }

    GameLogCapture quiet_;
    std::string savedInstall_;
    ScratchFolder scratch_;
    fs::path folder_;
};

TEST_F(DamagedLayouts, ANewGameReportsTheDamagedFile) {
    struct Case {
        const char* what;
        bool layoutsCut, rulesCut, layoutsMissing;
        const char* named; // nullptr: no fault
        const char* why;   // what the reader said, after the file's name
    };
    const Case cases[] = {
        {"sound files", false, false, false, nullptr, nullptr},
        {"cut station layouts", true, false, false, "station_config.txt", "station_config.txt line "},
        {"missing station layouts", false, false, true, "station_config.txt", "cannot open"},
        {"cut town plan rules", false, true, false, "city_config.txt", "city_config.txt line "},
        {"both damaged: the layouts are named", true, true, false, "station_config.txt",
         "station_config.txt line "},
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
        const LoadResult started = StartGame(game, 1);
        EXPECT_TRUE(game.IsStarted());
        if (!c.named) {
            EXPECT_TRUE(started) << started.Reason();
            continue;
        }
        ASSERT_FALSE(started);
        const std::string& reason = started.Reason();
        EXPECT_TRUE(reason.starts_with(std::string(c.named)) ||
                    reason.find("/" + std::string(c.named) + ":") != std::string::npos)
            << reason;
        EXPECT_NE(reason.find(c.why), std::string::npos) << reason;
        // A game already running is not started again, nor refused.
        EXPECT_TRUE(StartGame(game, 1));
    }
}

} // namespace
