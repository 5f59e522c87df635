#include "app/game_shell.h"

#include "app/app_screens.h"
#include "app/background_game.h"
#include "app/crash_report.h"
#include "app/game_assembly.h"
#include "app/game_dump.h"
#include "app/game_status.h"
#include "app/in_game_hooks.h"
#include "app/progress_screen.h"
#include "app/save_files.h"
#include "app/shell_hooks.h"
#include "app/text_settings.h"
#include "data/file_locations.h"
#include "data/generated/economy_tables.h"
#include "data/text_tables.h"
#include "data/xlat_texts.h"
#include "economy/game_data_check.h"
#include "engine/demo_scene.h"
#include "engine/display_devices.h"
#include "engine/display_mode.h"
#include "engine/font_manager.h"
#include "engine/frame.h"
#include "engine/graphic_sets.h"
#include "engine/screen.h"
#include "engine/view_hooks.h"
#include "engine/viewport.h"
#include "files/debug_log.h"
#include "files/virtual_file_system.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "gameloop/session.h"
#include "platform/audio/sdl_mixer_audio.h"
#include "platform/clock.h"
#include "platform/crash_signals.h"
#include "platform/file.h"
#include "platform/instance_lock.h"
#include "platform/null_audio.h"
#include "platform/null_render_device.h"
#include "platform/video/png_encode.h"
#include "platform/video/splash_window.h"
#include "platform/video/window.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"
#include "ui/screen_stack.h"
#include "ui/ui_sounds.h"
#include "ui/widgets/status_bar.h"
#include "ui/widgets/text.h"
#include "view/map_view_frame.h"
#include "view/map_view_state.h"
#include "view/music_player.h"
#include "view/random_table.h"
#include "view/sound_events.h"
#include "view/sound_system.h"
#include "world/game_settings.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

// A fixed name, so that every start of the program finds the same lock.
const char GameShell::kInstanceLockName[] = "marrowdale-6F3A9C2E-41D7-4B85-9E0A-7C5D1B3F8A24.lock";

namespace {

// A frame of the headless game and of an input script's run, windowed too,
// moves the game time on by this much; a player's window runs on the real
// clock.
constexpr uint32_t kFixedFrameMs = 25;
// The interface text of the window's title.
constexpr int32_t kWindowTitleText = 1136;
// The window's frames are paced to about this length.
constexpr uint32_t kFrameMs = 16;

// The game's log lines shown on the terminal; the rest are counted.
constexpr uint64_t kShownLogLines = 100;

// A text for messages: control bytes shown as '?', cut to a line.
std::string Shown(const std::string& text) {
    std::string out = text.substr(0, 240);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return out;
}

} // namespace

// --- the application stack's screens ------------------------------------------

AppScreen::AppScreen(GameShell& shell) : shell_(shell) {
    name = "AppScreen";
}

bool AppScreen::Enter() {
    state = kRunning;
    // Entered again when the game screen closed (the control bar's exit):
    // the program has started already and ends now, as the exit asks.
    if (started_) {
        RequestProgramQuit();
        return true;
    }
    started_ = true;
    return shell_.StartUp();
}

bool AppScreen::Leave() {
    state = kLeft;
    shell_.ShutDown();
    return true;
}

GameScreen::GameScreen(GameShell& shell) : shell_(shell) {
    name = "GameScreen";
}

bool GameScreen::Enter() {
    state = kRunning;
    shell_.EnterGame();
    return true;
}

bool GameScreen::Leave() {
    state = kLeft;
    shell_.LeaveGame();
    return true;
}

bool GameScreen::Step() {
    shell_.RunFrame();
    return true;
}

// --- the shell ----------------------------------------------------------------

namespace {
// The shell whose game runs, for the options screen's mode switch.
GameShell* runningShell = nullptr;
} // namespace

GameShell::GameShell(ShellOptions options, XdgFolders folders, GameStart start)
    : options_(std::move(options)), folders_(std::move(folders)), start_(std::move(start)),
      realClock_(start_ != nullptr || (!options_.headless && options_.input.empty())) {}

GameShell::~GameShell() {
    ShutDown();
    if (runningShell == this)
        runningShell = nullptr;
}

bool ShowProgramWaitFrame(const std::string& text, int32_t percent) {
    return runningShell == nullptr || runningShell->WaitFrame(text, percent);
}

bool GameShell::WaitFrame(const std::string& text, int32_t percent) {
    if (waitStopped_)
        return false;
    if (!window_ || !engineStarted_)
        return true;
    const uint32_t now = plat::Clock::Millis();
    if (waitDrawn_ && now - lastWaitFrame_ < kFrameMs)
        return true;
    waitDrawn_ = true;
    lastWaitFrame_ = now;
    using Type = plat::InputEvent::Type;
    plat::InputEvent event;
    while (window_->Poll(event)) {
        if (event.type == Type::Quit || (event.type == Type::KeyUp && event.key == plat::vk::kEscape))
            waitStopped_ = true;
    }
    // An interrupt from the terminal ends the wait as the loop's frames do.
    if (plat::ShutdownRequested()) {
        std::fprintf(stderr, "marrowdale: stopped by a signal; shutting down\n");
        waitStopped_ = true;
    }
    if (waitStopped_) {
        RequestProgramQuit();
        CloseProgressScreen();
        return false;
    }
    DialogManager& manager = DialogManager::Program();
    if (!manager.FindDialog("ProcessDlg"))
        OpenProgressScreen(text);
    if (Dialog* screen = manager.FindDialog("ProcessDlg")) {
        if (StatusBar* bar = screen->GetControlAs<StatusBar>(2))
            bar->SetPercent(percent);
        if (Text* shown = screen->GetControlAs<Text>(1))
            shown->SetText(text);
    }
    Engine::BeginFrame();
    manager.UpdateDialogs();
    manager.DrawDialogs();
    Engine::PresentFrame();
    return true;
}

