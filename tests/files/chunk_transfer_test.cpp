/*
 * Checks how values, strings, vectors and record lists are laid out in a chunk, and what a load
 * does when the stored data is shorter, wider, narrower or inconsistent. The Transfer calls take
 * no stream argument: they act on whichever stream is currently open, and the same call stores or
 * loads depending on its mode. Most tests run a body through StoreInChunk to get the payload
 * bytes, then compare those bytes or pass them to LoadFromChunk with a loading body. BeginChunk
 * and EndChunk must bracket the transfers, and a load has to ask for fields in the order they were
 * stored.
 */
#include "files/chunk_transfer.h"
#include "tests/files/save_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace save_fixture;

// Road has two different bytes, so a swapped byte order would show in the stored form; the 16-bit
// base type makes a stored Kind two bytes long.
enum class Kind : uint16_t { None = 0, Road = 0x0102, Rail = 0xFFFF };
enum Weather : int8_t { Dry = 1, Storm = -3 };

// Stores body inside one chunk "test" and returns the chunk's payload.
Bytes StoreInChunk(const std::function<void()>& body) {
    Bytes bytes = Store([&] {
        uint32_t tag = ChunkTag("test");
        BeginChunk(tag);
        body();
        EndChunk();
    });
    // The payload starts 47 bytes into the stream and is taken through to the end, so this works
    // only while "test" is the last chunk stored.
    return Bytes(bytes.begin() + 39 + 8, bytes.end());
}

// Loads body from a chunk "test" that holds payload, followed by a chunk
// "next" that must still be found; the result of the load.
bool LoadFromChunk(const Bytes& payload, const std::function<void()>& body) {
    Bytes bytes = Store([&] {
        uint32_t tag = ChunkTag("test");
        BeginChunk(tag);
        // Writes the payload raw, adding no count or element size, so a test can present list
        // headers that no real vector would have produced.
        TransferInChunk(const_cast<uint8_t*>(payload.data()), uint32_t(payload.size()));
        EndChunk();
        tag = ChunkTag("next");
        BeginChunk(tag);
        EndChunk();
    });
    uint32_t nextTag = 0;
    bool ok = Load(bytes, [&] {
        // Starts at zero because a load fills the tag in through the reference; only the second
        // chunk's tag is compared afterwards.
        uint32_t tag = 0;
        BeginChunk(tag);
        body();
        EndChunk();
        BeginChunk(nextTag);
        EndChunk();
    });
    // Finding "next" shows that EndChunk left the stream at the following chunk, even if body
    // asked for more bytes than the payload held.
    return ok && nextTag == ChunkTag("next");
}

// A store of one value, by the transfer of its kind; the bytes it reports
// moved.
template <typename T>
std::function<uint32_t()> Stores(T value) {
    // The lambda owns its copy, so it outlives the table row that built it; mutable is needed
    // because Transfer takes a modifiable reference even when storing.
    return [value]() mutable { return Transfer(value); };
}
template <typename T>
std::function<uint32_t()> StoresSized(T value) {
    return [value]() mutable { return TransferSizedValue(value); };
}
template <typename T>
std::function<uint32_t()> StoresVector(std::vector<T> value) {
    return [value]() mutable { return TransferVector(value); };
}

// Compares the exact stored bytes, so a layout change that still round-trips is caught here.
// Vectors carry a 4-byte count and a 4-byte element size before their elements: two int16_t values
// give 2, 2 and then four bytes. A string's count includes its closing zero, so "ab" is stored
// with count 3.
TEST(ChunkTransfer, ValuesLieLittleEndian) {
    struct Case {
        const char* name;
        std::function<uint32_t()> store; // returns the bytes it reports moved
        Bytes expected;
    };
    const Case cases[] = {
        {"u8", Stores<uint8_t>(0xAB), {0xAB}},
        {"i16", Stores<int16_t>(-2), {0xFE, 0xFF}},
        {"u32", Stores<uint32_t>(0x01020304), {4, 3, 2, 1}},
        {"i64", Stores<int64_t>(-0x0102030405060708), {0xF8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE}},
        {"bool", Stores<bool>(true), {1}},
        {"scoped enum", Stores<Kind>(Kind::Road), {2, 1}},
        {"plain enum", Stores<Weather>(Storm), {0xFD}},
        {"float", Stores<float>(1.0f), {0, 0, 0x80, 0x3F}},
        {"double", Stores<double>(-2.0), {0, 0, 0, 0, 0, 0, 0, 0xC0}},
        {"sized u16", StoresSized<uint16_t>(0x0102), {2, 0, 0, 0, 2, 1}},
        {"string", Stores<std::string>("ab"), {3, 0, 0, 0, 'a', 'b', 0}},
        {"vector of i16", StoresVector<int16_t>({1, -1}), {2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0xFF, 0xFF}},
        {"vector of double",
         StoresVector<double>({-2.0}),
         {1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0}},
        {"empty vector", StoresVector<uint32_t>({}), {0, 0, 0, 0, 4, 0, 0, 0}},
        {"records field by field",
         [] {
             std::vector<std::pair<uint16_t, uint8_t>> v = {{0x0102, 3}, {4, 5}};
             // The 3 is the number of bytes the callback moves per record, 2 + 1, not the size of
             // the pair in memory, so padding never reaches the stored form.
             return TransferList(v, 3, [](std::pair<uint16_t, uint8_t>& r) {
                 Transfer(r.first);
                 Transfer(r.second);
             });
         },
         {2, 0, 0, 0, 3, 0, 0, 0, 2, 1, 3, 4, 0, 5}},
    };
    for (const Case& c : cases) {
        uint32_t moved = 0;
        // The body returns nothing, so the reported byte count leaves through the captured
        // variable.
        Bytes payload = StoreInChunk([&] { moved = c.store(); });
        EXPECT_EQ(payload, c.expected) << c.name;
        // A string reports the bytes after its count, everything else all.
        EXPECT_EQ(moved, c.expected.size() - (std::string_view(c.name) == "string" ? 4 : 0)) << c.name;
    }
}

