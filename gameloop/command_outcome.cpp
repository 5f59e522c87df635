/*
 * Builds refused outcomes: one function formats the reason, the other calls it and then adds the
 * unpaid amount as price.
 */
#include "gameloop/command_outcome.h"

#include "files/format_text.h"

#include <cstdarg>
#include <string>
#include <utility>

CommandOutcome CommandOutcome::Refused(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(511, format, args);
    va_end(args);
    CommandOutcome outcome;
    outcome.accepted = false;
    outcome.reason = std::move(text);
    return outcome;
}

CommandOutcome CommandOutcome::CannotAfford(int64_t amount) {
    // The cast matches %lld on platforms where int64_t is long.
    CommandOutcome outcome = Refused("not enough money for %lld", static_cast<long long>(amount));
    outcome.price = amount;
    return outcome;
}
