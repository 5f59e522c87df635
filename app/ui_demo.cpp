// The interface demonstration window: the dialog of every widget kind, its
// lists and tree filled with sample rows, driven by the mouse and keyboard
// (typed text goes to the edit field), with the interface's click sounds,
// until the window is closed or the dialog's Cancel runs.
#include "app/ui_demo.h"
#include "app/command_line.h"
#include "app/engine_window.h"
#include "data/database.h"
#include "data/file_locations.h"
#include "data/generated/economy_tables.h"
#include "engine/demo_scene.h"
#include "engine/display_mode.h"
#include "engine/font_manager.h"
#include "engine/frame.h"
#include "engine/graphic_sets.h"
#include "engine/viewport.h"
#include "files/virtual_file_system.h"
#include "platform/audio/sdl_mixer_audio.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/video/window.h"
#include "ui/dialog_manager.h"
#include "ui/shell_screens.h"
#include "ui/ui_input.h"
#include "ui/ui_sounds.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/status_bar.h"
#include "ui/widgets/tree_list_box.h"
#include "view/sound_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

namespace {

// Ends the main loop; set by the Cancel handler, by the window's quit event and when no dialog is
// open any more.
bool quit = false;

// The control may be null, and then only the text is printed. The flush shows the line at once
// even when the output goes to a pipe.
void Report(const char* what, UifControl* control) {
    std::printf("%s%s%s\n", what, control ? " from " : "", control ? control->GetTypeName().c_str() : "");
    std::fflush(stdout);
}
void Okay(UifControl* c) {
    Report("Okay", c);
}
void Cancel(UifControl* c) {
    Report("Cancel", c);
    quit = true;
}
void Other(UifControl* c) {
    Report("handler", c);
}

// Goes by each control's dynamic type, so a change of the layout needs no change here; controls of
// other kinds stay as they were loaded.
void Fill(Dialog& dialog) {
    for (int32_t i = 0; i < dialog.GetControlCount(); ++i) {
        UifControl* control = dialog.GetControl(i);
        if (auto* list = dynamic_cast<ListBox*>(control)) {
            for (int r = 0; r < 30; ++r) {
                ListRowTexts row;
                row.text = "Row " + std::to_string(r + 1);
                list->AddRow(row);
            }
        } else if (auto* tree = dynamic_cast<TreeListBox*>(control)) {
            for (int g = 0; g < 4; ++g) {
                auto group = std::make_unique<TreeListItem>();
                group->text = "Group " + std::to_string(g + 1);
                group->backgroundCollapsed = group->backgroundExpanded = "ui_row.tga";
                group->iconCollapsed = "ui_arrow_down.tga";
                group->iconExpanded = "ui_arrow_up.tga";
                group->iconRect = {2, 2, 18, 18};
                // The move leaves `group` empty, so the pointer AddItem returns is the only way
                // left to name the group as parent of the items below.
                TreeListItem* parent = tree->AddItem(std::move(group));
                for (int k = 0; k < 3; ++k) {
                    auto item = std::make_unique<TreeListItem>();
                    item->text = "Item " + std::to_string(k + 1);
                    item->backgroundCollapsed = "ui_row.tga";
                    item->iconRect = {8, 2, 24, 18};
                    item->parent = parent;
                    tree->AddItem(std::move(item));
                }
            }
        } else if (auto* bar = dynamic_cast<StatusBar*>(control)) {
            bar->SetPercent(40);
        }
    }
}

// The game database's tables, for the sound rows the interface plays.
bool ReadGameTables(const std::string& data) {
    std::string text;
    Database db;
    db.Init();
    // The three steps run in order and stop at the first that fails, so no tables are applied from
    // a text that was not fully read.
    return plat::ReadWholeFile(data + "/config/MDConfig.gen", text) && db.Read(text) &&
           db.ApplyAllTables(KindSelector::All);
}

} // namespace

