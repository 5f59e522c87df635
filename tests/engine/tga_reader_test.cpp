/*
 * Checks the TGA reader against files from the project's own writer and against headers built by
 * hand. Written files must decode to the picture they came from, while the handmade ones pin down
 * row and column order, the grey format and the refusals. Pixels are 32-bit values with alpha in
 * the top byte, and the decoded picture has its top row first whatever the order in the file.
 * Further tests cover the footer with its developer values, the search for a key colour and the
 * packet layout of the run-length writer.
 */
#include "engine/asset_log.h"
#include "engine/tga_reader.h"
#include "engine/tga_writer.h"
#include "platform/endian.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A 5 x 3 picture with distinct colours, some runs and a few alpha values.
std::vector<uint32_t> Sample() {
    // The runs of equal pixels, one of them ending with the last row, give the run-length layouts
    // something to pack, and the varied alpha shows whether it survives a 32-bit file.
    return {
        0xFF102030, 0xFF102030, 0xFF102030, 0x80405060, 0x00FF00FF, // row 0
        0xFFAA0000, 0xFF00BB00, 0xFF0000CC, 0xFF0000CC, 0x7F123456, // row 1
        0x00000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, // row 2
    };
}

// A 24-bit file stores no alpha, so its pixels come back with alpha 0xFF.
std::vector<uint32_t> Opaque(std::vector<uint32_t> pixels) {
    for (uint32_t& p : pixels)
        p |= 0xFF000000u;
    return pixels;
}

// A raw header for hand-made files.
std::vector<uint8_t> Header(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, uint8_t descriptor = 0,
                            uint8_t idLength = 0, uint8_t colourMap = 0) {
    // The header is 18 bytes long and its numbers are little-endian. Fields not set here stay
    // zero.
    std::vector<uint8_t> out(18, 0);
    out[0] = idLength;
    out[1] = colourMap;
    out[2] = type;
    plat::StoreLE16(&out[12], w);
    plat::StoreLE16(&out[14], h);
    out[16] = depth;
    out[17] = descriptor;
    return out;
}

struct RoundTrip {
    const char* name;
    // The values in the cases are bits per pixel, run-length packing, top-down rows and the
    // optional footer, in this order.
    TgaWriteOptions options;
};

TEST(TgaReader, DecodesEveryWrittenLayoutToTheSamePicture) {
    const RoundTrip cases[] = {
        {"32 raw bottom-up", {32, false, false, {}}},
        {"32 raw top-down", {32, false, true, {}}},
        {"32 rle bottom-up", {32, true, false, {}}},
        {"32 rle top-down", {32, true, true, {}}},
        {"24 raw", {24, false, false, {}}},
        {"24 raw top-down", {24, false, true, {}}},
        {"24 rle", {24, true, false, {}}},
    };
    const auto picture = Sample();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = WriteTga(picture, 5, 3, c.options);
        ASSERT_FALSE(file.empty());
        int32_t w = 0, h = 0;
        auto decoded = ReadTga(file.data(), file.size(), w, h);
        EXPECT_EQ(w, 5);
        EXPECT_EQ(h, 3);
        EXPECT_EQ(decoded, c.options.bitsPerPixel == 24 ? Opaque(picture) : picture);
    }
}

// Each grey byte is repeated in all four channels, so 0x30 becomes 0x30303030. The file's second
// pair of bytes is the top row and comes out first.
TEST(TgaReader, GreyIsWhiteWithTheGreyAsAlphaAndAlwaysBottomUp) {
    // Two rows: bottom row stored first. Descriptor bit 5 must not flip grey.
    auto file = Header(3, 2, 2, 8, 0x20);
    file.insert(file.end(), {0x10, 0x20, 0x30, 0x40});
    int32_t w = 0, h = 0;
    auto decoded = ReadTga(file.data(), file.size(), w, h);
    EXPECT_EQ(decoded, (std::vector<uint32_t>{0x30303030, 0x40404040, 0x10101010, 0x20202020}));
}

TEST(TgaReader, DescriptorBitFourReversesColumnsAndStoresRowsTopFirst) {
    // True colour: bit 4 alone makes the rows top-down and the columns right to left.
    auto file = Header(2, 2, 2, 24, 0x10);
    // Pixels are stored blue first, so the rows read 1, 2 and 3, 4. They keep their order from top
    // to bottom, but each is reversed to 2, 1 and 4, 3.
    file.insert(file.end(), {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0});
    int32_t w = 0, h = 0;
    auto decoded = ReadTga(file.data(), file.size(), w, h);
    EXPECT_EQ(decoded, (std::vector<uint32_t>{0xFF000002, 0xFF000001, 0xFF000004, 0xFF000003}));

    // Grey: bit 4 reverses the columns, the rows stay bottom-up.
    auto grey = Header(11, 3, 1, 8, 0x10);
    // The first byte, 0x02, opens a literal packet of 2 + 1 = 3 grey values.
    grey.insert(grey.end(), {0x02, 0x01, 0x02, 0x03});
    decoded = ReadTga(grey.data(), grey.size(), w, h);
    EXPECT_EQ(decoded, (std::vector<uint32_t>{0x03030303, 0x02020202, 0x01010101}));
}

