/*
 * Carries the game's rules between UiState and their stored forms, and lets a command change them.
 * The rule chunk and the command share TransferGameRules for the layout and GameRulesFault for the
 * check, and refuse bad values. The two interface blocks go through small structs whose
 * conversions mend bad values instead. Loading a chunk and running a command each build a
 * candidate UiState first and assign it only once it has passed, so a refusal leaves the held
 * rules as they were.
 */
#include "gameloop/game_rules.h"

#include "files/chunk_stream.h"
#include "gameloop/command_handlers.h"
#include "gameloop/game.h"
#include "gameloop/payload_io.h"
#include "platform/endian.h"
#include "world/game_clock.h"

#include <string>
#include <vector>

namespace {

// The mission difficulty of none, the same value as SetupBlock::kNone; the only one above 2 that a
// command may set.
constexpr uint32_t kNoRuleValue = 0xFFFFFFFFu;

// The interface section's tags in the order its blocks are saved.
constexpr uint32_t kRulesSetupTag = ChunkTag("gST1");
constexpr uint32_t kRulesSwitchesTag = ChunkTag("gGS1");
constexpr uint32_t kInterfaceSectionTags[] = {ChunkTag("gUI1"), ChunkTag("gIc1"), kRulesSetupTag,
                                              ChunkTag("gmm1"), ChunkTag("gSFX"), kRulesSwitchesTag};

bool IsRegionCode(uint32_t region) {
    return region == 1 || region == 2 || region == 4;
}

uint8_t OneOrZero(uint8_t value) {
    return value != 0 ? 1 : 0;
}

} // namespace

// Runs in both directions, so the order here is the layout: four u32 make 16 bytes, four u8 bring
// it to 20, the start year to 24. The start year has to stay last, since the shorter body is
// simply the first 20 bytes.
void TransferGameRules(PayloadIo& io, UiState& rules) {
    io.U32(rules.Region);
    io.U32(rules.Difficulty);
    io.U32(rules.CurrentMission);
    io.U32(rules.MissionDifficulty);
    io.U8(rules.UnlimitedMoney);
    io.U8(rules.DifficultySwitch);
    io.U8(rules.TrainConflicts);
    io.U8(rules.ReBuy);
    io.U32(rules.StartYear);
}

const char* GameRulesFault(const UiState& rules) {
    if (!IsRegionCode(rules.Region))
        return "the region is not 1, 2 or 4";
    for (uint8_t flag : {rules.UnlimitedMoney, rules.DifficultySwitch, rules.TrainConflicts, rules.ReBuy})
        if (flag > 1)
            return "a switch is neither 0 nor 1";
    return nullptr;
}

LoadResult SaveGameRules(const UiState& rules) {
    std::vector<uint8_t> bytes;
    PayloadIo io(bytes);
    // TransferGameRules takes its rules by non-const reference even when it writes.
    UiState copy = rules;
    TransferGameRules(io, copy);
    // Both sizes come from the same 24 bytes; the shorter only leaves off the tail. The count
    // returned includes the 4 bytes of the size, so a whole short body answers 24 and a full one
    // 28.
    const uint32_t size = rules.StartYear == kFirstYear ? kRulesBytesWithoutStartYear : kGameRulesBytes;
    if (TransferSized(bytes.data(), size) != 4 + size)
        return LoadResult::Refused("the game's rules cannot be written: " + StreamError());
    return {};
}

LoadResult LoadGameRules(UiState& rules) {
    uint8_t bytes[kGameRulesBytes] = {};
    const uint32_t moved = TransferSized(bytes, kGameRulesBytes);
    if (moved != 4 + kGameRulesBytes && moved != 4 + kRulesBytesWithoutStartYear)
        return LoadResult::Refused("the game's rules are cut short");
    // Decoded into a copy of the held rules, so that fields outside the body keep their values and
    // a refusal below changes nothing.
    UiState loaded = rules;
    PayloadIo io(bytes, kGameRulesBytes);
    TransferGameRules(io, loaded);
    // With 20 bytes stored, the routine still read four zero bytes of the buffer as the year 0;
    // the caller's year goes back in its place.
    if (moved == 4 + kRulesBytesWithoutStartYear)
        loaded.StartYear = rules.StartYear;
    if (const char* fault = GameRulesFault(loaded))
        return LoadResult::Refused(std::string("the game's rules cannot hold: ") + fault);
    rules = loaded;
    return {};
}

void WriteRulesToSetupBlock(const UiState& rules, SetupBlock& setup) {
    setup.difficulty = rules.Difficulty;
    setup.startYear = rules.StartYear;
    setup.region = rules.Region;
    setup.mission = rules.CurrentMission;
    setup.missionDifficulty = rules.MissionDifficulty;
    setup.unlimitedMoney = OneOrZero(rules.UnlimitedMoney);
    setup.difficultySwitch = OneOrZero(rules.DifficultySwitch);
}

