// The game's rules as a saved game and a command carry them: one field
// routine for the "rule" chunk of the session section and the command's
// payload, the check both apply, and how the rules are read from the
// interface section's set-up block ("gST1") and switches ("gGS1"), which
// held them before the session section did and still mirror them.
#pragma once

#include "gameloop/game_command.h"
#include "world/game_settings.h"

#include <cstdint>
#include <span>

class PayloadIo;

// Region, difficulty, mission and mission difficulty (u32 each), then
// unlimited money, the difficulty switch, train conflicts and re-buying
// (u8 each).
inline constexpr uint32_t kGameRulesBytes = 20;
void TransferGameRules(PayloadIo& io, UiState& rules);

// Why the rules cannot hold, or null: a region other than 1, 2 or 4 or a
// switch other than 0 or 1. (The difficulties are kept as an older save
// held them; the command takes only those a player can pick.)
const char* GameRulesFault(const UiState& rules);

// The "rule" chunk's body on the current chunk stream. Loading refuses
// (false, with a log line) rules cut short or out of range and leaves the
// rules as they were; a longer body is read up to its known fields.
bool SaveGameRules(const UiState& rules);
bool LoadGameRules(UiState& rules);

// The interface section's blocks: the set-up block's game difficulty
// (word 0), region (word 2), mission and mission difficulty (words 3 and 4),
// unlimited money (byte 20) and difficulty switch (byte 21); the switches'
// difficulty switch, train conflicts and re-buying (bytes 0 to 2). Writing
// fills those fields and leaves the rest of the block as it is. Reading
// takes a region the game has no pictures for as 1, any other switch value
// than 0 as 1, and the difficulty switch from the switches alone.
inline constexpr uint32_t kSetupBlockBytes = 24;
inline constexpr uint32_t kRuleSwitchBytes = 4;
void WriteRulesToSetupBlock(const UiState& rules, std::span<uint8_t, kSetupBlockBytes> setup);
void ReadRulesFromSetupBlock(std::span<const uint8_t, kSetupBlockBytes> setup, UiState& rules);
void WriteRulesToSwitches(const UiState& rules, std::span<uint8_t, kRuleSwitchBytes> switches);
void ReadRulesFromSwitches(std::span<const uint8_t, kRuleSwitchBytes> switches, UiState& rules);

// Loading a game built without the interface state: the rules of the
// interface section's two blocks, its other blocks skipped.
bool LoadRulesFromInterfaceSection(UiState& rules);

// The rules a command sets, as bits of its mask.
enum GameRuleBit : uint32_t {
    kRuleRegion = 1u << 0,
    kRuleDifficulty = 1u << 1,
    kRuleMission = 1u << 2,
    kRuleMissionDifficulty = 1u << 3,
    kRuleUnlimitedMoney = 1u << 4,
    kRuleDifficultySwitch = 1u << 5,
    kRuleTrainConflicts = 1u << 6,
    kRuleReBuy = 1u << 7,
    kAllGameRules = (1u << 8) - 1,
};

// Sets the rules of its mask (u32) to those it carries, the others left as
// the game has them, so that two changes posted before either ran keep
// each other's. In a network game it runs on every peer in the same tick;
// only the host's company (slot 0) may set them, to a difficulty and a
// mission difficulty of 0 to 2 (none for the latter), and unlimited money
// stays a single player's.
class SetGameRulesCommand final : public FixedPayloadCommand<SetGameRulesCommand, 45, 4 + kGameRulesBytes> {
public:
    SetGameRulesCommand() = default;
    SetGameRulesCommand(const UiState& aRules, uint32_t aChanged) : changed(aChanged), rules(aRules) {}

    CommandOutcome Execute(Game& game) override;
    const char* Name() const override { return "SetGameRulesCommand"; }
    void Fields(PayloadIo& io) {
        io.U32(changed);
        TransferGameRules(io, rules);
    }

    uint32_t changed = 0;
    UiState rules;
};
