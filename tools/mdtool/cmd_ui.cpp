// mdtool ui: reads a ".uif" layout and lists the widgets it makes, or says
// why the game would refuse it; draws its dialog off-screen as the game does;
// writes the bitmap use report of a folder.
#include "tools/mdtool/command.h"
#include "tools/mdtool/png_encode.h"
#include "tools/mdtool/shot.h"

#include "engine/demo_scene.h"
#include "engine/display_mode.h"
#include "engine/font_manager.h"
#include "engine/frame.h"
#include "engine/graphic_sets.h"
#include "engine/viewport.h"
#include "files/virtual_file_system.h"
#include "gameloop/new_game.h"
#include "ingame/in_game_screens.h"
#include "platform/file.h"
#include "platform/null_render_device.h"
#include "platform/video/gl_render_device.h"
#include "platform/video/window.h"
#include "ui/bitmap_report.h"
#include "ui/dialog_manager.h"
#include "ui/layout_files.h"
#include "ui/layout_reader.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace mdtool {
namespace {

// Three subcommands share one entry point, which picks the path by the first word and the argument
// count. The check path reads one layout into a plan in memory and prints its widgets without
// starting the engine. The shot path mounts the data folder, loads texts and fonts, starts the
// engine on an off-screen device, opens each layout's dialog and reads the picture back. The
// bitmaps path hands a folder to the report writer and prints its totals.
constexpr const char* kUiUsage =
    "ui check FILE.uif | ui shot FILE.uif [FILE.uif...] --out F.png [--gl|--null] [--data DIR]";

// A negative number prints a dash in the number column; the minimise button is printed this way,
// because it is held apart from the plan's widget list and has no index there.
void PrintWidget(int32_t number, const LayoutWidget& widget) {
    const UifLayoutRecord& r = widget.record;
    if (number >= 0)
        std::printf("%3d", int(number));
    else
        std::printf("  -");
    std::printf("  %-12s %-24s id %-4d (%d, %d, %d, %d)", WidgetKindName(widget.kind),
                Printable(r.Keyword).c_str(), int(r.Id), int(r.Rect.left), int(r.Rect.top), int(r.Rect.right),
                int(r.Rect.bottom));
    if (!r.Handler.empty())
        std::printf("  handler %s", Printable(r.Handler).c_str());
    if (!r.OpenLayout.empty())
        std::printf("  opens %s", Printable(r.OpenLayout).c_str());
    // The count printed is one more than the slots held, so a widget with two row slots shows
    // "rows 3", and one with none shows no row count at all.
    if (!widget.rowSlots.empty())
        std::printf("  rows %zu", widget.rowSlots.size() + 1);
    std::printf("\n");
}

// Draws the layouts' dialogs as the game shows them, off-screen, and writes
// the picture; two frames, so that tabs have loaded their pages. The game's
// database and texts are read as the game reads them, and the in-game
// windows' handlers place their dialogs as in the game.
int RunShot(const Args& args) {
    std::string out, data = "gamedata";
    std::vector<std::filesystem::path> files;
    bool gl = true;
    // Starts at 1 because args[0] is the word "shot". The value after --out or --data is taken as
    // it stands; either option as the last word has no value, falls through to the final branch
    // and gives the usage text. Of several --gl and --null the last one counts.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--gl" || args[i] == "--null")
            gl = args[i] == "--gl";
        else if ((args[i] == "--out" || args[i] == "--data") && i + 1 < args.size())
            (args[i] == "--out" ? out : data) = args[i + 1], ++i;
        else if (!args[i].starts_with("--"))
            files.emplace_back(args[i]);
        else
            return Usage(kUiUsage);
    }
    if (out.empty() || files.empty())
        return Usage(kUiUsage);
    std::string error;
    if (!Engine::DemoScene::MountInstallation(data, error))
        return Fail(error);
    // The layouts' own folders come first, so that they and their pages are
    // found.
    for (const std::filesystem::path& file : files) {
        // Made absolute first, since a bare name such as "menu.uif" has an empty parent path; this
        // way it yields the current folder.
        const std::string folder = std::filesystem::absolute(file).parent_path().string();
        if (!VfsAddSource("file", folder))
            return Fail("cannot use the folder " + folder);
    }
    if (!VfsAddVirtualDir("uif", "") || !VfsAddVirtualDir("uif", "uif"))
        return Fail("cannot mount the layouts");
    if (!LoggedRefusal(LoadGameTexts(data, true)))
        return Fail("the game database of " + data + " cannot be read");
    // The definition file has to be named before FontManager::Init below.
    FontManager::SetDefinitionFile(data + "/config/fonts.xml");
    InstallInGameScreens();

    // One size serves the device, the display mode, the viewport, the dialog manager and the
    // read-back, so the pixel rectangle always matches what was drawn.
    constexpr int32_t kWidth = 1024, kHeight = 768;
    // Declared before the device, so that on an early return the device is destroyed first and the
    // window after it.
    plat::Window window;
    std::unique_ptr<plat::RenderDevice> device =
        OpenShotDevice(gl, window, "Marrowdale layout", kWidth, kHeight, error);
    if (!device)
        return Fail(error);
    if (!Engine::EngineInit(device.get(), {}, DisplayMode{kWidth, kHeight, 16, 60, 0}))
        return Fail("the engine does not start");
    Viewport::SetMainRect({0, 0, kWidth, kHeight});
    *Engine::StatsOverlayFlag() = 0;
    FontManager::Init(true);

