#include "ingame/update_station.h"
#include "ingame/in_game_windows.h"

#include "app/text_format.h"
#include "data/generated/interface_tables.h"
#include "data/generated/route_tables.h"
#include "data/generated/vehicle_tables.h"
#include "data/number_format.h"
#include "data/text_tables.h"
#include "engine/viewport.h"
#include "gameloop/building_commands.h"
#include "gameloop/game.h"
#include "gameloop/station_commands.h"
#include "gameloop/station_upgrade_commands.h"
#include "ingame/idle_screen.h"
#include "ingame/in_game_screens_state.h"
#include "ingame/pre_menus.h"
#include "transport/station.h"
#include "transport/station_tool.h"
#include "transport/station_upgrade.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/tooltip.h"
#include "ui/widgets/button.h"
#include "vehicles/vehicle_types.h"
#include "world/data_text.h"
#include "world/headquarter.h"
#include "world/headquarter_registry.h"
#include "world/player.h"
#include "world/prices.h"
#include "world/world_map.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>

namespace {

constexpr const char* kUpdateStationName = "UIF_UpdateStation";
constexpr const char* kUpdateStationLayout = "UIF_UpdateStation.uif";
constexpr int32_t kButtons = 12;
constexpr int32_t kExtensionButtons = 9;
constexpr int32_t kHeadquartersParts = 4;
// Texts of the dialog's table.
constexpr int32_t kTextSecondPath = 1;
constexpr int32_t kTextRestyle = 2;
// The map's tooltip: its title, what the action does there and its cost,
// or that it is not possible.
constexpr int32_t kUpdateStationTextTitle = 8, kTextAble = 9, kTextUnable = 10;
// Rows 11 to 14: the headquarters extensions 1 to 4, with their price and
// running costs.
constexpr int32_t kTextHeadquarters = 10;

// The action chosen last: a window opened again offers it checked.
int32_t& SelectedAction() {
    return CurrentInGameScreensState().stationAction;
}

std::string UpdateStationText(int32_t row) {
    return ScreenText<UIF_UpdateStationTable>(row);
}

Dialog* UpdateStationDialog(UifControl* control = nullptr) {
    if (Dialog* dialog = control ? control->GetDialog() : nullptr)
        return dialog;
    return DialogManager::Program().FindDialog(kUpdateStationLayout);
}

// The text row of a family's first upgrade path.
int32_t FirstPathText(int32_t family) {
    switch (family) {
    case 200:
        return 3;
    case 250:
        return 4;
    case 300:
        return 7;
    case 350:
        return 5;
    case 400:
        return 6;
    default:
        return 0;
    }
}

std::vector<int32_t> FamilyRows(int32_t family) {
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < StationTable::RowCount(); ++r)
        if (StationRowInFamily(r, family))
            rows.push_back(r);
    return rows;
}

bool FamilyHasPath(int32_t family, uint32_t path) {
    for (int32_t row : FamilyRows(family))
        if (GetStationUpgradeIndex(row, path) >= 0)
            return true;
    return false;
}

// The family's extensions offered on buttons 3 to 11: those its rows name.
std::vector<int32_t> FamilyExtensions(int32_t family) {
    std::vector<int32_t> found;
    for (int32_t row : FamilyRows(family)) {
        const StationRow* station = StationTable::Find(row);
        const ValueTable& table = station->PossibleExtentions;
        for (uint32_t c = 0; c < table.ColumnCount(); ++c) {
            const int32_t n = table.IntCell(c, 0);
            if (n >= 0 && StationExtensionOffered(family, n) &&
                std::find(found.begin(), found.end(), n) == found.end())
                found.push_back(n);
        }
    }
    if (found.size() > size_t(kExtensionButtons))
        found.resize(size_t(kExtensionButtons));
    return found;
}

// Whether the family's stations can be brought to a newer look this year
// (airship ports keep theirs).
bool FamilyHasNewerLook(int32_t family) {
    if (family == 350)
        return false;
    for (int32_t row : FamilyRows(family))
        if (GetCurrentGrafikSet(InGameWorld(), row) > 0)
            return true;
    return false;
}

void Offer(Button& button, int32_t value, const std::string& text, const std::string& tip) {
    button.SetUserValue(value);
    button.SetText(text);
    button.SetToolTipText(tip);
    button.SetChecked(value == SelectedAction());
    button.Enable();
    button.Show();
}

void Withhold(Button& button) {
    button.SetUserValue(-1);
    button.Uncheck();
    button.Hide();
}

