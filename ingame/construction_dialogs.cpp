#include "ingame/construction_dialogs.h"
#include "ingame/in_game_windows.h"

#include "app/shell_hooks.h"
#include "app/text_format.h"
#include "data/generated/interface_tables.h"
#include "data/generated/route_tables.h"
#include "data/number_format.h"
#include "engine/viewport.h"
#include "gameloop/game.h"
#include "ingame/construction_tools.h"
#include "ingame/control_bar.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens_state.h"
#include "ingame/panel.h"
#include "ingame/player_construction_undo.h"
#include "ingame/tool_icons.h"
#include "transport/build_route_planner.h"
#include "transport/construction_rules.h"
#include "transport/route_construction.h"
#include "transport/station.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/screen_stack.h"
#include "ui/widgets/button.h"
#include "vehicles/vehicle_types.h"
#include "view/text_queue.h"
#include "world/data_text.h"
#include "world/game_clock.h"
#include "world/game_settings.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world_map.h"

#include <string>
#include <tuple>

namespace {

// Track dialog: buttons 1 .. 6 and 32 choose the page, 7 .. 28 the tool.
// The magnetic rail page came after the dialog's other buttons were
// numbered, so its button follows them.
constexpr int32_t kTrackPages = 7, kTrackTools = 22;
constexpr int32_t kTrackPageButtons[kTrackPages] = {1, 2, 3, 4, 5, 6, 32};
// clang-format off
constexpr int32_t kTrackValues[kTrackPages][kTrackTools] = {
    {7, 5007, 5000, 5001, 5002, 5003, 5004, 5005, 5006, 22, 23, -1, -1, -1, 1003, 1004, 1005, -1, 3000, 3500, 11011, 4000},
    {1, 6007, 6000, 6001, 6002, 6003, 6004, 6005, 6006, 9, 13, -1, -1, -1, 1003, 1004, 1005, 2000, 3000, 3500, 11001, 4000},
    {2, 9007, 9000, 9001, 9002, 9003, 9004, 9005, 9006, 9, 13, -1, -1, -1, 1003, 1004, 1005, -1, 3000, 3500, 11001, 4000},
    {3, 10007, 10000, 10001, 10002, 10003, 10004, 10005, 10006, 17, 19, -1, -1, -1, 1003, 1004, 1005, -1, 3000, 3500, 11002, 4000},
    {4, 7007, 7000, 7001, 7002, 7003, 7004, 7005, 7006, 17, 19, -1, -1, -1, 1003, 1004, 1005, -1, 3000, 3500, 11003, 4000},
    {5, 8007, 8000, 8001, 8002, 8003, 8004, 8005, 8006, 24, 25, -1, -1, -1, 1003, 1004, 1005, -1, 3000, 3500, 11004, 4000},
    {6, 12007, 12000, 12001, 12002, 12003, 12004, 12005, 12006, 26, 27, -1, -1, -1, 1003, 1004, 1005, -1, 3000, 3500, 11005, 4000},
};
// Road dialog: buttons 1 .. 3 choose the page, 4 .. 14 the tool. Only the
// first page's way exists in the data; the others stay disabled.
constexpr int32_t kRoadPages = 3, kRoadTools = 11;
constexpr int32_t kRoadPageButtons[kRoadPages] = {1, 2, 3};
constexpr int32_t kRoadValues[kRoadPages][kRoadTools] = {
    {8, 11, 15, -1, -1, -1, 1000, 1001, 1002, -1, 2000},
    {0, -1, -1, -1, -1, -1, 1000, 1001, 1002, -1, 2000},
    {0, -1, -1, -1, -1, -1, 1000, 1001, 1002, -1, 2000},
};
// clang-format on

// clang-format off
const ConstructionDialogKind kTrains{
    "UIF_ConstructTrains", 1, kTrackPages, 7, kTrackTools, 29, 30, 31, 4000, 4999, 13000,
    &kTrackValues[0][0], kTrackPageButtons, &ConstructionPages::track};
const ConstructionDialogKind kTrucks{
    "UIF_ConstructTrucks", 2, kRoadPages, 4, kRoadTools, 15, 16, 17, 2000, 2999, 3000,
    &kRoadValues[0][0], kRoadPageButtons, &ConstructionPages::road};
// clang-format on

// Texts of the dialogs' tables.
enum TextRow : int32_t {
    kTextDemolish = 1,
    kTextTooltip = 2,
    kTextCost = 6,
    kTextNoRoute = 7,
    kTextDemolitionCost = 8,
    kTextDemolitionUnaffordable = 9,
    kTextUndo = 10,
    kTextOkay = 11,
    kTextCancel = 12,
    kTextStation = 13,
    kTextSignal = 4,
    kTextPathSignal = 5,
    kTextOther = 14,
    kTextNotJoined = 15,
    kTextApart = 16,
    kTextStationWithoutTrack = 17,
};

// Rows of the texts that differ between the two dialogs' tables.
int32_t NothingToDemolishText(const ConstructionDialogKind& kind) {
    return kind.routeType == 1 ? 18 : 15;
}

// The first of the texts that say why a bridge or tunnel cannot be built,
// one a reason in the order of SpanRefusal from Ends.
int32_t FirstSpanRefusalText(const ConstructionDialogKind& kind) {
    return kind.routeType == 1 ? 19 : 16;
}

// A span's tiles between its end pieces: two ramps of four and one tile
// between them at the least.
constexpr int32_t kShortestSpan = 9;

// What the track dialog's status line says of pending work Okay refuses.
int32_t RefusalText(ConstructionUndo::Refusal refusal) {
    switch (refusal) {
    case ConstructionUndo::Refusal::NotJoined:
        return kTextNotJoined;
    case ConstructionUndo::Refusal::Apart:
        return kTextApart;
    case ConstructionUndo::Refusal::StationWithoutTrack:
        return kTextStationWithoutTrack;
    case ConstructionUndo::Refusal::SpanEndAtStation:
        return FirstSpanRefusalText(kTrains);
    case ConstructionUndo::Refusal::None:
        break;
    }
    return 0;
}

std::string DialogText(const ConstructionDialogKind& kind, int32_t row) {
    return kind.routeType == 1 ? ScreenText<UIF_ConstructTrainsTable>(row)
                               : ScreenText<UIF_ConstructTrucksTable>(row);
}

ToolIcons::Dialog IconDialog(const ConstructionDialogKind& kind) {
    return kind.routeType == 1 ? ToolIcons::Dialog::Track : ToolIcons::Dialog::Road;
}

Dialog* DialogOf(const ConstructionDialogKind& kind) {
    return DialogManager::Program().FindDialog(std::string(kind.name) + ".uif");
}

int32_t ValueOf(const ConstructionDialogKind& kind, int32_t page, int32_t tool) {
    if (page < 1 || page > kind.pageCount || tool < 0 || tool >= kind.toolCount)
        return -1;
    return kind.values[(page - 1) * kind.toolCount + tool];
}

uint32_t CurrentYear() {
    const GameClock* clock = GetGameClock(InGameWorld());
    return clock ? clock->GetCurrentYear() : 0;
}

bool IsDemolishValue(const ConstructionDialogKind& kind, int32_t v) {
    return v >= kind.demolishFirst && v <= kind.demolishLast;
}

std::string RouteName(int32_t row) {
    const RouteBuilderRow* r = RouteBuilderTable::Find(row);
    return r ? r->RouteName : std::string();
}

// A route row on a page whose own way is pageRow: a way of the dialog's
// route type built by the year, and a bridge or tunnel only where it
// serves the page's way. Spans of another kind of track would be laid
// where the page's trains cannot cross them.
bool RouteToolOffered(int32_t routeType, int32_t pageRow, int32_t v, uint32_t year) {
    if (!IsRouteTypeAvailable(v, routeType, year))
        return false;
    return SpanKindOf(uint32_t(v)) == 0 || (pageRow > 0 && SpanRowServesWay(uint32_t(v), uint32_t(pageRow)));
}

// The track dialog's pieces, signals and water tower go by their own names;
// a piece the data has no row for, or one of a track not yet built, places
// nothing and is not offered, nor are signals in a game without them.
void NameTrackTool(int32_t v, bool& offered, std::string& caption) {
    std::string name;
    if (const int32_t group = SpecialTrackRowOf(v); group >= 0) {
        if (!SpecialTracksTable::GetUIText(v % 1000, &name) || name.empty()) {
            offered = false;
            caption.clear();
            return;
        }
        offered = offered && IsRouteTypeAvailable(group, 1, CurrentYear());
    } else if (v >= 3000 && v < 4000) {
        // Signals belong to the games played with them.
        offered = offered && RulesOf(InGameWorld()).DifficultySwitch != 0;
        UIF_ConstructTrainsTable::GetUIText(v >= 3500 ? kTextPathSignal : kTextSignal, &name);
    } else if (v >= 2000 && v < 3000) {
        WaterTowerTable::GetName(0, &name);
    }
    if (!name.empty())
        caption = name;
}

// Captions, tooltips and enabled states of the page's tool buttons; the
// checked button's value becomes the selection.
void RefreshLayout(const ConstructionDialogKind& kind, Dialog* dialog) {
    RememberedPage(kind).selection = -1;
    const int32_t pageRow = ValueOf(kind, RememberedPage(kind).page, 0);
    bool anyChecked = false;
    for (int32_t t = 0; t < kind.toolCount; ++t) {
        Button* button = dialog->GetControlAs<Button>(kind.firstTool + t);
        if (!button)
            continue;
        const int32_t v = ValueOf(kind, RememberedPage(kind).page, t);
        if (v >= kind.skipFrom)
            continue;
        bool offered = v >= 0;
        std::string caption, tooltip;
        if (v >= 1 && v < 1000) {
            offered = RouteToolOffered(kind.routeType, pageRow, v, CurrentYear());
            const RouteBuilderRow* r = RouteBuilderTable::Find(v);
            caption = RouteName(v);
            // The price a piece costs this year (the year's traffic costs,
            // a running special event); the way's limit is a time per tile,
            // shown as a speed in the unit the vehicles' top speeds are
            // shown in.
            if (r)
                tooltip = FormatDatabaseText(DialogText(kind, kTextTooltip),
                                             {RouteName(pageRow), RouteName(v),
                                              FormatAmount(GetRouteConstructionCost(InGameWorld(), v)),
                                              FormatSpeed(InGameWorld(), float(r->SpeedLimit))});
        } else if (IsDemolishValue(kind, v)) {
            caption = DialogText(kind, kTextDemolish);
            tooltip = caption;
        } else if (v >= 1000 && v < 2000) {
            const StationRow* s = StationTable::Find(v - 1000);
            offered = s != nullptr;
            caption = s ? s->Name : std::string();
            // The kind of stop, its price in the look it is built in this
            // year, and the page's way and speed.
            const RouteBuilderRow* page = RouteBuilderTable::Find(pageRow);
            if (s)
                tooltip = FormatDatabaseText(
                    DialogText(kind, kTextTooltip),
                    {RouteName(pageRow), GetTerminalToolTip(kind.routeType == 1 ? 1 : 0),
                     FormatAmount(GetStationPrice(
                         InGameWorld(), v - 1000,
                         uint32_t(std::max(GetCurrentGrafikSet(InGameWorld(), v - 1000), 0)))),
                     page ? FormatSpeed(InGameWorld(), float(page->SpeedLimit)) : std::string()});
        } else if (v >= 0) {
            // Tools of other parts: offered while they are installed.
            offered = bool(GetConstructionToolHooks().select);
            caption = DialogText(kind, kTextOther);
            if (kind.routeType == 1)
                NameTrackTool(v, offered, caption);
        }
        button->SetUserValue(v);
        button->SetText(caption);
        button->SetToolTip(tooltip);
        ToolIcons::Show(button, caption.empty() ? std::string() : ToolIcons::ForValue(IconDialog(kind), v));
        if (!offered) {
            button->Uncheck();
            button->Disable();
            continue;
        }
        button->Enable();
        if (button->IsChecked())
            anyChecked = true;
    }
    if (!anyChecked)
        if (Button* first = dialog->GetControlAs<Button>(kind.firstTool); first && !first->IsDisabled())
            first->Check();
}

void ReadSelection(const ConstructionDialogKind& kind) {
    Dialog* dialog = DialogOf(kind);
    RememberedPage(kind).selection = -1;
    if (!dialog)
        return;
    for (int32_t t = 0; t < kind.toolCount; ++t) {
        Button* button = dialog->GetControlAs<Button>(kind.firstTool + t);
        if (button && button->IsChecked() && !button->IsDisabled()) {
            RememberedPage(kind).selection = button->GetUserValue();
            break;
        }
    }
    ConstructionDialog::ApplySelection(kind, RememberedPage(kind).selection);
}

bool CanPay(uint64_t amount) {
    const Player* player = GetCurrentPlayer(InGameWorld());
    return player && player->CanAfford(int64_t(amount));
}

// The demolition tools' status line: the price, that the company cannot
// pay it, or that nothing of its own lies where it was dragged (the drag
// then demolishes nothing).
std::string DemolitionLine(const ConstructionDialogKind& kind, int64_t cost) {
    if (cost <= 0)
        return DialogText(kind, NothingToDemolishText(kind));
    return CanPay(uint64_t(cost))
               ? FormatDatabaseText(DialogText(kind, kTextDemolitionCost), {FormatAmount(cost)})
               : DialogText(kind, kTextDemolitionUnaffordable);
}

// The status line of a drag whose way cannot be laid: for a bridge or a
// tunnel why not, else that no way can be laid there.
std::string RouteRefusalLine(const ConstructionDialogKind& kind, SpanRefusal refusal, uint32_t row) {
    if (refusal == SpanRefusal::None)
        return DialogText(kind, kTextNoRoute);
    const int32_t text = FirstSpanRefusalText(kind) + int32_t(refusal) - int32_t(SpanRefusal::Ends);
    const RouteBuilderRow* r = RouteBuilderTable::Find(int32_t(row));
    std::string limit;
    if (refusal == SpanRefusal::TooShort)
        limit = std::to_string(kShortestSpan);
    else if (refusal == SpanRefusal::TooLong)
        limit = std::to_string(r ? r->MaxLength : 0);
    return FormatDatabaseText(DialogText(kind, text), {RouteName(int32_t(row)), limit});
}

// Okay only with affordable, valid pending work; demolition only without
// pending work, Undo and Cancel only with it.
void RefreshPending(const ConstructionDialogKind& kind, int32_t& emptyMemory, bool force) {
    Dialog* dialog = DialogOf(kind);
    if (!dialog)
        return;
    ConstructionUndo& undo = GetConstructionUndo();
    PendingWorkButtons buttons{kind.okayButton, kind.undoButton, kind.cancelButton, {}};
    for (int32_t t = 0; t < kind.toolCount; ++t)
        if (const Button* button = dialog->GetControlAs<Button>(kind.firstTool + t);
            button && IsDemolishValue(kind, button->GetUserValue()))
            buttons.demolish.push_back(kind.firstTool + t);
    RefreshPendingWorkButtons(*dialog, buttons,
                              CanConfirmConstruction(undo, kind.routeType == 1, CanPay(undo.PendingCost())),
                              emptyMemory, force);
}

void InitDialog(const ConstructionDialogKind& kind) {
    Dialog* dialog = DialogOf(kind);
    if (!dialog)
        return;
    PlaceInGameWindow(std::string(kind.name) + ".uif");
    // A remembered page whose way is not offered is dropped; without one,
    // the last offered page is taken.
    int32_t chosen = -1;
    for (int32_t p = 1; p <= kind.pageCount; ++p) {
        Button* button = dialog->GetControlAs<Button>(kind.pageButtons[p - 1]);
        if (!button)
            continue;
        const int32_t row = ValueOf(kind, p, 0);
        // A page without a way of its own shows no name.
        const std::string wayName = row > 0 ? RouteName(row) : std::string();
        button->SetText(wayName);
        button->SetToolTip(wayName);
        ToolIcons::Show(button, row > 0 ? ToolIcons::Route(row) : std::string());
        if (!IsRouteTypeAvailable(row, kind.routeType, CurrentYear())) {
            button->Uncheck();
            button->Disable();
            continue;
        }
        if (p == RememberedPage(kind).page)
            chosen = p;
    }
    if (chosen < 0)
        for (int32_t p = 1; p <= kind.pageCount; ++p)
            if (Button* button = dialog->GetControlAs<Button>(kind.pageButtons[p - 1]);
                button && !button->IsDisabled())
                chosen = p;
    RememberedPage(kind).page = chosen;
    // A disabled page was unchecked above; checking it again would give it
    // an enabled look.
    for (int32_t p = 1; p <= kind.pageCount; ++p)
        if (Button* button = dialog->GetControlAs<Button>(kind.pageButtons[p - 1]);
            button && !button->IsDisabled())
            button->SetChecked(p == chosen);
    for (auto [n, row, action] : {std::tuple{kind.undoButton, kTextUndo, ToolIcons::Action::Undo},
                                  std::tuple{kind.okayButton, kTextOkay, ToolIcons::Action::Okay},
                                  std::tuple{kind.cancelButton, kTextCancel, ToolIcons::Action::Cancel}})
        if (Button* button = dialog->GetControlAs<Button>(n)) {
            button->SetText(DialogText(kind, row));
            ToolIcons::ShowAction(button, action);
        }
    RefreshLayout(kind, dialog);
    ReadSelection(kind);
}

void SelectPage(const ConstructionDialogKind& kind) {
    Dialog* dialog = DialogOf(kind);
    if (!dialog)
        return;
    for (int32_t p = 1; p <= kind.pageCount; ++p) {
        Button* button = dialog->GetControlAs<Button>(kind.pageButtons[p - 1]);
        if (button && button->IsChecked() && !button->IsDisabled()) {
            RememberedPage(kind).page = p;
            break;
        }
    }
    RefreshLayout(kind, dialog);
    ReadSelection(kind);
}

void Okay(const ConstructionDialogKind& kind) {
    Dialog* dialog = DialogOf(kind);
    Button* okay = dialog ? dialog->GetControlAs<Button>(kind.okayButton) : nullptr;
    if (!okay || okay->IsDisabled())
        return;
    // The commit's closing command starts the next build in the world of
    // every player of a network game, not on this machine alone.
    GetConstructionUndo().CommitAll();
    ConstructionDragTool().SetState(0);
}

void UndoAllPending() {
    GetConstructionUndo().UndoAll();
    ConstructionDragTool().SetState(0);
}

// A cell the demolish tools take, in red.
void MarkDemolishedCell(int32_t x, int32_t y) {
    QueueCellMarker(InGameWorld(), x, y, 0xFF2020u);
}

MapToolInput FrameInput() {
    DialogManager& manager = DialogManager::Program();
    const MouseInput& mouse = manager.Mouse();
    MapToolInput input;
    input.leftReleased = mouse.IsLeftButtonReleased();
    input.rightReleased = mouse.IsRightButtonReleased();
    input.overDialog = manager.IsMouseOverDialog();
    input.shift = (mouse.KeyFlags() & MouseInput::kShiftFlag) != 0;
    const MapCell cell = Viewport::GetCursorCell();
    if (cell.x >= 0 && cell.y >= 0 && InGameWorld().Map().InMap(uint32_t(cell.x), uint32_t(cell.y))) {
        input.cellX = cell.x;
        input.cellY = cell.y;
    }
    return input;
}

void PostToGame(const GameCommand& command) {
    if (Game* game = InGameGame())
        game->Post(command);
}

} // namespace

