// The game's rules as a saved game and a command carry them: one field
// routine for the "rule" chunk of the session section and the command's
// payload, the check both apply, and how the rules are read from the
// interface section's set-up block ("gST1") and switches ("gGS1"), which
// held them before the session section did and still mirror them.
#pragma once

#include "data/load_result.h"
#include "files/record_layout.h"
#include "gameloop/game_command.h"
#include "world/game_settings.h"

#include <array>
#include <cstdint>

class PayloadIo;

// Region, difficulty, mission and mission difficulty (u32 each), then
// unlimited money, the difficulty switch, train conflicts and re-buying
// (u8 each), then the start year (u32).
inline constexpr uint32_t kGameRulesBytes = 24;
// The rules' body before it carried the start year.
inline constexpr uint32_t kRulesBytesWithoutStartYear = 20;
void TransferGameRules(PayloadIo& io, UiState& rules);

// Why the rules cannot hold, or null: a region other than 1, 2 or 4 or a
// switch other than 0 or 1. (The difficulties are kept as an older save
// held them; the command takes only those a player can pick.)
const char* GameRulesFault(const UiState& rules);

// The "rule" chunk's body on the current chunk stream. Saving is refused,
// with the reason, when the stream takes the body short; loading refuses
// rules cut short or out of range and leaves the rules as they were; a
// longer body is read up to its known fields. A game begun in 1850 saves
// the body without the start year, as saves written before it joined the
// rules hold it, so that those write back their own bytes: loading such a
// body keeps the start year the interface section's set-up block gave (1850
// without one).
LoadResult SaveGameRules(const UiState& rules);
LoadResult LoadGameRules(UiState& rules);

// The interface section's set-up block ("gST1"): the rules' difficulty,
// start year, region, mission and mission difficulty, unlimited money and
// difficulty switch.
#define MD_SETUP_BLOCK_FIELDS(F)                                                                             \
    F(uint32_t, difficulty, 0)                                                                               \
    F(uint32_t, startYear, 4)                                                                                \
    /* 1, 2 or 4: Europe shows European units. */                                                            \
    F(uint32_t, region, 8)                                                                                   \
    F(uint32_t, mission, 12)                                                                                 \
    F(uint32_t, missionDifficulty, 16)                                                                       \
    F(uint8_t, unlimitedMoney, 20)                                                                           \
    F(uint8_t, difficultySwitch, 21)                                                                         \
    F(RecordBytes<2>, spare22, 22)

struct SetupBlock {
    static constexpr uint32_t kBytes = 24;
    // A mission or mission difficulty of none.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    MD_SETUP_BLOCK_FIELDS(MD_RECORD_MEMBER)

    bool operator==(const SetupBlock&) const = default;
};

inline constexpr auto kSetupBlockLayout =
    MD_RECORD_LAYOUT(SetupBlock, SetupBlock::kBytes, MD_SETUP_BLOCK_FIELDS);
static_assert(kSetupBlockLayout.FieldsCoverEveryByte());

// The interface section's switches ("gGS1").
#define MD_RULE_SWITCHES_FIELDS(F)                                                                           \
    F(uint8_t, difficultySwitch, 0)                                                                          \
    F(uint8_t, trainConflicts, 1)                                                                            \
    F(uint8_t, reBuy, 2)                                                                                     \
    F(uint8_t, spare3, 3)

struct RuleSwitches {
    MD_RULE_SWITCHES_FIELDS(MD_RECORD_MEMBER)
};

inline constexpr auto kRuleSwitchesLayout = MD_RECORD_LAYOUT(RuleSwitches, 4, MD_RULE_SWITCHES_FIELDS);
static_assert(kRuleSwitchesLayout.FieldsCoverEveryByte());

// Writing fills the rules' fields and leaves the rest of the set-up block
// as it is. Reading takes a region the game has no pictures for as 1, any
// other switch value than 0 as 1, and the difficulty switch from the
// switches alone.
void WriteRulesToSetupBlock(const UiState& rules, SetupBlock& setup);
void ReadRulesFromSetupBlock(const SetupBlock& setup, UiState& rules);
RuleSwitches RuleSwitchesOf(const UiState& rules);
void ReadRulesFromSwitches(const RuleSwitches& switches, UiState& rules);

// Loading a game built without the interface state: the rules of the
// interface section's two blocks, its other blocks skipped. Refused, with
// the reason, when the section's blocks cannot be read; the rules may then
// hold part of them (the load that asks is refused whole).
LoadResult LoadRulesFromInterfaceSection(UiState& rules);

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
    kRuleStartYear = 1u << 8,
    kAllGameRules = (1u << 9) - 1,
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
