// The game's rules as part of its world: saved in the session section,
// counted in the world's hash, taken from the interface section's blocks of
// an older save, and changed by their command alone.
#include "files/chunk_stream.h"
#include "files/crc32.h"
#include "files/packed_save.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/game_rules.h"
#include "gameloop/loopback_carrier.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "tests/gameloop/log_capture.h"
#include "tests/gameloop/saved_game_checks.h"
#include "world/game_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

UiState Rules(uint32_t region, uint32_t difficulty, uint32_t mission, uint32_t missionDifficulty,
              uint8_t unlimited, uint8_t signal, uint8_t conflicts, uint8_t reBuy,
              uint32_t startYear = 1850) {
    UiState rules;
    rules.StartYear = startYear;
    rules.Region = region;
    rules.Difficulty = difficulty;
    rules.CurrentMission = mission;
    rules.MissionDifficulty = missionDifficulty;
    rules.UnlimitedMoney = unlimited;
    rules.DifficultySwitch = signal;
    rules.TrainConflicts = conflicts;
    rules.ReBuy = reBuy;
    return rules;
}

constexpr uint32_t kNone = 0xFFFFFFFFu;

// A section of a saved game: its offset and size, by its index.
struct Span {
    size_t at = 0;
    size_t size = 0;
};

Span Section(const std::vector<uint8_t>& bytes, size_t index) {
    size_t pos = plat::LoadLE32(bytes.data() + 4);
    for (size_t i = 0; i < index; ++i)
        pos += plat::LoadLE32(bytes.data() + pos + 4);
    return {pos, plat::LoadLE32(bytes.data() + pos + 4)};
}

// The chunk of a tag among the session section's chunks (after its four
// sized values), or none.
Span SessionChunk(const std::vector<uint8_t>& bytes, uint32_t tag) {
    const Span section = Section(bytes, size_t(SaveSection::Session));
    for (size_t pos = section.at + 8 + 4 * 8; pos + 8 <= section.at + section.size;
         pos += plat::LoadLE32(bytes.data() + pos + 4))
        if (plat::LoadLE32(bytes.data() + pos) == tag)
            return {pos, plat::LoadLE32(bytes.data() + pos + 4)};
    return {};
}

// Replaces bytes [at, at + size) of a section, keeping its size field and
// the checksum right.
void Splice(std::vector<uint8_t>& bytes, size_t sectionIndex, size_t at, size_t size,
            const std::vector<uint8_t>& with) {
    const Span section = Section(bytes, sectionIndex);
    bytes.erase(bytes.begin() + long(at), bytes.begin() + long(at + size));
    bytes.insert(bytes.begin() + long(at), with.begin(), with.end());
    plat::StoreLE32(bytes.data() + section.at + 4, uint32_t(section.size - size + with.size()));
    FixChecksum(bytes);
}

std::vector<uint8_t> SizedChunk(const char (&tag)[5], const std::vector<uint8_t>& field) {
    std::vector<uint8_t> chunk(12);
    plat::StoreLE32(chunk.data(), ChunkTag(tag));
    plat::StoreLE32(chunk.data() + 4, uint32_t(12 + field.size()));
    plat::StoreLE32(chunk.data() + 8, uint32_t(field.size()));
    chunk.insert(chunk.end(), field.begin(), field.end());
    return chunk;
}

// The interface section's blocks replaced by the chunks given, closed by
// the end of its list.
void ReplaceInterfaceBlocks(std::vector<uint8_t>& bytes, const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> blocks;
    for (const std::vector<uint8_t>& chunk : chunks)
        blocks.insert(blocks.end(), chunk.begin(), chunk.end());
    blocks.insert(blocks.end(), {0, 0, 0, 0, 8, 0, 0, 0});
    const Span ui = Section(bytes, size_t(SaveSection::UiState));
    Splice(bytes, size_t(SaveSection::UiState), ui.at + 8, ui.size - 8, blocks);
}

struct GameRules : testing::Test {
    GameRules() {
        StartGame(game, 99);
        for (int i = 0; i < 200; ++i) {
            game.AdvanceFrame(25);
            game.Step();
        }
    }

    GameLogCapture captured;
    Game game;
};

