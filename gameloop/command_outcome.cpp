#include "gameloop/command_outcome.h"

#include <cstdarg>
#include <cstdio>

CommandOutcome CommandOutcome::Refused(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    CommandOutcome outcome;
    outcome.accepted = false;
    outcome.reason = text;
    return outcome;
}

CommandOutcome CommandOutcome::CannotAfford(int64_t amount) {
    CommandOutcome outcome = Refused("not enough money for %lld", static_cast<long long>(amount));
    outcome.price = amount;
    return outcome;
}
