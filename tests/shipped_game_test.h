// A suite that plays whole games on the shipped data: the database and the
// station layouts once, and for each test a fake clock from 0, the shipped
// install folder and a silent game log.
#pragma once

#include "gameloop/game_log.h"
#include "platform/clock.h"
#include "tests/gameloop/log_capture.h"
#include "tests/shipped_layouts.h"
#include "world/game_settings.h"

#include <gtest/gtest.h>

#include <string>

class ShippedGameTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadShippedGameData()); }
    void SetUp() override {
        plat::Clock::UseFake(0);
        savedInstall_ = InstallPath();
        InstallPath() = "gamedata";
    }
    void TearDown() override { InstallPath() = savedInstall_; }

private:
    GameLogCapture quiet_;
    std::string savedInstall_;
};
