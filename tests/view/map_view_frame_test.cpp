#include "data/file_locations.h"
#include "data/generated/route_tables.h"
#include "data/generated/terrain_tables.h"
#include "engine/draw_layers.h"
#include "engine/graphic_sets.h"
#include "engine/quad_draw.h"
#include "engine/screen.h"
#include "engine/surfaces.h"
#include "engine/tga_writer.h"
#include "engine/tiled_image.h"
#include "engine/view_hooks.h"
#include "engine/viewport.h"
#include "files/file_location_hooks.h"
#include "files/virtual_file_system.h"
#include "platform/clock.h"
#include "platform/null_render_device.h"
#include "tests/view/map_view_setup.h"
#include "tests/view/null_engine_world.h"
#include "tests/view/painting_device.h"
#include "transport/signals.h"
#include "vehicles/moving_object.h"
#include "view/interface_state.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/random_table.h"
#include "view/vehicle_drawing.h"
#include "world/game_clock.h"
#include "world/mountain.h"
#include "world/object_manager.h"
#include "world/special_building.h"
#include "world/static_object_services.h"
#include "world/world_map.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <type_traits>
#include <utility>

namespace {

// A 64 x 64 world of land with a water lake, viewport 0 over the whole
// 1024 x 768 screen, on the Null device.
class MapViewFrameTest : public NullEngineWorldTest {
protected:
    void SetUp() override {
        NullEngineWorldTest::SetUp();
        // The game time stands still: a level crossing reads closed in the
        // millisecond it was laid, and a frame must not differ from the
        // next by where a millisecond ends.
        CreateGameClock(1);
        // One season all year, whatever tables an earlier case left loaded:
        // the test pictures have no seasonal looks.
        TreeColorTable::Clear();
        TerrainTable::Clear();
        TerrainTable::GetOrCreateRow(1)->TerrainType = 1;
        TerrainRow* water = TerrainTable::GetOrCreateRow(2);
        water->IsWater = 1;
        water->TerrainType = 2;
        water->WaterAnimationType = 2;
        TerrainRow* sea = TerrainTable::GetOrCreateRow(3);
        sea->IsWater = 1;
        sea->WaterAnimationType = 1;
        GetWorldMap().SetMapSize(64, 64);
        ShowTestViewport(64, 7, [this](int32_t& x, int32_t& y) {
            x = mouse.x;
            y = mouse.y;
        });
        Viewport::CenterOn(32, 32);
    }
    void TearDown() override {
        Viewport::ResetAll();
        SetViewHooks({});
        TerrainTable::Clear();
        TreeColorTable::Clear();
        NullEngineWorldTest::TearDown();
    }
    static void SetCell(uint32_t x, uint32_t y, uint32_t terrain) {
        GetWorldMap().CellAt(x, y)->SetTerrainIndex(terrain);
    }
    // Runs one frame and returns the device calls it made.
    std::vector<std::string> Frame() {
        device.SetRecording(true);
        device.ClearCalls();
        RenderMapFrame(CurrentWorld());
        return device.Calls();
    }
    size_t CountStarting(const std::vector<std::string>& calls, const std::string& prefix) {
        return size_t(std::count_if(calls.begin(), calls.end(),
                                    [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    PointI32 mouse{512, 384};
};

TEST_F(MapViewFrameTest, CursorCellFollowsTheMouseInsideTheMap) {
    Frame();
    const MapCell centre = Viewport::GetCursorCell();
    EXPECT_NEAR(centre.x, 32, 1);
    EXPECT_NEAR(centre.y, 32, 1);
    for (auto [mx, my] : {std::pair{-50000, -50000}, {50000, 50000}, {-50000, 50000}}) {
        mouse = {mx, my};
        Frame();
        const MapCell c = Viewport::GetCursorCell();
        EXPECT_TRUE(c.x >= 0 && c.x < 64 && c.y >= 0 && c.y < 64) << mx << "," << my;
    }
    // After SkipCursorInfoOnce one frame shows no marker, then they show again.
    MapViewOf().cursorMarkerShown = 1;
    SkipCursorInfoOnce(CurrentWorld());
    EXPECT_EQ(MapViewOf().cursorInfoArmed, 0);
    Frame();
    EXPECT_EQ(MapViewOf().cursorInfoArmed, 1);
}

// The first scroll of a frame is served; when the view moved further in the
// same frame, the frame is drawn whole rather than the kept picture left
// standing off.
TEST_F(MapViewFrameTest, TheFirstScrollOfAFrameIsServed) {
    MapViewFrame& f = MapViewFrameOf();
    const size_t all = WalkBlocks(64, 64).size();
    Frame();
    RequestScroll(CurrentWorld(), 0, 0);
    EXPECT_EQ(f.scrollPending, 0);
    RequestScroll(CurrentWorld(), 8, -4);
    RequestScroll(CurrentWorld(), 100, 100);
    EXPECT_EQ(f.scrollPending, 1);
    EXPECT_EQ(f.scrollDx, 8);
    EXPECT_EQ(f.scrollDy, -4);
    auto calls = Frame();
    EXPECT_EQ(f.terrainBlocksDrawn, all);
    EXPECT_EQ(CountStarting(calls, "Copy back"), 0u) << ::testing::PrintToString(calls);
    EXPECT_EQ(f.scrollPending + f.scrollMovedFurther, 0);
    // A single scroll is served by its strips again.
    RequestScroll(CurrentWorld(), 8, 0);
    calls = Frame();
    EXPECT_LT(f.terrainBlocksDrawn, all);
    EXPECT_EQ(CountStarting(calls, "Copy back (8,0)"), 1u) << ::testing::PrintToString(calls);
    // Only viewport 0 scrolls.
    EngineRect second{0, 0, 200, 200};
    Viewport::SetActive(1, true, &second);
    Viewport::Select(1);
    RequestScroll(CurrentWorld(), 5, 5);
    EXPECT_EQ(f.scrollPending, 0);
}

// The statistics overlay covers every remembered block with a flat quad in
// its blend mode, after everything else of the map.
TEST_F(MapViewFrameTest, DebugOverlayDrawsABlockQuadInItsBlend) {
    MapViewFrame& f = MapViewFrameOf();
    Frame();
    const size_t blocks = f.landBlocks.size() + f.waterBlocks.size();
    ASSERT_GT(blocks, 0u);
    const auto blend = [](plat::BlendFactor src, plat::BlendFactor dst) {
        return "blend=1(" + std::to_string(int(src)) + "," + std::to_string(int(dst)) + ")";
    };
    struct Case {
        uint8_t mode;
        std::string state; // the start of the overlay's state, none when off
    };
    const Case cases[] = {
        {0, ""},
        {1, "ApplyState " + blend(plat::BlendFactor::InvSrcAlpha, plat::BlendFactor::SrcAlpha)},
        {2, "ApplyState blend=0("}};
    for (const Case& c : cases) {
        *GetDirtyOverlayMode(CurrentWorld()) = c.mode;
        const auto calls = Frame();
        // The calls after the last state change are the overlay's draws.
        auto last = std::find_if(calls.rbegin(), calls.rend(),
                                 [](const std::string& s) { return s.rfind("ApplyState", 0) == 0; });
        int32_t vertices = 0;
        for (auto it = calls.rbegin(); it != last; ++it)
            if (it->rfind("Draw tris v=", 0) == 0)
                vertices += std::stoi(it->substr(12));
        EXPECT_EQ(CountStarting(calls, "Draw lines"), 0u);
        if (c.mode == 0) {
            EXPECT_NE(vertices, int32_t(4 * blocks));
            continue;
        }
        ASSERT_NE(last, calls.rend());
        EXPECT_EQ(last->rfind(c.state, 0), 0u) << *last;
        EXPECT_EQ(vertices, int32_t(4 * blocks)) << ::testing::PrintToString(calls);
    }
    *GetDirtyOverlayMode(CurrentWorld()) = 0;
}

// The object pass moves an animated building's frame on once its
// animation's frame time has passed, only while the object detail is on
// and buildings are shown; the animation's time moves on regardless.
TEST_F(MapViewFrameTest, BuildingFramesMoveOnWithTheObjectDetail) {
    MapViewFrame& f = MapViewFrameOf();
    TiledImage picture;
    auto& animations = GetFactoryLookupMap();
    animations.clear();
    animations[&picture] = {4, 150, 0};
    f.lists.buildings.assign(1, BuildingRecord{});
    f.lists.buildings[0].building = 42;
    f.lists.buildings[0].image = &picture;
    f.buildingFrames.clear();
    EXPECT_EQ(ShownBuildingFrame(MapViewFrameOf(), 42, 2, 4), 2);
    struct Case {
        uint32_t detail, t;
        uint8_t shown;
        int32_t frame;
        uint32_t lastChange;
    };
    const Case cases[] = {
        {0, 200, 1, 2, 200},                      // detail off: still, the time moves on
        {2, 250, 1, 2, 200},                      // within the frame time
        {2, 350, 1, 3, 350}, {2, 500, 1, 1, 500}, // after the last frame, the first
        {2, 700, 0, 1, 700},                      // buildings hidden
        {2, 850, 1, 2, 850},
    };
    for (const Case& c : cases) {
        f.objectDetail = c.detail;
        MapViewOf().showBuildings = c.shown;
        AdvanceBuildingAnimations(f, c.t);
        EXPECT_EQ(f.buildingFrames[42], c.frame) << c.t;
        EXPECT_EQ(animations[&picture].lastChange, c.lastChange) << c.t;
    }
    MapViewOf().showBuildings = 1;
    animations.clear();
    f.lists.buildings.clear();
    // A frame out of the picture's range starts over at 1.
    f.buildingFrames[7] = 9;
    EXPECT_EQ(ShownBuildingFrame(MapViewFrameOf(), 7, 1, 4), 1);
    EXPECT_EQ(ShownBuildingFrame(MapViewFrameOf(), 8, 5, 1), 0);
}

// The object detail follows the interface state's switch.
TEST_F(MapViewFrameTest, ObjectDetailFollowsItsSwitch) {
    for (uint32_t on : {1u, 0u, 1u}) {
        InterfaceStateOf().controlBar.objectDetail = on;
        Frame();
        EXPECT_EQ(MapViewFrameOf().objectDetail, on ? 2u : 0u);
    }
}

// Buildings offer their sounds on an ambient tick only, once a second, and
// only while the ambient effects are switched on.
TEST_F(MapViewFrameTest, BuildingsSoundOnTheAmbientTickOnly) {
    auto* special =
        dynamic_cast<SpecialBuilding*>(CreateMapObject(kCategoryBuilding, SpecialBuilding::kSubtype));
    ASSERT_NE(special, nullptr);
    DrawLists lists;
    lists.buildings.assign(1, BuildingRecord{});
    lists.buildings[0].building = special->GetId();
    int32_t offered = 0;
    StaticServices().offerSoundSource = [&offered](MapSoundSource&, int32_t&) { ++offered; };
    struct Case {
        uint32_t now;
        bool soundOn;
        uint32_t ambient;
        int32_t offered;
    };
    const Case cases[] = {
        {500, true, 1, 0},  // within a second of the start
        {1001, true, 1, 1}, // a tick
        {1500, true, 1, 0}, // within a second of it
        {2100, false, 1, 0}, {3200, true, 0, 0}, {4300, true, 1, 1},
    };
    uint32_t last = 0;
    for (const Case& c : cases) {
        offered = 0;
        InterfaceStateOf().SetSoundSwitches(1, c.ambient, 1);
        OfferBuildingSounds(lists, AmbientTick(c.now, last), c.soundOn);
        EXPECT_EQ(offered, c.offered) << c.now;
    }
    StaticServices().offerSoundSource = nullptr;
    InterfaceStateOf().SetSoundSwitches(1, 1, 1);
    DeleteMapObject(special->GetId());
}

TEST_F(MapViewFrameTest, DirtyStripsOfAScroll) {
    const EngineRect view{0, 0, 1024, 768};
    struct Case {
        int32_t dx, dy;
        int32_t count;
        EngineRect first, second;
    };
    const Case cases[] = {
        {16, 0, 1, {0, 0, 16, 768}, {}},
        {-16, 0, 1, {1008, 0, 1024, 768}, {}},
        {0, 8, 1, {0, 0, 1024, 8}, {}},
        {0, -8, 1, {0, 760, 1024, 768}, {}},
        {16, -8, 2, {0, 0, 16, 768}, {0, 760, 1024, 768}},
        {-2000, 0, 1, {0, 0, 1024, 768}, {}},
    };
    for (const Case& c : cases) {
        std::array<EngineRect, 2> out{};
        ASSERT_EQ(DirtyStrips(view, c.dx, c.dy, out), c.count) << c.dx << "," << c.dy;
        EXPECT_EQ(out[0], c.first) << c.dx << "," << c.dy;
        if (c.count == 2) {
            EXPECT_EQ(out[1], c.second);
        }
    }
}

// The bands over a shape on the screen hold every pixel the shape moved
// by up to the reach may touch, start on the rows through the grid's line,
// and leave out much of a diamond's rectangle.
TEST(ShapeBandsTest, BandsHoldTheShapeWidenedByItsReach) {
    struct Case {
        const char* name;
        std::array<ScreenPoint, 4> corners;
        int32_t rx, ry, band, gridY;
    };
    const Case cases[] = {
        {"a block's diamond", {{{64, 0}, {128, 32}, {64, 64}, {0, 32}}}, 0, 0, 16, 0},
        {"waving, grid off its top", {{{64, 0}, {128, 32}, {64, 64}, {0, 32}}}, 5, 7, 16, 5},
        {"nearer, past the corner", {{{-30, -41}, {98, 23}, {-30, 87}, {-158, 23}}}, 3, 3, 32, -7},
        {"a speck", {{{10, 10}, {11, 10}, {11, 11}, {10, 11}}}, 2, 2, 16, 3},
        {"skewed", {{{0, 0}, {60, 5}, {70, 40}, {-5, 30}}}, 1, 4, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EngineRect> bands;
        ShapeBands(c.corners, c.rx, c.ry, c.band, c.gridY, bands);
        ASSERT_FALSE(bands.empty());
        for (size_t i = 1; i < bands.size(); ++i) {
            EXPECT_EQ(((bands[i].top - c.gridY) % c.band + c.band) % c.band, 0);
            EXPECT_EQ(bands[i].top, bands[i - 1].bottom);
        }
        // Points of the shape (its corners' blends), moved to the reach's
        // corners, each in a band.
        const auto held = [&bands](double x, double y) {
            const int32_t px = int32_t(std::floor(x)), py = int32_t(std::floor(y));
            return std::any_of(bands.begin(), bands.end(), [&](const EngineRect& b) {
                return px >= b.left && px < b.right && py >= b.top && py < b.bottom;
            });
        };
        const auto& k = c.corners;
        for (int32_t i = 0; i <= 16; ++i)
            for (int32_t j = 0; j <= 16; ++j) {
                const double s = i / 16.0, t = j / 16.0;
                const double x =
                    (k[0].x * (1 - s) + k[1].x * s) * (1 - t) + (k[3].x * (1 - s) + k[2].x * s) * t;
                const double y =
                    (k[0].y * (1 - s) + k[1].y * s) * (1 - t) + (k[3].y * (1 - s) + k[2].y * s) * t;
                for (const int32_t ox : {-c.rx, 0, c.rx})
                    for (const int32_t oy : {-c.ry, 0, c.ry})
                        ASSERT_TRUE(held(x + ox, y + oy)) << x + ox << "," << y + oy;
            }
    }
    // A diamond 128 x 64 in bands of 8 covers well under its rectangle.
    std::vector<EngineRect> bands;
    ShapeBands({{{64, 0}, {128, 32}, {64, 64}, {0, 32}}}, 0, 0, 8, 0, bands);
    int64_t area = 0;
    for (const EngineRect& b : bands)
        area += int64_t(b.right - b.left) * (b.bottom - b.top);
    EXPECT_LT(area, 128 * 64 * 7 / 10);
}

TEST_F(MapViewFrameTest, SeasonBlend) {
    EXPECT_EQ(SeasonBlendAlpha(15, 30, 1, 2), 15u * 255 / 30);
    EXPECT_EQ(SeasonBlendAlpha(30, 30, 1, 2), 255u);
    EXPECT_EQ(SeasonBlendAlpha(15, 30, 2, 2), 0u);
    EXPECT_EQ(SeasonBlendAlpha(15, 0, 1, 2), 0u);

    for (int32_t month = 0; month < 12; ++month)
        TreeColorTable::GetOrCreateRow(month)->Season = month; // every month a season of its own
    for (uint32_t setting : {0u, 1u, 2u}) {
        InterfaceStateOf().controlBar.seasons = setting;
        MapViewFrameOf().lastDay = 0xFFFFFFFFu;
        Frame();
        const GameDate date = GetGameClock()->GetDate();
        const uint32_t alpha = date.day * 255 / GetGameClock()->GetDaysInMonth();
        EXPECT_EQ(MapViewFrameOf().blendColour, setting == 1 ? alpha << 24 : 0u) << setting;
    }
}

// Every block whose rectangle meets the view, once, rows from the top.
TEST_F(MapViewFrameTest, BlockWalkCoversTheViewInScreenOrder) {
    for (int32_t level : {0, 7, 14}) {
        Viewport::SetZoomLevel(level);
        Viewport::CenterOn(40, 20);
        const auto blocks = WalkBlocks(64, 64);
        std::set<std::pair<int32_t, int32_t>> expected;
        const EngineRect view = Viewport::GetRect();
        for (int32_t y = 0; y <= 60; y += 4)
            for (int32_t x = 0; x <= 60; x += 4) {
                const EngineRect r = BlockRect(x, y);
                if (r.left < view.right && view.left < r.right && r.top < view.bottom && view.top < r.bottom)
                    expected.insert({x, y});
            }
        EXPECT_EQ(std::set(blocks.begin(), blocks.end()), expected) << level;
        EXPECT_EQ(blocks.size(), expected.size()) << level;
        for (size_t i = 1; i < blocks.size(); ++i) {
            const auto [px, py] = blocks[i - 1];
            const auto [x, y] = blocks[i];
            EXPECT_TRUE(px + py < x + y || (px + py == x + y && px < x)) << level << " at " << i;
        }
    }
}

// Whether the terrain of a block with rectangle d (the diamond in it) has a
// pixel in the area: one whose centre the diamond holds.
bool TerrainShowsIn(const EngineRect& d, const EngineRect& area) {
    const double cx = (d.left + d.right) / 2, cy = (d.top + d.bottom) / 2;
    const double hw = (d.right - d.left) / 2.0, hh = (d.bottom - d.top) / 2.0;
    for (int32_t y = std::max(d.top, area.top); y < std::min(d.bottom, area.bottom); ++y)
        for (int32_t x = std::max(d.left, area.left); x < std::min(d.right, area.right); ++x)
            if (std::fabs(x + 0.5 - cx) / hw + std::fabs(y + 0.5 - cy) / hh <= 1.0)
                return true;
    return false;
}

TEST_F(MapViewFrameTest, FullRedrawThenKeptPictureThenScrollStrips) {
    MapViewFrame& f = MapViewFrameOf();
    const size_t all = WalkBlocks(64, 64).size();
    ASSERT_GT(all, 20u);

    // The first frame draws every block and keeps the picture.
    auto calls = Frame();
    EXPECT_EQ(f.terrainBlocksDrawn, all);
    EXPECT_EQ(CountStarting(calls, "Copy spare"), 1u);
    EXPECT_EQ(MapViewOf().fullRedraw + MapViewOf().partialRedraw + MapViewOf().objectRedraw, 0);

    // A steady frame copies the kept picture back and draws no terrain.
    calls = Frame();
    EXPECT_EQ(f.terrainBlocksDrawn, 0u);
    EXPECT_EQ(CountStarting(calls, "Copy back"), 1u);
    EXPECT_EQ(CountStarting(calls, "Copy spare"), 0u);

    // A scroll redraws only the blocks under the uncovered strips (within
    // two pixels of them).
    RequestScroll(CurrentWorld(), 40, -20);
    size_t underStrips = 0;
    for (auto [x, y] : WalkBlocks(64, 64)) {
        const EngineRect r = BlockRect(x, y);
        underStrips += TerrainShowsIn(r, {0, 0, 42, 768}) || TerrainShowsIn(r, {0, 746, 1024, 768}) ? 1 : 0;
    }
    calls = Frame();
    EXPECT_GT(f.terrainBlocksDrawn, 0u);
    EXPECT_LE(f.terrainBlocksDrawn, underStrips);
    EXPECT_LT(f.terrainBlocksDrawn, all);
    EXPECT_EQ(f.dirtyCount, 2);
    EXPECT_EQ(f.dirty[0], (EngineRect{0, 0, 40, 768}));
    // The kept picture moves with the view, then what is kept of it is
    // copied in place.
    EXPECT_EQ(CountStarting(calls, "Copy spare (40,0) <- spare (0,20,984,768)"), 1u);
    EXPECT_EQ(CountStarting(calls, "Copy back (40,0) <- spare (40,0,1024,748)"), 1u);
    EXPECT_EQ(f.scrollPending, 0);

    // A request made after a frame is served by the next one.
    RequestFullRedraw(CurrentWorld());
    Frame();
    EXPECT_EQ(f.terrainBlocksDrawn, all);
}

TEST_F(MapViewFrameTest, SeveralViewportsAreDrawnWhole) {
    EngineRect second{0, 0, 300, 200};
    Viewport::SetActive(1, true, &second);
    Frame();
    const auto calls = Frame();
    // Viewport 1 is cleared and drawn again every frame.
    EXPECT_EQ(CountStarting(calls, "Fill back (0,0,300,200) FF000000"), 1u);
    EXPECT_GT(MapViewFrameOf().terrainBlocksDrawn, 0u);
}

TEST_F(MapViewFrameTest, WaterListByAnimationType) {
    for (uint32_t y = 24; y < 40; ++y)
        for (uint32_t x = 24; x < 40; ++x)
            SetCell(x, y, x < 32 ? 2 : 3);
    MapViewFrame& f = MapViewFrameOf();
    Frame();
    ASSERT_FALSE(f.waterList.empty());
    EXPECT_EQ(f.waterList.size(), f.waterBlocks.size());
    for (size_t i = 1; i < f.waterList.size(); ++i)
        EXPECT_LE(f.waterList[i - 1]->waterAnimation, f.waterList[i]->waterAnimation);
    EXPECT_EQ(f.waterList.front()->waterAnimation, 1);
    EXPECT_EQ(f.waterList.back()->waterAnimation, 2);

    EXPECT_EQ(f.waterBlocksDrawn, 0u) << "no water images in this world";

    // With water detail 0 no water is animated; raising it rebuilds the list.
    MapViewOf().waterDetail = 0;
    f.waterList.clear();
    Frame();
    EXPECT_TRUE(f.waterList.empty());
    MapViewOf().waterDetail = 2;
    Frame();
    EXPECT_EQ(f.waterList.size(), f.waterBlocks.size());
}

TEST_F(MapViewFrameTest, TileMarksLastOneFrame) {
    const TextureHandle texture = MakeTexture(8, 8);
    QueueTileMark(CurrentWorld(), {texture, {100, 100, 140, 120}, {0, 0, 4, 4}, 0xFFFFFFFFu});
    Frame();
    EXPECT_EQ(Engine::Layer(1)->items.size(), 1u);
    EXPECT_TRUE(MapViewFrameOf().tileMarks.empty());
}

TEST_F(MapViewFrameTest, OverlaySquares) {
    struct Case {
        int32_t w, h;
        size_t count;
        int32_t size, restSize;
    };
    const Case cases[] = {
        {192, 192, 1, 192, 0}, {64, 128, 2, 64, 0}, {512, 512, 4, 256, 0}, {512, 384, 2 + 4, 256, 128}};
    for (const Case& c : cases) {
        const auto squares = OverlaySquares(c.w, c.h);
        ASSERT_EQ(squares.size(), c.count) << c.w << "x" << c.h;
        EXPECT_EQ(squares.front().size, c.size);
        if (c.restSize) {
            EXPECT_EQ(squares.back().size, c.restSize);
            EXPECT_EQ(squares.back().y, c.h - c.restSize);
        }
    }
    EXPECT_TRUE(OverlaySquares(0, 10).empty());
}

TEST_F(MapViewFrameTest, TerrainCornerWords) {
    TerrainTable::GetOrCreateRow(4)->TerrainType = 13;
    TerrainTable::GetOrCreateRow(4)->TerrainMixtureTyp = 1;
    SetCell(12, 8, 4); // corner 1 of the block at (8, 8)
    SetCell(8, 12, 2); // corner 2: water
    const auto words = TerrainCornerWords(CurrentWorld().Map(), 8, 8);
    EXPECT_EQ(words[0] & 0x0FFFFFFFu, 2u << 21);
    EXPECT_EQ(words[1] & 0x0FFFFFFFu, 14u << 21 | ((1u << 9) | (1u << 1)) << 1);
    EXPECT_EQ(words[2] & 0x0FFFFFFFu, 3u << 21 | 1u);
    // The last block of a row and column has its far corners on itself.
    const auto edge = TerrainCornerWords(CurrentWorld().Map(), 60, 60);
    EXPECT_EQ(edge[3] & 0x0FFFFFFFu, edge[0] & 0x0FFFFFFFu);
}

} // namespace

namespace {

// The same world with terrain pictures for rows 1 and 2 in a mounted
// folder, so that blocks draw real quads.
class MapViewFramePicturesTest : public MapViewFrameTest {
protected:
    void SetUp() override {
        MapViewFrameTest::SetUp();
        root = std::filesystem::temp_directory_path() / ("md_view_frame_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        for (const char* folder : {"terrain", "trees", "routes", "overlays", "mountains"})
            std::filesystem::create_directories(root / folder);
        for (const char* name : {"terrain/001_0_00_00_00_land.tga", "terrain/002_0_00_00_00_water.tga",
                                 "trees/003_0_00_00_00_oak.tga", "routes/005_0_00_00_00_road.tga",
                                 "routes/006_0_00_00_00_track.tga", "overlays/300_0_02_00_00_water.tga",
                                 "mountains/000_0_00_00_00_hill.tga"}) {
            const std::vector<uint8_t> bytes = WriteTga(std::vector<uint32_t>(64 * 64, 0xFF40A040u), 64, 64);
            std::ofstream(root / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        VfsShutdown();
        RegisterStandardSourceTypes();
        ASSERT_TRUE(VfsAddSource("file", root.string()));
        const std::pair<int32_t, const char*> kinds[] = {
            {1, "terrain"}, {2, "trees"}, {8, "routes"}, {4, "overlays"}, {13, "mountains"}};
        for (auto [kind, folder] : kinds) {
            ASSERT_TRUE(VfsAddVirtualDir(folder, folder));
            ASSERT_TRUE(TexturesTable::SetVirtualDirName(kind, folder));
        }
        RouteBuilderTable::GetOrCreateRow(1)->GfxIndex = 6;
        RouteBuilderTable::GetOrCreateRow(2)->GfxIndex = 5;
        MapViewOf().detailedTerrain = 0;
    }
    void TearDown() override {
        GraphicSets::ReleaseAll();
        RouteBuilderTable::Clear();
        VfsShutdown();
        TexturesTable::Clear();
        std::filesystem::remove_all(root);
        MapViewFrameTest::TearDown();
    }
    // The vertices the frame's draw calls sent.
    static uint32_t Vertices(const std::vector<std::string>& calls) {
        uint32_t sum = 0;
        for (const std::string& c : calls)
            if (c.rfind("Draw", 0) == 0) {
                const size_t at = c.find("v=");
                sum += at == std::string::npos ? 0 : uint32_t(std::stoul(c.substr(at + 2)));
            }
        return sum;
    }
    std::filesystem::path root;
};

// Detailed terrain blends a block whose corners differ through its masks
// (two of mask 0, masks 1 to 3, three of mask 100 and masks 101 to 107 at a
// shore): more than the one base quad.
TEST_F(MapViewFramePicturesTest, DetailedTerrainBlendsThroughEveryMask) {
    struct Mask {
        int32_t number, frames;
    };
    const Mask masks[] = {{0, 2},   {1, 1},   {2, 1},   {3, 1},   {100, 3}, {101, 1},
                          {102, 1}, {103, 1}, {104, 1}, {105, 1}, {106, 1}, {107, 1}};
    const std::vector<uint8_t> bytes = WriteTga(std::vector<uint32_t>(16 * 16, 0x80FFFFFFu), 16, 16);
    std::vector<std::filesystem::path> written;
    for (const Mask& m : masks)
        for (int32_t frame = 0; frame < m.frames; ++frame) {
            char name[64];
            std::snprintf(name, sizeof name, "overlays/%03d_0_%02d_00_00_mask.tga", m.number, frame);
            written.push_back(root / name);
            std::ofstream(written.back(), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    SeedRandomTableWith(7); // blocks of every variation
    InitMapViewTables();
    // Land with a shore: water from x = 32 on.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            SetCell(x, y, x >= 32 ? 2 : 1);
    MapViewOf().detailedTerrain = 1;
    MapViewOf().waterDetail = 0; // terrain quads only
    MapViewFrame& f = MapViewFrameOf();
    const uint32_t blended = Vertices(Frame());
    ASSERT_GT(f.terrainBlocksDrawn, 0u);
    EXPECT_GT(blended, 4 * f.terrainBlocksDrawn);

    // Each mask missing in turn: the blocks drawn through it fall back to
    // their plain terrain, one quad each; the rest still blend.
    for (const std::filesystem::path& gone : written) {
        std::filesystem::path kept = gone;
        kept += ".kept";
        std::filesystem::rename(gone, kept);
        GraphicSets::ReleaseAll();
        RequestFullRedraw(CurrentWorld());
        const uint32_t vertices = Vertices(Frame());
        EXPECT_LT(vertices, blended) << gone;
        EXPECT_GE(vertices, 4 * f.terrainBlocksDrawn) << gone;
        std::filesystem::rename(kept, gone);
    }
}

TEST_F(MapViewFramePicturesTest, TerrainQuadsOnlyWhereThePictureChanges) {
    MapViewFrame& f = MapViewFrameOf();
    auto calls = Frame();
    ASSERT_GT(f.terrainBlocksDrawn, 0u);
    EXPECT_EQ(Vertices(calls), 4 * f.terrainBlocksDrawn);
    // The kept picture: no terrain drawn.
    calls = Frame();
    EXPECT_EQ(Vertices(calls), 0u);
    RequestScroll(CurrentWorld(), 0, 30);
    calls = Frame();
    EXPECT_GT(f.terrainBlocksDrawn, 0u);
    EXPECT_EQ(Vertices(calls), 4 * f.terrainBlocksDrawn);
}

} // namespace

namespace {

TEST_F(MapViewFramePicturesTest, RoutesTreesAndBuildingsAreListedOnce) {
    WorldMap& map = GetWorldMap();
    // A road of type 2 running 10 on (30, 30) and a track of type 1 on (31, 30).
    map.SetRouteKindAndClear(30, 30, 2);
    map.SetRouteType(2, 30, 30, 2);
    map.SetRoadDirections(30, 30, 10);
    map.SetRouteKindAndClear(31, 30, 1);
    map.SetRouteType(1, 31, 30, 1);
    map.SetTrackDirections(31, 30, 5);
    ASSERT_TRUE(map.PlaceDecoration(28, 28, 3, 0));
    auto* mountain = CreateMapObject(kCategoryBuilding, Mountain::kSubtype);
    ASSERT_TRUE(map.PlaceFootprint(33, 33, mountain->GetId(), 4, 4, 2));

    MapViewFrame& f = MapViewFrameOf();
    Frame();
    const DrawLists& lists = f.lists;
    ASSERT_EQ(lists.routes.size(), 2u);
    // Sorted by texture; each quad the atlas cell of its directions.
    EXPECT_LE(lists.routes[0].texture, lists.routes[1].texture);
    for (const RouteQuad& q : lists.routes) {
        float u0, v0, u1, v1;
        const bool road = q.rect == Viewport::TileBounds(30, 30);
        AtlasCell(f.graphicsVariant, road ? 10 : 5, u0, v0, u1, v1);
        EXPECT_EQ(q.u0, u0);
        EXPECT_EQ(q.v1, v1);
    }
    ASSERT_EQ(lists.trees.size(), 1u);
    EXPECT_EQ(lists.trees[0].footprint, (EngineRect{112, 112, 115, 115}));
    ASSERT_EQ(lists.buildings.size(), 1u);
    EXPECT_EQ(lists.buildings[0].building, mountain->GetId());
    EXPECT_NE(lists.buildings[0].image, nullptr);

    // A whole picture draws the route quads; the tree and the mountain are
    // queued as sprites every frame.
    RequestFullRedraw(CurrentWorld());
    const auto calls = Frame();
    EXPECT_GT(Vertices(calls), 2u * 4u); // the routes and the sprites on screen
    EXPECT_EQ(Engine::Layer(1)->items.size(), 2u);
    MapViewOf().showBuildings = 0;
    Frame();
    EXPECT_EQ(Engine::Layer(1)->items.size(), 1u);
    MapViewOf().showBuildings = 1;

    // Hidden trees leave the list empty after a rebuild.
    MapViewOf().showTrees = 0;
    RequestObjectRedraw(CurrentWorld());
    Frame();
    EXPECT_TRUE(f.lists.trees.empty());
    EXPECT_EQ(f.lists.buildings.size(), 1u);
    EXPECT_EQ(f.lists.routes.size(), 2u);
}

// A station's cells need not be footprint cells: an airport's are all of
// the station-part route kind, a road stop's lanes road cells and a
// harbour's berths water routes, each holding the station's id. They list
// the station, once however many there are; a road of no building lists
// nothing.
TEST_F(MapViewFramePicturesTest, StationCellsOfEveryModeListTheirStation) {
    WorldMap& map = GetWorldMap();
    struct Case {
        const char* what;
        uint32_t y;
        std::function<void(uint32_t x, uint32_t y)> make;
    };
    const Case cases[] = {
        {"airport", 20, [&map](uint32_t x, uint32_t y) { map.SetRouteKindAndClear(x, y, 8); }},
        {"road stop", 24,
         [&map](uint32_t x, uint32_t y) {
             map.SetRouteKindAndClear(x, y, 2);
             map.SetRouteType(2, x, y, 2);
             map.SetRoadDirections(x, y, 10);
         }},
        {"harbour", 28, [&map](uint32_t x, uint32_t y) { map.SetRouteKind(x, y, 4); }},
    };
    std::set<ObjectHandle> ids;
    for (const Case& c : cases) {
        const ObjectHandle id = CreateMapObject(kCategoryBuilding, Mountain::kSubtype)->GetId();
        ids.insert(id);
        for (uint32_t x = 30; x < 33; ++x) {
            c.make(x, c.y);
            map.SetCellBuilding(x, c.y, id);
        }
    }
    map.SetRouteKindAndClear(30, 32, 2);
    map.SetRouteType(2, 30, 32, 2);
    map.SetRoadDirections(30, 32, 10);

    Frame();
    std::multiset<ObjectHandle> listed;
    for (const BuildingRecord& b : MapViewFrameOf().lists.buildings)
        listed.insert(b.building);
    EXPECT_EQ(listed, std::multiset<ObjectHandle>(ids.begin(), ids.end()));
}

} // namespace

namespace {

TEST(WaterVertexTest, WavesMoveVerticesBySineOfTheirPlace) {
    WaterAnimation w;
    w.waveAStepX = 1.5707964f; // a quarter turn per tile
    w.waveAStepY = 0.0f;
    w.waveBStepX = 0.0f;
    w.waveBStepY = 0.0f;
    w.amplitudeX = 12.0f;
    w.amplitudeY = 21.0f;
    PointF d = WaterVertexOffset(w, 1.0f, 0.0f, 0.0f, 0.0f, 2.0f);
    EXPECT_NEAR(d.x, 24.0f, 1e-3f);
    EXPECT_NEAR(d.y, 0.0f, 1e-3f);
    // The phase moves the wave on.
    d = WaterVertexOffset(w, 1.0f, 0.0f, 1.5707964f, 0.0f, 2.0f);
    EXPECT_NEAR(d.x, 0.0f, 1e-3f);
    d = WaterVertexOffset(w, 0.0f, 0.0f, 0.0f, -1.5707964f, 1.0f);
    EXPECT_NEAR(d.y, 21.0f, 1e-3f);
    // Values no wave can take give no offset.
    w.waveAStepX = 1e30f;
    d = WaterVertexOffset(w, 2000.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(d.x, 0.0f);
}

} // namespace

namespace {

TEST_F(MapViewFramePicturesTest, AnimatedWaterIsDrawnEveryFrame) {
    for (uint32_t y = 24; y < 40; ++y)
        for (uint32_t x = 24; x < 40; ++x)
            SetCell(x, y, 2);
    MapViewOf().waterDetail = 1; // one texture
    Frame();
    const uint32_t blocks = MapViewFrameOf().waterBlocksDrawn;
    EXPECT_EQ(blocks, MapViewFrameOf().waterList.size());
    ASSERT_GT(blocks, 0u);
    // The kept picture holds the terrain; the water moves on top of it.
    const auto calls = Frame();
    EXPECT_EQ(MapViewFrameOf().waterBlocksDrawn, blocks);
    EXPECT_GE(Vertices(calls), 4 * blocks);
    // With the water toggle off nothing is animated.
    InterfaceStateOf().controlBar.water = 0;
    Frame();
    EXPECT_EQ(MapViewFrameOf().waterBlocksDrawn, 0u);
}

// The water layers scroll by up to a whole texture: their quads are drawn
// with wrap addressing, so the pattern repeats instead of smearing its edge.
// A block of open water (every corner water) is one quad; a block on the
// shore is drawn tile by tile, without the tiles towards its land corners,
// where the terrain draws the coast.
TEST_F(MapViewFramePicturesTest, AnimatedWaterRepeatsItsTexture) {
    MapViewOf().waterDetail = 1;
    // The water drawn by the frame after the kept picture (terrain) in
    // vertices, with and without wrap addressing, and its blocks.
    const auto water = [this](uint32_t end, uint32_t& wrapped, uint32_t& clamped) {
        for (uint32_t y = 24; y < 64; ++y)
            for (uint32_t x = 24; x < 64; ++x)
                SetCell(x, y, x < end && y < end ? 2 : 1);
        RequestFullRedraw(CurrentWorld());
        Frame();
        const auto calls = Frame();
        wrapped = clamped = 0;
        bool wrap = false;
        for (const std::string& c : calls) {
            if (c.rfind("ApplyState", 0) == 0)
                wrap = c.find("wrap=1") != std::string::npos;
            else if (c.rfind("Draw", 0) == 0)
                (wrap ? wrapped : clamped) += Vertices({c});
        }
        return MapViewFrameOf().waterBlocksDrawn;
    };
    uint32_t wrapped = 0, clamped = 0;
    const uint32_t open = water(64, wrapped, clamped); // to the map's edges
    ASSERT_GT(open, 0u);
    EXPECT_EQ(wrapped, 4 * open);
    EXPECT_EQ(clamped, 0u);
    const uint32_t shore = water(40, wrapped, clamped); // blocks 24 to 36, 36 with land corners
    ASSERT_EQ(shore, 16u);
    const uint32_t shoreBlocks = 7, tiles = (wrapped - 4 * (shore - shoreBlocks)) / 4;
    EXPECT_GT(tiles, shoreBlocks);
    EXPECT_LT(tiles, 16 * shoreBlocks);
    EXPECT_EQ(clamped, 0u);
}

// Two-texture water is one quad a block, as one-texture water is: the first
// texture's colour on the first coordinates and the second's alpha on the
// second, each set shifted by its own layer's drift.
TEST_F(MapViewFramePicturesTest, TwoTextureWaterDrawsEachBlockOnceWithBothLayers) {
    for (const char* name : {"overlays/300_0_00_00_00_water.tga", "overlays/300_0_01_00_00_water.tga"}) {
        const std::vector<uint8_t> bytes = WriteTga(std::vector<uint32_t>(64 * 64, 0x80FFFFFFu), 64, 64);
        std::ofstream(root / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    struct FakeClock {
        // Half of both periods after the timers started.
        FakeClock() { plat::Clock::UseFake(9500); }
        ~FakeClock() { plat::Clock::UseReal(); }
    } clock;
    MapViewOf().waterDetail = 2;
    WaterAnimation& w = MapViewOf().water[1]; // water animation type 2
    w.periodA = w.periodB = 19;
    w.shiftAU = 0.5f, w.shiftAV = 0.0f;
    w.shiftBU = 0.0f, w.shiftBV = -0.5f;
    const PointF first{0.25f, 0.0f}, second{0.0f, -0.25f};
    for (uint32_t y = 24; y < 64; ++y)
        for (uint32_t x = 24; x < 64; ++x)
            SetCell(x, y, 2); // open water to the map's edges
    RequestFullRedraw(CurrentWorld());
    Frame();
    const std::vector<std::string> calls = Frame();
    const auto& drawn = device.DrawnVertices();
    uint32_t quads = 0, oneTexture = 0;
    int32_t mode = 0;
    size_t draw = 0;
    for (const std::string& c : calls) {
        if (c.rfind("ApplyState", 0) == 0) {
            mode = c.find("mode=2") != std::string::npos ? 2 : c.find("mode=1") != std::string::npos ? 1 : 0;
            if (mode == 2) {
                EXPECT_NE(c.find("wrap=1"), std::string::npos) << c;
            }
        } else if (c.rfind("Draw", 0) == 0) {
            ASSERT_LT(draw, drawn.size());
            const std::vector<plat::RenderVertex>& vertices = drawn[draw++];
            if (mode != 2) {
                oneTexture += uint32_t(vertices.size());
                continue;
            }
            quads += uint32_t(vertices.size() / 4);
            for (const plat::RenderVertex& v : vertices) {
                // A corner of the block: 0 or 1 texture from the shift, the
                // same corner on both sets.
                const float u = v.u1 - first.x, t = v.v1 - first.y;
                EXPECT_TRUE(std::fabs(u) < 1e-4f || std::fabs(u - 1) < 1e-4f) << v.u1;
                EXPECT_TRUE(std::fabs(t) < 1e-4f || std::fabs(t - 1) < 1e-4f) << v.v1;
                EXPECT_NEAR(v.u2 - second.x, u, 1e-4f);
                EXPECT_NEAR(v.v2 - second.y, t, 1e-4f);
            }
        }
    }
    const uint32_t blocks = MapViewFrameOf().waterBlocksDrawn;
    ASSERT_GT(blocks, 0u);
    EXPECT_EQ(quads, blocks);
    EXPECT_EQ(oneTexture, 0u);
}

// The water pass keeps each water block's shore from the walk that listed
// it: land made beside the lake shows as shore after the redraw the edit
// asks for, whichever it is, as in a view that never saw the open water.
TEST_F(MapViewFramePicturesTest, WaterTakesItsNewShoreAfterTheRedrawRequest) {
    MapViewOf().waterDetail = 1;
    const auto lake = [](uint32_t end) {
        for (uint32_t y = 24; y < 64; ++y)
            for (uint32_t x = 24; x < 64; ++x)
                SetCell(x, y, x < end ? 2 : 1);
    };
    // The water's vertices in the frame after the one that served the
    // request (that one may draw terrain too).
    const auto water = [this](const std::function<void(World&)>& request) {
        request(CurrentWorld());
        Frame();
        return Vertices(Frame());
    };
    lake(40);
    const uint32_t shore = water(RequestFullRedraw);
    const std::pair<const char*, void (*)(World&)> requests[] = {
        {"full", RequestFullRedraw}, {"partial", RequestPartialRedraw}, {"objects", RequestObjectRedraw}};
    for (const auto& [name, request] : requests) {
        lake(64);
        const uint32_t open = water(RequestFullRedraw);
        ASSERT_NE(open, shore);
        lake(40);
        EXPECT_EQ(water(request), shore) << name;
    }
}

} // namespace

namespace {

// A map with streets, a railway, trees, water and mountains of 4 x 4 cells
// that straddle blocks, seen close up so that a scroll moves blocks out of
// the view and new ones in.
class MapViewScrollTest : public MapViewFramePicturesTest {
protected:
    void SetUp() override {
        MapViewFramePicturesTest::SetUp();
        WorldMap& map = GetWorldMap();
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) {
                if (x >= 40 && y >= 20 && y < 34)
                    SetCell(x, y, 2);
                else if (y % 6 == 0 && x == 21) {
                    // A level crossing of the street over the railway.
                    map.SetRouteKindAndClear(x, y, 3);
                    map.SetRouteType(1, x, y, 1);
                    map.SetTrackDirections(x, y, 5);
                    map.SetRouteType(2, x, y, 2);
                    map.SetRoadDirections(x, y, 10);
                } else if (y % 6 == 0) {
                    map.SetRouteKindAndClear(x, y, 2);
                    map.SetRouteType(2, x, y, 2);
                    map.SetRoadDirections(x, y, 10);
                } else if (x == 21) {
                    map.SetRouteKindAndClear(x, y, 1);
                    map.SetRouteType(1, x, y, 1);
                    map.SetTrackDirections(x, y, 5);
                    if (y % 6 == 3) {
                        ASSERT_NE(CreateSignal(x, y, 0), nullptr);
                    }
                } else if (x % 5 == 1 && y % 3 == 1) {
                    map.PlaceDecoration(x, y, 3, 0);
                }
            }
        for (auto [x, y] : {std::pair{13u, 13u}, {26u, 37u}, {7u, 49u}, {30u, 2u}}) {
            auto* mountain = CreateMapObject(kCategoryBuilding, Mountain::kSubtype);
            ASSERT_TRUE(map.PlaceFootprint(x, y, mountain->GetId(), 4, 4, 2));
        }
        // The barriers' and signals' pictures.
        const std::vector<uint8_t> bytes = WriteTga(std::vector<uint32_t>(16 * 16, 0xFFC04040u), 16, 16);
        std::vector<std::string> names;
        for (int32_t field = 0; field < 4; ++field)
            for (int32_t b = 0; b < 2; ++b)
                names.push_back("200_0_01_0" + std::to_string(field) + "_0" + std::to_string(b) +
                                "_barrier.tga");
        for (const char* name : {"300_0_00_00_00_signal.tga", "300_0_00_03_00_signal.tga"})
            names.push_back(name);
        for (const std::string& name : names)
            std::ofstream(root / "routes" / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        Viewport::SetZoomLevel(9);
        Viewport::CenterOn(32, 32);
    }
    // The lists and blocks as text, one line a record, in list order.
    static std::vector<std::string> Lists() {
        const MapViewFrame& f = MapViewFrameOf();
        std::vector<std::string> out;
        const auto rect = [](const EngineRect& r) {
            return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
                   "," + std::to_string(r.bottom);
        };
        for (const auto* blocks : {&f.landBlocks, &f.waterBlocks})
            for (const BlockRecord& b : *blocks)
                out.push_back("block " + std::to_string(b.x) + "," + std::to_string(b.y) + " " +
                              rect(b.rect));
        for (const BlockRecord* b : f.waterList)
            out.push_back("water " + std::to_string(b->x) + "," + std::to_string(b->y));
        for (const RouteQuad& q : f.lists.routes)
            out.push_back("route " + rect(q.rect) + " t" + std::to_string(q.texture));
        for (const TreeRecord& t : f.lists.trees)
            out.push_back("tree " + rect(t.rect) + " " + rect(t.footprint));
        for (const BuildingRecord& b : f.lists.buildings)
            out.push_back("building " + std::to_string(b.building) + " " + rect(b.rect) + " at " +
                          std::to_string(b.order));
        for (const CellObjectRecord& c : f.lists.cellObjects)
            out.push_back("object " + std::to_string(c.object) + " at " + std::to_string(c.order));
        for (const CrossingRecord& c : f.lists.crossings)
            out.push_back("crossing " + std::to_string(c.x) + "," + std::to_string(c.y) + " part " +
                          std::to_string(c.part) + " at " + std::to_string(c.order));
        for (const SignalRecord& s : f.lists.signals)
            out.push_back("signal " + std::to_string(s.x) + "," + std::to_string(s.y) + " pattern " +
                          std::to_string(s.pattern) + " at " + std::to_string(s.order));
        return out;
    }
    static void Scroll(int32_t dx, int32_t dy) {
        const ScreenPoint o = Viewport::GetOrigin();
        Viewport::SetOrigin({o.x + dx, o.y + dy});
        RequestScroll(CurrentWorld(), dx, dy);
    }
    // Still water, neither waving nor drifting, so that frames compare, and
    // a map overlay over the map.
    void StillWaterUnderAnOverlay() {
        MapViewState& v = MapViewOf();
        v.waterDetail = 1;
        for (WaterAnimation& w : v.water) {
            w.amplitudeX = w.amplitudeY = 0.0f;
            w.shiftAU = w.shiftAV = w.shiftBU = w.shiftBV = 0.0f;
        }
        const std::vector<uint8_t> bytes = WriteTga(std::vector<uint32_t>(64 * 64, 0x80FFFFFFu), 64, 64);
        std::ofstream(root / "overlays" / "200_0_00_00_00_grid.tga", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

// After each scroll the moved lists must equal those a whole walk of the
// same view gives, in the same order, while only the blocks the scroll
// brought in were visited; a second scroll in the same frame has the frame
// walked whole.
TEST_F(MapViewScrollTest, ScrolledListsEqualAWholeWalk) {
    MapViewFrame& f = MapViewFrameOf();
    Frame();
    const uint32_t all = f.blocksVisited;
    ASSERT_GT(all, 20u);
    ASSERT_FALSE(f.lists.buildings.empty());
    ASSERT_FALSE(f.lists.crossings.empty());
    ASSERT_FALSE(f.lists.signals.empty());
    struct Case {
        int32_t dx, dy, dx2, dy2; // a second scroll in the same frame
    };
    const Case cases[] = {
        {48, 0, 0, 0},   {-48, 0, 0, 0},  {0, 40, 0, 0},     {0, -40, 0, 0},     {64, -32, 0, 0},
        {-96, 72, 0, 0}, {8, 8, -24, 16}, {1200, 900, 0, 0}, {-1500, -20, 0, 0}, {30, 0, -30, 0},
    };
    bool someVisited = false;
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.dx) + "," + std::to_string(c.dy) + " then " +
                                  std::to_string(c.dx2) + "," + std::to_string(c.dy2);
        Scroll(c.dx, c.dy);
        if (c.dx2 || c.dy2)
            Scroll(c.dx2, c.dy2);
        Frame();
        const std::vector<std::string> scrolled = Lists();
        const uint32_t visited = f.blocksVisited;
        const bool twice = c.dx2 || c.dy2;
        if (!twice && std::abs(c.dx) < 200 && std::abs(c.dy) < 200) {
            EXPECT_LT(visited, all / 2) << label;
            someVisited = someVisited || visited > 0;
        }
        RequestFullRedraw(CurrentWorld());
        Frame();
        if (twice) {
            EXPECT_EQ(visited, f.blocksVisited) << label;
        }
        const std::vector<std::string> whole = Lists();
        ASSERT_EQ(scrolled.size(), whole.size()) << label;
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ(scrolled[i], whole[i]) << label << " at line " << i;
    }
    EXPECT_TRUE(someVisited);
}

// Objects of several blocks cut by the view's edge: a scroll that brings
// in an earlier block of one moves it to that block's place in the lists,
// one that takes its first block away moves it to the next walked block,
// as a whole walk orders them; in steps over every edge of the view.
TEST_F(MapViewScrollTest, ObjectsCutByTheViewEdgeTakeTheirPlaceOfAWholeWalk) {
    WorldMap& map = GetWorldMap();
    uint32_t placed = 0;
    for (uint32_t y = 2; y + 4 < 64; y += 7)
        for (uint32_t x = 2; x + 4 < 64; x += 7) {
            auto* mountain = CreateMapObject(kCategoryBuilding, Mountain::kSubtype);
            if (map.PlaceFootprint(x, y, mountain->GetId(), 4, 4, 2))
                ++placed;
            else
                DeleteMapObject(mountain->GetId());
        }
    ASSERT_GT(placed, 20u);
    Viewport::SetZoomLevel(12);
    Viewport::CenterOn(32, 32);
    RequestFullRedraw(CurrentWorld());
    Frame();
    const std::pair<int32_t, int32_t> steps[] = {
        {0, 24},   {0, 24},   {0, 24},  {24, 0},  {24, 0},  {24, 0},   {0, -24},  {0, -24},
        {0, -24},  {-24, 0},  {-24, 0}, {-24, 0}, {40, 40}, {40, 40},  {-40, 40}, {-40, 40},
        {24, -40}, {-8, -56}, {0, 12},  {0, 12},  {0, 12},  {0, 12},   {0, 12},   {0, -12},
        {0, -12},  {0, -12},  {0, -12}, {0, -12}, {12, 12}, {-12, -12}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto [dx, dy] = steps[i];
        Scroll(dx, dy);
        Frame();
        const std::vector<std::string> scrolled = Lists();
        RequestFullRedraw(CurrentWorld());
        Frame();
        ASSERT_EQ(scrolled, Lists()) << "step " << i << ": " << dx << "," << dy;
    }
}

// The terrain of a scroll frame is drawn only inside the uncovered strips,
// each clipped to itself, the second without the corner the first drew.
TEST_F(MapViewScrollTest, ScrollDrawsTerrainClippedToTheStrips) {
    Frame();
    Scroll(40, -20);
    const auto calls = Frame();
    std::vector<std::string> clips;
    for (const std::string& c : calls)
        if (c.rfind("SetClip", 0) == 0)
            clips.push_back(c);
    const auto has = [&clips](const std::string& rect) {
        return std::any_of(clips.begin(), clips.end(),
                           [&rect](const std::string& c) { return c.find(rect) != std::string::npos; });
    };
    EXPECT_TRUE(has("(0,0,40,768)")) << ::testing::PrintToString(clips);
    EXPECT_TRUE(has("(40,748,1024,768)")) << ::testing::PrintToString(clips);
    EXPECT_GT(MapViewFrameOf().terrainBlocksDrawn, 0u);
    // A scroll past the screen keeps nothing of the picture: the screen is
    // cleared and drawn again, without a copy from outside it.
    Scroll(1100, 0);
    const auto far = Frame();
    EXPECT_EQ(CountStarting(far, "Copy back"), 0u) << ::testing::PrintToString(far);
    EXPECT_EQ(CountStarting(far, "Fill back (0,0,1024,768)"), 1u) << ::testing::PrintToString(far);
    // A view that did not move with the scroll is walked whole.
    RequestScroll(CurrentWorld(), 16, 0);
    Frame();
    EXPECT_GT(MapViewFrameOf().blocksVisited, 20u);
    // A zoom asks for a whole redraw: every block in sight again.
    Viewport::SetZoomLevel(10);
    RequestFullRedraw(CurrentWorld());
    Scroll(8, 0);
    Frame();
    size_t inSight = 0;
    for (auto [x, y] : WalkBlocks(64, 64))
        inSight += TerrainShowsIn(BlockRect(x, y), Viewport::GetRect()) ? 1 : 0;
    EXPECT_GE(MapViewFrameOf().terrainBlocksDrawn, inSight);
}

// A scroll frame draws the terrain of every kept block whose terrain shows
// in an uncovered strip: none missed at a strip's edge or a map corner.
// (More only where a still piece came or went with the scroll where the
// picture was kept: there it is drawn again with what lies under it.)
TEST_F(MapViewScrollTest, StripTerrainIsEveryBlockUnderTheStrips) {
    MapViewOf().detailedTerrain = 1;
    MapViewFrame& f = MapViewFrameOf();
    Frame();
    const EngineRect view = Viewport::GetRect();
    const std::pair<int32_t, int32_t> scrolls[] = {{8, 0},     {0, -8},    {-8, 8},  {56, 40},
                                                   {-3, -5},   {1, 0},     {0, 1},   {300, -1},
                                                   {-64, 200}, {500, 400}, {-900, 0}};
    for (auto [dx, dy] : scrolls) {
        Scroll(dx, dy);
        Frame();
        std::array<EngineRect, 2> strips{};
        const int32_t count = DirtyStrips(view, dx, dy, strips);
        uint32_t expected = 0;
        for (const auto* blocks : {&f.landBlocks, &f.waterBlocks})
            for (const BlockRecord& b : *blocks)
                expected +=
                    TerrainShowsIn(b.rect, strips[0]) || (count == 2 && TerrainShowsIn(b.rect, strips[1]))
                        ? 1
                        : 0;
        EXPECT_GT(expected, 0u) << dx << "," << dy;
        EXPECT_GE(f.terrainBlocksDrawn, expected) << dx << "," << dy;
    }
}

// Past the kept picture a scrolled frame sends the device what a full frame
// over the same view sends (routes, trees, buildings in the same order), and
// so do the steady frames after each; also for blocks that left the view
// and came back.
TEST_F(MapViewScrollTest, ScrolledFrameDrawsAsAFullFrame) {
    MapViewOf().waterDetail = 0; // the waves follow the real clock
    Frame();
    // The calls after the picture was kept.
    const auto afterKept = [](const std::vector<std::string>& calls) {
        const auto kept = std::find_if(calls.rbegin(), calls.rend(),
                                       [](const std::string& c) { return c.rfind("Copy spare", 0) == 0; });
        return std::vector<std::string>(kept.base(), calls.end());
    };
    const std::pair<int32_t, int32_t> scrolls[] = {{8, 0},    {0, -8},     {-96, 72}, {96, -72},
                                                   {300, 40}, {-300, -40}, {1200, 0}, {-1200, 0}};
    for (auto [dx, dy] : scrolls) {
        Scroll(dx, dy);
        const std::vector<std::string> scrolled = afterKept(Frame());
        const std::vector<std::string> steadyAfterScroll = Frame();
        RequestFullRedraw(CurrentWorld());
        const std::vector<std::string> full = afterKept(Frame());
        const std::vector<std::string> steadyAfterFull = Frame();
        EXPECT_GT(CountStarting(full, "Draw"), 0u) << dx << "," << dy;
        EXPECT_EQ(scrolled, full) << dx << "," << dy;
        EXPECT_EQ(steadyAfterScroll, steadyAfterFull) << dx << "," << dy;
    }
}

// The scroll fixture's map drawn whole through a painting device that keeps
// the game's margins around the screen (or the margins given), near enough
// that the map fills the view to its edges; the fixture's device again when
// it goes, however the test ends.
class PaintedView {
public:
    explicit PaintedView(plat::NullRenderDevice& device, int32_t margin = kMapPictureMargin)
        : device_(device), painter_(device), margin_(margin) {}
    ~PaintedView() {
        GraphicSets::ReleaseAll();
        Engine::ReleaseEngine();
        Engine::EngineInit(&device_, {}, DisplayMode{1024, 768, 16, 60, 0});
    }
    bool Start() {
        Engine::ReleaseEngine();
        if (!Engine::EngineInit(&painter_, {}, DisplayMode{1024, 768, 16, 60, 0}) ||
            !Engine::SetPictureMargin(margin_))
            return false;
        EngineRect rect{0, 0, 1024, 768};
        Viewport::SetActive(0, true, &rect);
        Viewport::SetZoomLevel(12);
        Viewport::CenterOn(30, 34);
        RequestFullRedraw(CurrentWorld());
        RenderMapFrame(CurrentWorld());
        return true;
    }
    // What the screen shows.
    std::vector<uint64_t> Back() const { return painter_.Shown(); }

private:
    plat::NullRenderDevice& device_;
    PaintingDevice painter_;
    int32_t margin_;
};

// The waves and the drifting layers follow the program's clock: on the fake
// clock of a headless run, frames drawn at one time are alike however much
// real time passes between them, and the water moves on with the clock.
TEST_F(MapViewScrollTest, WaterMovesWithTheProgramClock) {
    struct FakeClock {
        FakeClock() { plat::Clock::UseFake(5000); }
        ~FakeClock() { plat::Clock::UseReal(); }
    } clock;
    MapViewOf().waterDetail = 1;
    PaintedView painter(device, kMapPictureMargin);
    ASSERT_TRUE(painter.Start());
    // The view over the lake's shore.
    Viewport::CenterOn(44, 27);
    RequestFullRedraw(CurrentWorld());
    RenderMapFrame(CurrentWorld());
    ASSERT_GT(MapViewFrameOf().waterBlocksDrawn, 0u);
    const std::vector<uint64_t> first = painter.Back();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RenderMapFrame(CurrentWorld());
    EXPECT_EQ(DifferingPixels(first, painter.Back()), 0u);
    plat::Clock::Advance(1500);
    RenderMapFrame(CurrentWorld());
    EXPECT_GT(DifferingPixels(first, painter.Back()), 0u);
}

// What a scroll frame, and a steady frame after it, show equals what a
// whole redraw of the same view shows, pixel for pixel: the kept picture
// shifted, the strips the scroll uncovered drawn again, and movers queued
// after the still sprites among the trees, mountains and routes in front of
// and behind them. Also after a mountain's look changed between frames
// without a request, and after scrolls that keep nothing of the picture.
TEST_F(MapViewScrollTest, ScrolledPictureEqualsAWholeRedrawPixelForPixel) {
    MapViewOf().waterDetail = 0; // the waves follow the real clock
    // On a device without margins around the screen, and with the game's.
    for (const int32_t margin : {0, kMapPictureMargin}) {
        SCOPED_TRACE(margin);
        PaintedView painter(device, margin);
        ASSERT_TRUE(painter.Start());
        ASSERT_GT(MapViewFrameOf().terrainBlocksDrawn, 0u);
        ASSERT_FALSE(MapViewFrameOf().lists.buildings.empty());
        const TextureHandle look = MakeTexture(16, 16, [](int32_t, int32_t) { return 0xFF8080FFu; });
        ASSERT_NE(look, 0u);
        // Movers drawn after the still sprites, about the mountain at (26, 37)
        // (4 x 4 tiles): behind it (a vehicle behind a house, partly hidden by
        // it), in front of it and beside it, one moved each step; and one on
        // the vehicles' layer, over the still sprites wherever it stands.
        const auto frame = [look](int32_t step) {
            SetToolPreviewDrawing(CurrentWorld(), [look, step] {
                // The last comes from behind the tree at (36, 40) and goes away
                // again.
                for (auto [x, y] : {std::pair{25 + step % 3, 36},
                                    {27, 41 + step % 2},
                                    {31, 38 - step % 4},
                                    step % 2 ? std::pair{44, 10} : std::pair{36, 41}}) {
                    EngineRect r = Viewport::TileBounds(x, y);
                    r.top -= 2 * (r.bottom - r.top);
                    Engine::QueueSpriteTinted(1, look, 0xFFFFFFFFu, r, {x * 4, y * 4, x * 4 + 3, y * 4 + 3},
                                              0, 1, 1, 0, 0);
                }
                const int32_t x = 24 + step % 5, y = 38;
                const EngineRect r = Viewport::TileBounds(x, y);
                Engine::QueueSpriteTinted(2, look, 0x80FFFFFFu, r, {x * 4, y * 4, x * 4 + 4, y * 4 + 4}, 0, 1,
                                          1, 0, 0);
            });
            RenderMapFrame(CurrentWorld());
        };
        // Also scrolls within the margin of listed blocks below and beside the
        // view, and ones past it.
        const std::pair<int32_t, int32_t> scrolls[] = {
            {8, 0},    {0, -8},    {-8, 8}, {37, -21}, {-96, 72},  {96, -72}, {1, 1},
            {300, 40}, {-1200, 0}, {5, -3}, {0, -120}, {-40, -64}, {0, -400}, {-250, 180}};
        // The world changes in sight, and asks the view to list its objects
        // again: a tree in the middle of the view is cut down, and one planted
        // on free land near it.
        const auto changeInSight = [] {
            const EngineRect view = Viewport::GetRect();
            const EngineRect middle{view.left + 200, view.top + 150, view.right - 200, view.bottom - 150};
            WorldMap& map = GetWorldMap();
            for (const TreeRecord& t : MapViewFrameOf().lists.trees)
                if (t.rect.left >= middle.left && t.rect.right <= middle.right && t.rect.top >= middle.top &&
                    t.rect.bottom <= middle.bottom) {
                    map.RemoveDecorationAt(uint32_t(t.footprint.left / 4), uint32_t(t.footprint.top / 4));
                    break;
                }
            const MapCell c =
                Viewport::ScreenToCell({(view.left + view.right) / 2, (view.top + view.bottom) / 2});
            bool planted = false;
            for (int32_t y = c.y - 4; y <= c.y + 4 && !planted; ++y)
                for (int32_t x = c.x - 4; x <= c.x + 4 && !planted; ++x)
                    if (x > 0 && y > 0 && x < 40 && x != 21 && y % 6 != 0 && (x % 5 != 1 || y % 3 != 1) &&
                        map.GetBuildingAt(uint32_t(x), uint32_t(y)) == 0 &&
                        map.IsDecorationFree(uint32_t(x), uint32_t(y)))
                        planted = map.PlaceDecoration(uint32_t(x), uint32_t(y), 3, 0);
            EXPECT_TRUE(planted);
            RequestObjectRedraw(CurrentWorld());
        };
        int32_t step = 0;
        uint32_t moversDrawn = 0;
        for (auto [dx, dy] : scrolls) {
            if (++step == 5) {
                // A mountain in sight takes another picture without a request.
                for (const BuildingRecord& b : MapViewFrameOf().lists.buildings)
                    if (auto* m = dynamic_cast<Mountain*>(BuildingFromId(b.building)))
                        m->SetHighlight(1);
            }
            // The world changes with a scroll, and while the view stands still.
            if (step == 3 || step == 10)
                changeInSight();
            Scroll(dx, dy);
            frame(step);
            const std::vector<uint64_t> scrolled = painter.Back();
            moversDrawn += uint32_t(Engine::Layer(1)->items.size() - Engine::Layer(1)->staticCount);
            const bool changedSince = step == 6 || step == 12;
            if (changedSince)
                changeInSight();
            frame(step);
            const std::vector<uint64_t> steady = painter.Back();
            RequestFullRedraw(CurrentWorld());
            frame(step);
            const std::vector<uint64_t> full = painter.Back();
            // A whole picture drawn without keeping anything: every still piece
            // drawn in its order among the movers.
            MapViewFrameOf().keepStillLayer = false;
            RequestFullRedraw(CurrentWorld());
            frame(step);
            const std::vector<uint64_t> whole = painter.Back();
            MapViewFrameOf().keepStillLayer = true;
            EXPECT_EQ(DifferingPixels(full, whole), 0u) << dx << "," << dy;
            if (!changedSince) {
                EXPECT_EQ(DifferingPixels(scrolled, full), 0u) << dx << "," << dy;
            }
            EXPECT_EQ(DifferingPixels(steady, full), 0u) << dx << "," << dy;
            // The movers move on while the view stands still: what was left
            // out of the kept picture behind them comes back, what they now
            // pass behind is left out.
            RequestFullRedraw(CurrentWorld());
            frame(step);
            frame(step + 1);
            const std::vector<uint64_t> moved = painter.Back();
            // And the next frame starts from the picture kept after that one.
            frame(step + 1);
            const std::vector<uint64_t> movedSteady = painter.Back();
            MapViewFrameOf().keepStillLayer = false;
            RequestFullRedraw(CurrentWorld());
            frame(step + 1);
            MapViewFrameOf().keepStillLayer = true;
            EXPECT_EQ(DifferingPixels(moved, painter.Back()), 0u) << dx << "," << dy;
            EXPECT_EQ(DifferingPixels(movedSteady, painter.Back()), 0u) << dx << "," << dy;
            RequestFullRedraw(CurrentWorld());
            frame(step);
        }
        EXPECT_GT(moversDrawn, 0u);
    }
}

// Movers that stand still for a while are kept in the picture like the
// still sprites (a steady frame then draws none of them), also across a
// scroll; one that moves again is drawn each frame, and the picture stays
// what a whole redraw shows, pixel for pixel, at every step.
TEST_F(MapViewScrollTest, MoversStandingStillAreKeptUntilTheyMove) {
    MapViewOf().waterDetail = 0; // the waves follow the real clock
    PaintedView painter(device);
    ASSERT_TRUE(painter.Start());
    const TextureHandle look = MakeTexture(16, 16, [](int32_t, int32_t) { return 0xFF8080FFu; });
    ASSERT_NE(look, 0u);
    // Three movers about the mountain at (26, 37): behind it, in front of
    // it and beside it; the last moves on at each step of `moved`.
    int32_t moved = 0;
    const auto frame = [look, &moved] {
        SetToolPreviewDrawing(CurrentWorld(), [look, &moved] {
            for (auto [x, y] : {std::pair{25, 36}, std::pair{27, 41}, std::pair{31 + moved, 38}}) {
                EngineRect r = Viewport::TileBounds(x, y);
                r.top -= 2 * (r.bottom - r.top);
                Engine::QueueSpriteTinted(1, look, 0xFFFFFFFFu, r, {x * 4, y * 4, x * 4 + 3, y * 4 + 3}, 0, 1,
                                          1, 0, 0);
            }
        });
        RenderMapFrame(CurrentWorld());
    };
    // Which of the three movers the last frame kept in the picture (a bit
    // for each, by their place from the left).
    const auto moversKept = [look] {
        const DrawLayer& l = *Engine::Layer(1);
        const std::vector<uint8_t>& kept = MapViewFrameOf().keptItems[1];
        std::vector<std::pair<int32_t, bool>> movers;
        for (size_t i = l.staticCount; i < l.items.size() && i < kept.size(); ++i)
            if (l.items[i].texture == look)
                movers.push_back({l.items[i].x1, kept[i] != 0});
        std::sort(movers.begin(), movers.end());
        uint32_t bits = 0;
        for (size_t k = 0; k < movers.size(); ++k)
            bits |= movers[k].second ? 1u << k : 0u;
        return movers.size() == 3 ? bits : 0xFFu;
    };
    const auto differingFromWhole = [&] {
        const std::vector<uint64_t> shown = painter.Back();
        MapViewFrameOf().keepStillLayer = false;
        RequestFullRedraw(CurrentWorld());
        frame();
        MapViewFrameOf().keepStillLayer = true;
        const size_t n = DifferingPixels(shown, painter.Back());
        // The next frame starts from a whole picture again.
        RequestFullRedraw(CurrentWorld());
        frame();
        return n;
    };
    frame();
    EXPECT_EQ(moversKept(), 0u);
    for (int32_t i = 0; i < 80; ++i)
        frame();
    // The one beside the mountain at least (one behind a sprite drawn each
    // frame is drawn each frame too).
    const uint32_t standing = moversKept();
    EXPECT_EQ(standing & 4u, 4u);
    EXPECT_EQ(differingFromWhole(), 0u);
    // Across a scroll they stay kept.
    for (auto [dx, dy] : {std::pair{8, -8}, std::pair{-16, 0}}) {
        Scroll(dx, dy);
        frame();
        EXPECT_EQ(moversKept(), standing) << dx << "," << dy;
        EXPECT_EQ(differingFromWhole(), 0u) << dx << "," << dy;
    }
    // Out of sight and back, they are still known to stand.
    Scroll(1200, 0);
    frame();
    frame();
    Scroll(-1200, 0);
    frame();
    EXPECT_EQ(moversKept(), standing);
    EXPECT_EQ(differingFromWhole(), 0u);
    // So too after a jump away (a click on the minimap) and a scroll back.
    const ScreenPoint at = Viewport::GetOrigin();
    for (int32_t away : {16, 1200}) {
        Viewport::SetOrigin({at.x - away, at.y});
        RequestFullRedraw(CurrentWorld());
        frame();
        Scroll(away, 0);
        frame();
        EXPECT_EQ(moversKept(), standing) << away;
        EXPECT_EQ(differingFromWhole(), 0u) << away;
    }
    // The last moves on: drawn each frame from its new place, the others
    // stay kept; and once it stands still long enough it is kept again.
    // (The view stands elsewhere now: one more may lie in the margins.)
    for (int32_t i = 0; i < 80; ++i)
        frame();
    const uint32_t settled = moversKept();
    EXPECT_EQ(settled & standing, standing);
    ++moved;
    frame();
    EXPECT_EQ(moversKept(), settled & ~4u);
    EXPECT_EQ(differingFromWhole(), 0u);
    ++moved;
    frame();
    EXPECT_EQ(differingFromWhole(), 0u);
    for (int32_t i = 0; i < 80; ++i)
        frame();
    EXPECT_EQ(moversKept(), settled);
}

// A small scroll draws again only the strips it uncovered, whichever edge
// it crosses: the trees and mountains of the blocks just outside the view,
// which reach into it, were listed and drawn before, and those leaving the
// view stay listed while they may still reach into it.
TEST_F(MapViewScrollTest, SmallScrollDrawsOnlyTheUncoveredStrips) {
    MapViewOf().waterDetail = 0; // the waves follow the real clock
    MapViewFrame& f = MapViewFrameOf();
    // Near, and the farthest zoom, where many sprites stand at the edges.
    for (const int32_t zoom : {12, 0}) {
        Viewport::SetZoomLevel(zoom);
        Viewport::CenterOn(30, 34);
        RequestFullRedraw(CurrentWorld());
        Frame();
        Frame();
        const EngineRect view = Viewport::GetRect();
        const int32_t w = view.right - view.left, h = view.bottom - view.top;
        const std::pair<int32_t, int32_t> scrolls[] = {{0, -8}, {0, -8}, {0, -16}, {0, -24},
                                                       {8, 0},  {-8, 0}, {-16, 0}, {0, 8},
                                                       {0, 16}, {8, -8}, {-5, -3}, {24, 24}};
        for (auto [dx, dy] : scrolls) {
            Scroll(dx, dy);
            Frame();
            const uint32_t strips = uint32_t(std::abs(dx) * h + std::abs(dy) * (w - std::abs(dx)));
            EXPECT_EQ(f.keptPixelsDrawn, strips) << "zoom " << zoom << ": " << dx << "," << dy;
            // Standing still draws none of it again.
            Frame();
            EXPECT_EQ(f.keptPixelsDrawn, 0u) << "zoom " << zoom << ": " << dx << "," << dy;
        }
    }
}

// The pixels of the strips the last frame's scroll uncovered of the kept
// picture (none while the screen stayed within the margins around it).
uint32_t KeptStripPixels() {
    const MapViewFrame& f = MapViewFrameOf();
    const EngineRect p = Engine::PictureRect();
    const int32_t w = p.right - p.left, h = p.bottom - p.top;
    const int32_t dx = std::min(std::abs(f.keptShiftX), w), dy = std::min(std::abs(f.keptShiftY), h);
    return uint32_t(dx * h + dy * (w - dx));
}

// With margins kept around the screen, a scroll that leaves the screen
// within them draws nothing of the kept picture again and lists no block;
// one past them moves the picture on that axis, most of the margins then
// ahead of the screen, and draws the strips it uncovered of the whole
// picture. The picture stays what a whole redraw shows, which keeps the
// screen where it stands unless the view jumped.
TEST_F(MapViewScrollTest, AScrollWithinTheMarginsDrawsNothingOfTheKeptPicture) {
    MapViewOf().waterDetail = 0; // the waves follow the real clock
    PaintedView painter(device);
    ASSERT_TRUE(painter.Start());
    static_assert(kMapPictureMargin == 64, "the steps below place the screen in margins of 64");
    const MapViewFrame& f = MapViewFrameOf();
    // The screen starts in the middle of the picture, at 64, 64.
    const std::pair<int32_t, int32_t> moves[] = {{8, 0}, {48, -8}, {-8, 8}, {24, 0}, {-72, -72}, {-100, 0}};
    // Where the screen stands after each (x, y), and how far the picture
    // moved.
    const std::array<int32_t, 4> expected[] = {{56, 64, 0, 0},   {8, 72, 0, 0},        {16, 64, 0, 0},
                                               {96, 64, 104, 0}, {32, 32, -136, -104}, {32, 32, -100, 0}};
    for (size_t k = 0; k < std::size(moves); ++k) {
        const auto [dx, dy] = moves[k];
        Scroll(dx, dy);
        RenderMapFrame(CurrentWorld());
        const EngineRect p = Engine::PictureRect();
        EXPECT_EQ((std::array<int32_t, 4>{-p.left, -p.top, f.keptShiftX, f.keptShiftY}), expected[k])
            << dx << "," << dy;
        EXPECT_EQ(f.keptPixelsDrawn, KeptStripPixels()) << dx << "," << dy;
        if (f.keptShiftX == 0 && f.keptShiftY == 0) {
            EXPECT_EQ(f.keptPixelsDrawn, 0u) << dx << "," << dy;
            EXPECT_EQ(f.blocksVisited, 0u) << dx << "," << dy;
        }
    }
    const std::vector<uint64_t> scrolled = painter.Back();
    // A whole redraw of the same view leaves the screen where it stands;
    // one after the view jumped (even to where it was) puts it in the middle.
    const EngineRect before = Engine::PictureRect();
    RequestFullRedraw(CurrentWorld());
    RenderMapFrame(CurrentWorld());
    EXPECT_EQ(DifferingPixels(scrolled, painter.Back()), 0u);
    EXPECT_EQ(Engine::PictureRect(), before);
    RequestMovedViewRedraw(CurrentWorld());
    RenderMapFrame(CurrentWorld());
    EXPECT_EQ(Engine::PictureRect(), (EngineRect{-64, -64, 1024 + 64, 768 + 64}));
}

// The map overlay lies over the water, which is drawn each frame: the kept
// picture leaves it out there, in holes rounded to cells fixed to the map.
// A small scroll moves the holes with the picture, so the frame draws again
// only the strips it uncovered, and shows what a whole redraw shows, pixel
// for pixel.
TEST_F(MapViewScrollTest, TheOverlaysHolesOverTheWaterMoveWithAScroll) {
    StillWaterUnderAnOverlay();
    // On a device without margins around the screen, and with the game's.
    for (const int32_t margin : {0, kMapPictureMargin}) {
        SCOPED_TRACE(margin);
        PaintedView painter(device, margin);
        ASSERT_TRUE(painter.Start());
        // The shore of the sea at x 40 across the middle of the view.
        Viewport::CenterOn(40, 27);
        RequestFullRedraw(CurrentWorld());
        RenderMapFrame(CurrentWorld());
        const MapViewFrame& f = MapViewFrameOf();
        ASSERT_NE(f.keptOverlay, 0u);
        ASSERT_FALSE(f.keptOverlayHoles.empty());
        const std::pair<int32_t, int32_t> scrolls[] = {{8, 8}, {-8, -8}, {8, 0}, {0, -8}, {-5, 3}, {24, -16}};
        for (auto [dx, dy] : scrolls) {
            Scroll(dx, dy);
            RenderMapFrame(CurrentWorld());
            const std::vector<uint64_t> scrolled = painter.Back();
            EXPECT_EQ(f.keptPixelsDrawn, KeptStripPixels()) << dx << "," << dy;
            RequestFullRedraw(CurrentWorld());
            RenderMapFrame(CurrentWorld());
            EXPECT_EQ(DifferingPixels(scrolled, painter.Back()), 0u) << dx << "," << dy;
        }
        // A route's preview is drawn each frame too, the overlay over it: where
        // it stood and where it stands now are drawn again as it moves.
        const auto withPreview = [](int32_t x) {
            SetToolPreviewDrawing(CurrentWorld(),
                                  [x] { QueueRoutePreview(CurrentWorld(), x, 27, 2, 10, 0xFFFFFFFFu); });
            RenderMapFrame(CurrentWorld());
        };
        for (int32_t x = 34; x < 38; ++x) {
            withPreview(x);
            const std::vector<uint64_t> steady = painter.Back();
            RequestFullRedraw(CurrentWorld());
            withPreview(x);
            EXPECT_EQ(DifferingPixels(steady, painter.Back()), 0u) << "preview at " << x;
        }
    }
}

// The water drawn each frame is its blocks' shape, not their rectangles: a
// sprite beside the water within its block's rectangle stays in the kept
// picture once it stood a while; one over the water is drawn each frame. A
// block on the shore draws its tiles by the water alone: a sprite over its
// land tiles is kept too.
TEST_F(MapViewScrollTest, SpritesBesideTheWaterInItsBlocksRectangleAreKept) {
    // The block at (40, 28) on the shore: water at its top corner alone.
    SetCell(40, 28, 2);
    for (auto [x, y] : {std::pair{44, 28}, std::pair{40, 32}, std::pair{44, 32}})
        SetCell(uint32_t(x), uint32_t(y), 1);
    const TextureHandle look = MakeTexture(16, 16, [](int32_t, int32_t) { return 0xFF8080FFu; });
    ASSERT_NE(look, 0u);
    // Waves, and then still water on the painting device, where the picture
    // must also be what a whole redraw without keeping anything shows.
    for (const bool painted : {false, true}) {
        SCOPED_TRACE(painted);
        MapViewState& v = MapViewOf();
        v.waterDetail = 1;
        for (WaterAnimation& w : v.water)
            w.amplitudeX = w.amplitudeY = 2.0f;
        std::optional<PaintedView> painter;
        if (painted) {
            StillWaterUnderAnOverlay();
            v.viewToggle = 0; // the kept picture draws the overlay in other pieces
            painter.emplace(device);
            ASSERT_TRUE(painter->Start());
        }
        Viewport::CenterOn(40, 27);
        // A small sprite about a screen point, standing on a map cell.
        struct Case {
            const char* what;
            ScreenPoint at;
            int32_t x, y;
            bool kept;
        };
        const ScreenPoint top = MapToScreen(40, 20), left = MapToScreen(40, 24);
        const Case cases[] = {
            // The sea's block at (40, 20): its rectangle's top left corner,
            // and its middle.
            {"beside the water", {left.x + 3, top.y + 3}, 39, 21, true},
            {"over the water", MapToScreen(42, 22), 42, 22, false},
            {"over the shore's land", MapToScreen(43, 31), 43, 31, true},
            {"over the shore's water", MapToScreen(40, 28), 40, 28, false},
        };
        const auto frame = [&] {
            SetToolPreviewDrawing(CurrentWorld(), [&] {
                for (const Case& c : cases)
                    Engine::QueueSpriteTinted(1, look, 0xFFFFFFFFu,
                                              {c.at.x - 2, c.at.y - 2, c.at.x + 2, c.at.y + 2},
                                              {c.x * 4, c.y * 4, c.x * 4 + 3, c.y * 4 + 3}, 0, 1, 1, 0, 0);
            });
            RenderMapFrame(CurrentWorld());
        };
        RequestFullRedraw(CurrentWorld());
        for (uint32_t i = 0; i <= kMoverStillFrames + 1; ++i)
            frame();
        const DrawLayer& l = *Engine::Layer(1);
        const std::vector<uint8_t>& kept = MapViewFrameOf().keptItems[1];
        int32_t found = 0;
        for (size_t i = l.staticCount; i < l.items.size() && i < kept.size(); ++i) {
            if (l.items[i].texture != look)
                continue;
            for (const Case& c : cases)
                if (l.items[i].x1 == c.x * 4 && l.items[i].y1 == c.y * 4) {
                    ++found;
                    EXPECT_EQ(kept[i] != 0, c.kept) << c.what;
                }
        }
        EXPECT_EQ(found, int32_t(std::size(cases)));
        if (painter) {
            const std::vector<uint64_t> shown = painter->Back();
            MapViewFrameOf().keepStillLayer = false;
            RequestFullRedraw(CurrentWorld());
            frame();
            MapViewFrameOf().keepStillLayer = true;
            EXPECT_EQ(DifferingPixels(shown, painter->Back()), 0u);
        }
    }
}

// Water in many places in sight (a ragged coast) brings more holes in the
// overlay than its cells of 16 pixels allow: coarser cells join them
// rather than the overlay being drawn each frame over the whole view, and
// the picture stays what a whole redraw shows after a scroll.
TEST_F(MapViewScrollTest, ARaggedCoastJoinsTheOverlaysHolesInCoarserCells) {
    StillWaterUnderAnOverlay();
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            SetCell(x, y, x / 4 % 2 == 0 && y / 4 % 2 == 0 ? 2 : 1);
    PaintedView painter(device);
    ASSERT_TRUE(painter.Start());
    Viewport::SetZoomLevel(0);
    Viewport::CenterOn(32, 32);
    RequestFullRedraw(CurrentWorld());
    RenderMapFrame(CurrentWorld());
    const MapViewFrame& f = MapViewFrameOf();
    const EngineRect view = Viewport::GetRect();
    ASSERT_FALSE(f.keptOverlayHoles.empty());
    EXPECT_LE(f.keptOverlayHoles.size(), 64u);
    EXPECT_NE(f.keptOverlayHoles, std::vector<EngineRect>{view});
    for (auto [dx, dy] : {std::pair{8, 8}, std::pair{-16, 8}}) {
        Scroll(dx, dy);
        RenderMapFrame(CurrentWorld());
        const std::vector<uint64_t> scrolled = painter.Back();
        RequestFullRedraw(CurrentWorld());
        RenderMapFrame(CurrentWorld());
        EXPECT_EQ(DifferingPixels(scrolled, painter.Back()), 0u) << dx << "," << dy;
    }
}

// A building whose look changes without a redraw request (a highlight, a
// picture of its own) is drawn with its new look on the next frame, as a
// full redraw draws it: nothing of its old look is kept.
TEST_F(MapViewScrollTest, LookChangedWithoutARequestIsDrawnOnTheNextFrame) {
    Frame();
    Frame();
    const MapViewFrame& f = MapViewFrameOf();
    Mountain* mountain = nullptr;
    for (const BuildingRecord& b : f.lists.buildings)
        if (auto* m = dynamic_cast<Mountain*>(BuildingFromId(b.building)); m && b.image && !mountain)
            mountain = m;
    ASSERT_NE(mountain, nullptr);
    // The map's sprites as text, in queue order.
    const auto sprites = [] {
        std::vector<std::string> out;
        for (const DrawItem& it : Engine::Layer(1)->items)
            out.push_back(std::to_string(it.texture) + " " + std::to_string(it.colour) + " " +
                          std::to_string(it.dest.left) + "," + std::to_string(it.dest.top) + " " +
                          std::to_string(it.x1) + "," + std::to_string(it.y1));
        return out;
    };
    struct Case {
        const char* what;
        uint32_t highlight;
        int32_t picture;
        bool differs; // from the look before
    };
    const Case cases[] = {
        {"highlighted", 1, 0, true}, {"other picture", 1, 7, false}, {"as before", 0, 0, true}};
    for (const Case& c : cases) {
        const std::vector<std::string> before = sprites();
        mountain->SetHighlight(c.highlight);
        mountain->SetGraphicNumber(c.picture);
        Frame();
        const std::vector<std::string> changed = sprites();
        RequestFullRedraw(CurrentWorld());
        Frame();
        EXPECT_EQ(changed, sprites()) << c.what;
        if (c.differs) {
            EXPECT_NE(changed, before) << c.what;
        }
    }
}

// A building keeps the sprite it queued while its look stays: each thing
// its sprite is made from (picture, frame, colour, place, the buildings
// switch) changed without a redraw request, in a steady frame or with a
// scroll, is drawn on the next frame as a full redraw draws it.
TEST_F(MapViewScrollTest, KeptBuildingSpriteFollowsEachChangeOfLook) {
    Frame();
    Frame();
    Mountain* mountain = nullptr;
    for (const BuildingRecord& b : MapViewFrameOf().lists.buildings)
        if (auto* m = dynamic_cast<Mountain*>(BuildingFromId(b.building)); m && b.image && !mountain)
            mountain = m;
    ASSERT_NE(mountain, nullptr);
    const int32_t x = mountain->GetX(), y = mountain->GetY();
    const auto sprites = [] {
        std::vector<std::string> out;
        for (const DrawItem& it : Engine::Layer(1)->items)
            out.push_back(std::to_string(it.texture) + " " + std::to_string(it.colour) + " " +
                          std::to_string(it.dest.left) + "," + std::to_string(it.dest.top) + "," +
                          std::to_string(it.dest.right) + "," + std::to_string(it.dest.bottom) + " " +
                          std::to_string(it.x1) + "," + std::to_string(it.y1) + "," + std::to_string(it.x2) +
                          "," + std::to_string(it.y2) + " " + std::to_string(it.orderKey));
        return out;
    };
    struct Case {
        const char* what;
        std::function<void(Mountain&)> change;
        int32_t dx, dy; // a scroll in the same frame
    };
    const Case cases[] = {
        {"highlighted", [](Mountain& m) { m.SetHighlight(1); }, 0, 0},
        {"highlight off while scrolling", [](Mountain& m) { m.SetHighlight(0); }, 8, -8},
        {"moved a tile", [x, y](Mountain& m) { m.SetPosition(x + 1, y); }, 0, 0},
        {"moved back while scrolling", [x, y](Mountain& m) { m.SetPosition(x, y); }, -8, 8},
        {"another frame of its picture", [](Mountain& m) { m.SetTemplateIndex(1); }, 0, 0},
        {"its first frame while scrolling", [](Mountain& m) { m.SetTemplateIndex(0); }, 16, 0},
        {"buildings hidden", [](Mountain&) { MapViewOf().showBuildings = 0; }, 0, 0},
        {"buildings shown while scrolling", [](Mountain&) { MapViewOf().showBuildings = 1; }, 0, 16},
        {"only a scroll", [](Mountain&) {}, -8, -16},
    };
    for (const Case& c : cases) {
        Frame(); // the look kept
        const std::vector<std::string> before = sprites();
        c.change(*mountain);
        if (c.dx || c.dy)
            Scroll(c.dx, c.dy);
        Frame();
        const std::vector<std::string> changed = sprites();
        RequestFullRedraw(CurrentWorld());
        Frame();
        EXPECT_EQ(changed, sprites()) << c.what;
        EXPECT_NE(changed, before) << c.what;
    }
}

} // namespace

namespace {

// The route quads reach the device as if each were drawn alone by
// Engine::DrawQuadUV (wrapped, filtered, tinted when coloured): the same
// binds, states and draws, the quads outside the clip left out, and the
// same vertices.
TEST_F(MapViewFrameTest, RouteQuadsDrawAsEachDrawnAlone) {
    const TextureHandle a = MakeTexture(64, 64), b = MakeTexture(64, 64), other = MakeTexture(8, 8);
    DrawLists lists;
    const auto quad = [&lists](EngineRect r, TextureHandle t, uint32_t colour, float u) {
        RouteQuad q;
        q.rect = r;
        q.texture = t;
        q.colour = colour;
        q.u0 = u, q.v0 = 0.25f, q.u1 = u + 0.25f, q.v1 = 0.5f;
        lists.routes.push_back(q);
    };
    quad({10, 10, 70, 40}, a, 0xFFFFFFFFu, 0.0f);
    quad({70, 10, 130, 40}, a, 0xFFFF0000u, 0.25f);     // tinted: another state
    quad({-200, -90, -140, -60}, a, 0xFFFFFFFFu, 0.5f); // off the screen
    quad({130, 10, 190, 40}, a, 0xFFFFFFFFu, 0.75f);
    quad({990, 750, 1050, 780}, b, 0xFF00FF00u, 0.0f);  // half on the screen
    quad({1024, 100, 1084, 130}, b, 0xFFFFFFFFu, 0.0f); // just right of it
    quad({300, 300, 360, 330}, b, 0xFFFFFFFFu, 0.5f);
    quad({400, 300, 460, 330}, 0, 0xFFFFFFFFu, 0.5f); // no texture: reported
    quad({500, 300, 560, 330}, a, 0xFFFFFFFFu, 0.5f);
    struct Drawn {
        std::vector<std::string> calls;
        std::vector<EngineVertex> pending;
        size_t errors = 0;
    };
    const auto draw = [&](auto&& drawQuads) {
        EXPECT_TRUE(Engine::BeginFrame());
        Engine::BindAndApply(Engine::TextureSurface(other), Engine::kPrimitiveStateBlock);
        Engine::FlushQuads();
        CapturedErrors().clear();
        device.SetRecording(true);
        device.ClearCalls();
        drawQuads();
        Drawn d;
        const Engine::QuadBatch& batch = Engine::detail::gPendingQuads;
        d.pending.assign(batch.vertices.begin(), batch.vertices.begin() + batch.used);
        Engine::FlushQuads();
        d.calls = device.Calls();
        d.errors = CapturedErrors().size();
        device.SetRecording(false);
        return d;
    };
    Drawn listed, alone;
    listed = draw([&] { DrawRouteQuads(lists); });
    alone = draw([&] {
        for (const RouteQuad& q : lists.routes) {
            const PointF uv[4] = {{q.u0, q.v0}, {q.u1, q.v0}, {q.u0, q.v1}, {q.u1, q.v1}};
            Engine::DrawQuadUV(q.texture, 0, q.colour, q.rect, uv, 1, 1);
        }
    });
    EXPECT_EQ(listed.calls, alone.calls);
    EXPECT_EQ(listed.errors, alone.errors);
    EXPECT_GT(listed.errors, 0u);
    ASSERT_EQ(listed.pending.size(), alone.pending.size());
    ASSERT_FALSE(listed.pending.empty());
    for (size_t i = 0; i < listed.pending.size(); ++i)
        EXPECT_EQ(std::memcmp(&listed.pending[i], &alone.pending[i], sizeof(EngineVertex)), 0) << i;
    EXPECT_EQ(CountStarting(listed.calls, "Draw"), 6u) << ::testing::PrintToString(listed.calls);
}

// A mover that only notes that the view asked for its pose.
class PoseProbe : public MovingObject {
public:
    PoseProbe() : MovingObject(kMovingKindWalker) {}
    bool GetPose(MoverPose& pose) const override {
        (void)pose;
        Asked().push_back(GetId());
        return false;
    }
    static std::vector<ObjectHandle>& Asked() {
        static std::vector<ObjectHandle> asked;
        return asked;
    }
};

// The movers the view draws are those whose tile, widened by two tiles
// across and four down and up, meets the view, asked in slot order; tiles
// on both sides of every edge of the view, and far off it, on the map and
// off it.
TEST_F(MapViewFrameTest, MoversNearTheViewOnlyAreDrawn) {
    RegisterMapObjectClass(kCategoryMoving, kMovingKindWalker,
                           [](int32_t) { return std::make_unique<PoseProbe>(); });
    for (int32_t zoom : {7, 12}) {
        Viewport::SetZoomLevel(zoom);
        Viewport::CenterOn(32, 32);
        const EngineRect view = Viewport::GetRect();
        int32_t tw = 0, th = 0;
        Viewport::GetTileSize(tw, th);
        DeleteAllMapObjects();
        std::vector<ObjectHandle> expected;
        for (int32_t y = -20; y < 90; y += 3)
            for (int32_t x = -20; x < 90; x += 2) {
                MapObject* object = CreateMapObject(kCategoryMoving, kMovingKindWalker);
                ASSERT_NE(object, nullptr);
                object->SetPosition(x, y);
                const EngineRect t = Viewport::TileBounds(x, y);
                const bool near = !(t.right + 2 * tw < view.left || t.left - 2 * tw > view.right ||
                                    t.bottom + 4 * th < view.top || t.top - 4 * th > view.bottom);
                if (near)
                    expected.push_back(object->GetId());
            }
        ASSERT_GT(expected.size(), 10u);
        ASSERT_LT(expected.size(), MapObjectSlotCount(kCategoryMoving));
        PoseProbe::Asked().clear();
        DrawMovingObjects(CurrentWorld(), 0);
        EXPECT_EQ(PoseProbe::Asked(), expected) << "zoom " << zoom;
    }
    DeleteAllMapObjects();
}

// After movers have moved, some far, and some are deleted and others made,
// the view still asks exactly the movers near it, in slot order, for views
// at the nearest and farthest zooms and over every part of the map.
TEST_F(MapViewFrameTest, MoversThatMovedOrWentAreDrawnAsAFullLookFindsThem) {
    RegisterMapObjectClass(kCategoryMoving, kMovingKindWalker,
                           [](int32_t) { return std::make_unique<PoseProbe>(); });
    DeleteAllMapObjects();
    std::vector<MovingObject*> movers;
    for (int32_t y = -10; y < 80; y += 5)
        for (int32_t x = -10; x < 80; x += 4) {
            auto* mover = dynamic_cast<MovingObject*>(CreateMapObject(kCategoryMoving, kMovingKindWalker));
            ASSERT_NE(mover, nullptr);
            mover->SetPosition(x, y);
            movers.push_back(mover);
        }
    DrawMovingObjects(CurrentWorld(), 0);
    for (size_t i = 0; i < movers.size(); ++i) {
        const int32_t step = int32_t(i % 7) * 5 - 15;
        if (i % 9 == 4) {
            DeleteMapObject(movers[i]->GetId());
        } else if (i % 9 == 6) {
            movers[i]->SetPosition(movers[i]->GetY(), movers[i]->GetX() + step * 3);
        } else {
            movers[i]->SetPosition(movers[i]->GetX() + step, movers[i]->GetY() - step / 2);
        }
    }
    for (int32_t i = 0; i < 8; ++i)
        dynamic_cast<MovingObject&>(*CreateMapObject(kCategoryMoving, kMovingKindWalker))
            .SetPosition(i * 9, 63 - i * 8);
    for (int32_t zoom : {0, 7, 14})
        for (auto [cx, cy] :
             {std::pair{32, 32}, std::pair{2, 60}, std::pair{60, 3}, std::pair{0, 0}, std::pair{63, 63}}) {
            Viewport::SetZoomLevel(zoom);
            Viewport::CenterOn(cx, cy);
            const EngineRect view = Viewport::GetRect();
            int32_t tw = 0, th = 0;
            Viewport::GetTileSize(tw, th);
            std::vector<ObjectHandle> expected;
            for (uint32_t slot = 0; slot < MovingObjectSlotCount(); ++slot)
                if (const MovingObject* mover = MovingObjectAtSlot(slot)) {
                    const EngineRect t = Viewport::TileBounds(mover->GetX(), mover->GetY());
                    if (!(t.right + 2 * tw < view.left || t.left - 2 * tw > view.right ||
                          t.bottom + 4 * th < view.top || t.top - 4 * th > view.bottom))
                        expected.push_back(mover->GetId());
                }
            PoseProbe::Asked().clear();
            DrawMovingObjects(CurrentWorld(), 0);
            EXPECT_EQ(PoseProbe::Asked(), expected) << "zoom " << zoom << " at " << cx << ", " << cy;
        }
    DeleteAllMapObjects();
}

// A frame of the map asks the movers of the blocks it lists (those whose
// rectangle meets the view widened as the listing widens it), every one in
// sight among them: a scroll that moves no block in or out asks the same
// ones, so the layers' sort of the last frame serves again.
TEST_F(MapViewScrollTest, AFramesMoversAreThoseOfTheBlocksItLists) {
    RegisterMapObjectClass(kCategoryMoving, kMovingKindWalker,
                           [](int32_t) { return std::make_unique<PoseProbe>(); });
    DeleteAllMapObjects();
    for (int32_t y = 0; y < 64; y += 2)
        for (int32_t x = 1; x < 64; x += 3)
            CreateMapObject(kCategoryMoving, kMovingKindWalker)->SetPosition(x, y);
    Viewport::SetZoomLevel(7);
    Viewport::CenterOn(32, 32);
    RequestFullRedraw(CurrentWorld());
    RenderMapFrame(CurrentWorld());
    int32_t tw = 0, th = 0;
    Viewport::GetTileSize(tw, th);
    const auto meets = [](const EngineRect& a, const EngineRect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    // Scrolls of a few pixels back and forth, and on far enough that blocks
    // come and go.
    const std::pair<int32_t, int32_t> scrolls[] = {{0, 0}, {3, 2},   {-3, -2}, {3, 2},   {-3, -2}, {5, 0},
                                                   {0, 7}, {-9, -4}, {40, 0},  {0, -40}, {-40, 40}};
    for (auto [dx, dy] : scrolls) {
        Scroll(dx, dy);
        PoseProbe::Asked().clear();
        // Every listed mover drawn anew, so that each is asked.
        ForgetMoverReplay(CurrentWorld());
        RenderMapFrame(CurrentWorld());
        const EngineRect view = Viewport::GetRect();
        const EngineRect area = ListedArea(view, tw, th);
        std::vector<ObjectHandle> expected;
        int32_t inSight = 0;
        for (uint32_t slot = 0; slot < MovingObjectSlotCount(); ++slot)
            if (const MovingObject* mover = MovingObjectAtSlot(slot)) {
                const int32_t x = mover->GetX(), y = mover->GetY();
                const bool listed = meets(BlockRect(x / 4 * 4, y / 4 * 4), area);
                if (listed)
                    expected.push_back(mover->GetId());
                if (meets(Viewport::TileBounds(x, y), view)) {
                    ++inSight;
                    EXPECT_TRUE(listed) << "in sight at " << x << "," << y;
                }
            }
        ASSERT_GT(inSight, 20) << dx << "," << dy;
        EXPECT_EQ(PoseProbe::Asked(), expected) << "after " << dx << "," << dy;
    }
    DeleteAllMapObjects();
}

// A frame over a world that stands still asks none of its movers again;
// a redraw asked for (a switch of the view such as the company colours, a
// new day, a rebuild) asks every one anew.
TEST_F(MapViewScrollTest, ARedrawAskedForDrawsTheMoversAnew) {
    RegisterMapObjectClass(kCategoryMoving, kMovingKindWalker,
                           [](int32_t) { return std::make_unique<PoseProbe>(); });
    DeleteAllMapObjects();
    for (int32_t i = 0; i < 10; ++i)
        CreateMapObject(kCategoryMoving, kMovingKindWalker)->SetPosition(28 + i, 30 + i / 2);
    const std::pair<const char*, void (*)()> requests[] = {
        {"company colours", [] { MapViewOf().SetPlayerColourShown(0, !MapViewOf().colourShown[0]); }},
        {"partial", [] { RequestPartialRedraw(CurrentWorld()); }},
        {"objects", [] { RequestObjectRedraw(CurrentWorld()); }},
        {"full", [] { RequestFullRedraw(CurrentWorld()); }},
    };
    for (auto [what, request] : requests) {
        RenderMapFrame(CurrentWorld());
        PoseProbe::Asked().clear();
        RenderMapFrame(CurrentWorld());
        EXPECT_TRUE(PoseProbe::Asked().empty()) << what;
        request();
        RenderMapFrame(CurrentWorld());
        EXPECT_EQ(PoseProbe::Asked().size(), 10u) << what;
        PoseProbe::Asked().clear();
    }
    DeleteAllMapObjects();
}

// After a scroll the buildings of many cells are put back in walk order by
// the block each was first met in, whatever order they were listed in:
// one out of place, or every one (the blocks a scroll up brings in go
// before all those kept).
TEST(DrawListsPruneTest, BuildingsComeOutInWalkOrderHoweverManyMove) {
    constexpr int32_t kBlocksPerRow = 64;
    const std::vector<uint8_t> present(size_t(kBlocksPerRow) * kBlocksPerRow, 1);
    struct Case {
        const char* what;
        int32_t count;
        bool reversed; // else only the last block's building is listed first
    };
    const Case cases[] = {
        {"three reversed", 3, true},           {"forty reversed", 40, true},
        {"400 reversed", 400, true},           {"one of 400 to the end", 400, false},
        {"one of three to the end", 3, false},
    };
    for (const Case& c : cases) {
        DrawLists lists;
        std::vector<int32_t> blocks;
        for (int32_t i = 0; i < c.count; ++i)
            blocks.push_back(i);
        if (c.reversed)
            std::reverse(blocks.begin(), blocks.end());
        else
            std::rotate(blocks.begin(), blocks.end() - 1, blocks.end());
        // One building a block, along the blocks' rows, each met again in a
        // scroll's new blocks, so that each takes its place anew.
        for (int32_t i : blocks) {
            const int32_t x = (i % kBlocksPerRow) * 4, y = (i / kBlocksPerRow) * 4;
            const ObjectHandle id = ObjectHandle(i + 1);
            lists.listed[id] = {x, y, x + 1, y + 1, 1, 0};
            lists.metAgain.push_back(id);
            BuildingRecord record;
            record.building = id;
            record.look = uint32_t(lists.looks.size());
            lists.looks.emplace_back();
            lists.buildings.push_back(record);
        }
        PruneDrawLists(lists, present, kBlocksPerRow, false);
        ASSERT_EQ(lists.buildings.size(), size_t(c.count)) << c.what;
        std::vector<uint64_t> expected;
        for (int32_t i = 0; i < c.count; ++i)
            expected.push_back(WalkOrderKey((i % kBlocksPerRow) * 4, (i / kBlocksPerRow) * 4));
        std::sort(expected.begin(), expected.end());
        std::vector<uint64_t> orders;
        for (const BuildingRecord& b : lists.buildings) {
            orders.push_back(b.order);
            const ListedObject& o = lists.listed.at(b.building);
            EXPECT_EQ(b.order, WalkOrderKey(o.x0, o.y0)) << c.what;
        }
        EXPECT_EQ(orders, expected) << c.what;
    }
}

} // namespace