void GameShell::ProgressFrame(bool firstFrame) {
    if (!window_ || !engineStarted_)
        return;
    // Drawn at most once a frame's time: the operation reports far more
    // often than a screen can show.
    const uint64_t now = plat::Clock::Timestamp();
    if (progressSince_ == 0)
        progressSince_ = now;
    if (!firstFrame && now - lastProgressFrame_ < uint64_t(kFrameMs) * 1000000u)
        return;
    lastProgressFrame_ = now;
    MusicPlayer(ShownWorld());
    // Keys, mouse and wheel given meanwhile are lost; the rest (closing
    // the window, the focus) waits for the loop.
    using Type = plat::InputEvent::Type;
    std::vector<plat::InputEvent> kept;
    plat::InputEvent event;
    while (window_->Poll(event))
        if (event.type == Type::Quit || event.type == Type::Focus)
            kept.push_back(event);
    for (const plat::InputEvent& e : kept)
        window_->PushInput(e);
    DialogManager& manager = DialogManager::Program();
    Engine::BeginFrame();
    if (firstFrame)
        RequestShownRedraw();
    // The dialogs are drawn as they stand, not updated: the operation may
    // have the world half replaced, which their updates would read.
    manager.DrawDialogs();
    // A lost display is left to the loop's next frame.
    if (Engine::CheckModeChange() != 0)
        return;
    if (!Engine::PresentFrame())
        RequestShownRedraw();
    // After a "during" line the script goes on in the operation's frames
    // (pictures of a long generation); else it waits for the operation's end.
    if (scriptDuringOperation_)
        PlayScriptDuringProgress();
}

bool SwitchProgramDisplayMode(int32_t width, int32_t height, int32_t depth) {
    return runningShell != nullptr && runningShell->SwitchDisplayMode(width, height, depth);
}

bool ProgramChoosesDisplayMode() {
    return runningShell != nullptr && !runningShell->options_.words.startImmediately &&
           !runningShell->options_.words.network;
}

bool ProgramIsDeveloperStart() {
    return runningShell != nullptr && !runningShell->options_.words.startImmediately;
}

std::vector<DisplayMode> ProgramIniDisplayModes() {
    std::vector<DisplayMode> modes;
    if (runningShell)
        for (const DisplayModeRecord& m : runningShell->settings_.modes)
            modes.push_back({m.width, m.height, m.depth, m.refresh, 0});
    return modes;
}

bool ProgramFullScreen() {
    return runningShell != nullptr && runningShell->options_.words.fullScreen &&
           !runningShell->options_.windowed;
}

void SetProgramFullScreen(bool fullScreen) {
    if (runningShell) {
        runningShell->options_.words.fullScreen = fullScreen;
        runningShell->options_.windowed = !fullScreen;
    }
}

bool GameShell::SwitchDisplayMode(int32_t width, int32_t height, int32_t depth) {
    if (!engineStarted_ || !window_ || width <= 0 || height <= kUiBarHeight)
        return false;
    if (!Engine::SetDisplayMode(DisplayMode{width, height, depth, 60, 0}))
        return false;
    if (!options_.headless)
        window_->SetMode(width, height, options_.words.fullScreen && !options_.windowed);
    window_->SetLogicalSize(width, height);
    // The sprites were made for the old depth.
    if (depth != mode_.depth)
        GraphicSets::FlushSpriteCache();
    mode_.width = width;
    mode_.height = height;
    mode_.depth = depth;
    // The view keeps its origin: the picture grows or shrinks at its right
    // and bottom, and the map stays where the player had it.
    const EngineRect screen{0, 0, width, height};
    Viewport::SetMainRect(screen);
    DialogManager& manager = DialogManager::Program();
    manager.SetUiScreenRect({0, 0, width, height});
    manager.SetUiWorkRect({0, 0, width, height - kUiBarHeight});
    RequestShownRedraw();
    return true;
}

Game* GameShell::GetGame() {
    return game_ ? &game_->Get() : nullptr;
}

World* GameShell::ShownWorld() {
    Game* game = GetGame();
    return game ? &game->GetWorld() : nullptr;
}

void GameShell::RequestShownRedraw() {
    if (World* world = ShownWorld())
        RequestFullRedraw(*world);
}

void GameShell::Stop(int exitCode) {
    if (!stop_)
        exitCode_ = exitCode;
    stop_ = true;
}

