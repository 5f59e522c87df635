// A company that is bought or gives up changes owners all over the map:
// the minimap is asked to paint the whole map anew.
#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/vehicle_commands.h"
#include "tests/vehicles/vehicle_fixture.h"
#include "vehicles/vehicle_services.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world_map.h"
#include "world/world_services.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Stands in for the game's purchase check: it accepts whichever buyer and target it is given and
// sets the price to zero through the reference, so the outcome does not hang on the buyer's money.
bool AllowEveryPurchase(uint32_t, uint32_t, int64_t& price) {
    price = 0;
    return true;
}

struct CompanyMiniMapTest : VehicleGameTest {
    CompanyMiniMapTest() : VehicleGameTest(24) {
        // The sides differ on purpose: with 24 by 16, swapped width and height would give {0, 0,
        // 16, 24} and fail the comparison.
        GetWorldMap().SetMapSizeNoReset(24, 16);
        Services().invalidateMiniMapRect = [this](int32_t l, int32_t t, int32_t r, int32_t b) {
            rects.push_back({l, t, r, b});
        };
    }
    // The callback captures this fixture, so it must be unhooked before `rects` is destroyed.
    ~CompanyMiniMapTest() override {
        Services().invalidateMiniMapRect = nullptr;
        game.Handlers().companyPurchase = nullptr;
    }

    std::vector<std::array<int32_t, 4>> rects;
};

TEST_F(CompanyMiniMapTest, BuyingOrReplacingACompanyRepaintsTheWholeMinimapOnlyWhenItHappens) {
    game.Handlers().companyPurchase = AllowEveryPurchase;
    struct Case {
        const char* what;
        bool buy;
        bool human; // the target is the human company, which neither may hit
    };
    const Case cases[] = {
        {"a company gives up", false, false},
        {"a company is bought", true, false},
        {"the human company is never replaced", false, true},
    };
    for (const Case& c : cases) {
        // Cleared before the computer player is created, so a repaint asked for by that creation
        // would count against the case too.
        rects.clear();
        ComputerPlayerBase* computer = CreateAIPlayer(-1, 0);
        ASSERT_NE(computer, nullptr) << c.what;
        // Slot 0 is the human company; the computer player made above is then not the target.
        const uint32_t slot = c.human ? 0 : GetPlayerIndex(computer);
        if (c.buy) {
            BuyPlayerCommand take(0, slot);
            game.Post(take);
        } else {
            ReplacePlayerCommand replace(slot);
            game.Post(replace);
        }
        game.DrainCommands();
        if (c.human) {
            EXPECT_TRUE(rects.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(rects.size(), 1u) << c.what;
        // The far edges are the map's full width and height, not the last tile's 23 and 15.
        EXPECT_EQ(rects[0], (std::array<int32_t, 4>{0, 0, 24, 16})) << c.what;
    }
}

} // namespace