constexpr const char* kToolTipImage = "ui_tooltip.tga";

// The action of the first checked button, -1 for none.
int32_t CheckedAction() {
    if (Dialog* dialog = UpdateStationDialog())
        for (int32_t b = 1; b <= kButtons; ++b)
            if (const Button* button = dialog->GetControlAs<Button>(b); button && button->IsChecked())
                return button->GetUserValue();
    return -1;
}

int32_t UpdateStationPlayerIndex() {
    const Player* player = GetCurrentPlayer(InGameWorld());
    return player ? int32_t(GetPlayerIndex(InGameWorld(), player)) : -1;
}

} // namespace

bool StationExtensionOffered(int32_t family, int32_t n) {
    const StationExtentionRow* row = StationExtentionTable::Find(n);
    if (family != 200 || !row || row->Type < 0 || row->Type > 30 || (1u << row->Type) != 8u)
        return true;
    std::vector<OfferedVehicleType> offered;
    ListAvailableVehicleTypes(InGameWorld(), kModeRoad, -1, offered);
    return std::any_of(offered.begin(), offered.end(), [](const OfferedVehicleType& entry) {
        const VehicleRow* vehicle = VehicleTable::Find(entry.type);
        const int32_t kind = vehicle ? vehicle->VehicleType : -1;
        return kind == 2 || kind == 3 || kind == 4 || kind == 18;
    });
}

bool StationFamilyHasActions(int32_t family) {
    return FamilyHasPath(family, 0) || FamilyHasPath(family, 1) || !FamilyExtensions(family).empty() ||
           FamilyHasNewerLook(family);
}

std::string HeadquartersExtensionTip(int32_t n, int64_t price) {
    std::string tip =
        FormatDatabaseText(UpdateStationText(kTextHeadquarters + n),
                           {FormatAmount(price), FormatAmount(GetHeadquarterBaseCosts(InGameWorld(), n))});
    if (const HeadquarterRow* row = HeadquarterTable::Find(n); row && !row->Description.empty())
        tip += "\n" + WithLineBreaks(row->Description);
    return tip;
}

std::string StationExtensionTip(int32_t n) {
    const StationExtentionRow* row = StationExtentionTable::Find(n);
    if (!row)
        return {};
    return WithLineBreaks(row->Name) + "\n" + WithLineBreaks(row->Description);
}

namespace {

// What the action's command answers for the player: what it would take
// from the company's money, or the price it asks where only the money is
// short; none where the command is refused otherwise.
std::optional<int64_t> AnsweredPrice(const CommandOutcome& outcome) {
    if (outcome.accepted)
        return outcome.cost;
    if (outcome.price > 0)
        return outcome.price;
    return std::nullopt;
}

// The command's answer for the player on the shown game; an upgrade takes
// the grown station's origin from it.
template <typename Command>
CommandOutcome AskForPlayer(Command& command, int32_t player) {
    const Game* game = InGameGame();
    if (!game)
        return CommandOutcome::Refused("no game is shown");
    command.SetPlayerId(uint8_t(player));
    CommandOutcome outcome = command.Query(*game);
    if constexpr (std::is_same_v<Command, StationUpgradeCommand>)
        if (outcome.hasTile) {
            command.originX = uint32_t(outcome.tileX);
            command.originY = uint32_t(outcome.tileY);
        }
    return outcome;
}

// The command a click with the action would post for the player on the
// station (the headquarters) under the pointer, handed to `use` with what
// it does and its query's answer. What stands under the pointer and which
// command the action means is the window's to find; whether the command may
// go ahead and what it costs is the query's. False when the action means no
// command there (nothing of the family under the pointer, another
// company's, no larger row, no newer look).
template <typename Use>
bool WithStationAction(int32_t family, int32_t action, int32_t player, Use&& use) {
    if (player < 0 || action < 0)
        return false;
    const auto answer = [player, &use](auto command, const std::string& what) {
        const CommandOutcome outcome = AskForPlayer(command, player);
        use(command, what, outcome);
        return true;
    };
    if (family == kHeadquartersFamily) {
        const int32_t part = action - kRestyleAction;
        const Headquarter* own = GetPlayerHeadquarter(InGameWorld(), uint32_t(player));
        if (!own || PickHeadquartersAtCursor() != own || part < 1 || part > kHeadquartersParts)
            return false;
        const HeadquarterRow* row = HeadquarterTable::Find(part);
        return answer(UpdateStationCommand(uint32_t(part)),
                      row ? WithLineBreaks(row->Name) : std::to_string(part));
    }
    // Another company's station is passed by here: an extension's command
    // asks only whether the station has room for it.
    const Station* station = PickStationAtCursor();
    if (!station || station->GetOwner() != player || !StationRowInFamily(station->GetKind(), family))
        return false;
    if (action == kRestyleAction) {
        const int32_t set = GetGrafikUpdate(InGameWorld(), *station);
        return set >= 0 && answer(StationRestyleCommand(station->GetId(), uint32_t(set)),
                                  UpdateStationText(kTextRestyle));
    }
    if (action == kUpgradeFirstPath || action == kUpgradeSecondPath) {
        const int32_t target =
            GetStationUpgradeIndex(station->GetKind(), uint32_t(action - kUpgradeFirstPath));
        return target >= 0 && answer(StationUpgradeCommand(station->GetId(), uint32_t(target), 0, 0),
                                     UpdateStationText(action == kUpgradeFirstPath ? FirstPathText(family)
                                                                                   : kTextSecondPath));
    }
    return answer(BuildStationExtentionCommand(station->GetId(), uint32_t(action)),
                  GetStationExtentionName(action));
}

} // namespace