int GameShell::Run() {
    if (!options_.input.empty()) {
        std::string text, error;
        if (!plat::ReadWholeFile(options_.input, text, kMaxInputScriptSize, &error) ||
            !ParseInputScript(text, script_, error)) {
            std::fprintf(stderr, "marrowdale: %s: %s\n", Shown(options_.input).c_str(), error.c_str());
            return 2;
        }
    }
    if (ProgramShellHooks().installScreens)
        ProgramShellHooks().installScreens();
    ScreenStack& app = ScreenStack::Application();
    ClearProgramQuit();
    runningShell = this;
    app.PushScreen(std::make_unique<AppScreen>(*this));
    // The first update enters AppScreen: the start-up; the second the game
    // screen, so that every frame of the loop draws.
    app.UpdateScreens();
    if (!stop_ && app.Size() > 1)
        app.UpdateScreens();
    uint32_t frameStart = plat::Clock::Millis();
    while (!stop_) {
        if (plat::ShutdownRequested()) {
            std::fprintf(stderr, "marrowdale: stopped by a signal; shutting down\n");
            break;
        }
        // An operation's progress frames ended with the last frame; a
        // "during" line held for it alone.
        if (progressSince_ != 0)
            scriptDuringOperation_ = false;
        progressSince_ = 0;
        if (!PlayScript())
            break;
        plat::InputEvent event;
        while (window_ && window_->Poll(event))
            mainWindow_.Handle(event);
        if (mainWindow_.CloseRequested()) {
            if (KeepGameForExit())
                break;
            mainWindow_.KeepOpen();
        }
        // While the window has no focus the screens stand still.
        if (!mainWindow_.FrameStopped()) {
            mainWindow_.BeginFrame();
            app.UpdateScreens();
            mainWindow_.EndFrame();
        }
        if (ProgramQuitRequested())
            break;
        ++frame_;
        if (options_.frames && frame_ >= *options_.frames)
            break;
        // A headless run ends with its script.
        if (options_.headless && !options_.input.empty() && next_ >= script_.size() && waiting_ == 0 &&
            !pendingRelease_)
            break;
        if (realClock_) {
            // A network game's traffic moves on while the frame waits: the
            // host serves a piece of the world a request, not a frame.
            Game* game = GetGame();
            while (plat::Clock::Millis() - frameStart < kFrameMs) {
                if (game != nullptr)
                    game->Session().Carrier().Service();
                plat::Clock::Sleep(1);
            }
            frameStart = plat::Clock::Millis();
        }
    }
    // The game screen is left first, then AppScreen's Leave shuts down.
    if (app.Top() != nullptr && app.Size() > 1)
        app.CloseTopScreen();
    ShutDown();
    app.Clear();
    return exitCode_;
}

bool GameShell::CheckGameData() {
    const std::string& data = options_.data;
    std::string text;
    std::vector<StartDisplayDevice> devices;
    for (const DisplayDevice& d : Engine::EnumerateDisplayDevices())
        devices.push_back({d.description, d.guid});
    if (plat::ReadWholeFile(data + "/MD.ini", text, 1 << 20))
        settings_ = ReadIniConfig(text, devices);
    // The texts in the language MD.ini names.
    SetGameLanguageLetter(settings_.languageLetter);
    // The reason is said once, below.
    std::string fault;
    if (const GameDataResult loaded = LoadGameTexts(data, false); !loaded) {
        fault = !loaded.Reason().empty() ? loaded.Reason() : data + ": the game data cannot be read";
    } else {
        CheckGameDataFiles(data, fault);
    }
    if (fault.empty())
        return true;
    SayDataFault(fault);
    return false;
}

void GameShell::SayDataFault(const std::string& fault) const {
    const std::string shown = Shown(fault);
    std::fprintf(stderr, "marrowdale: %s\n", shown.c_str());
    if (!options_.headless)
        plat::ShowErrorBox("Marrowdale", "The game cannot start: its data is damaged.\n\n" + shown);
}

