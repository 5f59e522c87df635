/*
 * Lists the local company's schedules as a tree of lines, where schedules of the same name form
 * one line. The records in lines_ are built when the layout's Init runs, and the tree's items
 * carry indexes into them as ids, so records are marked as removed and not erased. The tree
 * handles scrolling, selection and opening, while the texts and icons of the visible rows are
 * separate controls that RefreshRows fills from the same records. Buttons act on the one schedule
 * that the selected row stands for. Any change to the records or the scroll position must be
 * followed by RefreshRows.
 */
#include "ingame/line_schedule_window.h"
#include "ingame/in_game_windows.h"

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
#include "ingame/vehicle_tree_rows.h"
#include "transport/station.h"
#include "ui/dialog_manager.h"
#include "ui/handler_registry.h"
#include "ui/widgets/button.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tree_list_box.h"
#include "vehicles/schedule.h"
#include "vehicles/schedule_list.h"
#include "vehicles/vehicle.h"
#include "world/data_text.h"
#include "world/player.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kLineScheduleWindowLayout = "UIF_LineSchedule.uif";
// kTree is the tree's control id in the layout; kRows is how many rows have text and icon
// controls, and so how many records are drawn at once.
constexpr int32_t kTree = 1, kRows = 3;
constexpr const char* kLineScheduleWindowRowImage = "line_schedule_listbox_slots.tga";
constexpr const char* kOpenedMark = "line_schedule_opened.tga";
constexpr const char* kClosedMark = "line_schedule_closed.tga";
constexpr int32_t kRowIcons = 8;

Dialog* TheLineSchedule() {
    return DialogManager::Program().FindDialog(kLineScheduleWindowLayout);
}

TreeListBox* Tree() {
    Dialog* dialog = TheLineSchedule();
    return dialog ? dialog->GetControlAs<TreeListBox>(kTree) : nullptr;
}

// One station of another company on the route is enough to reject the schedule. Stops without a
// station do not count; when no stop has one, the vehicle's owner decides, and a schedule without
// a vehicle either is accepted.
bool IsLocalCompanys(const VehicleSchedule& schedule) {
    const Player* current = GetCurrentPlayer(InGameWorld());
    const int32_t local = current ? int32_t(GetPlayerIndex(InGameWorld(), current)) : -1;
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
    const Vehicle* vehicle = GetVehicle(InGameWorld(), schedule.GetVehicleHandle());
    return !vehicle || vehicle->GetOwner() == local;
}

// A schedule without a vehicle answers -1, so BuildLines lists it only when it is asked for all
// vehicle types.
int32_t ScheduleVehicleType(const VehicleSchedule& schedule) {
    const Vehicle* vehicle = GetVehicle(InGameWorld(), schedule.GetVehicleHandle());
    return vehicle ? vehicle->GetVehicleType() : -1;
}

// Adds up from zero over the schedules still present, so it can be called again after each change.
// The count it leaves decides how the row looks and whether its buttons have a target.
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

// The rows' walk: a removed record takes no row; an open one shows its
// schedules below it.
void DrawRow(const LineRecord& record, int32_t& counter, int32_t firstRow, int32_t rows,
             std::vector<const LineRecord*>& out) {
    if (record.removed)
        return;
    // Rows above the first visible one are counted too, and an open line up there still walks its
    // schedules. With firstRow 2 and three rows, numbers 0 and 1 are passed over and 2, 3 and 4
    // are taken.
    const int32_t n = counter++;
    if (n >= firstRow) {
        if (n - firstRow >= rows)
            return;
        out.push_back(&record);
    }
    if (!record.open)
        return;
    for (const LineRecord& child : record.children) {
        if (counter - firstRow >= rows)
            break;
        DrawRow(child, counter, firstRow, rows, out);
    }
}

} // namespace