// Every rule goes with the saved game and counts in its hash, so that
// peers or runs whose rules differ never pass for the same world.
TEST_F(GameRules, EveryRuleTravelsWithTheSaveAndCountsInTheHash) {
    const UiState defaults;
    const uint32_t plainHash = SavedGameHash(SavedGameBytes(game));
    const struct Case {
        const char* what;
        UiState rules;
    } cases[] = {
        {"the region", Rules(4, 0, kNone, kNone, 0, 0, 0, 0)},
        {"the difficulty", Rules(1, 2, kNone, kNone, 0, 0, 0, 0)},
        {"a mission", Rules(1, 0, 7, kNone, 0, 0, 0, 0)},
        {"its difficulty", Rules(1, 0, kNone, 1, 0, 0, 0, 0)},
        {"unlimited money", Rules(1, 0, kNone, kNone, 1, 0, 0, 0)},
        {"the difficulty switch", Rules(1, 0, kNone, kNone, 0, 1, 0, 0)},
        {"train conflicts", Rules(1, 0, kNone, kNone, 0, 0, 1, 0)},
        {"re-buying", Rules(1, 0, kNone, kNone, 0, 0, 0, 1)},
        {"the start year", Rules(1, 0, kNone, kNone, 0, 0, 0, 0, 1900)},
        {"an older save's difficulty outside the choices", Rules(2, 7, 3, 9, 1, 1, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RulesOf(game.GetWorld()) = c.rules;
        const std::vector<uint8_t> bytes = SavedGameBytes(game);
        EXPECT_NE(SavedGameHash(bytes), plainHash);
        Game loaded;
        ASSERT_TRUE(LoadGameFromMemory(loaded, bytes));
        EXPECT_TRUE(RulesOf(loaded.GetWorld()) == c.rules);
        EXPECT_EQ(SavedGameBytes(loaded), bytes);
    }
    RulesOf(game.GetWorld()) = defaults;
    EXPECT_EQ(SavedGameHash(SavedGameBytes(game)), plainHash);
}

// A load starts from the default rules: what the running game had does not
// leak into the loaded one.
TEST_F(GameRules, ALoadDoesNotKeepTheRunningGamesRules) {
    const std::vector<uint8_t> plain = SavedGameBytes(game);
    Game running;
    StartGame(running, 5);
    RulesOf(running.GetWorld()) = Rules(2, 1, 4, 1, 1, 1, 1, 1, 1900);
    ASSERT_TRUE(LoadGameFromMemory(running, plain));
    EXPECT_TRUE(RulesOf(running.GetWorld()) == UiState{});
}

TEST_F(GameRules, DamagedRulesAreRefusedAndLeaveTheRunningGame) {
    RulesOf(game.GetWorld()) = Rules(2, 1, kNone, kNone, 0, 1, 1, 0, 1900);
    const std::vector<uint8_t> good = SavedGameBytes(game);
    const Span chunk = SessionChunk(good, ChunkTag("rule"));
    ASSERT_NE(chunk.size, 0u);
    // Offsets from the chunk's start: its header, the field's size, then
    // the fields.
    const struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        const char* reason;
    } cases[] = {
        {"a region without pictures", 12, 3, "region"},   {"unlimited money of 2", 28, 2, "switch"},
        {"re-buying of 255", 31, 255, "switch"},          {"a field cut short", 8, 19, "cut short"},
        {"a start year cut in half", 8, 22, "cut short"},
    };
    Game running;
    StartGame(running, 5);
    RulesOf(running.GetWorld()) = Rules(4, 2, kNone, 2, 0, 0, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        bytes[chunk.at + c.offset] = c.value;
        FixChecksum(bytes);
        ExpectLoadRefused(running, bytes, c.reason);
    }
}

// A save written before the rules moved to the session section has them in
// the interface section's set-up block and switches only; a game built
// without the interface state still reads them there.
TEST_F(GameRules, AnOlderSaveGivesTheRulesOfItsInterfaceBlocks) {
    std::vector<uint8_t> setup(24, 0);
    plat::StoreLE32(setup.data() + 0, 2);    // difficulty
    plat::StoreLE32(setup.data() + 4, 1901); // start year
    plat::StoreLE32(setup.data() + 8, 2);    // region
    plat::StoreLE32(setup.data() + 12, 6);   // mission
    plat::StoreLE32(setup.data() + 16, 1);   // its difficulty
    setup[20] = 1;                           // unlimited money
    std::vector<uint8_t> unknownRegion = setup;
    plat::StoreLE32(unknownRegion.data() + 8, 3);
    const struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> chunks;
        UiState rules;
    } cases[] = {
        {"both blocks",
         {SizedChunk("gUI1", std::vector<uint8_t>(104, 7)), SizedChunk("gST1", setup),
          SizedChunk("gGS1", {1, 0, 1, 0})},
         Rules(2, 2, 6, 1, 1, 1, 0, 1, 1901)},
        {"no switches", {SizedChunk("gST1", setup)}, Rules(2, 2, 6, 1, 1, 0, 0, 0, 1901)},
        {"a region the game has no pictures for",
         {SizedChunk("gST1", unknownRegion)},
         Rules(1, 2, 6, 1, 1, 0, 0, 0, 1901)},
        {"switches alone, any non-zero byte on",
         {SizedChunk("gGS1", {0, 5, 0, 0})},
         Rules(1, 0, kNone, kNone, 0, 0, 1, 0)},
        {"an empty section", {}, UiState{}},
    };
    const std::vector<uint8_t> current = SavedGameBytes(game);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = current;
        const Span rules = SessionChunk(bytes, ChunkTag("rule"));
        ASSERT_NE(rules.size, 0u);
        Splice(bytes, size_t(SaveSection::Session), rules.at, rules.size, {});
        ReplaceInterfaceBlocks(bytes, c.chunks);
        Game loaded;
        const LoadResult result = LoadGameFromMemory(loaded, bytes);
        ASSERT_TRUE(result) << result.Reason();
        EXPECT_TRUE(RulesOf(loaded.GetWorld()) == c.rules);
        // Saved again, the session section carries them.
        Game again;
        ASSERT_TRUE(LoadGameFromMemory(again, SavedGameBytes(loaded)));
        EXPECT_TRUE(RulesOf(again.GetWorld()) == c.rules);
    }
}

