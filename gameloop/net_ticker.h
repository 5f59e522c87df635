// Plays a network game's ticks without a window, paced by the host: a
// peer runs a tick only when the host allows it, posts its script's
// commands of the tick it has reached, and then reports that tick to the
// host, which allows the next one once every peer has reported. With the
// host pacing by its peers (NetHostServices::SetPeerPacing), every peer
// runs every command in the same tick as a game playing them alone would.
#pragma once

#include <cstdint>

class CommandScriptRunner;
class Game;
class NetCarrier;

class NetworkTicker {
public:
    // runner may be none (a peer without a script).
    NetworkTicker(Game& game, NetCarrier& carrier, CommandScriptRunner* runner, uint64_t ticks);

    // One turn: the game takes what has arrived and runs a tick when it may;
    // at the host's limit it posts the commands of the tick it reached and
    // reports. True when something moved on (a tick or a report).
    bool Step();
    bool Done() const { return ran_ >= ticks_; }
    bool Lost() const;
    uint64_t TicksRun() const { return ran_; }

private:
    Game& game_;
    NetCarrier& carrier_;
    CommandScriptRunner* runner_;
    uint64_t ticks_;
    uint64_t ran_ = 0;
    bool started_ = false;
    uint32_t startTime_ = 0;
    int64_t reported_ = -1;
};
