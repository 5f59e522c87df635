// A station's drawing: its ground pieces and the decorations of its
// platforms go to the ground layer, under the vehicles standing on them,
// and its buildings and the extensions of its strip to the objects' layer,
// each in the turn its class and the station's rotation give.
#include "data/file_locations.h"
#include "data/generated/route_tables.h"
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/tga_writer.h"
#include "engine/tiled_image.h"
#include "engine/viewport.h"
#include "files/file_location_hooks.h"
#include "files/virtual_file_system.h"
#include "tests/view/null_engine_world.h"
#include "transport/station.h"
#include "transport/station_layout.h"
#include "view/map_view_frame.h"
#include "view/object_drawing.h"
#include "view/object_drawing_parts.h"
#include "world/catchment_parties.h"
#include "world/game_clock.h"
#include "world/object_manager.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/yearly_modifiers.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// An air station of 2 x 1 tiles: the terminal at (1, 0), a runway piece of
// class 6 (one more quarter turn) at (0, 0).
constexpr const char* kLayout = "STATION_DESC_BEGIN 0\n"
                                "AREA 3 0 0 1 0 0\n"
                                "AREA 5 1 0 1 0 0\n"
                                "PART 0 0 1 0 0\n"
                                "PART 1 11 0 0 6\n"
                                "STATION_DESC_END\n"
                                // A station of 3 x 5: tracks at x = 0 and
                                // 2, the platform between them with its
                                // building at (1, 2) and its strip.
                                "STATION_DESC_BEGIN 1\n"
                                "AREA 3 0 0 2 4 0\n"
                                "AREA 5 1 0 1 4 0\n"
                                "LOAD_AREA 1 0 0 0 4 5\n"
                                "LOAD_AREA 2 2 0 2 4 5\n"
                                "PART 0 0 1 2 0\n"
                                "PART 1 10 1 0 5\n"
                                "PART 2 10 1 1 5\n"
                                "PART 3 10 1 3 5\n"
                                "PART 4 10 1 4 5\n"
                                "STATION_DESC_END\n"
                                // An air station of 2 x 1 with a hangar
                                // (class 4) at (0, 0).
                                "STATION_DESC_BEGIN 2\n"
                                "AREA 3 0 0 1 0 0\n"
                                "PART 0 0 1 0 0\n"
                                "PART 1 0 0 0 4\n"
                                "STATION_DESC_END\n";
constexpr int32_t kTrackKind = 1;
constexpr int32_t kHangarKind = 2;
constexpr uint32_t kExtension = 4;

using Tile = std::pair<int32_t, int32_t>;

// The tiles of a layer's items with the order key, each with its count.
std::map<Tile, int32_t> TilesOf(int32_t layer, uint32_t key) {
    std::map<Tile, int32_t> tiles;
    for (const DrawItem& item : Engine::Layer(layer)->items)
        if (item.orderKey == key)
            ++tiles[{item.x1 / 4, item.y1 / 4}];
    return tiles;
}

Tile Turned(const Station& s, int32_t x, int32_t y) {
    LayoutTile tile;
    EXPECT_TRUE(TurnLayoutPoint(x, y, 0, 3, 5, s.GetRotation(), s.GetOriginX(), s.GetOriginY(), tile));
    return {tile.x, tile.y};
}

void ClearLayers() {
    Engine::Layer(0)->items.clear();
    Engine::Layer(1)->items.clear();
}