bool GameShell::StartUp() {
    // Damaged game data ends the start before anything is written: no
    // folder, no lock, no log, no settings.
    if (!CheckGameData()) {
        Stop(1);
        return false;
    }
    // Single instance: a second start says so and ends, the first runs on.
    for (const std::string& folder : {folders_.RuntimeDir(), folders_.StateFolder()}) {
        std::string error;
        if (!MakeFolders(folder, &error)) {
            std::fprintf(stderr, "marrowdale: %s\n", error.c_str());
            Stop(1);
            return false;
        }
    }
    lock_ = std::make_unique<plat::InstanceLock>();
    switch (lock_->Acquire(folders_.RuntimeDir() + "/" + kInstanceLockName)) {
    case plat::InstanceLock::Result::Acquired:
        break;
    case plat::InstanceLock::Result::HeldElsewhere:
        std::fprintf(stderr, "marrowdale: the game is already running\n");
        lock_.reset();
        Stop(1);
        return false;
    case plat::InstanceLock::Result::Failed:
        std::fprintf(stderr, "marrowdale: the single-instance lock cannot be taken: %s\n",
                     lock_->Error().c_str());
        Stop(1);
        return false;
    }
    // The crash report names the version MD.ini gave.
    InstallGameCrashReport(folders_.StateFolder(), settings_.version);
    // So do the saves the game writes.
    SetSaveHeaderText(settings_.saveHeader);
    // The developer log with the command line's categories, in the state
    // folder; the game's log lines go to the terminal.
    DebugLog& log = GetDebugLog();
    if (log.SetPath(folders_.StateFolder() + "/MD.log")) {
        log.SetCategoryMask(uint32_t(options_.words.debugMask));
        if (!log.SetFlags(DebugLog::kFlagOpen, true))
            std::fprintf(stderr, "marrowdale: the log %s cannot be written\n", Shown(log.Path()).c_str());
    }
    previousLogSink_ = SetGameLogSink([this](const std::string& line) {
        if (++logLines_ <= kShownLogLines)
            std::fprintf(stderr, "%s\n", Shown(line).c_str());
    });
    logSinkSet_ = true;

    // The start configuration and the game data were read by the check.
    const std::string& data = options_.data;
    std::string text;
    if (plat::ReadWholeFile(data + "/start.ini", text, 1 << 20))
        ReadStartIni(text);
    for (const std::string& folder : {folders_.ConfigFolder(), folders_.SaveFolder()}) {
        std::string error;
        if (!MakeFolders(folder, &error))
            std::fprintf(stderr, "marrowdale: %s\n", error.c_str());
    }
    InstallPath() = data;
    // The program's settings keep the mode the player chose in the options.
    const bool programSettings = bool(ProgramShellHooks().readSettings);
    std::optional<DisplayModeRecord> saved;
    if (programSettings)
        if (const std::optional<DisplaySettings> d = PeekSavedDisplay(data))
            saved = DisplayModeRecord{d->ScreenWidth, d->ScreenHeight, d->ColorDepth, d->Refreshrate, 1};
    std::vector<DisplayModeRecord> offered;
    for (const DisplayDevice& device : Engine::GetDisplayDevices())
        if (device.guid == settings_.deviceGuid)
            for (const DisplayMode& m : device.modes)
                offered.push_back({m.width, m.height, m.bitsPerPixel, m.refreshRate, 1});
    if (options_.mode && !OffersDisplayMode(offered, *options_.mode)) {
        std::fprintf(stderr, "marrowdale: the display has no mode %dx%dx%d; it offers %s\n",
                     options_.mode->width, options_.mode->height, options_.mode->depth,
                     DescribeDisplayModes(offered).c_str());
        Stop(2);
        return false;
    }
    mode_ = ChooseDisplayMode(options_, settings_, saved, offered);
    // The normal start (not the developer's -fe) shows the start picture
    // while the window and the game data come up; no wait is added for it.
    if (!options_.headless && options_.words.fullScreen) {
        splash_ = std::make_unique<plat::SplashWindow>();
        if (splash_->Open(data + "/" + kSplashFile, kSplashWidth, kSplashHeight))
            GameLog("the start picture %s is shown", kSplashFile);
        else
            splash_.reset();
    }
    if (!OpenDisplay()) {
        Stop(1);
        return false;
    }
    if (splash_)
        splash_->Raise();
    // No frames: the window was the end (the start's reference measure).
    if (options_.frames == 0u) {
        Stop(0);
        return false;
    }
    if (!StartGameData()) {
        Stop(1);
        return false;
    }
    if (programSettings) {
        ProgramShellHooks().readSettings();
        // The settings name the mode in use (not one given for this run
        // alone), so that the next start opens it again.
        DisplaySettings& display = GetUserSettings().display;
        if (!options_.mode && (display.ScreenWidth != mode_.width || display.ScreenHeight != mode_.height ||
                               display.ColorDepth != mode_.depth)) {
            display.ScreenWidth = mode_.width;
            display.ScreenHeight = mode_.height;
            display.ColorDepth = mode_.depth;
            display.Refreshrate = mode_.refresh;
        }
    }
    if (!StartBackgroundGame()) {
        // The player who stopped the wait for a network game ends it.
        Stop(waitStopped_ ? 0 : 1);
        return false;
    }
    mainWindow_.SetGame(GetGame());
    ScreenStack::Application().PushScreen(std::make_unique<GameScreen>(*this));
    splash_.reset();
    return true;
}

bool GameShell::OpenDisplay() {
    std::string error;
    window_ = std::make_unique<plat::Window>();
    // The title is the game's own text; the program's name without it.
    std::string title = TextTables::GetIT1(kWindowTitleText);
    if (title.empty() || title == kMissingInterfaceText)
        title = "Marrowdale";
    if (options_.headless) {
        window_->OpenHeadless(mode_.width, mode_.height);
        device_ = std::make_unique<plat::NullRenderDevice>();
    } else {
        const bool fullScreen = options_.words.fullScreen && !options_.windowed;
        if (!window_->Open(title, mode_.width, mode_.height, fullScreen, false)) {
            std::fprintf(stderr, "marrowdale: %s\n", window_->Error().c_str());
            return false;
        }
        device_ = plat::MakeGlRenderDevice(*window_, &error);
        if (!device_) {
            std::fprintf(stderr, "marrowdale: %s\n", error.c_str());
            return false;
        }
    }
    window_->SetLogicalSize(mode_.width, mode_.height);
    cursorHost_ = std::make_unique<WindowCursorHost>(*window_);
    MouseInput::Program().SetCursorHost(cursorHost_.get());
    mainWindow_.SyncCursor();
    return true;
}

