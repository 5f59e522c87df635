#include "frontend/developer_menu.h"

#include "app/game_shell.h"
#include "app/message_box.h"
#include "app/save_files.h"
#include "app/shell_hooks.h"
#include "data/text_tables.h"
#include "data/xlat_texts.h"
#include "economy/factory.h"
#include "engine/frame.h"
#include "engine/surfaces.h"
#include "engine/viewport.h"
#include "frontend/endless_game.h"
#include "frontend/front_end.h"
#include "frontend/screen_widgets.h"
#include "game/game_builder.h"
#include "gameloop/company_commands.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/map_import.h"
#include "gameloop/session.h"
#include "ingame/control_bar.h"
#include "ingame/in_game_windows.h"
#include "platform/message.h"
#include "ui/bitmap_report.h"
#include "ui/dialog.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text.h"
#include "view/map_view_requests.h"
#include "view/map_view_state.h"
#include "view/minimap.h"
#include "world/game_settings.h"
#include "world/map_check.h"
#include "world/player.h"
#include "world/world.h"
#include "world/world_map.h"
#include "world/world_warnings.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr const char* kDeveloperMenuName = "DeveloperMenu";
constexpr const char* kDeveloperMenuLayout = "DeveloperMenu.uif";
constexpr int32_t kDeveloperClose = 20;
constexpr int32_t kDeveloperTitle = 21;
// The map file the import takes from the save folder.
constexpr const char* kImportedMapName = "Game.sb2";
// The developer's saved game in the save folder, plain or packed.
constexpr const char* kDeveloperSaveName = "Game.mds";
constexpr const char* kDeveloperPackedSaveName = "Game.mdp";

// Whether the developer's saves and loads take the packed variant: the
// menu's switch, kept by the in-game stack across its openings.
struct DeveloperSaveChoice {
    bool packed = false;
};

bool& DeveloperSavesPacked() {
    return ScreenStack::InGame().Kept<DeveloperSaveChoice>().packed;
}

const char* DeveloperSaveName() {
    return DeveloperSavesPacked() ? kDeveloperPackedSaveName : kDeveloperSaveName;
}

Dialog* DeveloperMenuDialog() {
    return DialogManager::Program().FindDialog(kDeveloperMenuLayout);
}

const char* OnOff(bool on) {
    return on ? "on" : "off";
}

// A result for the developer: in the message box under its title, and in
// the log.
void ShowDeveloperMessage(const std::string& title, const std::string& text) {
    GameLog("%s: %s", title.c_str(), text.c_str());
    ShowMessageBox(title + "\n" + text, true);
}

// Entries that change the world stay out of a network game, where each
// peer would change its own world alone.
bool RefusedInNetworkGame(Game& game, const char* what) {
    if (!game.Session().IsNetworkGame())
        return false;
    ShowDeveloperMessage(what, "Not in a network game: the players' worlds would differ.");
    return true;
}

void CloseDeveloperMenu() {
    CloseDialogAndTopScreen(kDeveloperMenuLayout, kDeveloperMenuName);
}

bool DeveloperMenuOpen() {
    const Screen* top = ScreenStack::InGame().Top();
    return top && top->name == kDeveloperMenuName;
}

// The world the menu shows becomes the played game: over the main menu the
// front end closes, the company takes the player's names and the game's
// bars come up, as a started game's do.
void StartDeveloperGame() {
    CloseDeveloperMenu();
    if (!IsFrontEndScreenOnTop()) {
        ShowDeveloperMessage("Start game", "A game is already running.");
        return;
    }
    HideFrontEndDialog();
    ApplyPlayerSettings();
    ShowControlBarAndPanel();
    ReturnToMainMenu(true);
    RequestFullRedraw(InGameWorld());
    RefreshControlBar(1);
}

void ShowTextureMemory() {
    int64_t m[9] = {};
    Engine::GetSurfaceMemory(m);
    // The surface counters' order: video, system and texture bytes, then
    // the same counts.
    char text[512];
    std::snprintf(text, sizeof text,
                  "Texture Memory: %" PRId64 "KB\nSurfaces in Video Memory: %" PRId64
                  "KB\nSurfaces in System Memory: %" PRId64 "KB\n\nNumber of Textures: %" PRId64
                  "\nNumber of Surfaces in Video Memory: %" PRId64
                  "\nNumber of Surfaces in System Memory: %" PRId64,
                  m[2] / 1024, m[0] / 1024, m[1] / 1024, m[5], m[3], m[4]);
    ShowDeveloperMessage("Texture Memory Statistics", text);
}

