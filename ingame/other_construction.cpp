/*
 * Runs the dialog that places harbours and airports on the map, or demolishes them. Opening it
 * stores the page from the pre-menu, and Init fills the buttons for that page and picks the first
 * station. The choice is kept in three places: the page's remembered selection, the construction
 * value under the dialog's name, and the station tool's row. Mouse handlers read the remembered
 * selection to preview, build or demolish at the cell under the cursor. Placed stations stay
 * pending in the construction undo until Okay commits them; Undo, Cancel, button 3 and closing the
 * dialog take them back.
 */
#include "ingame/other_construction.h"
#include "ingame/in_game_windows.h"

#include "data/generated/interface_tables.h"
#include "data/generated/route_tables.h"
#include "data/number_format.h"
#include "data/text_tables.h"
#include "engine/viewport.h"
#include "gameloop/game.h"
#include "gameloop/station_commands.h"
#include "ingame/construction_dialogs.h"
#include "ingame/construction_tools.h"
#include "ingame/control_bar.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens_state.h"
#include "ingame/player_construction_undo.h"
#include "ingame/pre_menus.h"
#include "ingame/tool_icons.h"
#include "ingame/update_station.h"
#include "transport/station.h"
#include "transport/station_tool.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text.h"
#include "world/data_text.h"
#include "world/game_clock.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world_map.h"

#include <algorithm>
#include <tuple>

namespace {

constexpr const char* kName = "UIF_ConstructAircraftsShipsAndMore";
constexpr const char* kOtherConstructionLayout = "UIF_ConstructAircraftsShipsAndMore.uif";
constexpr int32_t kPages = kOtherConstructionPages;
// The station buttons are numbered 1 to 4 and Demolish follows as 5, so TakeChosenStation can
// treat 1 to 5 as one group of choices.
constexpr int32_t kStationButtons = 4;
constexpr int32_t kDemolishButton = 5;
constexpr int32_t kUndoButton = 6;
constexpr int32_t kOkayButton = 7;
constexpr int32_t kCancelButton = 8;
constexpr int32_t kTitle = 9;
// Texts of the dialog's table.
constexpr int32_t kTextDemolish = 0;
constexpr int32_t kTextTitle = 1;
constexpr int32_t kTextStationTip = 2;
constexpr int32_t kTextUndo = 5;
constexpr int32_t kTextOkay = 6;
constexpr int32_t kTextCancel = 7;
// The status line's running total.
constexpr int32_t kTotalText = 3450;
// The station family of each page: harbours, then the three airport kinds.
constexpr int32_t kPageFamily[kPages] = {250, 300, 350, 400};

OtherConstructionMemory& OtherMemory() {
    return CurrentInGameScreensState().otherConstruction;
}

std::string OtherDialogText(int32_t row) {
    return ScreenText<UIF_ConstructAircraftsShipsAndMoreTable>(row);
}

// Page() hands out a plain reference and the pre-menu's mode has no upper limit when stored, so
// the page is clamped before it indexes an array: 9 becomes 3.
int32_t ClampedPage() {
    return std::clamp(UIF_ConstructAircraftsShipsAndMore::Page(), 0, kPages - 1);
}

// The dialog of a handler's control; the loader runs Init before the
// dialog can be found by name.
Dialog* TheDialog(UifControl* control = nullptr) {
    if (Dialog* dialog = control ? control->GetDialog() : nullptr)
        return dialog;
    return DialogManager::Program().FindDialog(kOtherConstructionLayout);
}

// The cost of what is placed but not yet paid for. It is unsigned, so callers cap it before
// turning it into a signed amount.
uint64_t RunningTotal() {
    return GetConstructionUndo().PendingCost();
}

// Keeps the page's memory, the shared construction value and the station tool in step. Values from
// 0 to 999 are station rows; -1 (nothing) and 4000 (demolish) leave the tool's row as it was, so
// the mouse handlers must test the value before they use the tool.
void ChooseStation(int32_t page, int32_t value) {
    OtherMemory().selection[size_t(page)] = value;
    SelectedConstructionValue(kName) = value;
    if (value >= 0 && value < 1000)
        GetStationTool(InGameWorld()).row = uint32_t(value);
}

// False while the map takes no input, while the mouse is over a dialog, or off the map. Callers
// may use the cell only when this returns true.
bool MapCellUnderMouse(MapCell& cell) {
    if (!MapFlags().worldInput || DialogManager::Program().IsMouseOverDialog())
        return false;
    cell = Viewport::GetCursorCell();
    // The signs are tested before the casts: a coordinate of -1 would turn into 4294967295.
    return cell.x >= 0 && cell.y >= 0 && InGameWorld().Map().InMap(uint32_t(cell.x), uint32_t(cell.y));
}

void UndoAll() {
    GetConstructionUndo().UndoAll();
}

} // namespace

