// What the shell asks of the screens built over it (the message box, the
// news list, the main menu, the settings file): they install these, so that
// the shell runs, and its dump reports, before and without them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class Game;

struct ShellHooks {
    // Installs the screens into the shell's own set, once the shell has
    // bound it and before its first frame.
    std::function<void()> installScreens;
    // The news list's count for the dump; 0 while none is installed.
    std::function<uint32_t(Game&)> newsCount;
    // The open message box's text, or none when no message box is shown.
    std::function<std::optional<std::string>()> messageBoxText;
    // The text of the map's tooltip shown this frame, or none.
    std::function<std::optional<std::string>()> mapToolTipText;
    // The control bar's status line (a tool's price or why it is refused).
    std::function<std::string()> statusText;
    // Escape: closes a shown message box; true when one was closed.
    std::function<bool()> closeMessageBox;
    // Escape over the map screen ("Idle"): back to the main menu.
    std::function<void(Game&)> returnToMainMenu;
    // Whether a window holds the clock still (a mission's briefing,
    // difficulty choice or result): the speed keys leave it then.
    std::function<bool()> clockHeld;
    // A key pressed over the running game (the construction tools turn
    // their station with the space bar).
    std::function<void(int32_t key)> gameKey;
    // A command of the main window's key table that the in-game screens
    // carry out (a KeyCommand), and what they show of the view's switches
    // for the dump: a JSON object's members, or empty.
    std::function<void(uint8_t command, Game&)> keyCommand;
    std::function<std::string()> displayState;
    // Opens or closes the developer's menu (the developer start only).
    std::function<void()> developerMenu;
    // The player's settings and progress: read at start-up, written at the
    // end of the program.
    std::function<void()> readSettings;
    std::function<void()> writeSettings;
    // After a saved game loaded into the shell's game.
    std::function<void(Game&)> gameLoaded;
};

// The program's hooks, empty until the screens install them.
ShellHooks& ProgramShellHooks();

// The player chose to quit: the loop ends after the frame that asked, and
// the program shuts down as after a close request (exit code 0).
void RequestProgramQuit();
bool ProgramQuitRequested();
// Forgets the request (a new run of the shell in the same process).
void ClearProgramQuit();
