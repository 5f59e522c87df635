// The index file's bytes: where each field of the header and of an entry
// lies, and how its texts read back.
#include "files/pack_index.h"
#include "platform/endian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every number differs from the others and the time has eight different bytes, so a swapped field
// or a wrong byte order shows up in the comparisons.
PackEntry SampleIndexEntry() {
    PackEntry entry;
    entry.offset = 0x10;
    entry.compressedFlag = kPackCompressedFlag;
    entry.packedSize = 0x20;
    entry.unpackedSize = 0x3040;
    entry.name = "gfx\\rails\\track.tga";
    entry.extension = "tga";
    entry.writeTime = 0x0102030405060708ull;
    return entry;
}

TEST(PackIndexBytes, EachFieldLiesAtItsPlaceLittleEndian) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodePackIndex({7, {SampleIndexEntry()}}, bytes, error)) << error;
    ASSERT_EQ(bytes.size(), kPackIndexHeaderSize + kPackEntrySize);
    EXPECT_EQ(plat::LoadLE32(bytes.data()), 7u);
    EXPECT_EQ(plat::LoadLE32(bytes.data() + 4), 1u);
    // The name field runs from 16 to 216 and the extension takes four bytes, so the time starts at
    // 220, with no padding to a multiple of eight. Hence the reads through the little-endian
    // loaders rather than through a struct.
    const uint8_t* entry = bytes.data() + kPackIndexHeaderSize;
    EXPECT_EQ(plat::LoadLE32(entry), 0x10u);
    EXPECT_EQ(plat::LoadLE32(entry + 4), kPackCompressedFlag);
    EXPECT_EQ(plat::LoadLE32(entry + 8), 0x20u);
    EXPECT_EQ(plat::LoadLE32(entry + 12), 0x3040u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry + 16)), "gfx\\rails\\track.tga");
    // The name has 3 + 1 + 5 + 1 + 9 = 19 characters, so its zero is at 16 + 19.
    EXPECT_EQ(entry[16 + 19], 0) << "the name ends in a zero";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry + 216), 4), std::string("tga\0", 4));
    EXPECT_EQ(plat::LoadLE64(entry + 220), 0x0102030405060708ull);

    PackIndex index;
    ASSERT_TRUE(ParsePackIndex(bytes, 0x1000, index, error)) << error;
    EXPECT_EQ(index.method, 7u);
    ASSERT_EQ(index.entries.size(), 1u);
    EXPECT_EQ(index.entries[0], SampleIndexEntry());
}

// The extension takes its four bytes up to a zero, all four when none;
// the name must end in a zero within its field.
TEST(PackIndexBytes, TextsReadUpToTheirFirstZero) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodePackIndex({7, {SampleIndexEntry()}}, bytes, error)) << error;
    uint8_t* entry = bytes.data() + kPackIndexHeaderSize;
    // Overwrites the zero after "tga" as well, leaving no end mark in the field.
    std::memcpy(entry + 216, "tgax", 4);
    PackIndex index;
    ASSERT_TRUE(ParsePackIndex(bytes, 0x1000, index, error)) << error;
    EXPECT_EQ(index.entries[0].extension, "tgax");

    // The longest name that fits: every byte but the last is filled, and the last still holds the
    // zero written by the encoder.
    std::memset(entry + 16, 'n', kPackNameSize - 1);
    ASSERT_TRUE(ParsePackIndex(bytes, 0x1000, index, error)) << error;
    EXPECT_EQ(index.entries[0].name, std::string(kPackNameSize - 1, 'n'));
    // With the last zero gone the name would run on into the extension, so the parser must refuse
    // the index.
    entry[16 + kPackNameSize - 1] = 'n';
    EXPECT_FALSE(ParsePackIndex(bytes, 0x1000, index, error));
    EXPECT_NE(error.find("terminating zero"), std::string::npos) << error;
}

} // namespace