    DialogManager& manager = DialogManager::Program();
    manager.SetScreenSize(kWidth, kHeight);
    // From here on a failure clears this flag instead of returning, so that the dialogs, engine,
    // device and window are still taken down in order before the error is reported.
    bool drawn = true;
    std::string names;
    for (const std::filesystem::path& file : files) {
        // Only the base name goes to the manager, so the layout is found through the folders
        // mounted above and not by the path given.
        const std::string name = LayoutBaseName(file.filename().string());
        if (!manager.LoadLayout(name)) {
            drawn = false;
            error = name + ": the layout cannot be loaded (see the debug log)";
            break;
        }
        manager.OpenDialog(name);
        names += (names.empty() ? "" : " ") + name;
    }
    // Does not run at all when a layout failed to load, and stops after the first frame that
    // fails.
    for (int frame = 0; drawn && frame < 2; ++frame) {
        drawn = Engine::BeginFrame();
        manager.TakeInputSnapshot();
        manager.UpdateDialogs();
        manager.DrawDialogs();
        // The test of drawn comes first, so a frame that could not begin is not presented.
        drawn = drawn && Engine::PresentFrame();
        if (!drawn)
            error = "the frame could not be drawn";
    }
    std::vector<uint32_t> pixels;
    // Must happen while the device is alive; when nothing was drawn, read stays false and the
    // pixels stay empty.
    const bool read =
        drawn && device->ReadPixels(plat::RenderTarget::BackBuffer, {0, 0, kWidth, kHeight}, pixels);
    // Taken down from the top layer to the bottom: dialogs, engine, device, window. The engine was
    // given a bare pointer to the device, so it has to be released before the device is.
    manager.DestroyAllDialogs();
    Engine::ReleaseEngine();
    device.reset();
    window.Close();
    // The picture is already in memory, so it can be written after the teardown. A non-zero result
    // becomes the exit code.
    if (const int failed = WriteShot(drawn, error, read, pixels, kWidth, kHeight, out))
        return failed;
    std::printf("%s: %s on %s\n", out.c_str(), names.c_str(), gl ? "OpenGL" : "Null");
    return 0;
}

// The bitmap use report of a folder: Used_bitmaps.txt, unused images renamed.
int RunBitmaps(const Args& args) {
    BitmapReport report;
    std::string error;
    if (!WriteBitmapUseReport(args[1], report, error))
        return Fail(error);
    // Skipped entries and withheld renaming are notes on the error stream; they leave the exit
    // code at 0 and the standard output with just the totals.
    for (const std::string& skipped : report.skipped)
        std::fprintf(stderr, "mdtool: %s\n", Printable(skipped).c_str());
    if (report.renamingWithheld)
        std::fprintf(stderr, "mdtool: no image renamed: not every layout was read\n");
    std::printf("%zu images in use, %zu renamed as unused\n", report.counts["All"].size(),
                report.renamed.size());
    return 0;
}

int RunUi(const Args& args) {
    // "shot" without a file does not match here and ends at the usage text below.
    if (args.size() >= 2 && args[0] == "shot")
        return RunShot(args);
    if (args.size() == 2 && args[0] == "bitmaps")
        return RunBitmaps(args);
    if (args.size() != 2 || args[0] != "check")
        return Usage(kUiUsage);
    std::error_code error;
    // The overload with an error code reports a missing file without throwing.
    const auto size = std::filesystem::file_size(args[1], error);
    if (error)
        return Fail(args[1] + ": cannot be read");
    // Tested before reading, so an oversized file is never loaded into memory; a file of exactly
    // the limit passes.
    if (size > kMaxLayoutFileSize)
        return Fail(args[1] + ": file larger than " + std::to_string(kMaxLayoutFileSize) + " bytes");
    std::string text;
    if (!plat::ReadWholeFile(args[1], text))
        return Fail(args[1] + ": cannot be read");
    LayoutPlan plan;
    std::string reason;
    if (!ReadLayoutText(text, plan, reason))
        return Fail(args[1] + ": " + reason);
    // Printed before the test of endedBy, so a layout cut short still lists the widgets it made
    // and then fails.
    for (size_t i = 0; i < plan.widgets.size(); ++i)
        PrintWidget(int32_t(i), plan.widgets[i]);
    if (plan.hasMinimiseButton)
        PrintWidget(-1, plan.minimiseButton);
    // The game reads such a layout up to the line; a checked layout has none.
    if (!plan.endedBy.empty())
        return Fail(args[1] + ": line " + std::to_string(plan.endedAtLine) + ": keyword \"" +
                    Printable(plan.endedBy) + "\" makes no widget; the layout ends there");
    return 0;
}

MDTOOL_COMMAND("ui", kUiUsage, RunUi);

} // namespace
} // namespace mdtool