class StationDrawingTest : public NullEngineWorldTest {
protected:
    void SetUp() override {
        NullEngineWorldTest::SetUp();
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
        std::vector<std::string> names = {"stations/007_0_00_01_00_terminal.tga",
                                          "stations/007_0_11_02_00_runway.tga"};
        // The track station's building, its second upgrade stage, platform
        // and extension in every turn, and decoration frames 0 and 50 (not 1).
        for (int32_t turn = 0; turn < 4; ++turn) {
            char name[64];
            for (int32_t frame : {0, 2, 10, int32_t(kExtension)}) {
                std::snprintf(name, sizeof name, "stations/008_0_%02d_%02d_00_a.tga", frame, turn);
                names.push_back(name);
            }
            for (int32_t frame : {0, 50}) {
                std::snprintf(name, sizeof name, "stations/100_0_%02d_%02d_00_a.tga", frame, turn);
                names.push_back(name);
            }
        }
        for (const std::string& name : names) {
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
        StationRow* track = StationTable::GetOrCreateRow(kTrackKind);
        track->ConnectionType = 1;
        track->GrafikIndex = 8;
        track->LayoutIndex = 1;
        track->XSizeInMapSquares = 3;
        track->YSizeInMapSquares = 5;
        StationRow* hangar = StationTable::GetOrCreateRow(kHangarKind);
        *hangar = *row;
        hangar->LayoutIndex = 2;
        GetStationHooks().decorationFrameExists = [](const World&, int32_t, int32_t frame) {
            return frame == 0 || frame == 50;
        };
        GetStationLayouts().Clear();
        ASSERT_EQ(GetStationLayouts().Read(kLayout, "test"), 0u);
    }
    void TearDown() override {
        GetStationHooks().decorationFrameExists = nullptr;
        GraphicSets::ReleaseAll();
        GetStationLayouts().Clear();
        StationTable::Clear();
        VfsShutdown();
        TexturesTable::Clear();
        std::filesystem::remove_all(root_);
        Viewport::ResetAll();
        NullEngineWorldTest::TearDown();
    }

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

// An air station's buildings are not among its parts drawn with it: every
// frame they are queued as tile marks, in the owner's colour (the
// under-construction colour while planned), over the vehicles.
TEST_F(StationDrawingTest, AirStationBuildingsAreTheFramesTileMarks) {
    auto* air = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
    auto* track = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
    ASSERT_NE(air, nullptr);
    ASSERT_NE(track, nullptr);
    air->SetUp(0, 2, kHangarKind, 30, 30);
    track->SetUp(0, 2, kTrackKind, 40, 40);
    ClearLayers();
    EXPECT_EQ(DrawStationParts(*air, 0xFFFFFFFFu, true), 1) << "the terminal only";
    std::vector<TileMark>& marks = MapViewFrameOf().tileMarks;
    marks.clear();
    EXPECT_EQ(QueueAirStationMarks(CurrentWorld()), 1);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_NE(marks[0].texture, 0u);
    const Tile hangar{marks[0].footprint.left / 4, marks[0].footprint.top / 4};
    LayoutTile expected;
    ASSERT_TRUE(
        TurnLayoutPoint(0, 0, 0, 2, 1, air->GetRotation(), air->GetOriginX(), air->GetOriginY(), expected));
    EXPECT_EQ(hangar, (Tile{expected.x, expected.y}));
    EXPECT_EQ(marks[0].colour, 0xFFFFFFFFu);
    marks.clear();
    air->SetPlanned(true);
    QueueAirStationMarks(CurrentWorld());
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].colour, GetRouteUnderConstructionColor());
    marks.clear();
}

// The station a tool is about to build shows as this frame's tile marks:
// every part in the turn the built station gives it, where the built
// station would stand, in the under-construction colour.
TEST_F(StationDrawingTest, AToolsStationPreviewIsTileMarksWhereItWouldStand) {
    std::vector<TileMark>& marks = MapViewFrameOf().tileMarks;
    marks.clear();
    EXPECT_EQ(QueueStationPreviewMarks(CurrentWorld(), kHangarKind, 2, 30, 30), 2);
    ASSERT_EQ(marks.size(), 2u);
    auto* built = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
    ASSERT_NE(built, nullptr);
    built->SetUp(0, 2, kHangarKind, 30, 30);
    ClearLayers();
    ASSERT_EQ(DrawStationParts(*built, 0xFFFFFFFFu, true), 1);
    const DrawItem& terminal = Engine::Layer(1)->items.at(0);
    std::vector<TileMark> air;
    std::swap(air, marks);
    QueueAirStationMarks(CurrentWorld());
    ASSERT_EQ(marks.size(), 1u);
    // The terminal where the built one is drawn, the hangar where its mark is.
    std::set<Tile> previewTiles, builtTiles{{terminal.x1 / 4, terminal.y1 / 4},
                                            {marks[0].footprint.left / 4, marks[0].footprint.top / 4}};
    for (const TileMark& m : air) {
        previewTiles.insert({m.footprint.left / 4, m.footprint.top / 4});
        EXPECT_EQ(m.colour, GetRouteUnderConstructionColor());
    }
    EXPECT_EQ(previewTiles, builtTiles);
    marks.clear();
    // A kind without a layout shows nothing.
    EXPECT_EQ(QueueStationPreviewMarks(CurrentWorld(), 99, 2, 30, 30), 0);
    EXPECT_TRUE(marks.empty());
}

