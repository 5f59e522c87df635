// What every front-end screen shares: the folder names and the version
// text, showing and hiding the bars of the running game, the ways back to
// the main menu (the two Cancel bodies among them) and the file lister of
// the folder lists.
#pragma once

#include "gameloop/save_names.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Screen;
class UifControl;

// The installation's folders of the background games, the missions, the
// prepared maps, and the save folder's name (the save extension and the
// last game's name are those of the saved games' names).
inline constexpr const char* kConfigFolderName = "config";
inline constexpr const char* kMissionsFolderName = "missions";
inline constexpr const char* kSaveFolderName = "save";
inline constexpr const char* kMapsFolderName = "maps";
inline constexpr const char* kDatabaseExtension = ".gen";
inline constexpr const char* kSavePattern = "*.mds";
// Shown on the main menu.
inline constexpr const char* kVersionText = "0.04";

// The control bar and the panel, where open: shown (the panel placed
// anew) or hidden.
void ShowControlBarAndPanel();
void HideControlBarAndPanel();
// Hides the dialog of the top screen when that is a front-end screen.
void HideFrontEndDialog();

// The game shown is left for the menu: what was under way in it is dropped
// (DropConstructionOfLeftGame), and a background game of the installation's
// "config" folder, chosen at random, is loaded into the running game and
// the view centred on its map; when it does not load the world stays as it
// was.
void LoadMenuBackgroundGame();

// From the running game to the menu without saving it: the panel's entry
// released, the bars hidden, a new main menu pushed and the background
// game loaded.
void OpenMainMenu();
// closeAll: every front-end screen closes (a game starts). Otherwise one
// front-end screen over the menu closes; over the running game, the game is
// saved as the last game and the menu opens over the background game (a
// game that cannot be saved stays, with a message).
void ReturnToMainMenu(bool closeAll);
// The Cancel of the screens opened from the menu: back to the menu.
void FrontEndCancel(UifControl* control = nullptr);
// The Cancel deep in a chain of screens: every front-end screen above the
// menu closes.
void CloseFrontEndToMenu(UifControl* control = nullptr);

// Appends the titles (names without their extension) of the folder's files
// whose names match the pattern ('*' any run of characters); an empty
// pattern or one holding "*.*" takes every file. Byte order of the names.
void CollectFileTitles(const std::string& folder, const std::string& pattern,
                       std::vector<std::string>& titles);

// The front-end screens by name: each screen registers how it is made, and
// the menu's entries push them by name, so that a screen not built into
// the program leaves its entry doing nothing.
using FrontEndScreenFactory = std::function<std::unique_ptr<Screen>()>;
// Registers (or, with a null factory, removes) the screen of the name.
void RegisterFrontEndScreen(const std::string& name, FrontEndScreenFactory factory);
bool HasFrontEndScreen(std::string_view name);
// Pushes a new screen of the name on the in-game stack; false when none is
// registered.
bool PushFrontEndScreen(std::string_view name);

// Installs the menu's way in from the in-game windows, the Escape key's way
// back from the map and the front end's handlers.
void InstallFrontEnd();
