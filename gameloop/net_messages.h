// The carrier's own messages between the host and its peers, and the checks
// every received one passes: each reader takes the received bytes and their
// count and yields the message only when every field fits them.
#pragma once

#include "gameloop/game_communication.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Message types (u16 at offset 6 of a kind-0 message) the carrier handles.
inline constexpr uint16_t kNetTypeCheck = 12;        // peer to host: out-of-sync check
inline constexpr uint16_t kNetTypePlayerId = 15;     // host to a new peer: its player id
inline constexpr uint16_t kNetTypePlayerFlags = 16;  // host to all: the player-flags word
inline constexpr uint16_t kNetTypeFlagRequest = 17;  // peer to host: set or clear a flag
inline constexpr uint16_t kNetTypeBlockRequest = 18; // peer to host: a piece of a block
inline constexpr uint16_t kNetTypeBlockPiece = 19;   // host to the asking peer

// Host to all: the players connected, as a bit mask (bit n: player n).
inline constexpr uint32_t kNetKindPlayers = 3;
// Peer to host, once it knows its player id: its player's name.
inline constexpr uint32_t kNetKindPlayerName = 6;
inline constexpr uint32_t kNetPlayerNameMax = 32;

inline constexpr uint32_t kNetPlayerIdSize = 12;
inline constexpr uint32_t kNetPlayerFlagsSize = 12;
inline constexpr uint32_t kNetFlagRequestSize = 20;
inline constexpr uint32_t kNetBlockRequestSize = 16;
inline constexpr uint32_t kNetBlockPieceSize = 1040;
inline constexpr uint32_t kNetBlockPieceData = 1024;
inline constexpr uint32_t kNetCheckSize = 304;
inline constexpr uint32_t kNetPingSize = 8;
inline constexpr uint32_t kNetPlayersSize = 8;
// The words of a check that must agree between the peers: the random value,
// the game time, the money of the five slots, the sequence number, the
// source name and line (message offsets 8 to 127).
inline constexpr uint32_t kNetCheckComparedWords = 30;
inline constexpr uint32_t kNetCheckSequenceOffset = 8 + 48;
inline constexpr uint32_t kNetCheckTimeOffset = 8 + 4;

inline constexpr uint32_t kNetMaxPlayers = 4;
inline constexpr uint32_t kNetBlockCount = 10;
// The largest data block served (a saved game).
inline constexpr uint32_t kNetMaxBlockSize = 64u << 20;

// Refusal reasons of a connecting machine.
enum class NetRefusal : uint32_t {
    None = 0,
    Version = 1,
    NoSession = 2,
    Full = 3,
    Closed = 4,
    Other = 5,
    // Ends the link of a player whose world no longer equals the host's.
    OutOfSync = 6,
};

// The refusal as the refused player reads it.
const char* NetRefusalText(NetRefusal reason);

struct NetFlagRequest {
    uint32_t player = 0;
    uint32_t bit = 0;
    bool on = false;
};

struct NetBlockRequest {
    uint32_t block = 0;
    uint32_t offset = 0;
};

struct NetBlockPiece {
    uint32_t offset = 0;
    std::vector<uint8_t> data;
};

// The first word of a message (its kind), or none when it has no word.
std::optional<uint32_t> NetMessageKind(const uint8_t* bytes, uint32_t size);
// The type of a kind-0 message with its full header, or none.
std::optional<uint16_t> NetMessageType(const uint8_t* bytes, uint32_t size);

// The time record, read and written as the session does (ReadNetTimeRecord).
std::vector<uint8_t> WriteNetTime(const NetTimeRecord& record);
std::optional<NetTimeRecord> ReadNetTime(const uint8_t* bytes, uint32_t size);

std::vector<uint8_t> WriteNetPlayerId(uint32_t player);
std::optional<uint32_t> ReadNetPlayerId(const uint8_t* bytes, uint32_t size);

std::vector<uint8_t> WriteNetPlayerFlags(uint16_t flags);
std::optional<uint16_t> ReadNetPlayerFlags(const uint8_t* bytes, uint32_t size);

std::vector<uint8_t> WriteNetFlagRequest(uint8_t sender, const NetFlagRequest& request);
std::optional<NetFlagRequest> ReadNetFlagRequest(const uint8_t* bytes, uint32_t size);

std::vector<uint8_t> WriteNetBlockRequest(uint8_t sender, const NetBlockRequest& request);
std::optional<NetBlockRequest> ReadNetBlockRequest(const uint8_t* bytes, uint32_t size);

// A piece of at most 1024 bytes from the block at offset.
std::vector<uint8_t> WriteNetBlockPiece(const std::vector<uint8_t>& block, uint32_t offset);
std::optional<NetBlockPiece> ReadNetBlockPiece(const uint8_t* bytes, uint32_t size);

std::vector<uint8_t> WriteNetPlayers(uint32_t mask);
std::optional<uint32_t> ReadNetPlayers(const uint8_t* bytes, uint32_t size);

std::vector<uint8_t> WriteNetPing(uint32_t word);

// A player's name message: u32 kind 6, then the name's 1 to 32 bytes (no
// control characters, no terminating zero). The reader yields the name.
std::vector<uint8_t> WriteNetPlayerName(const std::string& name);
std::optional<std::string> ReadNetPlayerName(const uint8_t* bytes, uint32_t size);

// Looking for hosts on the local network: a datagram of its own beside the
// session's traffic, sent to a host's port or broadcast. The query is
// "MDHQ" and u32 the version word; a host of that version whose session
// takes players answers "MDHA", u32 the version word, u16 the port of its
// game, u8 the players connected, u8 the most players, u8 the length of
// the session's name (1 to 64) and the name.
inline constexpr uint32_t kNetHostQuerySize = 8;
inline constexpr uint32_t kNetSessionNameMax = 64;
// The session's name before the game starts.
inline constexpr const char* kNetNewSessionName = "[NEW GAME STARTING ...]";
struct NetHostAnswer {
    uint32_t versionWord = 0;
    uint16_t port = 0;
    uint8_t players = 0;
    uint8_t maxPlayers = 0;
    std::string sessionName;
};
std::vector<uint8_t> WriteNetHostQuery(uint32_t versionWord);
// The version word of a query, or none when the bytes are not one.
std::optional<uint32_t> ReadNetHostQuery(const uint8_t* bytes, uint32_t size);
std::vector<uint8_t> WriteNetHostAnswer(const NetHostAnswer& answer);
std::optional<NetHostAnswer> ReadNetHostAnswer(const uint8_t* bytes, uint32_t size);

// A check message's compared words and its game time, or none when the
// bytes are not a check.
struct NetCheckWords {
    uint32_t gameTime = 0;
    uint32_t sequence = 0;
    std::array<uint32_t, kNetCheckComparedWords> words{};
};
std::optional<NetCheckWords> ReadNetCheck(const uint8_t* bytes, uint32_t size);

// A version word for the connect request: the CRC-32 of the version text.
uint32_t NetVersionWord(const char* version);
