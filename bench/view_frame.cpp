// The map view's frames on the Null render device over a generated
// 512 x 512 world of the shipped game data and art: its towns and
// factories, and 16 road lines between two stations each with 32 buses
// bought for it (more lines with fewer buses each, so that fewer wait to be
// placed or stand jammed), laid on free land in a square of the map beside
// the most buildings, in a 1280 x 1024 view over the lines (1024 x 768 on
// the GL device) at the nearest and the farthest zoom. The game runs a
// minute on the fake clock first, so that the buses leave their stations as
// far as the roads take them. Except in RunningFrame and PausedFrame, the
// game is not stepped while frames are timed: its time stands, as a paused
// game's does, and the moving objects' queued pictures serve again until a
// whole redraw (PausedFrame steps the paused game between frames). Measured: a full redraw (the block walk,
// terrain, the draw lists), a scroll frame that redraws only the uncovered
// strips, a steady frame over the kept picture, and a steady frame while
// the game runs (the buses moving between frames); beside a plain
// reference that draws the same terrain quads from a prepared list. Compare
// FullFrame with PlainReference of the same zoom. ScrollVsFull times scroll frames and
// full frames in turns and reports the scroll frame as a ratio of the full
// one, and the share of the kept picture a scroll frame drew again
// (kept_redrawn); its second argument is how many frames the view scrolls
// on in one direction before it turns back (1: back and forth between two
// places; 20: as a player scrolls, the edges showing new ground); every frame benchmark reports its draw
// calls beside the texture and state changes, and the buildings, trees, route pieces and vehicle images
// drawn. GlScrollVsFull makes the same comparison on the GL device (Mesa's
// software rasteriser under SDL's off-screen driver), each frame presented
// and waited for, with the margins the game keeps around the screen: 20
// scroll frames one after another, then a full redraw (of the same view,
// which keeps the picture where it stands), so that the margins run out
// now and then as they do for a player; it is skipped where no GL context
// can be made. Its run of 0 does not scroll: the frame's fixed share of a
// full one.
// InterfaceFrame adds the in-game interface over the same scene (the
// control bar, the panel, the news list, the minimap window and three more
// windows) and times a steady frame with it and without it: ui_ms is the
// interface's share of CPU, view_ms the world view's frame without it.
#include <benchmark/benchmark.h>

#include "app/in_game_hooks.h"
#include "bench_main.h"
#include "data/file_locations.h"
#include "data/generated/economy_tables.h"
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "default_game.h"
#include "economy/new_world.h"
#include "engine/demo_scene.h"
#include "engine/draw_layers.h"
#include "engine/font_manager.h"
#include "engine/frame.h"
#include "engine/graphic_sets.h"
#include "engine/quad_draw.h"
#include "engine/screen.h"
#include "engine/viewport.h"
#include "files/virtual_file_system.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/vehicle_commands.h"
#include "ingame/in_game_screens.h"
#include "ingame/in_game_windows.h"
#include "ingame/minimap_window.h"
#include "ingame/news_list.h"
#include "platform/clock.h"
#include "platform/null_render_device.h"
#include "platform/video/gl_render_device.h"
#include "platform/video/window.h"
#include "tests/shipped_layouts.h"
#include "tests/transport/route_network.h"
#include "transport/route_planner.h"
#include "transport/station.h"
#include "transport/station_construction.h"
#include "transport/station_layout.h"
#include "ui/dialog_manager.h"
#include "ui/screen_stack.h"
#include "ui/shell_screens.h"
#include "vehicles/schedule.h"
#include "vehicles/vehicle.h"
#include "view/installed_pictures.h"
#include "view/map_view_frame.h"
#include "view/vehicle_drawing.h"
#include "view/view_sections.h"
#include "world/game_settings.h"
#include "world/object_manager.h"
#include "world/player.h"
#include "world/world.h"
#include "world/world_map.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgallium\nleak:swrast_dri\nleak:libLLVM\nleak:libEGL_mesa\nleak:libglapi\nleak:libSDL2\n";
}

