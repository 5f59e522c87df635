// The ways back to the main menu and the folder lister that the front-end
// screens share, on the in-game stack as the game screen runs it.
#include "app/in_game_hooks.h"
#include "app/message_box.h"
#include "app/save_files.h"
#include "files/file_location_hooks.h"
#include "files/virtual_file_system.h"
#include "frontend/front_end.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens.h"
#include "platform/clock.h"
#include "tests/frontend/front_end_fixture.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/layout_files.h"
#include "ui/screen_stack.h"
#include "world/game_clock.h"
#include "world/game_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class FrontEndWays : public FrontEndTest {
protected:
    void SetUp() override {
        // No background games: the menu stays over the game as it is.
        ASSERT_NO_FATAL_FAILURE(OpenFrontEnd());
        StartFrontEndGame(game_);
        GetIdleScreenHooks().makeMainMenu = [] { return std::make_unique<NamedScreen>("FE_Main"); };
        ProgramInGameHooks().enter(game_);
    }
    void TearDown() override { CloseFrontEnd(game_); }
    static void Push(const char* name) {
        ScreenStack::InGame().PushScreen(std::make_unique<NamedScreen>(name));
    }

    Game game_;
};

TEST_F(FrontEndWays, ReturnToMainMenuClosesOneAllOrLeavesTheGame) {
    using Names = std::vector<std::string>;
    // closeAll: every front-end screen, the menu too.
    Push("FE_Main");
    Push("FE_Load");
    ReturnToMainMenu(true);
    EXPECT_EQ(InGameStackNames(), Names({"Idle"}));

    // One screen over the menu closes; the menu itself stays.
    Push("FE_Main");
    Push("FE_Options");
    ReturnToMainMenu(false);
    EXPECT_EQ(InGameStackNames(), Names({"Idle", "FE_Main"}));
    ReturnToMainMenu(false);
    EXPECT_EQ(InGameStackNames(), Names({"Idle", "FE_Main"}));
    ReturnToMainMenu(true);

    // From the running game: its windows close, it is kept as the last game
    // and the menu opens.
    Push("UIF_NewsList");
    EXPECT_TRUE(FindLastSavedGame().empty());
    ReturnToMainMenu(false);
    EXPECT_EQ(InGameStackNames(), Names({"Idle", "FE_Main"}));
    EXPECT_FALSE(FindLastSavedGame().empty());
}

TEST_F(FrontEndWays, AGameThatCannotBeKeptStaysRunning) {
    // A write-protected last save refuses the new one.
    const std::string old = SaveFolder() + "/lastsave_1900.mds";
    std::ofstream(old) << "x";
    std::filesystem::permissions(old, std::filesystem::perms::owner_read);
    Push("UIF_NewsList");
    ReturnToMainMenu(false);
    EXPECT_EQ(InGameStackNames(), std::vector<std::string>({"Idle", "UIF_NewsList"}));
    EXPECT_TRUE(OpenMessageBoxText().has_value());
}

TEST_F(FrontEndWays, CloseFrontEndToMenuStopsAtTheMenu) {
    Push("FE_Main");
    Push("FE_EndlessGame");
    Push("FE_MapGenerator");
    CloseFrontEndToMenu();
    EXPECT_EQ(InGameStackNames(), std::vector<std::string>({"Idle", "FE_Main"}));
    // Over the running game it closes nothing.
    ReturnToMainMenu(true);
    Push("UIF_NewsList");
    CloseFrontEndToMenu();
    EXPECT_EQ(InGameStackNames(), std::vector<std::string>({"Idle", "UIF_NewsList"}));
}

TEST_F(FrontEndWays, EveryHandlerTheMenusLayoutsNameIsBound) {
    for (const char* layout :
         {"FE_Main", "FE_Load", "FE_Credits", "FE_Options", "FE_Player", "FE_Highscore"}) {
        LayoutPlan plan;
        ASSERT_TRUE(LoadLayoutPlan(layout, plan)) << layout;
        for (const LayoutWidget& widget : plan.widgets) {
            const std::string& handler = widget.record.Handler;
            if (!handler.empty()) {
                EXPECT_NE(HandlerRegistry::Program().Find(layout, handler), nullptr)
                    << layout << "::" << handler;
            }
        }
    }
}

TEST(CollectFileTitles, FiltersByThePatternWithoutItsStars) {
    ScratchHome home;
    const std::string folder = home.Path() + "/saves";
    std::filesystem::create_directories(folder + "/sub.mds");
    for (const char* name : {"a_1900.mds", "b.MDS", "c.gen", "lastsave_1910.mds", "noext"})
        std::ofstream(folder + "/" + name) << "x";
    struct Case {
        const char* pattern;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"*.mds", {"a_1900", "lastsave_1910"}},
        {"lastsave*.mds", {"lastsave_1910"}},
        {"*.*", {"a_1900", "b", "c", "lastsave_1910", "noext"}},
        {"", {"a_1900", "b", "c", "lastsave_1910", "noext"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> titles{"kept"};
        CollectFileTitles(folder, c.pattern, titles);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.titles.begin(), c.titles.end());
        EXPECT_EQ(titles, expected) << c.pattern;
    }
    std::vector<std::string> none;
    CollectFileTitles(folder + "/missing", "*.mds", none);
    EXPECT_TRUE(none.empty());
}

} // namespace
