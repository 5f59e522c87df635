/*
 * Checks how news items are split between the kept list and the ticker, and how the kept list is
 * saved and loaded. The fixture makes a fresh world current, and the tests and helpers reach the
 * list through it. Saving and loading both go through the same Serialize call, with the in-memory
 * stream around it setting the direction. Round trips use a stream the list wrote itself, while
 * the refusal and record-size tests build the chunk by hand, so that its header can disagree with
 * its payload.
 */
#include "ingame/news_list.h"

#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "platform/endian.h"
#include "tests/files/memory_save.h"
#include "world/game_clock.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class NewsListTest : public ::testing::Test {
protected:
    // The clock must exist before an item is added, because Add stamps the item with its year and
    // month.
    void SetUp() override {
        CreateGameClock(0);
        NewsList::Clear(CurrentWorld());
    }
    World world_;
    // Declared after the world it refers to, so it is built after it and gives it up before the
    // world is destroyed.
    WorldScope scope_{world_};
};

Bytes Save() {
    return StoreInMemory([] { EXPECT_TRUE(NewsList::Serialize(CurrentWorld())); });
}

// True only if both the stream and the list report success. The flag starts false, so a callback
// that never runs counts as a failure, and it is read after the load has set it.
bool Load(const Bytes& bytes) {
    bool ok = false;
    return LoadFromMemory(bytes, [&] { ok = NewsList::Serialize(CurrentWorld()); }) && ok;
}

// A stream holding one "nws1" chunk with the given header and payload, and
// the closing chunk.
Bytes Chunk(uint32_t count, uint32_t size, const Bytes& records) {
    return StoreInMemory([&] {
        uint32_t tag = ChunkTag("nws1");
        BeginChunk(tag);
        uint8_t head[8];
        plat::StoreLE32(head, count);
        plat::StoreLE32(head + 4, size);
        TransferInChunk(head, 8);
        // The parameter is const, so the transfer gets a writable copy. Empty records skip the
        // transfer and leave a chunk of just the 8 header bytes.
        Bytes copy = records;
        if (!copy.empty())
            TransferInChunk(copy.data(), uint32_t(copy.size()));
        EndChunk();
        tag = 0;
        BeginChunk(tag);
        EndChunk();
    });
}

// Lays each word out as four little-endian bytes: {1, 2} becomes 01 00 00 00 02 00 00 00.
Bytes Words(std::initializer_list<uint32_t> words) {
    Bytes out(words.size() * 4);
    size_t i = 0;
    for (uint32_t w : words)
        plat::StoreLE32(out.data() + 4 * i++, w);
    return out;
}

NewsItem Item(int32_t kind, int32_t subject) {
    NewsItem item;
    item.kind = kind;
    item.subject = subject;
    return item;
}

TEST_F(NewsListTest, AddSortsItemsIntoListAndTickerByKind) {
    struct Case {
        int32_t kind;
        bool toTicker;
        bool listed;
        bool queued;
    };
    // A mission result stays out of the list even though it is added in the same way as the
    // factory and vehicle news, so its kind decides that.
    const Case cases[] = {
        {kNewsFactoryDemand, true, true, true},
        {kNewsMissionResult, true, false, true},
        {kNewsMissionBriefing, false, true, false},
        {kNewsVehicle, true, true, true},
    };
    for (const Case& c : cases) {
        NewsList::Clear(CurrentWorld());
        NewsItem item = Item(c.kind, 3);
        NewsList::Add(CurrentWorld(), item, c.toTicker);
        EXPECT_EQ(NewsList::Items(CurrentWorld()).size(), c.listed ? 1u : 0u) << "kind " << c.kind;
        EXPECT_EQ(NewsList::Ticker(CurrentWorld()).size(), c.queued ? 1u : 0u) << "kind " << c.kind;
    }
}

TEST_F(NewsListTest, AddStampsTheClockAndPutsTheNewestFirst) {
    // 31500 ticks are three and a half years of 9000: the year goes from 1850 to 1853, and half of
    // twelve months gives month 6.
    GetGameClock()->AddTicks(9000 * 3 + 9000 / 2);
    NewsItem first = Item(kNewsFactoryDemand, 1), second = Item(kNewsFactoryGrows, 2);
    NewsList::Add(CurrentWorld(), first, true);
    NewsList::Add(CurrentWorld(), second, true);
    ASSERT_EQ(NewsList::Items(CurrentWorld()).size(), 2u);
    EXPECT_EQ(NewsList::Items(CurrentWorld())[0].subject, 2);
    EXPECT_EQ(NewsList::Items(CurrentWorld())[1].subject, 1);
    EXPECT_EQ(NewsList::Items(CurrentWorld())[0].year, 1853);
    EXPECT_EQ(NewsList::Items(CurrentWorld())[0].month, 6);
    // The ticker runs the other way from the list: its front is the oldest item, so news is shown
    // in the order it came.
    EXPECT_EQ(NewsList::Ticker(CurrentWorld()).front().subject, 1);
}

