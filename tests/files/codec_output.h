// The codec tests' helpers: text as bytes, the bytes a codec call writes
// into a buffer of a given capacity, cut to what it wrote (nothing when it
// refuses), and the check that a decoder keeps to its buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline std::vector<uint8_t> FromText(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::optional<std::vector<uint8_t>>
CodecOutput(size_t capacity, const std::function<std::optional<size_t>(std::span<uint8_t>)>& code) {
    std::vector<uint8_t> out(capacity);
    const std::optional<size_t> n = code(out);
    if (!n)
        return std::nullopt;
    out.resize(*n);
    return out;
}

// A stream and what decoding it gives: its text, or nothing where the
// stream is refused.
struct DecodeCase {
    const char* name;
    std::vector<uint8_t> stream;
    std::optional<std::string> output;
};

using Decoder = std::function<std::optional<size_t>(std::span<const uint8_t>, std::span<uint8_t>)>;

// Decodes each case's stream into a buffer of the capacity.
inline void ExpectDecodes(const Decoder& decode, size_t capacity, std::span<const DecodeCase> cases) {
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::vector<uint8_t>> out =
            CodecOutput(capacity, [&](std::span<uint8_t> buffer) { return decode(c.stream, buffer); });
        ASSERT_EQ(out.has_value(), c.output.has_value());
        if (out) {
            EXPECT_EQ(std::string(out->begin(), out->end()), *c.output);
        }
    }
}

// Decodes the stream into buffers of each capacity with guard bytes after
// them: the decoder answers the whole output only where it fits, and
// writes nothing past the capacity.
inline void ExpectDecodingWithinCapacity(
    const std::function<std::optional<size_t>(std::span<const uint8_t>, std::span<uint8_t>)>& decode,
    const std::vector<uint8_t>& stream, size_t whole, std::initializer_list<size_t> capacities) {
    constexpr uint8_t kGuard = 0xA5;
    for (size_t capacity : capacities) {
        SCOPED_TRACE(capacity);
        std::vector<uint8_t> out(capacity + 8, kGuard);
        const std::optional<size_t> n = decode(stream, std::span(out).first(capacity));
        EXPECT_EQ(n, capacity < whole ? std::nullopt : std::optional<size_t>(whole));
        for (size_t i = capacity; i < out.size(); ++i)
            ASSERT_EQ(out[i], kGuard) << "written past the capacity at " << i;
    }
}