bool IsRouteTypeAvailable(int32_t row, int32_t routeType, uint32_t year) {
    if (row < 0)
        return false;
    const RouteBuilderRow* r = RouteBuilderTable::Find(row);
    return r && r->RouteType == routeType && uint32_t(std::max(r->StartYear, 0)) <= year;
}

bool IsTrackTypeAvailable(int32_t row) {
    return IsRouteTypeAvailable(row, 1, CurrentYear());
}

bool IsRoadTypeAvailable(int32_t row) {
    return IsRouteTypeAvailable(row, 2, CurrentYear());
}

ConstructionPageMemory& RememberedPage(const ConstructionDialogKind& kind) {
    return CurrentInGameScreensState().constructionPages.*kind.memory;
}

void SelectTrackPageForRow(int32_t row) {
    for (int32_t p = 1; p <= kTrackPages; ++p)
        if (kTrackValues[p - 1][0] == row)
            RememberedPage(kTrains).page = p;
}

std::vector<int32_t> TrackDialogPageRows() {
    std::vector<int32_t> rows;
    for (int32_t p = 0; p < kTrackPages; ++p)
        rows.push_back(kTrackValues[p][0]);
    return rows;
}

namespace {

// The route rows a page of the dialog offers in the year.
std::vector<int32_t> PageRoutes(const ConstructionDialogKind& kind, int32_t page, uint32_t year) {
    std::vector<int32_t> rows;
    for (int32_t tool = 0; tool < kind.toolCount; ++tool)
        if (const int32_t v = ValueOf(kind, page, tool);
            v >= 1 && v < 1000 && RouteToolOffered(kind.routeType, ValueOf(kind, page, 0), v, year))
            rows.push_back(v);
    return rows;
}

} // namespace

