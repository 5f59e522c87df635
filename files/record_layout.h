// A saved record's field table: each field's name, its offset in the
// record's fixed-size byte image and the member it is, read and written
// little-endian. One table serves both directions (Store, Load, and
// TransferSized on the current chunk stream), so a field changes in one
// place. Bytes no field covers are written as zero and skipped on loading.
//
// A record states each field once, in a list that makes both its member and
// its row of the table (the list's lines joined by backslashes):
//
//     #define MD_TOWN_FIELDS(F)
//         F(int32_t, centreX, 0)
//         F(int32_t, style, 32, -1)
//         F(std::string, name, 56, 64)
//         F(TownCounts, factoryCounts, 140)
//     struct Town {
//         MD_TOWN_FIELDS(MD_RECORD_MEMBER)
//         bool drawn = false; // not saved
//     };
//     constexpr auto kTownLayout = MD_RECORD_LAYOUT(Town, 568, MD_TOWN_FIELDS);
//     static_assert(kTownLayout.FieldsFit());
#pragma once

#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

// A run of N bytes, for a field list, whose entries take no comma.
template <size_t N>
using RecordBytes = std::array<uint8_t, N>;

namespace record_detail {

template <typename T>
struct IsArray : std::false_type {};
template <typename E, size_t N>
struct IsArray<std::array<E, N>> : std::true_type {};

// A field's name: its member's, less the underscore that marks a class's
// private member.
constexpr std::string_view FieldName(std::string_view member) {
    return member.ends_with('_') ? member.substr(0, member.size() - 1) : member;
}

// A listed member's first value: the list entry's extra argument, zero
// without one; a string's extra argument is its width, and it starts empty.
template <typename T, typename... Value>
constexpr T Initial(Value... value) {
    if constexpr (std::is_same_v<T, std::string> || sizeof...(Value) == 0)
        return T{};
    else
        return T(value...);
}

// A listed field's width argument: a string's extra argument, 0 (the
// type's own size) for the rest.
template <typename T, typename... Value>
constexpr uint32_t Width(Value... value) {
    if constexpr (std::is_same_v<T, std::string>)
        return uint32_t(value...);
    else
        return 0;
}

} // namespace record_detail

// One field: a scalar (integer, enum, bool as one byte, float as its bits),
// an array of scalars stored one after another, or a string of `width`
// bytes (at most width - 1 characters, the rest zero).
template <typename Record, typename T>
struct RecordField {
    std::string_view name;
    uint32_t offset;
    T Record::*member;
    uint32_t width;

    constexpr RecordField(std::string_view aName, uint32_t anOffset, T Record::*aMember, uint32_t aWidth = 0)
        : name(aName), offset(anOffset), member(aMember), width(aWidth) {}

    // The bytes the field takes.
    constexpr uint32_t Width() const {
        if constexpr (std::is_same_v<T, std::string>)
            return width;
        else
            return uint32_t(sizeof(T));
    }

    void Store(const Record& record, uint8_t* bytes) const {
        const T& value = record.*member;
        uint8_t* at = bytes + offset;
        if constexpr (std::is_same_v<T, std::string>) {
            std::memset(at, 0, width);
            std::memcpy(at, value.data(), std::min<size_t>(value.size(), width > 0 ? width - 1 : 0));
        } else if constexpr (record_detail::IsArray<T>::value) {
            for (size_t i = 0; i < value.size(); ++i)
                chunk_detail::StoreLittleEndian(value[i], at + i * sizeof(value[i]));
        } else {
            chunk_detail::StoreLittleEndian(value, at);
        }
    }

    void Load(const uint8_t* bytes, Record& record) const {
        T& value = record.*member;
        const uint8_t* at = bytes + offset;
        if constexpr (std::is_same_v<T, std::string>) {
            const char* text = reinterpret_cast<const char*>(at);
            value.assign(text, strnlen(text, width > 0 ? width - 1 : 0));
        } else if constexpr (record_detail::IsArray<T>::value) {
            for (size_t i = 0; i < value.size(); ++i)
                chunk_detail::LoadLittleEndian(at + i * sizeof(value[i]), value[i]);
        } else {
            chunk_detail::LoadLittleEndian(at, value);
        }
    }
};

template <typename Record, typename T>
RecordField(std::string_view, uint32_t, T Record::*, uint32_t = 0) -> RecordField<Record, T>;

template <typename Record, typename... T>
class RecordLayout {
public:
    constexpr RecordLayout(uint32_t size, RecordField<Record, T>... fields)
        : size_(size), fields_(fields...) {}

    constexpr uint32_t Size() const { return size_; }
    static constexpr size_t FieldCount() { return sizeof...(T); }

    // A longer record that begins with this one: its size, these fields and
    // the ones it adds behind them, so that a head two records share is
    // listed once.
    template <typename... U>
    constexpr RecordLayout<Record, T..., U...> Extended(uint32_t size, RecordField<Record, U>... more) const {
        return std::apply(
            [&](const auto&... field) { return RecordLayout<Record, T..., U...>(size, field..., more...); },
            fields_);
    }

    // Whether the fields lie in offset order inside the record without
    // overlapping: checked at compile time beside each table.
    constexpr bool FieldsFit() const {
        uint32_t end = 0;
        bool fit = true;
        std::apply(
            [&](const auto&... field) {
                ((fit = fit && field.offset >= end && field.Width() > 0 &&
                        field.offset + field.Width() <= size_,
                  end = field.offset + field.Width()),
                 ...);
            },
            fields_);
        return fit;
    }