// Every kind of field at its extremes, one routine for both directions.
struct Record {
    uint8_t u8 = 0;
    int8_t i8 = 0;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    uint64_t u64 = 0;
    int64_t i64 = 0;
    bool flag = false;
    Kind kind = Kind::None;
    Weather weather = Dry;
    float f = 0;
    double d = 0;
    uint32_t sized = 0;
    std::string text;
    std::vector<int64_t> wide;
    std::vector<float> floats;
    std::vector<Kind> kinds;
    // Being defaulted, this takes in new fields automatically. Floats compare by value, so it
    // can't tell -0.0 from 0.0, and a NaN would make equal records differ.
    friend bool operator==(const Record&, const Record&) = default;

    // The order of these calls is the stored layout; moving one changes where the fields after it
    // are found.
    void Serialize() {
        Transfer(u8), Transfer(i8), Transfer(u16), Transfer(i16), Transfer(u32), Transfer(i32);
        Transfer(u64), Transfer(i64), Transfer(flag), Transfer(kind), Transfer(weather);
        Transfer(f), Transfer(d), TransferSizedValue(sized), Transfer(text);
        TransferVector(wide), TransferVector(floats), TransferVector(kinds);
    }
};

TEST(ChunkTransfer, ExtremesRoundTrip) {
    // The initialisers are positional and must follow the declaration order of Record. The string
    // is given its length of 9 because construction from a plain literal would stop at the
    // embedded zero.
    Record max{0xFF,
               std::numeric_limits<int8_t>::min(),
               0xFFFF,
               std::numeric_limits<int16_t>::min(),
               0xFFFFFFFF,
               std::numeric_limits<int32_t>::min(),
               UINT64_MAX,
               std::numeric_limits<int64_t>::min(),
               true,
               Kind::Rail,
               Storm,
               -std::numeric_limits<float>::infinity(),
               std::numeric_limits<double>::denorm_min(),
               0x80000001,
               std::string("with\0zero", 9),
               {std::numeric_limits<int64_t>::max(), -1},
               {1.5f, -0.0f},
               {Kind::Road, Kind::None}};
    Bytes payload = StoreInChunk([&] { max.Serialize(); });
    Record loaded;
    ASSERT_TRUE(LoadFromChunk(payload, [&] { loaded.Serialize(); })) << StreamError();
    EXPECT_EQ(loaded, max);
    // Needed besides the comparison above, since -0.0f == 0.0f would hide a lost sign.
    EXPECT_TRUE(std::signbit(loaded.floats[1]));
}

// The bytes are given raw because storing a true bool writes 1 and would never produce the other
// values.
TEST(ChunkTransfer, AnyNonZeroByteLoadsAsTrue) {
    for (uint8_t stored : {1, 2, 0x80, 0xFF}) {
        bool flag = false;
        ASSERT_TRUE(LoadFromChunk({stored}, [&] { Transfer(flag); }));
        EXPECT_TRUE(flag) << int(stored);
    }
}

