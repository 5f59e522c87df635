/*
 * Checks a table that ties the members of a record to fixed offsets in a stored image. Image and
 * Store turn a record into little-endian bytes and Load reads them back, while the constexpr
 * checks let a bad table fail at compile time. The Transfer functions carry the same image through
 * the chunk stream, as a sized field, a tagged field or a list element, and there the stored size
 * may differ from the table's. A second record is built from a macro field list and must give the
 * same table and bytes as the one written by hand.
 */
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "files/record_layout.h"
#include "tests/files/memory_save.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// The 16-bit base type sets the stored width, and the negative value shows that the sign survives:
// -2 is stored as FE FF.
enum class SampleKind : int16_t { None = 0, Far = -2 };

// Has one member for each kind of field in the table. The first values are all zero or empty, so a
// loaded value stands out, and the comparison covers every member.
struct SampleRecord {
    uint8_t flag = 0;
    SampleKind kind = SampleKind::None;
    int32_t level = 0;
    float speed = 0.0f;
    uint64_t ticks = 0;
    std::array<uint16_t, 2> pair{};
    std::string name;
    bool on = false;

    bool operator==(const SampleRecord&) const = default;
};

// Byte 1 and bytes 28..31 lie outside every field.
constexpr RecordLayout kSampleLayout{
    32,
    RecordField("flag", 0, &SampleRecord::flag),
    RecordField("kind", 2, &SampleRecord::kind),
    RecordField("level", 4, &SampleRecord::level),
    RecordField("speed", 8, &SampleRecord::speed),
    RecordField("ticks", 12, &SampleRecord::ticks),
    RecordField("pair", 20, &SampleRecord::pair),
    RecordField("name", 24, &SampleRecord::name, 3),
    RecordField("on", 27, &SampleRecord::on),
};
static_assert(kSampleLayout.FieldsFit());
// The table is still valid with its gaps; this stricter check is for records in which every byte
// must belong to a field.
static_assert(!kSampleLayout.FieldsCoverEveryByte());
// A field found by its name; an unknown name lies past the record.
static_assert(kSampleLayout.OffsetOf("ticks") == 12 && kSampleLayout.OffsetOf("on") == 27 &&
              kSampleLayout.OffsetOf("tick") == 32);

// Overlapping, out-of-order and overlong tables are caught where they are
// declared.
static_assert(!RecordLayout{8, RecordField("a", 0, &SampleRecord::level),
                            RecordField("b", 2, &SampleRecord::flag)}
                   .FieldsFit());
// The two fields do not overlap, and both end within 8 bytes; only their order is wrong.
static_assert(!RecordLayout{8, RecordField("a", 4, &SampleRecord::level),
                            RecordField("b", 0, &SampleRecord::flag)}
                   .FieldsFit());
// The first field fills bytes 0 to 7, so the one at 8 starts past the end of the record.
static_assert(!RecordLayout{8, RecordField("a", 0, &SampleRecord::ticks),
                            RecordField("b", 8, &SampleRecord::flag)}
                   .FieldsFit());
// Four bytes from 0 and one at 4 make exactly 5, leaving no gap.
static_assert(RecordLayout{5, RecordField("a", 0, &SampleRecord::level),
                           RecordField("b", 4, &SampleRecord::flag)}
                  .FieldsCoverEveryByte());

// The values have distinct bytes or a sign, so a wrong order or width changes the image.
SampleRecord Sample() {
    SampleRecord r;
    r.flag = 0xA5;
    r.kind = SampleKind::Far;
    r.level = -3;
    r.speed = 1.5f;
    r.ticks = 0x0102030405060708ull;
    r.pair = {0x1122, 0x3344};
    r.name = "ab";
    r.on = true;
    return r;
}

// Worked out by hand from Sample(): -2 is FFFE, -3 is FFFFFFFD and 1.5f is 3FC00000, each with its
// low byte first. The gaps are written as zero, so equal records give equal images. A change to
// Sample() or to the table needs the same change here.
const std::vector<uint8_t> kSampleImage = {
    0xA5, 0x00, 0xFE, 0xFF,                         // flag, gap, kind
    0xFD, 0xFF, 0xFF, 0xFF,                         // level
    0x00, 0x00, 0xC0, 0x3F,                         // speed
    0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // ticks
    0x22, 0x11, 0x44, 0x33,                         // pair
    'a',  'b',  0x00, 0x01,                         // name, on
    0x00, 0x00, 0x00, 0x00,                         // gap
};

