// A shown game lets the vehicles be heard setting off: the presentation
// gives them the start-sound hook, which answers on only while the game's
// vehicle sounds, the sound effects and the sound system all are.
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "platform/clock.h"
#include "sound_fixture.h"
#include "vehicles/vehicle_motion.h"
#include "view/interface_state.h"
#include "view/view_sections.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VehicleStartSoundHookTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        previous = SetGameLogSink([](const std::string&) {});
        plat::Clock::UseFake(1000);
        GameBuilder().WithView().Assemble(game);
        StartGame(game, 9);
        GetWorldMap().SetMapSizeNoReset(24, 16);
    }
    void TearDown() override {
        DeleteAllMapObjects();
        VehicleStartSoundOf() = {};
        SetGameLogSink(previous);
        plat::Clock::UseReal();
        SoundTest::TearDown();
    }

    Game game;
    GameLogSink previous;
};

TEST_F(VehicleStartSoundHookTest, IsOnOnlyWithVehicleSoundsSoundEffectsAndTheSoundSystem) {
    const VehicleStartSoundHook& hook = VehicleStartSoundOf();
    ASSERT_TRUE(hook.on && hook.play) << "a shown game gives the vehicles the hook";
    struct Case {
        const char* what;
        uint32_t vehicleSounds;
        uint8_t soundEffects;
        bool system;
        bool on;
    };
    // The sound system is shut down last: no case after it has one.
    const Case cases[] = {
        {"everything on", 1, 1, true, true},
        {"vehicle sounds off", 0, 1, true, false},
        {"sound effects off", 1, 0, true, false},
        {"no sound system", 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceStateOf().SetSoundSwitches(1, 1, c.vehicleSounds);
        SetSoundEnabled(c.soundEffects);
        if (!c.system)
            SoundSystem::Shutdown();
        EXPECT_EQ(hook.on(), c.on);
    }
}

} // namespace