TEST(ChunkTransfer, ShortChunksKeepWhatTheyDoNotHold) {
    // Two bytes where a u32 is read: its low half comes from the file.
    uint32_t value = 0xAABBCCDD;
    uint32_t missing = 7;
    std::string text = "kept";
    std::vector<uint16_t> list = {9};
    Record record;
    record.text = "kept too";
    // The first Transfer uses up both bytes, turning 0xAABBCCDD into 0xAABB2211. Each later call
    // finds the chunk exhausted, reports 0 and leaves its target alone, and the load as a whole
    // still succeeds.
    ASSERT_TRUE(LoadFromChunk({0x11, 0x22}, [&] {
        EXPECT_EQ(Transfer(value), 2u);
        EXPECT_EQ(Transfer(missing), 0u);
        EXPECT_EQ(TransferSizedValue(missing), 0u);
        EXPECT_EQ(Transfer(text), 0u);
        EXPECT_EQ(TransferVector(list), 0u);
        record.Serialize();
    })) << StreamError();
    EXPECT_EQ(value, 0xAABB2211u);
    EXPECT_EQ(missing, 7u);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(list, std::vector<uint16_t>{9});
    EXPECT_EQ(record.text, "kept too");
}

TEST(ChunkTransfer, StoredFieldsOfAnotherWidthKeepTheirNeighboursInPlace) {
    // Each stored first, then a u32 77 that must still load as 77.
    struct Case {
        const char* name;
        std::function<void()> store;
        std::function<void()> load;
        std::function<void()> check;
    };
    uint16_t narrow = 0;
    uint64_t wide = 0;
    // Shared by both vector cases; that works because each case's check runs straight after its
    // own load.
    std::vector<uint32_t> values;
    const Case cases[] = {
        {"a wider sized value loads its low bytes",
         [] {
             uint64_t v = 0x1122334455667788;
             TransferSizedValue(v);
         },
         [&] { TransferSizedValue(narrow); }, [&] { EXPECT_EQ(narrow, 0x7788); }},
        {"a narrower sized value leaves the high bytes alone",
         [] {
             uint16_t v = 0x0102;
             TransferSizedValue(v);
         },
         [&] {
             // Starts with all bits set so that untouched bytes can be seen: only the low two are
             // replaced, whereas narrower vector elements have their high bytes cleared.
             wide = 0xFFFFFFFFFFFFFFFF;
             TransferSizedValue(wide);
         },
         [&] { EXPECT_EQ(wide, 0xFFFFFFFFFFFF0102u); }},
        {"wider stored elements load their low bytes",
         [] {
             // Cutting each element to its low four bytes leaves 2 and 3; the high halves are
             // non-zero so that reading them by mistake would show.
             std::vector<uint64_t> v = {0x100000002, 0xFFFFFFFF00000003};
             TransferVector(v);
         },
         [&] { TransferVector(values); },
         [&] {
             EXPECT_EQ(values, (std::vector<uint32_t>{2, 3}));
         }},
        {"narrower stored elements load zero-extended",
         [] {
             std::vector<uint16_t> v = {0xFFFF, 4};
             TransferVector(v);
         },
         [&] {
             // Three filled elements against two stored ones: the vector must shrink to the stored
             // count, and a high half left uncleared would give 0xEEEEFFFF instead of 0xFFFF.
             values = {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
             TransferVector(values);
         },
         [&] {
             EXPECT_EQ(values, (std::vector<uint32_t>{0xFFFF, 4}));
         }},
    };
    for (const Case& c : cases) {
        Bytes payload = StoreInChunk([&] {
            c.store();
            // Lands on 77 only if the load before it consumed exactly what was stored, including
            // bytes too wide for its target.
            uint32_t after = 77;
            Transfer(after);
        });
        uint32_t after = 0;
        ASSERT_TRUE(LoadFromChunk(payload,
                                  [&] {
                                      c.load();
                                      Transfer(after);
                                  }))
            << c.name << ": " << StreamError();
        c.check();
        EXPECT_EQ(after, 77u) << c.name;
    }
}

// A record list written by an older and a newer program.
struct StopV1 {
    uint32_t id = 0;
    uint16_t x = 0;
    // Moves 4 + 2 = 6 bytes, the element size a list of these has to declare; padding in memory
    // doesn't count.
    void Serialize() { Transfer(id), Transfer(x); }
};
struct StopV2 {
    uint32_t id = 0;
    uint16_t x = 0;
    // Has to stay last: an older 6-byte record then runs out just before this field, which keeps
    // its default.
    uint32_t capacity = 50; // newer field; older files lack it
    void Serialize() { Transfer(id), Transfer(x), Transfer(capacity); }
};

TEST(ChunkTransfer, RecordListsReadAcrossVersions) {
    std::vector<StopV1> oldStops = {{1, 10}, {2, 20}};
    std::vector<StopV2> newStops = {{3, 30, 300}, {4, 40, 400}};
    auto storeBoth = [&] {
        // The 6 and 10 are stored with the lists, which lets a reader with another record size
        // step correctly from one element to the next.
        TransferList(oldStops, 6, [](StopV1& s) { s.Serialize(); });
        TransferList(newStops, 10, [](StopV2& s) { s.Serialize(); });
        uint32_t after = 77;
        Transfer(after);
    };
    Bytes payload = StoreInChunk(storeBoth);

    std::vector<StopV2> upgraded = {{9, 9, 9}};
    std::vector<StopV1> downgraded;
    uint32_t after = 0;
    ASSERT_TRUE(LoadFromChunk(payload, [&] {
        // Reads 6-byte records with a 10-byte routine: id and x are filled and capacity gets no
        // bytes, so it stays 50 rather than taking the next record's id.
        TransferList(upgraded, 10, [](StopV2& s) { s.Serialize(); });
        TransferList(downgraded, 6, [](StopV1& s) { s.Serialize(); });
        Transfer(after);
    })) << StreamError();
    ASSERT_EQ(upgraded.size(), 2u);
    EXPECT_EQ(upgraded[1].id, 2u);
    EXPECT_EQ(upgraded[1].x, 20);
    EXPECT_EQ(upgraded[1].capacity, 50u);
    ASSERT_EQ(downgraded.size(), 2u);
    EXPECT_EQ(downgraded[0].id, 3u);
    // Correct only if the four capacity bytes of the first record were skipped before the second
    // was read.
    EXPECT_EQ(downgraded[1].x, 40);
    EXPECT_EQ(after, 77u);
}

TEST(ChunkTransfer, RecordsOfAnotherSizeThanTheirListFailTheSave) {
    std::vector<StopV1> stops = {{1, 10}};
    Bytes bytes;
    ASSERT_TRUE(BeginMemorySave(bytes));
    uint32_t tag = ChunkTag("test");
    BeginChunk(tag);
    // Declares 8 bytes per element while the callback moves 6. The mismatch makes CloseStream
    // fail, and the error text names the declared size.
    TransferList(stops, 8, [](StopV1& s) { s.Serialize(); });
    EndChunk();
    EXPECT_FALSE(CloseStream());
    EXPECT_NE(StreamError().find("list of 8-byte elements"), std::string::npos) << StreamError();
}

// The element bytes must be checked against the chunk without 32-bit overflow: 0x40000001 * 4
// wraps to 4, which would seem to fit in the 8 bytes present. A zero element size needs refusing
// in its own right, since a billion such elements also add up to no bytes. The last case is a near
// miss, 3 * 4 = 12 against 8.
TEST(ChunkTransfer, HostileListHeadersFailBeforeAnythingIsAllocated) {
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t elementSize;
    };
    // Each header is followed by 8 bytes of elements.
    const Case cases[] = {
        {"count far beyond the chunk", 0xFFFFFFFF, 4},
        {"count times size wraps in 32 bits", 0x40000001, 4},
        {"elements of no bytes", 1000000000, 0},
        {"one element more than the chunk holds", 3, 4},
    };
    for (const Case& c : cases) {
        Bytes payload(16, 0);
        PutLE32(payload, 0, c.count);
        PutLE32(payload, 4, c.elementSize);
        // Both lists start non-empty so that a refused load can be seen to leave the old contents
        // in place.
        std::vector<uint32_t> values = {42};
        std::vector<StopV1> stops = {{42, 42}};
        EXPECT_FALSE(LoadFromChunk(payload, [&] { TransferVector(values); })) << c.name;
        EXPECT_NE(StreamError().find("does not fit"), std::string::npos) << c.name << ": " << StreamError();
        EXPECT_FALSE(LoadFromChunk(payload, [&] {
            TransferList(stops, 6, [](StopV1& s) { s.Serialize(); });
        })) << c.name;
        EXPECT_EQ(values, std::vector<uint32_t>{42}) << c.name;
        ASSERT_EQ(stops.size(), 1u) << c.name;
        EXPECT_EQ(stops[0].id, 42u) << c.name;
    }
}

TEST(ChunkTransfer, WithoutAStreamNothingMoves) {
    // A precondition: a stream left open by an earlier test would make the calls below move data.
    ASSERT_EQ(StreamMode(), 0);
    uint32_t value = 5;
    std::vector<uint32_t> values = {1};
    std::vector<StopV1> stops = {{1, 1}};
    // Counts callback runs; the list holds one element, so a callback made without a stream would
    // show up here.
    int calls = 0;
    EXPECT_EQ(Transfer(value), 0u);
    EXPECT_EQ(TransferSizedValue(value), 0u);
    EXPECT_EQ(TransferVector(values), 0u);
    EXPECT_EQ(TransferList(stops, 6, [&](StopV1&) { ++calls; }), 0u);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(values, std::vector<uint32_t>{1});
    EXPECT_EQ(calls, 0);
}

} // namespace
