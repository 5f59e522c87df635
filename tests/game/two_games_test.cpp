// Two games in one process: each keeps its own world, hooks, caches and
// command handlers, so that stepping them alternately, tick by tick, ends
// each on the hash it reaches alone. A peer playing beside another in the
// same process stands on this.
#include "gameloop/game_command.h"
#include "gameloop/game_log.h"
#include "gameloop/vehicle_commands.h"
#include "platform/clock.h"
#include "tests/game/played_game.h"
#include "tests/shipped_layouts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace played;

using TwoGames = PlayedGameTest;

TEST_F(TwoGames, SteppedAlternatelyEachEndsAsAlone) {
    const uint32_t seeds[2] = {11, 23};
    uint32_t alone[2] = {};
    for (int i = 0; i < 2; ++i) {
        PlayedGame played(seeds[i]);
        ASSERT_EQ(played.error, "");
        for (uint32_t t = 0; t < kTicks; ++t) {
            plat::Clock::Advance(kFrameMs);
            played.game->Step();
        }
        EXPECT_EQ(played.Travelled(), 5u) << "seed " << seeds[i];
        alone[i] = played.Hash();
    }
    ASSERT_NE(alone[0], alone[1]);

    PlayedGame first(seeds[0]);
    PlayedGame second(seeds[1]);
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(second.error, "");
    // The game time follows the process's clock, as two peers' games
    // follow the real time: each frame moves it once for both.
    for (uint32_t t = 0; t < kTicks; ++t) {
        plat::Clock::Advance(kFrameMs);
        first.game->Step();
        second.game->Step();
    }
    EXPECT_EQ(first.Hash(), alone[0]);
    EXPECT_EQ(second.Hash(), alone[1]);
}

} // namespace

// Each game plays its own company: the local player of one is not the
// issuer of the other's commands.
TEST_F(TwoGames, EachKeepsItsOwnLocalPlayer) {
    PlayedGame first(11), second(23);
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(second.error, "");
    {
        WorldScope scope(second.game->GetWorld());
        SetLocalPlayerSlot(2);
    }
    WorldScope firstScope(first.game->GetWorld());
    EXPECT_EQ(LocalPlayerSlot(), 0);
    EXPECT_EQ(BuyVehicleCommand().GetPlayerId(), 0);
    WorldScope secondScope(second.game->GetWorld());
    EXPECT_EQ(LocalPlayerSlot(), 2);
    EXPECT_EQ(BuyVehicleCommand().GetPlayerId(), 2);
}
