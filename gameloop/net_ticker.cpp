#include "gameloop/net_ticker.h"

#include "gameloop/command_script.h"
#include "gameloop/game.h"
#include "gameloop/net_carrier.h"
#include "gameloop/net_messages.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kNetTickerTickMs = 25;
// The real time a frame stands for while the host allows a tick that the
// clock's pace has not reached: a few frames reach it, and the pace never
// runs ahead of the host by more than its band.
constexpr uint32_t kFrameMs = 3;

} // namespace

NetworkTicker::NetworkTicker(Game& game, NetCarrier& carrier, CommandScriptRunner* runner, uint64_t ticks)
    : game_(game), carrier_(carrier), runner_(runner), ticks_(ticks) {}

bool NetworkTicker::Lost() const {
    return !game_.Session().IsConnected();
}

bool NetworkTicker::Step() {
    WorldScope scope(game_.GetWorld());
    NetSession& session = game_.Session();
    const uint32_t before = game_.Clock().GetTime();
    game_.Step();
    if (!session.IsGameStarted())
        return false;
    const uint32_t now = game_.Clock().GetTime();
    if (!started_) {
        started_ = true;
        startTime_ = now;
    }
    ran_ = (now - startTime_) / kNetTickerTickMs;
    bool moved = now != before;
    // Allowed a tick the clock's pace has not reached yet: a little real
    // time passes, as between two frames.
    if (!moved && now + kNetTickerTickMs <= session.GetNetTime())
        plat::Clock::Advance(kFrameMs);
    // At the host's limit: the commands of this tick, then the report.
    if (!Done() && now + kNetTickerTickMs > session.GetNetTime() && reported_ != int64_t(ran_)) {
        if (runner_)
            runner_->PostDue(ran_);
        const std::vector<uint8_t> ping = WriteNetPing(now);
        carrier_.Send(ping.data(), uint32_t(ping.size()));
        reported_ = int64_t(ran_);
        moved = true;
    }
    return moved;
}
