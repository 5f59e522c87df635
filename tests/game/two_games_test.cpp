// Two games in one process: each keeps its own world, hooks, caches,
// command handlers and computer companies, so that stepping them
// alternately, tick by tick, ends each on the hash it reaches alone, drawn
// or not. A peer playing beside another in the same process stands on this.
#include "ai/ai_player.h"
#include "engine/demo_scene.h"
#include "engine/frame.h"
#include "engine/graphic_sets.h"
#include "engine/view_hooks.h"
#include "engine/viewport.h"
#include "files/virtual_file_system.h"
#include "gameloop/game_command.h"
#include "gameloop/game_log.h"
#include "gameloop/station_commands.h"
#include "gameloop/vehicle_commands.h"
#include "platform/clock.h"
#include "platform/null_render_device.h"
#include "tests/game/played_game.h"
#include "tests/sanitizer_build.h"
#include "tests/shipped_layouts.h"
#include "tests/view/map_view_setup.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/minimap.h"
#include "world/game_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace played;

using TwoGames = PlayedGameTest;

// Frames of 100 ms, a date step each: two game years. Under the sanitizers,
// which run many times slower, the games play two months.
constexpr uint32_t kFrameStepMs = 100;
constexpr uint32_t kFrames = kSanitizerBuild ? 1500 : uint32_t(2 * kTicksPerYear);
// The drawn games play two game years too; under the sanitizers, where
// drawing every frame costs most, one month, time enough for the computer
// companies to build.
constexpr uint32_t kDrawnFrames = kSanitizerBuild ? 1000 : kFrames;
// The shipped station table's halt.
constexpr uint32_t kHaltKind = 3;

// The company lines of a played game, three computer companies, and a halt
// of the local company being built (placed, not yet committed).
struct BusyGame {
    PlayedGame played;
    std::string error;

    explicit BusyGame(uint32_t seed, const GameBuilder& builder = GameBuilder().WithPictures())
        : played(builder, seed), error(played.error) {}

    // The companies and the halt; set up once every game of the case is
    // assembled, so that none of them belongs to the game assembled last
    // by chance. The clock's start is taken here, just before the play.
    void Populate() {
        if (!error.empty())
            return;
        startTicks_ = played.game->Clock().GetTickCount();
        startYear_ = played.game->Clock().GetCurrentYear();
        WorldScope scope(played.game->GetWorld());
        for (int i = 0; i < 3; ++i)
            if (!dynamic_cast<AIPlayer*>(CreateAIPlayer(-1, 1)))
                error = "no computer company";
        const auto lots = FreeLots(1, 8, 8);
        if (lots.empty()) {
            error = "no room for the halt";
            return;
        }
        BuildStationCommand halt(lots[0].first + 2, lots[0].second + 2, 0, kHaltKind, 1, 0);
        halt.SetPlayerId(0);
        played.game->Post(halt);
        played.game->DrainCommands();
        if (PlannedStations() != 1)
            error = "the halt is not being built";
    }

    size_t PlannedStations() {
        WorldScope scope(played.game->GetWorld());
        const std::vector<Station*> stations = AllStations();
        return size_t(std::count_if(stations.begin(), stations.end(),
                                    [](const Station* station) { return station->IsPlanned(); }));
    }
    // The clock's year moved as far as `frames` date steps carry it from
    // the start: two game years in the plain build.
    void ExpectYearsPlayed(uint32_t frames) {
        const uint64_t years = (startTicks_ % kTicksPerYear + frames) / kTicksPerYear;
        EXPECT_EQ(played.game->Clock().GetCurrentYear() - startYear_, years)
            << "started in " << startYear_ << " at tick " << startTicks_;
    }
    // The stations and vehicles of the computer companies.
    size_t ComputersOwn() {
        WorldScope scope(played.game->GetWorld());
        size_t owned = 0;
        for (const Station* station : AllStations())
            owned += station->GetOwner() >= 1 && station->GetOwner() <= 3 ? 1 : 0;
        for (const Vehicle* vehicle : AllVehicles())
            owned += vehicle->GetOwner() >= 1 && vehicle->GetOwner() <= 3 ? 1 : 0;
        return owned;
    }

private:
    uint64_t startTicks_ = 0;
    uint32_t startYear_ = 0;
};

// The games' frames; draw runs after each frame.
void Play(std::initializer_list<BusyGame*> games, uint32_t frames, const std::function<void()>& draw = {}) {
    for (uint32_t frame = 0; frame < frames; ++frame) {
        plat::Clock::Advance(kFrameStepMs);
        for (BusyGame* busy : games)
            busy->played.game->Step();
        if (draw)
            draw();
    }
}

