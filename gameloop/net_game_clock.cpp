#include "gameloop/net_game_clock.h"

#include "files/chunk_stream.h"
#include "gameloop/session.h"
#include "platform/clock.h"

#include <algorithm>

namespace {

constexpr uint64_t kTickMs = NetSession::kTickMs;

// The game time of a tick counter, at most the clock's largest.
uint32_t TimeOfTick(uint64_t tickCounter) {
    if (tickCounter == 0)
        return 0;
    return uint32_t(std::min<uint64_t>((tickCounter - 1) * kTickMs, kLargestGameTime));
}

} // namespace

NetGameClock::NetGameClock(SessionLookup session, TimeSource now)
    : session_(std::move(session)), now_(std::move(now)) {
    realStart_ = Now();
    baseTime_ = 0;
}

uint32_t NetGameClock::Now() const {
    return now_ ? now_() : plat::Clock::Millis();
}

uint32_t NetGameClock::GetTime() {
    if (const NetSession* session = Session())
        currentTime_ = TimeOfTick(session->GetTickCounter());
    return currentTime_;
}

uint32_t NetGameClock::TimeAt(uint32_t t) const {
    // Real time wraps at 2^32 ms: "before" is a negative difference.
    const int32_t elapsed = int32_t(t - realStart_);
    if (elapsed < 0)
        return baseTime_;
    const double paced = double(elapsed) * double(pace_) + double(baseTime_);
    return uint32_t(std::min(paced, double(kLargestGameTime)));
}

bool NetGameClock::MayRunNextTick() {
    const NetSession* session = Session();
    if (!session)
        return false;
    const uint64_t next = uint64_t(GetTime()) + kTickMs;
    if (next > session->GetNetTime())
        return false;
    // Stopped by the host, every peer runs on to the time it stopped at, so
    // that all stand at the same tick: the pace of the stop (0) would leave
    // each one where its own paced time stood.
    if (session->Carrier().SpeedFactor() == 0.0f)
        return true;
    return next < PacedTime();
}

void NetGameClock::AdjustPace(uint32_t t) {
    NetSession* session = Session();
    if (!session)
        return;
    const double host = session->GetHostTime();
    const double local = TimeAt(t);
    const double band = double(pace_) * double(kTickMs);
    if (local - band < host && host < local + band)
        pace_ = session->Carrier().SpeedFactor();
    else if (host > local)
        pace_ += 0.05f;
    else if (host < local)
        pace_ = pace_ == kStartPace ? 1.0f : pace_ - 0.1f;
    pace_ = std::clamp(pace_, 0.0f, kLargestPace);
    // The paced time starts again where this peer may be: not beyond the
    // net time, nor beyond the ticks it has run.
    uint64_t base = TimeAt(t);
    base = std::min<uint64_t>(base, session->GetNetTime());
    base = std::min<uint64_t>(base, uint64_t(session->GetTickCounter()) * kTickMs);
    baseTime_ = uint32_t(std::min<uint64_t>(base, kLargestGameTime));
    realStart_ = Now();
}

void NetGameClock::SkipTicks(uint32_t n) {
    tickCount_ += n;
    if (NetSession* session = Session()) {
        // Not past the clock's largest time.
        const uint64_t largest = kLargestGameTime / kTickMs;
        const uint64_t t = std::min<uint64_t>(uint64_t(session->GetTickCounter()) + 4 * uint64_t(n), largest);
        session->SetNetTime(uint32_t(t * kTickMs));
        session->SetTickCounter(uint32_t(t));
    }
    realStart_ = Now();
    baseTime_ = GetTime();
}

LoadResult NetGameClock::Serialize() {
    const bool loading = StreamMode() == kStreamLoad;
    if (!loading)
        GetTime();
    // The file's speed is the host's; this clock's own speed stays, so that
    // a peer that loads reads the same speed as one that did not.
    const float speed = speed_;
    if (LoadResult result = GameClock::Serialize(); !result)
        return result;
    speed_ = speed;
    if (!loading)
        return {};
    if (NetSession* session = Session()) {
        // The tick whose time is the saved time runs next, as it would have
        // in the game that was saved. A game saved alone stands between two
        // ticks of this clock: it goes on from the first tick at or after
        // its time, never before it, where the loop and the world already
        // stand.
        const uint64_t tick = (uint64_t(currentTime_) + kTickMs - 1) / kTickMs;
        session->SetTickCounter(uint32_t(tick + 1));
        currentTime_ = TimeOfTick(tick + 1);
        session->SetNetTime(currentTime_);
        session->ContinueDateStepsAt(session->GetTickCounter());
    }
    realStart_ = Now();
    baseTime_ = currentTime_;
    return {};
}