namespace {

constexpr uint32_t kMapSize = 512;
constexpr uint32_t kSeed = 4242;
constexpr uint32_t kLines = 16, kPerLine = 32;
// The bench's bus, past the shipped vehicle rows; drawn with the shipped
// bus's pictures.
constexpr int32_t kBusType = 900;
// A line's lot: two stations 14 tiles apart, the road between them bending
// along its bottom.
constexpr uint32_t kLotWidth = 20, kLotHeight = 5;
constexpr uint32_t kWarmUpFrames = 600, kFrameMs = 100;
// A frame's game time while the game runs at 60 frames a second.
constexpr uint32_t kRunningFrameMs = 16;
// The screen of the Null device, and of the GL device's window.
constexpr int32_t kNullWidth = 1280, kNullHeight = 1024;
constexpr int32_t kGlWidth = 1024, kGlHeight = 768;

// A bus stop at (x, y), the first road station kind with a load point;
// null when the data has none.
Station* BusStop(int32_t x, int32_t y) {
    for (int32_t kind = 0; kind < StationTable::RowCount(); ++kind) {
        const StationRow* row = StationTable::Find(kind);
        if (!row || row->ConnectionType != 0)
            continue;
        auto* station = dynamic_cast<Station*>(CreateMapObject(kCategoryBuilding, kStationSubtype));
        station->SetUp(0, 1, kind, x, y);
        LayoutTile tile;
        if (station->GetLoadPoint(1, tile))
            return station;
        DeleteMapObject(station->GetId());
    }
    return nullptr;
}

// Free lots of plain land, apart from each other by a tile, in row order
// within a square of the map about as wide as the farthest zoom shows: of
// the squares with room for them all (else of those with room for the
// most), the one with the most buildings (a town, its factories) in and
// about it.
std::vector<std::pair<uint32_t, uint32_t>> FindLots(uint32_t wanted) {
    const WorldMap& map = GetWorldMap();
    const uint32_t w = map.GetWidth(), h = map.GetHeight();
    constexpr uint32_t kSquare = 64, kStep = 16, kAround = 8;
    std::vector<uint8_t> used(size_t(w) * h, 0);
    auto free = [&](uint32_t x, uint32_t y) {
        const uint32_t kind = map.GetCellKind(x, y);
        return (kind == kCellPlain || kind == kCellDecoration) && !map.IsWater(x, y) &&
               !used[size_t(y) * w + x];
    };
    const auto lotsIn = [&](uint32_t x0, uint32_t y0) {
        std::vector<std::pair<uint32_t, uint32_t>> lots;
        std::fill(used.begin(), used.end(), uint8_t(0));
        for (uint32_t y = std::max(y0, 2u); y + kLotHeight + 2 < std::min(y0 + kSquare, h); ++y)
            for (uint32_t x = std::max(x0, 2u); x + kLotWidth + 2 < std::min(x0 + kSquare, w); ++x) {
                if (lots.size() >= wanted)
                    return lots;
                bool ok = true;
                for (uint32_t ty = y - 1; ty < y + kLotHeight + 1 && ok; ++ty)
                    for (uint32_t tx = x - 1; tx < x + kLotWidth + 1 && ok; ++tx)
                        ok = free(tx, ty);
                if (!ok)
                    continue;
                lots.push_back({x, y});
                for (uint32_t ty = y - 1; ty < y + kLotHeight + 1; ++ty)
                    for (uint32_t tx = x - 1; tx < x + kLotWidth + 1; ++tx)
                        used[size_t(ty) * w + tx] = 1;
                x += kLotWidth;
            }
        return lots;
    };
    std::vector<std::pair<uint32_t, uint32_t>> best;
    int32_t bestBuilt = -1;
    for (uint32_t y0 = 0; y0 + kSquare <= h; y0 += kStep)
        for (uint32_t x0 = 0; x0 + kSquare <= w; x0 += kStep) {
            int32_t built = 0;
            for (uint32_t y = y0 >= kAround ? y0 - kAround : 0; y < std::min(y0 + kSquare + kAround, h); ++y)
                for (uint32_t x = x0 >= kAround ? x0 - kAround : 0; x < std::min(x0 + kSquare + kAround, w);
                     ++x)
                    built += map.GetCellKind(x, y) == kCellFootprint ? 1 : 0;
            if (built <= bestBuilt && best.size() >= wanted)
                continue;
            auto lots = lotsIn(x0, y0);
            if (lots.size() < best.size() || (lots.size() == best.size() && built <= bestBuilt))
                continue;
            bestBuilt = built;
            best = std::move(lots);
        }
    return best;
}

enum class DeviceKind { Null, Gl };

// The GL device's window and device, opened once and kept until exit, so
// the GL driver is never unloaded; null device with the reason when no
// context can be made.
struct GlTarget {
    plat::Window window;
    std::unique_ptr<plat::RenderDevice> device;
    std::string error;

