// A game played for centuries: saved and loaded at any time, it goes on
// exactly as the same game never saved, as its game time passes the points
// where a single-precision clock rounded (2^24 and 2^28 ms, some 18 and 298
// game years) and runs up to the clock's largest time, where it stops.
#include "platform/clock.h"
#include "tests/game/played_game.h"
#include "world/game_clock.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using namespace played;

using LongGame = PlayedGameTest;

constexpr uint64_t kYearTicks = 9000;
// Saved this many frames after the start, compared this many after.
constexpr uint32_t kSavedAfter = 100, kComparedAfter = 600;

struct Moment {
    uint32_t time;
    uint64_t ticks;
};

Moment Now(PlayedGame& played) {
    WorldScope scope(played.game->GetWorld());
    return {played.game->Clock().GetTime(), played.game->Clock().GetTickCount()};
}

TEST_F(LongGame, ALoadedGameGoesOnAsTheGameNeverSaved) {
    struct Case {
        const char* name;
        uint32_t start;
        // The calendar, 40 date steps before a year's end.
        uint64_t ticks;
    };
    const Case cases[] = {
        {"across 2^24 ms", (1u << 24) - 3000, 18 * kYearTicks - 40},
        {"across 2^28 ms", (1u << 28) - 3000, 298 * kYearTicks - 40},
        {"up to the clock's largest time", kLargestGameTime - 12000, 4772 * kYearTicks - 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayedGame straight(11, c.start, c.ticks), saved(11, c.start, c.ticks);
        ASSERT_EQ(straight.error, "");
        ASSERT_EQ(saved.error, "");
        const Moment start = Now(straight);
        PlayFrames({&straight, &saved}, kSavedAfter);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(SaveGameToMemory(*saved.game, bytes));
        ASSERT_TRUE(LoadGameFromMemory(*saved.game, bytes));
        PlayFrames({&straight, &saved}, kComparedAfter);
        EXPECT_EQ(saved.Hash(), straight.Hash());

        // The game went on: the calendar passed the year's end by its date
        // steps, every vehicle left its first stop.
        const Moment end = Now(straight);
        const uint32_t played = (kSavedAfter + kComparedAfter) * kFrameMs;
        const uint64_t time = std::min<uint64_t>(uint64_t(start.time) + played, kLargestGameTime);
        EXPECT_EQ(end.time, time);
        EXPECT_EQ(end.ticks, start.ticks + (time - start.time) / 100);
        EXPECT_GT(GameClock::YearOf(end.ticks), GameClock::YearOf(start.ticks));
        EXPECT_EQ(straight.Travelled(), 5u);
    }
}

// At its largest time the clock stops for good: the calendar, the vehicles
// and the company's money stand, while frames, a save and a load still pass.
TEST_F(LongGame, TheGameStandsAtTheClocksLargestTime) {
    PlayedGame played(11, kLargestGameTime - 1000, 40 * kYearTicks);
    ASSERT_EQ(played.error, "");
    auto state = [&played] {
        WorldScope scope(played.game->GetWorld());
        std::vector<int64_t> values{played.game->Clock().GetTime(),
                                    int64_t(played.game->Clock().GetTickCount()), GetPlayer(0)->GetMoney()};
        for (Vehicle* vehicle : AllVehicles())
            values.push_back(vehicle->GetTilesTravelled());
        return values;
    };
    PlayFrames({&played}, 100);
    const std::vector<int64_t> stopped = state();
    EXPECT_EQ(stopped[0], kLargestGameTime);
    EXPECT_EQ(stopped[1], 40 * kYearTicks + 10);
    PlayFrames({&played}, 100);
    EXPECT_EQ(state(), stopped);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(SaveGameToMemory(*played.game, bytes));
    ASSERT_TRUE(LoadGameFromMemory(*played.game, bytes));
    PlayFrames({&played}, 100);
    EXPECT_EQ(state(), stopped);
}

} // namespace
