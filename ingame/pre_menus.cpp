/*
 * Drives the button strips from one table that gives, for each button, the window to open and the
 * values that window reads. ShowOfferedButtons places a strip and sets up its buttons, Step keeps
 * the vehicle-group buttons current, and OpenPressedTarget stores the choice in LastPreMenuChoice
 * before it pushes the window. The pressed button is remembered by strip name in the in-game
 * screens' state, outside the window objects. The construction strip's mouse handlers read it
 * there to learn which map tool is in hand.
 */
#include "ingame/pre_menus.h"
#include "ingame/in_game_windows.h"

#include "engine/viewport.h"
#include "ingame/building_placement.h"
#include "ingame/control_bar.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens_state.h"
#include "ingame/panel.h"
#include "ingame/tool_icons.h"
#include "ingame/update_station.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/button.h"
#include "view/interface_state.h"
#include "world/game_settings.h"
#include "world/headquarter.h"
#include "world/headquarter_registry.h"
#include "world/player.h"

#include <map>
#include <string_view>
#include <vector>

namespace {

struct Target {
    // Empty for a map tool, whose button stores its choice but opens no window.
    const char* window;
    PreMenuChoice choice;
};

// One strip. Its name is the screen's name and, with ".uif" added, that of its layout.
struct Member {
    const char* name;
    // The first of the six vehicle-group buttons, 0 for none.
    int32_t firstGroupButton;
    // The target at index i belongs to button i + 1, so the order must follow the button numbers
    // of the layout.
    std::vector<Target> targets;
};

// Group order on the buttons: connection types 0, 1, 2, then type 3 with
// vehicle types 16, 14 and 15.
const std::vector<Member>& Members() {
    // A choice reads {mode, connection type, vehicle type}, with -1 for a value left unset. Where
    // the group buttons start at 3, as in UIF_PreBuildingList, button 6 is the fourth group: its
    // target is at index 5, with mode 6, connection type 3 and vehicle type 16.
    static const std::vector<Member> members = {
        {"UIF_PreBuyVehicle",
         1,
         {{"UIF_BuyVehicle", {0, 0, -1}},
          {"UIF_BuyVehicle", {1, 1, -1}},
          {"UIF_BuyVehicle", {2, 2, -1}},
          {"UIF_BuyVehicle", {3, 3, 16}},
          {"UIF_BuyVehicle", {3, 3, 14}},
          {"UIF_BuyVehicle", {3, 3, 15}}}},
        {"UIF_PreSchedule",
         1,
         {{"UIF_Schedule", {-1, 0, 0}},
          {"UIF_Schedule", {-1, 1, 0}},
          {"UIF_Schedule", {-1, 2, 0}},
          {"UIF_Schedule", {-1, 3, 16}},
          {"UIF_Schedule", {-1, 3, 14}},
          {"UIF_Schedule", {-1, 3, 15}}}},
        {"UIF_PreConstruct",
         1,
         {{"UIF_ConstructTrucks", {}},
          {"UIF_ConstructTrains", {}},
          {"UIF_ConstructAircraftsShipsAndMore", {0, -1, -1}},
          {"UIF_ConstructAircraftsShipsAndMore", {1, -1, -1}},
          {"UIF_ConstructAircraftsShipsAndMore", {3, -1, -1}},
          {"UIF_ConstructAircraftsShipsAndMore", {2, -1, -1}},
          {"", {7, -1, -1}},
          {"", {8, -1, -1}}}},
        {"UIF_PreUpdateStation",
         1,
         {{"UIF_UpdateStation", {200, -1, -1}},
          {"UIF_UpdateStation", {0, -1, -1}},
          {"UIF_UpdateStation", {250, -1, -1}},
          {"UIF_UpdateStation", {300, -1, -1}},
          {"UIF_UpdateStation", {400, -1, -1}},
          {"UIF_UpdateStation", {350, -1, -1}},
          {"UIF_UpdateStation", {1000, -1, -1}}}},
        {"UIF_PreLineSchedule",
         1,
         {{"UIF_LineSchedule", {-1, 0, -1}},
          {"UIF_LineSchedule", {-1, 1, -1}},
          {"UIF_LineSchedule", {-1, 2, -1}},
          {"UIF_LineSchedule", {-1, 3, 16}},
          {"UIF_LineSchedule", {-1, 3, 14}},
          {"UIF_LineSchedule", {-1, 3, 15}}}},
        {"UIF_PreBuildingList",
         3,
         {{"UIF_BuildingList", {1, -1, -1}},
          {"UIF_BuildingList", {0, -1, -1}},
          {"UIF_BuildingList", {2, 0, -1}},
          {"UIF_BuildingList", {3, 1, -1}},
          {"UIF_BuildingList", {4, 2, -1}},
          {"UIF_BuildingList", {6, 3, 16}},
          {"UIF_BuildingList", {7, 3, 14}},
          {"UIF_BuildingList", {5, 3, 15}}}},
        {"UIF_PreBilanz", 0, {{"UIF_Bilanz", {}}, {"UIF_Charts", {}}, {"UIF_PlayerInfo", {}}}},
        {"UIF_PreInfo", 0, {{"UIF_NewsList", {}}, {"UIF_Missiongoal", {}}}},
    };
    return members;
}

const Member* MemberNamed(const std::string& name) {
    for (const Member& m : Members())
        if (name == m.name)
            return &m;
    return nullptr;
}

bool InMission() {
    return RulesOf(InGameWorld()).MissionDifficulty != 0xFFFFFFFFu;
}

void RefreshGroupButtons(Dialog* dialog, const Member& member) {
    if (!member.firstGroupButton)
        return;
    // The last three buttons stand for vehicle types 16, 14 and 15, while the flag bytes run 15,
    // 16, 14. Button index 3 therefore reads byte 4, index 4 reads byte 5 and index 5 reads byte
    // 3.
    const std::array<uint8_t, 6> flags = VehicleGroupFlags();
    // Button b of the six shows group byte kByteOfButton[b].
    constexpr size_t kByteOfButton[6] = {0, 1, 2, 4, 5, 3};
    // The station families' buttons also want something to do: a family
    // without a larger row, an extension or a newer look opens no empty
    // upgrade window.
    const bool stations = std::string_view(member.name) == "UIF_PreUpdateStation";
    for (int32_t b = 0; b < 6; ++b) {
        Button* button = dialog->GetControlAs<Button>(member.firstGroupButton + b);
        if (!button)
            continue;
        ToolIcons::Show(button, ToolIcons::Group(b));
        // Indexing the targets by b is right for the station strip because its group buttons start
        // at 1. Its seventh target is not a group and is not reached by this loop.
        const bool offered = flags[kByteOfButton[b]] &&
                             (!stations || StationFamilyHasActions(member.targets[size_t(b)].choice.mode));
        offered ? button->Enable() : button->Disable();
    }
}

} // namespace

