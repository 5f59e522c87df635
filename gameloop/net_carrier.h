// What every carrier of a network game does on its peer's side, whatever
// carries the bytes: it takes the host's stream of messages in order, keeps
// for itself what concerns the carrier (its player id, the player flags, the
// players connected, the state block, block pieces) and queues the rest for
// the game. On the host it also holds the host's services; the host's own
// game is player 0 and is served without a network.
#pragma once

#include "gameloop/game_communication.h"
#include "gameloop/net_host.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NetCarrier : public GameCommunication {
public:
    NetCarrier();
    ~NetCarrier() override;

    bool IsHost() const override { return host_ != nullptr; }
    bool Send(const uint8_t* bytes, uint32_t size) override;
    NetReceive ReceiveNetMessage(uint8_t* buffer, uint32_t& size, uint32_t& sender) override;
    uint32_t QueuedNetMessages() const override { return uint32_t(queue_.size()); }
    // Whether a time record of the host waits among the queued messages: the
    // host's time runs, and the game with it.
    bool HoldsTimeRecord() const;
    uint16_t LocalPlayerId() const override { return localPlayer_; }
    uint16_t ConnectedPlayers() const override;
    bool SetHostSpeed(float speed) override;
    void Service() override { Pump(); }

    // Moves the traffic on: what arrived is taken in, and on the host the
    // time master has its turn. The receive calls it too.
    virtual void Pump() = 0;
    // Ends the session; the carrier is no longer connected.
    virtual void Close() = 0;

    // The host's services (time master, referee, block server), or none on
    // a client.
    NetHostServices* Host() { return host_.get(); }

    // Fetches data block `id` from the host in pieces; progress gets the
    // percentage so far, while waiting and after each piece, and stops the
    // download when it returns false.
    // Messages for the game that arrive meanwhile stay queued.
    bool DownloadBlock(uint32_t id, uint32_t size, std::vector<uint8_t>& block,
                       const std::function<bool(uint32_t percent)>& progress = {});
    // The requests a download keeps ahead of the piece it awaits.
    static constexpr uint32_t kPiecesInFlight = 64;
    // Asks the host to set or clear bit n of this player's flags.
    bool RequestPlayerFlag(uint32_t bit, bool on);
    // Bit n of the player's byte in the flags word (players 0 and 1 only).
    bool PlayerFlag(uint32_t player, uint32_t bit) const;
    uint16_t PlayerFlags() const { return flags_; }
    // The bytes of the last kind-4 message, header included.
    const std::vector<uint8_t>& StateBlock() const { return stateBlock_; }
    // This player's name (at most 32 bytes, no control characters): a
    // client tells the host once it knows its player id and whenever it
    // changes; the host keeps its own as player 0's.
    void SetPlayerName(const std::string& name);
    const std::string& PlayerName() const { return playerName_; }
    uint32_t EndReason() const override { return endReason_; }
    // Bytes this peer sent and received.
    uint64_t BytesSent() const { return bytesSent_; }
    uint64_t BytesReceived() const { return bytesReceived_; }

protected:
    // Delivers a message to the host; on the host itself it goes straight to
    // the host's services.
    virtual bool SendToHost(const uint8_t* bytes, uint32_t size) = 0;
    // Lets traffic arrive for a while (real time) before the next Pump.
    virtual void Wait(uint32_t ms) { (void)ms; }
    // A message of the host's stream to this peer, checked and taken in.
    void TakeFromHost(const uint8_t* bytes, uint32_t size);
    // The link to the host is gone: a notice for the game, nothing more sent.
    void LoseSession(uint32_t reason);
    void QueueNotice(NetNotice notice, uint32_t player);
    void SendPlayerName();
    void MakeHost(uint32_t versionWord, NetHostServices::SendFn send, NetHostServices::DropFn drop);

    uint16_t localPlayer_ = 0;
    bool haveId_ = false;
    uint64_t bytesSent_ = 0;
    uint64_t bytesReceived_ = 0;

private:
    struct Queued {
        std::vector<uint8_t> bytes;
        uint32_t sender = 0;
        bool system = false;
    };
    std::unique_ptr<NetHostServices> host_;
    std::deque<Queued> queue_;
    std::deque<NetBlockPiece> pieces_;
    uint16_t flags_ = 0;
    uint32_t playerMask_ = 1;
    std::vector<uint8_t> stateBlock_;
    std::string playerName_ = "Unnamed";
    uint32_t endReason_ = 0;
};