    // Whether the fields also leave no byte of the record out: a record
    // kept as it stands, its unused bytes among them.
    constexpr bool FieldsCoverEveryByte() const {
        uint32_t covered = 0;
        std::apply([&](const auto&... field) { ((covered += field.Width()), ...); }, fields_);
        return FieldsFit() && covered == size_;
    }

    // The offset of the field of that name, past the record when none has
    // it: for a hot path that reaches one field in place, taken at compile
    // time so that the offset stays in the table.
    constexpr uint32_t OffsetOf(std::string_view fieldName) const {
        uint32_t at = size_;
        std::apply([&](const auto&... field) { ((at = field.name == fieldName ? field.offset : at), ...); },
                   fields_);
        return at;
    }

    // Each field's name, offset and width, in order.
    template <typename Fn>
    void ForEachField(Fn&& fn) const {
        std::apply([&](const auto&... field) { (fn(field.name, field.offset, field.Width()), ...); },
                   fields_);
    }

    // The record's image; bytes outside the fields stay as they are.
    void Store(const Record& record, std::span<uint8_t> bytes) const {
        if (bytes.size() < size_)
            return;
        std::apply([&](const auto&... field) { (field.Store(record, bytes.data()), ...); }, fields_);
    }
    std::vector<uint8_t> Image(const Record& record) const {
        std::vector<uint8_t> bytes(size_, 0);
        Store(record, bytes);
        return bytes;
    }

    // Every field from the image; nothing when it is short.
    void Load(std::span<const uint8_t> bytes, Record& record) const {
        if (bytes.size() < size_)
            return;
        std::apply([&](const auto&... field) { (field.Load(bytes.data(), record), ...); }, fields_);
    }

    // The image as a sized field of the current chunk (TransferSized):
    // loading takes the stored bytes over the record's own image, so a
    // short stored record changes only its first bytes and a long one is
    // cut. Returns the bytes moved, 4 plus the image's when whole.
    uint32_t TransferSized(Record& record) const {
        std::vector<uint8_t> bytes = Image(record);
        const uint32_t moved = ::TransferSized(bytes.data(), size_);
        if (StreamMode() == kStreamLoad && moved > 4)
            Load(bytes, record);
        return moved;
    }

    // Loading, the record's chunk where it lies as it was stored
    // (TakeStoredField), read in place. False, nothing taken, while storing
    // or when the chunk is not there as stored: the caller transfers it.
    bool LoadStoredField(uint32_t tag, Record& record) const {
        if (!StreamLoading())
            return false;
        const uint8_t* bytes = TakeStoredField(tag, size_);
        if (!bytes)
            return false;
        Load(std::span(bytes, size_), record);
        return true;
    }

    // The record as the entry of an object's tag list (TransferTagList)
    // under one of `recordTags` (the tag stored, and older ones a load still
    // takes); the list's other tags are passed over.
    void TransferTagged(std::span<const uint32_t> tags, std::initializer_list<uint32_t> recordTags,
                        Record& record) const {
        TransferTagList(tags, [&](uint32_t tag) {
            if (std::find(recordTags.begin(), recordTags.end(), tag) != recordTags.end())
                TransferSized(record);
        });
    }

    // The record as one element of a list whose elements are stored bytes
    // long (TransferListElement): written from the record, read over it.
    // Returns the bytes moved.
    uint32_t TransferElement(Record& record, uint32_t stored) const {
        std::array<uint8_t, 64> small{};
        std::vector<uint8_t> large;
        uint8_t* bytes = small.data();
        if (size_ > small.size()) {
            large.assign(size_, 0);
            bytes = large.data();
        }
        const std::span<uint8_t> image(bytes, size_);
        Store(record, image);
        const uint32_t moved = ::TransferListElement(bytes, size_, stored);
        if (StreamMode() == kStreamLoad)
            Load(image, record);
        return moved;
    }

private:
    uint32_t size_;
    std::tuple<RecordField<Record, T>...> fields_;
};

// A record's field list is a macro taking F, one F(type, member, offset)
// for each field, in the image's order; F(type, member, offset, value) gives
// the member a first value other than zero, and F(std::string, member,
// offset, width) a string its width. A type with a comma in it (std::array)
// goes by an alias. Offsets stay explicit, as the image may have gaps.
//
// MD_RECORD_MEMBER, given as F, declares the members in the list's order; a
// struct keeps its other members and methods beside them.
#define MD_RECORD_MEMBER(type, member, offset, ...) type member = record_detail::Initial<type>(__VA_ARGS__);

// The record's RecordLayout of `size` bytes, one field for each entry of
// the list, named as its member (see record_detail::FieldName).
#define MD_RECORD_LAYOUT(Record, size, LIST)                                                                 \
    [] {                                                                                                     \
        using MdRecord = Record;                                                                             \
        return RecordLayout{size, LIST(MD_RECORD_FIELD_ROW)};                                                \
    }()

// One row of MD_RECORD_LAYOUT's table, in the scope of its MdRecord.
#define MD_RECORD_FIELD_ROW(type, member, offset, ...)                                                       \
    RecordField(record_detail::FieldName(#member), offset, &MdRecord::member,                                \
                record_detail::Width<decltype(MdRecord::member)>(__VA_ARGS__)),