std::array<uint8_t, 6> VehicleGroupFlags() {
    // The groups on offer this year, as the game keeps them (filled when a
    // game starts or loads and at each new year), not every group the
    // database knows: a group with nothing to buy opens no empty window.
    return InterfaceStateOf(InGameWorld()).vehicleGroups;
}

PreMenuChoice& LastPreMenuChoice() {
    return CurrentInGameScreensState().preMenuChoice;
}

// Asking for a name not yet present enters it with -1, so even a plain read gets a valid
// reference. An existing entry is left as it is.
int32_t& PreMenuWindow::Remembered(const std::string& name) {
    return CurrentInGameScreensState().pressedPreMenuButtons.try_emplace(name, -1).first->second;
}

PreMenuWindow::PreMenuWindow(std::string windowName) : InGameWindow(std::move(windowName)) {
    // The base's name is read here, since windowName has been moved from. With fromNewsList set,
    // the remembered button is kept for ShowOfferedButtons to check again.
    if (name == "UIF_PreInfo" && !MapFlags().fromNewsList)
        Remembered(name) = -1;
}

PreMenuWindow::~PreMenuWindow() {
    // A building tool's price goes with the strip.
    if (const int32_t tool = Remembered(name);
        name == "UIF_PreConstruct" &&
        (tool == UIF_PreConstruct::kStorageHallTool || tool == UIF_PreConstruct::kHeadquarterTool)) {
        // The preview and status line are cleared while the tool is still known; the reset below
        // forgets it.
        SetConstructionCostPreview(0);
        ClearStatusLine();
    }
    // The memory outlives the window, so without this reset a newly opened strip would start with
    // the old button still remembered.
    if (name != "UIF_PreInfo" || !MapFlags().fromNewsList)
        Remembered(name) = -1;
}

