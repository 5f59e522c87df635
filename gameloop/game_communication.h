// The carrier of a network game's messages between the peers. One peer
// hosts: it runs the time master, the out-of-sync referee and the block
// server, and is a client of itself; the others join it. The game's network
// session derives from this class; a concrete carrier (over the network, or
// in-process for tests) overrides the operations. The base carries nothing.
#pragma once

#include <cstdint>

// Results of taking the oldest received message.
enum class NetReceive : uint32_t {
    Data = 0,
    // A notice the carrier queued for itself (see NetNotice).
    System = 1,
    // The message does not fit the buffer; it stays queued.
    TooSmall = 2,
    Failed = 3,
    // No session, or nothing queued.
    Empty = 4,
};

// The notices a carrier queues for itself, as their first u32: a player
// joined {0, u32 player}, a player left {1, u32 player}, the session was
// lost {2}.
enum class NetNotice : uint32_t {
    PlayerJoined = 0,
    PlayerLeft = 1,
    SessionLost = 2,
};

// Message kinds beside the game commands' kind 0 (first u32 of a message).
inline constexpr uint32_t kNetKindTime = 2;       // host to all: the time record
inline constexpr uint32_t kNetKindStateBlock = 4; // client to host to all
inline constexpr uint32_t kNetKindPing = 5;       // client to host, skipped by the game
inline constexpr uint32_t kNetTimeMessageSize = 20;
inline constexpr uint16_t kDefaultNetPort = 5555;

// The host's time record (kind 2, 20 bytes): u32 kind, u32 the host's game
// time in ms, u32 the game time up to which peers may run, f32 the host's
// speed factor, u32 the in-sync flag.
struct NetTimeRecord {
    uint32_t gameTime = 0;
    uint32_t allowedTime = 0;
    float speed = 1.0f;
    uint32_t inSync = 1;
};

class GameCommunication {
public:
    virtual ~GameCommunication() = default;

    virtual bool IsConnected() const { return connected_; }
    virtual bool IsHost() const { return false; }
    // Sends a whole message to the host (which passes game messages on to
    // every peer, itself included). True when the carrier took it.
    virtual bool Send(const uint8_t* bytes, uint32_t size) {
        (void)bytes;
        (void)size;
        return false;
    }
    // Takes the oldest received message into the buffer: `size` in is the
    // buffer's capacity, out the message's size; `sender` is the player it
    // came from (0 the host).
    virtual NetReceive ReceiveNetMessage(uint8_t* buffer, uint32_t& size, uint32_t& sender) {
        (void)buffer;
        size = 0;
        sender = 0;
        return NetReceive::Empty;
    }
    virtual uint32_t QueuedNetMessages() const { return 0; }
    // This peer's player number in the session (0 the host) and the number
    // of players connected, this one included.
    virtual uint16_t LocalPlayerId() const { return 0; }
    virtual uint16_t ConnectedPlayers() const { return 1; }

    // The host's speed factor as its time records give it (a host keeps
    // its own), and the in-sync state the referee last reported.
    float SpeedFactor() const { return speedFactor_; }
    void SetSpeedFactor(float speed) { speedFactor_ = speed; }
    bool InSync() const { return inSync_; }
    void SetInSync(bool inSync) { inSync_ = inSync; }

protected:
    bool connected_ = false;
    float speedFactor_ = 1.0f;
    bool inSync_ = true;
};
