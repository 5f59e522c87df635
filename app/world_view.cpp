/*
 * Runs a game in a window driven by real input and, when given, a script. RunWorldView loads or
 * generates the game, opens the window, installs the hooks through which the engine reads the
 * world and pointer, and places the viewport. Each frame then gathers events, applies them to a
 * shared WorldViewInput, scrolls, steps the game and draws map and minimap. Positions are printed
 * along the way, and the game may be saved at the end.
 */
#include "app/world_view.h"

#include "app/arrow_keys.h"
#include "app/command_line.h"
#include "app/engine_window.h"
#include "app/view_script.h"
#include "data/text_tables.h"
#include "economy/new_world.h"
#include "engine/demo_scene.h"
#include "engine/display_mode.h"
#include "engine/engine_services.h"
#include "engine/frame.h"
#include "engine/graphic_sets.h"
#include "engine/quad_draw.h"
#include "engine/screen.h"
#include "engine/state_blocks.h"
#include "engine/surfaces.h"
#include "engine/view_hooks.h"
#include "engine/viewport.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/video/window.h"
#include "view/interface_state.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/minimap.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kWorldViewFrameMs = 40;
constexpr int32_t kMiniMapSide = 192;

// The view's input script read from its file.
bool ReadViewScript(const std::string& path, std::vector<ViewInput>& out, std::string& error) {
    std::string text;
    return plat::ReadWholeFile(path, text, kMaxInputScriptSize, &error) && ParseViewScript(text, out, error);
}

// The minimap's small picture in the top right corner of the window.
void DrawMiniMap(World& world, int32_t width) {
    MiniMap& miniMap = MiniMapOf(world);
    miniMap.Update();
    const TextureHandle texture = miniMap.Texture(true);
    const Surface* surface = texture ? Engine::TextureSurface(texture) : nullptr;
    // A minimap without a texture yet, or one that cannot be bound, is left out of this frame and
    // tried again in the next.
    if (!surface || !Engine::BindAndApply(surface, Engine::SpriteStateBlock(1, 1, 0xFFFFFFFFu)))
        return;
    // In a window 1024 wide the picture spans 824 to 1016 across and 8 to 200 down.
    const float right = float(width - 8), left = right - kMiniMapSide, top = 8, bottom = top + kMiniMapSide;
    // Both arrays run top left, top right, bottom left, bottom right; reordering one alone would
    // twist or mirror the picture.
    const PointF corners[4] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    const PointF uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    Engine::DrawQuadCorners(corners, uv, 0xFFFFFFFFu);
    Engine::FlushQuads();
}

// The game shown: the saved one loaded, or a world generated of the
// command line's size and seed.
bool PrepareWorldViewGame(Game& game, const CommandLine& line) {
    const std::string& load = line.load;
    if (!load.empty()) {
        StartGame(game, 0);
        if (!LoadGame(game, load)) {
            std::fprintf(stderr, "marrowdale: %s: not a saved game this build can load\n", load.c_str());
            return false;
        }
        return true;
    }
    // Without --seed the generated world is that of seed 1.
    const uint32_t seed = line.seeded ? line.seed : 1;
    StartGame(game, uint32_t(seed));
    NewWorldOptions options;
    // The map is square: a size of 128 gives 128 by 128.
    options.settings.MapWidth = options.settings.MapHeight = uint32_t(line.size);
    options.seed = uint32_t(seed);
    return GenerateNewWorld(game, options);
}

// The pointer and keys as the view's events left them.
struct WorldViewInput {
    plat::DevicePoint mouse;
    bool rightDown = false, rightReleased = false;
    uint8_t arrowsHeld = 0;
    bool running = true;
};

// The view's hooks, reading the shown world and the input's state.
void InstallWorldViewHooks(World& world, WorldViewInput& in) {
    ViewHooks viewHooks;
    viewHooks.mapWidth = [w = &world] { return int32_t(w->Map().GetWidth()); };
    viewHooks.mapHeight = [w = &world] { return int32_t(w->Map().GetHeight()); };
    viewHooks.requestFullRedraw = [w = &world] { RequestMovedViewRedraw(*w); };
    viewHooks.requestScroll = [w = &world](int32_t dx, int32_t dy) { RequestScroll(*w, dx, dy); };
    viewHooks.mousePosition = [&in](int32_t& x, int32_t& y) { x = in.mouse.x, y = in.mouse.y; };
    viewHooks.cursorPosition = viewHooks.mousePosition;
    viewHooks.isRightButtonDown = [&in] { return in.rightDown; };
    viewHooks.isRightButtonReleased = [&in] { return in.rightReleased; };
    SetViewHooks(viewHooks);
}