std::vector<int32_t> TrackDialogPageRoutes(int32_t page, uint32_t year) {
    return PageRoutes(kTrains, page, year);
}

std::vector<int32_t> RoadDialogPageRoutes(int32_t page, uint32_t year) {
    return PageRoutes(kTrucks, page, year);
}

void SelectRoadPageForRow(int32_t row) {
    for (int32_t p = 1; p <= kRoadPages; ++p)
        if (row > 0 && kRoadValues[p - 1][0] == row)
            RememberedPage(kTrucks).page = p;
}

bool CanConfirmConstruction(const ConstructionUndo& undo, bool needsValid, bool canAfford) {
    return !undo.IsEmpty() && (!needsValid || undo.Valid()) && canAfford;
}

void RefreshPendingWorkButtons(Dialog& dialog, const PendingWorkButtons& buttons, bool canConfirm,
                               int32_t& shownEmpty, bool force) {
    const auto enable = [&dialog](int32_t n, bool on) {
        if (Button* button = dialog.GetControlAs<Button>(n))
            on ? button->Enable() : button->Disable();
    };
    const bool empty = GetConstructionUndo().IsEmpty();
    if (force || shownEmpty != int32_t(empty)) {
        shownEmpty = int32_t(empty);
        for (int32_t n : buttons.demolish)
            enable(n, empty);
        enable(buttons.undo, !empty);
        enable(buttons.cancel, !empty);
    }
    enable(buttons.okay, canConfirm);
}