TEST(RecordLayout, WritesEachFieldLittleEndianAtItsOffsetAndReadsItBack) {
    EXPECT_EQ(kSampleLayout.Image(Sample()), kSampleImage);
    SampleRecord loaded;
    kSampleLayout.Load(kSampleImage, loaded);
    EXPECT_EQ(loaded, Sample());
}

// The field is three bytes wide and its last byte is kept for the zero, so at most two characters
// survive.
TEST(RecordLayout, KeepsStringsWithinTheirBytes) {
    struct Case {
        const char* what;
        std::string stored;
        std::vector<uint8_t> bytes;
        std::string loaded;
    };
    const Case cases[] = {
        {"empty", "", {0, 0, 0}, ""},
        {"one short of the width", "ab", {'a', 'b', 0}, "ab"},
        {"too long: cut, the last byte zero", "abcdef", {'a', 'b', 0}, "ab"},
    };
    for (const Case& c : cases) {
        SampleRecord r;
        r.name = c.stored;
        const std::vector<uint8_t> image = kSampleLayout.Image(r);
        // Bytes 24, 25 and 26 are the name field; byte 27 already belongs to "on".
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + 24, image.begin() + 27), c.bytes) << c.what;
        SampleRecord back;
        kSampleLayout.Load(image, back);
        EXPECT_EQ(back.name, c.loaded) << c.what;
    }
    // A stored name without its zero stops at the width less one.
    std::vector<uint8_t> image = kSampleImage;
    // Byte 26 held the closing zero. With 'c' in its place all three bytes are text, yet the third
    // is not taken.
    image[26] = 'c';
    SampleRecord back;
    kSampleLayout.Load(image, back);
    EXPECT_EQ(back.name, "ab");
}

TEST(RecordLayout, AShortImageChangesNothing) {
    SampleRecord r = Sample();
    // One byte less than the record's 32. Nothing is loaded, not even the fields that lie whole
    // within the 31 bytes, unlike the sized transfer further down, which does take those.
    kSampleLayout.Load(std::vector<uint8_t>(31, 0xFF), r);
    EXPECT_EQ(r, Sample());
    std::vector<uint8_t> bytes(31, 0xEE);
    // Store likewise writes nothing into a span that is too small, so the caller never gets half a
    // record.
    kSampleLayout.Store(Sample(), bytes);
    EXPECT_EQ(bytes, std::vector<uint8_t>(31, 0xEE));
}

// The sample stated as a field list, two of its members marked private by
// an underscore: the list makes the members, with their first values, and
// the table, with the string's width.
#define MD_LISTED_SAMPLE_FIELDS(F)                                                                           \
    F(uint8_t, flag_, 0, 0xA5)                                                                               \
    F(SampleKind, kind, 2, SampleKind::Far)                                                                  \
    F(int32_t, level, 4)                                                                                     \
    F(float, speed, 8, 1.5f)                                                                                 \
    F(uint64_t, ticks, 12)                                                                                   \
    F(Pair, pair, 20)                                                                                        \
    F(std::string, name_, 24, 3)                                                                             \
    F(bool, on, 27)

// Pair is needed because the comma in std::array<uint16_t, 2> would split the macro argument in
// two. The member "unsaved" stands outside the list and so has no place in the table.
struct ListedSample {
    using Pair = std::array<uint16_t, 2>;

    // Each list entry becomes one member. A fourth argument is the member's first value, except
    // for a string, where it is the stored width.
    MD_LISTED_SAMPLE_FIELDS(MD_RECORD_MEMBER)
    int32_t unsaved = 7;
};

// The same list is expanded a second time, now into table entries, so the members and their
// offsets cannot drift apart.
constexpr auto kListedLayout = MD_RECORD_LAYOUT(ListedSample, 32, MD_LISTED_SAMPLE_FIELDS);
// The table drops the trailing underscore, so "name_" is an unknown name and gives the record
// size, 32; the field is found as "name".
static_assert(kListedLayout.FieldsFit() && kListedLayout.OffsetOf("name_") == 32);

// The two layouts have different types and cannot be compared directly, so their fields are copied
// out as name, offset and width, in table order.
template <typename Layout>
std::vector<std::tuple<std::string, uint32_t, uint32_t>> FieldsOf(const Layout& layout) {
    std::vector<std::tuple<std::string, uint32_t, uint32_t>> fields;
    layout.ForEachField([&](std::string_view name, uint32_t offset, uint32_t width) {
        fields.emplace_back(std::string(name), offset, width);
    });
    return fields;
}

