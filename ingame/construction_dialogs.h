// The track and road construction dialogs ("UIF_ConstructTrains",
// "UIF_ConstructTrucks"): a page per way type and a button per tool of the
// page. Ways are laid with the route tool, removed with the demolish tool;
// everything laid waits on the construction undo stack until Okay commits
// it, Undo takes back the newest piece and Cancel (or a right click, or
// closing) takes back all.
#pragma once

#include "ingame/in_game_windows.h"
#include "ingame/map_drag_tools.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class UifControl;
class ConstructionUndo;
class Dialog;

// Whether a route builder row lays a way of the route type (1 track, 2
// road) that is offered in the year.
bool IsRouteTypeAvailable(int32_t row, int32_t routeType, uint32_t year);
// The same for the running game's year.
bool IsTrackTypeAvailable(int32_t row);
bool IsRoadTypeAvailable(int32_t row);

// The route builder row of each page of the track dialog, the first
// page's first: the kinds of track a player lays.
std::vector<int32_t> TrackDialogPageRows();
// The route rows page (1 .. 6) of the track dialog offers in the year, in
// button order: its own track, and the bridge and tunnel its trains cross.
std::vector<int32_t> TrackDialogPageRoutes(int32_t page, uint32_t year);
// The same for the pages (1 .. 3) of the road dialog.
std::vector<int32_t> RoadDialogPageRoutes(int32_t page, uint32_t year);

// The main screen's click on a way opens the dialog on the way's page.
void SelectTrackPageForRow(int32_t row);
void SelectRoadPageForRow(int32_t row);

// Whether Okay may commit the pending pieces: some are pending, they pass
// the track check (when the dialog asks for it) and the company can pay.
bool CanConfirmConstruction(const ConstructionUndo& undo, bool needsValid, bool canAfford);

// The buttons of a construction dialog that follow its pending work.
struct PendingWorkButtons {
    int32_t okay = -1, undo = -1, cancel = -1;
    std::vector<int32_t> demolish;
};
// Okay while the pending work may be confirmed; the demolition tools only
// without pending work, Undo and Cancel only with it. `shownEmpty` keeps
// whether the work was empty when last shown (-1 for never): those change
// only when it changes, or with `force`.
void RefreshPendingWorkButtons(Dialog& dialog, const PendingWorkButtons& buttons, bool canConfirm,
                               int32_t& shownEmpty, bool force);

// The tools that other parts provide (stations, special track, signals,
// water tower, square buildings): told the chosen value, and once a frame
// while such a value is chosen.
struct ConstructionToolHooks {
    std::function<void(int32_t value)> select;
    std::function<void(int32_t value, const MapToolInput& input)> step;
};
// Kept by the in-game stack: installed into the shell's screens.
ConstructionToolHooks& GetConstructionToolHooks();

// The one drag tool the dialogs share.
MapDragTool& ConstructionDragTool();

// What distinguishes the two dialogs.
// The page and the tool a construction dialog shows, remembered across its
// openings while the in-game screens are entered.
struct ConstructionPageMemory {
    int32_t page = 1;
    int32_t selection = -1;
};
struct ConstructionPages {
    ConstructionPageMemory track{1, -1};
    ConstructionPageMemory road{1, 0};
};

struct ConstructionDialogKind {
    const char* name;
    int32_t routeType;
    int32_t pageCount;
    int32_t firstTool;
    int32_t toolCount;
    int32_t undoButton, okayButton, cancelButton;
    // The demolish values, [first, last].
    int32_t demolishFirst, demolishLast;
    // Values at or above this are left alone.
    int32_t skipFrom;
    // The page's button values; the first is the page's own way.
    const int32_t* values;
    // The layout's button of each page, the first page's first.
    const int32_t* pageButtons;
    // Where the dialog remembers its page and tool across openings.
    ConstructionPageMemory ConstructionPages::*memory;
};

// The page and tool of the dialog of the kind, kept by the in-game screens.
ConstructionPageMemory& RememberedPage(const ConstructionDialogKind& kind);

class ConstructionDialog : public InGameWindow {
public:
    explicit ConstructionDialog(const ConstructionDialogKind& kind);
    ~ConstructionDialog() override;
    bool Step() override;

    // Applies a chosen value: route, demolish or another tool.
    static void ApplySelection(const ConstructionDialogKind& kind, int32_t value);

    // The layout's handlers, bound to the open dialog of its kind.
    // "Init": the remembered page and tool, and the pending work's buttons.
    void ShowPageAndPending(UifControl* control);
    // The page tabs ("SelectTrackType", "SelectRoadType").
    void TakeChosenPage(UifControl* control);
    // "SelectConstuction": the tool or value chosen on the page.
    void TakeChosenTool(UifControl* control);
    // "Okay": builds what is pending and pays for it.
    void BuildPending(UifControl* control);
    // "Cancel": drops what is pending; Escape (no button) also leaves the
    // dialog for the bare map.
    void DropPending(UifControl* control);
    // "Undo": takes the last pending piece back.
    void UndoNewestPiece(UifControl* control);

protected:
    const ConstructionDialogKind& kind_;
    int32_t emptyMemory_ = -1;
};

// The track dialog.
class UIF_ConstructTrains : public ConstructionDialog {
public:
    UIF_ConstructTrains();
};

// The road dialog.
class UIF_ConstructTrucks : public ConstructionDialog {
public:
    UIF_ConstructTrucks();
};

// Escape pressed over the game: while a construction dialog is the top
// window it drops the pending construction and leaves the dialog, as the
// dialog's own Escape does, also when another window (the control bar, the
// panel) took the focus after the last build. A shown message box keeps
// Escape for itself.
void CancelConstructionByEscape(int32_t key);
// Escape's end of a construction dialog (its Cancel handler called without
// a button): when the named dialog is the top window it closes, with the
// construction strip under it, back to the bare map. Its Cancel button only
// drops the pending work.
void LeaveConstructionDialog(std::string_view name);

// The area demolition's tool, and its frame while its panel entry is
// active.
MapDragTool& AreaDemolitionTool();
void AreaDemolitionStep();

// Registers the dialogs' handlers and windows and the area demolition.
void InstallConstructionDialogs();
