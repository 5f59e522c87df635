// The check shared by the decoder targets: the input's first two bytes
// choose an output capacity, the rest is the stream, decoded once into an
// output of exactly that capacity (so that a write past it is caught) and
// once into a roomy one. The tight decode succeeds exactly where the roomy
// one does and fits, and then gives the same bytes.
#pragma once

#include "check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>

using Decoder = std::function<std::optional<size_t>(std::span<const uint8_t>, std::span<uint8_t>)>;

// `roomy` gives the roomy output's size for a stream.
inline void CheckTightDecode(const uint8_t* data, size_t size, const Decoder& decode,
                             const std::function<size_t(std::span<const uint8_t>)>& roomy) {
    if (size < 2)
        return;
    const size_t capacity = size_t(data[0]) | size_t(data[1]) << 8;
    std::span<const uint8_t> stream(data + 2, size - 2);
    auto tight = std::make_unique<uint8_t[]>(capacity);
    const std::optional<size_t> n = decode(stream, {tight.get(), capacity});
    const size_t room = roomy(stream);
    auto wide = std::make_unique_for_overwrite<uint8_t[]>(room);
    const std::optional<size_t> m = decode(stream, {wide.get(), room});
    Check(n.has_value() == (m && *m <= capacity));
    Check(!n || (*n == *m && std::memcmp(tight.get(), wide.get(), *n) == 0));
}