TEST(TgaReader, SkipsTheImageId) {
    auto file = Header(2, 1, 1, 32, 0, 3);
    // The three ID bytes are stepped over, and the next four are blue, green, red and alpha,
    // giving 0x44332211.
    file.insert(file.end(), {'a', 'b', 'c', 0x11, 0x22, 0x33, 0x44});
    int32_t w = 0, h = 0;
    EXPECT_EQ(ReadTga(file.data(), file.size(), w, h), (std::vector<uint32_t>{0x44332211}));
}

struct Refusal {
    const char* name;
    std::vector<uint8_t> file;
    // Only a part of the expected message, so the rest of the wording can change freely.
    const char* reason;
};

TEST(TgaReader, RefusesMalformedFilesWithAClearLogLine) {
    auto withPixels = [](std::vector<uint8_t> header, std::initializer_list<uint8_t> body) {
        header.insert(header.end(), body);
        return header;
    };
    // The packet cases carry enough data and fail on the row rule alone. 0x83 is a run of 4
    // pixels, exactly the whole 2 x 2 picture, but a row holds only 2. In "raw short" 5 of the 6
    // bytes needed are there, and in "rle ends in a packet" a literal of two pixels has 4 of its
    // 6.
    const Refusal cases[] = {
        {"empty", {}, "too short"},
        {"17 bytes", std::vector<uint8_t>(17, 0), "too short"},
        {"colour map", withPixels(Header(2, 1, 1, 24, 0, 0, 1), {0, 0, 0}), "colour-mapped"},
        {"type 1", withPixels(Header(1, 1, 1, 8), {0}), "image type"},
        {"type 9", withPixels(Header(9, 1, 1, 8), {0}), "image type"},
        {"type 130", withPixels(Header(130, 1, 1, 24), {0, 0, 0}), "image type"},
        {"16 bits", withPixels(Header(2, 1, 1, 16), {0, 0}), "24 or 32"},
        {"15 bits rle", withPixels(Header(10, 1, 1, 15), {0, 0, 0}), "24 or 32"},
        {"grey 16 bits", withPixels(Header(3, 1, 1, 16), {0, 0}), "grey"},
        {"zero width", Header(2, 0, 4, 24), "empty"},
        {"zero height", Header(2, 4, 0, 24), "empty"},
        {"too large", withPixels(Header(10, 65535, 65535, 24), {0xFF, 0, 0, 0}), "too large"},
        {"id past end", withPixels(Header(2, 1, 1, 24, 0, 200), {0, 0, 0}), "image ID"},
        {"raw short", withPixels(Header(2, 2, 1, 24), {0, 0, 0, 0, 0}), "ends early"},
        {"rle packet crosses row", withPixels(Header(10, 2, 2, 24), {0x83, 1, 2, 3, 0x00, 1, 2, 3}), "row"},
        {"rle literal crosses row", withPixels(Header(10, 1, 2, 24), {0x01, 1, 2, 3, 4, 5, 6, 7}), "row"},
        {"rle ends in a packet", withPixels(Header(10, 2, 1, 24), {0x01, 1, 2, 3, 4}), "ends early"},
        {"rle header only", Header(10, 1, 1, 24), "ends early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case makes the check below mean exactly one log line per refused
        // file.
        AssetProblemCapture logged;
        // A refusal must leave the caller's sizes untouched; -1 could not come from a header,
        // whose sizes are unsigned.
        int32_t w = -1, h = -1;
        std::string reason;
        auto decoded = ReadTga(c.file.data(), c.file.size(), w, h, "case.tga", &reason);
        EXPECT_TRUE(decoded.empty());
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
        EXPECT_NE(reason.find("case.tga"), std::string::npos) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // The reason given back is the line the log wrote.
        EXPECT_EQ(logged.Lines(), std::vector<std::string>{reason});
    }
}

TEST(TgaReader, EveryTruncationOfAValidFileIsRefused) {
    std::vector<uint32_t> picture(37 * 5);
    // Colours change every three pixels, and 37 is not a multiple of 3, so runs of equal pixels
    // also reach across row ends.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = 0xFF000000u | uint32_t(i / 3 * 0x010305);
    for (bool rle : {false, true}) {
        for (int bpp : {8, 24, 32}) {
            SCOPED_TRACE(std::to_string(bpp) + (rle ? " rle" : " raw"));
            auto file = WriteTga(picture, 37, 5, {bpp, rle, false, {}});
            int32_t w = 0, h = 0;
            // The full file has to decode first, or refusing its shortened copies would prove
            // nothing. No footer is written, so every byte cut off belongs to the header or the
            // picture.
            ASSERT_FALSE(ReadTga(file.data(), file.size(), w, h).empty());
            for (size_t length = 0; length < file.size(); ++length) {
                // A copy of exactly `length` bytes, so that the sanitizers see any read past it.
                std::vector<uint8_t> cut(file.begin(), file.begin() + length);
                EXPECT_TRUE(ReadTga(cut.data(), cut.size(), w, h).empty()) << "length " << length;
            }
        }
    }
}

TEST(TgaReader, FooterHoldsTheDeveloperValues) {
    TgaWriteOptions options;
    // The negative offset checks that the sign survives being stored.
    options.footer = TgaFooterValues{240, 100, -3, 7};
    auto file = WriteTga(Sample(), 5, 3, options);
    TgaFooterValues values;
    ASSERT_TRUE(ReadTgaFooter(file.data(), file.size(), values));
    EXPECT_EQ(values.displayWidth, 240);
    EXPECT_EQ(values.displayHeight, 100);
    EXPECT_EQ(values.offsetX, -3);
    EXPECT_EQ(values.offsetY, 7);
    int32_t w = 0, h = 0;
    // The data added after the picture must not disturb its decoding.
    EXPECT_EQ(ReadTga(file.data(), file.size(), w, h), Sample());

    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
    };
    // The footer is the last 26 bytes: the developer area's offset is stored 22 bytes from the
    // end, and the signature fills the last 18. An offset of size - 30 leaves only 4 bytes before
    // the footer begins. The last case keeps a valid signature, but its offset refers to data that
    // has been cut away.
    const Case damaged[] = {
        {"no signature", [](std::vector<uint8_t>& f) { f[f.size() - 10] = 'x'; }},
        {"offset 0", [](std::vector<uint8_t>& f) { plat::StoreLE32(&f[f.size() - 22], 0); }},
        {"offset into the footer",
         [](std::vector<uint8_t>& f) { plat::StoreLE32(&f[f.size() - 22], uint32_t(f.size() - 30)); }},
        {"offset past the end",
         [](std::vector<uint8_t>& f) { plat::StoreLE32(&f[f.size() - 22], 0xFFFFFFF0); }},
        {"too short", [](std::vector<uint8_t>& f) { f.erase(f.begin(), f.end() - 30); }},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so one kind of damage cannot hide another.
        auto copy = file;
        c.damage(copy);
        EXPECT_FALSE(ReadTgaFooter(copy.data(), copy.size(), values));
    }
    auto plain = WriteTga(Sample(), 5, 3);
    EXPECT_FALSE(ReadTgaFooter(plain.data(), plain.size(), values));
}