    GlTarget() {
        plat::PreferOffscreenVideo();
        if (!window.Open("bench", kGlWidth, kGlHeight, false, true))
            error = "no OpenGL context: " + window.Error();
        else if (!(device = plat::MakeGlRenderDevice(window, &error)))
            error = "no OpenGL device: " + error;
    }
};

GlTarget& TheGlTarget() {
    static GlTarget* target = new GlTarget; // kept: the GL driver stays until exit
    return *target;
}

struct Scene {
    explicit Scene(DeviceKind aKind) : kind(aKind) {
        if (!ReadDefaultGameTexts() || !LoadShippedStationLayouts()) {
            Fail("the shipped game data cannot be read");
            return;
        }
        StartBenchGame(game, true);
        if (!GenerateNewWorld(game, WorldOptions(kMapSize, kSeed))) {
            Fail("the shipped game data cannot make a map");
            return;
        }
        VehicleRow* bus = VehicleTable::GetOrCreateRow(kBusType);
        if (const VehicleRow* shipped = VehicleTable::Find(0))
            *bus = *shipped;
        bus->Name = "Bench bus";
        bus->ConnectionType = 0;
        bus->PurchasePrice = 100;
        bus->TravelTimeMsPerSquare = 200;
        bus->Reliability = 1;
        if (Player* player = GetPlayer(0))
            player->Pay(1000000000, -1, 0);
        if (!LayLines() || !BuyBuses())
            return;
        ChooseCentre();
        for (uint32_t i = 0; i < kWarmUpFrames; ++i) {
            game.AdvanceFrame(kFrameMs);
            game.Step();
        }
        std::string why;
        if (!Engine::DemoScene::MountInstallation("gamedata", why)) {
            Fail(why);
            return;
        }
        if (kind == DeviceKind::Gl) {
            GlTarget& gl = TheGlTarget();
            if (!gl.device) {
                Fail(gl.error);
                return;
            }
            device = gl.device.get();
        } else {
            // The device's copies of the picture stand for the graphics
            // card's work, not the frame's: left out of the measure.
            nullDevice.SetTargetPixels(false);
        }
        const bool gl = kind == DeviceKind::Gl;
        const int32_t width = gl ? kGlWidth : kNullWidth, height = gl ? kGlHeight : kNullHeight;
        if (!Engine::EngineInit(device, {}, DisplayMode{width, height, 16, 60, 0})) {
            Fail("the render device cannot be started");
            return;
        }
        // The margins around the screen the game asks for.
        if (!Engine::SetPictureMargin(kMapPictureMargin)) {
            Fail("the render device keeps no margins around the screen");
            return;
        }
        scope.emplace(game.GetWorld());
        EngineRect rect{0, 0, width, height};
        Viewport::SetMainRect(rect);
        Viewport::SetActive(0, true, &rect);
        Viewport::Select(0);
        ready = true;
    }
    ~Scene() {
        plat::Clock::UseReal();
        scope.reset();
        GraphicSets::ReleaseAll();
        Engine::ReleaseEngine();
        ResetWorld(game);
    }
    void Fail(const std::string& why) { error = why; }