TEST(RecordLayout, AFieldListMakesTheMembersAndTheTable) {
    // Equal although two members carry an underscore, since the table's names leave it out.
    EXPECT_EQ(FieldsOf(kListedLayout), FieldsOf(kSampleLayout));

    ListedSample r;
    EXPECT_EQ(r.flag_, 0xA5);
    EXPECT_EQ(r.kind, SampleKind::Far);
    EXPECT_EQ(r.speed, 1.5f);
    EXPECT_EQ(r.level, 0);
    EXPECT_EQ(r.name_, "") << "a string's width is not its first value";
    // Only the members without a first value in the list are set here; flag_, kind and speed
    // already match Sample().
    r.level = -3;
    r.ticks = 0x0102030405060708ull;
    r.pair = {0x1122, 0x3344};
    // Longer than the field: it is cut to "ab" and a zero, which is what the expected image holds.
    r.name_ = "abcdef";
    r.on = true;
    EXPECT_EQ(kListedLayout.Image(r), kSampleImage);

    ListedSample back;
    // Differs from the first value 7, so either a reset or a write by Load would be noticed.
    back.unsaved = 9;
    kListedLayout.Load(kSampleImage, back);
    EXPECT_EQ(back.level, -3);
    EXPECT_EQ(back.ticks, r.ticks);
    EXPECT_EQ(back.pair, r.pair);
    EXPECT_EQ(back.name_, "ab");
    EXPECT_TRUE(back.on);
    EXPECT_EQ(back.unsaved, 9);
}

// A record that begins with another's fields: the head's fields stand where
// they stood, the added ones behind them, the rest of the size zero.
TEST(RecordLayout, ExtendedLayoutKeepsTheHeadAndAddsItsFields) {
    // The head uses bytes 0 to 4: four for the level and one for the flag.
    constexpr RecordLayout kHead{5, RecordField("level", 0, &SampleRecord::level),
                                 RecordField("flag", 4, &SampleRecord::flag)};
    // Offsets count from the start of the whole record, not from the end of the head. The pair at
    // 6 leaves byte 5 as a gap and ends at 9, so bytes 10 and 11 are padding up to the new size of
    // 12.
    constexpr auto kLonger = kHead.Extended(12, RecordField("pair", 6, &SampleRecord::pair));
    static_assert(kLonger.Size() == 12 && kLonger.FieldCount() == 3 && kLonger.FieldsFit());
    static_assert(kLonger.OffsetOf("flag") == 4 && kLonger.OffsetOf("pair") == 6);
    // Extended returns a new layout, and the head keeps its own size and fields.
    static_assert(kHead.Size() == 5 && kHead.FieldCount() == 2);

    const std::vector<uint8_t> image = kLonger.Image(Sample());
    EXPECT_EQ(image,
              (std::vector<uint8_t>{0xFD, 0xFF, 0xFF, 0xFF, 0xA5, 0x00, 0x22, 0x11, 0x44, 0x33, 0, 0}));
    SampleRecord back;
    kLonger.Load(image, back);
    EXPECT_EQ(back.level, -3);
    EXPECT_EQ(back.flag, 0xA5);
    EXPECT_EQ(back.pair, Sample().pair);
}

// Through the chunk stream the record is a sized field; a stored record
// shorter than the table changes only the fields it holds whole.
TEST(RecordLayout, TransfersTheImageAsASizedField) {
    const std::vector<uint8_t> bytes = StoreSection(
        [] {
            SampleRecord stored = Sample();
            // The count returned includes the four bytes of the length stored before the record.
            EXPECT_EQ(kSampleLayout.TransferSized(stored), 4u + 32u);
            // Holds flag 0x11, a gap byte, kind 0 and level 7. The next field, speed, starts at 8
            // and so lies wholly outside this record.
            uint8_t shortRecord[8] = {0x11, 0, 0x00, 0x00, 0x07, 0, 0, 0};
            TransferSized(shortRecord, 8);
        },
        ChunkTag("rec1"));
    // The second record starts out as Sample(), so the fields missing from the short record can be
    // seen to keep their values.
    SampleRecord whole, part = Sample();
    const bool read = ReadsSection(
        bytes,
        [&] {
            EXPECT_EQ(kSampleLayout.TransferSized(whole), 4u + 32u);
            // Follows the stored length of 8, not the table's 32, so that the stream position
            // stays right for whatever comes next.
            EXPECT_EQ(kSampleLayout.TransferSized(part), 4u + 8u);
            return true;
        },
        ChunkTag("rec1"));
    ASSERT_TRUE(read);
    EXPECT_EQ(whole, Sample());
    SampleRecord expected = Sample();
    expected.flag = 0x11;
    expected.kind = SampleKind::None;
    expected.level = 7;
    EXPECT_EQ(part, expected);
}