// The schedule's mode has to equal connectionType; a vehicleType of -1 takes every type. The
// result is a copy of the figures at the time of the call.
std::vector<LineRecord> BuildLines(int32_t connectionType, int32_t vehicleType) {
    struct Found {
        LineRecord record;
        uint32_t created = 0;
    };
    std::vector<Found> found;
    for (uint32_t i = 0; i < GetScheduleCount(InGameWorld()); ++i) {
        const VehicleSchedule* schedule = GetSchedule(InGameWorld(), i);
        if (!schedule || !IsLocalCompanys(*schedule) || int32_t(schedule->GetMode()) != connectionType)
            continue;
        if (vehicleType != -1 && ScheduleVehicleType(*schedule) != vehicleType)
            continue;
        Found f;
        f.record.name = schedule->GetName();
        f.record.scheduleIndex = int32_t(i);
        DispatchByMode(InGameWorld(), *schedule, 0, true, f.record.composition);
        f.record.thisYear = schedule->GetPeriodIncome(0);
        f.record.lastYear = schedule->GetPeriodIncome(1);
        f.record.total = schedule->GetTotalIncome();
        // A schedule counts as one, so its row shows icons and a plain name, as a line with a
        // single schedule does.
        f.record.count = 1;
        f.created = schedule->GetCreated();
        found.push_back(std::move(f));
    }
    // Sorting by name brings schedules of one line next to each other, which the grouping below
    // relies on. Equal names go by creation value, the lowest first.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const int order = std::strcmp(a.record.name.c_str(), b.record.name.c_str());
        return order != 0 ? order < 0 : a.created < b.created;
    });
    std::vector<LineRecord> out;
    for (size_t k = 0; k < found.size(); ++k) {
        // A new line starts where the name differs from the one before: the names A, A, B give
        // line A with two schedules and line B with one. The line takes its composition from its
        // first schedule.
        if (k == 0 || found[k].record.name != found[k - 1].record.name) {
            LineRecord line;
            line.name = found[k].record.name;
            line.scheduleIndex = found[k].record.scheduleIndex;
            line.composition = found[k].record.composition;
            out.push_back(std::move(line));
        }
        out.back().children.push_back(found[k].record);
        SumLine(out.back());
    }
    return out;
}

// Answers true when the line has gone or has shrunk to a single row. Going from three schedules to
// two answers false, from two to one true with the line closed, and from one to none true with the
// line removed. A bad index or a schedule already removed changes nothing and answers false.
bool RemoveScheduleFromLine(std::vector<LineRecord>& all, size_t line, size_t child) {
    if (line >= all.size() || child >= all[line].children.size())
        return false;
    LineRecord& record = all[line];
    if (record.children[child].removed)
        return false;
    record.children[child].removed = 1;
    SumLine(record);
    if (record.count == 0) {
        record.removed = 1;
        return true;
    }
    if (record.count > 1)
        return false;
    // One schedule left: the line becomes its single, closed row.
    record.open = 0;
    // The remaining schedule need not be the first one, so the line's icons are taken from it.
    for (const LineRecord& rest : record.children)
        if (!rest.removed)
            record.composition = rest.composition;
    return true;
}

// The pointers lead into the given vector and hold only until it is rebuilt. With firstRow 1 and
// three rows, an open line of two schedules followed by a closed line gives both schedules and
// then the closed line.
std::vector<const LineRecord*> ShownRecords(const std::vector<LineRecord>& all, int32_t firstRow,
                                            int32_t rows) {
    std::vector<const LineRecord*> out;
    int32_t counter = 0;
    for (const LineRecord& line : all) {
        if (counter - firstRow >= rows)
            break;
        DrawRow(line, counter, firstRow, rows, out);
    }
    return out;
}

// Keeps at most one line open, in the records and in the tree alike. The item's expanded flag is
// taken as the new state; a null item, a schedule's row or an id out of range is ignored.
void SwitchOpenLine(std::vector<LineRecord>& all, TreeListItem*& open, TreeListItem* item) {
    if (!item || item->parent || item->id < 0 || size_t(item->id) >= all.size())
        return;
    all[size_t(item->id)].open = item->expanded ? 1 : 0;
    if (open == item) {
        open = nullptr;
        return;
    }
    // Another line was open: its record and its tree item are both closed, or the rows drawn would
    // no longer match the tree.
    if (open) {
        if (open->id >= 0 && size_t(open->id) < all.size())
            all[size_t(open->id)].open = 0;
        open->expanded = false;
    }
    open = item->expanded ? item : nullptr;
}

std::array<std::string, 8> LineRowIcons(const LineRecord& record) {
    std::array<std::string, 8> icons;
    // A line of several schedules has no single consist to show, so all its icons stay empty.
    // Otherwise the first eight parts are shown and unused places stay empty.
    if (record.count >= 2)
        return icons;
    const Player* local = GetCurrentPlayer(InGameWorld());
    const uint8_t colour = VehicleColourOf(local);
    for (size_t i = 0; i < icons.size() && i < record.composition.size(); ++i)
        icons[i] = ConsistPartIcon(record.composition[i], colour);
    return icons;
}

std::string GetLineScheduleText(int32_t row) {
    return ScreenText<UIF_LineScheduleTable>(row);
}

// The amounts fill the text's places in this order: total, last year, this year.
std::string LineAmountsText(const LineRecord& record) {
    return FormatDatabaseText(
        GetLineScheduleText(0),
        {FormatAmount(record.total), FormatAmount(record.lastYear), FormatAmount(record.thisYear)});
}