TEST_F(TwoGames, SteppedAlternatelyEachEndsAsAlone) {
    const uint32_t seeds[2] = {11, 23};
    uint32_t alone[2] = {};
    for (int i = 0; i < 2; ++i) {
        BusyGame busy(seeds[i]);
        busy.Populate();
        ASSERT_EQ(busy.error, "");
        Play({&busy}, kFrames);
        busy.ExpectYearsPlayed(kFrames);
        // The local company's five vehicles left their first stops, and
        // the computer companies' some more.
        EXPECT_GT(busy.played.Travelled(), 5u) << "seed " << seeds[i];
        EXPECT_GT(busy.ComputersOwn(), 0u) << "seed " << seeds[i];
        EXPECT_EQ(busy.PlannedStations(), 1u) << "seed " << seeds[i];
        alone[i] = busy.played.Hash();
    }
    ASSERT_NE(alone[0], alone[1]);

    // The game time follows the process's clock, as two peers' games
    // follow the real time: each frame moves it once for both.
    BusyGame first(seeds[0]), second(seeds[1]);
    first.Populate();
    second.Populate();
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(second.error, "");
    Play({&first, &second}, kFrames);
    first.ExpectYearsPlayed(kFrames);
    second.ExpectYearsPlayed(kFrames);
    EXPECT_EQ(first.played.Hash(), alone[0]);
    EXPECT_EQ(second.played.Hash(), alone[1]);
}

// One game shown and drawn every frame on the Null device, the other never
// drawn: each still ends as it does alone and undrawn.
class TwoGamesOneDrawn : public PlayedGameTest {
protected:
    void SetUp() override {
        PlayedGameTest::SetUp();
        ASSERT_TRUE(Engine::EngineInit(&device_, {}, DisplayMode{1024, 768, 16, 60, 0}));
        std::string error;
        ASSERT_TRUE(PrepareMapView(error)) << error;
    }
    void TearDown() override {
        ReleaseMapView();
        Engine::ReleaseEngine();
        PlayedGameTest::TearDown();
    }

    // The shown game's view over its first line.
    static void ShowGame(BusyGame& shown) {
        WorldScope scope(shown.played.game->GetWorld());
        SetUpMapView(int32_t(kMapSize), 3);
        Viewport::CenterOn(shown.played.ends[0].first.x, shown.played.ends[0].first.y);
        GraphicSets::ApplyZoom();
        RequestFullRedraw(CurrentWorld());
    }

    plat::NullRenderDevice device_;
};

TEST_F(TwoGamesOneDrawn, EachEndsAsAloneAndUndrawn) {
    const GameBuilder shownBuilder = GameBuilder().WithView().WithPictures();
    uint32_t shownAlone = 0, hiddenAlone = 0;
    {
        BusyGame shown(11, shownBuilder);
        shown.Populate();
        ASSERT_EQ(shown.error, "");
        Play({&shown}, kDrawnFrames);
        shown.ExpectYearsPlayed(kDrawnFrames);
        EXPECT_GT(shown.ComputersOwn(), 0u);
        shownAlone = shown.played.Hash();
    }
    {
        BusyGame hidden(23);
        hidden.Populate();
        ASSERT_EQ(hidden.error, "");
        Play({&hidden}, kDrawnFrames);
        hidden.ExpectYearsPlayed(kDrawnFrames);
        hiddenAlone = hidden.played.Hash();
    }

    BusyGame shown(11, shownBuilder), hidden(23);
    shown.Populate();
    hidden.Populate();
    ASSERT_EQ(shown.error, "");
    ASSERT_EQ(hidden.error, "");
    ShowGame(shown);
    uint32_t drawn = 0;
    Play({&shown, &hidden}, kDrawnFrames, [&] {
        WorldScope scope(shown.played.game->GetWorld());
        Engine::BeginFrame();
        RenderMapFrame(CurrentWorld());
        MiniMapOf().Update();
        Engine::PresentFrame();
        ++drawn;
    });
    shown.ExpectYearsPlayed(kDrawnFrames);
    hidden.ExpectYearsPlayed(kDrawnFrames);
    {
        WorldScope scope(shown.played.game->GetWorld());
        EXPECT_EQ(MapViewFrameOf().passCount, drawn);
    }
    {
        WorldScope scope(hidden.played.game->GetWorld());
        EXPECT_EQ(MapViewFrameOf().passCount, 0u);
    }
    EXPECT_EQ(shown.played.Hash(), shownAlone);
    EXPECT_EQ(hidden.played.Hash(), hiddenAlone);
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