    bool LayLines() {
        const auto lots = FindLots(kLines);
        if (lots.size() < kLines) {
            Fail("the map has room for " + std::to_string(lots.size()) + " road lines");
            return false;
        }
        CreateRoutePlanners();
        RouteNetwork net;
        for (const auto& [x0, y0] : lots) {
            Station* a = BusStop(int32_t(x0 + 2), int32_t(y0 + 2));
            Station* b = BusStop(int32_t(x0 + kLotWidth - 4), int32_t(y0 + 2));
            LayoutTile pa, pb;
            if (!a || !b || !a->GetLoadPoint(1, pa) || !b->GetLoadPoint(1, pb)) {
                Fail("the shipped data has no bus stop");
                return false;
            }
            const uint32_t bend = y0 + kLotHeight - 1;
            net.Path(0, {{uint32_t(pa.x), uint32_t(pa.y)},
                         {uint32_t(pa.x), bend},
                         {uint32_t(pb.x), bend},
                         {uint32_t(pb.x), uint32_t(pb.y)}});
            lines.emplace_back(a, b);
        }
        net.Apply();
        for (const auto& [a, b] : lines)
            for (Station* station : {a, b}) {
                UpdateMapTiles(*station);
                station->PlaceFootprint(false);
            }
        RebuildRoutePlannerGraph(0);
        return true;
    }

    // Buys the buses by command and schedules each on its line, every
    // second one the other way round.
    bool BuyBuses() {
        for (const auto& [a, b] : lines)
            for (uint32_t k = 0; k < kPerLine; ++k) {
                const size_t before = AllVehicles().size();
                BuyVehicleCommand buy(uint32_t(kBusType), 0, 1, 0);
                game.Post(buy);
                game.DrainCommands();
                if (AllVehicles().size() != before + 1) {
                    Fail("a bus cannot be bought");
                    return false;
                }
                Vehicle* vehicle = AllVehicles().back();
                VehicleSchedule form(false, 0);
                form.InsertStationStop(0, (k % 2 ? b : a)->GetId(), 0, 1);
                form.InsertStationStop(1, (k % 2 ? a : b)->GetId(), 0, 1);
                std::vector<uint8_t> flat;
                form.WriteFlat(flat, kMaxPayloadSize);
                SetScheduleCommand set(vehicle->GetId(), flat);
                game.Post(set);
                game.DrainCommands();
                if (!vehicle->GetSchedule()) {
                    Fail("a bus cannot be scheduled");
                    return false;
                }
            }
        return true;
    }

    // The view over the middle of the lines, at the zoom level. On the GL device a few
    // frames more: the driver compiles its shaders and takes the pictures
    // on first use, which would otherwise be charged to the first frames.
    void Zoom(int32_t level) {
        Viewport::SetZoomLevel(level);
        Viewport::CenterOn(centre.first, centre.second);
        GraphicSets::ApplyZoom();
        RequestFullRedraw(CurrentWorld());
        RenderMapFrame(CurrentWorld());
        if (kind == DeviceKind::Gl)
            for (int32_t i = 0; i < 3; ++i) {
                RequestFullRedraw(CurrentWorld());
                PresentedFrame();
            }
    }
    // A frame as the game shows it: the map view drawn, its sprites drawn
    // and the picture presented, waited for until the device is done.
    void PresentedFrame() {
        RenderMapFrame(CurrentWorld());
        Engine::PresentFrame();
        device->Finish();
    }
    // Frames until the standing vehicles are kept in the picture. The game
    // does not run while the scene is drawn, so every vehicle stands; the
    // view keeps a moving object only once it has stood a while, and the
    // frames before that would mix a start-up share into the figures.
    void SettleMovers() {
        for (uint32_t i = 0; i <= kMoverStillFrames; ++i) {
            if (kind == DeviceKind::Gl)
                PresentedFrame();
            else
                RenderMapFrame(CurrentWorld());
        }
    }
    // The middle of the lines: at the farthest zoom every line is in sight.
    void ChooseCentre() {
        int64_t sx = 0, sy = 0;
        for (const auto& [a, b] : lines) {
            sx += (a->GetX() + b->GetX()) / 2;
            sy += a->GetY() + int32_t(kLotHeight / 2);
        }
        if (!lines.empty())
            centre = {int32_t(sx / int64_t(lines.size())), int32_t(sy / int64_t(lines.size()))};
    }

