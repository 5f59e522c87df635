#include "ingame/line_schedule_window.h"

#include "app/text_format.h"
#include "data/generated/interface_tables.h"
#include "data/number_format.h"
#include "engine/viewport.h"
#include "gameloop/game.h"
#include "gameloop/vehicle_commands.h"
#include "ingame/panel.h"
#include "ingame/pre_menus.h"
#include "ingame/schedule_editor.h"
#include "ingame/schedule_window.h"
#include "transport/station.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tree_list_box.h"
#include "vehicles/schedule.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"
#include "world/player.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kLayout = "UIF_LineSchedule.uif";
constexpr int32_t kTree = 1, kRows = 3;
constexpr const char* kRowImage = "ui_row.tga";
constexpr int32_t kPanelSchedules = 3;

int32_t filterConnection = 0;
int32_t filterVehicleType = -1;
std::vector<LineRecord> lines;
int32_t shownFirstRow = -1;

Dialog* Window() {
    return DialogManager::Program().FindDialog(kLayout);
}

TreeListBox* Tree() {
    Dialog* dialog = Window();
    return dialog ? dialog->GetControlAs<TreeListBox>(kTree) : nullptr;
}

bool IsLocalCompanys(const VehicleSchedule& schedule) {
    const Player* current = GetCurrentPlayer();
    const int32_t local = current ? int32_t(GetPlayerIndex(current)) : -1;
    bool anyStation = false;
    for (uint32_t j = 0; j < schedule.GetStationStopCount(); ++j) {
        if (const Station* station = schedule.GetStationOfStop(j)) {
            anyStation = true;
            if (station->GetOwner() != local)
                return false;
        }
    }
    if (anyStation)
        return true;
    const Vehicle* vehicle = GetVehicle(schedule.GetVehicleHandle());
    return !vehicle || vehicle->GetOwner() == local;
}

int32_t ScheduleVehicleType(const VehicleSchedule& schedule) {
    const Vehicle* vehicle = GetVehicle(schedule.GetVehicleHandle());
    return vehicle ? vehicle->GetVehicleType() : -1;
}

void SumLine(LineRecord& line) {
    line.thisYear = line.lastYear = line.total = 0;
    line.count = 0;
    for (const LineRecord& child : line.children) {
        if (child.removed)
            continue;
        line.thisYear += child.thisYear;
        line.lastYear += child.lastYear;
        line.total += child.total;
        ++line.count;
    }
}

// The record a tree item stands for: a line's own (the single schedule of
// a one-schedule line) or a schedule of an opened line.
const LineRecord* Target(const TreeListItem* item, size_t* lineIndex, size_t* childIndex) {
    if (!item)
        return nullptr;
    const int32_t lineId = item->parent ? item->parent->id : item->id;
    if (lineId < 0 || size_t(lineId) >= lines.size())
        return nullptr;
    const LineRecord& line = lines[size_t(lineId)];
    size_t child = 0;
    if (item->parent)
        child = size_t(item->id);
    else if (line.count != 1)
        return nullptr;
    else
        while (child < line.children.size() && line.children[child].removed)
            ++child;
    if (child >= line.children.size())
        return nullptr;
    *lineIndex = size_t(lineId);
    *childIndex = child;
    return &line.children[child];
}

void FillTree() {
    TreeListBox* tree = Tree();
    if (!tree)
        return;
    tree->Clear();
    tree->SetDrawMode(0);
    for (size_t l = 0; l < lines.size(); ++l) {
        const LineRecord& line = lines[l];
        if (line.removed)
            continue;
        auto item = std::make_unique<TreeListItem>();
        item->id = int32_t(l);
        item->backgroundCollapsed = item->backgroundExpanded = kRowImage;
        TreeListItem* parent = tree->AddItem(std::move(item));
        if (line.count > 1) {
            for (size_t c = 0; c < line.children.size(); ++c) {
                if (line.children[c].removed)
                    continue;
                auto child = std::make_unique<TreeListItem>();
                child->id = int32_t(c);
                child->parent = parent;
                child->backgroundCollapsed = child->backgroundExpanded = kRowImage;
                parent->hasChildren = true;
                parent->children.push_back(std::move(child));
            }
        }
        if (!tree->GetSelectedItem())
            tree->SelectItem(parent);
    }
}

} // namespace

