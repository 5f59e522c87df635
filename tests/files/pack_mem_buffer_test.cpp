/*
 * Checks a buffer that compresses data into storage of its own and expands it again, by either of
 * two methods. Compress sizes the storage, fills it and remembers the packed length, which
 * WriteBuffer then uses. Expand goes by the method and packed size its caller passes, so it also
 * works on bytes copied in from elsewhere. Setting the buffer anew drops the remembered length.
 * The static block forms work on the caller's own memory and produce the bare codec streams.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/aplib.h"
#include "files/lzss.h"
#include "files/pack_mem_buffer.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "tests/files/codec_corpus.h"
#include "tests/files/codec_output.h"
#include "tests/files/scratch_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the expanded bytes, or nothing when Expand refuses. The capacity is the size of the
// destination, so a test can offer too little room.
std::optional<Bytes> ExpandBuffer(const PackMemBuffer& buffer, uint8_t method, uint32_t packedSize,
                                  size_t capacity) {
    return CodecOutput(capacity,
                       [&](std::span<uint8_t> out) { return buffer.Expand(out, method, packedSize); });
}

TEST(PackMemBufferTest, BothMethodsRoundTripThroughTheBuffer) {
    const Bytes src = codec_corpus::Text(5000, 4);
    for (uint8_t method : {kMethodLzss, kMethodAplib}) {
        SCOPED_TRACE(int(method));
        PackMemBuffer buffer;
        uint32_t packed = buffer.Compress(src, method);
        ASSERT_GT(packed, 0u);
        EXPECT_EQ(buffer.PackedLength(), packed);
        EXPECT_EQ(ExpandBuffer(buffer, method, packed, src.size()), src);
        // One byte too few must fail the whole call, not return a shortened result.
        EXPECT_FALSE(ExpandBuffer(buffer, method, packed, src.size() - 1)) << "destination too small";
    }
}

// An archive entry of one or two bytes must come back: the method-6 buffer
// takes any non-empty input.
TEST(PackMemBufferTest, LzssTakesInputsOfAnyLength) {
    // Inputs this short gain nothing: each packs to one byte more than it had, so three equal
    // bytes take 4. The storage is three times the input, 9 bytes for n = 3.
    for (size_t n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        Bytes src(n, 'q');
        PackMemBuffer buffer;
        uint32_t packed = buffer.Compress(src, kMethodLzss);
        EXPECT_EQ(packed, n + 1);
        EXPECT_EQ(buffer.Capacity(), 3 * n);
        EXPECT_EQ(ExpandBuffer(buffer, kMethodLzss, packed, n), src);
    }
    PackMemBuffer buffer;
    // Empty input gives 0, the same result as a refused method, so callers cannot tell the two
    // apart by the return value.
    EXPECT_EQ(buffer.Compress({}, kMethodLzss), 0u);
}

TEST(PackMemBufferTest, AplibKeepsItsLargeBuffer) {
    const Bytes src = codec_corpus::Image(10000, 1);
    PackMemBuffer buffer;
    uint32_t first = buffer.Compress(src, kMethodAplib);
    EXPECT_EQ(buffer.Capacity(), kPackMemBufDefaultSize);
    // Kept to show that the second Compress writes into the same storage instead of allocating
    // again.
    const uint8_t* storage = buffer.Buffer();
    uint32_t second = buffer.Compress(src, kMethodAplib);
    EXPECT_EQ(buffer.Buffer(), storage) << "the buffer was set anew";
    EXPECT_EQ(second, first);
    // The container header counts in the packed length.
    EXPECT_EQ(plat::LoadLE32(buffer.Buffer()), kAplibContainerTag);
    // The value at offset 8 is the length of the packed stream alone, so the header size has to be
    // added to reach what Compress returned.
    EXPECT_EQ(plat::LoadLE32(buffer.Buffer() + 8) + kAplibContainerHeaderSize, first);
}

// A buffer left small by an earlier SetPACKMemBuf (as the archive reader
// leaves it) is replaced rather than overrun.
TEST(PackMemBufferTest, AplibReplacesABufferTooSmallForTheWorstCase) {
    // Random bytes hardly compress, so the result cannot fit in the 100 bytes set below.
    const Bytes src = codec_corpus::Random(1000, 8);
    PackMemBuffer buffer;
    ASSERT_TRUE(buffer.SetPACKMemBuf(100));
    uint32_t packed = buffer.Compress(src, kMethodAplib);
    ASSERT_GT(packed, 0u);
    EXPECT_GE(buffer.Capacity(), AplibMaxContainerSize(src.size()));
    EXPECT_EQ(ExpandBuffer(buffer, kMethodAplib, packed, src.size()), src);
}

// The order of the checks matters: the first needs a buffer that has never been filled, and the
// last damages the packed bytes for good.
TEST(PackMemBufferTest, ExpandRefusesWhatItCannotTrust) {
    const Bytes src = codec_corpus::Text(2000, 9);
    PackMemBuffer buffer;
    EXPECT_FALSE(ExpandBuffer(buffer, kMethodAplib, 0, src.size())) << "no buffer yet";
    uint32_t packed = buffer.Compress(src, kMethodAplib);
    // A packed size above the capacity would make the decoder read outside the storage.
    EXPECT_FALSE(ExpandBuffer(buffer, kMethodAplib, buffer.Capacity() + 1, src.size())) << "past the buffer";
    EXPECT_FALSE(ExpandBuffer(buffer, kMethodAplib, packed - 1, src.size())) << "cut short";
    EXPECT_FALSE(ExpandBuffer(buffer, 5, packed, src.size())) << "unknown method";
    // Flips a single bit 40 bytes into the packed stream, leaving the container header and all
    // lengths as they were.
    buffer.Buffer()[kAplibContainerHeaderSize + 40] ^= 1;
    EXPECT_FALSE(ExpandBuffer(buffer, kMethodAplib, packed, src.size())) << "damaged";
}

// The archive reader's path: set the buffer to the packed size, copy the
// packed bytes in, expand.
TEST(PackMemBufferTest, ExpandsBytesCopiedIntoASetBuffer) {
    const Bytes src = codec_corpus::Text(3000, 6);
    for (uint8_t method : {kMethodLzss, kMethodAplib}) {
        SCOPED_TRACE(int(method));
        PackMemBuffer writer;
        uint32_t packed = writer.Compress(src, method);
        PackMemBuffer reader;
        // The reader has compressed nothing, so it remembers no packed length; Expand has to rely
        // on the size passed in.
        ASSERT_TRUE(reader.SetPACKMemBuf(packed));
        std::copy(writer.Buffer(), writer.Buffer() + packed, reader.Buffer());
        EXPECT_EQ(ExpandBuffer(reader, method, packed, src.size()), src);
    }
}

TEST(PackMemBufferTest, UnknownMethodDoesNothing) {
    const Bytes src(100, 'z');
    // Ten times the input, so the refusals below cannot come from a lack of room.
    Bytes out(1000);
    PackMemBuffer buffer;
    EXPECT_EQ(buffer.Compress(src, 5), 0u);
    // The method is turned down before any storage is allocated.
    EXPECT_EQ(buffer.Buffer(), nullptr);
    EXPECT_FALSE(PackMemBuffer::CompressBlock(src, out, 0));
    EXPECT_FALSE(PackMemBuffer::ExpandBlock(src, out, 8));
}

TEST(PackMemBufferTest, BlockFormsUseTheBareStreams) {
    const Bytes src = codec_corpus::Image(20000, 3);
    for (uint8_t method : {kMethodLzss, kMethodAplib}) {
        SCOPED_TRACE(int(method));
        // The worst case of the one codec is used as room for both methods.
        Bytes packed(AplibMaxPackedSize(src.size()));
        std::optional<size_t> n = PackMemBuffer::CompressBlock(src, packed, method);
        ASSERT_TRUE(n);
        packed.resize(*n);
        Bytes bare(AplibMaxPackedSize(src.size()));
        std::optional<size_t> direct = method == kMethodLzss ? LzssEncode(src, bare) : AplibPack(src, bare);
        bare.resize(*direct);
        // The block form adds no container header, unlike Compress with kMethodAplib. Its caller
        // must therefore keep the lengths itself.
        EXPECT_EQ(packed, bare);
        Bytes out(src.size());
        EXPECT_EQ(PackMemBuffer::ExpandBlock(packed, out, method), src.size());
        EXPECT_EQ(out, src);
    }
}

TEST(PackMemBufferTest, WritesTheLastCompression) {
    ScratchFolder folder;
    const Bytes src = codec_corpus::Text(4000, 1);
    PackMemBuffer buffer;
    uint32_t packed = buffer.Compress(src, kMethodLzss);

    plat::File closed;
    // A file that was never opened takes nothing, and the count returned is 0.
    EXPECT_EQ(buffer.WriteBuffer(closed), 0u);

    plat::File file;
    ASSERT_TRUE(file.Open(folder / "data", plat::File::Mode::Write));
    // Four bytes go in first to show that WriteBuffer continues at the file's current position and
    // does not start at its beginning.
    ASSERT_TRUE(file.WriteExact("head", 4));
    EXPECT_EQ(buffer.WriteBuffer(file), packed);
    file.Close();
    Bytes written;
    ASSERT_TRUE(plat::ReadWholeFile(folder / "data", written));
    ASSERT_EQ(written.size(), 4 + packed);
    EXPECT_TRUE(std::equal(written.begin() + 4, written.end(), buffer.Buffer()));

    // Setting the buffer anew forgets the packed bytes.
    ASSERT_TRUE(buffer.SetPACKMemBuf(10));
    EXPECT_EQ(buffer.PackedLength(), 0u);
    ASSERT_TRUE(file.Open(folder / "more", plat::File::Mode::Write));
    // This file is open, unlike the first one, so the 0 can only come from the forgotten packed
    // length.
    EXPECT_EQ(buffer.WriteBuffer(file), 0u);
}

} // namespace
