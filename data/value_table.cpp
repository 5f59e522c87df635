/*
 * Turns floats into 32-bit integers with a defined result for every input, including NaN.
 */
#include "data/value_table.h"

#include <cmath>

int32_t TruncateToInt(float value) {
    if (std::isnan(value))
        return 0;
    // INT32_MAX has no exact float; 2147483648.0 is the first one above it.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

int32_t ValueTable::IntCell(uint32_t column, uint32_t row) const {
    return TruncateToInt(CellOr(column, row, -1.0f));
}