bool GameShell::StartGameData() {
    const std::string& data = options_.data;
    std::string error;
    if (!Engine::DemoScene::MountInstallation(data, error) || !VfsAddVirtualDir("uif", "uif")) {
        std::fprintf(stderr, "marrowdale: %s\n",
                     error.empty() ? "the interface layouts cannot be found" : error.c_str());
        return false;
    }
    TexturesTable::SetVirtualDirName(GraphicSets::kInterfaceKind, "gfx_uif");
    FontManager::SetDefinitionFile(data + "/config/fonts.xml");
    // The platform's modes are listed at 60 Hz; the window shows the picture
    // scaled, full screen or not, so the engine always draws windowed.
    const DisplayMode mode{mode_.width, mode_.height, mode_.depth, 60, 0};
    if (!Engine::EngineInit(device_.get(), settings_.deviceGuid, mode)) {
        std::fprintf(stderr, "marrowdale: the engine did not start\n");
        return false;
    }
    engineStarted_ = true;
    SetProgressFrameDrawer([this](bool firstFrame) { ProgressFrame(firstFrame); });
    // A device that keeps no margins around the screen draws the strips of
    // every scroll.
    Engine::SetPictureMargin(kMapPictureMargin);
    // The engine's statistics line is for its developers: the game starts
    // without it.
    *Engine::StatsOverlayFlag() = 0;
    // The pictures' own chance (the ground's variations, smoke) starts the
    // same in each run on the frame clock.
    if (!realClock_)
        SeedRandomTableWith(0);
    InitMapViewTables();
    ApplyTextSettings(settings_, data, systemFonts_);
    FontManager::Init(true);
    const EngineRect screen{0, 0, mode_.width, mode_.height};
    Viewport::SetMainRect(screen);
    DialogManager& manager = DialogManager::Program();
    const GlobalConstantsRow* constants = GlobalConstantsTable::Find(0);
    manager.Init(constants ? constants->PunctuationString : std::string(), std::string(),
                 {0, 0, mode_.width, mode_.height}, {0, 0, mode_.width, mode_.height - kUiBarHeight});

    // Sound: without an output the game runs silent.
    if (options_.headless)
        audio_ = std::make_unique<plat::NullAudio>();
    else
        audio_ = plat::CreateSdlMixerAudio();
    soundStarted_ = true;
    if (!SoundSystem::Startup(audio_.get(), data))
        std::fprintf(stderr, "marrowdale: no sound output; the game runs silent\n");
    soundOutput_ = std::make_unique<SoundSystemUiOutput>();
    uiSounds_ = std::make_unique<TableUiSounds>(*soundOutput_);
    manager.SetSoundPlayer(uiSounds_.get());
    return true;
}

bool GameShell::StartBackgroundGame() {
    // The headless game's and a script's time moves only with their frames.
    if (!realClock_)
        plat::Clock::UseFake(0);
    game_ = std::make_unique<ShellGame>();
    Game& game = game_->Get();
    // The yearly autosave, once the player turns it on, goes to the
    // player's save folder under the name the load lists know it by.
    ConfigureAutosave(game);
    if (start_) {
        // The start says its own failures, damaged game data among them.
        if (!start_(game))
            return false;
    } else {
        const uint32_t seed = uint32_t(plat::Clock::SeedTime() % 12345);
        // The station layouts or town rules the game read are damaged (read
        // through the installation's file system, or changed since the
        // check).
        if (const LoadResult started = StartGame(game, seed); !started) {
            SayDataFault(started.Reason());
            return false;
        }
        // The front end runs over a saved game of the "config" folder chosen
        // at random; without one, or when it does not load, the empty game
        // stays.
        if (!LoadBackgroundGame(game, options_.data, plat::Clock::SeedTime()))
            StartGame(game, seed);
    }
    // Each game start shows the cursor the main window's switch chooses.
    mainWindow_.SyncCursor();

    WorldScope scope(game.GetWorld());
    ViewHooks hooks;
    hooks.mapWidth = [world = &game.GetWorld()] { return int32_t(world->Map().GetWidth()); };
    hooks.mapHeight = [world = &game.GetWorld()] { return int32_t(world->Map().GetHeight()); };
    hooks.requestFullRedraw = [this] {
        if (World* world = ShownWorld())
            RequestMovedViewRedraw(*world);
    };
    hooks.requestScroll = [this](int32_t dx, int32_t dy) {
        if (World* world = ShownWorld())
            RequestScroll(*world, dx, dy);
    };
    hooks.mousePosition = [this](int32_t& x, int32_t& y) {
        const plat::DevicePoint p = mainWindow_.Mouse();
        x = p.x, y = p.y;
    };
    hooks.cursorPosition = hooks.mousePosition;
    hooks.isRightButtonDown = [this] { return mainWindow_.RightDown(); };
    hooks.isRightButtonReleased = [this] { return mainWindow_.RightReleased(); };
    hooks.isMouseOverDialog = [] { return DialogManager::Program().IsMouseOverDialog(); };
    hooks.hasTopScreen = [] { return ScreenStack::InGame().Top() != nullptr; };
    hooks.isFrontEndScreenOnTop = [] { return IsFrontEndScreenOnTop(); };
    // The border scroll shows its direction in the pointer.
    hooks.setMouseCursorShape = [](int32_t shape) { MouseInput::Program().SetCursorShape(shape); };
    SetViewHooks(hooks);
    const EngineRect rect{0, 0, mode_.width, mode_.height};
    Viewport::SetActive(0, true, &rect);
    Viewport::Select(0);
    const MapGrid& map = game.GetWorld().Map();
    Viewport::CenterOn(int32_t(map.GetWidth() / 2), int32_t(map.GetHeight() / 2));
    GraphicSets::ApplyZoom();
    RequestShownRedraw();
    return true;
}