TEST_F(NewsListTest, SavedListLoadsBackWithoutTheTicker) {
    for (int32_t k = 0; k < 3; ++k) {
        NewsItem item = Item(kNewsFactoryDemand + k, 10 + k);
        item.x = 5 + k;
        item.value = 1.5f * float(k);
        NewsList::Add(CurrentWorld(), item, true);
    }
    // A copy, because the list itself is cleared and refilled before the comparison.
    const std::vector<NewsItem> saved = NewsList::Items(CurrentWorld());
    const Bytes bytes = Save();
    NewsList::Clear(CurrentWorld());
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(NewsList::Items(CurrentWorld()), saved);
    EXPECT_TRUE(NewsList::Ticker(CurrentWorld()).empty());
}

TEST_F(NewsListTest, ACountThatDiffersFromItsRecordsIsRefused) {
    // A full record is ten words, 40 bytes. The checks below rely on word 0 being the kind, word 3
    // the year and word 9 the month, counted from 0.
    Bytes two = Words({1, 2, 3, 1900, 4, 0, 0, 0, 0, 5});
    const Bytes second = Words({7, 8, 9, 1901, 10, 0, 0, 0, 0, 11});
    two.insert(two.end(), second.begin(), second.end());
    struct Case {
        const char* what;
        uint32_t count, size;
        Bytes records;
    };
    // The payload must be exactly count times size. Two records are 80 bytes, so a count of 3 asks
    // for 120, a count of 1 leaves 40 over, and the cut payload has only 76.
    const Case cases[] = {
        {"a count of a billion", 1000000000u, 40, two},
        {"one record too many", 3, 40, two},
        {"a record beyond the count", 1, 40, two},
        {"a record cut short", 2, 40, Bytes(two.begin(), two.end() - 4)},
        {"records of no size", 2, 0, Words({1, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewsList::Clear(CurrentWorld());
        NewsItem running = Item(kNewsVehicle, 77);
        NewsList::Add(CurrentWorld(), running, false);
        EXPECT_FALSE(Load(Chunk(c.count, c.size, c.records)));
        // The list the game had stays as it was.
        ASSERT_EQ(NewsList::Items(CurrentWorld()).size(), 1u);
        EXPECT_EQ(NewsList::Items(CurrentWorld())[0].subject, 77);
    }
    NewsList::Clear(CurrentWorld());
    // The same payload loads once the count is right, so the refusals above come from the mismatch
    // and not from the records.
    ASSERT_TRUE(Load(Chunk(2, 40, two)));
    ASSERT_EQ(NewsList::Items(CurrentWorld()).size(), 2u);
    EXPECT_EQ(NewsList::Items(CurrentWorld())[1].kind, 7);
    EXPECT_EQ(NewsList::Items(CurrentWorld())[1].month, 11);
    // A size of zero is accepted when there are no records. Nothing is cleared in between, so this
    // also shows that a load replaces the list instead of adding to it.
    ASSERT_TRUE(Load(Chunk(0, 0, {})));
    EXPECT_TRUE(NewsList::Items(CurrentWorld()).empty());
}

TEST_F(NewsListTest, LoadTakesRecordsOfAnotherSize) {
    struct Case {
        const char* what;
        uint32_t size;
        Bytes records;
        std::vector<int32_t> kinds, years, months;
    };
    // At 8 bytes a record, the words 3, 4, 5, 6 split into (3, 4) and (5, 6): the kinds are 3 and
    // 5, and year and month lie past the end and read 0. At 44 bytes the eleventh word, 99, must
    // be skipped, or the second record would start with it instead of 4.
    const Case cases[] = {
        // Short records fill the first words; the rest stays empty.
        {"short", 8, Words({3, 4, 5, 6}), {3, 5}, {0, 0}, {0, 0}},
        // Long records: the surplus of each is passed over.
        {"long",
         44,
         Words({1, 0, 0, 1950, 0, 0, 0, 0, 0, 2, 99, 4, 0, 0, 1951, 0, 0, 0, 0, 0, 3, 99}),
         {1, 4},
         {1950, 1951},
         {2, 3}},
    };
    for (const Case& c : cases) {
        NewsList::Clear(CurrentWorld());
        ASSERT_TRUE(Load(Chunk(2, c.size, c.records))) << c.what;
        const std::vector<NewsItem>& items = NewsList::Items(CurrentWorld());
        // Must stop the test on a mismatch, since the loop below uses the item index on the
        // expected values.
        ASSERT_EQ(items.size(), c.kinds.size()) << c.what;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].kind, c.kinds[i]) << c.what;
            EXPECT_EQ(items[i].year, c.years[i]) << c.what;
            EXPECT_EQ(items[i].month, c.months[i]) << c.what;
        }
    }
}

} // namespace
