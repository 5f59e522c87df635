/*
 * Compresses and expands bytes with the codec that the method byte picks. Compress fills the
 * object's own buffer and records the packed length, which WriteBuffer relies on. Expand reads
 * that same buffer, which a caller can also fill through Buffer(). The block forms work between
 * the caller's spans and leave the buffer alone.
 */
#include "files/pack_mem_buffer.h"

#include <algorithm>
#include <new>

#include "files/aplib.h"
#include "files/lzss.h"
#include "platform/file.h"
#include "platform/message.h"

namespace {

using BlockCoder = std::optional<size_t> (*)(std::span<const uint8_t> src, std::span<uint8_t> dst);

// Each method's coders: packing a block, unpacking one, and unpacking the
// whole of an archive entry as it is stored.
struct MethodCoders {
    uint8_t method;
    BlockCoder pack;
    BlockCoder unpack;
    BlockCoder unpackEntry;
};

// LZSS has one form for blocks and entries, so LzssDecode stands twice; an aPLib entry needs the
// container's unpacker.
constexpr MethodCoders kMethodCoders[] = {
    {kMethodLzss, LzssEncode, LzssDecode, LzssDecode},
    {kMethodAplib, AplibPack, AplibDepack, AplibUnpackContainer},
};

// The method's coders; none for a method that is not known.
const MethodCoders* CodersOf(uint8_t method) {
    for (const MethodCoders& coders : kMethodCoders)
        if (coders.method == method)
            return &coders;
    return nullptr;
}

} // namespace

bool PackMemBuffer::SetPACKMemBuf(uint32_t size) {
    return Allocate(size);
}

bool PackMemBuffer::Allocate(uint64_t size) {
    // The old buffer goes first, so two large ones never exist together, and a failure leaves null
    // with both lengths 0.
    buffer_.reset();
    capacity_ = 0;
    packedLength_ = 0;
    // A size too large for the 32-bit capacity skips the allocation and ends in the same failure
    // path.
    if (size <= UINT32_MAX)
        buffer_.reset(new (std::nothrow) uint8_t[size]);
    if (!buffer_) {
        plat::ShowMessage("", "Error SetPACKMemBuf");
        return false;
    }
    capacity_ = uint32_t(size);
    return true;
}

uint32_t PackMemBuffer::Compress(std::span<const uint8_t> src, uint8_t method) {
    std::optional<size_t> packed;
    switch (method) {
    case kMethodLzss: {
        // 1,431,655,765 input bytes give exactly 4,294,967,295, the largest size Allocate takes;
        // from one byte more the codec's worst case is used instead.
        uint64_t size = 3 * uint64_t(src.size());
        if (src.empty() || !Allocate(size > UINT32_MAX ? LzssMaxPackedSize(src.size()) : size))
            return packedLength_ = 0;
        packed = LzssEncode(src, {buffer_.get(), capacity_});
        break;
    }
    case kMethodAplib: {
        uint64_t needed = AplibMaxContainerSize(src.size());
        // A first input of 1000 bytes sets up 32 MiB, and later inputs whose worst case fits reuse
        // it.
        if (capacity_ < needed && !Allocate(std::max<uint64_t>(kPackMemBufDefaultSize, needed)))
            return packedLength_ = 0;
        packed = AplibPackContainer(src, {buffer_.get(), capacity_});
        break;
    }
    default:
        return 0;
    }
    packedLength_ = packed ? uint32_t(*packed) : 0;
    return packedLength_;
}

std::optional<size_t> PackMemBuffer::Expand(std::span<uint8_t> dst, uint8_t method,
                                            uint32_t packedSize) const {
    // Checked against the capacity, not the last packed length, so bytes placed through Buffer()
    // can be expanded too.
    if (!buffer_ || packedSize > capacity_)
        return std::nullopt;
    const MethodCoders* coders = CodersOf(method);
    if (!coders)
        return std::nullopt;
    return coders->unpackEntry(std::span<const uint8_t>(buffer_.get(), packedSize), dst);
}

std::optional<size_t> PackMemBuffer::CompressBlock(std::span<const uint8_t> src, std::span<uint8_t> dst,
                                                   uint8_t method) {
    const MethodCoders* coders = CodersOf(method);
    return coders ? coders->pack(src, dst) : std::nullopt;
}

std::optional<size_t> PackMemBuffer::ExpandBlock(std::span<const uint8_t> src, std::span<uint8_t> dst,
                                                 uint8_t method) {
    const MethodCoders* coders = CodersOf(method);
    return coders ? coders->unpack(src, dst) : std::nullopt;
}

uint32_t PackMemBuffer::WriteBuffer(plat::File& file) const {
    if (!file.IsOpen() || packedLength_ == 0 || !file.WriteExact(buffer_.get(), packedLength_))
        return 0;
    return packedLength_;
}
