// mdtool mission: the campaign mission a saved game is, with its goals and
// their states, and the making of a mission from a saved game: its mission
// number (the row of MissionControl) and its goals, each open; and the
// mission's row of a database file (region, next mission, title and the
// briefing, whose goals are written from the saved game's goals).
#include "tools/mdtool/command.h"
#include "tools/mdtool/db_read.h"
#include "tools/mdtool/tool_game.h"

#include "data/database.h"
#include "economy/city.h"
#include "world/game_settings.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace mdtool {
namespace {

// Shows the mission and goals of a saved game, writes a mission number and goals into a copy of a
// save, or fills the mission's row in a database file. RunMission picks the action from the
// arguments. ParseGoal turns command words into goals for Set, and GoalSentences turns the goals
// of a loaded save back into text for Brief. All three actions load the save with the data in
// "gamedata", and Set and Brief check their arguments before loading anything.
constexpr const char* kMissionUsage =
    "mission FILE | mission set IN OUT --number N [--goal KIND VALUE]... (KIND: money, deadline, passengers, "
    "factories, town (VALUE a town's number or all), income-year, income-total) | mission brief SAVE DB "
    "--region R --next N --title EN DE --lead EN DE";

// The goal kinds by name, in kind order.
constexpr std::array<const char*, kGoalKindCount> kKindNames = {
    "money", "deadline", "passengers", "factories", "town", "income-year", "income-total"};
// Indexed by the numeric value of a goal's state, so the order matters.
constexpr std::array<const char*, 3> kStateNames = {"reached", "failed", "open"};

// The whole text must be one number: "-5" passes, while "+5", "5x" and an empty text fail.
bool ParseSigned(std::string_view text, int64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// A goal from its kind's name and value; false for an unknown kind or a
// value the kind cannot hold (amounts are signed 64-bit, years and town
// numbers 32-bit).
bool ParseGoal(const std::string& kindName, const std::string& valueText, MissionGoal& goal) {
    uint32_t kind = 0;
    // The position in kKindNames is the kind's numeric value, so the table must stay in the order
    // of GoalKind. Reaching kGoalKindCount means no name matched.
    while (kind < kGoalKindCount && kindName != kKindNames[kind])
        ++kind;
    if (kind == kGoalKindCount)
        return false;
    goal.kind = GoalKind(kind);
    // Only the town kind knows the word "all"; for the others it goes on to the number parser and
    // is refused.
    if (goal.kind == GoalKind::TownConnected && valueText == "all") {
        goal.value = kAllTowns;
        return true;
    }
    int64_t value = 0;
    if (!ParseSigned(valueText, value))
        return false;
    // Amounts may be negative. They are stored as unsigned 64-bit values and cast back to signed
    // when shown, so -5 survives the round trip.
    const bool amount = goal.kind == GoalKind::Money || goal.kind == GoalKind::StatisticSumColumn0 ||
                        goal.kind == GoalKind::StatisticSumColumn2;
    // Other kinds take 0 to 4294967295; the value is parsed as 64-bit first so that 4294967296 is
    // refused and not wrapped to 0.
    if (!amount && (value < 0 || value > int64_t(UINT32_MAX)))
        return false;
    goal.value = uint64_t(value);
    return true;
}

int Show(const std::string& path) {
    ToolGame tool;
    if (!LoadDataAndSavedGame(tool, "gamedata", path))
        return 1;
    const uint32_t mission = tool.game.GetWorld().uiState.CurrentMission;
    // All bits set marks a save that is no mission.
    if (mission == 0xFFFFFFFFu)
        std::printf("mission none\n");
    else
        std::printf("mission %u\n", mission);
    const MissionGoals& goals = tool.game.Goals();
    for (const MissionGoal& goal : goals.Goals()) {
        const bool amount = goal.kind == GoalKind::Money || goal.kind == GoalKind::StatisticSumColumn0 ||
                            goal.kind == GoalKind::StatisticSumColumn2;
        // The remainders keep both indices inside their tables whatever number a goal holds.
        std::printf("goal %s %s ", kKindNames[uint32_t(goal.kind) % kGoalKindCount],
                    kStateNames[uint32_t(goal.state) % 3]);
        if (goal.kind == GoalKind::TownConnected && goal.value == kAllTowns)
            std::printf("all\n");
        else if (amount)
            std::printf("%lld\n", static_cast<long long>(int64_t(goal.value)));
        else
            std::printf("%llu\n", static_cast<unsigned long long>(goal.value));
    }
    static const char* kOutcomes[] = {"won", "lost", "open"};
    std::printf("outcome %s\n", kOutcomes[uint32_t(goals.Outcome()) % 3]);
    return 0;
}

int Set(const Args& args) {
    if (args.size() < 5 || args[3] != "--number")
        return Usage(kMissionUsage);
    int64_t number = 0;
    // The highest number taken is 2147483646, so it also fits a signed 32-bit row.
    if (!ParseSigned(args[4], number) || number < 0 || number >= int64_t(INT32_MAX))
        return Fail("--number takes a mission row from 0, not '" + args[4] + "'");
    std::vector<MissionGoal> goals;
    // Goals come in threes: the option, the kind and the value. All are parsed before the save is
    // loaded, so one bad goal stops the command with nothing written.
    for (size_t i = 5; i < args.size(); i += 3) {
        if (args[i] != "--goal" || i + 2 >= args.size())
            return Usage(kMissionUsage);
        MissionGoal goal;
        if (!ParseGoal(args[i + 1], args[i + 2], goal))
            return Fail("not a goal: " + args[i + 1] + " " + args[i + 2]);
        goals.push_back(goal);
    }
    ToolGame tool;
    if (!LoadDataAndSavedGame(tool, "gamedata", args[1]))
        return 1;
    GetUiState().CurrentMission = uint32_t(number);
    GetUiState().MissionDifficulty = 0xFFFFFFFFu;
    MissionGoals& list = tool.game.Goals();
    // The goals given replace those of the save; with no --goal the list ends up empty.
    list.Clear();
    for (const MissionGoal& goal : goals)
        list.Add(goal);
    if (!SaveGame(tool.game, args[2]))
        return Fail("cannot write " + args[2] + " as a saved game");
    return 0;
}

// "1 234 567": amounts and counts as the briefings write them.
std::string Grouped(int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A space goes in wherever the digits left make whole groups of three: in 1234567 before
        // index 1, with 6 left, and index 4, with 3 left. The test i > 0 prevents a leading space
        // for 123456.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ' ';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

// The goals of the loaded mission as the briefing's closing sentence, in
// English and German: every target, then the deadline.
std::pair<std::string, std::string> GoalSentences(const MissionGoals& goals) {
    // Targets are gathered in goal order, the same in both languages. The deadline is kept apart
    // so that it closes the sentence wherever it stands in the list.
    std::vector<std::string> en, de;
    std::string deadlineEn, deadlineDe;
    for (const MissionGoal& goal : goals.Goals()) {
        const std::string amount = Grouped(int64_t(goal.value));
        switch (goal.kind) {
        case GoalKind::Money:
            en.push_back("reach " + amount + " in cash");
            de.push_back("erreiche " + amount + " in bar");
            break;
        case GoalKind::Deadline:
            deadlineEn = " before the end of " + std::to_string(goal.value);
            deadlineDe = " vor Ende " + std::to_string(goal.value);
            break;
        case GoalKind::Statistic:
            en.push_back("carry " + amount + " passengers within one calendar year");
            de.push_back("befoerdere " + amount + " Fahrgaeste in einem Kalenderjahr");
            break;
        case GoalKind::FactoriesServed:
            en.push_back("supply every factory that waits for goods");
            de.push_back("beliefere jede Fabrik, die auf Waren wartet");
            break;
        case GoalKind::TownConnected:
            if (goal.value == kAllTowns) {
                en.push_back("serve every town of the map");
                de.push_back("bediene jede Stadt der Karte");
            } else {
                // A town number without a city falls back to general words, so the null pointer is
                // never read.
                const City* city = GetCity(int32_t(goal.value));
                const std::string name = city ? city->GetName() : "the town";
                en.push_back("serve " + name);
                de.push_back("bediene " + name);
            }
            break;
        case GoalKind::StatisticSumColumn0:
            en.push_back("earn an income of " + amount + " within one calendar year");
            de.push_back("erziele Einnahmen von " + amount + " in einem Kalenderjahr");
            break;
        case GoalKind::StatisticSumColumn2:
            en.push_back("earn an income of " + amount + " in all");
            de.push_back("erziele insgesamt Einnahmen von " + amount);
            break;
        }
    }
    // Joins three parts as "a, b and c" and two as "a and b". The first part is tested first, so a
    // single part gets no joining word.
    const auto join = [](const std::vector<std::string>& parts, const char* last) {
        std::string out;
        for (size_t i = 0; i < parts.size(); ++i)
            out += (i == 0 ? "" : i + 1 == parts.size() ? last : ", ") + parts[i];
        return out;
    };
    return {"Your goals: " + join(en, " and ") + deadlineEn + ".",
            "Deine Ziele: " + join(de, " und ") + deadlineDe + "."};
}

// Writes a translated text cell, English and German.
bool SetTexts(DatabaseTable& table, const char* column, int32_t row, const std::string& en,
              const std::string& de) {
    // Looks the column up with find, which adds nothing when the name is absent. A missing column
    // or cell returns false and the caller gives up.
    auto found = table.columns.find(column);
    DatabaseCell* cell = found == table.columns.end() ? nullptr : found->second.FindCell(row);
    if (!cell)
        return false;
    cell->SetText(en);
    cell->SetAltText(de);
    return true;
}

// Counterpart of SetTexts for number cells. Cells hold floats, which represent whole numbers
// exactly up to 16777216.
bool SetNumber(DatabaseTable& table, const char* column, int32_t row, float value) {
    auto found = table.columns.find(column);
    DatabaseCell* cell = found == table.columns.end() ? nullptr : found->second.FindCell(row);
    if (!cell)
        return false;
    cell->SetValue(value);
    return true;
}

// mission brief SAVE DB --region R --next N --title EN DE --lead EN DE:
// the saved mission's row of MissionControl in the database file, made or
// replaced; its briefing is the lead and then the goals of the save.
int Brief(const Args& args) {
    // The order is fixed: with "brief" at index 0, the titles sit at 8 and 9 and the leads at 11
    // and 12.
    if (args.size() != 13 || args[3] != "--region" || args[5] != "--next" || args[7] != "--title" ||
        args[10] != "--lead")
        return Usage(kMissionUsage);
    int64_t region = 0, next = 0;
    if (!ParseSigned(args[4], region) || (region != 1 && region != 2 && region != 4))
        return Fail("--region takes 1, 2 or 4, not '" + args[4] + "'");
    // -1 is accepted besides row numbers; it is written to NextID as it is.
    if (!ParseSigned(args[6], next) || next < -1 || next >= int64_t(kMaxRowNumber))
        return Fail("--next takes a mission row or -1, not '" + args[6] + "'");
    ToolGame tool;
    if (!LoadDataAndSavedGame(tool, "gamedata", args[1]))
        return 1;
    const uint32_t mission = tool.game.GetWorld().uiState.CurrentMission;
    // Compared as unsigned, so the all-bits-set value of a save without a mission is caught by the
    // same test as a number too large for a row.
    if (mission > uint32_t(kMaxRowNumber))
        return Fail(args[1] + ": not a mission");
    // Built while the loaded game is at hand, since town names are looked up in it.
    const auto [goalsEn, goalsDe] = GoalSentences(tool.game.Goals());

    Database db;
    db.Init();
    if (!ReadDatabaseInto(db, args[2]))
        return 1;
    DatabaseTable* table = db.FindTable("MissionControl");
    if (!table)
        return Fail(args[2] + ": no table MissionControl");
    const int32_t row = int32_t(mission);
    // The row is entered and every column brought in line with the rows before any cell is set,
    // because the setters fail when FindCell has no cell for the row.
    table->rows.insert(row);
    for (auto& [name, column] : table->columns)
        column.SyncWithRows();
    // Stops at the first cell that cannot be set. The changes are only in memory so far, so the
    // file on disk stays as it was. The doubled backslashes put the characters \n\n into the text,
    // not real line breaks.
    if (!SetNumber(*table, "NextID", row, float(next)) ||
        !SetNumber(*table, "RegionCode", row, float(region)) ||
        !SetTexts(*table, "MissionTitle", row, args[8], args[9]) ||
        !SetTexts(*table, "Text", row, args[11] + "\\n\\n" + goalsEn, args[12] + "\\n\\n" + goalsDe))
        return Fail(args[2] + ": MissionControl lacks a column of the mission's row");
    // Writes over the same file the database was read from.
    if (!db.WriteFile(args[2], KindSelector::All))
        return Fail(args[2] + ": cannot be written");
    return 0;
}

// A single argument is always taken as a file to show, so the words "set" and "brief" count only
// when more arguments follow.
int RunMission(const Args& args) {
    if (args.size() == 1)
        return Show(args[0]);
    if (!args.empty() && args[0] == "set")
        return Set(args);
    if (!args.empty() && args[0] == "brief")
        return Brief(args);
    return Usage(kMissionUsage);
}

} // namespace

MDTOOL_COMMAND("mission", kMissionUsage, RunMission);

} // namespace mdtool