std::string StationActionToolTip(int32_t family, int32_t action) {
    const int32_t player = UpdateStationPlayerIndex();
    std::string tip = UpdateStationText(kUpdateStationTextTitle) + "\n";
    std::string what;
    std::optional<int64_t> cost;
    const bool meant = WithStationAction(
        family, action, player,
        [&what, &cost](const GameCommand&, const std::string& text, const CommandOutcome& outcome) {
            what = text;
            cost = AnsweredPrice(outcome);
        });
    if (!meant || !cost) {
        // Over the company's own headquarters with no part chosen: the title alone.
        const int32_t part = action - kRestyleAction;
        const Headquarter* own =
            player >= 0 ? GetPlayerHeadquarter(InGameWorld(), uint32_t(player)) : nullptr;
        if (!meant && family == kHeadquartersFamily && own && PickHeadquartersAtCursor() == own &&
            (part < 1 || part > kHeadquartersParts))
            return tip;
        return tip + UpdateStationText(kTextUnable);
    }
    return tip + FormatDatabaseText(UpdateStationText(kTextAble), {what, FormatAmount(*cost)});
}

bool StationInFamily(const StationRow& station, int32_t family) {
    switch (family) {
    case 0:
        return station.ConnectionType == kModeTrack;
    case 200:
        return station.ConnectionType == kModeRoad;
    case 250:
        return station.ConnectionType == kModeWater;
    case 300:
        return station.ConnectionType == kModeAir && station.SupportedVehicleType == 16;
    case 350:
        return station.ConnectionType == kModeAir && station.SupportedVehicleType == 15;
    case 400:
        return station.ConnectionType == kModeAir && station.SupportedVehicleType == 14;
    default:
        return false;
    }
}

bool StationRowInFamily(int32_t row, int32_t family) {
    const StationRow* station = StationTable::Find(row);
    return station && StationInFamily(*station, family);
}

bool ApplyStationAction(int32_t family, int32_t action) {
    const int32_t player = UpdateStationPlayerIndex();
    bool posted = false;
    WithStationAction(
        family, action, player,
        [&posted](const GameCommand& command, const std::string&, const CommandOutcome& outcome) {
            // Short of money only, it goes to the game, which tells the player why it
            // is refused.
            if (!AnsweredPrice(outcome))
                return;
            if (Game* game = InGameGame())
                posted = game->Post(command);
        });
    return posted;
}

UIF_UpdateStation::UIF_UpdateStation(int32_t family) : InGameWindow(kUpdateStationName), family_(family) {}

UIF_UpdateStation::~UIF_UpdateStation() {
    // The tooltip may still wait to be drawn this frame.
    if (toolTip_)
        DialogManager::Program().ClearToolTipQueue();
}