// Finds the schedule that a tree row stands for. A schedule's row names it by its own id and its
// parent's; a line's row does so only while one schedule is left, and a line of several answers
// null. The two indexes are written only on success.
const LineRecord* UIF_LineSchedule::TargetLine(const TreeListItem* item, size_t* lineIndex,
                                               size_t* childIndex) const {
    if (!item)
        return nullptr;
    const int32_t lineId = item->parent ? item->parent->id : item->id;
    if (lineId < 0 || size_t(lineId) >= lines_.size())
        return nullptr;
    const LineRecord& line = lines_[size_t(lineId)];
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

void UIF_LineSchedule::FillTree() {
    TreeListBox* tree = Tree();
    if (!tree)
        return;
    // openLine_ points at an item of the tree, so it is dropped before the tree is cleared and set
    // again if an open line is rebuilt.
    openLine_ = nullptr;
    tree->Clear();
    tree->SetDrawMode(0);
    auto newItem = [](int32_t id, TreeListItem* parent) {
        return NewTreeRow(id, parent, kLineScheduleWindowRowImage);
    };
    for (size_t l = 0; l < lines_.size(); ++l) {
        LineRecord& line = lines_[l];
        if (line.removed)
            continue;
        TreeListItem* parent = tree->AddItem(newItem(int32_t(l), nullptr));
        if (line.count > 1) {
            parent->iconExpanded = kOpenedMark;
            parent->iconCollapsed = kClosedMark;
            for (size_t c = 0; c < line.children.size(); ++c) {
                if (line.children[c].removed)
                    continue;
                parent->hasChildren = true;
                parent->children.push_back(newItem(int32_t(c), parent));
            }
            // The open state comes from the record, so a line stays open when the tree is rebuilt
            // after a deletion.
            parent->expanded = line.open != 0;
            if (parent->expanded)
                openLine_ = parent;
        } else {
            line.open = 0;
        }
        if (!tree->GetSelectedItem())
            tree->SelectItem(parent);
    }
}

bool UIF_LineSchedule::Step() {
    return true;
}

void UIF_LineSchedule::OpenCloseChanged(TreeListItem* item) {
    SwitchOpenLine(lines_, openLine_, item);
    RefreshRows();
}

void UIF_LineSchedule::ShowLines(UifControl*) {
    openLine_ = nullptr;
    Dialog* dialog = TheLineSchedule();
    if (!dialog)
        return;
    // The rows follow the tree's scrolling. The dialog may outlive this
    // window: its calls find the open one.
    dialog->SetFrameHandler([] {
        UIF_LineSchedule* window = OpenInGameWindow<UIF_LineSchedule>();
        if (TreeListBox* tree = Tree();
            window && tree && tree->GetFirstVisibleRow() != window->shownFirstRow_)
            window->RefreshRows();
    });
    DialogManager& manager = DialogManager::Program();
    dialog->MoveTo(96, manager.GetUiScreenRect().Height() - dialog->GetRect().Height() - 60);
    // The window works on this copy from here on; later steps change only its marks and sums, and
    // the schedules are read again only at the next Init.
    lines_ = BuildLines(connectionType_, vehicleType_);
    if (TreeListBox* tree = Tree()) {
        tree->SetOpenCloseCallback([](TreeListItem* item) {
            if (UIF_LineSchedule* window = OpenInGameWindow<UIF_LineSchedule>())
                window->OpenCloseChanged(item);
        });
        FillTree();
    }
    RefreshRows();
}

void UIF_LineSchedule::RefreshRows() {
    Dialog* dialog = TheLineSchedule();
    TreeListBox* tree = Tree();
    if (!dialog || !tree)
        return;
    // Remembered for the frame handler, which redraws only when the tree's first visible row
    // differs from it.
    shownFirstRow_ = tree->GetFirstVisibleRow();
    const std::vector<const LineRecord*> shown = ShownRecords(lines_, shownFirstRow_, kRows);
    for (int32_t r = 0; r < kRows; ++r) {
        // A row without a record still gets empty texts and icons, which wipes what it showed
        // before.
        const LineRecord* record = size_t(r) < shown.size() ? shown[size_t(r)] : nullptr;
        std::string nameText, amountsText;
        std::array<std::string, 8> icons;
        if (record) {
            // A line named Coal with three schedules reads "Coal (3)".
            nameText = record->count > 1 ? FormatDatabaseText("%s (%d)", {record->name, record->count})
                                         : record->name;
            amountsText = LineAmountsText(*record);
            icons = LineRowIcons(*record);
        }
        if (auto* nameLabel = dialog->GetControlAs<Text>(13 + 10 * r))
            nameLabel->SetText(nameText);
        if (auto* amounts = dialog->GetControlAs<Text>(14 + 10 * r))
            amounts->SetText(amountsText);
        // Controls are numbered in steps of ten per row, and the icons run backwards: in row 0
        // part 0 is control 12 and part 7 control 5, in row 1 they are 22 and 15.
        for (int32_t i = 0; i < kRowIcons; ++i)
            if (auto* icon = dialog->GetControlAs<Button>(12 - i + 10 * r))
                icon->SetIcon(icons[size_t(i)], 1);
    }
}

const VehicleSchedule* UIF_LineSchedule::SelectedSchedule() const {
    size_t l = 0, c = 0;
    const TreeListBox* tree = Tree();
    const LineRecord* target = TargetLine(tree ? tree->GetSelectedItem() : nullptr, &l, &c);
    return target ? GetSchedule(InGameWorld(), uint32_t(target->scheduleIndex)) : nullptr;
}

void UIF_LineSchedule::CentreOnVehicle(UifControl*) {
    const VehicleSchedule* schedule = SelectedSchedule();
    const Vehicle* vehicle = schedule ? GetVehicle(InGameWorld(), schedule->GetVehicleHandle()) : nullptr;
    if (!vehicle)
        return;
    int32_t x = vehicle->GetX(), y = vehicle->GetY();
    // A vehicle still waiting to be placed is shown at the station of its first stop; if that stop
    // has none, its own coordinates are used.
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

void UIF_LineSchedule::EditSelectedSchedule(UifControl*) {
    const VehicleSchedule* schedule = SelectedSchedule();
    if (!schedule)
        return;
    // The editor's state is a local filled before the screens close, because closing them deletes
    // this window. After that only the local is used, no member.
    ScheduleEditorState editor;
    const Player* local = GetCurrentPlayer(InGameWorld());
    EditSchedule(editor, *schedule, local ? int32_t(GetPlayerIndex(InGameWorld(), local)) : -1);
    // Closing the screens down to the map closes this window too.
    CloseScreensDownTo(kIdleScreenName);
    UIF_Panel::ReleaseActiveButton();
    OpenScheduleEditor(std::move(editor));
}

void UIF_LineSchedule::DeleteSelectedSchedule(UifControl*) {
    size_t l = 0, c = 0;
    TreeListBox* tree = Tree();
    const LineRecord* target = TargetLine(tree ? tree->GetSelectedItem() : nullptr, &l, &c);
    if (!target)
        return;
    Game* game = InGameGame();
    if (game && target->scheduleIndex >= 0)
        game->Post(DeleteScheduleCommand(uint32_t(target->scheduleIndex)));
    // The row and its kind are read before FillTree, which clears the tree and with it the items
    // they come from.
    const int32_t row = tree->GetRowOfItem(tree->GetSelectedItem());
    const bool scheduleRow = tree->GetSelectedItem()->parent != nullptr;
    const bool collapsed = RemoveScheduleFromLine(lines_, l, c);
    FillTree();
    // A line left with one schedule keeps the selection on its own row;
    // otherwise it moves to the row now at that place, else the last.
    TreeListItem* lineRow = nullptr;
    // With a line at row 0 and its two schedules at rows 1 and 2, deleting row 2 leaves only row
    // 0, and row 2 may now belong to another line. So the line's row is looked up by its id.
    for (int32_t r = 0; collapsed && scheduleRow && r < tree->GetRowCount() && !lineRow; ++r)
        if (TreeListItem* at = tree->GetItemAtRow(r); at && !at->parent && at->id == int32_t(l))
            lineRow = at;
    if (lineRow)
        tree->SelectItem(lineRow);
    else if (TreeListItem* at = tree->GetItemAtRow(row))
        tree->SelectItem(at);
    else if (TreeListItem* last = tree->GetItemAtRow(tree->GetRowCount() - 1))
        tree->SelectItem(last);
    RefreshRows();
}

void UIF_LineSchedule::CloseList(UifControl*) {
    // This deletes the window, so it has to stay the last step.
    CloseThisWindow();
}

namespace {

const HandlerEntry kLineScheduleHandlers[] = {
    {"Init", OnOpenWindow<&UIF_LineSchedule::ShowLines>},
    {"Close", OnOpenWindow<&UIF_LineSchedule::CloseList>},
    {"Cancel", OnOpenWindow<&UIF_LineSchedule::CloseList>},
    {"GoTo", OnOpenWindow<&UIF_LineSchedule::CentreOnVehicle>},
    {"Schedule", OnOpenWindow<&UIF_LineSchedule::EditSelectedSchedule>},
    {"Delete", OnOpenWindow<&UIF_LineSchedule::DeleteSelectedSchedule>},
};

} // namespace

void InstallLineScheduleWindow() {
    HandlerRegistry::Program().RegisterTable("UIF_LineSchedule", kLineScheduleHandlers);
    // The factory reads the pre-menu's choice when the window is opened, not when it is
    // registered, so each opening lists the connection and vehicle type chosen last.
    RegisterInGameWindow("UIF_LineSchedule", [] {
        const PreMenuChoice& choice = LastPreMenuChoice();
        return std::make_unique<UIF_LineSchedule>(choice.connectionType, choice.vehicleType);
    });
}
