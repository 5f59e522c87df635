/*
 * Converts the index of a packed archive between its file bytes and a list of entries. Two record
 * layouts, checked at compile time to leave no gap, carry the fields in both directions. Parsing
 * builds a local list, checks each entry against the data file's size and sorts by folded name
 * before the caller's index changes. Writing encodes the whole index in memory first, so a name
 * that does not fit is found before the file is touched.
 */
#include "files/pack_index.h"

#include "files/host_path.h"
#include "files/record_layout.h"
#include "platform/file.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr size_t kExtensionSize = 4;

// The index's head: the packing method and the entry count.
#define MD_PACK_INDEX_HEAD_FIELDS(F)                                                                         \
    F(uint32_t, method, 0)                                                                                   \
    F(uint32_t, count, 4)

struct PackIndexHead {
    MD_PACK_INDEX_HEAD_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kPackIndexHeadLayout = MD_RECORD_LAYOUT(PackIndexHead, 8, MD_PACK_INDEX_HEAD_FIELDS);
static_assert(kPackIndexHeadLayout.FieldsCoverEveryByte() &&
              kPackIndexHeadLayout.Size() == kPackIndexHeaderSize);

// An entry as stored: its texts are the fields' bytes, up to the first zero.
#define MD_PACK_ENTRY_FIELDS(F)                                                                              \
    F(uint32_t, offset, 0)                                                                                   \
    F(uint32_t, compressedFlag, 4)                                                                           \
    F(uint32_t, packedSize, 8)                                                                               \
    F(uint32_t, unpackedSize, 12)                                                                            \
    F(NameBytes, name, 16)                                                                                   \
    F(ExtensionBytes, extension, 216)                                                                        \
    F(uint64_t, writeTime, 220)

struct PackEntryImage {
    using NameBytes = std::array<char, kPackNameSize>;
    using ExtensionBytes = std::array<char, kExtensionSize>;