// Answers 1 when the files, the window or the layout cannot be set up, and 0 once the loop has
// ended. Missing game tables or sound only cost a line on stderr. The setup runs from files to
// window, fonts, handlers, dialog and sound.
int RunUiDemo(const CommandLine& line) {
    // The demonstration's dialogs and mouse, bound for its run.
    ShellScreens screens;
    ShellScreensScope boundScreens(screens);
    const std::string& data = line.shell.data;
    const bool fullScreen = line.fullScreen;
    // Until closed, without --frames.
    int32_t frames = line.shell.frames ? int32_t(std::min<uint64_t>(*line.shell.frames, INT32_MAX)) : -1;
    std::string error;
    if (!Engine::DemoScene::MountInstallation(data, error) || !VfsAddVirtualDir("uif", "uif")) {
        std::fprintf(stderr, "ui demo: %s\n", error.c_str());
        return 1;
    }
    TexturesTable::SetVirtualDirName(GraphicSets::kInterfaceKind, "gfx_uif");
    FontManager::SetDefinitionFile(data + "/config/fonts.xml");
    EngineWindow shown;
    if (!shown.Open("Marrowdale interface demo", fullScreen, "ui demo"))
        return 1;
    const DisplayMode& mode = shown.Mode();
    plat::Window& window = shown.SystemWindow();
    Viewport::SetMainRect({0, 0, mode.width, mode.height});
    FontManager::Init(true);

    HandlerRegistry& registry = HandlerRegistry::Program();
    const HandlerEntry handlers[] = {{"Okay", &Okay},    {"Cancel", &Cancel},     {"Toggle", &Other},
                                     {"Choose", &Other}, {"TextClicked", &Other}, {"Renamed", &Other},
                                     {"Pick", &Other},   {"Chosen", &Other},      {"Volume", &Other},
                                     {"Picked", &Other}, {"PageA", &Other},       {"PageB", &Other}};
    // The table goes under the layout's own name and is registered before that layout is loaded.
    registry.RegisterTable("UIF_WidgetDemo", handlers);
    DialogManager& manager = DialogManager::Program();
    // The game tables give the interface sounds and the punctuation that
    // wrapped lines do not begin with.
    const bool tables = ReadGameTables(data);
    if (!tables)
        std::fprintf(stderr, "ui demo: the game tables cannot be read; no interface sounds\n");
    // Stays null when the tables are unreadable or hold no row 0; the manager then gets an empty
    // punctuation string.
    const GlobalConstantsRow* constants = tables ? GlobalConstantsTable::Find(0) : nullptr;
    // The second rectangle ends kUiBarHeight above the lower edge of the screen.
    manager.Init(constants ? constants->PunctuationString : std::string(), std::string(),
                 {0, 0, mode.width, mode.height}, {0, 0, mode.width, mode.height - kUiBarHeight});
    MouseInput& mouse = MouseInput::Program();
    if (!manager.LoadLayout("UIF_WidgetDemo")) {
        std::fprintf(stderr, "ui demo: the demonstration layout cannot be loaded\n");
        Engine::ReleaseEngine();
        return 1;
    }
    manager.OpenDialog("UIF_WidgetDemo");
    Fill(*manager.FindDialog("UIF_WidgetDemo"));

    // Without a sound device, or without the tables, the demo runs silent.
    std::unique_ptr<plat::Audio> audio = plat::CreateSdlMixerAudio();
    // A failure is only reported: the sound player below is set either way, so the dialogs need no
    // separate silent path.
    if (!SoundSystem::Startup(audio.get(), data))
        std::fprintf(stderr, "ui demo: no sound output\n");
    auto soundOutput = std::make_unique<SoundSystemUiOutput>();
    // Built on a reference to *soundOutput, and the manager in turn gets a pointer to this local;
    // both ties decide the order of the teardown.
    TableUiSounds sounds(*soundOutput);
    manager.SetSoundPlayer(&sounds);

    const UiRect screen{0, 0, mode.width, mode.height};
    // The interface reads one key a frame: keys typed faster wait their turn.
    std::deque<plat::InputEvent> keys;
    while (!quit && frames != 0) {
        plat::InputEvent e;
        // Takes every waiting event before the frame. Mouse and other events are recorded at once,
        // so they may overtake keys still in the queue.
        while (window.Poll(e)) {
            if (e.type == plat::InputEvent::Type::Quit)
                quit = true;
            else if (e.type == plat::InputEvent::Type::KeyDown || e.type == plat::InputEvent::Type::Text)
                keys.push_back(e);
            else
                RecordUiInput(e, manager, mouse, screen);
        }
        // An event that leaves KeyWord at 0 does not use up the frame, and the next one follows at
        // once. The first that sets it stops the loop, and the rest stay queued for later frames.
        while (!keys.empty() && manager.KeyWord() == 0) {
            const plat::InputEvent key = keys.front();
            keys.pop_front();
            RecordUiInput(key, manager, mouse, screen);
        }
        Engine::BeginFrame();
        // The snapshot comes after the events are recorded and before the dialogs are updated, so
        // this frame's update can act on them.
        manager.TakeInputSnapshot();
        manager.UpdateDialogs();
        manager.DrawDialogs();
        Engine::PresentFrame();
        // Mouse events and key input are dropped once the dialogs have had them, so that the next
        // frame does not take them a second time and the key queue can move on.
        mouse.ConsumeMouseEvents();
        manager.ClearUiKeyInput();
        // The loop also ends when the last dialog was closed in some way other than the Cancel
        // handler.
        if (manager.GetOpenDialogs().empty())
            quit = true;
        if (frames > 0)
            --frames;
        plat::Clock::Sleep(1);
    }
    // The dialogs go while the sound player is still set.
    manager.DestroyAllDialogs();
    // The manager lets go of `sounds` before the output that `sounds` refers to is freed.
    manager.SetSoundPlayer(nullptr);
    soundOutput.reset(); // the samples go before the sound system
    SoundSystem::Shutdown();
    // The sound system was started with a plain pointer to this device, so the device is freed
    // only after the shutdown.
    audio.reset();
    shown.Close();
    return 0;
}
