// The line schedule window ("UIF_LineSchedule"): the company's schedules of
// one vehicle group, gathered into lines by their names, with their income;
// a schedule can be shown on the map, opened in the schedule editor or
// deleted.
#pragma once

#include "ingame/in_game_windows.h"
#include "vehicles/train_composition.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class UifControl;
struct TreeListItem;
class VehicleSchedule;

// One schedule of a line, or a line with the sums of its schedules. The
// amounts are kept whole: a company's income passes 32 bits.
struct LineRecord {
    std::string name;
    // The powered units of the schedule's train, for the row's icons.
    std::vector<CompositionPart> composition;
    int32_t scheduleIndex = -1;
    int64_t thisYear = 0;
    int64_t lastYear = 0;
    int64_t total = 0;
    std::vector<LineRecord> children;
    uint8_t open = 0;
    uint8_t removed = 0;
    int32_t count = 0;
};

// The lines of the local company's schedules of the connection type (and
// vehicle type, -1 any), by name, schedules of one name in the order they
// were made.
std::vector<LineRecord> BuildLines(int32_t connectionType, int32_t vehicleType);
// Marks schedule `child` of line `line` removed and sums the line again;
// true when the line turned into a single row (its remaining schedule's
// icons, closed) or has none left.
bool RemoveScheduleFromLine(std::vector<LineRecord>& lines, size_t line, size_t child);
// The records the window's rows show from row `firstRow` on, at most
// `rows`: the lines not removed and the schedules of an opened line.
std::vector<const LineRecord*> ShownRecords(const std::vector<LineRecord>& lines, int32_t firstRow,
                                            int32_t rows);
// The tree opened or closed line row `item`: its line's open byte follows,
// and a line opened before is closed, so that at most one is open.
void SwitchOpenLine(std::vector<LineRecord>& lines, TreeListItem*& openLine, TreeListItem* item);
// The eight icons of a row: the train's units, for a single schedule only.
std::array<std::string, 8> LineRowIcons(const LineRecord& record);
// A text of the window, each backslash-n turned into a line break.
std::string GetLineScheduleText(int32_t row);
// Text row 0 of the window filled with a record's amounts.
std::string LineAmountsText(const LineRecord& record);

class UIF_LineSchedule : public InGameWindow {
public:
    // The window over the schedules of the connection type and vehicle
    // type (-1 any).
    UIF_LineSchedule(int32_t connectionType, int32_t vehicleType)
        : InGameWindow("UIF_LineSchedule"), connectionType_(connectionType), vehicleType_(vehicleType) {}
    bool Step() override;

    // The layout's handlers ("Init", "GoTo", "Schedule", "Delete", "Close"
    // and "Cancel"), bound to the open window.
    // Gathers the lines and fills the tree and the rows.
    void ShowLines(UifControl* control);
    // Centres the map on the selected schedule's vehicle.
    void CentreOnVehicle(UifControl* control);
    // Opens the selected schedule in the schedule editor.
    void EditSelectedSchedule(UifControl* control);
    // Deletes the selected schedule in the world and takes it off the list.
    void DeleteSelectedSchedule(UifControl* control);
    // Closes this window, wherever it stands.
    void CloseList(UifControl* control);

private:
    // The tree's open/close callback: at most one line is open.
    void OpenCloseChanged(TreeListItem* item);
    void RefreshRows();
    void FillTree();
    // The record a tree item stands for: a line's own (the single schedule
    // of a one-schedule line) or a schedule of an opened line.
    const LineRecord* TargetLine(const TreeListItem* item, size_t* lineIndex, size_t* childIndex) const;
    // The schedule of the tree's selected row; null without one.
    const VehicleSchedule* SelectedSchedule() const;

    int32_t connectionType_ = 0;
    int32_t vehicleType_ = -1;
    std::vector<LineRecord> lines_;
    // The tree's first row as the rows last showed it.
    int32_t shownFirstRow_ = -1;
    // The tree item of the opened line; items die with the tree's rebuild,
    // so every rebuild sets it again.
    TreeListItem* openLine_ = nullptr;
};

void InstallLineScheduleWindow();