// The groups on offer can change while the strip is open, so their buttons are set again on each
// step.
bool PreMenuWindow::Step() {
    const Member* member = MemberNamed(name);
    Dialog* dialog = DialogManager::Program().FindDialog(name + ".uif");
    if (member && dialog)
        RefreshGroupButtons(dialog, *member);
    return true;
}

// The dialog is looked up with ".uif" but compared by its bare name, so a control belonging to
// another strip yields null and the handlers do nothing.
Dialog* PreMenuWindow::StripDialog(UifControl* control) const {
    Dialog* dialog = control ? control->GetDialog() : DialogManager::Program().FindDialog(name + ".uif");
    return dialog && dialog->GetName() == name ? dialog : nullptr;
}

void PreMenuWindow::ShowOfferedButtons(UifControl* control) {
    Dialog* dialog = StripDialog(control);
    if (!dialog)
        return;
    const Member* member = MemberNamed(name);
    if (!member)
        return;
    DialogManager& manager = DialogManager::Program();
    // The left edge stands at 48 and the bottom edge 60 above the end of the screen: a strip 100
    // high on a screen 768 high gets y = 608.
    dialog->MoveTo(48, manager.GetUiScreenRect().Height() - dialog->GetRect().Height() - 60);
    RefreshGroupButtons(dialog, *member);
    if (name == "UIF_PreInfo") {
        for (int32_t n = 1; n <= 2; ++n) {
            Button* button = dialog->GetControlAs<Button>(n);
            // Only marks the button as pressed; its target is not opened from here.
            if (button && MapFlags().fromNewsList && Remembered(name) == n && !button->IsDisabled())
                button->CheckQuiet();
        }
        if (!InMission())
            if (Button* goals = dialog->GetControlAs<Button>(2))
                goals->Disable();
    } else if (name == "UIF_PreUpdateStation") {
        // Extending the headquarters: one must stand and lack a part.
        const Headquarter* hq = GetPlayerHeadquarter(
            InGameWorld(), GetPlayerIndex(InGameWorld(), GetCurrentPlayer(InGameWorld())));
        // Button 7 lies outside the group buttons 1 to 6, so the refresh in Step does not enable
        // it again.
        if (Button* extend = dialog->GetControlAs<Button>(7);
            extend && (!hq || hq->IsComplete() || InMission()))
            extend->Disable();
    } else if (name == "UIF_PreConstruct") {
        // The headquarters tool, in a free game for a company without one.
        const bool hasHq =
            GetPlayerHeadquarter(InGameWorld(),
                                 GetPlayerIndex(InGameWorld(), GetCurrentPlayer(InGameWorld()))) != nullptr;
        ToolIcons::Show(dialog->GetControlAs<Button>(7), ToolIcons::StorageHall());
        ToolIcons::Show(dialog->GetControlAs<Button>(8), ToolIcons::Headquarters());
        if (Button* hq = dialog->GetControlAs<Button>(8); hq && (hasHq || InMission()))
            hq->Disable();
        // A value from 1 to 8 asks for that button to be pressed as the strip opens; other values
        // are ignored.
        if (MapFlags().constructionRouteMode >= 1 && MapFlags().constructionRouteMode <= 8) {
            if (Button* button = dialog->GetControlAs<Button>(MapFlags().constructionRouteMode)) {
                button->CheckQuiet();
                // OpenPressedTarget takes the lowest checked button, so a lower one left checked
                // would win over the button asked for.
                dialog->UncheckRadioGroup(button);
            }
            // The request is used up before the press is carried out, so a later Init does not
            // repeat it.
            MapFlags().constructionRouteMode = -1;
            OpenPressedTarget(control);
        }
    }
}