void ImportDeveloperMap(Game& game) {
    if (RefusedInNetworkGame(game, "Load Game"))
        return;
    const std::string path = SaveFolder() + "/" + kImportedMapName;
    if (!ImportMapFile(game, path)) {
        ShowDeveloperMessage("Load Game", "Loading Error: " + path);
        return;
    }
    const MapGrid& map = game.GetWorld().Map();
    // The minimap shows the new map whole.
    MiniMapOf(game.GetWorld()).PrepareForGame();
    Viewport::CenterOn(int32_t(map.GetWidth() / 2), int32_t(map.GetHeight() / 2));
    RequestFullRedraw(game.GetWorld());
    RequestObjectRedraw(game.GetWorld());
    ShowDeveloperMessage("Load Game", "Loading Successfull: " + path);
}

// A computer company through the game's command, so that it is made at
// the same tick wherever the game runs and in its replay.
void CreateDeveloperComputerPlayer(Game& game) {
    if (RefusedInNetworkGame(game, "Computer company"))
        return;
    WorldScope scope(game.GetWorld());
    const int32_t players = int32_t(CountPlayers(game.GetWorld()));
    if (players >= 4) {
        ShowDeveloperMessage("Computer company", "Every company slot is taken.");
        return;
    }
    game.Post(CreateComputerPlayerCommand(players - 1));
}

void LogFactories(Game& game) {
    WorldScope scope(game.GetWorld());
    const std::vector<Factory*> factories = AllFactories(game.GetWorld());
    for (const Factory* factory : factories) {
        std::string text;
        factory->GetDebugText(text);
        // One line a factory.
        std::replace(text.begin(), text.end(), '\n', ' ');
        GameLog("factory %s", text.c_str());
    }
    ShowDeveloperMessage("Factories", std::to_string(factories.size()) + " factories written to the log.");
}

// The report over the installation's layouts; its images are counted where
// the layouts name them.
void WriteUsedBitmaps() {
    const std::string folder = InstallPath() + "/uif";
    BitmapReport report;
    std::string error;
    if (!WriteBitmapUseReport(folder, report, error)) {
        ShowDeveloperMessage("Used bitmaps", error);
        return;
    }
    GameLog("%s/Used_bitmaps.txt: %zu layouts skipped, %zu images renamed", folder.c_str(),
            report.skipped.size(), report.renamed.size());
    ShowDeveloperMessage("Test abgeschlossen", "Testfunktion fertig");
}

void CheckRunningMap(Game& game, DeveloperEntry entry) {
    const char* title = "Map check";
    if (RefusedInNetworkGame(game, title))
        return;
    WorldScope scope(game.GetWorld());
    std::string text;
    if (entry == DeveloperEntry::RouteReservations) {
        text = "Stale route reservations cleared: " +
               std::to_string(ClearStaleRouteReservations(game.GetWorld()));
    } else if (entry == DeveloperEntry::DecorationCells) {
        // A failed decoration check is the map editor's finding.
        const bool sound = MapCheck::CheckCells(game.GetWorld());
        text =
            sound ? "Decoration cells: sound" : "Decoration cells cut off from their origin were made plain.";
        if (!sound)
            title = "Editor";
    } else {
        text = MapCheck(game.GetWorld()) ? "Terrain blocks: sound"
                                         : "Terrain blocks mixing water and land were repaired.";
    }
    RequestFullRedraw(game.GetWorld());
    ShowDeveloperMessage(title, text);
}

// Every island file loaded as the world of a game of its own, so that the
// running game is left as it is.
void CheckIslandFiles() {
    Game scratch;
    GameBuilder().Through(GameLayer::WorldModel).Assemble(scratch);
    std::string done;
    plat::MessageSink previous =
        plat::SetMessageSink([&done](const std::string& text, const std::string&) { done = text; });
    WorldWarningCapture warnings;
    const uint32_t failed = TestIslandFiles(scratch.GetWorld());
    plat::SetMessageSink(std::move(previous));
    std::string text = std::to_string(failed) + " island files failed";
    if (failed != 0)
        text += "\n" + warnings.Last();
    ShowDeveloperMessage("Test abgeschlossen", (done.empty() ? std::string() : done + "\n") + text);
}

