/*
 * Turns a plain save image into a compressed save file and back. The file is a header with the
 * packed and plain lengths, followed by a bare aPLib stream. The write stream gathers plain bytes
 * in memory and packs them only at Close; the read side unpacks the whole file at opening and then
 * serves it from memory.
 */
#include "files/packed_save.h"

#include "files/aplib.h"
#include "files/pack_mem_buffer.h"

namespace {

// Returns false so that a failed check can report and leave in one statement. A null error drops
// the text.
bool Reject(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return false;
}

} // namespace

std::optional<PackedSaveHead> ReadPackedSaveHead(std::span<const uint8_t> file) {
    if (file.size() < kPackedSaveHeaderSize)
        return std::nullopt;
    PackedSaveHead head;
    kPackedSaveHeadLayout.Load(file, head);
    return head;
}

bool PackSaveImage(std::span<const uint8_t> plain, std::vector<uint8_t>& file) {
    if (plain.size() > kMaxPackedSavePlainSize)
        return false;
    // Sized for the codec's worst case, then cut to the real length once packing is done.
    std::vector<uint8_t> packed(kPackedSaveHeaderSize + AplibMaxPackedSize(plain.size()));
    std::optional<size_t> length = PackMemBuffer::CompressBlock(
        plain, std::span<uint8_t>(packed).subspan(kPackedSaveHeaderSize), kMethodAplib);
    // Keeps header and stream together within 32 bits.
    if (!length || *length > UINT32_MAX - kPackedSaveHeaderSize)
        return false;
    kPackedSaveHeadLayout.Store(PackedSaveHead{uint32_t(*length), plain.size()}, packed);
    packed.resize(kPackedSaveHeaderSize + *length);
    file = std::move(packed);
    return true;
}

bool UnpackSaveImage(std::span<const uint8_t> file, std::vector<uint8_t>& plain, std::string* error) {
    const std::optional<PackedSaveHead> head = ReadPackedSaveHead(file);
    if (!head)
        return Reject(error, "too short for a compressed save (" + std::to_string(file.size()) + " bytes)");
    // The subtraction below cannot wrap, since a head is returned only for a file at least as long
    // as the header. With 100 bytes after the header the field must say 100; a cut or extended
    // file is refused.
    const uint32_t packedLength = head->packedLength;
    const uint32_t plainLength = head->AnnouncedPlainLength();
    if (packedLength != file.size() - kPackedSaveHeaderSize)
        return Reject(error, "the packed length " + std::to_string(packedLength) + " does not match the " +
                                 std::to_string(file.size() - kPackedSaveHeaderSize) +
                                 " bytes that follow the header");
    if (plainLength > kMaxPackedSavePlainSize)
        return Reject(error, "the plain length " + std::to_string(plainLength) + " is beyond any saved game");
    // The output grows as the stream decodes: a header that claims more
    // than its stream holds costs no more memory than the stream produces.
    std::vector<uint8_t> expanded;
    std::optional<size_t> produced =
        AplibDepackGrowing(file.subspan(kPackedSaveHeaderSize), expanded, plainLength);
    // A stream that ends early is refused as well: 990 bytes where 1000 were announced is a
    // failure.
    if (!produced || *produced != plainLength)
        return Reject(error, "the packed bytes do not expand to the announced " +
                                 std::to_string(plainLength) + " bytes");
    // The caller's plain bytes are replaced only here, after all checks.
    plain = std::move(expanded);
    return true;
}

bool PackedWriteStream::Close() {
    std::vector<uint8_t> packed;
    // The order matters: the memory stream is closed, its bytes are packed, then written. The
    // first failure skips the rest and abandons the writer, so Commit is reached only with the
    // complete file written.
    if (!MemoryWriteStream::Close() || !PackSaveImage(Bytes(), packed) ||
        !writer_.Write(packed.data(), packed.size())) {
        writer_.Abandon();
        return false;
    }
    return writer_.Commit();
}

std::unique_ptr<SaveStream> OpenPackedReadStream(const std::string& path) {
    plat::File file;
    if (!file.Open(path, plat::File::Mode::Read))
        return nullptr;
    uint64_t size = file.Size();
    // Bounds the size before the buffer is allocated: shorter than a header, or longer than the
    // largest save could pack to, is not read at all.
    if (size < kPackedSaveHeaderSize ||
        size > kPackedSaveHeaderSize + AplibMaxPackedSize(kMaxPackedSavePlainSize))
        return nullptr;
    std::vector<uint8_t> bytes(size_t(size), 0);
    if (!file.ReadExact(bytes.data(), bytes.size()))
        return nullptr;
    std::vector<uint8_t> plain;
    if (!UnpackSaveImage(bytes, plain))
        return nullptr;
    return OpenMemoryReadStream(std::move(plain));
}

std::unique_ptr<SaveStream> OpenPackedWriteStream(const std::string& path) {
    // A stream that fails to open is destroyed on return, so the caller gets an open stream or
    // null.
    auto stream = std::make_unique<PackedWriteStream>(path);
    if (!stream->Open())
        return nullptr;
    return stream;
}