// Collects the first four rows of the page's family that are available by the current year. The
// result is packed from the front, so -1 entries come last and rows[0] is -1 only when the page
// has no station at all.
std::array<int32_t, 4> OtherConstructionRows(int32_t page) {
    std::array<int32_t, 4> rows = {-1, -1, -1, -1};
    if (page < 0 || page >= kPages)
        return rows;
    const GameClock* clock = GetGameClock(InGameWorld());
    // Without a clock the year counts as the largest possible, so no station is held back by its
    // starting year.
    const int32_t year = clock ? int32_t(clock->GetCurrentYear()) : INT32_MAX;
    size_t n = 0;
    // Stops at four, the number of buttons: a fifth matching row is not offered. With matches at
    // rows 12 and 15 the result is 12, 15, -1, -1.
    for (int32_t r = 0; r < int32_t(StationTable::RowCount()) && n < rows.size(); ++r) {
        const StationRow* row = StationTable::Find(r);
        if (row && StationInFamily(*row, kPageFamily[page]) && row->StartingYear <= year)
            rows[n++] = r;
    }
    return rows;
}

// Finds the station covering the cell, so a click on any tile it covers will do. The page's range
// is tested before its family is looked up, because an outside page would read past kPageFamily.
bool DemolishStationOfPage(int32_t page, int32_t x, int32_t y) {
    const Station* station = StationCoveringTile(InGameWorld(), x, y);
    const StationRow* row = station ? StationTable::Find(station->GetKind()) : nullptr;
    const Player* player = GetCurrentPlayer(InGameWorld());
    Game* game = InGameGame();
    if (!row || !player || !game || page < 0 || page >= kPages || !StationInFamily(*row, kPageFamily[page]))
        return false;
    // Only the player's own station: a competitor's harbour or airport is
    // not for this player to take down.
    const uint32_t playerId = GetPlayerIndex(InGameWorld(), player);
    if (station->GetOwner() != int32_t(playerId))
        return false;
    // The demolition is posted to the game as a command carrying the player's number and is not
    // carried out here. It adds nothing to the pending cost.
    DemolishStationCommand command(station->GetId());
    command.SetPlayerId(uint8_t(playerId));
    game->Post(command);
    return false;
}

UIF_ConstructAircraftsShipsAndMore::UIF_ConstructAircraftsShipsAndMore() : InGameWindow(kName) {}

// Works out whether the player can pay for the pending work and passes that on for the button
// states. Step calls it without force; handlers that change the pending work force it, so the
// buttons follow at once.
void UIF_ConstructAircraftsShipsAndMore::RefreshPendingButtons(bool force) {
    Dialog* dialog = TheDialog();
    if (!dialog)
        return;
    const Player* player = GetCurrentPlayer(InGameWorld());
    // Capped before the cast, since a larger unsigned total would become negative and look
    // affordable.
    const bool affordable =
        player && player->CanAfford(int64_t(std::min<uint64_t>(RunningTotal(), INT64_MAX)));
    RefreshPendingWorkButtons(*dialog, {kOkayButton, kUndoButton, kCancelButton, {kDemolishButton}},
                              CanConfirmConstruction(GetConstructionUndo(), false, affordable), shownEmpty_,
                              force);
}

// Clears the shared construction value, cost preview, status line and tool marks, which would
// otherwise outlive the dialog. The remembered page and selections stay.
UIF_ConstructAircraftsShipsAndMore::~UIF_ConstructAircraftsShipsAndMore() {
    // Leaving the dialog takes back whatever is still pending.
    UndoAll();
    SelectedConstructionValue(kName) = -1;
    SetConstructionCostPreview(0);
    ClearStatusLine();
    EndStationToolMarks();
}

int32_t& UIF_ConstructAircraftsShipsAndMore::Page() {
    return OtherMemory().page;
}

