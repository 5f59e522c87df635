// mdtool mission: the campaign mission a saved game is, with its goals and
// their states, and the making of a mission from a saved game: its mission
// number (the row of MissionControl) and its goals, each open.
#include "tools/mdtool/command.h"
#include "tools/mdtool/tool_game.h"

#include "world/game_settings.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace mdtool {
namespace {

constexpr const char* kMissionUsage =
    "mission FILE | mission set IN OUT --number N [--goal KIND VALUE]... (KIND: money, deadline, passengers, "
    "factories, town (VALUE a town's number or all), income-year, income-total)";

// The goal kinds by name, in kind order.
constexpr std::array<const char*, kGoalKindCount> kKindNames = {
    "money", "deadline", "passengers", "factories", "town", "income-year", "income-total"};
constexpr std::array<const char*, 3> kStateNames = {"reached", "failed", "open"};

bool ParseSigned(std::string_view text, int64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// A goal from its kind's name and value; false for an unknown kind or a
// value the kind cannot hold (amounts are signed 64-bit, years and town
// numbers 32-bit).
bool ParseGoal(const std::string& kindName, const std::string& valueText, MissionGoal& goal) {
    uint32_t kind = 0;
    while (kind < kGoalKindCount && kindName != kKindNames[kind])
        ++kind;
    if (kind == kGoalKindCount)
        return false;
    goal.kind = GoalKind(kind);
    if (goal.kind == GoalKind::TownConnected && valueText == "all") {
        goal.value = kAllTowns;
        return true;
    }
    int64_t value = 0;
    if (!ParseSigned(valueText, value))
        return false;
    const bool amount = goal.kind == GoalKind::Money || goal.kind == GoalKind::StatisticSumColumn0 ||
                        goal.kind == GoalKind::StatisticSumColumn2;
    if (!amount && (value < 0 || value > int64_t(UINT32_MAX)))
        return false;
    goal.value = uint64_t(value);
    return true;
}

int Show(const std::string& path) {
    ToolGame tool;
    if (!LoadToolGameData("gamedata") || !LoadSavedGame(tool, path))
        return 1;
    const uint32_t mission = GetUiState().CurrentMission;
    if (mission == 0xFFFFFFFFu)
        std::printf("mission none\n");
    else
        std::printf("mission %u\n", mission);
    const MissionGoals& goals = tool.game.Goals();
    for (const MissionGoal& goal : goals.Goals()) {
        const bool amount = goal.kind == GoalKind::Money || goal.kind == GoalKind::StatisticSumColumn0 ||
                            goal.kind == GoalKind::StatisticSumColumn2;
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
    if (!ParseSigned(args[4], number) || number < 0 || number >= int64_t(INT32_MAX))
        return Fail("--number takes a mission row from 0, not '" + args[4] + "'");
    std::vector<MissionGoal> goals;
    for (size_t i = 5; i < args.size(); i += 3) {
        if (args[i] != "--goal" || i + 2 >= args.size())
            return Usage(kMissionUsage);
        MissionGoal goal;
        if (!ParseGoal(args[i + 1], args[i + 2], goal))
            return Fail("not a goal: " + args[i + 1] + " " + args[i + 2]);
        goals.push_back(goal);
    }
    ToolGame tool;
    if (!LoadToolGameData("gamedata") || !LoadSavedGame(tool, args[1]))
        return 1;
    GetUiState().CurrentMission = uint32_t(number);
    GetUiState().MissionDifficulty = 0xFFFFFFFFu;
    MissionGoals& list = tool.game.Goals();
    list.Clear();
    for (const MissionGoal& goal : goals)
        list.Add(goal);
    if (!SaveGame(tool.game, args[2]))
        return Fail("cannot write " + args[2] + " as a saved game");
    return 0;
}

int RunMission(const Args& args) {
    if (args.size() == 1)
        return Show(args[0]);
    if (!args.empty() && args[0] == "set")
        return Set(args);
    return Usage(kMissionUsage);
}

} // namespace

MDTOOL_COMMAND("mission", kMissionUsage, RunMission);

} // namespace mdtool
