// Computer companies in a generated game: what they own came from the
// commands they posted under their own ids, each builds a line, and in
// their first year they grow from what their lines earn without running
// into debt.
#include "ai/ai_player.h"
#include "economy/new_world.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "tests/ai/computer_game.h"
#include "transport/station.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "world/game_settings.h"
#include "world/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFrames = 8000;

TEST(AIGameTest, CompaniesBuildTheirLinesThroughTheirOwnCommandsOnly) {
    Game game;
    ASSERT_TRUE(StartComputerGame(game, 3, 3));
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(CreateAIPlayer(-1, 1), nullptr);

    // Accepted station builds and vehicle purchases, sales by slot.
    std::array<int64_t, kPlayerSlotCount> stationsBuilt{}, vehiclesBought{};
    game.SetOutcomeListener(
        [&](const GameCommand& command, const CommandOutcome& outcome) {
            const uint8_t slot = command.GetPlayerId();
            if (!outcome.accepted || slot >= kPlayerSlotCount)
                return;
            const uint16_t type = command.GetTypeId();
            if (type == 2 || type == 25)
                ++stationsBuilt[slot];
            else if (type == 4)
                ++vehiclesBought[slot];
            else if (type == 6)
                --vehiclesBought[slot];
        },
        OutcomeScope::EverySlot);
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        game.AdvanceFrame(25);
        game.Step();
    }

    std::array<int64_t, kPlayerSlotCount> stations{}, vehicles{}, lines{};
    for (const Station* station : AllStations())
        ++stations[uint32_t(station->GetOwner()) % kPlayerSlotCount];
    for (const Vehicle* vehicle : AllVehicles()) {
        ++vehicles[uint32_t(vehicle->GetOwner()) % kPlayerSlotCount];
        // A line: the vehicle runs between two stations.
        if (vehicle->GetSchedule() && vehicle->GetSchedule()->GetStationStopCount() >= 2)
            ++lines[uint32_t(vehicle->GetOwner()) % kPlayerSlotCount];
    }
    for (uint32_t slot = 1; slot <= 3; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_NE(dynamic_cast<AIPlayer*>(GetPlayer(slot)), nullptr);
        EXPECT_EQ(stations[slot], stationsBuilt[slot]);
        EXPECT_EQ(vehicles[slot], vehiclesBought[slot]);
        EXPECT_GE(stations[slot], 2);
        EXPECT_GE(vehicles[slot], 1);
        EXPECT_GE(lines[slot], 1);
    }
    ResetWorld(game);
    InstallPath() = ".";
}

// A game year at 25 ms frames: 9000 date steps of 100 ms.
constexpr uint32_t kFramesPerYear = 36000;

// With a new company's start money, a first line that earns its cost back
// within the year lets the company open a second one; the money it keeps
// back for that is measured against the station prices, and a reserve
// taken from a richer economy leaves it sitting on its earnings.
TEST(AIGameTest, CompaniesOpenASecondLineFromTheirFirstYearsEarnings) {
    Game game;
    ASSERT_TRUE(StartComputerGame(game, 9, 9));
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(CreateAIPlayer(-1, 1), nullptr);
    std::array<int64_t, kPlayerSlotCount> lowest{};
    lowest.fill(INT64_MAX);
    for (uint32_t frame = 0; frame < kFramesPerYear; ++frame) {
        game.AdvanceFrame(25);
        game.Step();
        for (uint32_t slot = 1; slot <= 3; ++slot)
            if (const Player* player = GetPlayer(slot))
                lowest[slot] = std::min(lowest[slot], player->GetMoney());
    }

    uint32_t withTwoLines = 0;
    for (uint32_t slot = 1; slot <= 3; ++slot) {
        SCOPED_TRACE(slot);
        const auto* ai = dynamic_cast<AIPlayer*>(GetPlayer(slot));
        ASSERT_NE(ai, nullptr);
        // Lines: schedules between two stations; their income of the year
        // that just ended.
        std::vector<const VehicleSchedule*> lines;
        int64_t earned = 0;
        for (const Vehicle* vehicle : AllVehicles()) {
            const VehicleSchedule* schedule = vehicle->GetSchedule();
            if (uint32_t(vehicle->GetOwner()) != slot || !schedule || schedule->GetStationStopCount() < 2 ||
                std::find(lines.begin(), lines.end(), schedule) != lines.end())
                continue;
            lines.push_back(schedule);
            earned += schedule->GetPeriodIncome(1);
        }
        EXPECT_GE(lines.size(), 1u);
        EXPECT_GT(earned, 0);
        EXPECT_GE(lowest[slot], 0) << "the company spent money it did not have";
        EXPECT_EQ(ai->GetDebtPeriods(), 0u);
        withTwoLines += lines.size() >= 2 ? 1 : 0;
    }
    EXPECT_GE(withTwoLines, 2u);
    ResetWorld(game);
    InstallPath() = ".";
}

} // namespace