ConstructionToolHooks& GetConstructionToolHooks() {
    return ScreenStack::InGame().Kept<ConstructionToolHooks>();
}

MapDragTool& ConstructionDragTool() {
    return CurrentInGameScreensState().construction->drag;
}

ConstructionDialog::ConstructionDialog(const ConstructionDialogKind& kind)
    : InGameWindow(kind.name), kind_(kind) {}

ConstructionDialog::~ConstructionDialog() {
    // Whatever was not committed goes when the dialog closes.
    UndoAllPending();
    SetConstructionCostPreview(0);
    ClearStatusLine();
    EndStationToolMarks();
}

void ConstructionDialog::ApplySelection(const ConstructionDialogKind& kind, int32_t value) {
    // Every choice is the dialog's tool, a route tool too: the station
    // tools' keys (the space bar's turn) then leave it alone.
    SelectedConstructionValue(kind.name) = value;
    MapDragTool& tool = ConstructionDragTool();
    if (value >= 1 && value < 1000) {
        tool.SetRoute(uint32_t(value));
    } else if (IsDemolishValue(kind, value)) {
        tool.SetDemolish(uint32_t(kind.routeType));
    } else {
        tool.SetState(0);
        if (const auto& select = GetConstructionToolHooks().select; select && value >= 0)
            select(value);
    }
}