// The start year joined the rules' body after the shipped saves were
// written: a game begun in 1850 saves the body without it, so that those
// saves write back their own bytes, and such a body keeps the start year the
// interface section's set-up block gave (1850 without one).
TEST_F(GameRules, ABodyWithoutTheStartYearKeepsTheSetupBlocksYear) {
    const auto ruleBody = [](const std::vector<uint8_t>& bytes, const Span& chunk) {
        return plat::LoadLE32(bytes.data() + chunk.at + 8);
    };
    const std::vector<uint8_t> plain = SavedGameBytes(game);
    EXPECT_EQ(ruleBody(plain, SessionChunk(plain, ChunkTag("rule"))), kRulesBytesWithoutStartYear);
    RulesOf(game.GetWorld()) = Rules(2, 1, kNone, kNone, 0, 0, 0, 0, 1900);
    const std::vector<uint8_t> later = SavedGameBytes(game);
    const Span chunk = SessionChunk(later, ChunkTag("rule"));
    ASSERT_EQ(ruleBody(later, chunk), kGameRulesBytes);

    // The same rules in the older body, beside a set-up block or none.
    std::vector<uint8_t> older = later;
    std::vector<uint8_t> body(older.begin() + long(chunk.at + 12),
                              older.begin() + long(chunk.at + 12 + kRulesBytesWithoutStartYear));
    Splice(older, size_t(SaveSection::Session), chunk.at, chunk.size, SizedChunk("rule", body));
    std::vector<uint8_t> setup(24, 0);
    plat::StoreLE32(setup.data() + 4, 1877);
    plat::StoreLE32(setup.data() + 8, 2);
    plat::StoreLE32(setup.data() + 12, kNone);
    plat::StoreLE32(setup.data() + 16, kNone);
    const struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> chunks;
        uint32_t startYear;
    } cases[] = {
        {"no set-up block", {}, 1850},
        {"a set-up block", {SizedChunk("gST1", setup)}, 1877},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = older;
        ReplaceInterfaceBlocks(bytes, c.chunks);
        Game loaded;
        const LoadResult result = LoadGameFromMemory(loaded, bytes);
        ASSERT_TRUE(result) << result.Reason();
        EXPECT_TRUE(RulesOf(loaded.GetWorld()) == Rules(2, 1, kNone, kNone, 0, 0, 0, 0, c.startYear));
    }
}

// An older save whose set-up block claims more bytes than its section holds
// is refused, saying that the interface section's rules cannot be read, and
// the running game stays as it was.
TEST_F(GameRules, ACutSetupBlockOfAnOlderSaveIsRefusedWithItsReason) {
    std::vector<uint8_t> bytes = SavedGameBytes(game);
    const Span rules = SessionChunk(bytes, ChunkTag("rule"));
    ASSERT_NE(rules.size, 0u);
    Splice(bytes, size_t(SaveSection::Session), rules.at, rules.size, {});
    std::vector<uint8_t> cut = SizedChunk("gST1", std::vector<uint8_t>(10, 1));
    plat::StoreLE32(cut.data() + 4, 400);
    ReplaceInterfaceBlocks(bytes, {cut});
    Game running;
    StartGame(running, 5);
    RulesOf(running.GetWorld()) = Rules(4, 2, kNone, 2, 0, 0, 0, 1);
    ExpectLoadRefused(running, bytes, "the rules of the interface section cannot be read");
}