std::vector<LineRecord> BuildLineRecords(int32_t connectionType, int32_t vehicleType) {
    struct Found {
        LineRecord record;
        uint32_t created = 0;
    };
    std::vector<Found> found;
    for (uint32_t i = 0; i < GetScheduleCount(); ++i) {
        const VehicleSchedule* schedule = GetSchedule(i);
        if (!schedule || !IsLocalCompanys(*schedule) || int32_t(schedule->GetMode()) != connectionType)
            continue;
        if (vehicleType != -1 && ScheduleVehicleType(*schedule) != vehicleType)
            continue;
        Found f;
        f.record.name = schedule->GetName();
        f.record.scheduleIndex = int32_t(i);
        f.record.thisYear = schedule->GetPeriodIncome(0);
        f.record.lastYear = schedule->GetPeriodIncome(1);
        f.record.total = schedule->GetTotalIncome();
        f.record.count = 1;
        f.created = schedule->GetCreated();
        found.push_back(std::move(f));
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const int order = std::strcmp(a.record.name.c_str(), b.record.name.c_str());
        return order != 0 ? order < 0 : a.created < b.created;
    });
    std::vector<LineRecord> out;
    for (size_t k = 0; k < found.size(); ++k) {
        if (k == 0 || found[k].record.name != found[k - 1].record.name) {
            LineRecord line;
            line.name = found[k].record.name;
            line.scheduleIndex = found[k].record.scheduleIndex;
            out.push_back(std::move(line));
        }
        out.back().children.push_back(found[k].record);
        SumLine(out.back());
    }
    return out;
}

bool RemoveScheduleFromLine(std::vector<LineRecord>& all, size_t line, size_t child) {
    if (line >= all.size() || child >= all[line].children.size())
        return false;
    LineRecord& record = all[line];
    record.children[child].removed = 1;
    SumLine(record);
    if (record.count == 0)
        record.removed = 1;
    return record.count <= 1;
}

std::string LineAmountsText(const LineRecord& record) {
    std::string format;
    UIF_LineScheduleTable::GetUIText(0, &format);
    for (size_t at = format.find("\\n"); at != std::string::npos; at = format.find("\\n", at))
        format.replace(at, 2, "\n");
    return FormatDatabaseText(
        format, {FormatAmount(record.total), FormatAmount(record.lastYear), FormatAmount(record.thisYear)});
}

void UIF_LineSchedule::SetConnectionType(int32_t type) {
    filterConnection = type;
}

void UIF_LineSchedule::SetVehicleType(int32_t type) {
    filterVehicleType = type;
}

const std::vector<LineRecord>& UIF_LineSchedule::Lines() {
    return lines;
}

bool UIF_LineSchedule::Leave() {
    shownFirstRow = -1;
    return InGameWindow::Leave();
}

bool UIF_LineSchedule::Step() {
    if (TreeListBox* tree = Tree(); tree && tree->GetFirstVisibleRow() != shownFirstRow)
        RefreshRows();
    return true;
}

void UIF_LineSchedule::Init(UifControl*) {
    Dialog* dialog = Window();
    if (!dialog)
        return;
    DialogManager& manager = DialogManager::Program();
    dialog->MoveTo(96, manager.GetUiScreenRect().Height() - dialog->GetRect().Height() - 60);
    lines = BuildLineRecords(filterConnection, filterVehicleType);
    if (TreeListBox* tree = Tree()) {
        tree->SetOpenCloseCallback([](TreeListItem*) { RefreshRows(); });
        FillTree();
    }
    RefreshRows();
}

void UIF_LineSchedule::RefreshRows() {
    Dialog* dialog = Window();
    TreeListBox* tree = Tree();
    if (!dialog || !tree)
        return;
    shownFirstRow = tree->GetFirstVisibleRow();
    for (int32_t r = 0; r < kRows; ++r) {
        auto* name = dialog->GetControlAs<Text>(13 + 10 * r);
        auto* amounts = dialog->GetControlAs<Text>(14 + 10 * r);
        const TreeListItem* item = tree->GetItemAtRow(shownFirstRow + r);
        const LineRecord* record = nullptr;
        if (item && !item->parent && item->id >= 0 && size_t(item->id) < lines.size())
            record = &lines[size_t(item->id)];
        else if (item && item->parent && item->parent->id >= 0 && size_t(item->parent->id) < lines.size() &&
                 item->id >= 0 && size_t(item->id) < lines[size_t(item->parent->id)].children.size())
            record = &lines[size_t(item->parent->id)].children[size_t(item->id)];
        std::string nameText, amountsText;
        if (record) {
            nameText = record->count > 1 ? FormatDatabaseText("%s (%d)", {record->name, record->count})
                                         : record->name;
            amountsText = LineAmountsText(*record);
        }
        if (name)
            name->SetText(nameText);
        if (amounts)
            amounts->SetText(amountsText);
    }
}

