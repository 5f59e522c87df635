// Typed transfers on the current chunk stream: integers, bools, enums,
// floats, strings and vectors of them, little-endian in the stream whatever
// the host. Like TransferInChunk, every transfer is clamped to the innermost
// chunk: a short chunk moves what it holds and leaves the rest of a value as
// it was. Each returns the bytes moved.
#pragma once

#include "files/chunk_stream.h"
#include "platform/endian.h"

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// What the typed transfers move: integers, bool (one byte), enums (as their
// underlying type), float and double (their IEEE bits).
template <typename T>
concept ChunkScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

namespace chunk_detail {

template <ChunkScalar T>
using Bits = std::conditional_t<
    sizeof(T) == 1, uint8_t,
    std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

// A value's bytes, little-endian, at `at` (sizeof(T) bytes).
template <ChunkScalar T>
inline void StoreLittleEndian(const T& value, uint8_t* at) {
    static_assert(sizeof(T) <= 8);
    Bits<T> bits;
    if constexpr (std::is_same_v<T, bool>)
        bits = value ? 1 : 0;
    else
        std::memcpy(&bits, &value, sizeof(T));
    // One helper per width, each of whose byte stores the compiler merges
    // into one store.
    if constexpr (sizeof(T) == 1)
        at[0] = bits;
    else if constexpr (sizeof(T) == 2)
        plat::StoreLE16(at, bits);
    else if constexpr (sizeof(T) == 4)
        plat::StoreLE32(at, bits);
    else
        plat::StoreLE64(at, bits);
}

template <ChunkScalar T>
inline void LoadLittleEndian(const uint8_t* at, T& value) {
    Bits<T> bits;
    if constexpr (sizeof(T) == 1)
        bits = at[0];
    else if constexpr (sizeof(T) == 2)
        bits = plat::LoadLE16(at);
    else if constexpr (sizeof(T) == 4)
        bits = plat::LoadLE32(at);
    else
        bits = plat::LoadLE64(at);
    if constexpr (std::is_same_v<T, bool>)
        value = bits != 0;
    else
        std::memcpy(&value, &bits, sizeof(T));
}

template <ChunkScalar T>
inline void Encode(const T& value, uint8_t (&bytes)[sizeof(T)]) {
    StoreLittleEndian(value, bytes);
}

template <ChunkScalar T>
inline void Decode(const uint8_t (&bytes)[sizeof(T)], T& value) {
    LoadLittleEndian(bytes, value);
}

// Whether a vector of T lies in memory exactly as in the stream.
template <typename T>
inline constexpr bool kSameInMemory =
    std::endian::native == std::endian::little && !std::is_same_v<T, bool> && ChunkScalar<T>;

// A value's bytes moved by Move (a transfer of the chunk stream) and, on
// loading, taken back into the value once more than `head` bytes moved.
template <auto Move, ChunkScalar T>
inline uint32_t TransferEncoded(T& value, uint32_t head) {
    uint8_t bytes[sizeof(T)];
    Encode(value, bytes);
    const uint32_t moved = Move(bytes, sizeof(T));
    if (moved > head && StreamLoading())
        Decode(bytes, value);
    return moved;
}

} // namespace chunk_detail

// A list's head (TransferListHeader) opened for a vector: on loading, the
// vector then holds `count` default elements, to be moved one by one (or
// in one piece when storedSize is their size in memory).
struct ListHead {
    bool open = false;
    uint32_t count = 0;
    uint32_t storedSize = 0;
};

// Nothing opens while the stream is closed, when a loaded chunk holds no
// more fields, or when the header fails; at most `most` elements are stored.
template <typename T>
ListHead OpenVectorList(std::vector<T>& values, uint32_t elementSize, size_t most) {
    const int mode = StreamMode();
    const bool loading = mode == kStreamLoad;
    if (mode == 0 || (loading && ChunkBytesLeft() == 0))
        return {};
    uint32_t count = loading ? 0 : uint32_t(std::min(values.size(), most));
    const uint32_t storedSize = TransferListHeader(count, elementSize);
    if (StreamFailed())
        return {};
    if (loading)
        values.assign(count, T{});
    return {true, count, storedSize};
}

// A value as its raw bytes.
template <ChunkScalar T>
uint32_t Transfer(T& value) {
    return chunk_detail::TransferEncoded<TransferInChunk>(value, 0);
}

// A sized field holding one value: u32 length sizeof(T), then its bytes.
// Loading takes at most sizeof(T) bytes and skips the surplus of a longer
// stored field. Returns 4 plus the bytes moved of the value.
template <ChunkScalar T>
uint32_t TransferSizedValue(T& value) {
    return chunk_detail::TransferEncoded<TransferSized>(value, 4);
}

// A string as SerializeString moves it.
inline uint32_t Transfer(std::string& text) {
    return SerializeString(text);
}

// A list of values: u32 count, u32 element size, the elements. Loading
// replaces the vector only when the list is whole in its chunk (checked
// before anything is allocated), takes at most sizeof(T) of each stored
// element and leaves the bytes of a shorter one at zero. A chunk that holds
// no more fields leaves the vector as it was. Returns the bytes moved.
template <ChunkScalar T>
uint32_t TransferVector(std::vector<T>& values) {
    static_assert(!std::is_same_v<T, bool>,
                  "std::vector<bool> packs bits: keep flags in a vector of uint8_t");
    constexpr uint32_t kSize = sizeof(T);
    const ListHead list = OpenVectorList(values, kSize, UINT32_MAX / kSize);
    if (!list.open)
        return 0;
    uint32_t moved = 8;
    if constexpr (chunk_detail::kSameInMemory<T>) {
        if (list.storedSize == kSize)
            return moved + TransferInChunk(values.data(), list.count * kSize);
    }
    const bool loading = StreamLoading();
    for (uint32_t i = 0; i < list.count; ++i) {
        uint8_t bytes[kSize];
        chunk_detail::Encode(values[i], bytes);
        moved += TransferListElement(bytes, kSize, list.storedSize);
        if (loading)
            chunk_detail::Decode(bytes, values[i]);
    }
    return moved;
}

// A list of records: u32 count, u32 element size, then each element as
// element(record) transfers it field by field, in elementSize bytes when
// storing. Loading checks the whole list against its chunk before the
// vector is replaced, gives each element a default record, clamps its
// fields to the stored element's size (missing trailing fields keep their
// defaults) and skips what a longer stored element has beyond them. A chunk
// that holds no more fields leaves the vector as it was. Returns the bytes
// moved.
template <typename T, typename Fn>
requires std::default_initializable<T> && std::invocable<Fn&, T&>
    uint32_t TransferList(std::vector<T>& values, uint32_t elementSize, Fn&& element) {
    const ListHead list = OpenVectorList(values, elementSize, UINT32_MAX);
    if (!list.open)
        return 0;
    uint32_t moved = 8;
    for (uint32_t i = 0; i < list.count && !StreamFailed(); ++i) {
        BeginListRecord(list.storedSize);
        element(values[i]);
        moved += EndListRecord();
    }
    return moved;
}
