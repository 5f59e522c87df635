// The minimap of a shown game hears of the changes made below the view:
// cells the world changes, a company bought or replaced, a new game and a
// load, each in the world it happens in.
#include "game/game_builder.h"
#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "gameloop/vehicle_commands.h"
#include "platform/clock.h"
#include "view/minimap.h"
#include "view/view_sections.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

bool AllowEveryPurchaseForMiniMap(uint32_t, uint32_t, int64_t& price) {
    price = 0;
    return true;
}

bool SameRect(const MiniMapRect& a, const MiniMapRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

struct MiniMapHooksTest : testing::Test {
    MiniMapHooksTest() {
        previous = SetGameLogSink([](const std::string&) {});
        plat::Clock::UseFake(0);
        GameBuilder().WithView().Assemble(game);
        StartGame(game, 9);
        GetWorldMap().SetMapSizeNoReset(24, 16);
    }
    ~MiniMapHooksTest() override {
        game.Handlers().companyPurchase = nullptr;
        DeleteAllMapObjects();
        SetGameLogSink(previous);
        plat::Clock::UseReal();
    }

    // Paints what is queued, so that a test sees only what comes after.
    static void Settle() {
        MiniMapOf().Update();
        ASSERT_TRUE(MiniMapOf().Pending().empty());
    }

    Game game;
    GameLogSink previous;
};

TEST_F(MiniMapHooksTest, ChangesBelowTheViewQueueTheirRectangles) {
    struct Case {
        const char* what;
        std::function<void(Game&)> change;
        MiniMapRect expected;
    };
    const Case cases[] = {
        {"a cell reset by the world", [](Game&) { GetWorldMap().ResetCell(5, 7); }, {5, 7, 6, 8}},
        {"a track kind set on a cell", [](Game&) { GetWorldMap().SetRouteKind(3, 2, 1); }, {3, 2, 4, 3}},
        {"a company bought",
         [](Game& g) {
             g.Handlers().companyPurchase = AllowEveryPurchaseForMiniMap;
             ComputerPlayerBase* computer = CreateAIPlayer(-1, 0);
             ASSERT_NE(computer, nullptr);
             BuyPlayerCommand take(0, GetPlayerIndex(computer));
             g.Post(take);
             g.DrainCommands();
         },
         {0, 0, 24, 16}},
        {"a computer company replaced",
         [](Game& g) {
             ComputerPlayerBase* computer = CreateAIPlayer(-1, 0);
             ASSERT_NE(computer, nullptr);
             ReplacePlayerCommand replace(GetPlayerIndex(computer));
             g.Post(replace);
             g.DrainCommands();
         },
         {0, 0, 24, 16}},
    };
    for (const Case& c : cases) {
        Settle();
        c.change(game);
        const std::vector<MiniMapRect>& pending = MiniMapOf().Pending();
        ASSERT_FALSE(pending.empty()) << c.what;
        EXPECT_TRUE(SameRect(pending.back(), c.expected))
            << c.what << ": " << pending.back().x0 << "," << pending.back().y0 << " - " << pending.back().x1
            << "," << pending.back().y1;
    }
}

// A game run without frames never paints: its queue stays bounded, and
// what it merged still covers every change.
TEST_F(MiniMapHooksTest, AQueueNeverPaintedStaysBounded) {
    Settle();
    for (uint32_t i = 0; i < MiniMap::kPendingLimit + 10; ++i)
        GetWorldMap().ResetCell(2 + i % 7, 3 + i % 5);
    const std::vector<MiniMapRect>& pending = MiniMapOf().Pending();
    ASSERT_LE(pending.size(), MiniMap::kPendingLimit);
    MiniMapRect bounds{24, 16, 0, 0};
    for (const MiniMapRect& r : pending) {
        bounds.x0 = std::min(bounds.x0, r.x0);
        bounds.y0 = std::min(bounds.y0, r.y0);
        bounds.x1 = std::max(bounds.x1, r.x1);
        bounds.y1 = std::max(bounds.y1, r.y1);
    }
    EXPECT_TRUE(SameRect(bounds, {2, 3, 9, 8}));
}

// Starting a game and loading one paint the images if they never were and
// leave the whole map queued alone; the loaded world's changes reach its
// minimap too.
TEST_F(MiniMapHooksTest, ANewGameAndALoadResetTheMinimap) {
    EXPECT_TRUE(MiniMapOf().Painted());
    GetWorldMap().ResetCell(1, 1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SaveGameToMemory(game, bytes));
    GetWorldMap().ResetCell(4, 4);
    ASSERT_TRUE(LoadGameFromMemory(game, bytes));
    WorldScope scope(game.GetWorld());
    const std::vector<MiniMapRect>& pending = MiniMapOf().Pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_TRUE(SameRect(pending[0], {0, 0, 24, 16}));
    Settle();
    GetWorldMap().ResetCell(6, 2);
    ASSERT_EQ(MiniMapOf().Pending().size(), 1u);
    EXPECT_TRUE(SameRect(MiniMapOf().Pending()[0], {6, 2, 7, 3}));
}

} // namespace
