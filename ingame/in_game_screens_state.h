// What the in-game screens share beyond any one window, in one object that
// the in-game stack holds from the moment the screens are entered until
// they are left: the bars beside the map, the dialogs' memory across their
// openings, the settings of the options window, and the construction the
// player has under way in the shown game.
#pragma once

#include "app/save_files.h"
#include "game/construction_undo.h"
#include "ingame/construction_dialogs.h"
#include "ingame/control_bar.h"
#include "ingame/game_options.h"
#include "ingame/idle_screen.h"
#include "ingame/map_drag_tools.h"
#include "ingame/mission_dialogs.h"
#include "ingame/other_construction.h"
#include "ingame/pre_menus.h"
#include "ui/screen_stack.h"
#include "ui/tooltip.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class Game;
class MiniMap_S_Dlg;
class World;
class UIF_Panel;

// The catchment of this frame's station preview, marked after the tooltip
// step.
struct PendingCatchmentMarks {
    bool wanted = false;
    int32_t x = 0, y = 0, row = 0, rotation = 0;
};

// What the player has under way in the shown game: the construction undo
// stack (it posts to the shown game), the drag tools of the construction
// dialogs and of the area demolition, the pending catchment marks and the
// cost a tool previews. It starts afresh when the shown game ends, so that
// none of it reaches the next game.
struct ConstructionUnderWay {
    ConstructionUnderWay();

    ConstructionUndo undo;
    MapDragTool drag;
    MapDragTool areaDemolition;
    PendingCatchmentMarks catchmentMarks;
    float costPreview = 0;
};

// The in-game load and save window's memory: the name saved last, and the
// writer and reader put in place of the game's.
struct LoadSaveMemory {
    std::string lastSaveName;
    SaveWriter writer;
    std::function<bool(const std::string&)> reader;
};

// The map's tooltip: the box and the object it was made for.
struct WorldToolTipState {
    std::unique_ptr<ToolTip> tip;
    uint32_t object = 0;
    bool queued = false;
};

// The game the screens serve (set by their entry), and the world they show
// without one (a tool's or a test's bare world).
struct ServedGame {
    Game* running = nullptr;
    World* world = nullptr;
};

class InGameScreensState final : public ScreenStack::ShownState {
public:
    InGameScreensState();
    // The map's tooltip leaves the dialogs' queue before it goes.
    ~InGameScreensState() override;
    InGameScreensState(const InGameScreensState&) = delete;
    InGameScreensState& operator=(const InGameScreensState&) = delete;

    ServedGame served;
    std::unique_ptr<ConstructionUnderWay> construction;

    // The dialogs' memory across their openings.
    ConstructionPages constructionPages;
    // The value each construction dialog chose last, by dialog name.
    std::map<std::string, int32_t, std::less<>> constructionValues;
    OtherConstructionMemory otherConstruction;
    // The station upgrade chosen last: the window opened again offers it.
    int32_t stationAction = -1;
    PreMenuChoice preMenuChoice;
    // The button each pre-menu had pressed, by the pre-menu's name.
    std::map<std::string, int32_t, std::less<>> pressedPreMenuButtons;
    UIF_mission_difficulty::Choice missionDifficulty;
    LoadSaveMemory loadSave;

    // What several screens read.
    GameOptionSettings options;
    MapScreenFlags mapFlags;
    // Raised while a mission's window holds the clock.
    uint8_t clockPausedByDialog = 0;
    // The last keep of the game for an exit failed: the next exit leaves
    // all the same.
    bool exitKeepFailed = false;
    // A game started or was loaded: the minimap follows its interface state
    // once no front-end screen is on top.
    bool miniMapFollowPending = false;

    // The windows beside the screens: the control bar from the screens'
    // entry, the panel, the minimap while it is open, the map's tooltip.
    std::unique_ptr<ControlBar> controlBar;
    std::unique_ptr<UIF_Panel> panel;
    std::unique_ptr<MiniMap_S_Dlg> miniMap;
    WorldToolTipState worldToolTip;
};

// The state of the in-game screens, held by the in-game stack. The screens'
// entry makes it (or keeps the one a test prepared before it) and their
// leaving lets it go. Where no screens were entered on the stack (a test or
// the tool driving a window over a world of its own), the first reach makes
// it, and it goes with the shell's screens; a reach after the screens were
// left, before they are entered again, is a fault and stops the program.
InGameScreensState& CurrentInGameScreensState();
// The state held, or null: for what asks what is shown (the control bar, a
// price, a held clock) also after the screens were left.
InGameScreensState* HeldInGameScreensState();
// True from the screens' leaving until they are entered again: nothing of
// theirs runs then.
bool InGameScreensLeft();
// What the screens' entry calls: holds a new state unless one is held.
void EnterInGameScreensState();
// What the screens' leaving calls: the state goes, the next entry makes a
// new one.
void ReleaseInGameScreensState();
