/*
 * Turns a save into an indented text listing of its nested chunks, unpacking it first when it does
 * not start with the header tag. Chunk sizes at the top level are checked before anything is
 * listed, then the header is read through a scoped stream for version and text. The recursive walk
 * does no checks of its own: it relies on that first pass, and on a test of each payload before
 * descending into it.
 */
#include "files/chunk_tree.h"

#include "files/chunk_head.h"
#include "files/chunk_stream.h"
#include "files/memory_stream.h"
#include "files/packed_save.h"
#include "platform/endian.h"

namespace {

constexpr uint32_t kChunkHeaderSize = kChunkHeadLayout.Size();
constexpr int kMaxDepth = 64;

// Printable characters, with unused leading characters zero ("obj").
bool IsPlausibleTag(uint32_t tag) {
    // Zero bytes pass only before the first character: 0x006F626A ("obj") is accepted, 0x6F006A00
    // is not. Tag 0 passes too, as the end of a tag list.
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8_t c = uint8_t(tag >> shift);
        if (c == 0 && !started)
            continue;
        if (c < 0x20 || c > 0x7E)
            return false;
        started = true;
    }
    return true;
}

ChunkHead HeaderAt(std::span<const uint8_t> bytes, size_t offset) {
    return LoadChunkHead(bytes.subspan(offset));
}

// Whether bytes are exactly a run of plausible chunks.
bool IsChunkRun(std::span<const uint8_t> bytes) {
    // An empty payload is no run, so a chunk of 8 bytes is listed as a leaf.
    if (bytes.empty())
        return false;
    for (size_t offset = 0; offset < bytes.size();) {
        if (bytes.size() - offset < kChunkHeaderSize)
            return false;
        ChunkHead header = HeaderAt(bytes, offset);
        // Nothing marks a payload as nested chunks, so this is a guess from its bytes. A sized
        // field of 4 bytes starts with the length 4, which is no printable tag, and so stays a
        // leaf. The minimum size also keeps the loop advancing.
        if (header.size < kChunkHeaderSize || header.size > bytes.size() - offset ||
            !IsPlausibleTag(header.tag) || (header.tag == 0 && header.size != kChunkHeaderSize))
            return false;
        offset += header.size;
    }
    return true;
}

// Why the file is not a run of chunks, or nothing.
std::string TopLevelDamage(std::span<const uint8_t> bytes) {
    for (size_t offset = 0; offset < bytes.size();) {
        std::string where = " at byte " + std::to_string(offset);
        if (bytes.size() - offset < kChunkHeaderSize)
            return "the data ends inside a chunk header" + where;
        ChunkHead header = HeaderAt(bytes, offset);
        std::string chunk = "chunk '" + ChunkTagName(header.tag) + "'" + where;
        if (header.size < kChunkHeaderSize)
            return chunk + " has the size " + std::to_string(header.size) + ", less than its own header";
        // Comparing with the bytes left, rather than adding size to offset, cannot overflow.
        if (header.size > bytes.size() - offset)
            return chunk + " has the size " + std::to_string(header.size) + ", but only " +
                   std::to_string(bytes.size() - offset) + " bytes are left";
        offset += header.size;
    }
    return {};
}

void DescribeRun(std::span<const uint8_t> bytes, size_t base, int depth, std::vector<std::string>& lines) {
    for (size_t offset = 0; offset < bytes.size();) {
        ChunkHead header = HeaderAt(bytes, offset);
        lines.push_back(std::string(size_t(depth) * 2, ' ') + ChunkTagName(header.tag) + "  " +
                        std::to_string(header.size) + " bytes at " + std::to_string(base + offset));
        // Needs a size of at least 8 that fits in the run, or the subtraction wraps.
        auto payload = bytes.subspan(offset + kChunkHeaderSize, header.size - kChunkHeaderSize);
        // At the depth limit a chunk is still listed, but not what it holds.
        if (depth < kMaxDepth && IsChunkRun(payload))
            DescribeRun(payload, base + offset + kChunkHeaderSize, depth + 1, lines);
        offset += header.size;
    }
}

} // namespace

bool DescribeChunkFile(std::span<const uint8_t> file, std::vector<std::string>& lines, std::string& error) {
    lines.clear();
    std::vector<uint8_t> plain;
    std::span<const uint8_t> bytes = file;
    if (bytes.size() < 4 || plat::LoadLE32(bytes.data()) != kHeaderChunkTag) {
        std::string reason;
        if (!UnpackSaveImage(bytes, plain, &reason)) {
            error = "neither a chunk file (no header chunk first) nor a compressed save (" + reason + ")";
            return false;
        }
        lines.push_back("compressed save: " + std::to_string(bytes.size() - kPackedSaveHeaderSize) +
                        " packed bytes, " + std::to_string(plain.size()) + " plain bytes");
        // From here offsets count in the unpacked bytes, which plain must keep alive.
        bytes = plain;
    }
    if (std::string damage = TopLevelDamage(bytes); !damage.empty()) {
        error = "damaged chunk file: " + damage;
        return false;
    }
    std::string headerText;
    uint32_t version = 0;
    bool headerRead;
    {
        // Its own stream: whatever stream the caller has open stays as it is.
        SaveStreamScope scope;
        headerRead = BeginSaveStream(OpenMemoryReadStream(bytes), headerText, version);
        // Copied before the scope ends, since StreamError then answers for the caller's stream
        // again.
        if (!headerRead)
            error = "damaged header chunk: " + StreamError();
        CloseStream();
    }
    if (!headerRead)
        return false;
    lines.push_back("version " + std::to_string(version) + ", \"" + headerText + "\"");
    DescribeRun(bytes, 0, 0, lines);
    return true;
}
