// The developer start's ("-fe") menu of developer commands, opened by
// Ctrl+Alt+D over the main menu or the running game: starting the game,
// the texture memory figures, view and text-table switches, a map import,
// a new computer company, the factories' debug texts, the bitmap use report
// the map and island checks, the engine's vertex buffers, and saving and
// loading "Game.mds" (or, packed, "Game.mdp") in the save folder.
#pragma once

#include "ui/screen_stack.h"

#include <cstdint>
#include <string>

class UifControl;

class DeveloperMenu : public Screen {
public:
    DeveloperMenu() { name = "DeveloperMenu"; }
    // Loads and opens "DeveloperMenu.uif".
    bool Enter() override;

    // The menu's handlers, run on the open menu.
    // "Init": shows each entry's caption (a switch with its state).
    void ShowEntryCaptions(UifControl* control);
    // "Run": runs the entry of the pressed button.
    void RunPressedEntry(UifControl* control);
    // "Cancel": closes the menu.
    void CloseMenu(UifControl* control);
};

// The menu's entries, by the button that runs them.
enum class DeveloperEntry : int32_t {
    StartGame = 1,
    TextureMemory,
    DetailedTerrain,
    PlayerIcons,
    TextIds,
    TextMarker,
    TextLetter,
    ImportMap,
    ComputerPlayer,
    FactoryDebug,
    UsedBitmaps,
    RouteReservations,
    DecorationCells,
    TerrainBlocks,
    IslandFiles,
    VertexBuffers,
    SaveGame,
    LoadGame,
    PackedSaves,
};

// Registers the menu's handlers and installs its key's hook.
void InstallDeveloperMenu();
// Opens the menu, or closes it when it is open; nothing outside the
// developer start.
void ToggleDeveloperMenu();
