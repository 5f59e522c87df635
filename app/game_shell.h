// The game program as a player starts it: start-up (single instance, the
// player's folders, the start configuration, the game data, the window, the
// engine, sound and a background game), the one loop that runs a frame of
// the application stack after the window's events, input scripts that feed
// those events, and shutdown.
#pragma once

#include "app/command_line.h"
#include "app/input_script.h"
#include "app/main_window.h"
#include "app/start_config.h"
#include "app/window_cursor_host.h"
#include "app/xdg_folders.h"
#include "engine/display_mode.h"
#include "gameloop/game_log.h"
#include "ui/shell_screens.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Game;
class World;
class ShellGame;
class SoundSystemUiOutput;
class SystemFontRenderer;
class TableUiSounds;
namespace plat {
class Audio;
class InstanceLock;
class RenderDevice;
class SplashWindow;
class Window;
} // namespace plat

class GameShell {
public:
    // Starts the game the program was asked for in place of the background
    // game (a network game); false ends the program with 1.
    using GameStart = std::function<bool(Game&)>;

    explicit GameShell(ShellOptions options, XdgFolders folders = XdgFolders(), GameStart start = {});
    ~GameShell();
    GameShell(const GameShell&) = delete;
    GameShell& operator=(const GameShell&) = delete;

    // Runs the program to its end; the exit status.
    int Run();

    // AppScreen's start-up and shutdown.
    bool StartUp();
    void ShutDown();
    // The game screen's frame and its entry and exit.
    void RunFrame();
    void EnterGame();
    void LeaveGame();
    // The window is closed in a game: the in-game screens keep it as the
    // last game; false when it could not be kept and the player stays.
    bool KeepGameForExit();

    Game* GetGame();
    // The world of the game the window shows; null before there is one.
    World* ShownWorld();
    // The next frame draws the shown game's map whole.
    void RequestShownRedraw();
    const StartSettings& Settings() const { return settings_; }
    // Switches the picture to another size and depth: the engine, the
    // window, the view and the interface; false, nothing changed, when the
    // engine refuses the mode.
    bool SwitchDisplayMode(int32_t width, int32_t height, int32_t depth);
    const XdgFolders& Folders() const { return folders_; }
    // A frame of the wait before the game starts (see ShowProgramWaitFrame).
    bool WaitFrame(const std::string& text, int32_t percent);
    // A frame of the progress screen while a long operation (generation,
    // loading, saving) runs inside a frame: the input meanwhile is dropped
    // and the dialogs are drawn; after a script's "during" line its waits,
    // keys, screenshots and dumps go on meanwhile.
    void ProgressFrame(bool firstFrame);

    // The instance lock's file name under the runtime folder.
    static const char kInstanceLockName[];
    // The start picture in the installation folder and its window's size.
    static constexpr char kSplashFile[] = "start.bmp";
    static constexpr int32_t kSplashWidth = 380, kSplashHeight = 500;

private:
    friend bool ProgramChoosesDisplayMode();
    // The program was started for the developer ("-fe"): its menu is offered.
    bool ProgramIsDeveloperStart();
    friend bool ProgramIsDeveloperStart();
    friend std::vector<DisplayMode> ProgramIniDisplayModes();
    friend bool ProgramFullScreen();
    friend void SetProgramFullScreen(bool fullScreen);

    void Stop(int exitCode);
    bool CheckGameData();
    void SayDataFault(const std::string& fault) const;
    bool OpenDisplay();
    bool StartGameData();
    bool StartBackgroundGame();
    bool PlayScript();
    // The script's lines that give no input, played by a progress frame.
    void PlayScriptDuringProgress();
    bool RunScriptLine(const InputLine& line);
    bool Push(const plat::InputEvent& event);
    // Where a click presses the widget of a press line; false, and why, when
    // no click reaches it.
    bool FindPressPoint(const InputLine& line, plat::DevicePoint& at, std::string& why) const;
    bool WriteScreenshot(const std::string& path);
    bool WriteDump(const std::string& path);
    void ScriptFailure(const InputLine& line, const std::string& what, int exitCode);

