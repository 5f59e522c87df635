// Computer companies in a generated game: what they own came from the
// commands they posted under their own ids, and each builds a line.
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

#include <array>
#include <string>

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

} // namespace
