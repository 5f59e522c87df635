// The fuzz targets' finding: a condition that must hold, which stops the
// run where it fails so that the fuzzer keeps the input; and the input read
// as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

inline std::string_view InputText(const uint8_t* data, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}