    ShellOptions options_;
    XdgFolders folders_;
    GameStart start_;
    // The game runs on the real clock when a player plays it, also headless
    // for a network game (its pace is its host's real time). An input
    // script's run, windowed or headless, moves a fixed time per frame
    // instead, so that the same script gives the same pictures.
    bool realClock_ = false;
    // From the game screen's Enter to its Leave: a frame whose input left
    // the game screen runs no further.
    bool gameEntered_ = false;
    StartSettings settings_;
    DisplayModeRecord mode_;
    std::unique_ptr<plat::InstanceLock> lock_;
    std::unique_ptr<plat::Window> window_;
    // The start picture, shown from before the window opens until the
    // first game stands.
    std::unique_ptr<plat::SplashWindow> splash_;
    // The interface's mouse reaches the window through it while it is open.
    std::unique_ptr<WindowCursorHost> cursorHost_;
    std::unique_ptr<plat::RenderDevice> device_;
    std::unique_ptr<plat::Audio> audio_;
    std::unique_ptr<SoundSystemUiOutput> soundOutput_;
    std::unique_ptr<TableUiSounds> uiSounds_;
    std::unique_ptr<ShellGame> game_;
    // Present while "MD.ini" asks for texts in system fonts.
    std::unique_ptr<SystemFontRenderer> systemFonts_;
    GameLogSink previousLogSink_;
    bool logSinkSet_ = false;
    uint64_t logLines_ = 0;
    MainWindow mainWindow_;
    bool engineStarted_ = false;
    bool soundStarted_ = false;
    bool shutDown_ = false;
    bool stop_ = false;
    int exitCode_ = 0;
    uint64_t frame_ = 0;
    // The wait before the game starts: when its last frame was drawn, and
    // whether the player stopped it.
    uint32_t lastWaitFrame_ = 0;
    bool waitDrawn_ = false;
    bool waitStopped_ = false;
    // When the last progress frame was drawn, and when the first of the
    // running operation was (monotonic nanoseconds; 0: none runs).
    uint64_t lastProgressFrame_ = 0;
    uint64_t progressSince_ = 0;
    // A "during" line asked the script to go on in the next operation's
    // progress frames.
    bool scriptDuringOperation_ = false;

    // The input script and where it stands.
    std::vector<InputLine> script_;
    size_t next_ = 0;
    uint64_t waiting_ = 0;
    std::optional<plat::InputEvent> pendingRelease_;

    // The shell's screens, dialogs and mouse, bound on its thread while it
    // lives; declared last, so that they go before the game and the window.
    ShellScreens screens_;
    ShellScreensScope screensBound_{screens_};
};

// While the game's start waits (a network game's players, its world): the
// progress screen with the text and its bar at percent, drawn at most once
// a frame's time, and the window's events taken meanwhile. False once the
// player pressed Escape, closed the window or interrupted the program (it
// then ends, exit status 0); true without a running program.
bool ShowProgramWaitFrame(const std::string& text, int32_t percent);

// The running program's SwitchDisplayMode; false while no program runs.
bool SwitchProgramDisplayMode(int32_t width, int32_t height, int32_t depth);
// The developer start ("-fe") lets the player choose the display mode once
// the game runs; false without a running program.
bool ProgramChoosesDisplayMode();
// The program was started for the developer ("-fe"): its menu is offered.
bool ProgramIsDeveloperStart();
// The mode list of "MD.ini" (empty when it names none).
std::vector<DisplayMode> ProgramIniDisplayModes();
// Whether the window fills the screen; set takes effect at the next switch.
bool ProgramFullScreen();
void SetProgramFullScreen(bool fullScreen);

// The program started without a headless mode or a demo: runs the game
// with the command line's options and answers the exit status. With a
// start, the game it starts is played (the network game of "-host" or
// "-client"), headless on the real clock as well.
int RunGameProgram(ShellOptions options, GameShell::GameStart start = {});
