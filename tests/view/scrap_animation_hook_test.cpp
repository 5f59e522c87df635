// A shown game animates each car of a scrapped train: the presentation
// gives the vehicles the hook that starts the scrap animation on the car's
// tile after its delay.
#include "data/generated/terrain_tables.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "vehicles/vehicle_breakdown.h"
#include "view/screen_effects.h"
#include "view/view_sections.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct ScrapAnimationHookTest : testing::Test {
    ScrapAnimationHookTest() {
        previous = SetGameLogSink([](const std::string&) {});
        if (const ExplosionRow* row = ExplosionTable::Find(1))
            keptRow = *row;
        // The scrap animation: five frames of 100 ms.
        *ExplosionTable::GetOrCreateRow(1) = {100, 5, 0};
        plat::Clock::UseFake(1000);
        GameBuilder().WithView().Assemble(game);
        StartGame(game, 9);
        GetWorldMap().SetMapSizeNoReset(24, 16);
    }
    ~ScrapAnimationHookTest() override {
        DeleteAllScreenEffects();
        DeleteAllMapObjects();
        if (keptRow)
            *ExplosionTable::GetOrCreateRow(1) = *keptRow;
        SetGameLogSink(previous);
        plat::Clock::UseReal();
    }

    Game game;
    GameLogSink previous;
    std::optional<ExplosionRow> keptRow;
};

TEST_F(ScrapAnimationHookTest, AScrappedCarStartsTheScrapAnimationAfterItsDelay) {
    const auto& start = ScrapAnimationOf().start;
    ASSERT_TRUE(start) << "a shown game gives the vehicles the hook";
    DeleteAllScreenEffects();
    start(3, 4, 20);
    ASSERT_EQ(ScreenEffectsOf().effects.size(), 1u);
    const auto* animation = dynamic_cast<const AnimationEffect*>(ScreenEffectsOf().effects[0].get());
    ASSERT_NE(animation, nullptr);
    // The presentation's clock stands at 1000 ms: the animation starts 20
    // ms later and runs its five frames.
    EXPECT_EQ(animation->FrameAt(1019), -1);
    EXPECT_EQ(animation->FrameAt(1020), 0);
    EXPECT_EQ(animation->FrameAt(1420), 4);
    EXPECT_EQ(animation->FrameAt(1520), -1);
}

} // namespace