// Rewrites the status line with the pending total on each step, which also replaces a price left
// there by OnMouseMove.
bool UIF_ConstructAircraftsShipsAndMore::Step() {
    RefreshPendingButtons(false);
    SetStatusLine(FillFormat(TextTables::GetIT1(kTotalText),
                             FormatAmount(int64_t(std::min<uint64_t>(RunningTotal(), INT64_MAX)))));
    return true;
}

// Previews the chosen station under the mouse. Nothing chosen (-1) and demolition (4000) fall
// outside 0 to 999 and show no preview.
void UIF_ConstructAircraftsShipsAndMore::OnMouseMove(const void*) {
    const int32_t value = OtherMemory().selection[size_t(ClampedPage())];
    MapCell cell;
    if (value < 0 || value >= 1000 || !MapCellUnderMouse(cell))
        return;
    // A station that fits tells its price added to the pending work's.
    if (PreviewStationAt(cell.x, cell.y))
        SetStatusLine(FillFormat(TextTables::GetIT1(kTotalText),
                                 FormatAmount(int64_t(std::min<uint64_t>(RunningTotal(), INT64_MAX / 2)) +
                                              int64_t(GetConstructionCostPreview()))));
}

// Button 1 builds or demolishes, depending on the page's selection; button 3 takes back all
// pending work.
void UIF_ConstructAircraftsShipsAndMore::OnMouseUp(const void* event) {
    const auto* mouse = static_cast<const MouseEvent*>(event);
    if (!mouse)
        return;
    // Handled before the cell is looked up, so it works with the mouse off the map or over a
    // dialog too.
    if (mouse->button == 3) {
        UndoAll();
        return;
    }
    MapCell cell;
    if (mouse->button != 1 || !MapCellUnderMouse(cell))
        return;
    const int32_t page = ClampedPage();
    const int32_t value = OtherMemory().selection[size_t(page)];
    if (value >= 0 && value < 1000)
        BuildStationAt(cell.x, cell.y);
    else if (value == kDemolishValue)
        DemolishStationOfPage(page, cell.x, cell.y);
}

// Runs on Init and sets every button from scratch, so nothing shown for an earlier page remains.
// The choice comes last because it depends on the rows found for the page.
void UIF_ConstructAircraftsShipsAndMore::ShowPageStations(UifControl* control) {
    Dialog* dialog = TheDialog(control);
    if (!dialog)
        return;
    // Placed from the bottom edge: on a screen 768 high, a dialog 200 high gets its top at 508,
    // leaving 60 below it.
    dialog->MoveTo(96, DialogManager::Program().GetUiScreenRect().Height() - dialog->GetRect().Height() - 60);
    const int32_t page = ClampedPage();
    const std::array<int32_t, 4> rows = OtherConstructionRows(page);
    if (auto* title = dialog->GetControlAs<Text>(kTitle))
        title->SetText(OtherDialogText(kTextTitle));
    // Button numbers start at 1 and the rows at 0, so button 3 shows rows[2].
    for (int32_t b = 1; b <= kStationButtons; ++b) {
        Button* button = dialog->GetControlAs<Button>(b);
        if (!button)
            continue;
        const int32_t row = rows[size_t(b - 1)];
        const StationRow* station = StationTable::Find(row);
        button->Uncheck();
        // An unused button loses its text and icon and takes the value -1, the same value that
        // stands for no choice.
        if (!station) {
            button->SetUserValue(-1);
            button->SetText("");
            ToolIcons::Show(button, {});
            button->Disable();
            continue;
        }
        button->SetUserValue(row);
        button->SetText(station->Name);
        ToolIcons::Show(button, ToolIcons::Station(row));
        // Priced for the graphics set in use now. A negative set is raised to 0, as the cast would
        // make a huge number of it.
        const std::string price = FormatAmount(GetStationPrice(
            InGameWorld(), row, uint32_t(std::max(GetCurrentGrafikSet(InGameWorld(), row), 0))));
        button->SetToolTipText(FillFormat(OtherDialogText(kTextStationTip), station->Name) + "\n" + price);
        button->Enable();
    }
    if (Button* demolish = dialog->GetControlAs<Button>(kDemolishButton)) {
        demolish->Uncheck();
        demolish->SetUserValue(kDemolishValue);
        demolish->SetText("X");
        ToolIcons::Show(demolish, ToolIcons::Demolish(ToolIcons::Dialog::Other));
        demolish->SetToolTipText(OtherDialogText(kTextDemolish));
    }
    for (const auto& [n, row, action] : {std::tuple{kUndoButton, kTextUndo, ToolIcons::Action::Undo},
                                         std::tuple{kOkayButton, kTextOkay, ToolIcons::Action::Okay},
                                         std::tuple{kCancelButton, kTextCancel, ToolIcons::Action::Cancel}})
        if (Button* button = dialog->GetControlAs<Button>(n)) {
            button->SetText(OtherDialogText(row));
            ToolIcons::ShowAction(button, action);
        }
    // The first station of the page is chosen.
    int32_t chosen = -1;
    // Checks the button and records its row together, so the tool matches what is shown. If the
    // page is empty or has no first button, the choice is -1.
    if (Button* first = dialog->GetControlAs<Button>(1); first && rows[0] >= 0) {
        first->CheckQuiet();
        chosen = rows[0];
    }
    ChooseStation(page, chosen);
    // Forgets the last button state, so that the refresh below sets the buttons anew.
    shownEmpty_ = -1;
    RefreshPendingButtons(true);
}

