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
    UIF_LineSchedule() : InGameWindow("UIF_LineSchedule") {}
    bool Leave() override;
    bool Step() override;

    static void SetConnectionType(int32_t type);
    static void SetVehicleType(int32_t type);
    static void Init(UifControl* control);
    static void GoTo(UifControl* control);
    static void Schedule(UifControl* control);
    static void Delete(UifControl* control);
    // The tree's open/close callback: at most one line is open.
    static void OpenCloseChanged(TreeListItem* item);
    // Redraws the rows when the tree was scrolled.
    static void OnFrame();
    static void RefreshRows();
    static const std::vector<LineRecord>& Lines();
};

void InstallLineScheduleWindow();
