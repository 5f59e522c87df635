// A shown game of the shipped data lets its buildings and woods be heard
// from the map: on the view's ambient tick, once a second, a town's church
// or market hall and a working factory in view play the sounds of their
// types, a view full of trees now and then the trees' sound, and with the
// ambient switch off none of them does.
#include "data/generated/economy_tables.h"
#include "data/generated/tables.h"
#include "economy/city.h"
#include "economy/factory.h"
#include "economy/new_world.h"
#include "engine/demo_scene.h"
#include "engine/frame.h"
#include "engine/graphic_sets.h"
#include "engine/view_hooks.h"
#include "engine/viewport.h"
#include "files/virtual_file_system.h"
#include "gameloop/game.h"
#include "platform/null_audio.h"
#include "tests/economy/shipped_game.h"
#include "tests/engine/null_engine.h"
#include "tests/view/map_view_setup.h"
#include "view/draw_lists.h"
#include "view/interface_state.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/random_table.h"
#include "view/sound_events.h"
#include "view/sound_system.h"
#include "world/object_manager.h"
#include "world/special_building.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Big enough for the generator to found towns beside the factories.
constexpr uint32_t kMapSize = 128;
constexpr int32_t kChurch = 0, kMarketHall = 2;

class BuildingSoundTest : public NullEngineTest {
protected:
    void SetUp() override {
        NullEngineTest::SetUp();
        std::string error;
        ASSERT_TRUE(Engine::DemoScene::MountInstallation("gamedata", error)) << error;
        InitMapViewTables();
        ASSERT_TRUE(StartShippedGame(game_, GameBuilder().WithView().WithPictures()));
        NewWorldOptions options;
        options.settings.MapWidth = options.settings.MapHeight = kMapSize;
        options.seed = 5;
        ASSERT_TRUE(GenerateNewWorld(game_, options));
        scope_.emplace(game_.GetWorld());
        SetUpMapView(int32_t(kMapSize), 7);
        GraphicSets::ApplyZoom();
        ASSERT_TRUE(SoundSystem::Startup(&audio_, "gamedata"));
        SetSoundEnabled(1);
        SetSfxVolume(1.0f);
        SeedRandomTableWith(3);
    }
    void TearDown() override {
        InterfaceStateOf().SetSoundSwitches(1, 1, 1);
        ResetSoundEvents();
        SoundSystem::Shutdown();
        Viewport::ResetAll();
        SetViewHooks({});
        scope_.reset();
        ResetWorld(game_);
        GraphicSets::ReleaseAll();
        VfsShutdown();
        ResetAllTables();
        plat::Clock::UseReal();
        NullEngineTest::TearDown();
    }

    // One frame as the program runs it, `ms` of real time after the last;
    // whether the view had its ambient tick in it.
    bool Frame(uint32_t ms) {
        plat::Clock::Advance(ms);
        audio_.Advance(ms);
        const uint32_t lastTick = MapViewFrameOf().lastAmbientCheck;
        Engine::BeginFrame();
        UpdateSoundView();
        RefreshSoundPositions();
        RenderMapFrame(CurrentWorld());
        game_.AdvanceFrame(40);
        game_.Step();
        Engine::PresentFrame();
        return MapViewFrameOf().lastAmbientCheck != lastTick;
    }

    // Frames of a quarter second for `seconds`, the building in the middle
    // of the view: how often its own sound started. Fails when a sound
    // starts between the ticks.
    template <class B>
    int32_t SoundsOf(const B& building, int32_t seconds) {
        const SoundFilesRow* sound = SoundFilesTable::Find(building.GetSoundIndex());
        EXPECT_NE(sound, nullptr) << building.GetSoundIndex();
        if (!sound)
            return 0;
        Viewport::CenterOn(building.GetX() + building.GetWidth() / 2,
                           building.GetY() + building.GetHeight() / 2);
        RequestFullRedraw(CurrentWorld());
        int32_t heard = 0;
        for (int32_t frame = 0; frame < seconds * 4; ++frame) {
            const size_t plays = audio_.Plays().size();
            const bool tick = Frame(250);
            if (audio_.Plays().size() == plays)
                continue;
            EXPECT_TRUE(tick) << "a sound started between the ticks, frame " << frame;
            const int32_t voice = building.GetSoundValue();
            const SoundInstance* instance =
                voice >= 0 ? GetSoundInstance(uint32_t(sound->Sound_Channel), uint32_t(voice)) : nullptr;
            if (instance && instance->row == uint32_t(building.GetSoundIndex()))
                ++heard;
        }
        return heard;
    }

