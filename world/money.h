// Conversions of computed amounts to the integers the game stores: truncated
// toward zero, a value that is not finite becomes 0 and one beyond the
// integer's range stops at its end, so no data can cause an undefined
// conversion.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

template <typename Int>
inline Int SaturateTo(double value) {
    static_assert(std::is_signed_v<Int> && std::is_integral_v<Int>);
    // The range's lower end, a power of two a double holds exactly; from its
    // negation up every value stops at the upper end.
    constexpr double kLowest = double(std::numeric_limits<Int>::min());
    if (!std::isfinite(value))
        return 0;
    if (value >= -kLowest)
        return std::numeric_limits<Int>::max();
    if (value <= kLowest)
        return std::numeric_limits<Int>::min();
    return Int(value);
}

inline int32_t SaturateToInt32(double value) {
    return SaturateTo<int32_t>(value);
}

inline int64_t SaturateToInt64(double value) {
    return SaturateTo<int64_t>(value);
}

// Money sums stop at the ends of the range instead of wrapping: a run of
// huge costs leaves a company as deep in debt as can be, never rich.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}
inline int64_t SaturatingNegate(int64_t a) {
    return a == INT64_MIN ? INT64_MAX : -a;
}

// Sums of stored amounts wrap around in 64 bits instead of overflowing:
// a damaged save can hold any values.
inline int64_t WrappingAdd(int64_t a, int64_t b) {
    return int64_t(uint64_t(a) + uint64_t(b));
}
inline int64_t WrappingNegate(int64_t a) {
    return int64_t(0 - uint64_t(a));
}