    MD_PACK_ENTRY_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kPackEntryLayout = MD_RECORD_LAYOUT(PackEntryImage, 228, MD_PACK_ENTRY_FIELDS);
// The name ends at 16 + 200 = 216, the extension at 220 and the write time at 228, the record
// size. As 220 is no multiple of 8, the struct's own memory layout may be padded and must not be
// taken for the stored one.
static_assert(kPackEntryLayout.FieldsCoverEveryByte() && kPackEntryLayout.Size() == kPackEntrySize);

template <size_t N>
std::string_view BoundedText(const std::array<char, N>& field) {
    // The search stops at the field's end, so a field without a zero yields all N bytes: "tga"
    // plus a zero gives 3 characters, "jpeg" gives 4. The view points into the field and must not
    // outlive it.
    const void* zero = std::memchr(field.data(), 0, N);
    return {field.data(), zero ? size_t(static_cast<const char*>(zero) - field.data()) : N};
}

} // namespace

int ComparePackNames(std::string_view a, std::string_view b) {
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
        auto x = uint8_t(FoldCase(a[i]));
        auto y = uint8_t(FoldCase(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With an equal common part the shorter name comes first: "gfx" before "gfx\a".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string PackExtensionOf(std::string_view name) {
    // "a.tga" gives "tga". The test keeps the subtraction from wrapping, so "ab" comes back whole.
    return std::string(name.substr(name.size() > 3 ? name.size() - 3 : 0));
}

std::string PackIndexPath(std::string_view dataPath) {
    size_t slash = dataPath.find_last_of('/');
    // Counts only what follows the last "/". In "data/ab" that is 7 - 4 - 1 = 2 characters, so the
    // result is "data/ab.ind"; cutting three characters would eat the slash and give "dataind".
    size_t nameLength = slash == std::string_view::npos ? dataPath.size() : dataPath.size() - slash - 1;
    if (nameLength < 3)
        return std::string(dataPath) + ".ind";
    return std::string(dataPath.substr(0, dataPath.size() - 3)) + "ind";
}

bool ParsePackIndex(std::span<const uint8_t> bytes, uint64_t dataSize, PackIndex& index, std::string& error) {
    if (bytes.size() < kPackIndexHeaderSize) {
        error = "the index is shorter than its header";
        return false;
    }
    PackIndexHead head;
    kPackIndexHeadLayout.Load(bytes, head);
    const uint32_t count = head.count;
    // Computed in 64 bits, so no count can wrap it: 3 entries need 8 + 3 × 228 = 692 bytes. The
    // exact match below also ties the count to bytes really present before the entry list is
    // allocated.
    uint64_t expected = kPackIndexHeaderSize + uint64_t(count) * kPackEntrySize;
    if (bytes.size() != expected) {
        error = "the index holds " + std::to_string(bytes.size()) + " bytes, but its " +
                std::to_string(count) + " entries need " + std::to_string(expected);
        return false;
    }
    std::vector<PackEntry> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        PackEntryImage image;
        kPackEntryLayout.Load(
            bytes.subspan(kPackIndexHeaderSize + size_t(i) * kPackEntrySize, kPackEntrySize), image);
        PackEntry& entry = entries[i];
        entry.offset = image.offset;
        entry.compressedFlag = image.compressedFlag;
        entry.packedSize = image.packedSize;
        entry.unpackedSize = image.unpackedSize;
        // Without this check BoundedText would accept a full field of 200 characters, which
        // EncodePackIndex refuses to write back. The extension has no such rule and may fill all
        // four bytes.
        if (!std::memchr(image.name.data(), 0, kPackNameSize)) {
            error = "entry " + std::to_string(i) + " has a name without its terminating zero";
            return false;
        }
        entry.name = BoundedText(image.name);
        entry.extension = BoundedText(image.extension);
        entry.writeTime = image.writeTime;
        // In 32 bits an offset of 0xFFFFFFF0 plus 0x20 bytes would wrap to 0x10 and pass. An entry
        // that ends exactly at dataSize is accepted.
        if (uint64_t(entry.offset) + entry.StoredSize() > dataSize) {
            error = "entry '" + entry.name + "' lies outside the data file (" + std::to_string(dataSize) +
                    " bytes)";
            return false;
        }
    }
    auto byName = [](const PackEntry& a, const PackEntry& b) { return ComparePackNames(a.name, b.name) < 0; };
    // The stable sort keeps names that differ only in letter case in their file order.
    if (!std::is_sorted(entries.begin(), entries.end(), byName))
        std::stable_sort(entries.begin(), entries.end(), byName);
    // The caller's index is assigned only after every check has passed; a failed parse leaves it
    // as it was.
    index.method = head.method;
    index.entries = std::move(entries);
    return true;
}

bool EncodePackIndex(const PackIndex& index, std::vector<uint8_t>& bytes, std::string& error) {
    if (index.entries.size() > UINT32_MAX) {
        error = "too many entries";
        return false;
    }
    // Starts at full size, since the records are stored in place. A name refused later leaves
    // bytes partly filled, so the result counts only when true is returned.
    bytes.assign(kPackIndexHeaderSize + index.entries.size() * kPackEntrySize, 0);
    kPackIndexHeadLayout.Store({index.method, uint32_t(index.entries.size())}, bytes);
    size_t at = kPackIndexHeaderSize;
    for (const PackEntry& entry : index.entries) {
        // A name of 199 bytes fits with its zero, one of 200 does not. A zero inside the name
        // would cut it short when read back.
        if (entry.name.size() >= kPackNameSize || entry.name.find('\0') != std::string::npos) {
            error = "the name '" + entry.name + "' does not fit an index entry";
            return false;
        }
        PackEntryImage image{entry.offset, entry.compressedFlag, entry.packedSize, entry.unpackedSize, {},
                             {},           entry.writeTime};
        std::memcpy(image.name.data(), entry.name.data(), entry.name.size());
        // Copies at most three bytes, so the fourth stays zero: "jpeg" is stored as "jpe".
        std::memcpy(image.extension.data(), entry.extension.data(),
                    std::min(entry.extension.size(), kExtensionSize - 1));
        kPackEntryLayout.Store(image, std::span(bytes).subspan(at, kPackEntrySize));
        at += kPackEntrySize;
    }
    return true;
}

bool WritePackIndex(const std::string& path, const PackIndex& index, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!EncodePackIndex(index, bytes, error))
        return false;
    std::string reason;
    if (!plat::WriteFileAtomically(path, bytes.data(), bytes.size(), &reason)) {
        error = "cannot write the index file " + reason;
        return false;
    }
    return true;
}
