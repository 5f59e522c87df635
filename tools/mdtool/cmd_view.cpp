// mdtool view shot: draws a saved game's world as the game window would,
// off-screen on the GL device (or on the recording Null device), and writes
// the picture as a PNG.
#include "tools/mdtool/command.h"
#include "tools/mdtool/shot.h"

#include "app/command_line.h"
#include "tools/mdtool/png_encode.h"
#include "tools/mdtool/tool_game.h"

#include "engine/demo_scene.h"
#include "engine/display_mode.h"
#include "engine/frame.h"
#include "engine/graphic_sets.h"
#include "engine/texture_atlas.h"
#include "engine/viewport.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/null_render_device.h"
#include "platform/video/gl_render_device.h"
#include "platform/video/window.h"
#include "vehicles/vehicle.h"
#include "view/installed_pictures.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/random_table.h"
#include "view/vehicle_drawing.h"
#include "view/view_sections.h"
#include "world/object_manager.h"
#include "world/world_map.h"

#include <cstdio>
#include <memory>

namespace mdtool {
namespace {

// One frame of a saved game is rendered and read back into memory. The options are parsed first;
// then the data, the file mounts and the save are loaded, and only after that are the device and
// engine started and the viewport aimed. Counts and listing lines are gathered while world,
// viewport and device are still up, then everything is taken down, the PNG is written and the
// summary printed.
constexpr const char* kViewUsage = "view shot FILE --out F.png [--at X Y] [--zoom Z] [--size WxH] "
                                   "[--gl|--null] [--data DIR] [--objects] [--no-atlas]";

struct ShotOptions {
    std::string save, out, data = "gamedata";
    // A negative x or y means the middle of the map on that axis, each on its own: --at -1 20
    // centres on the middle column and row 20.
    int32_t x = -1, y = -1, zoom = 0;
    int32_t width = 1024, height = 768;
    bool gl = true;
    bool objects = false; // list what was drawn where, by tile
    bool atlas = true;    // sprites packed into atlas pages
};

// Returns false for anything it cannot take, which the caller answers with the usage text; by then
// some options may already be filled in.
bool ParseShot(const Args& args, ShotOptions& o) {
    // --data as the game reads it.
    CommandLine shared;
    // The default goes in here and the result is copied back after the loop, so without --data the
    // folder stays "gamedata".
    shared.shell.data = o.data;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool more = i + 1 < args.size();
        std::string refused;
        // False with an empty refused means the word is not a shared option and goes on to the
        // chain below; a filled refused ends the parse.
        if (TakeSharedOption(args, i, {"--data"}, shared, refused))
            continue;
        if (!refused.empty())
            return false;
        if (a == "--gl" || a == "--null")
            o.gl = a == "--gl";
        else if (a == "--objects")
            o.objects = true;
        else if (a == "--no-atlas")
            o.atlas = false;
        else if (a == "--out" && more)
            o.out = args[++i];
        else if (a == "--zoom" && more) {
            // Levels run from 0 to one less than the viewport's count.
            if (std::sscanf(args[++i].c_str(), "%d", &o.zoom) != 1 || o.zoom < 0 ||
                o.zoom >= Viewport::ZoomLevelCount())
                return false;
        } else if (a == "--size" && more) {
            // Both numbers must be read: "800x600" gives two, while "800" gives one and is
            // refused.
            if (std::sscanf(args[++i].c_str(), "%dx%d", &o.width, &o.height) != 2)
                return false;
        } else if (a == "--at" && i + 2 < args.size()) {
            if (std::sscanf(args[i + 1].c_str(), "%d", &o.x) != 1 ||
                std::sscanf(args[i + 2].c_str(), "%d", &o.y) != 1)
                return false;
            // Steps over both coordinates; the loop's own increment then passes the option itself.
            i += 2;
        } else if (o.save.empty() && a.rfind("--", 0) != 0)
            o.save = a;
        else
            return false;
    }
    o.data = shared.shell.data;
    // The save and --out have no default, so both must be given.
    return !o.save.empty() && !o.out.empty();
}

int RunViewShot(const Args& args) {
    ShotOptions o;
    if (!ParseShot(args, o))
        return Usage(kViewUsage);

    // Set before anything is loaded, so the real time of day plays no part in the run.
    plat::Clock::UseFake(0);
    Engine::SetSpriteAtlases(o.atlas);
    Game game;
    GameBuilder().WithView().WithPictures().Assemble(game);
    if (!LoadToolGameData(o.data))
        return 1;
    // Mounted before the load, which reads the station layouts through it.
    std::string error;
    if (!Engine::DemoScene::MountInstallation(o.data, error))
        return Fail(error);
    StartGame(game, 0);
    if (!LoadGame(game, o.save))
        return Fail(o.save + ": not a saved game this build can load");

    // Declared before the device so that an early return destroys the device first.
    plat::Window window;
    std::unique_ptr<plat::RenderDevice> device =
        OpenShotDevice(o.gl, window, "Marrowdale view", o.width, o.height, error);
    if (!device)
        return Fail(error);
    const DisplayMode mode{o.width, o.height, 16, 60, 0};
    // The size comes from the user, so the message repeats it.
    if (!Engine::EngineInit(device.get(), {}, mode))
        return Fail("the engine does not start in " + std::to_string(o.width) + "x" +
                    std::to_string(o.height));
    // The terrain's variations as the window draws them at start, from a
    // fixed seed: the same save gives the same picture every time.
    SeedRandomTableWith(1);
    InitMapViewTables();

    World& world = game.GetWorld();
    WorldScope scope(world);
    const MapRouteLayers& map = world.Map();
    // Without --at a map 256 tiles wide is centred on column 128.
    const int32_t cx = o.x >= 0 ? o.x : int32_t(map.Grid().GetWidth() / 2);
    const int32_t cy = o.y >= 0 ? o.y : int32_t(map.Grid().GetHeight() / 2);
    EngineRect rect{0, 0, o.width, o.height};
    Viewport::SetMainRect(rect);
    // Viewport 0 covers the whole picture. It is made active and selected first, because the zoom
    // and centring calls below name no viewport.
    Viewport::SetActive(0, true, &rect);
    Viewport::Select(0);
    Viewport::SetZoomLevel(o.zoom);
    Viewport::CenterOn(cx, cy);
    GraphicSets::ApplyZoom();
    RequestFullRedraw(game.GetWorld());

    // Stays true only if the frame both begins and is presented.
    bool drawn = Engine::BeginFrame();
    if (drawn) {
        RenderMapFrame(game.GetWorld());
        drawn = Engine::PresentFrame();
    }
    std::vector<uint32_t> pixels;
    const bool read =
        drawn && device->ReadPixels(plat::RenderTarget::BackBuffer, {0, 0, o.width, o.height}, pixels);
    // Copied now, as the summary is printed after the device is gone; the list sizes below are
    // copied for the same reason.
    const plat::DeviceStats stats = device->Stats();
    const MapViewFrame& frame = MapViewFrameOf(world);
    const size_t buildings = frame.lists.buildings.size(), routes = frame.lists.routes.size();
    const uint32_t movingImages = VehicleDrawStateOf(world).imagesDrawn;
    // With --objects: the drawn buildings, vehicles and movers and the route tiles
    // of the picture, one a line, for checks of what stands where.
    std::vector<std::string> listed;
    // Lines are collected here and printed at the very end, so nothing is listed when the picture
    // cannot be written.
    if (o.objects) {
        // A line longer than the buffer is cut by snprintf, not written past its end.
        char line[96];
        for (const BuildingRecord& b : frame.lists.buildings)
            if (const MapObject* object = MapObjectFromId(world, b.building)) {
                std::snprintf(line, sizeof line, "building %d %d at %d %d", object->GetCategory(),
                              object->GetSubtype(), object->GetX(), object->GetY());
                listed.emplace_back(line);
            }
        // Vehicles are not tested against the view, unlike the movers and roads below, so those
        // outside the picture are listed too.
        for (const Vehicle* v : AllVehicles(world)) {
            int32_t vx = 0, vy = 0;
            v->GetHeadPosition(vx, vy);
            std::snprintf(line, sizeof line, "vehicle %u state %d at %d %d", v->GetId(), v->GetState(), vx,
                          vy);
            listed.emplace_back(line);
        }
        const EngineRect view = Viewport::GetRect();
        // The movers in the picture that show: kind, tile.
        ForEachMovingObject(world, [&](MovingObject& object) {
            MoverPose pose;
            const ScreenPoint p = MapToScreen(object.GetX(), object.GetY());
            // Vehicles are left out because they were listed above. The edges are half-open: in a
            // view from 0 to 1024 a point at 1023 counts and one at 1024 does not. The test uses
            // the object's own position, while the line prints the tile of its pose.
            if (object.GetMovingKind() != kMovingKindVehicle && object.GetPose(pose) && p.x >= view.left &&
                p.x < view.right && p.y >= view.top && p.y < view.bottom) {
                std::snprintf(line, sizeof line, "mover %d at %d %d", object.GetMovingKind(), pose.x, pose.y);
                listed.emplace_back(line);
            }
            return true;
        });
        for (uint32_t y = 0; y < map.Grid().GetHeight(); ++y)
            for (uint32_t x = 0; x < map.Grid().GetWidth(); ++x) {
                // A route cell with no road directions, such as plain track, is passed over.
                if (map.Grid().GetCellKind(x, y) != kCellRoute || map.GetRoadDirections(x, y) == 0)
                    continue;
                // Only this one point of the tile is tested, so a tile partly in view at the edge
                // can be missing from the list.
                const ScreenPoint p = MapToScreen(int32_t(x), int32_t(y));
                if (p.x < view.left || p.x >= view.right || p.y < view.top || p.y >= view.bottom)
                    continue;
                std::snprintf(line, sizeof line, "road at %u %u", x, y);
                listed.emplace_back(line);
            }
    }
    // Every picture the frame asked for that fell back to its kind's
    // placeholder: the art is incomplete.
    for (const SpriteKey& k : GraphicSets::PlaceholderKeys()) {
        // These lines are added with or without --objects, and before ReleaseAll below drops the
        // pictures.
        char line[96];
        std::snprintf(line, sizeof line, "placeholder for kind %d number %d frame %d fields %d %d variant %d",
                      k.kind, k.number, k.frame, k.fieldA, k.fieldB, k.variant);
        listed.emplace_back(line);
    }
    // Pictures, engine, device, window: each goes before what it was built on, and the engine
    // still holds a pointer to the device until it is released.
    GraphicSets::ReleaseAll();
    Engine::ReleaseEngine();
    device.reset();
    window.Close();
    if (const int failed =
            WriteShot(drawn, "the frame could not be drawn", read, pixels, o.width, o.height, o.out))
        return failed;
    // The centre printed is the one used, so a run without --at shows which tile was chosen.
    std::printf(
        "%s: %dx%d at %d %d zoom %d, %zu buildings, %zu route tiles, %u moving images; on %s, %u draw "
        "calls, %u state changes, %u texture binds\n",
        o.out.c_str(), o.width, o.height, cx, cy, o.zoom, buildings, routes, movingImages,
        o.gl ? "OpenGL" : "Null", stats.drawCalls, stats.stateChanges, stats.textureBinds);
    // Follows the summary, which therefore stays the first line of the output.
    for (const std::string& line : listed)
        std::printf("%s\n", line.c_str());
    return 0;
}

int RunView(const Args& args) {
    // The word "shot" stays in args, which is why ParseShot starts at index 1.
    if (!args.empty() && args[0] == "shot")
        return RunViewShot(args);
    return Usage(kViewUsage);
}

MDTOOL_COMMAND("view", kViewUsage, RunView);

} // namespace
} // namespace mdtool
