/*
 * Moves a clock by hand and saves it. Advance adds scaled milliseconds to the game time and leaves
 * the tick count to AdvanceTick; neither drives the other. Serialize passes one 20-byte record
 * through the chunk stream in either direction and takes the loaded values only after all checks.
 */
#include "gameloop/loop_clock.h"

#include "files/chunk_stream.h"
#include "files/record_layout.h"
#include "world/game_clock.h"

#include <algorithm>
#include <string>

namespace {

// The clock as saved: game time, ticks, speed and the fraction carried.
#define MD_FRAME_CLOCK_FIELDS(F)                                                                             \
    F(uint32_t, time, 0)                                                                                     \
    F(uint64_t, ticks, 4)                                                                                    \
    F(float, speed, 12)                                                                                      \
    F(float, carry, 16)

struct FrameClockRecord {
    MD_FRAME_CLOCK_FIELDS(MD_RECORD_MEMBER)
};

constexpr auto kFrameClockLayout = MD_RECORD_LAYOUT(FrameClockRecord, 20, MD_FRAME_CLOCK_FIELDS);
static_assert(kFrameClockLayout.FieldsCoverEveryByte());

} // namespace

// The fraction lost by whole milliseconds is carried to the next call: at speed 1.5, 5 ms give
// 7.5, so 7 are added and 0.5 kept; the next 5 ms give 8 and keep none.
void FrameClock::Advance(uint32_t ms) {
    float scaled = float(ms) * speed_ + carry_;
    uint32_t whole = uint32_t(scaled);
    carry_ = scaled - float(whole);
    // The time stops at the clock's largest, as the world's clock does.
    time_ = uint32_t(std::min<uint64_t>(uint64_t(time_) + whole, kLargestGameTime));
}

LoadResult FrameClock::Serialize() {
    FrameClockRecord record{time_, ticks_, speed_, carry_};
    if (kFrameClockLayout.TransferSized(record) != 4 + kFrameClockLayout.Size())
        return LoadResult::Refused({});
    if (StreamMode() == kStreamLoad) {
        // Written as negated ranges so that a NaN, which fails each comparison, is refused too.
        if (!(record.speed >= 0.0f && record.speed <= 100.0f) ||
            !(record.carry >= 0.0f && record.carry < 1.0f))
            return LoadResult::Refused({});
        if (record.time > kLargestGameTime)
            return LoadResult::Refused("the clock's game time of " + std::to_string(record.time) +
                                       " ms is past its largest, " + std::to_string(kLargestGameTime) +
                                       " ms");
        time_ = record.time;
        ticks_ = record.ticks;
        speed_ = record.speed;
        carry_ = record.carry;
    }
    return {};
}