void UIF_LineSchedule::GoTo(UifControl*) {
    size_t l = 0, c = 0;
    TreeListBox* tree = Tree();
    const LineRecord* target = Target(tree ? tree->GetSelectedItem() : nullptr, &l, &c);
    const VehicleSchedule* schedule = target ? GetSchedule(uint32_t(target->scheduleIndex)) : nullptr;
    const Vehicle* vehicle = schedule ? GetVehicle(schedule->GetVehicleHandle()) : nullptr;
    if (!vehicle)
        return;
    int32_t x = vehicle->GetX(), y = vehicle->GetY();
    if (vehicle->GetState() == kStateWaitsPlacing) {
        if (const Station* station = schedule->GetStationOfStop(0)) {
            x = station->GetOriginX();
            y = station->GetOriginY();
        }
    } else {
        vehicle->GetHeadPosition(x, y);
    }
    Viewport::CenterOn(x, y);
}

void UIF_LineSchedule::Schedule(UifControl*) {
    size_t l = 0, c = 0;
    TreeListBox* tree = Tree();
    const LineRecord* target = Target(tree ? tree->GetSelectedItem() : nullptr, &l, &c);
    const VehicleSchedule* schedule = target ? GetSchedule(uint32_t(target->scheduleIndex)) : nullptr;
    if (!schedule)
        return;
    ResetEditorState();
    ScheduleEditorState& editor = EditorState();
    editor.working = CopySchedule(*schedule, 0);
    editor.vehicle = GetVehicle(schedule->GetVehicleHandle()) ? schedule->GetVehicleHandle() : 0;
    const auto block = schedule->GetSettingsBlock();
    for (size_t i = 0; i < editor.consist.size(); ++i)
        editor.consist[i] = block[i];
    if (!editor.consist[0] && editor.vehicle)
        editor.consist = {editor.vehicle};
    UIF_Schedule::SetVehicleTypeFilter(0);
    CloseScreensDownTo(kIdleScreenName);
    UIF_Panel::ReleaseActiveButton();
    UIF_Panel::SetActiveButton(kPanelSchedules);
    PushInGameWindow("UIF_Schedule");
}

void UIF_LineSchedule::Delete(UifControl*) {
    size_t l = 0, c = 0;
    TreeListBox* tree = Tree();
    const LineRecord* target = Target(tree ? tree->GetSelectedItem() : nullptr, &l, &c);
    if (!target)
        return;
    Game* game = InGameGame();
    if (game && target->scheduleIndex >= 0)
        game->Post(DeleteScheduleCommand(uint32_t(target->scheduleIndex)));
    const int32_t row = tree->GetRowOfItem(tree->GetSelectedItem());
    RemoveScheduleFromLine(lines, l, c);
    FillTree();
    // The selection moves to the row now at that place, else the last.
    if (TreeListItem* at = tree->GetItemAtRow(row))
        tree->SelectItem(at);
    else if (TreeListItem* last = tree->GetItemAtRow(tree->GetRowCount() - 1))
        tree->SelectItem(last);
    RefreshRows();
}

namespace {

void Close(UifControl*) {
    DialogManager::Program().CloseDialog(kLayout);
    Screen* top = ScreenStack::InGame().Top();
    if (top && top->name == "UIF_LineSchedule")
        ScreenStack::InGame().CloseTopScreen();
}

const HandlerEntry kLineScheduleHandlers[] = {
    {"Init", &UIF_LineSchedule::Init},     {"Close", &Close},
    {"GoTo", &UIF_LineSchedule::GoTo},     {"Schedule", &UIF_LineSchedule::Schedule},
    {"Delete", &UIF_LineSchedule::Delete},
};

} // namespace

void InstallLineScheduleWindow() {
    HandlerRegistry::Program().RegisterTable("UIF_LineSchedule", kLineScheduleHandlers);
    RegisterInGameWindow("UIF_LineSchedule", [] {
        const PreMenuChoice& choice = LastPreMenuChoice();
        UIF_LineSchedule::SetConnectionType(choice.connectionType);
        UIF_LineSchedule::SetVehicleType(choice.vehicleType);
        return std::make_unique<UIF_LineSchedule>();
    });
}