bool ConstructionDialog::Step() {
    if (!DialogOf(kind_))
        return true;
    ConstructionUndo& undo = GetConstructionUndo();
    const int32_t value = RememberedPage(kind_).selection;
    const MapToolInput input = FrameInput();
    MapDragTool& tool = ConstructionDragTool();
    int64_t cost = int64_t(undo.PendingCost());
    const bool routeValue = value >= 1 && value < 1000;
    if (routeValue || IsDemolishValue(kind_, value)) {
        tool.Step(input, GameMapToolPlanner(), undo, PostToGame);
        if (!input.overDialog)
            tool.MarkCells(input, MarkDemolishedCell);
        if (tool.GetState() == 1 && input.cellX >= 0) {
            cost = tool.PreviewCost();
            if (routeValue)
                QueuePlannedRoutePreview(tool.Plan(), tool.PreviewValid() && !input.overDialog);
        }
    }
    // Only track is checked: a road stop claims no cell beyond its own
    // lanes, so a pending road bridge's end stays free beside one.
    if (kind_.routeType == 1 && undo.dirty)
        undo.CheckPending(GamePendingTrackWorld());
    RefreshPending(kind_, emptyMemory_, false);
    // The station and building tools show their own price.
    if (routeValue || IsDemolishValue(kind_, value))
        SetConstructionCostPreview(float(cost));
    bool pricedLine = false;
    if (tool.IsDemolish() && tool.GetState() == 1)
        SetStatusLine(DemolitionLine(kind_, cost));
    else if (routeValue && ((tool.GetState() == 1 && !tool.PreviewValid()) || tool.Refused()))
        SetStatusLine(RouteRefusalLine(kind_, tool.PreviewRefusal(), tool.Row()));
    else if (const int32_t refusal = kind_.routeType == 1 && !undo.IsEmpty() && !undo.Valid()
                                         ? RefusalText(undo.LastRefusal())
                                         : 0;
             refusal != 0 && tool.GetState() != 1)
        // Okay stays disabled: the player is told why.
        SetStatusLine(undo.LastRefusal() == ConstructionUndo::Refusal::SpanEndAtStation
                          ? RouteRefusalLine(kind_, SpanRefusal::Ends, undo.RefusedRow())
                          : DialogText(kind_, refusal));
    else
        pricedLine = true;
    // The station and building tools step after the price line: a station
    // that does not fit says so in its place, and one that fits adds its
    // price to the pending work's.
    if (!routeValue && !IsDemolishValue(kind_, value))
        if (const auto& step = GetConstructionToolHooks().step; step && value >= 0) {
            SetConstructionCostPreview(0);
            if (pricedLine)
                SetStatusLine(FormatDatabaseText(DialogText(kind_, kTextCost), {FormatAmount(cost)}));
            step(value, input);
            const float piece = GetConstructionCostPreview();
            if (pricedLine && piece > 0)
                cost += int64_t(piece);
            else
                pricedLine = false;
        }
    if (pricedLine)
        SetStatusLine(FormatDatabaseText(DialogText(kind_, kTextCost), {FormatAmount(cost)}));
    return true;
}