// The running game into the save folder's developer save; a construction
// not paid for yet stays out of it, as in every save.
void SaveDeveloperGame(Game& game) {
    const std::string path = SaveFolder() + "/" + DeveloperSaveName();
    const bool saved = GameSaveWriter(game, DeveloperSavesPacked())(path);
    ShowDeveloperMessage("Save Game", std::string(saved ? "Saving Successfull: " : "Saving Error: ") + path);
}

// The developer save in place of the running game; one that does not load
// leaves the game as it was.
void LoadDeveloperGame(Game& game) {
    if (RefusedInNetworkGame(game, "Load Game"))
        return;
    const std::string path = SaveFolder() + "/" + DeveloperSaveName();
    if (!GameLoadReader(game, DeveloperSavesPacked())(path)) {
        ShowDeveloperMessage("Load Game", "Loading Error: " + path);
        return;
    }
    RequestFullRedraw(game.GetWorld());
    RefreshControlBar(1);
    ShowDeveloperMessage("Load Game", "Loading Successfull: " + path);
}

void ToggleDeveloperFlag(uint8_t& flag) {
    flag = flag != 0 ? 0 : 1;
}

// One row of the menu: its caption (a switch shows its state) and what
// pressing it does.
struct DeveloperEntryRow {
    DeveloperEntry entry;
    std::string (*caption)();
    void (*run)(Game& game);
};

const DeveloperEntryRow kDeveloperEntries[] = {
    {DeveloperEntry::StartGame, [] { return std::string("Start game"); },
     [](Game&) { StartDeveloperGame(); }},
    {DeveloperEntry::TextureMemory, [] { return std::string("Texture memory"); },
     [](Game&) { ShowTextureMemory(); }},
    {DeveloperEntry::DetailedTerrain,
     [] { return std::string("Detailed terrain: ") + OnOff(MapViewOf(InGameWorld()).detailedTerrain != 0); },
     [](Game&) {
         ToggleDeveloperFlag(MapViewOf(InGameWorld()).detailedTerrain);
         RequestFullRedraw(InGameWorld());
     }},
    {DeveloperEntry::PlayerIcons,
     [] { return std::string("Player icons: ") + OnOff(GetDisplayToggles().showPlayerIcons != 0); },
     [](Game&) { PressControlBar(&ControlBar::TogglePlayerIcons); }},
    {DeveloperEntry::TextIds, [] { return std::string("Text ids: ") + OnOff(TextTables::ShowTextIds()); },
     [](Game&) { TextTables::SetShowTextIds(!TextTables::ShowTextIds()); }},
    {DeveloperEntry::TextMarker, [] { return std::string("Text marker: ") + OnOff(GetShowXlatMarker()); },
     [](Game&) { SetShowXlatMarker(!GetShowXlatMarker()); }},
    {DeveloperEntry::TextLetter,
     [] { return std::string("Text letter: ") + OnOff(GetXlatTexts().Letter() != ' '); },
     [](Game&) {
         XlatTexts& texts = GetXlatTexts();
         texts.SetLetter(texts.Letter() != ' ' ? ' ' : GameLanguageLetter());
     }},
    {DeveloperEntry::ImportMap, [] { return std::string("Import ") + kImportedMapName; }, ImportDeveloperMap},
    {DeveloperEntry::ComputerPlayer, [] { return std::string("New computer company"); },
     CreateDeveloperComputerPlayer},
    {DeveloperEntry::FactoryDebug, [] { return std::string("Factories to the log"); }, LogFactories},
    {DeveloperEntry::UsedBitmaps, [] { return std::string("Used bitmaps"); },
     [](Game&) { WriteUsedBitmaps(); }},
    {DeveloperEntry::RouteReservations, [] { return std::string("Check route reservations"); },
     [](Game& game) { CheckRunningMap(game, DeveloperEntry::RouteReservations); }},
    {DeveloperEntry::DecorationCells, [] { return std::string("Check decoration cells"); },
     [](Game& game) { CheckRunningMap(game, DeveloperEntry::DecorationCells); }},
    {DeveloperEntry::TerrainBlocks, [] { return std::string("Check terrain blocks"); },
     [](Game& game) { CheckRunningMap(game, DeveloperEntry::TerrainBlocks); }},
    {DeveloperEntry::IslandFiles, [] { return std::string("Check island files"); },
     [](Game&) { CheckIslandFiles(); }},
    {DeveloperEntry::VertexBuffers,
     [] { return std::string("Vertex buffers: ") + OnOff(*Engine::UseVertexBufferFlag() != 0); },
     [](Game&) { ToggleDeveloperFlag(*Engine::UseVertexBufferFlag()); }},
    {DeveloperEntry::SaveGame, [] { return std::string("Save ") + DeveloperSaveName(); }, SaveDeveloperGame},
    {DeveloperEntry::LoadGame, [] { return std::string("Load ") + DeveloperSaveName(); }, LoadDeveloperGame},
    {DeveloperEntry::PackedSaves,
     [] { return std::string("Packed saves: ") + OnOff(DeveloperSavesPacked()); },
     [](Game&) { DeveloperSavesPacked() = !DeveloperSavesPacked(); }},
};