// The whole window is the one viewport: a loaded game shows the view it
// was saved with, a new one its middle.
void PlaceWorldView(World& world, const DisplayMode& mode, bool loaded) {
    const EngineRect rect{0, 0, mode.width, mode.height};
    Viewport::SetMainRect(rect);
    Viewport::SetActive(0, true, &rect);
    // Viewport 0 is selected before zoom and origin are set, since those calls name no viewport.
    Viewport::Select(0);
    if (loaded) {
        const InterfaceState& ui = InterfaceStateOf(world);
        Viewport::SetZoomLevel(ui.ViewZoomLevel());
        Viewport::SetOrigin({ui.ViewOriginX(), ui.ViewOriginY()});
    } else {
        Viewport::SetZoomLevel(1);
        const MapGrid& map = world.Map();
        Viewport::CenterOn(int32_t(map.GetWidth() / 2), int32_t(map.GetHeight() / 2));
    }
    // Takes no argument and so follows the zoom level set in either branch above; it has to come
    // after them.
    GraphicSets::ApplyZoom();
    RequestFullRedraw(world);
}

void ReportWorldView(const char* why, uint64_t frame) {
    const ScreenPoint o = Viewport::GetOrigin();
    std::printf("frame %llu %s: origin %d %d, zoom %d\n", static_cast<unsigned long long>(frame), why, o.x,
                o.y, Viewport::GetZoomLevel());
}

// The script's events due by `frame`, each as the platform's own.
void AppendScriptedEvents(const std::vector<ViewInput>& input, size_t& next, uint64_t frame,
                          std::vector<plat::InputEvent>& events) {
    // The caller keeps `next` between frames, and the list must be in frame order, as ViewInputOf
    // leaves it. With events at frames 0, 0 and 3, frame 0 takes two and stops at the third, which
    // waits for frame 3.
    for (; next < input.size() && input[next].frame <= frame; ++next) {
        const ViewInput& s = input[next];
        plat::InputEvent made;
        if (s.kind == InputLine::Kind::Key) {
            made.type = plat::InputEvent::Type::KeyDown;
            made.key = s.a;
            // A scripted key is pressed and released within one frame: the press is stored here,
            // then the same event, its key unchanged, is turned into the release.
            events.push_back(made);
            made.type = plat::InputEvent::Type::KeyUp;
        } else if (s.kind == InputLine::Kind::Mouse) {
            made.type = plat::InputEvent::Type::MouseMove;
            made.x = s.a;
            made.y = s.b;
        } else if (s.kind == InputLine::Kind::Wheel) {
            made.type = plat::InputEvent::Type::Wheel;
            made.wheel = s.a;
        } else {
            made.type = plat::InputEvent::Type::Quit;
        }
        events.push_back(made);
    }
}

// One event on the view; a scripted mouse move of this frame is reported.
void HandleWorldViewEvent(WorldViewInput& in, const plat::InputEvent& ev, bool scriptedMouse,
                          uint64_t frame) {
    switch (ev.type) {
    case plat::InputEvent::Type::Quit:
        in.running = false;
        break;
    case plat::InputEvent::Type::MouseMove:
        in.mouse = {ev.x, ev.y};
        if (scriptedMouse)
            ReportWorldView("mouse", frame);
        break;
    case plat::InputEvent::Type::MouseDown:
    case plat::InputEvent::Type::MouseUp:
        in.mouse = {ev.x, ev.y};
        if (ev.button == 3) {
            // The release is worked out from the old rightDown, so this line must precede the
            // next. A button coming up without a press seen before it counts as no release.
            in.rightReleased = in.rightDown && ev.type == plat::InputEvent::Type::MouseUp;
            in.rightDown = ev.type == plat::InputEvent::Type::MouseDown;
        }
        break;
    case plat::InputEvent::Type::Wheel:
        // The argument is a direction, not a level: 0 for a positive turn and 1 otherwise, the
        // same values the add and subtract keys pass below.
        Viewport::Zoom(ev.wheel > 0 ? 0 : 1);
        ReportWorldView("wheel", frame);
        break;
    case plat::InputEvent::Type::KeyDown:
        if (ev.key == plat::vk::kEscape)
            in.running = false;
        else if (ev.key == plat::vk::kAdd || ev.key == plat::vk::kSubtract)
            Viewport::Zoom(ev.key == plat::vk::kAdd ? 0 : 1);
        else if (const uint8_t arrow = ArrowOf(ev.key)) {
            // The new key joins the mask before the scroll, so with another arrow already down the
            // call sees both.
            in.arrowsHeld |= arrow;
            ScrollByArrowKey(arrow, in.arrowsHeld);
            ReportWorldView("key", frame);
        }
        break;
    case plat::InputEvent::Type::KeyUp:
        // For a key that is no arrow the mask to clear is 0, and the held arrows stay as they are.
        in.arrowsHeld &= uint8_t(~ArrowOf(ev.key));
        break;
    case plat::InputEvent::Type::Focus:
        // A key let go while another window has the focus sends no release here; without this
        // reset its arrow would stay held.
        in.arrowsHeld = 0;
        break;
    default:
        break;
    }
}

} // namespace

