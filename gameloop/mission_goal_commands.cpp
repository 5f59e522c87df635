/*
 * Carries a replacement list of mission goals as a game command and converts it to and from bytes
 * and number lists. Query and Execute share one check of issuer, count and kinds, and Execute
 * touches the game's goals only once it passes. Writing, reading and setting from numbers go
 * through one per-goal transfer, which keeps the field order in a single place. Both readers fill
 * a separate command first and take its goals over only when everything held.
 */
#include "gameloop/mission_goal_commands.h"

#include "gameloop/game.h"

CommandOutcome SetMissionGoalsCommand::Check() const {
    if (GetPlayerId() != 0)
        return CommandOutcome::Refused("only the host's company sets the mission's goals, not company %u",
                                       unsigned(GetPlayerId()));
    if (goals.size() > kMaxGoals)
        return CommandOutcome::Refused("%zu goals are more than %u", goals.size(), kMaxGoals);
    for (size_t i = 0; i < goals.size(); ++i)
        if (uint32_t(goals[i].kind) >= kGoalKindCount)
            return CommandOutcome::Refused("goal %zu is of kind %u, not one of 0 to %u", i,
                                           unsigned(goals[i].kind), kGoalKindCount - 1);
    return CommandOutcome::Accepted();
}

CommandOutcome SetMissionGoalsCommand::Query(const Game&) const {
    return Check();
}

CommandOutcome SetMissionGoalsCommand::Execute(Game& game) {
    CommandOutcome outcome = Check();
    if (!outcome.accepted)
        return outcome;
    // The kinds were checked above, so Add refuses none of them and the old list gives way to the
    // complete new one.
    MissionGoals& held = game.Goals();
    held.Clear();
    for (const MissionGoal& goal : goals)
        held.Add(goal);
    return outcome;
}

// Works both ways: for reading, the list is first sized to count, so the caller must have bounded
// it. The value travels as two words: 0x100000002 goes as 2, then 1. A bad kind passes here and is
// refused by Check.
void SetMissionGoalsCommand::GoalFields(PayloadIo& io, uint32_t count) {
    if (!io.Writing())
        goals.assign(count, MissionGoal{});
    for (MissionGoal& goal : goals) {
        uint32_t kind = uint32_t(goal.kind);
        uint32_t low = uint32_t(goal.value);
        uint32_t high = uint32_t(goal.value >> 32);
        io.U32(kind);
        io.U32(low);
        io.U32(high);
        goal.kind = GoalKind(kind);
        goal.value = uint64_t(low) | uint64_t(high) << 32;
    }
}

bool SetMissionGoalsCommand::WritePayload(std::vector<uint8_t>& out) const {
    if (goals.size() > kMaxGoals)
        return false;
    PayloadIo io(out);
    uint32_t count = uint32_t(goals.size());
    io.U32(count);
    // Writing only reads the goals.
    const_cast<SetMissionGoalsCommand&>(*this).GoalFields(io, count);
    return true;
}

bool SetMissionGoalsCommand::ReadPayload(const uint8_t* bytes, uint32_t size) {
    if (size < 4)
        return false;
    PayloadIo io(bytes, size);
    uint32_t count = 0;
    io.U32(count);
    // The limit is tested first so that the product cannot wrap; two goals need exactly 4 + 2 * 12
    // = 28 bytes.
    if (count > kMaxGoals || size != 4 + count * kGoalBytes)
        return false;
    SetMissionGoalsCommand fresh;
    fresh.GoalFields(io, count);
    if (!io.Ok())
        return false;
    goals = std::move(fresh.goals);
    return true;
}

bool SetMissionGoalsCommand::SetFields(const std::vector<int64_t>& numbers) {
    // Three numbers per goal, so a count of 2 needs 7 in all. The sign is tested before the cast
    // to size_t.
    if (numbers.empty() || numbers[0] < 0 || numbers[0] > int64_t(kMaxGoals) ||
        numbers.size() != 1 + size_t(numbers[0]) * 3)
        return false;
    PayloadIo io(numbers);
    uint32_t count = 0;
    io.U32(count);
    SetMissionGoalsCommand fresh;
    fresh.GoalFields(io, count);
    if (!io.Ok() || io.NumbersLeft())
        return false;
    goals = std::move(fresh.goals);
    return true;
}