void GameShell::EnterGame() {
    gameEntered_ = true;
    if (Game* game = GetGame(); game != nullptr && ProgramInGameHooks().enter)
        ProgramInGameHooks().enter(*game);
}

bool GameShell::KeepGameForExit() {
    Game* game = GetGame();
    if (game == nullptr || !ProgramInGameHooks().keepForExit)
        return true;
    WorldScope scope(game->GetWorld());
    return ProgramInGameHooks().keepForExit(*game);
}

void GameShell::LeaveGame() {
    gameEntered_ = false;
    if (Game* game = GetGame(); game != nullptr && ProgramInGameHooks().leave)
        ProgramInGameHooks().leave(*game);
}

void GameShell::RunFrame() {
    Game* game = GetGame();
    if (game == nullptr)
        return;
    WorldScope scope(game->GetWorld());
    DialogManager& manager = DialogManager::Program();
    Engine::BeginFrame();
    // The input snapshot, then the open dialogs.
    manager.TakeInputSnapshot();
    manager.UpdateDialogs();
    // A dialog's handler left the game screen (the control bar's exit): the
    // frame ends here.
    if (!gameEntered_)
        return;
    // Music and the map's sounds.
    MusicPlayer(ShownWorld());
    UpdateSoundView();
    RefreshSoundPositions();
    // The map frame, unless the display was lost: then the world goes on
    // and the next frame draws the whole map.
    ScrollViewByMouse();
    const bool displayLost = Engine::CheckModeChange() != 0;
    if (displayLost)
        RequestShownRedraw();
    else
        RenderMapFrame(game->GetWorld());
    // The world update.
    if (!realClock_)
        game->AdvanceFrame(kFixedFrameMs);
    game->Step();
    // The in-game screens: their stack, the minimap and the control bar.
    if (ProgramInGameHooks().step)
        ProgramInGameHooks().step(*game);
    // The frame is shown, on a display that is still there.
    if (displayLost || Engine::CheckModeChange() != 0)
        return;
    manager.DrawDialogs();
    if (!Engine::PresentFrame())
        RequestShownRedraw();
}

void GameShell::ShutDown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    if (engineStarted_ && ProgramShellHooks().writeSettings)
        ProgramShellHooks().writeSettings();
    ScreenStack::InGame().Clear();
    DialogManager& manager = DialogManager::Program();
    manager.DestroyAllDialogs();
    manager.SetSoundPlayer(nullptr);
    uiSounds_.reset();
    soundOutput_.reset(); // the samples go before the sound system
    mainWindow_.SetGame(nullptr);
    game_.reset();
    if (soundStarted_) {
        ResetSoundEvents();
        StopMusic();
        SoundSystem::Shutdown();
    }
    audio_.reset();
    systemFonts_.reset();
    SetProgressFrameDrawer(nullptr);
    if (engineStarted_) {
        GraphicSets::ReleaseAll();
        Engine::ReleaseEngine();
    }
    device_.reset();
    if (cursorHost_) {
        MouseInput::Program().SetCursorHost(nullptr);
        cursorHost_.reset();
    }
    if (window_)
        window_->Close();
    window_.reset();
    if (logSinkSet_) {
        SetGameLogSink(previousLogSink_);
        logSinkSet_ = false;
        if (logLines_ > kShownLogLines)
            std::fprintf(stderr, "marrowdale: %llu more log lines not shown\n",
                         static_cast<unsigned long long>(logLines_ - kShownLogLines));
    }
    GetDebugLog().SetFlags(0, false);
    lock_.reset();
}

// --- input scripts --------------------------------------------------------------

bool GameShell::Push(const plat::InputEvent& event) {
    return window_ && window_->PushInput(event);
}

void GameShell::ScriptFailure(const InputLine& line, const std::string& what, int exitCode) {
    std::fprintf(stderr, "marrowdale: %s:%d: %s\n", Shown(options_.input).c_str(), line.line, what.c_str());
    Stop(exitCode);
}

bool GameShell::PlayScript() {
    if (pendingRelease_) {
        Push(*pendingRelease_);
        pendingRelease_.reset();
        return true;
    }
    if (waiting_ > 0) {
        --waiting_;
        return true;
    }
    if (next_ >= script_.size())
        return true;
    return RunScriptLine(script_[next_++]);
}

