/*
 * Keeps two separate measures: a tick count, from which the date is worked out by integer
 * division, and a game time in milliseconds, computed on demand as a base plus scaled real time.
 * Changing the speed or adding time first folds the time run so far into the base and restarts the
 * real-time origin, so time already passed is not scaled again. A world owns its clock, and
 * CreateGameClock replaces it, which ends the life of pointers handed out before.
 */
#include "world/game_clock.h"

#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "platform/clock.h"
#include "world/world.h"
#include "world/world_refusal.h"
#include "world/world_services.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr uint32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::unique_ptr<GameClock>& CurrentClock() {
    return CurrentWorld().clock;
}

// Zero, negative, infinite and NaN speeds all become 0, which holds GetTime at its base.
float SaneSpeed(float speed) {
    return std::isfinite(speed) && speed > 0.0f ? speed : 0.0f;
}

} // namespace

// 2000 is a leap year, 1900 is not.
bool IsLeapYear(uint32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint32_t DaysInMonth(uint32_t month, uint32_t year) {
    if (month >= 12)
        return 0;
    return month == 1 && IsLeapYear(year) ? 29 : kMonthDays[month];
}

GameClock::GameClock() : realStart_(plat::Clock::Millis()) {}

uint32_t GameClock::MonthOf(uint64_t ticks) {
    uint64_t years = ticks / kTicksPerYear;
    // Multiplying before dividing keeps the fraction of a year: tick 9750 gives 13 months since
    // the start, less 12 for the full year, so month 1.
    return uint32_t(ticks * 12 / kTicksPerYear - years * 12);
}

uint32_t GameClock::YearPartOf(uint64_t ticks) {
    uint64_t years = ticks / kTicksPerYear;
    // A part is 187.5 ticks long, so the parts take 188 and 187 ticks in turn: part 1 starts at
    // tick 188, part 2 at tick 375.
    return uint32_t(ticks * 48 / kTicksPerYear - years * 48);
}

uint32_t GameClock::GetTime() {
    // In double precision the sum is exact for every whole-number speed over
    // the clock's whole range: a clock rebased at a saved time (a loaded
    // game) then gives the same times as the clock never rebased. Single
    // precision rounded past 2^24 ms (some 18 game years), to 32 ms steps
    // by 2^28, differently for the two.
    const double elapsed = double(uint32_t(plat::Clock::Millis() - realStart_));
    const double result = elapsed * double(speed_) + double(baseTime_);
    // Written as a negation so that a NaN would land here too.
    if (!(result >= 0.0)) {
        currentTime_ = 0;
    } else if (result >= double(kLargestGameTime)) {
        // The clock stops at its largest time for good: rebased there, the
        // wrap of the real-time difference cannot take the time back.
        currentTime_ = kLargestGameTime;
        baseTime_ = kLargestGameTime;
        realStart_ = plat::Clock::Millis();
    } else {
        currentTime_ = uint32_t(result);
    }
    return currentTime_;
}

void GameClock::SetSpeed(float speed) {
    // GetTime must come first, as it still needs the old origin and speed. After 1000 ms at speed
    // 1, a change to speed 2 gives 2000 another 500 ms later.
    baseTime_ = GetTime();
    realStart_ = plat::Clock::Millis();
    speed_ = SaneSpeed(speed);
}

void GameClock::AddTime(int32_t ms) {
    // The sum is made in 64 bits and clamped, so taking 500 ms from a time of 100 gives 0 instead
    // of wrapping.
    baseTime_ = uint32_t(std::clamp<int64_t>(int64_t(GetTime()) + ms, 0, kLargestGameTime));
    realStart_ = plat::Clock::Millis();
}

void GameClock::SetYear(uint32_t year) {
    tickCount_ = uint64_t(year > kFirstYear ? year - kFirstYear : 0) * kTicksPerYear;
    const WorldServices& services = Services();
    uint32_t stepTime = services.dateStepTime ? services.dateStepTime() : 0;
    if (currentTime_ < stepTime) {
        currentTime_ = stepTime;
        baseTime_ = stepTime;
    }
}

GameDate GameClock::GetDate() {
    uint64_t t = tickCount_;
    if (cachedTick_ == t)
        return cachedDate_;
    GameDate date;
    date.year = GetCurrentYear();
    uint32_t leap = IsLeapYear(date.year) ? 1 : 0;
    uint64_t daysInYear = 365 + leap;
    uint64_t yearsSinceStart = t / kTicksPerYear;
    // Counts days from 1. Tick 4500 of 1850 is day 183; the loop below takes off the 181 days of
    // the first six months and leaves day 2 of month 6.
    uint32_t dayOfYear = uint32_t(daysInYear * t / kTicksPerYear - yearsSinceStart * daysInYear + 1);
    uint32_t month = 0;
    while (month < 11 && dayOfYear > DaysInMonth(month, date.year)) {
        dayOfYear -= DaysInMonth(month, date.year);
        ++month;
    }
    date.day = dayOfYear;
    date.month = month;
    cachedTick_ = t;
    cachedDate_ = date;
    return date;
}

GameClock* CreateGameClock(uint32_t kind) {
    return CreateGameClock(CurrentWorld(), kind);
}

GameClock* CreateGameClock(World& world, uint32_t kind) {
    std::unique_ptr<GameClock> clock;
    switch (kind) {
    case 0:
        clock = std::make_unique<GameClock>();
        break;
    case 1:
        clock = std::make_unique<FrozenGameClock>();
        break;
    case 2:
        if (const auto& make = world.services.makeNetGameClock)
            clock = make();
        if (!clock)
            clock = std::make_unique<GameClock>();
        break;
    default:
        // Leaves before the assignment below, so the current clock survives.
        return nullptr;
    }
    world.clock = std::move(clock);
    return world.clock.get();
}

GameClock* GetGameClock() {
    return CurrentClock().get();
}

GameClock* GetGameClock(World& world) {
    return world.clock.get();
}

void SetNetGameClockFactory(std::function<std::unique_ptr<GameClock>()> factory) {
    Services().makeNetGameClock = std::move(factory);
}

uint32_t CurrentGameTimeMs() {
    return CurrentGameTimeMs(CurrentWorld());
}

uint32_t CurrentGameTimeMs(World& world) {
    GameClock* clock = GetGameClock(world);
    return clock ? clock->GetTime() : 0;
}

LoadResult GameClock::Serialize() {
    static constexpr uint32_t kTags[] = {ChunkTag("tim1")};
    LoadResult result;
    TransferTagList(kTags, [this, &result](uint32_t tag) {
        if (tag != ChunkTag("tim1"))
            return;
        bool loading = StreamMode() == kStreamLoad;
        float speed = speed_;
        const WorldServices& services = Services();
        if (!loading && services.isNetworkGame && services.isNetworkGame() && services.networkSpeed)
            speed = services.networkSpeed();
        // The values pass through locals, so a refused load has not touched the members.
        uint64_t ticks = tickCount_;
        uint32_t time = currentTime_;
        Transfer(ticks);
        Transfer(speed);
        Transfer(time);
        if (!loading)
            return;
        if (time > kLargestGameTime) {
            result = RefuseWorldFile("the clock's game time of " + std::to_string(time) +
                                     " ms is past its largest, " + std::to_string(kLargestGameTime) + " ms");
            return;
        }
        tickCount_ = ticks;
        speed_ = SaneSpeed(speed);
        currentTime_ = time;
        // Restarting the origin here keeps the real time before the load out of the game time.
        realStart_ = plat::Clock::Millis();
        baseTime_ = currentTime_;
    });
    return result;
}