// The platform's inner tiles carry its decorations in every rotation: not
// the end rows, not the tracks, not the building's tile. With frames 0 and
// 50 every platform code holds both, one on each side; a frame without a
// picture (1) is left out, never drawn as a placeholder.
TEST_F(StationDrawingTest, DecorationsStandOnThePlatformsInnerTiles) {
    struct Case {
        uint32_t rotation;
        int32_t frame; // the lowest frame the world finds, besides 50
        int32_t perTile;
    };
    const Case cases[] = {{1, 0, 2}, {2, 0, 2}, {4, 0, 2}, {8, 0, 2}, {1, 1, 1}, {4, 1, 1}};
    int32_t x = 4;
    for (const Case& c : cases) {
        GetStationHooks().decorationFrameExists = [&c](const World&, int32_t, int32_t frame) {
            return frame == c.frame || frame == 50;
        };
        auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
        ASSERT_NE(station, nullptr);
        station->SetUp(0, c.rotation, kTrackKind, x, 30);
        x += 8;
        ClearLayers();
        DrawStationParts(*station, 0xFFFFFFFFu, true);
        const std::map<Tile, int32_t> expected = {{Turned(*station, 1, 1), c.perTile},
                                                  {Turned(*station, 1, 3), c.perTile}};
        EXPECT_EQ(TilesOf(0, ObjectDepthKey(station->GetId(), 0)), expected)
            << "rotation " << c.rotation << " frame " << c.frame;
    }
}

// An extension stands at its slot of the strip while the buildings are
// shown, in the owner's colour, and takes that tile from the decorations;
// a planned station's decorations take the colour of routes under
// construction.
TEST_F(StationDrawingTest, ExtensionsStandOnTheirSlotsOfTheStrip) {
    auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
    ASSERT_NE(station, nullptr);
    station->SetUp(0, 2, kTrackKind, 30, 30);
    ASSERT_TRUE(station->CanAddExtension(kExtension));
    station->AddExtension(kExtension);
    // The building's slot 2, the extension next to it.
    ASSERT_EQ(station->GetExtensions(), (std::vector<uint32_t>{89, 89, 0, kExtension, 89}));
    const uint32_t decorations = ObjectDepthKey(station->GetId(), 0);
    const uint32_t parts = ObjectDepthKey(station->GetId(), 1);
    const uint32_t owner = 0xFF4080C0u;

    ClearLayers();
    DrawStationParts(*station, owner, true);
    const std::map<Tile, int32_t> buildings = {{Turned(*station, 1, 2), 1}, {Turned(*station, 1, 3), 1}};
    EXPECT_EQ(TilesOf(1, parts), buildings);
    for (const DrawItem& item : Engine::Layer(1)->items)
        EXPECT_EQ(item.colour, owner);
    EXPECT_EQ(TilesOf(0, decorations), (std::map<Tile, int32_t>{{Turned(*station, 1, 1), 2}}));

    ClearLayers();
    station->SetPlanned(true);
    DrawStationParts(*station, owner, false);
    EXPECT_TRUE(TilesOf(1, parts).empty());
    EXPECT_EQ(TilesOf(0, decorations),
              (std::map<Tile, int32_t>{{Turned(*station, 1, 1), 2}, {Turned(*station, 1, 3), 2}}));
    for (const DrawItem& item : Engine::Layer(0)->items)
        EXPECT_EQ(item.colour, GetRouteUnderConstructionColor());
}

// An upgraded station shows the picture of its stage where its building
// stood, and its building again once the stage is gone.
TEST_F(StationDrawingTest, AnUpgradeStageReplacesTheBuildingsPicture) {
    auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
    ASSERT_NE(station, nullptr);
    station->SetUp(0, 2, kTrackKind, 30, 30);
    const uint32_t parts = ObjectDepthKey(station->GetId(), 1);
    const auto pictureAt = [&](int32_t frame) {
        GraphicSets::SelectColour(uint8_t(station->GetGraphicStage()));
        GraphicSets::SetFieldA(1);
        const TiledImage* image = SpriteFetch(10, 8, frame);
        return image && !image->textures.empty() ? image->textures[0] : 0u;
    };
    const auto drawnBuilding = [&] {
        ClearLayers();
        DrawStationParts(*station, 0xFFFFFFFFu, true);
        std::vector<uint32_t> textures;
        for (const DrawItem& item : Engine::Layer(1)->items)
            if (item.orderKey == parts && Tile{item.x1 / 4, item.y1 / 4} == Turned(*station, 1, 2))
                textures.push_back(item.texture);
        return textures;
    };
    ASSERT_NE(pictureAt(0), pictureAt(2));
    EXPECT_EQ(drawnBuilding(), std::vector<uint32_t>{pictureAt(0)});
    ASSERT_TRUE(station->CanAddExtension(2));
    station->AddExtension(2);
    ASSERT_EQ(station->GetUpgradeLevel(), 2u);
    EXPECT_EQ(drawnBuilding(), std::vector<uint32_t>{pictureAt(2)});
}

} // namespace