int RunWorldView(const CommandLine& line) {
    const std::string& data = line.shell.data;
    const std::string& load = line.load;
    const std::string& inputPath = line.shell.input;
    const std::string& save = line.save;
    // Kept apart from the count, because a limit of 0 differs from no limit: 0 skips the loop, yet
    // both reports are printed and the game can still be saved.
    const bool bounded = line.shell.frames.has_value();
    const uint64_t frames = line.shell.frames.value_or(0);
    std::vector<ViewInput> input;
    std::string error;
    // Read before the game is built, so a faulty script ends the run without a window having
    // opened.
    if (!inputPath.empty() && !ReadViewScript(inputPath, input, error)) {
        std::fprintf(stderr, "marrowdale: %s: %s\n", inputPath.c_str(), error.c_str());
        return 1;
    }

    // Unreadable texts are reported and the run goes on, unlike the failures below, which return
    // 1.
    if (!LoggedRefusal(LoadGameTexts(data, false)))
        std::fprintf(stderr, "marrowdale: the texts of %s cannot be read\n", data.c_str());
    plat::Clock::UseFake(0);
    InstallPath() = data;
    Game game;
    GameBuilder().WithView().WithPictures().Assemble(game);
    if (!PrepareWorldViewGame(game, line))
        return 1;
    if (!Engine::DemoScene::MountInstallation(data, error)) {
        std::fprintf(stderr, "marrowdale: %s\n", error.c_str());
        return 1;
    }

    EngineWindow shown;
    if (!shown.Open("Marrowdale", false, "marrowdale"))
        return 1;
    const DisplayMode& mode = shown.Mode();
    plat::Window& window = shown.SystemWindow();
    Engine::SetPictureMargin(kMapPictureMargin);
    // The map view's tables (the terrain's variations among them) once the
    // engine runs.
    InitMapViewTables();

    WorldScope scope(game.GetWorld());
    WorldViewInput in;
    // Until a mouse event arrives the pointer counts as being in the middle of the window;
    // ScrollViewByMouse already runs in the first frame.
    in.mouse = {mode.width / 2, mode.height / 2};
    InstallWorldViewHooks(game.GetWorld(), in);
    PlaceWorldView(game.GetWorld(), mode, !load.empty());

    ReportWorldView("start", 0);
    size_t next = 0;
    uint64_t frame = 0;
    for (; in.running && (!bounded || frame < frames); ++frame) {
        // Cleared ahead of the events, so the hook reports a release during one frame at most.
        in.rightReleased = false;
        plat::InputEvent e;
        std::vector<plat::InputEvent> events;
        while (window.Poll(e))
            events.push_back(e);
        // Scripted events follow the real ones, so in a frame with both, the scripted mouse
        // position is the one that stays.
        AppendScriptedEvents(input, next, frame, events);
        // Looks at the last script event taken. The frame test keeps a mouse line from an earlier
        // frame, still the last one taken, from marking this frame.
        const bool scriptedMouse =
            next > 0 && input[next - 1].frame == frame && input[next - 1].kind == InputLine::Kind::Mouse;
        for (const plat::InputEvent& ev : events)
            HandleWorldViewEvent(in, ev, scriptedMouse, frame);
        Engine::SetMousePosition(in.mouse.x, in.mouse.y);
        ScrollViewByMouse();
        // The game advances by a fixed 40 ms however long the pass took: 25 frames make 1000 ms of
        // game time, so a script's frame numbers mean the same on a slow machine.
        game.AdvanceFrame(kWorldViewFrameMs);
        game.Step();
        Engine::BeginFrame();
        RenderMapFrame(game.GetWorld());
        DrawMiniMap(game.GetWorld(), mode.width);
        Engine::PresentFrame();
        // With a frame limit the loop runs without this pause; an open-ended run asks for 20 ms in
        // each pass.
        if (!bounded)
            plat::Clock::Sleep(kWorldViewFrameMs / 2);
    }
    // `frame` now counts the passes run. A quit handled in frame 5 still finishes that pass, so
    // the report says 6.
    ReportWorldView("end", frame);
    // Saved after the last frame, the view still open: its origin and zoom
    // go with the interface's state.
    int status = 0;
    // A failed save changes the exit code but not the clean-up below.
    if (!save.empty() && !SaveGame(game, save)) {
        std::fprintf(stderr, "marrowdale: the game could not be saved to %s\n", save.c_str());
        status = 1;
    }
    // The pictures are released while the window is still open; closing it comes last.
    GraphicSets::ReleaseAll();
    shown.Close();
    return status;
}
