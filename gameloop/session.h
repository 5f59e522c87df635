// Sessions: every game message passes through the session, which decides
// when the world may run a tick and a date step and which received message
// is due. The local session keeps the messages in a queue on this machine;
// the network session (built on the transport) schedules them by turns.
#pragma once

#include "gameloop/game_command.h"
#include "gameloop/game_communication.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Results of receiving a message.
enum class ReceiveCode : uint32_t {
    Message = 0,
    // A notice of the transport: the session was lost or a peer left.
    Notice = 1,
    // The message at the front is larger than the buffer.
    TooLarge = 2,
    Empty = 4,
};

class NetGameClock;

// The network session: the game side of a networked game over a carrier
// that it owns. Received commands wait in the turn queue until the tick in
// which every peer runs them; the host's time records set how far the
// world may run. Without a carrier (the local session's base) it carries
// nothing and runs no tick.
class NetSession : public GameCommunication {
public:
    // Words of the state record that the peers share (kind 4).
    static constexpr uint32_t kStateWordCount = 6;
    static constexpr uint32_t kStateRecordSize = kStateWordCount * 4;
    // Game time of one network tick, and ticks per date step.
    static constexpr uint32_t kTickMs = 25;
    static constexpr uint32_t kTicksPerDateStep = 4;

    NetSession();
    explicit NetSession(std::unique_ptr<GameCommunication> carrier);
    ~NetSession() override;
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    // The carrier's operations, passed on to it.
    bool IsConnected() const override;
    void SetConnected(bool connected) override;
    bool IsHost() const override;
    bool Send(const uint8_t* bytes, uint32_t size) override;
    NetReceive ReceiveNetMessage(uint8_t* buffer, uint32_t& size, uint32_t& sender) override;
    uint32_t QueuedNetMessages() const override;
    uint16_t LocalPlayerId() const override;
    uint16_t ConnectedPlayers() const override;
    bool SendStateBlock(const uint8_t* bytes, uint32_t size) override;
    // The carrier (this object itself when it has none): its speed factor
    // and in-sync state are the session's.
    GameCommunication& Carrier() { return carrier_ ? *carrier_ : static_cast<GameCommunication&>(*this); }
    const GameCommunication& Carrier() const {
        return carrier_ ? *carrier_ : static_cast<const GameCommunication&>(*this);
    }

    virtual bool IsNetworkGame() const { return true; }
    // Hands a whole message to the session's carrier; true when it was taken.
    virtual bool SendBytes(const uint8_t* message, uint32_t size);
    // The session's values of the "GC" section of a saved game. A network
    // game writes the four values a game alone reads back (running, ticks,
    // the last tick's and the last date step's times), so that its file
    // loads as a game alone too; it takes its own from the clock on a load.
    virtual bool SerializeSessionState();
    virtual bool StartSession();
    virtual bool StopSession();
    virtual ReceiveCode ReceiveMessage(uint8_t* buffer, uint32_t capacity, uint32_t& size);
    // Drops the message at the front of the queue (one too large to take).
    virtual void DiscardFront();
    virtual void EndTick(uint32_t clockTime);
    virtual bool CanRunTick();
    virtual bool IsDateStepDue(uint32_t clockTime) const;
    virtual void AdvanceDateStep();
    // The game time of the last date step (a calendar set anew starts its
    // time there, so that no step is run twice).
    virtual uint32_t DateStepTime() const {
        return lastDateStepTick_ > 0 ? (lastDateStepTick_ - 1) * kTickMs : 0;
    }
    virtual bool GetTickRan() const { return true; }
    // Messages received and not yet handed out.
    virtual size_t QueuedMessages() const { return turnQueue_.size(); }

    // Applies a time record of the host: its game time and the time up to
    // which the peers may run, the referee's verdict, the host's speed
    // (taken by a client), and the clock's pace for the real time now.
    void ApplySyncRecord(const NetTimeRecord& record, uint32_t realTime);
    // Refreshes the player count and this peer's number from the carrier.
    void RefreshPlayerList();

    // The state record: word 0 the running flag, words 1 to 5 free for the
    // game. Setting a word sends the whole record to the peers.
    bool SetStateWord(uint32_t index, uint32_t value);
    uint32_t StateWord(uint32_t index) const { return index < kStateWordCount ? stateRecord_[index] : 0; }

    bool IsGameStarted() const { return gameStarted_ != 0; }
    void SetGameStarted(bool started) { gameStarted_ = started ? 1 : 0; }
    uint16_t GetSessionPlayerCount() const { return playerCount_; }
    uint16_t GetLocalPlayerNumber() const { return localPlayerNumber_; }
    uint32_t GetTickCounter() const { return tickCounter_; }
    void SetTickCounter(uint32_t ticks) { tickCounter_ = ticks; }
    uint32_t GetLastDateStepTick() const { return lastDateStepTick_; }
    // After a load at the tick counter: the date steps go on every 4 ticks
    // as they did in the game that was saved.
    void ContinueDateStepsAt(uint32_t tickCounter) {
        lastDateStepTick_ = tickCounter > 0 ? (tickCounter - 1) / kTicksPerDateStep * kTicksPerDateStep : 0;
    }
    uint32_t GetHostTime() const { return hostTime_; }
    uint32_t GetNetTime() const { return netTime_; }
    // Sets the net time outright (a load, a skip): turns count from it.
    void SetNetTime(uint32_t time) {
        netTime_ = time;
        turnTime_ = time;
    }
    // The turn that a message received now is run in.
    uint32_t NextTurn() const { return turnTime_ / kTickMs + 1; }

