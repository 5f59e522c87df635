// Drawing never writes the saved world: the same generated game, run once
// with the map view and the minimap drawn every frame on the Null device
// and once never drawn, saves byte-identical files.
#include "economy/new_world.h"
#include "engine/demo_scene.h"
#include "engine/frame.h"
#include "engine/graphic_sets.h"
#include "engine/view_hooks.h"
#include "engine/viewport.h"
#include "files/chunk_stream.h"
#include "files/virtual_file_system.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/endian.h"
#include "tests/economy/shipped_game.h"
#include "tests/engine/null_engine.h"
#include "view/installed_pictures.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/minimap.h"
#include "view/view_sections.h"
#include "view/view_world_hooks.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMapSize = 64;
constexpr uint32_t kFrameMs = 40;

class DrawnGameSaveTest : public NullEngineTest {
protected:
    void SetUp() override {
        NullEngineTest::SetUp();
        std::string error;
        ASSERT_TRUE(Engine::DemoScene::MountInstallation("gamedata", error)) << error;
        InitMapViewTables();
    }
    void TearDown() override {
        Viewport::ResetAll();
        SetViewHooks({});
        GraphicSets::ReleaseAll();
        VfsShutdown();
        ResetAllTables();
        NullEngineTest::TearDown();
    }

    // The game of a seed after the frames, saved; drawn or not.
    static std::vector<uint8_t> Play(uint32_t seed, uint32_t frames, bool drawn) {
        std::vector<uint8_t> bytes;
        Game game;
        ViewWorldHooks hooks;
        EXPECT_TRUE(StartShippedGame(game, hooks));
        InstallViewSections(game);
        InstallPictureLookup(game.GetWorld());
        NewWorldOptions options;
        options.settings.MapWidth = options.settings.MapHeight = kMapSize;
        options.seed = seed;
        EXPECT_TRUE(GenerateNewWorld(game, options));
        {
            WorldScope scope(game.GetWorld());
            // The same view for both games: what is on screen steers the
            // landscape extras, which are not saved.
            ViewHooks view;
            view.mapWidth = [] { return int32_t(kMapSize); };
            view.mapHeight = [] { return int32_t(kMapSize); };
            view.cursorPosition = [](int32_t& x, int32_t& y) { x = 512, y = 384; };
            SetViewHooks(view);
            Viewport::ResetAll();
            const EngineRect rect{0, 0, 1024, 768};
            Viewport::SetMainRect(rect);
            Viewport::SetActive(0, true, &rect);
            Viewport::Select(0);
            Viewport::SetZoomLevel(3);
            Viewport::CenterOn(int32_t(kMapSize / 2), int32_t(kMapSize / 2));
            GraphicSets::ApplyZoom();
            RequestFullRedraw();
            for (uint32_t frame = 0; frame < frames; ++frame) {
                game.AdvanceFrame(kFrameMs);
                game.Step();
                if (drawn) {
                    Engine::BeginFrame();
                    RenderMapFrame();
                    MiniMapOf().Update();
                    Engine::PresentFrame();
                }
            }
            EXPECT_EQ(MapViewFrameOf().passCount, drawn ? frames : 0u);
        }
        EXPECT_TRUE(SaveGameToMemory(game, bytes));
        ResetWorld(game);
        UninstallViewSections(game);
        UninstallPictureLookup(game.GetWorld());
        UninstallTownsAndIndustry();
        return bytes;
    }

    // The tags of the top-level sections whose bytes differ.
    static std::string DifferingSections(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        std::string out;
        size_t pa = plat::LoadLE32(a.data() + 4), pb = plat::LoadLE32(b.data() + 4);
        while (pa + 8 <= a.size() && pb + 8 <= b.size()) {
            const uint32_t sa = plat::LoadLE32(a.data() + pa + 4), sb = plat::LoadLE32(b.data() + pb + 4);
            if (sa < 8 || sb < 8 || pa + sa > a.size() || pb + sb > b.size())
                break;
            if (sa != sb ||
                !std::equal(a.begin() + long(pa), a.begin() + long(pa + sa), b.begin() + long(pb)))
                out += " " + ChunkTagName(plat::LoadLE32(a.data() + pa));
            pa += sa;
            pb += sb;
        }
        return out;
    }
};

TEST_F(DrawnGameSaveTest, ADrawnAndAnUndrawnGameSaveTheSameBytes) {
    const std::vector<uint8_t> undrawn = Play(5, 600, false);
    const std::vector<uint8_t> drawn = Play(5, 600, true);
    ASSERT_FALSE(drawn.empty());
    EXPECT_TRUE(drawn == undrawn) << "sections that differ:" << DifferingSections(drawn, undrawn);
}

} // namespace