// A small game saved before the session section carried the rules, by the
// headless game with the difficulty switch and train conflicts on: it
// loads with them, and saved again carries them in the session section.
TEST_F(GameRules, AGameSavedBeforeTheRulesChunkLoadsWithItsRules) {
    const std::string path = "tests/gameloop/fixtures/older_rules.mdp";
    std::vector<uint8_t> file, older;
    ASSERT_TRUE(plat::ReadWholeFile(path, file));
    ASSERT_TRUE(UnpackSaveImage(file, older));
    ASSERT_EQ(SessionChunk(older, ChunkTag("rule")).size, 0u) << "a file of the older layout";
    // Every layer but the view, whose sections this game leaves empty, with
    // the pictures the program has.
    std::unique_ptr<Game> loaded = GameBuilder().WithPictures().Build();
    ASSERT_TRUE(LoadGame(*loaded, path, true));
    const UiState rules = Rules(1, 0, kNone, kNone, 0, 1, 1, 0);
    EXPECT_TRUE(RulesOf(loaded->GetWorld()) == rules);
    const std::vector<uint8_t> again = SavedGameBytes(*loaded);
    EXPECT_NE(SessionChunk(again, ChunkTag("rule")).size, 0u);
    std::unique_ptr<Game> reloaded = GameBuilder().WithPictures().Build();
    ASSERT_TRUE(LoadGameFromMemory(*reloaded, again));
    EXPECT_TRUE(RulesOf(reloaded->GetWorld()) == rules);
}

// The command sets the rules of its mask, on the host's word alone and only
// to rules a game can hold; a refusal changes nothing.
TEST_F(GameRules, TheCommandSetsTheRulesOfItsMaskOrRefusesAndChangesNothing) {
    const UiState start = Rules(1, 0, kNone, kNone, 0, 0, 0, 0);
    const UiState other = Rules(4, 2, 3, 2, 1, 1, 1, 1, 1925);
    const struct Case {
        const char* what;
        uint8_t player;
        bool network;
        UiState rules;
        uint32_t changed;
        UiState result; // start: refused
    } cases[] = {
        {"every rule, the host's", 0, false, other, kAllGameRules, other},
        {"re-buying alone", 0, false, other, kRuleReBuy, Rules(1, 0, kNone, kNone, 0, 0, 0, 1)},
        {"the region and train conflicts", 0, false, other, kRuleRegion | kRuleTrainConflicts,
         Rules(4, 0, kNone, kNone, 0, 0, 1, 0)},
        {"the start year alone", 0, false, other, kRuleStartYear,
         Rules(1, 0, kNone, kNone, 0, 0, 0, 0, 1925)},
        {"none", 0, false, other, 0, start},
        {"a mission difficulty of none", 0, false, Rules(2, 1, kNone, kNone, 0, 0, 0, 0), kAllGameRules,
         Rules(2, 1, kNone, kNone, 0, 0, 0, 0)},
        {"another company's", 1, false, other, kAllGameRules, start},
        {"the neutral slot's", kNeutralPlayerSlot, false, other, kRuleReBuy, start},
        {"a mask naming more than the rules", 0, false, other, 0x200 | kRuleReBuy, start},
        {"a region without pictures", 0, false, Rules(3, 0, kNone, kNone, 0, 0, 0, 0), kRuleRegion, start},
        {"a difficulty above hard", 0, false, Rules(1, 3, kNone, kNone, 0, 0, 0, 0), kRuleDifficulty, start},
        {"a mission difficulty above hard", 0, false, Rules(1, 0, 2, 3, 0, 0, 0, 0), kAllGameRules, start},
        {"a switch of 2", 0, false, Rules(1, 0, kNone, kNone, 0, 2, 0, 0), kRuleDifficultySwitch, start},
        {"a bad value outside the mask", 0, false, Rules(1, 0, kNone, kNone, 0, 2, 0, 1), kRuleReBuy,
         Rules(1, 0, kNone, kNone, 0, 0, 0, 1)},
        {"unlimited money in a network game", 0, true, other, kRuleUnlimitedMoney, start},
        {"the rest in a network game", 0, true, other, kAllGameRules & ~kRuleUnlimitedMoney,
         Rules(4, 2, 3, 2, 0, 1, 1, 1, 1925)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.network)
            game.CreateNetworkSession(LoopbackCarrier::HostSession(1, [] { return 0u; }));
        else
            game.CreateLocalSession();
        RulesOf(game.GetWorld()) = start;
        // Through its payload, as a peer receives it.
        std::vector<uint8_t> payload;
        ASSERT_TRUE(SetGameRulesCommand(c.rules, c.changed).WritePayload(payload));
        ASSERT_EQ(payload.size(), 4 + kGameRulesBytes);
        std::unique_ptr<GameCommand> command = CreateGameCommand(SetGameRulesCommand::kTypeId, payload.data(),
                                                                 uint32_t(payload.size()), c.player);
        ASSERT_NE(command, nullptr);
        const bool refused = c.result == start && !(c.rules == start) && c.changed != 0;
        EXPECT_EQ(command->Execute(game).accepted, !refused);
        EXPECT_TRUE(RulesOf(game.GetWorld()) == c.result);
    }
    game.CreateLocalSession();
}

} // namespace
