// A saved game whose player section lists players without their records,
// holds records no entry lists, or counts other than its directory lists is
// refused with the reason, and the running game stays as it was.
#include "files/crc32.h"
#include "game/game_builder.h"
#include "gameloop/game.h"
#include "gameloop/game_log.h"
#include "gameloop/new_game.h"
#include "gameloop/saved_game.h"
#include "platform/endian.h"
#include "tests/gameloop/log_capture.h"
#include "tests/gameloop/saved_game_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using SaveBytes = std::vector<uint8_t>;

struct PlayerSectionLoad : testing::Test {
    // A game of the world model's sections on a small map, and its save.
    static SaveBytes Start(Game& game, uint32_t seed) {
        GameBuilder().Through(GameLayer::WorldModel).Assemble(game);
        StartGame(game, seed);
        NewGameInit(game, 16, 16);
        return SavedGameBytes(game);
    }

    GameLogCapture quiet;
};

// The checksum of the sections behind the header's text, made to fit.
void RefitChecksum(SaveBytes& bytes) {
    const size_t head = plat::LoadLE32(bytes.data() + 4);
    plat::StoreLE32(bytes.data() + head - 4, Crc32(std::span<const uint8_t>(bytes).subspan(head)));
}

TEST_F(PlayerSectionLoad, ASectionWhoseRecordsDoNotMatchItsListIsRefused) {
    Game saved;
    const SaveBytes good = Start(saved, 1234);
    // The sixth section after the header's chunk.
    size_t section = plat::LoadLE32(good.data() + 4);
    for (int i = 0; i < 5; ++i)
        section += plat::LoadLE32(good.data() + section + 4);
    ASSERT_EQ(plat::LoadLE32(good.data() + section), ChunkTag("plr"));
    const size_t end = section + plat::LoadLE32(good.data() + section + 4);
    // The section's chunks: the count, the directory, then each player's
    // run of chunks up to its closing chunk of tag 0.
    std::vector<size_t> runs;
    size_t countAt = 0;
    for (size_t at = section + 8, start = 0; at < end; at += plat::LoadLE32(good.data() + at + 4)) {
        const uint32_t tag = plat::LoadLE32(good.data() + at);
        if (tag == ChunkTag("anz"))
            countAt = at + 8;
        else if (tag != ChunkTag("objs") && start == 0)
            start = at;
        if (tag == 0 && start != 0) {
            runs.push_back(start);
            start = 0;
        }
    }
    ASSERT_GE(runs.size(), 2u);
    ASSERT_NE(countAt, 0u);
    // The save with the section's bytes [from, to) replaced by insert.
    auto edited = [&](size_t from, size_t to, const SaveBytes& insert) {
        SaveBytes bytes(good.begin(), good.begin() + std::ptrdiff_t(from));
        bytes.insert(bytes.end(), insert.begin(), insert.end());
        bytes.insert(bytes.end(), good.begin() + std::ptrdiff_t(to), good.end());
        plat::StoreLE32(bytes.data() + section + 4, uint32_t(end - section - (to - from) + insert.size()));
        RefitChecksum(bytes);
        return bytes;
    };
    const SaveBytes lastRun(good.begin() + std::ptrdiff_t(runs.back()), good.begin() + std::ptrdiff_t(end));
    SaveBytes countUp = good;
    plat::StoreLE32(countUp.data() + countAt, plat::LoadLE32(good.data() + countAt) + 1);
    RefitChecksum(countUp);
    struct Case {
        const char* what;
        SaveBytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"the last player's records left out", edited(runs.back(), end, {}), "are missing"},
        {"a record set twice", edited(end, end, lastRun), "records beyond those of its"},
        {"a count one above the directory", countUp, "players but its directory lists"},
    };
    Game running;
    Start(running, 77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadResult loaded =
            ExpectLoadRefused(running, c.bytes, "section plr is damaged: player section refused:");
        EXPECT_NE(loaded.Reason().find(c.reason), std::string::npos) << loaded.Reason();
    }
    ASSERT_TRUE(LoadGameFromMemory(running, good));
    EXPECT_EQ(SavedGameBytes(running), good);
}

} // namespace