void GameShell::PlayScriptDuringProgress() {
    // Keys are given as a player gives them, and lost with the rest of the
    // input; clicks and the quit wait for the operation's end, since they
    // aim at the screens that follow it.
    if (pendingRelease_) {
        if (pendingRelease_->type != plat::InputEvent::Type::KeyUp)
            return;
        Push(*pendingRelease_);
        pendingRelease_.reset();
        return;
    }
    if (waiting_ > 0) {
        --waiting_;
        return;
    }
    if (next_ >= script_.size())
        return;
    using Kind = InputLine::Kind;
    const Kind kind = script_[next_].kind;
    if (kind == Kind::Wait || kind == Kind::Screenshot || kind == Kind::Dump || kind == Kind::Key)
        RunScriptLine(script_[next_++]);
}

bool GameShell::RunScriptLine(const InputLine& line) {
    using Type = plat::InputEvent::Type;
    plat::InputEvent e;
    const auto at = [&](Type type, int32_t x, int32_t y, int32_t button) {
        plat::InputEvent made;
        made.type = type;
        made.x = x;
        made.y = y;
        made.button = button;
        made.clicks = 1;
        made.modifiers = line.held;
        return made;
    };
    const auto click = [&](int32_t x, int32_t y, int32_t button) {
        Push(at(Type::MouseMove, x, y, 0));
        Push(at(Type::MouseDown, x, y, button));
        pendingRelease_ = at(Type::MouseUp, x, y, button);
    };
    const plat::DevicePoint mouse = mainWindow_.Mouse();
    switch (line.kind) {
    case InputLine::Kind::Wait:
        waiting_ = line.a > 0 ? uint64_t(line.a - 1) : 0;
        break;
    case InputLine::Kind::Mouse:
        Push(at(Type::MouseMove, line.a, line.b, 0));
        break;
    case InputLine::Kind::Down:
    case InputLine::Kind::Up:
        Push(at(line.kind == InputLine::Kind::Down ? Type::MouseDown : Type::MouseUp, mouse.x, mouse.y,
                line.a));
        break;
    case InputLine::Kind::Click:
        click(line.a, line.b, line.c);
        break;
    case InputLine::Kind::Wheel:
        e.type = Type::Wheel;
        e.wheel = line.a;
        e.modifiers = line.held;
        e.x = mouse.x;
        e.y = mouse.y;
        Push(e);
        break;
    case InputLine::Kind::Key:
        e.type = Type::KeyDown;
        e.modifiers = line.held;
        e.key = line.a;
        Push(e);
        e.type = Type::KeyUp;
        pendingRelease_ = e;
        break;
    case InputLine::Kind::Hold:
    case InputLine::Kind::Release:
        e.type = line.kind == InputLine::Kind::Hold ? Type::KeyDown : Type::KeyUp;
        e.key = line.a;
        Push(e);
        break;
    case InputLine::Kind::Text:
        for (uint32_t c : plat::DecodeUtf8(line.text)) {
            e.type = Type::Text;
            e.text = c;
            Push(e);
        }
        break;
    case InputLine::Kind::Press: {
        plat::DevicePoint point;
        std::string why;
        if (!FindPressPoint(line, point, why)) {
            ScriptFailure(line,
                          "press " + Shown(line.text) + (line.byNumber ? " " + std::to_string(line.a) : "") +
                              ": " + why,
                          3);
            return false;
        }
        click(point.x, point.y, 1);
        break;
    }
    case InputLine::Kind::Tile: {
        Game* game = GetGame();
        if (game == nullptr || uint32_t(line.a) >= game->MapWidth() ||
            uint32_t(line.b) >= game->MapHeight()) {
            ScriptFailure(
                line, "tile " + std::to_string(line.a) + " " + std::to_string(line.b) + ": not on the map",
                3);
            return false;
        }
        WorldScope scope(game->GetWorld());
        Viewport::Select(0);
        Viewport::CenterOn(line.a, line.b);
        RequestShownRedraw();
        const EngineRect bounds = Viewport::TileBounds(line.a, line.b);
        const int32_t x = (bounds.left + bounds.right) / 2, y = (bounds.top + bounds.bottom) / 2;
        if (x < 0 || y < 0 || x >= mode_.width || y >= mode_.height) {
            ScriptFailure(
                line, "tile " + std::to_string(line.a) + " " + std::to_string(line.b) + ": not in the view",
                3);
            return false;
        }
        // With a button the tile is clicked as well.
        if (line.c != 0)
            click(x, y, line.c);
        else
            Push(at(Type::MouseMove, x, y, 0));
        break;
    }
    case InputLine::Kind::News:
        if (Game* game = GetGame()) {
            WorldScope scope(game->GetWorld());
            game->Hooks().AddNewsAt(uint32_t(line.a), line.b, line.c, line.d);
        }
        break;
    case InputLine::Kind::Screenshot:
        if (!WriteScreenshot(line.text)) {
            Stop(1);
            return false;
        }
        break;
    case InputLine::Kind::Dump:
        if (!WriteDump(line.text)) {
            ScriptFailure(line, "dump " + Shown(line.text) + ": the file cannot be written", 1);
            return false;
        }
        break;
    case InputLine::Kind::Quit:
        e.type = Type::Quit;
        Push(e);
        break;
    case InputLine::Kind::During:
        scriptDuringOperation_ = true;
        break;
    }
    return true;
}