    // How the session finds the network clock of its game (none: the game
    // runs on another clock, and no tick is run).
    void SetClockLookup(std::function<NetGameClock*()> lookup) { clockLookup_ = std::move(lookup); }
    NetGameClock* PaceClock() const { return clockLookup_ ? clockLookup_() : nullptr; }
    // Where the session's texts for the player go (the session lost, a
    // player left, the peers out of sync); they are logged as well.
    void SetMessageSink(std::function<void(const std::string&)> sink) { messageSink_ = std::move(sink); }

    // While a world is being made on this machine (the map generator
    // builds by commands) before it is shared with the players, posted
    // messages stay here and are due at once, as in a game alone.
    void SetMakingWorld(bool on) { makingWorld_ = on; }
    bool IsMakingWorld() const { return makingWorld_; }

    // Writes the header and payload into the message buffer and sends them;
    // false (and nothing sent) when the message would be too large.
    bool SendGameMessage(uint8_t player, uint16_t type, const uint8_t* payload, uint32_t size);
    bool SendCommand(const GameCommand& command);
    // Keeps a whole message until the host's time first arrives, then
    // sends it (see PostGameCommandOnceStarted).
    void HoldUntilStarted(std::vector<uint8_t> message) { heldUntilStart_.push_back(std::move(message)); }
    size_t HeldUntilStarted() const { return heldUntilStart_.size(); }
    // The next received command that is due, or none. A message that is
    // too large for the buffer or does not form a command is dropped with
    // a log line and ends this drain.
    std::unique_ptr<GameCommand> NextReceivedCommand(const PlayerSlots& players);

protected:
    void TellPlayer(const std::string& text) const;

    uint16_t playerCount_ = 1;
    uint16_t localPlayerNumber_ = 0;
    uint32_t gameStarted_ = 0;
    uint32_t tickCounter_ = 1;
    uint32_t hostTime_ = 0;
    uint32_t netTime_ = 0;
    uint32_t lastDateStepTick_ = 0;
    std::vector<uint8_t> messageBuffer_;

private:
    struct QueuedMessage {
        uint32_t turn = 0;
        std::vector<uint8_t> bytes;
    };
    bool SendStateRecord();
    void SendHeldMessages();

    std::unique_ptr<GameCommunication> carrier_;
    // The highest net time received: turns never fall behind a turn given
    // before, whatever the host's pace does.
    uint32_t turnTime_ = 0;
    uint32_t stateRecord_[kStateWordCount] = {};
    std::deque<QueuedMessage> turnQueue_;
    std::deque<std::vector<uint8_t>> heldUntilStart_;
    bool makingWorld_ = false;
    std::deque<std::vector<uint8_t>> worldQueue_;
    std::vector<uint8_t> receiveBuffer_;
    std::function<NetGameClock*()> clockLookup_;
    std::function<void(const std::string&)> messageSink_;
};

class LocalSession final : public NetSession {
public:
    bool IsNetworkGame() const override { return false; }
    bool SendBytes(const uint8_t* message, uint32_t size) override;
    bool SerializeSessionState() override;
    bool StartSession() override;
    bool StopSession() override;
    ReceiveCode ReceiveMessage(uint8_t* buffer, uint32_t capacity, uint32_t& size) override;
    void DiscardFront() override;
    void EndTick(uint32_t clockTime) override;
    bool CanRunTick() override;
    bool IsDateStepDue(uint32_t clockTime) const override;
    void AdvanceDateStep() override;
    uint32_t DateStepTime() const override { return lastDateStep_; }
    bool GetTickRan() const override { return running_ ? tickRan_ != 0 : true; }

    bool IsRunning() const { return running_ != 0; }
    uint32_t GetLastDateStep() const { return lastDateStep_; }
    void SetLastDateStepNow(uint32_t clockTime) { lastDateStep_ = clockTime; }
    uint32_t GetLastTickTime() const { return lastTickTime_; }
    size_t QueuedMessages() const override { return queue_.size(); }

private:
    std::deque<std::vector<uint8_t>> queue_;
    uint32_t running_ = 0;
    uint32_t lastTickTime_ = 0;
    uint32_t lastDateStep_ = 0;
    uint32_t tickRan_ = 0;
};

// Posts a command: its message goes to the session, and the world executes
// it at the next drain. A network session drops it, with a log line saying
// why, before its game has started or while it is not connected. True when
// the message was sent.
bool PostGameCommand(NetSession& session, const GameCommand& command);
// Posts a command that the player gives as its network game is about to
// start (its company's name as it takes the company): until the host's time
// first arrives it is held and then sent, so that every peer runs it in the
// same turn; once started it is posted as any other. False, with a log line,
// when the session is not connected (then it can never be sent).
bool PostGameCommandOnceStarted(NetSession& session, const GameCommand& command);
