// The mission goals' command: it replaces the goals as a peer receives it,
// refuses what a goal list cannot hold with its reason and changes nothing
// then, and leaves the goals saved as before.
#include "gameloop/game.h"
#include "gameloop/mission_goal_commands.h"
#include "gameloop/mission_goals.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/endian.h"
#include "tests/gameloop/saved_game_checks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The state stays at the default of MissionGoal, because a command's payload carries only kind and
// value.
MissionGoal NewGoal(GoalKind kind, uint64_t value) {
    MissionGoal goal;
    goal.kind = kind;
    goal.value = value;
    return goal;
}

// Turns a goal list into one line, so that two lists compare as strings and a failed check shows
// both. Values print as signed numbers, so the income goal stored as uint64_t(int64_t(-20000))
// reads as -20000. The outcome is not part of the text, only whether there is one.
std::string ShowGoals(const MissionGoals& goals) {
    std::string text = goals.Decided() ? "decided" : "open";
    for (const MissionGoal& goal : goals.Goals())
        text += " " + std::to_string(uint32_t(goal.kind)) + ":" + std::to_string(int64_t(goal.value)) + "/" +
                std::to_string(uint32_t(goal.state));
    return text;
}

struct MissionGoalCommand : testing::Test {
    MissionGoalCommand() { StartGame(game, 99); }

    // The goals a mission starts from: one reached and decided.
    void Reset() {
        // Clear comes first because Reset runs again for each case on the same game. The decision
        // matters as much as the goal: an accepted command has to remove both, a refused one has
        // to leave both.
        game.Goals().Clear();
        game.Goals().Add(NewGoal(GoalKind::Money, 5));
        game.Goals().Decide(MissionOutcome::Won);
    }

    Game game;
};

TEST_F(MissionGoalCommand, ReplacesTheGoalsOrRefusesWithItsReasonAndChangesNothing) {
    const struct Case {
        const char* what;
        // The company the command is created for. Only 0, the host's, may set goals; case four
        // sends a valid list as company 1 so that the sender is the sole ground for refusal.
        uint8_t player;
        std::vector<MissionGoal> goals;
        const char* refusal; // null: accepted
    } cases[] = {
        {"a deadline and a negative income",
         0,
         {NewGoal(GoalKind::Deadline, 1862),
          NewGoal(GoalKind::StatisticSumColumn0, uint64_t(int64_t(-20000)))},
         nullptr},
        {"a town goal using both words",
         0,
         {NewGoal(GoalKind::TownConnected, 3 | uint64_t(7) << 32)},
         nullptr},
        {"no goals", 0, {}, nullptr},
        {"another company's", 1, {NewGoal(GoalKind::Deadline, 1862)}, "only the host's company"},
        {"a kind past the last",
         0,
         {NewGoal(GoalKind::Deadline, 1862), NewGoal(GoalKind(kGoalKindCount), 1)},
         "goal 1 is of kind 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        const std::string before = ShowGoals(game.Goals());
        // Through its payload, as a peer receives it.
        std::vector<uint8_t> payload;
        ASSERT_TRUE(SetMissionGoalsCommand(c.goals).WritePayload(payload));
        // The payload is a four byte count and then fixed size records, so the empty list is 4
        // bytes long and still a valid command.
        ASSERT_EQ(payload.size(), 4 + c.goals.size() * SetMissionGoalsCommand::kGoalBytes);
        std::unique_ptr<GameCommand> command = CreateGameCommand(
            SetMissionGoalsCommand::kTypeId, payload.data(), uint32_t(payload.size()), c.player);
        ASSERT_NE(command, nullptr);
        // Query and Execute must agree on both verdict and reason. Query runs first, on untouched
        // goals, so a change it made would show before Execute can hide it.
        const CommandOutcome queried = command->Query(game);
        EXPECT_EQ(ShowGoals(game.Goals()), before) << "the query changed the goals";
        const CommandOutcome executed = command->Execute(game);
        EXPECT_EQ(queried.accepted, executed.accepted);
        EXPECT_EQ(queried.reason, executed.reason);
        if (c.refusal) {
            EXPECT_FALSE(executed.accepted);
            // The reason is searched for a part of its text, so its other wording may change.
            // Goals count from 0 in it: the bad one is second in its list and is reported as goal
            // 1.
            EXPECT_NE(executed.reason.find(c.refusal), std::string::npos) << executed.reason;
            EXPECT_EQ(ShowGoals(game.Goals()), before);
            continue;
        }
        EXPECT_TRUE(executed.accepted) << executed.reason;
        // A newly built list is undecided, so the comparison also proves that the decision made in
        // Reset is gone.
        MissionGoals expected;
        for (const MissionGoal& goal : c.goals)
            expected.Add(goal);
        EXPECT_EQ(ShowGoals(game.Goals()), ShowGoals(expected));
    }
}

TEST(MissionGoalCommandPayload, PayloadsThatDoNotHoldTheirCountOfGoalsAreDropped) {
    // Builds a payload whose count need not match its length: the count goes into the first four
    // bytes and zeros follow. With 12 bytes a goal, payload(2, 12) announces two goals and holds
    // one.
    const auto payload = [](uint32_t count, size_t goalBytes) {
        std::vector<uint8_t> bytes(4 + goalBytes);
        plat::StoreLE32(bytes.data(), count);
        return bytes;
    };
    const struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no count", {1, 0}},
        {"a goal short", payload(2, 12)},
        {"a byte over", payload(1, 13)},
        {"a count past what a message holds", payload(0xFFFFFFFFu, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            CreateGameCommand(SetMissionGoalsCommand::kTypeId, c.bytes.data(), uint32_t(c.bytes.size()), 0),
            nullptr);
    }
    // A script's numbers: the count, then each goal's kind and words.
    SetMissionGoalsCommand set;
    // The four numbers are count 1, kind 1, low word 1862 and high word 0; kind 1 is the deadline.
    EXPECT_TRUE(set.SetFields({1, 1, 1862, 0}));
    ASSERT_EQ(set.goals.size(), 1u);
    EXPECT_EQ(set.goals[0].kind, GoalKind::Deadline);
    EXPECT_EQ(set.goals[0].value, 1862u);
    // Both lines disagree with their count: the first announces two goals and brings one, the
    // second lacks the last word of its only goal.
    EXPECT_FALSE(set.SetFields({2, 1, 1862, 0}));
    EXPECT_FALSE(set.SetFields({1, 1, 1862}));
    EXPECT_EQ(set.goals.size(), 1u) << "a refused line keeps the fields";
}

// The goals a command sets are saved as the goals always were.
TEST_F(MissionGoalCommand, TheGoalsItSetsAreSavedAsGoalsWrittenDirectly) {
    const std::vector<MissionGoal> goals = {NewGoal(GoalKind::Deadline, 1862),
                                            NewGoal(GoalKind::Money, 1500000)};
    game.Goals().Clear();
    for (const MissionGoal& goal : goals)
        game.Goals().Add(goal);
    // The reference bytes are taken before Reset, which puts a different, decided goal in place.
    // The command therefore has to clear that goal and its decision to arrive at the same save.
    const std::vector<uint8_t> direct = SavedGameBytes(game);
    Reset();
    SetMissionGoalsCommand command(goals);
    // The goals may be set only by company 0, so the command needs this id before it is executed.
    command.SetPlayerId(0);
    ASSERT_TRUE(game.ExecuteCommand(command).accepted);
    EXPECT_EQ(SavedGameBytes(game), direct);
}

} // namespace
