// The words of a news item beyond its kind, map place and subject, for the
// kinds that carry them (a factory's demand event: the factor, the year and
// month it ends, the factory).
#pragma once

#include <cstdint>

struct NewsDetails {
    float value = 0.0f;
    int32_t value2 = 0;
    // A month, 0 to 11, named by the month texts; -1 for none.
    int32_t textId = -1;
    // The factory's object id; -1 for none.
    int32_t building = -1;
};