const DeveloperEntryRow* FindDeveloperEntry(int32_t id) {
    for (const DeveloperEntryRow& row : kDeveloperEntries)
        if (int32_t(row.entry) == id)
            return &row;
    return nullptr;
}

void ShowDeveloperCaptions() {
    Dialog* dialog = DeveloperMenuDialog();
    if (!dialog)
        return;
    if (auto* title = dialog->GetControlAs<Text>(kDeveloperTitle))
        title->SetText("Developer");
    for (const DeveloperEntryRow& row : kDeveloperEntries)
        if (auto* button = dialog->GetControlAs<Button>(int32_t(row.entry)))
            button->SetText(row.caption());
    if (auto* close = dialog->GetControlAs<Button>(kDeveloperClose))
        close->SetText("Close");
}

void RunDeveloperEntry(const DeveloperEntryRow& row) {
    Game* game = InGameGame();
    if (!game)
        return;
    row.run(*game);
    // Starting the game closes the menu; every other entry leaves it open
    // with its captions brought up to date.
    if (row.entry != DeveloperEntry::StartGame)
        ShowDeveloperCaptions();
}

} // namespace

bool DeveloperMenu::Enter() {
    OpenLayout(kDeveloperMenuLayout);
    return Screen::Enter();
}

void DeveloperMenu::ShowEntryCaptions(UifControl*) {
    ShowDeveloperCaptions();
}

void DeveloperMenu::RunPressedEntry(UifControl* control) {
    if (!control)
        return;
    // Starting the game closes the menu: nothing of it is read after.
    if (const DeveloperEntryRow* row = FindDeveloperEntry(control->GetInfo().Id))
        RunDeveloperEntry(*row);
}

void DeveloperMenu::CloseMenu(UifControl*) {
    CloseDeveloperMenu();
}

void InstallDeveloperMenu() {
    const HandlerEntry handlers[] = {
        {"Init", &RunOnOpenWindow<DeveloperMenu, &DeveloperMenu::ShowEntryCaptions>},
        {"Run", &RunOnOpenWindow<DeveloperMenu, &DeveloperMenu::RunPressedEntry>},
        {"Cancel", &RunOnOpenWindow<DeveloperMenu, &DeveloperMenu::CloseMenu>},
    };
    HandlerRegistry::Program().RegisterTable(kDeveloperMenuName, handlers);
    ProgramShellHooks().developerMenu = ToggleDeveloperMenu;
}

void ToggleDeveloperMenu() {
    if (!ProgramIsDeveloperStart() || !InGameGame())
        return;
    if (DeveloperMenuOpen()) {
        CloseDeveloperMenu();
        return;
    }
    // One at a time: a menu left under another window stays the one.
    if (DeveloperMenuDialog())
        return;
    ScreenStack::InGame().PushScreen(std::make_unique<DeveloperMenu>());
}
