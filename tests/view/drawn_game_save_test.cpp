// Drawing never writes the saved world: the same generated game, run once
// with the map view and the minimap drawn every frame on the Null device
// and once never drawn, saves byte-identical files; a game of towns alone,
// and one whose company runs a bus in view.
#include "data/generated/tables.h"
#include "economy/new_world.h"
#include "engine/demo_scene.h"
#include "engine/frame.h"
#include "engine/graphic_sets.h"
#include "engine/view_hooks.h"
#include "engine/viewport.h"
#include "files/chunk_stream.h"
#include "files/virtual_file_system.h"
#include "gameloop/command_script.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "tests/economy/shipped_game.h"
#include "tests/engine/null_engine.h"
#include "tests/view/map_view_setup.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/minimap.h"
#include "view/vehicle_drawing.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFrameMs = 40;

// A generated game, a command script played on it (none: empty) and the
// tile the view is centred on.
struct GameCase {
    const char* name;
    uint32_t mapSize, seed, frames;
    const char* script;
    int32_t centreX, centreY;
};

class DrawnGameSaveTest : public NullEngineTest {
protected:
    void SetUp() override {
        NullEngineTest::SetUp();
        std::string error;
        ASSERT_TRUE(PrepareMapView(error)) << error;
    }
    void TearDown() override {
        ReleaseMapView();
        ResetAllTables();
        NullEngineTest::TearDown();
    }

    // The game of a case after its frames, saved; drawn or not.
    static std::vector<uint8_t> Play(const GameCase& c, bool drawn) {
        std::vector<uint8_t> bytes;
        std::vector<ScriptedCommand> script;
        if (*c.script) {
            std::string text, error;
            EXPECT_TRUE(plat::ReadWholeFile(c.script, text, 1 << 20, &error)) << error;
            EXPECT_TRUE(ParseCommandScript(text, script, error)) << error;
        }
        Game game;
        EXPECT_TRUE(StartShippedGame(game, GameBuilder().WithView().WithPictures()));
        NewWorldOptions options;
        options.settings.MapWidth = options.settings.MapHeight = c.mapSize;
        options.seed = c.seed;
        EXPECT_TRUE(GenerateNewWorld(game, options));
        {
            WorldScope scope(game.GetWorld());
            // The same view for both games: what is on screen steers the
            // landscape extras, which are not saved.
            SetUpMapView(int32_t(c.mapSize), 3);
            Viewport::CenterOn(c.centreX, c.centreY);
            GraphicSets::ApplyZoom();
            RequestFullRedraw(CurrentWorld());
            size_t next = 0;
            for (uint32_t frame = 0; frame < c.frames; ++frame) {
                for (; next < script.size() && script[next].tick <= frame; ++next)
                    game.Post(*script[next].command);
                game.AdvanceFrame(kFrameMs);
                game.Step();
                if (drawn) {
                    Engine::BeginFrame();
                    RenderMapFrame(CurrentWorld());
                    MiniMapOf().Update();
                    Engine::PresentFrame();
                }
            }
            EXPECT_EQ(MapViewFrameOf().passCount, drawn ? c.frames : 0u);
            if (drawn && *c.script) {
                EXPECT_FALSE(VehicleDrawStateOf().drawnRevision.empty())
                    << c.name << ": no vehicle was drawn";
            }
        }
        EXPECT_TRUE(SaveGameToMemory(game, bytes));
        ResetWorld(game);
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
    const GameCase cases[] = {
        {"towns", 64, 5, 600, "", 32, 32},
        // The scenario's bus runs between its two stops in view.
        {"bus", 128, 5, 800, "gamedata/scenarios/road_bus.txt", 108, 18},
    };
    for (const GameCase& c : cases) {
        const std::vector<uint8_t> undrawn = Play(c, false);
        const std::vector<uint8_t> drawn = Play(c, true);
        ASSERT_FALSE(drawn.empty()) << c.name;
        EXPECT_TRUE(drawn == undrawn)
            << c.name << ": sections that differ:" << DifferingSections(drawn, undrawn);
    }
}

} // namespace
