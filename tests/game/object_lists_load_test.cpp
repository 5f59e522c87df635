// A saved game whose map objects keep lists that count more records than
// they hold (a special track's cell entries, a station's vehicles, a
// vehicle's passengers) is refused with the reason: the list would load
// short or empty and the next save would keep it so. The running game
// stays as it was.
#include "files/crc32.h"
#include "tests/game/played_game.h"
#include "tests/gameloop/log_capture.h"
#include "tests/gameloop/saved_game_checks.h"
#include "transport/special_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace played;

using ListBytes = std::vector<uint8_t>;

// Where the first chunk of the tag begins in the saved bytes, or the end.
size_t FindTagged(const ListBytes& bytes, const char (&tag)[5]) {
    uint8_t le[4];
    plat::StoreLE32(le, ChunkTag(tag));
    return size_t(std::search(bytes.begin(), bytes.end(), le, le + 4) - bytes.begin());
}

class ObjectListsLoad : public PlayedGameTest {};

TEST_F(ObjectListsLoad, ListsCountingMoreRecordsThanTheyHoldAreRefused) {
    GameLogCapture quiet;
    PlayedGame played(3);
    ASSERT_TRUE(played.error.empty()) << played.error;
    ListBytes good;
    {
        WorldScope scope(played.game->GetWorld());
        const auto lots = FreeLots(1, 4, 5);
        ASSERT_EQ(lots.size(), 1u);
        ASSERT_NE(CreateSpecialTrack(int32_t(lots[0].first), int32_t(lots[0].second), 0, 0, 1, 0), nullptr);
    }
    PlayFrames({&played}, 400);
    good = SavedGameBytes(*played.game);
    struct Case {
        const char* what;
        const char (&tag)[5];
        const char* reason;
    };
    const Case cases[] = {
        {"a special track's cell entries", "spt2", "\"spt2\" counts"},
        {"a station's vehicles", "sta4", "\"sta4\" counts"},
        {"a vehicle's passengers", "vec5", "a cargo book counts"},
    };
    PlayedGame running(5);
    ASSERT_TRUE(running.error.empty()) << running.error;
    const ListBytes before = SavedGameBytes(*running.game);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListBytes bytes = good;
        const size_t at = FindTagged(bytes, c.tag);
        ASSERT_LT(at + 12, bytes.size());
        // The list's count, right after the chunk's head.
        plat::StoreLE32(bytes.data() + at + 8, plat::LoadLE32(bytes.data() + at + 8) + 1000);
        const size_t head = plat::LoadLE32(bytes.data() + 4);
        plat::StoreLE32(bytes.data() + head - 4, Crc32(std::span<const uint8_t>(bytes).subspan(head)));
        const LoadResult loaded = LoadGameFromMemory(*running.game, bytes);
        EXPECT_FALSE(loaded);
        EXPECT_NE(loaded.Reason().find("section obj is damaged: object section refused:"), std::string::npos)
            << loaded.Reason();
        EXPECT_NE(loaded.Reason().find(c.reason), std::string::npos) << loaded.Reason();
        EXPECT_EQ(SavedGameBytes(*running.game), before);
    }
    // The file as saved loads.
    const LoadResult loaded = LoadGameFromMemory(*running.game, good);
    EXPECT_TRUE(loaded) << loaded.Reason();
}

} // namespace