// A record stored as an object's one-tag list is read back in place; a
// list under another tag is left, untouched, for the caller's transfer.
TEST(RecordLayout, LoadsAStoredFieldInPlaceOnlyUnderItsTag) {
    constexpr uint32_t kTag = ChunkTag("smp1");
    // Static, so that the lambda below can use the array without capturing it.
    static constexpr uint32_t kTags[] = {kTag};
    const std::vector<uint8_t> bytes = StoreSection(
        [] {
            SampleRecord stored = Sample();
            // While storing there is nothing to load, so the call returns false and adds nothing
            // to the stream; the two records written next are read back from the very start.
            EXPECT_FALSE(kSampleLayout.LoadStoredField(kTag, stored)) << "storing";
            // Stored twice: the first record is read straight away, while the second is first
            // asked for under a wrong tag.
            kSampleLayout.TransferTagged(kTags, {kTag}, stored);
            kSampleLayout.TransferTagged(kTags, {kTag}, stored);
        },
        ChunkTag("rec3"));
    SampleRecord inPlace, other;
    const bool read = ReadsSection(
        bytes,
        [&] {
            EXPECT_TRUE(kSampleLayout.LoadStoredField(kTag, inPlace));
            // The miss must leave both the record and the stream position alone, or the call after
            // it could not find the list under its own tag.
            EXPECT_FALSE(kSampleLayout.LoadStoredField(ChunkTag("smp2"), other));
            EXPECT_EQ(other, SampleRecord{});
            EXPECT_TRUE(kSampleLayout.LoadStoredField(kTag, other)) << "the miss took nothing";
            return true;
        },
        ChunkTag("rec3"));
    ASSERT_TRUE(read);
    EXPECT_EQ(inPlace, Sample());
    EXPECT_EQ(other, Sample());
}

// As list elements of another stored size: a longer element's extra bytes
// are skipped, a shorter one changes only the fields it holds whole.
TEST(RecordLayout, TransfersRecordsAsListElementsOfTheStoredSize) {
    const std::vector<uint8_t> bytes = StoreSection(
        [] {
            uint32_t count = 1;
            TransferListHeader(count, 36);
            // Four bytes more than the 32 the table knows, as a record with added fields would
            // have.
            std::vector<uint8_t> longer(36, 0);
            kSampleLayout.Store(Sample(), longer);
            // A mark in the first extra byte. If the extra bytes were not skipped, the second list
            // header would be read from here.
            longer[32] = 0x77;
            TransferListElement(longer.data(), 36, 36);
            count = 1;
            TransferListHeader(count, 8);
            SampleRecord shortened = Sample();
            shortened.level = 9;
            // The image has all 32 bytes, but only its first 8 are stored: flag, gap, kind and
            // level.
            std::vector<uint8_t> shorter = kSampleLayout.Image(shortened);
            TransferListElement(shorter.data(), 8, 8);
        },
        ChunkTag("rec2"));
    // Here the partly filled record starts from its first values, so the fields beyond the eighth
    // byte must come out zero or empty.
    SampleRecord whole, part;
    const bool read = ReadsSection(bytes, [&] {
        uint32_t count = 0;
        // Given the table's size, the header returns the size the elements were stored with; that
        // size must be passed on to TransferElement.
        const uint32_t longSize = TransferListHeader(count, kSampleLayout.Size());
        EXPECT_EQ(longSize, 36u);
        // Takes 36 bytes from the stream and loads the 32 it knows, leaving the stream at the
        // second header.
        kSampleLayout.TransferElement(whole, longSize);
        const uint32_t shortSize = TransferListHeader(count, kSampleLayout.Size());
        EXPECT_EQ(shortSize, 8u);
        kSampleLayout.TransferElement(part, shortSize);
        return longSize == 36u && shortSize == 8u;
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(whole, Sample());
    // Speed, ticks, pair, name and "on" are left at their first values, since the 8 stored bytes
    // end before them.
    SampleRecord expected;
    expected.flag = Sample().flag;
    expected.kind = Sample().kind;
    expected.level = 9;
    EXPECT_EQ(part, expected);
}

} // namespace
