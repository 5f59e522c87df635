// The integer square root, without floating point: the towns' and the
// factories' distances stay the same on every machine.
#pragma once

#include <cstdint>

// The largest r with r * r <= v, bit by bit from the highest power of four.
constexpr uint64_t IntegerSquareRoot(uint64_t v) {
    uint64_t result = 0;
    uint64_t bit = uint64_t(1) << 62;
    while (bit > v)
        bit >>= 2;
    while (bit != 0) {
        if (v >= result + bit) {
            v -= result + bit;
            result = (result >> 1) + bit;
        } else {
            result >>= 1;
        }
        bit >>= 2;
    }
    return result;
}