    DeviceKind kind;
    Game game;
    std::vector<std::pair<Station*, Station*>> lines;
    std::pair<int32_t, int32_t> centre{int32_t(kMapSize / 2), int32_t(kMapSize / 2)};
    std::string error;
    bool ready = false;
    plat::NullRenderDevice nullDevice;
    plat::RenderDevice* device = &nullDevice;
    std::optional<WorldScope> scope;
    // The scene's screens, bound while it lives; after the game, so that
    // they go first.
    ShellScreens screens;
    ShellScreensScope screensScope{screens};
    bool interfaceOpen = false;
};

// Scrolls the view as the keys and the mouse do: the origin moves and the
// map view is told by how much.
void ScrollBy(int32_t dx, int32_t dy) {
    const ScreenPoint o = Viewport::GetOrigin();
    Viewport::SetOrigin({o.x + dx, o.y + dy});
    RequestScroll(CurrentWorld(), dx, dy);
}

// The scene on the device; one at a time, made anew when the device
// changes.
std::unique_ptr<Scene>& CurrentScene() {
    static std::unique_ptr<Scene> scene;
    return scene;
}

Scene& TheScene(DeviceKind kind) {
    std::unique_ptr<Scene>& scene = CurrentScene();
    if (!scene || scene->kind != kind) {
        scene.reset();
        scene = std::make_unique<Scene>(kind);
    }
    return *scene;
}

// The scene, or null (the benchmark skipped with the reason) when it could
// not be set up.
Scene* Ready(benchmark::State& state, DeviceKind kind = DeviceKind::Null) {
    Scene& s = TheScene(kind);
    if (!s.ready) {
        state.SkipWithError(s.error.c_str());
        return nullptr;
    }
    return &s;
}

// The scene zoomed to the benchmark's first argument, or null as Ready
// gives it.
Scene* ZoomedScene(benchmark::State& state) {
    Scene* scene = Ready(state);
    if (scene)
        scene->Zoom(int32_t(state.range(0)));
    return scene;
}

void Report(benchmark::State& state, Scene& s, uint64_t drawCalls) {
    const plat::DeviceStats& d = s.device->Stats();
    state.counters["draw_calls"] = benchmark::Counter(double(drawCalls), benchmark::Counter::kAvgIterations);
    state.counters["texture_and_state_changes"] =
        benchmark::Counter(double(d.textureBinds + d.stateChanges), benchmark::Counter::kAvgIterations);
    state.counters["blocks"] = double(MapViewFrameOf().terrainBlocksDrawn);
    state.counters["buildings"] = double(MapViewFrameOf().lists.buildings.size());
    state.counters["trees"] = double(MapViewFrameOf().lists.trees.size());
    state.counters["routes"] = double(MapViewFrameOf().lists.routes.size());
    state.counters["vehicle_images"] = double(VehicleDrawStateOf().imagesDrawn);
    state.counters["vehicles"] = double(AllVehicles().size());
    state.counters["water_blocks"] = double(MapViewFrameOf().waterBlocksDrawn);
    // The map's sprites of the last frame: those queued again unchanged
    // each frame (trees, buildings, masts) and the rest (vehicles, signals).
    const DrawLayer& sprites = *Engine::Layer(1);
    state.counters["still_sprites"] = double(sprites.staticCount);
    state.counters["other_sprites"] = double(sprites.items.size() - sprites.staticCount);
}

// Times `frame` on the zoomed scene and reports the frames' draw calls.
void TimeFrames(benchmark::State& state, const std::function<void()>& frame) {
    Scene* scene = ZoomedScene(state);
    if (!scene)
        return;
    scene->device->ResetStats();
    for (auto _ : state)
        frame();
    Report(state, *scene, scene->device->Stats().drawCalls);
}

void BM_FullFrame(benchmark::State& state) {
    TimeFrames(state, [] {
        RequestFullRedraw(CurrentWorld());
        RenderMapFrame(CurrentWorld());
    });
}

void BM_ScrollFrame(benchmark::State& state) {
    int32_t sign = 1;
    TimeFrames(state, [&sign] {
        ScrollBy(8 * sign, 0);
        sign = -sign;
        RenderMapFrame(CurrentWorld());
    });
}

void BM_SteadyFrame(benchmark::State& state) {
    TimeFrames(state, [] { RenderMapFrame(CurrentWorld()); });
}

// Steady frames while the game runs: the buses move between frames, as
// in play; only the frame is timed. With a speed of 0, the frames of the
// paused game: its loop still runs a tick each frame, but the game time
// stands.
void GameFrames(benchmark::State& state, float speed) {
    Scene* scene = ZoomedScene(state);
    if (!scene)
        return;
    Scene& s = *scene;
    const float before = s.game.Clock().GetSpeed();
    s.game.Clock().SetSpeed(speed);
    s.device->ResetStats();
    for (auto _ : state) {
        state.PauseTiming();
        s.game.AdvanceFrame(kRunningFrameMs);
        s.game.Step();
        state.ResumeTiming();
        RenderMapFrame(CurrentWorld());
    }
    s.game.Clock().SetSpeed(before);
    Report(state, s, s.device->Stats().drawCalls);
}
void BM_RunningFrame(benchmark::State& state) {
    GameFrames(state, 1.0f);
}
void BM_PausedFrame(benchmark::State& state) {
    GameFrames(state, 0.0f);
}

// The same terrain quads drawn straight from a prepared list of rectangles
// and the picture kept, as a full redraw does without walking the map.
void BM_PlainReference(benchmark::State& state) {
    Scene* scene = ZoomedScene(state);
    if (!scene)
        return;
    Scene& s = *scene;
    std::vector<std::pair<TextureHandle, EngineRect>> quads;
    const MapViewFrame& f = MapViewFrameOf();
    for (const auto* list : {&f.landBlocks, &f.waterBlocks})
        for (const BlockRecord& b : *list)
            if (b.terrain && !b.terrain->textures.empty())
                quads.emplace_back(TextureHandle(b.terrain->textures[0]), b.rect);
    s.device->ResetStats();
    for (auto _ : state) {
        Engine::BeginFrame();
        for (const auto& [texture, rect] : quads)
            Engine::DrawQuadSimple(texture, rect, 1);
        Engine::SaveBackBuffer();
    }
    state.counters["blocks"] = double(quads.size());
    state.counters["draw_calls"] =
        benchmark::Counter(double(s.device->Stats().drawCalls), benchmark::Counter::kAvgIterations);
}

// The share of the view's kept picture the last frame drew again.
double KeptShareDrawn() {
    const EngineRect v = Viewport::GetRect();
    const double area = double(v.right - v.left) * double(v.bottom - v.top);
    return area > 0 ? double(MapViewFrameOf().keptPixelsDrawn) / area : 0;
}

double CpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// A scroll frame (only the uncovered strips redrawn over the kept picture)
// and a full redraw in each iteration, each timed apart.
void BM_ScrollVsFull(benchmark::State& state) {
    Scene* scene = ZoomedScene(state);
    if (!scene)
        return;
    Scene& s = *scene;
    s.SettleMovers();
    double scroll = 0, full = 0, redrawn = 0;
    int32_t sign = 1, step = 0;
    const int32_t run = std::max<int32_t>(1, int32_t(state.range(1)));
    for (auto _ : state) {
        const double t0 = CpuSeconds();
        ScrollBy(8 * sign, 8 * sign);
        // Back and forth, or on in one direction for a run of frames.
        if (++step % run == 0)
            sign = -sign;
        RenderMapFrame(CurrentWorld());
        const double t1 = CpuSeconds();
        redrawn += KeptShareDrawn();
        RequestFullRedraw(CurrentWorld());
        RenderMapFrame(CurrentWorld());
        const double t2 = CpuSeconds();
        scroll += t1 - t0;
        full += t2 - t1;
    }
    state.counters["scroll_ms"] = benchmark::Counter(scroll * 1000, benchmark::Counter::kAvgIterations);
    state.counters["full_ms"] = benchmark::Counter(full * 1000, benchmark::Counter::kAvgIterations);
    state.counters["vs_full_frame"] = full > 0 ? scroll / full : 0;
    state.counters["kept_redrawn"] = benchmark::Counter(redrawn, benchmark::Counter::kAvgIterations);
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The same on the GL device: each frame presented and waited for, so the
// rasteriser's work (in its own threads) is counted; timed by the wall
// clock.
void BM_GlScrollVsFull(benchmark::State& state) {
    Scene* scene = Ready(state, DeviceKind::Gl);
    if (!scene)
        return;
    Scene& s = *scene;
    s.Zoom(int32_t(state.range(0)));
    s.SettleMovers();
    s.device->ResetStats();
    // Each round: scroll frames one after another (as a player scrolls, so
    // that the kept picture's margins run out and it moves now and then),
    // then a full redraw.
    constexpr int32_t kScrollFrames = 20;
    double scroll = 0, full = 0, redrawn = 0;
    int32_t sign = 1, step = 0;
    const int32_t run = std::max<int32_t>(1, int32_t(state.range(1)));
    for (auto _ : state) {
        for (int32_t i = 0; i < kScrollFrames; ++i) {
            const double t0 = WallSeconds();
            // Back and forth, or on in one direction for a run of frames; a
            // run of 0 times a frame that does not scroll.
            if (state.range(1) != 0)
                ScrollBy(8 * sign, 8 * sign);
            if (++step % run == 0)
                sign = -sign;
            s.PresentedFrame();
            scroll += WallSeconds() - t0;
            redrawn += KeptShareDrawn();
        }
        const double t1 = WallSeconds();
        RequestFullRedraw(CurrentWorld());
        s.PresentedFrame();
        full += WallSeconds() - t1;
    }
    const double frames = double(state.iterations()) * kScrollFrames;
    state.counters["scroll_ms"] = frames > 0 ? scroll * 1000 / frames : 0;
    state.counters["full_ms"] = benchmark::Counter(full * 1000, benchmark::Counter::kAvgIterations);
    state.counters["vs_full_frame"] = full > 0 ? scroll / kScrollFrames / full : 0;
    state.counters["kept_redrawn"] = frames > 0 ? redrawn / frames : 0;
    state.counters["draw_calls"] =
        frames > 0 ? double(s.device->Stats().drawCalls) / (frames + double(state.iterations())) : 0;
}

// The in-game interface over the scene, opened once: the map screen with
// its control bar and panel, the information strip with the news list (a
// page of news in it), the minimap window, and the balance sheet, the
// charts and the company window opened one over the other.
bool OpenInterface(Scene& s, std::string& why) {
    if (s.interfaceOpen)
        return true;
    if (!VfsAddVirtualDir("uif", "uif")) {
        why = "the interface layouts cannot be found";
        return false;
    }
    TexturesTable::SetVirtualDirName(GraphicSets::kInterfaceKind, "gfx_uif");
    FontManager::SetDefinitionFile("gamedata/config/fonts.xml");
    FontManager::Init(true);
    DialogManager& manager = DialogManager::Program();
    const GlobalConstantsRow* constants = GlobalConstantsTable::Find(0);
    manager.Init(constants ? constants->PunctuationString : std::string(), std::string(),
                 {0, 0, kNullWidth, kNullHeight}, {0, 0, kNullWidth, kNullHeight - kUiBarHeight});
    InstallInGameScreens();
    ProgramInGameHooks().enter(s.game);
    for (int32_t i = 0; i < 20; ++i)
        AddSimulationNews(s.game.GetWorld(), kNewsFactoryGrows, 10 + i, 10 + i, 0);
    const auto frame = [&] {
        manager.TakeInputSnapshot();
        manager.UpdateDialogs();
        ProgramInGameHooks().step(s.game);
        manager.DrawDialogs();
    };
    frame();
    OpenMiniMapDialog();
    for (const char* window : {"UIF_PreInfo", "UIF_NewsList", "UIF_Bilanz", "UIF_Charts", "UIF_PlayerInfo"}) {
        if (!PushInGameWindow(window)) {
            why = std::string("no window ") + window;
            return false;
        }
        frame();
        frame();
    }
    for (const char* layout : {"ControlBar.uif", "UIF_Panel.uif", "UIF_NewsList.uif", "MiniMap_S_Dlg.uif",
                               "UIF_Bilanz.uif", "UIF_Charts.uif", "UIF_PlayerInfo.uif"})
        if (!manager.FindDialog(layout)) {
            why = std::string("the window ") + layout + " did not open";
            return false;
        }
    s.interfaceOpen = true;
    return true;
}

// Steady frames of the world view with the interface and without it, in
// turns, each timed apart: the interface's part is its own calls (input,
// dialogs, the in-game screens, drawing the dialogs) and the extra the
// engine spends showing what they queued.
void BM_InterfaceFrame(benchmark::State& state) {
    Scene* scene = Ready(state);
    if (!scene)
        return;
    Scene& s = *scene;
    std::string why;
    if (!OpenInterface(s, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    s.Zoom(int32_t(state.range(0)));
    DialogManager& manager = DialogManager::Program();
    double with = 0, without = 0, calls = 0;
    uint64_t drawsWith = 0, drawsWithout = 0;
    for (auto _ : state) {
        const uint64_t d0 = s.device->Stats().drawCalls;
        const double t0 = CpuSeconds();
        Engine::BeginFrame();
        RenderMapFrame(CurrentWorld());
        Engine::PresentFrame();
        const double t1 = CpuSeconds();
        const uint64_t d1 = s.device->Stats().drawCalls;
        Engine::BeginFrame();
        manager.TakeInputSnapshot();
        manager.UpdateDialogs();
        const double u0 = CpuSeconds();
        RenderMapFrame(CurrentWorld());
        const double u1 = CpuSeconds();
        ProgramInGameHooks().step(s.game);
        manager.DrawDialogs();
        const double u2 = CpuSeconds();
        Engine::PresentFrame();
        const double t2 = CpuSeconds();
        drawsWithout += d1 - d0;
        drawsWith += s.device->Stats().drawCalls - d1;
        without += t1 - t0;
        with += t2 - t1;
        calls += (u0 - t1) + (u2 - u1);
    }
    state.counters["view_ms"] = benchmark::Counter(without * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ui_ms"] = benchmark::Counter((with - without) * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ui_calls_ms"] = benchmark::Counter(calls * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ui_draw_calls"] =
        benchmark::Counter(double(drawsWith - drawsWithout), benchmark::Counter::kAvgIterations);
    state.counters["dialogs"] = double(manager.GetOpenDialogs().size());
    state.counters["vehicles"] = double(AllVehicles().size());
}

// Zoom level 0 is the farthest, 14 the nearest.
BENCHMARK(BM_FullFrame)->Arg(0)->Arg(14);
BENCHMARK(BM_ScrollFrame)->Arg(0)->Arg(14);
BENCHMARK(BM_SteadyFrame)->Arg(0)->Arg(14);
BENCHMARK(BM_PlainReference)->Arg(0)->Arg(14);
BENCHMARK(BM_ScrollVsFull)->Args({0, 1})->Args({0, 20})->Args({14, 1})->Args({14, 20});
BENCHMARK(BM_InterfaceFrame)->Arg(0)->Arg(14);
BENCHMARK(BM_GlScrollVsFull)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 20})
    ->Args({14, 1})
    ->Args({14, 20})
    ->Unit(benchmark::kMillisecond);
// Last: the game it runs is not the one the others measure, and a scene of
// its own is made for it.
BENCHMARK(BM_RunningFrame)->Arg(0)->Arg(14);
BENCHMARK(BM_PausedFrame)->Arg(0)->Arg(14);

} // namespace

// The scene and the engine are taken down before exit; the GL window
// stays, so the GL driver is never unloaded.
int main(int argc, char** argv) {
    if (const int status = RunBenchmarks(argc, argv))
        return status;
    CurrentScene().reset();
    return 0;
}