// The result of the group goes straight to ChooseStation, so demolition arrives as 4000 and a
// station as its row.
void UIF_ConstructAircraftsShipsAndMore::TakeChosenStation(UifControl* control) {
    Dialog* dialog = TheDialog(control);
    if (!dialog)
        return;
    // One choice at a time: the clicked button, when checked.
    ChooseStation(ClampedPage(), dialog->TakeOneChoice(control, 1, kDemolishButton));
}

// Does nothing while the Okay button is disabled, which is how lack of money or of pending work
// blocks the payment. The dialog stays open afterwards, ready for more stations.
void UIF_ConstructAircraftsShipsAndMore::PayForPlacedStations(UifControl* control) {
    Dialog* dialog = TheDialog(control);
    const Button* okay = dialog ? dialog->GetControlAs<Button>(kOkayButton) : nullptr;
    if (okay && okay->IsDisabled())
        return;
    GetConstructionUndo().CommitAll();
    RefreshPendingButtons(true);
}

// With a control, as from the Cancel button, the dialog stays open and only the pending work goes.
// The buttons are refreshed before leaving, while the dialog still exists.
void UIF_ConstructAircraftsShipsAndMore::TakeBackPlacedStations(UifControl* control) {
    UndoAll();
    RefreshPendingButtons(true);
    // The dialog goes with its screen: nothing of it is read after.
    if (!control)
        LeaveConstructionDialog(kName);
}

// Each press takes back one step; the forced refresh then lets the buttons react when the last one
// is gone.
void UIF_ConstructAircraftsShipsAndMore::TakeBackNewestStation(UifControl*) {
    GetConstructionUndo().UndoNewest();
    RefreshPendingButtons(true);
}

namespace {

const HandlerEntry kHandlers[] = {
    {"Init", &RunOnOpenWindow<UIF_ConstructAircraftsShipsAndMore,
                              &UIF_ConstructAircraftsShipsAndMore::ShowPageStations>},
    {"Selected", &RunOnOpenWindow<UIF_ConstructAircraftsShipsAndMore,
                                  &UIF_ConstructAircraftsShipsAndMore::TakeChosenStation>},
    {"Okay", &RunOnOpenWindow<UIF_ConstructAircraftsShipsAndMore,
                              &UIF_ConstructAircraftsShipsAndMore::PayForPlacedStations>},
    {"Cancel", &RunOnOpenWindow<UIF_ConstructAircraftsShipsAndMore,
                                &UIF_ConstructAircraftsShipsAndMore::TakeBackPlacedStations>},
    {"Undo", &RunOnOpenWindow<UIF_ConstructAircraftsShipsAndMore,
                              &UIF_ConstructAircraftsShipsAndMore::TakeBackNewestStation>},
};

} // namespace

// Registers the handlers and a maker that runs at each opening.
void InstallOtherConstruction() {
    HandlerRegistry::Program().RegisterTable(kName, kHandlers);
    RegisterInGameWindow(kName, [] {
        // Set before the window is made, because Init reads the page to fill the buttons. A
        // negative mode becomes page 0.
        UIF_ConstructAircraftsShipsAndMore::Page() = std::max(LastPreMenuChoice().mode, 0);
        return std::make_unique<UIF_ConstructAircraftsShipsAndMore>();
    });
}