UIF_ConstructTrains::UIF_ConstructTrains() : ConstructionDialog(kTrains) {}
UIF_ConstructTrucks::UIF_ConstructTrucks() : ConstructionDialog(kTrucks) {}

void ConstructionDialog::ShowPageAndPending(UifControl*) {
    InitDialog(kind_);
    int32_t memory = -1;
    RefreshPending(kind_, memory, true);
}

void ConstructionDialog::TakeChosenPage(UifControl*) {
    SelectPage(kind_);
}

void ConstructionDialog::TakeChosenTool(UifControl*) {
    ReadSelection(kind_);
}

void ConstructionDialog::BuildPending(UifControl*) {
    ::Okay(kind_);
}

void ConstructionDialog::DropPending(UifControl* control) {
    UndoAllPending();
    if (!control)
        LeaveConstructionDialog(kind_.name);
}

void ConstructionDialog::UndoNewestPiece(UifControl*) {
    GetConstructionUndo().UndoNewest();
}

namespace {

// The dialog's handlers, its page tabs under pageHandler, and its window.
template <class W>
void RegisterConstructionDialog(HandlerRegistry& registry, const ConstructionDialogKind& kind,
                                const char* pageHandler) {
    const HandlerEntry handlers[] = {
        {"Init", &RunOnOpenWindow<W, &ConstructionDialog::ShowPageAndPending>},
        {pageHandler, &RunOnOpenWindow<W, &ConstructionDialog::TakeChosenPage>},
        {"SelectConstuction", &RunOnOpenWindow<W, &ConstructionDialog::TakeChosenTool>},
        {"Okay", &RunOnOpenWindow<W, &ConstructionDialog::BuildPending>},
        {"Cancel", &RunOnOpenWindow<W, &ConstructionDialog::DropPending>},
        {"Undo", &RunOnOpenWindow<W, &ConstructionDialog::UndoNewestPiece>},
    };
    registry.RegisterTable(kind.name, handlers);
    RegisterInGameWindowClass<W>(kind.name);
}

} // namespace

