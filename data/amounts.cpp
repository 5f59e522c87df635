/*
 * Rounds amounts away from zero through one helper that works on magnitudes, the negative side
 * flipping the sign before and after, and turns a travel time into a whole speed figure.
 */
#include "data/amounts.h"

#include <cmath>
#include <limits>

namespace {

int64_t StepOf(int64_t magnitude) {
    if (magnitude < 1000)
        return 0;
    int64_t step = 1000;
    // The cap at 10^9 also keeps step * 10 from overflowing; 45678 stops at step 10000.
    while (step < 1000000000 && magnitude >= step * 10)
        step *= 10;
    return step;
}

// Rounds a magnitude up to its step, saturating where the next step would
// not fit.
int64_t RoundMagnitudeUp(int64_t magnitude) {
    const int64_t step = StepOf(magnitude);
    if (step == 0)
        return magnitude;
    // 1234 has step 1000, quotient 1 and remainder 234, so it becomes 2000; an exact 3000 stays.
    const AmountDivision d = DivideAmount(magnitude, step);
    if (d.remainder == 0)
        return d.quotient * step;
    if (d.quotient >= std::numeric_limits<int64_t>::max() / step - 1)
        return magnitude;
    return (d.quotient + 1) * step;
}

} // namespace

AmountDivision DivideAmount(int64_t amount, int64_t divisor) {
    // Both excluded divisions are undefined; the second quotient, 2^63, does not fit.
    if (divisor == 0 || (amount == std::numeric_limits<int64_t>::min() && divisor == -1))
        return {0, 0};
    return {amount / divisor, amount % divisor};
}

void RoundUpAmount(int64_t& amount) {
    if (amount >= 0)
        amount = RoundMagnitudeUp(amount);
}

void RoundDownAmount(int64_t& amount) {
    // The lowest int64_t has no positive counterpart, so it stays as it is.
    if (amount <= 0 && amount != std::numeric_limits<int64_t>::min())
        amount = -RoundMagnitudeUp(-amount);
}

int64_t SpeedFromTravelTime(float travelTimeMsPerSquare) {
    const float speed = 31000.0f / travelTimeMsPerSquare;
    // Only values that a 64-bit whole number holds convert defined.
    if (!std::isfinite(speed) || std::fabs(speed) >= 9.2e18f)
        return 0;
    return int64_t(speed);
}