void PreMenuWindow::OpenPressedTarget(UifControl* control) {
    Dialog* dialog = StripDialog(control);
    if (!dialog)
        return;
    const Member* member = MemberNamed(name);
    if (!member)
        return;
    int32_t pressed = -1;
    // The button numbers start at 1, and the search ends at the first checked one. If none is
    // checked, nothing is closed and the remembered button stays.
    for (int32_t n = 1; n <= int32_t(member->targets.size()); ++n) {
        const Button* button = dialog->GetControlAs<Button>(n);
        if (button && button->IsChecked()) {
            pressed = n;
            break;
        }
    }
    if (pressed < 0)
        return;
    const Target& target = member->targets[size_t(pressed - 1)];
    if (name == "UIF_PreSchedule") {
        // The choice is stored before the window is pushed, since the target reads it on opening.
        // This strip does not stay beneath its target, so it skips the remembered button used
        // below.
        LastPreMenuChoice() = target.choice;
        DialogManager::Program().CloseDialog(name + ".uif");
        // The strip goes with its screen: nothing of it is read after.
        ScreenStack::InGame().CloseTopScreen();
        // The target lies in the static table, not in the strip, so its window name can still be
        // read after the strip is closed.
        PushInGameWindow(target.window);
        return;
    }
    int32_t& remembered = Remembered(name);
    // The remembered target counts only while it is still open above the
    // strip: one closed by its own close box may be opened again.
    const Screen* top = ScreenStack::InGame().Top();
    // A map tool leaves the strip itself on top, so pressing its button again does not stop here
    // and the choice is made afresh.
    if (pressed == remembered && top && top->name != name)
        return;
    remembered = pressed;
    // Closes the previous target, so that the new window comes to stand directly on the strip.
    CloseScreensDownTo(name);
    LastPreMenuChoice() = target.choice;
    if (*target.window) {
        PushInGameWindow(target.window);
        return;
    }
    // A map tool opens nothing: the strip, uncovered again, stays as it is.
    if (Screen* strip = ScreenStack::InGame().Top(); strip && strip->name == name)
        strip->state = Screen::kRunning;
}

// The other strips ignore the mouse on the map. The tool functions are static and work from the
// remembered button, not from this object.
void PreMenuWindow::OnMouseUp(const void* event) {
    if (name == "UIF_PreConstruct")
        UIF_PreConstruct::OnClick(event);
}

void PreMenuWindow::OnMouseMove(const void* event) {
    if (name == "UIF_PreConstruct")
        UIF_PreConstruct::OnHover(event);
}

namespace {

const HandlerEntry kPreMenuHandlers[] = {
    {"Init", &RunOnOpenWindow<PreMenuWindow, &PreMenuWindow::ShowOfferedButtons>},
    {"Selected", &RunOnOpenWindow<PreMenuWindow, &PreMenuWindow::OpenPressedTarget>},
};

} // namespace

void RegisterPreMenus(HandlerRegistry& registry) {
    for (const Member& member : Members()) {
        const char* name = member.name;
        registry.RegisterTable(name, kPreMenuHandlers);
        // The lambda may keep the bare pointer because the name is a string literal in the static
        // table.
        RegisterInGameWindow(name, [name] { return std::make_unique<PreMenuWindow>(name); });
    }
}

namespace {

// The chosen tool and the cell under the cursor; false over a window or
// without a tool.
bool ToolCell(int32_t& tool, MapCell& cell) {
    // The tool is written even when the answer is false; the cell is set only on success.
    tool = PreMenuWindow::Remembered("UIF_PreConstruct");
    if (tool != UIF_PreConstruct::kStorageHallTool && tool != UIF_PreConstruct::kHeadquarterTool)
        return false;
    // Reached only with a tool in hand, so without one the cost preview and status line of others
    // are left alone.
    if (DialogManager::Program().IsMouseOverDialog()) {
        // Over a window the building is neither shown nor priced.
        SetConstructionCostPreview(0);
        ClearStatusLine();
        return false;
    }
    cell = Viewport::GetCursorCell();
    return true;
}

} // namespace

void UIF_PreConstruct::OnClick(const void* event) {
    const auto* mouse = static_cast<const MouseEvent*>(event);
    int32_t tool = -1;
    MapCell cell;
    // A null event or another mouse button ends the test before ToolCell runs, because that call
    // can clear the cost preview and the status line.
    if (!mouse || mouse->button != 1 || !ToolCell(tool, cell))
        return;
    // ToolCell lets only the two building tools through, so the other branch is the headquarters.
    if (tool == kStorageHallTool)
        PlaceStorageHallAt(cell.x, cell.y);
    else
        PlaceHeadquarterAt(cell.x, cell.y);
}

// The event is not read: the cell comes from the viewport's cursor.
void UIF_PreConstruct::OnHover(const void*) {
    int32_t tool = -1;
    MapCell cell;
    if (!ToolCell(tool, cell))
        return;
    if (tool == kStorageHallTool)
        PreviewStorageHallAt(cell.x, cell.y);
    else
        PreviewHeadquarterAt(cell.x, cell.y);
}