bool UIF_UpdateStation::Step() {
    const bool result = InGameWindow::Step();
    DialogManager& manager = DialogManager::Program();
    const MapCell cell = Viewport::GetCursorCell();
    const bool overMap = MapFlags().worldInput && !manager.IsMouseOverDialog() && cell.x >= 0 &&
                         cell.y >= 0 && InGameWorld().Map().InMap(uint32_t(cell.x), uint32_t(cell.y));
    const bool family = Family() == kHeadquartersFamily;
    const bool overObject =
        overMap && (family ? PickHeadquartersAtCursor() != nullptr : PickStationAtCursor() != nullptr);
    if (!overObject) {
        if (toolTip_)
            toolTip_->Hide();
        return result;
    }
    if (!toolTip_) {
        toolTip_ = std::make_unique<ToolTip>(manager);
        toolTip_->SetDelay(500);
    }
    const std::string image = kToolTipImage;
    toolTip_->SetText(nullptr, StationActionToolTip(Family(), CheckedAction()), &image, 0xFFFFFFFFu);
    const UiPoint mouse = manager.Mouse().GetMousePos();
    toolTip_->UpdateHover(true, mouse);
    manager.QueueToolTip(toolTip_.get());
    return result;
}

void UIF_UpdateStation::OnMouseUp(const void* event) {
    const auto* mouse = static_cast<const MouseEvent*>(event);
    if (!mouse || mouse->button != 1 || !MapFlags().worldInput ||
        DialogManager::Program().IsMouseOverDialog())
        return;
    const MapCell cell = Viewport::GetCursorCell();
    if (cell.x < 0 || cell.y < 0 || !InGameWorld().Map().InMap(uint32_t(cell.x), uint32_t(cell.y)))
        return;
    SelectedAction() = CheckedAction();
    ApplyStationAction(Family(), SelectedAction());
}

void UIF_UpdateStation::OfferFamilyActions(UifControl* control) {
    Dialog* dialog = UpdateStationDialog(control);
    if (!dialog)
        return;
    dialog->MoveTo(96, DialogManager::Program().GetUiScreenRect().Height() - dialog->GetRect().Height() - 60);
    const int32_t family = family_;
    std::vector<Button*> buttons;
    for (int32_t b = 1; b <= kButtons; ++b)
        buttons.push_back(dialog->GetControlAs<Button>(b));
    for (Button* button : buttons)
        if (button)
            Withhold(*button);
    if (family == kHeadquartersFamily) {
        // A part is offered while its purchase has a price for the company:
        // not yet built, whether or not the money is there today. Its tip
        // states that price, the one the purchase charges.
        const int32_t player = UpdateStationPlayerIndex();
        for (int32_t n = 1; n <= kHeadquartersParts; ++n) {
            Button* button = buttons[size_t(n - 1)];
            if (!button || player < 0)
                continue;
            UpdateStationCommand purchase{uint32_t(n)};
            if (const std::optional<int64_t> price = AnsweredPrice(AskForPlayer(purchase, player)))
                Offer(*button, kRestyleAction + n, std::to_string(n), HeadquartersExtensionTip(n, *price));
        }
        return;
    }
    if (buttons[0] && FamilyHasPath(family, 0))
        Offer(*buttons[0], kUpgradeFirstPath, UpdateStationText(FirstPathText(family)),
              UpdateStationText(FirstPathText(family)));
    if (buttons[1] && FamilyHasPath(family, 1))
        Offer(*buttons[1], kUpgradeSecondPath, UpdateStationText(kTextSecondPath),
              UpdateStationText(kTextSecondPath));
    const std::vector<int32_t> extensions = FamilyExtensions(family);
    for (size_t i = 0; i < extensions.size(); ++i)
        if (Button* button = buttons[2 + i]) {
            const std::string extension = GetStationExtentionName(extensions[i]);
            Offer(*button, extensions[i], extension, StationExtensionTip(extensions[i]));
        }
    if (buttons[11] && FamilyHasNewerLook(family))
        Offer(*buttons[11], kRestyleAction, UpdateStationText(kTextRestyle), UpdateStationText(kTextRestyle));
}

void UIF_UpdateStation::SelectPressedAction(UifControl* control) {
    Dialog* dialog = UpdateStationDialog(control);
    if (!dialog)
        return;
    SelectedAction() = dialog->TakeOneChoice(control, 1, kButtons);
}

namespace {

const HandlerEntry kUpdateStationHandlers[] = {
    {"Init", &RunOnOpenWindow<UIF_UpdateStation, &UIF_UpdateStation::OfferFamilyActions>},
    {"Selected", &RunOnOpenWindow<UIF_UpdateStation, &UIF_UpdateStation::SelectPressedAction>},
};

} // namespace

void InstallUpdateStation() {
    HandlerRegistry::Program().RegisterTable(kUpdateStationName, kUpdateStationHandlers);
    RegisterInGameWindow(kUpdateStationName,
                         [] { return std::make_unique<UIF_UpdateStation>(LastPreMenuChoice().mode); });
}
