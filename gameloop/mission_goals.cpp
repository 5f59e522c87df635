/*
 * Keeps a mission's goals, judges them against the world and remembers whether the mission is won,
 * lost or open. Check asks the world about each goal not yet reached, stores the new state and
 * derives the outcome from the whole list; once decided, neither Check nor Decide changes it until
 * a Clear or a load. Serialize moves the outcome and then the list through the chunk stream, and a
 * load starts from cleared goals and range-checks what it read before turning it into enum values.
 */
#include "gameloop/mission_goals.h"

#include "files/chunk_stream.h"
#include "files/record_layout.h"
#include "gameloop/game_log.h"

namespace {

constexpr uint32_t kWin1 = ChunkTag("win1");
constexpr uint32_t kWin2 = ChunkTag("win2");

// "win1": whether the mission is decided, and how (bytes 1 to 3 zero).
#define MD_MISSION_OUTCOME_FIELDS(F)                                                                         \
    F(uint8_t, decided, 0)                                                                                   \
    F(uint32_t, outcome, 4)

struct MissionOutcomeRecord {
    MD_MISSION_OUTCOME_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kMissionOutcomeLayout = MD_RECORD_LAYOUT(MissionOutcomeRecord, 8, MD_MISSION_OUTCOME_FIELDS);
// Bytes 1 to 3 belong to no field, so only the fit is asserted here, not the full coverage asked
// of the goal record.
static_assert(kMissionOutcomeLayout.FieldsFit());

// A goal of "win2" as stored, before its state and kind are checked.
#define MD_GOAL_RECORD_FIELDS(F)                                                                             \
    F(uint32_t, state, 0)                                                                                    \
    F(uint32_t, kind, 4)                                                                                     \
    F(uint64_t, value, 8)

struct GoalRecord {
    MD_GOAL_RECORD_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kGoalRecordLayout = MD_RECORD_LAYOUT(GoalRecord, kGoalRecordSize, MD_GOAL_RECORD_FIELDS);
static_assert(kGoalRecordLayout.FieldsCoverEveryByte());

// Whether a goal's kind is now met (true) or failed (deadline).
bool Reached(const MissionGoal& goal, const MissionWorld& world) {
    // The stored bits are read as signed, so a money or sum goal can be negative: all 64 bits set
    // means -1.
    int64_t amount = int64_t(goal.value);
    switch (goal.kind) {
    case GoalKind::Money: {
        auto money = world.LocalMoney();
        return money && *money >= amount;
    }
    case GoalKind::Statistic: {
        auto value = world.LocalStatistic(10, 0);
        // Only the low 32 bits count, widened without a sign: 0xFFFFFFFF asks for 4294967295, not
        // -1.
        return value && *value >= int64_t(uint32_t(goal.value));
    }
    case GoalKind::FactoriesServed: {
        auto served = world.AllKind6FactoriesServed();
        return served && *served;
    }
    case GoalKind::TownConnected: {
        auto connected = world.TownConnected(uint32_t(goal.value));
        return connected && *connected;
    }
    case GoalKind::StatisticSumColumn0:
    case GoalKind::StatisticSumColumn2: {
        // One unanswered row leaves the goal unreached, whatever the others hold. Rows 7 to 9 with
        // 40, 35 and 30 give 105, which meets an amount of 100.
        uint32_t column = goal.kind == GoalKind::StatisticSumColumn0 ? 0 : 2;
        int64_t sum = 0;
        for (uint32_t row = 7; row <= 9; ++row) {
            auto value = world.LocalStatistic(row, column);
            if (!value)
                return false;
            sum += *value;
        }
        return sum >= amount;
    }
    // Deadlines are judged in Check, against the year.
    case GoalKind::Deadline:
        break;
    }
    return false;
}

} // namespace

void MissionGoals::Clear() {
    goals_.clear();
    goals_.shrink_to_fit();
    decided_ = 0;
    outcome_ = MissionOutcome::None;
}

bool MissionGoals::Add(const MissionGoal& goal) {
    if (uint32_t(goal.kind) >= kGoalKindCount)
        return false;
    // The caller's state is not kept: an added goal starts open even when copied from one already
    // reached.
    MissionGoal added = goal;
    added.state = GoalState::Open;
    goals_.push_back(added);
    return true;
}

std::optional<MissionGoal> MissionGoals::Find(GoalKind kind) const {
    for (const MissionGoal& goal : goals_)
        if (goal.kind == kind)
            return goal;
    return std::nullopt;
}

void MissionGoals::Decide(MissionOutcome outcome) {
    // The first decision stands, and None is turned away so that this call cannot mark the mission
    // decided without a result.
    if (decided_ || outcome == MissionOutcome::None)
        return;
    decided_ = 1;
    outcome_ = outcome;
}

void MissionGoals::Check(const MissionWorld& world) {
    // With an empty list both counts below would be 0 and equal, and a game without goals would be
    // won at once.
    if (decided_ || goals_.empty())
        return;
    size_t reached = 0;
    size_t toReach = 0;
    for (MissionGoal& goal : goals_) {
        if (goal.kind != GoalKind::Deadline)
            ++toReach;
        // A reached goal is not asked again, so money spent afterwards does not reopen it.
        if (goal.state != GoalState::Reached) {
            if (goal.kind == GoalKind::Deadline) {
                // The named year itself is still in time: a deadline of 1950 fails when the year
                // is 1951.
                if (world.CurrentYear() > uint32_t(goal.value))
                    goal.state = GoalState::Failed;
            } else if (Reached(goal, world)) {
                goal.state = GoalState::Reached;
            }
        }
        if (goal.state == GoalState::Failed) {
            // The loop goes on, so later goals are still updated, and a win found below replaces
            // this loss in the same pass.
            decided_ = 1;
            outcome_ = MissionOutcome::Lost;
        } else if (goal.state == GoalState::Reached && goal.kind != GoalKind::Deadline) {
            ++reached;
        }
    }
    // Every goal that is not a deadline must be reached, however many
    // deadlines the list holds.
    if (reached == toReach) {
        decided_ = 1;
        outcome_ = MissionOutcome::Won;
    }
}

bool MissionGoals::Serialize() {
    bool loading = StreamMode() == kStreamLoad;
    if (loading)
        Clear();

    uint32_t tag = kWin1;
    BeginChunk(tag);
    // Another tag is not an error: a load then succeeds with the goals as Clear left them, and
    // "win2" is not tried.
    if (tag != kWin1) {
        EndChunk();
        return true;
    }
    MissionOutcomeRecord head{decided_, uint32_t(outcome_)};
    kMissionOutcomeLayout.TransferSized(head);
    EndChunk();
    if (loading) {
        // Tested before the members are set, so a refused record leaves the cleared state behind.
        if (head.decided > 1 || head.outcome > uint32_t(MissionOutcome::None)) {
            GameLog("mission goals: damaged outcome (%u, %u)", head.decided, head.outcome);
            return false;
        }
        decided_ = head.decided;
        outcome_ = MissionOutcome(head.outcome);
    }

    tag = kWin2;
    BeginChunk(tag);
    // Without a list, the outcome taken from "win1" stands with no goals beside it.
    if (tag != kWin2) {
        EndChunk();
        return true;
    }
    uint32_t count = uint32_t(goals_.size());
    uint32_t storedSize = TransferListHeader(count, kGoalRecordSize);
    if (loading) {
        // A record size of 0 or a failed stream is refused before the count is used to size the
        // list.
        if (storedSize == 0 || StreamFailed()) {
            EndChunk();
            GameLog("mission goals: damaged goal list");
            Clear();
            return false;
        }
        goals_.resize(count);
    }
    for (MissionGoal& goal : goals_) {
        // A shorter stored record leaves the missing fields at their defaults.
        GoalRecord record{uint32_t(goal.state), uint32_t(goal.kind), goal.value};
        kGoalRecordLayout.TransferElement(record, loading ? storedSize : kGoalRecordSize);
        if (!loading)
            continue;
        if (record.state > uint32_t(GoalState::Open) || record.kind >= kGoalKindCount) {
            EndChunk();
            GameLog("mission goals: damaged goal (state %u, kind %u)", record.state, record.kind);
            Clear();
            return false;
        }
        goal.state = GoalState(record.state);
        goal.kind = GoalKind(record.kind);
        goal.value = record.value;
    }
    EndChunk();
    // The stream's state is asked once more after the loop, so goals that passed the range checks
    // are still dropped if reading them failed.
    if (loading && StreamFailed()) {
        Clear();
        return false;
    }
    return true;
}