TEST(TgaReader, KeyColourIsTheFirstAlphaZeroPixelInRowOrder) {
    // Only the last row holds alpha-0 pixels.
    std::vector<uint32_t> pixels = {0xFF000001, 0x01000002, 0xFF000003, 0x00FF00FF, 0x00000005, 0x00ABCDEF};
    uint32_t key = 0;
    // Alpha 1 in the first row does not count as transparent. The search goes on to the second row
    // and stops at its first pixel, ignoring the two other alpha-0 values after it.
    ASSERT_TRUE(FindKeyColour(pixels.data(), 3, 2, 12, 1, key));
    EXPECT_EQ(key, 0x00FF00FFu);
    // A pitch wider than the row skips the pixels between rows.
    ASSERT_TRUE(FindKeyColour(pixels.data(), 2, 2, 12, 1, key));
    EXPECT_EQ(key, 0x00FF00FFu);
    // With a height of 1 only the first row is searched, and it holds no alpha-0 pixel.
    EXPECT_FALSE(FindKeyColour(pixels.data(), 3, 1, 12, 1, key));
    EXPECT_FALSE(FindKeyColour(pixels.data(), 3, 2, 12, 8, key));
    EXPECT_FALSE(FindKeyColour(pixels.data(), 3, 2, 12, -1, key));
    // Three pixels need 12 bytes, so a pitch of 8 is refused.
    EXPECT_FALSE(FindKeyColour(pixels.data(), 3, 2, 8, 1, key));
}

TEST(TgaWriter, RunLengthPacketsNeverCrossARow) {
    // One colour everywhere: each row must still get its own packets.
    std::vector<uint32_t> picture(300 * 2, 0xFF336699);
    auto file = WriteTga(picture, 300, 2, {24, true, false, {}});
    // 300 pixels = 128 + 128 + 44: three run packets of 4 bytes per row.
    EXPECT_EQ(file.size(), 18u + 2 * 3 * 4);
    int32_t w = 0, h = 0;
    EXPECT_EQ(ReadTga(file.data(), file.size(), w, h), picture);
}

} // namespace