    Game game_;
    std::optional<WorldScope> scope_;
    plat::NullAudio audio_;
};

TEST_F(BuildingSoundTest, BuildingsInViewSoundOnTheAmbientTickOnlyWhileAmbientEffectsAreOn) {
    City* town = GetCity(1);
    ASSERT_NE(town, nullptr);
    ASSERT_EQ(town->PlaceSpecialBuilding(kChurch), 1);
    ASSERT_EQ(town->PlaceSpecialBuilding(kMarketHall), 1);
    const SpecialBuilding* church = nullptr;
    const SpecialBuilding* market = nullptr;
    for (const SpecialBuilding* b : BuildingsOf<SpecialBuilding>(SpecialBuilding::kSubtype)) {
        if (b->GetType() == kChurch)
            church = b;
        if (b->GetType() == kMarketHall)
            market = b;
    }
    ASSERT_TRUE(church && market);
    const Factory* works = nullptr;
    for (const Factory* f : BuildingsOf<Factory>(kFactorySubtype))
        if (!works && f->GetSoundIndex() > 0)
            works = f;
    ASSERT_NE(works, nullptr) << "no factory of the generated world has a sound";

    // The ambient tick comes at most once a second: a minute of it gives
    // each building many tries at the chance of its sound.
    constexpr int32_t kSeconds = 60;
    for (const uint32_t ambient : {1u, 0u}) {
        SCOPED_TRACE(ambient ? "ambient effects on" : "ambient effects off");
        InterfaceStateOf().SetSoundSwitches(1, ambient, 1);
        audio_.ClearRecords();
        const int32_t bells = SoundsOf(*church, kSeconds);
        const int32_t crowd = SoundsOf(*market, kSeconds);
        const int32_t machines = SoundsOf(*works, kSeconds);
        if (ambient) {
            EXPECT_GT(bells, 0) << "the church";
            EXPECT_GT(crowd, 0) << "the market hall";
            EXPECT_GT(machines, 0) << FactoryTable::Find(works->GetTypeIndex())->Name;
        } else {
            EXPECT_TRUE(audio_.Plays().empty()) << audio_.Plays().size() << " sounds";
        }
    }
}

TEST_F(BuildingSoundTest, AViewFullOfTreesIsHeardOnTheAmbientTickOnlyWhileAmbientEffectsAreOn) {
    const GlobalConstantsRow* constants = GlobalConstantsTable::Find(0);
    ASSERT_TRUE(constants && !constants->TreeSoundIndexTable.Empty()) << "the trees have no sound";
    const uint32_t row = uint32_t(constants->TreeSoundIndexTable.IntCell(0, 0));
    const SoundFilesRow* sound = SoundFilesTable::Find(int32_t(row));
    ASSERT_NE(sound, nullptr) << row;
    // The whole map at the farthest zoom: its woods list far more trees
    // than the view asks for before they sound.
    Viewport::SetZoomLevel(0);
    GraphicSets::ApplyZoom();
    Viewport::CenterOn(int32_t(kMapSize / 2), int32_t(kMapSize / 2));
    RequestFullRedraw(CurrentWorld());
    Frame(250);
    ASSERT_GT(MapViewFrameOf().lists.trees.size(), kTreesForAmbientSound);
    for (const uint32_t ambient : {1u, 0u}) {
        SCOPED_TRACE(ambient ? "ambient effects on" : "ambient effects off");
        InterfaceStateOf().SetSoundSwitches(1, ambient, 1);
        audio_.ClearRecords();
        int32_t heard = 0;
        for (int32_t frame = 0; frame < 60 * 4; ++frame) {
            const size_t plays = audio_.Plays().size();
            const bool tick = Frame(250);
            if (audio_.Plays().size() == plays)
                continue;
            EXPECT_TRUE(tick) << "a sound started between the ticks, frame " << frame;
            for (int32_t voice = 0; voice < kMaxVoicesPerChannel; ++voice) {
                const SoundInstance* instance =
                    GetSoundInstance(uint32_t(sound->Sound_Channel), uint32_t(voice));
                if (instance && !instance->IsFree() && instance->row == row)
                    ++heard;
            }
        }
        if (ambient)
            EXPECT_GT(heard, 0) << "the trees";
        else
            EXPECT_TRUE(audio_.Plays().empty()) << audio_.Plays().size() << " sounds";
    }
}

} // namespace