namespace {

// The dialog above the one at `at` in the list (oldest first) that a click
// at the point reaches instead, as the dialog manager raises the topmost
// dialog under the cursor; null when the click reaches the dialog at `at`.
const Dialog* DialogAbove(const std::vector<Dialog*>& dialogs, size_t at, UiPoint point) {
    for (size_t i = dialogs.size(); i-- > at + 1;) {
        Dialog* dialog = dialogs[i];
        if (!dialog->IsVisible() || dialog->IsClosing())
            continue;
        for (int32_t n = 0; n < dialog->GetControlCount(); ++n)
            if (UifControl* control = dialog->GetControl(n); control && control->HitTestQuiet(point))
                return dialog;
    }
    return nullptr;
}

} // namespace

bool GameShell::FindPressPoint(const InputLine& line, plat::DevicePoint& point, std::string& why) const {
    const std::vector<Dialog*> dialogs = DialogManager::Program().GetOpenDialogs();
    const Dialog* modal = DialogManager::Program().GetModalDialog();
    const auto usable = [](const UifControl* c) {
        return c != nullptr && c->IsVisible() && !c->IsDisabled();
    };
    // A point of the widget that the click reaches: its centre, else any
    // of a grid over it that no dialog above covers. A widget that only a
    // click on another dialog would hit is not pressed: the line fails.
    const auto reach = [&](size_t at, const UifControl* control) {
        const Dialog* dialog = dialogs[at];
        if (modal && modal != dialog) {
            why = "the modal dialog " + modal->GetName() + " takes every click";
            return false;
        }
        const UiRect& r = control->GetLayoutRecord().Rect;
        const Dialog* cover = DialogAbove(dialogs, at, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        if (!cover) {
            point = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            return true;
        }
        constexpr int32_t kGrid = 5;
        for (int32_t gy = 0; gy < kGrid; ++gy) {
            for (int32_t gx = 0; gx < kGrid; ++gx) {
                const UiPoint p{r.left + (2 * gx + 1) * (r.right - r.left) / (2 * kGrid),
                                r.top + (2 * gy + 1) * (r.bottom - r.top) / (2 * kGrid)};
                if (!DialogAbove(dialogs, at, p)) {
                    point = {p.x, p.y};
                    return true;
                }
            }
        }
        why = "the widget lies under " + cover->GetName() + ", which takes the click";
        return false;
    };
    why = std::string("no shown, enabled widget ") +
          (line.byNumber ? "of that number in an open dialog" : "is bound to that handler");
    // The topmost dialog first: that is the one a player's click reaches.
    for (size_t at = dialogs.size(); at-- > 0;) {
        const Dialog* dialog = dialogs[at];
        if (!dialog->IsVisible())
            continue;
        if (line.byNumber) {
            if (dialog->GetName() == line.text && usable(dialog->GetControl(line.a)))
                return reach(at, dialog->GetControl(line.a));
            continue;
        }
        const size_t split = line.text.find("::");
        const std::string owner = line.text.substr(0, split), handler = line.text.substr(split + 2);
        for (int32_t i = 0; i < dialog->GetControlCount(); ++i) {
            const UifControl* control = dialog->GetControl(i);
            if (usable(control) && control->GetLayoutRecord().Handler == handler &&
                (control->GetClassName() == owner || dialog->GetName() == owner))
                return reach(at, control);
        }
    }
    return false;
}

bool GameShell::WriteScreenshot(const std::string& path) {
    if (!device_ || std::string_view(device_->Name()) == "Null") {
        std::fprintf(stderr,
                     "marrowdale: screenshot %s: the headless game draws no pictures; "
                     "run it under a display (xvfb-run) for screenshots\n",
                     Shown(path).c_str());
        return true;
    }
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> png;
    if (!device_->ReadPixels(plat::RenderTarget::BackBuffer, {0, 0, mode_.width, mode_.height}, pixels) ||
        !plat::EncodePngImage(pixels, mode_.width, mode_.height, png)) {
        std::fprintf(stderr, "marrowdale: screenshot %s: the picture cannot be read\n", Shown(path).c_str());
        return false;
    }
    plat::AtomicFileWriter out(path);
    if (!out.Open() || !out.Write(png.data(), png.size()) || !out.Commit()) {
        std::fprintf(stderr, "marrowdale: screenshot %s: %s\n", Shown(path).c_str(), out.Error().c_str());
        return false;
    }
    return true;
}

bool GameShell::WriteDump(const std::string& path) {
    const std::string text = DumpGameState(GetGame(), folders_.SaveFolder());
    plat::AtomicFileWriter out(path);
    return out.Open() && out.Write(text) && out.Commit();
}

int RunGameProgram(ShellOptions options, GameShell::GameStart start) {
    if (options.words.network && !start) {
        std::fprintf(stderr, "marrowdale: network games are not available in this build\n");
        return 1;
    }
    GameShell shell(std::move(options), XdgFolders(), std::move(start));
    return shell.Run();
}
