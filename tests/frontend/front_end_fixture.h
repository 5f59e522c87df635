// The front end over a game as the program runs it: the shipped database
// once; for each test a fake clock, the shipped layouts mounted, the dialogs
// bound to the program's handlers on a 1024 x 768 screen and a scratch
// installation without background games. A suite starts its game with
// StartFrontEndGame, enters it when its own hooks are in place, and closes
// everything with CloseFrontEnd.
#pragma once

#include "../app/app_fixture.h"
#include "../shipped_data.h"
#include "app/in_game_hooks.h"
#include "files/file_location_hooks.h"
#include "files/virtual_file_system.h"
#include "frontend/front_end.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens.h"
#include "platform/clock.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/screen_stack.h"
#include "world/game_clock.h"
#include "world/game_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// A screen of no content under a name, standing for a screen of the stack.
class NamedScreen : public Screen {
public:
    explicit NamedScreen(std::string n) { name = std::move(n); }
};

inline std::vector<std::string> InGameStackNames() {
    return ScreenStack::InGame().Names();
}

class FrontEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedDatabase()); }

    // Everything before the game: the clock, the layouts, the dialogs and
    // the scratch installation.
    void OpenFrontEnd() {
        plat::Clock::UseFake(1000);
        VfsShutdown();
        RegisterStandardSourceTypes();
        ASSERT_TRUE(VfsAddSource("file", "gamedata"));
        ASSERT_TRUE(VfsAddVirtualDir("uif", "uif"));
        DialogManager& manager = DialogManager::Program();
        manager.SetRegistry(&HandlerRegistry::Program());
        manager.SetScreenSize(1024, 768);
        savedInstall_ = InstallPath();
        InstallPath() = home_.Path();
    }
    // The game started with its clock, the in-game screens and the front end.
    static void StartFrontEndGame(Game& game) {
        StartGame(game, 1);
        CreateGameClock(0);
        InstallInGameScreens();
        InstallFrontEnd();
    }
    void CloseFrontEnd(Game& game) {
        ProgramInGameHooks().leave(game);
        InstallPath() = savedInstall_;
        VfsShutdown();
        plat::Clock::UseReal();
    }

    ScratchHome home_;
    std::string savedInstall_;
};
