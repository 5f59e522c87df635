// A station's drawing: its ground pieces go to the ground layer, under the
// vehicles standing on them, and its buildings to the objects' layer, each
// in the turn its class and the station's rotation give.
#include "data/file_locations.h"
#include "data/generated/route_tables.h"
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/tga_writer.h"
#include "engine/viewport.h"
#include "files/file_location_hooks.h"
#include "files/virtual_file_system.h"
#include "tests/engine/null_engine.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "view/object_drawing_parts.h"
#include "world/catchment_parties.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_map.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

// An air station of 2 x 1 tiles: the terminal at (1, 0), a runway piece of
// class 6 (one more quarter turn) at (0, 0).
constexpr const char* kLayout = "STATION_DESC_BEGIN 0\n"
                                "AREA 3 0 0 1 0 0\n"
                                "AREA 5 1 0 1 0 0\n"
                                "PART 0 0 1 0 0\n"
                                "PART 1 11 0 0 6\n"
                                "STATION_DESC_END\n";

class StationDrawingTest : public NullEngineTest {
protected:
    void SetUp() override {
        NullEngineTest::SetUp();
        world_ = std::make_unique<World>();
        scope_.emplace(*world_);
        CreateGameClock(0);
        InstallStations();
        GetWorldMap().SetMapSize(64, 64);
        Viewport::ResetAll();
        EngineRect rect{0, 0, 1024, 768};
        Viewport::SetActive(0, true, &rect);
        Viewport::Select(0);
        Viewport::CenterOn(32, 32);

        root_ = std::filesystem::temp_directory_path() / ("md_station_drawing_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "stations");
        // Frame 0 in the station's turn 1, frame 11 in turn 2.
        for (const char* name :
             {"stations/007_0_00_01_00_terminal.tga", "stations/007_0_11_02_00_runway.tga"}) {
            const std::vector<uint8_t> bytes =
                WriteTga(std::vector<uint32_t>(120 * 40, 0xFFC0C0C0u), 120, 40);
            std::ofstream(root_ / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        VfsShutdown();
        RegisterStandardSourceTypes();
        ASSERT_TRUE(VfsAddSource("file", root_.string()));
        ASSERT_TRUE(VfsAddVirtualDir("stations", "stations"));
        ASSERT_TRUE(TexturesTable::SetVirtualDirName(10, "stations"));

        StationRow* row = StationTable::GetOrCreateRow(0);
        row->ConnectionType = 3;
        row->GrafikIndex = 7;
        row->LayoutIndex = 0;
        row->XSizeInMapSquares = 2;
        row->YSizeInMapSquares = 1;
        GetStationLayouts().Clear();
        ASSERT_EQ(GetStationLayouts().Read(kLayout, "test"), 0u);
    }
    void TearDown() override {
        GraphicSets::ReleaseAll();
        GetStationLayouts().Clear();
        StationTable::Clear();
        VfsShutdown();
        TexturesTable::Clear();
        std::filesystem::remove_all(root_);
        Viewport::ResetAll();
        scope_.reset();
        world_.reset();
        NullEngineTest::TearDown();
    }

    std::unique_ptr<World> world_;
    std::optional<WorldScope> scope_;
    std::filesystem::path root_;
};

TEST_F(StationDrawingTest, GroundPiecesLieUnderTheObjectsLayer) {
    auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
    ASSERT_NE(station, nullptr);
    station->SetUp(0, 2, 0, 30, 30); // rotation bit 2: turn 1
    Engine::Layer(0)->items.clear();
    Engine::Layer(1)->items.clear();
    EXPECT_EQ(DrawStationParts(*station, 0xFFFFFFFFu, true), 2);
    EXPECT_EQ(Engine::Layer(0)->items.size(), 1u);
    EXPECT_EQ(Engine::Layer(1)->items.size(), 1u);

    // Without the buildings only the ground piece is drawn.
    Engine::Layer(0)->items.clear();
    Engine::Layer(1)->items.clear();
    EXPECT_EQ(DrawStationParts(*station, 0xFFFFFFFFu, false), 1);
    EXPECT_EQ(Engine::Layer(0)->items.size(), 1u);
    EXPECT_TRUE(Engine::Layer(1)->items.empty());
}

} // namespace
