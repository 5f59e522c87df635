// The command that gives a game its mission goals, so that every peer of a
// network game changes them in the same tick.
#pragma once

#include "gameloop/game_command.h"
#include "gameloop/mission_goals.h"

#include <utility>
#include <vector>

// Replaces the game's goals with those it carries, each open, and leaves
// the mission undecided. Only the host's company (slot 0) sets them.
// Payload: u32 count, then per goal its kind (u32) and its value (u64 as
// two u32, low word first).
class SetMissionGoalsCommand final : public CommandIdentity<SetMissionGoalsCommand, 47> {
public:
    static constexpr uint32_t kGoalBytes = 12;
    // As many goals as one message carries.
    static constexpr uint32_t kMaxGoals = (kMaxPayloadSize - 4) / kGoalBytes;

    SetMissionGoalsCommand() = default;
    explicit SetMissionGoalsCommand(std::vector<MissionGoal> aGoals) : goals(std::move(aGoals)) {}

    CommandOutcome Execute(Game& game) override;
    // The issuer's and the goals' check, from the command alone.
    CommandOutcome Query(const Game& game) const override;
    bool WritePayload(std::vector<uint8_t>& out) const override;
    // False unless the bytes hold the count and exactly that many goals.
    bool ReadPayload(const uint8_t* bytes, uint32_t size) override;
    // The count, then each goal's kind, low and high word.
    bool SetFields(const std::vector<int64_t>& numbers) override;
    const char* Name() const override { return "SetMissionGoalsCommand"; }

    std::vector<MissionGoal> goals;

private:
    // Why the command cannot run: not the host's, too many goals or a goal
    // of a kind that is not; else accepted.
    CommandOutcome Check() const;
    // Moves the goals through io once their count is known to fit it.
    void GoalFields(PayloadIo& io, uint32_t count);
};
