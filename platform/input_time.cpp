#include "platform/input_time.h"

#include "platform/clock.h"

#include <atomic>

namespace plat {
namespace {

std::atomic<uint64_t>& LastInput() {
    static std::atomic<uint64_t> last{Clock::Timestamp()};
    return last;
}

// Taken at static set-up, so that the time before any input counts from
// program start rather than from the first question.
[[maybe_unused]] const bool started = (LastInput(), true);

} // namespace

uint64_t LastInputTimestamp() {
    return LastInput().load(std::memory_order_relaxed);
}

// The fake clock's time of the last input.
std::atomic<uint32_t> lastInputFakeMs{0};

void NoteInput(uint64_t timestamp) {
    LastInput().store(timestamp, std::memory_order_relaxed);
    lastInputFakeMs.store(Clock::Millis(), std::memory_order_relaxed);
}

uint64_t MillisSinceInput() {
    if (Clock::IsFake())
        return uint32_t(Clock::Millis() - lastInputFakeMs.load(std::memory_order_relaxed));
    const int64_t ns = int64_t(Clock::Timestamp() - LastInputTimestamp());
    return ns > 0 ? uint64_t(ns) / 1000000u : 0;
}

} // namespace plat
