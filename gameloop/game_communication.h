// The carrier of a network game's messages between the peers. One peer
// hosts: it runs the time master, the out-of-sync referee and the block
// server, and is a client of itself; the others join it. The game's network
// session derives from this class; a concrete carrier (over the network, or
// in-process for tests) overrides the operations. The base carries nothing.
#pragma once

#include <cstdint>
#include <vector>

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
// A kind-4 message: u32 kind 4, u32 the block's size, then the block.
inline constexpr uint32_t kNetStateBlockHeaderSize = 8;

// The host's time record (kind 2, 20 bytes): u32 kind, u32 the host's game
// time in ms, u32 the game time up to which peers may run, f32 the host's
// speed factor, u32 the in-sync flag.
struct NetTimeRecord {
    uint32_t gameTime = 0;
    uint32_t allowedTime = 0;
    float speed = 1.0f;
    uint32_t inSync = 1;
};

// The largest speed factor a time record may carry (a host run fast in
// tests goes beyond the players' 10).
inline constexpr float kLargestNetSpeedFactor = 1000.0f;

// Reads a time record message; false, with nothing changed, unless it is
// exactly 20 bytes of kind 2 with a finite speed from 0 to the largest, an
// in-sync flag of 0 or 1 and an allowed time not before the game time.
bool ReadNetTimeRecord(const uint8_t* bytes, uint32_t size, NetTimeRecord& record);
// The 20 bytes of a time record message.
void WriteNetTimeRecord(const NetTimeRecord& record, uint8_t (&bytes)[kNetTimeMessageSize]);

class GameCommunication {
public:
    virtual ~GameCommunication() = default;

    virtual bool IsConnected() const { return connected_; }
    // The game clears it when the carrier reports the session lost; from
    // then on IsConnected answers false.
    virtual void SetConnected(bool connected) { connected_ = connected; }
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
    // Moves the traffic on without taking a message: between frames the
    // host serves the world to its players and sends its time records.
    virtual void Service() {}
    // Sends the game's state block to every peer through the host, as a
    // kind-4 message (kNetStateBlockHeaderSize bytes of header, then the
    // block). True when the carrier took it.
    virtual bool SendStateBlock(const uint8_t* bytes, uint32_t size);
    // This peer's player number in the session (0 the host) and the number
    // of players connected, this one included.
    virtual uint16_t LocalPlayerId() const { return 0; }
    virtual uint16_t ConnectedPlayers() const { return 1; }
    // The reason the host gave for ending or refusing the link (0: none).
    virtual uint32_t EndReason() const { return 0; }

    // The host's speed factor as its time records give it (a host keeps
    // its own), and the in-sync state the referee last reported.
    float SpeedFactor() const { return speedFactor_; }
    void SetSpeedFactor(float speed) { speedFactor_ = speed; }
    bool InSync() const { return inSync_; }
    void SetInSync(bool inSync) { inSync_ = inSync; }
    // The host sets the speed factor its time records carry (0 stops the
    // time); false, nothing changed, on a peer that is not the host.
    virtual bool SetHostSpeed(float speed) {
        (void)speed;
        return false;
    }

protected:
    bool connected_ = false;
    float speedFactor_ = 1.0f;
    bool inSync_ = true;
};
