// The clock of a network game: its game time follows the session's tick
// counter (25 ms a tick), so that every peer agrees on the time of every
// tick, and its pace is steered towards the host's time by the host's time
// records. The pace decides only when this peer runs its next tick; it
// never reaches the simulation.
#pragma once

#include "world/game_clock.h"

#include <functional>
#include <memory>

class NetSession;

class NetGameClock final : public GameClock {
public:
    static constexpr float kStartPace = 10.0f;
    static constexpr float kLargestPace = 10.0f;

    // The session is looked up on every use (the game may replace it); the
    // time source gives the real time in ms, the platform clock's by default.
    using SessionLookup = std::function<NetSession*()>;
    using TimeSource = std::function<uint32_t()>;
    explicit NetGameClock(SessionLookup session, TimeSource now = {});

    // (tick counter - 1) x 25, 0 for tick counter 0 or without a session.
    uint32_t GetTime() override;
    // The players' speed setting does not apply: the host sets the pace.
    void SetSpeed(float) override {}
    LoadResult Serialize() override;
    std::unique_ptr<GameClock> Clone() const override { return std::make_unique<NetGameClock>(*this); }

    // The paced game time at real time t: the base time while t is before
    // the real-time start, else the base time plus the elapsed real time
    // scaled by the pace.
    uint32_t TimeAt(uint32_t t) const;
    uint32_t PacedTime() const { return TimeAt(Now()); }
    // Whether the next tick may run: never beyond the net time, and only
    // when the paced time has gone past it.
    bool MayRunNextTick();
    // Steers the pace towards the host's time, as seen at real time t, and
    // starts the paced time again from where this peer stands.
    void AdjustPace(uint32_t t);
    // Jumps n date steps (4 n ticks) ahead.
    void SkipTicks(uint32_t n);

    float Pace() const { return pace_; }
    void SetPace(float pace) { pace_ = pace; }
    uint32_t BaseTime() const { return baseTime_; }
    uint32_t RealStart() const { return realStart_; }

private:
    uint32_t Now() const;
    NetSession* Session() const { return session_ ? session_() : nullptr; }

    SessionLookup session_;
    TimeSource now_;
    float pace_ = kStartPace;
};