void ReadRulesFromSetupBlock(const SetupBlock& setup, UiState& rules) {
    rules.Region = IsRegionCode(setup.region) ? setup.region : 1;
    rules.Difficulty = setup.difficulty;
    rules.StartYear = setup.startYear;
    rules.CurrentMission = setup.mission;
    rules.MissionDifficulty = setup.missionDifficulty;
    rules.UnlimitedMoney = OneOrZero(setup.unlimitedMoney);
}

RuleSwitches RuleSwitchesOf(const UiState& rules) {
    RuleSwitches switches;
    switches.difficultySwitch = OneOrZero(rules.DifficultySwitch);
    switches.trainConflicts = OneOrZero(rules.TrainConflicts);
    switches.reBuy = OneOrZero(rules.ReBuy);
    return switches;
}

void ReadRulesFromSwitches(const RuleSwitches& switches, UiState& rules) {
    rules.DifficultySwitch = OneOrZero(switches.difficultySwitch);
    rules.TrainConflicts = OneOrZero(switches.trainConflicts);
    rules.ReBuy = OneOrZero(switches.reBuy);
}

LoadResult LoadRulesFromInterfaceSection(UiState& rules) {
    TransferTagList(kInterfaceSectionTags, [&rules](uint32_t tag) {
        if (tag == kRulesSetupTag) {
            SetupBlock setup;
            // Filling the block from the rules first means that bytes the transfer does not set
            // come back as the rules had them.
            WriteRulesToSetupBlock(rules, setup);
            kSetupBlockLayout.TransferSized(setup);
            ReadRulesFromSetupBlock(setup, rules);
        } else if (tag == kRulesSwitchesTag) {
            RuleSwitches switches = RuleSwitchesOf(rules);
            kRuleSwitchesLayout.TransferSized(switches);
            ReadRulesFromSwitches(switches, rules);
        }
    });
    if (StreamFailed())
        return LoadResult::Refused("the rules of the interface section cannot be read: " + StreamError());
    return {};
}

CommandOutcome SetGameRulesCommand::Execute(Game& game) {
    if (GetPlayerId() != 0)
        return CommandOutcome::Refused("only the host's company sets the game's rules, not company %u",
                                       unsigned(GetPlayerId()));
    if (changed & ~kAllGameRules)
        return CommandOutcome::Refused("the rules' mask 0x%x names rules that are not", changed);
    UiState& held = RulesOf(game.GetWorld());
    // Starts from the held rules, so those outside the mask pass through unchanged.
    UiState next = held;
    const auto take = [&](uint32_t bit, auto UiState::*rule) {
        if (changed & bit)
            next.*rule = rules.*rule;
    };
    take(kRuleRegion, &UiState::Region);
    take(kRuleDifficulty, &UiState::Difficulty);
    take(kRuleMission, &UiState::CurrentMission);
    take(kRuleMissionDifficulty, &UiState::MissionDifficulty);
    take(kRuleUnlimitedMoney, &UiState::UnlimitedMoney);
    take(kRuleDifficultySwitch, &UiState::DifficultySwitch);
    take(kRuleTrainConflicts, &UiState::TrainConflicts);
    take(kRuleReBuy, &UiState::ReBuy);
    take(kRuleStartYear, &UiState::StartYear);
    // Checks the merged rules, not just those in the mask.
    if (const char* fault = GameRulesFault(next))
        return CommandOutcome::Refused("the game's rules cannot hold: %s", fault);
    // Older saves may hold other values, which a game keeps; a player picks
    // one of the three.
    if ((changed & kRuleDifficulty) && next.Difficulty > 2)
        return CommandOutcome::Refused("the difficulty %u is above 2", next.Difficulty);
    if ((changed & kRuleMissionDifficulty) && next.MissionDifficulty > 2 &&
        next.MissionDifficulty != kNoRuleValue)
        return CommandOutcome::Refused("the mission difficulty %u is above 2", next.MissionDifficulty);
    // Only switching it on is refused; a mask that switches it off passes in a network game too.
    if ((changed & kRuleUnlimitedMoney) && next.UnlimitedMoney != 0 && game.Session().IsNetworkGame())
        return CommandOutcome::Refused("unlimited money is not for a network game");
    // The handler runs with the new rules already in place, so it needs a copy of the old ones
    // taken before the assignment.
    const UiState before = held;
    held = next;
    if (game.Handlers().rulesChanged)
        game.Handlers().rulesChanged(game, before);
    return CommandOutcome::Accepted();
}