void LeaveConstructionDialog(std::string_view name) {
    ScreenStack& stack = ScreenStack::InGame();
    if (const Screen* top = stack.Top(); !top || top->name != name)
        return;
    // The dialog and the construction strip it was chosen from go, back to
    // the bare map; the dialog's end takes what is pending and its price.
    CloseScreensDownTo(kIdleScreenName);
    UIF_Panel::ReleaseActiveButton();
}

void CancelConstructionByEscape(int32_t key) {
    if (uint32_t(key) != kUiKeyEscape)
        return;
    const Screen* top = ScreenStack::InGame().Top();
    if (!top || (top->name != kTrains.name && top->name != kTrucks.name &&
                 top->name != "UIF_ConstructAircraftsShipsAndMore"))
        return;
    if (const auto& box = ProgramShellHooks().messageBoxText; box && box())
        return;
    // The dialog itself answers Escape while it has the focus.
    const Dialog* dialog = DialogManager::Program().FindDialog(top->name + ".uif");
    if (!dialog || dialog->IsActive())
        return;
    if (const UiHandler cancel = HandlerRegistry::Program().Find(top->name, "Cancel"))
        cancel(nullptr);
}

MapDragTool& AreaDemolitionTool() {
    return CurrentInGameScreensState().construction->areaDemolition;
}

void AreaDemolitionStep() {
    MapDragTool& tool = AreaDemolitionTool();
    if (!tool.IsAreaDemolition())
        tool.SetAreaDemolition();
    const MapToolInput input = FrameInput();
    // A right click leaves the tool and releases its panel entry.
    if (tool.Step(input, GameMapToolPlanner(), GetConstructionUndo(), PostToGame) ==
        MapToolEvent::Cancelled) {
        UIF_Panel::ReleaseActiveButton();
        ClearStatusLine();
        return;
    }
    if (!input.overDialog)
        tool.MarkCells(input, MarkDemolishedCell);
    if (tool.GetState() == 1)
        SetStatusLine(DemolitionLine(kTrains, tool.PreviewCost()));
}

void InstallConstructionDialogs() {
    GetIdleScreenHooks().areaToolStep = AreaDemolitionStep;
    GetIdleScreenHooks().areaToolReset = [] { AreaDemolitionTool().SetAreaDemolition(); };
    HandlerRegistry& registry = HandlerRegistry::Program();
    RegisterConstructionDialog<UIF_ConstructTrains>(registry, kTrains, "SelectTrackType");
    RegisterConstructionDialog<UIF_ConstructTrucks>(registry, kTrucks, "SelectRoadType");
}
