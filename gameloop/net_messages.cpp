/*
 * Builds and checks the byte layouts of the messages that host and peers exchange. Typed messages
 * share Header and IsTyped, short messages of a kind and one word share WriteKindWord, and the
 * host search datagrams start with a four-byte tag instead of a kind. A reader checks size and
 * identity before it loads a field, then any limits on the values, and returns nullopt on a
 * mismatch; ReadNetTime leaves this to ReadNetTimeRecord. No state is kept between calls.
 */
#include "gameloop/net_messages.h"

#include "files/crc32.h"
#include "gameloop/game_command.h"
#include "platform/endian.h"

#include <cstring>
#include <iterator>

using plat::LoadLE16;
using plat::LoadLE32;
using plat::StoreLE16;
using plat::StoreLE32;

namespace {

// Byte 4 holds the player and bytes 6 and 7 the type; byte 5 and whatever the caller does not fill
// stay zero. The size must cover at least these 8 bytes.
std::vector<uint8_t> Header(uint32_t size, uint8_t player, uint16_t type) {
    std::vector<uint8_t> m(size, 0);
    StoreLE32(m.data(), kMessageKindCommand);
    m[4] = player;
    StoreLE16(m.data() + 6, type);
    return m;
}

// The bytes are a kind-0 message of the type and exactly the size.
bool IsTyped(const uint8_t* bytes, uint32_t size, uint16_t type, uint32_t expected) {
    // An empty result from NetMessageType equals no type, so null bytes fail here too. After a
    // true result the caller may read any offset below expected.
    return size == expected && NetMessageType(bytes, size) == type;
}

// A kind-0 message from the host whose one field, a u16 or u32, follows
// the header.
template <typename T>
std::vector<uint8_t> WriteOneField(uint16_t type, uint32_t size, T value) {
    // T is deduced from the argument and sets the width on the wire: a uint32_t player takes four
    // bytes, a uint16_t flags word two, with the rest of its 12 bytes zero. Changing a caller's
    // parameter type changes the layout.
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    std::vector<uint8_t> m = Header(size, 0, type);
    if constexpr (sizeof(T) == 2)
        StoreLE16(m.data() + kGameMessageHeaderSize, value);
    else
        StoreLE32(m.data() + kGameMessageHeaderSize, value);
    return m;
}

// The caller names T, which must match the width written: both widths travel in 12-byte messages,
// so the size check cannot tell them apart.
template <typename T>
std::optional<T> ReadOneField(const uint8_t* bytes, uint32_t size, uint16_t type, uint32_t expected) {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    if (!IsTyped(bytes, size, type, expected))
        return std::nullopt;
    if constexpr (sizeof(T) == 2)
        return LoadLE16(bytes + kGameMessageHeaderSize);
    else
        return LoadLE32(bytes + kGameMessageHeaderSize);
}

// A message of its own kind whose one field is a u32.
std::vector<uint8_t> WriteKindWord(uint32_t kind, uint32_t size, uint32_t word) {
    std::vector<uint8_t> m(size, 0);
    StoreLE32(m.data(), kind);
    StoreLE32(m.data() + 4, word);
    return m;
}

} // namespace

const char* NetRefusalText(NetRefusal reason) {
    switch (reason) {
    case NetRefusal::None:
        return "no refusal";
    case NetRefusal::Version:
        return "this game's version differs from the host's";
    case NetRefusal::NoSession:
        return "the host has no game open";
    case NetRefusal::Full:
        return "the game has all its players";
    case NetRefusal::Closed:
        return "the game has started and takes no more players";
    case NetRefusal::OutOfSync:
        return "this game's world is out of sync with the host's";
    // Other shares the last text with a value outside the enum, which matches no case.
    case NetRefusal::Other:
        break;
    }
    return "the host gave no reason";
}

std::optional<uint32_t> NetMessageKind(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size < 4)
        return std::nullopt;
    return LoadLE32(bytes);
}

std::optional<uint16_t> NetMessageType(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size < kGameMessageHeaderSize || LoadLE32(bytes) != kMessageKindCommand)
        return std::nullopt;
    return LoadLE16(bytes + 6);
}

std::vector<uint8_t> WriteNetTime(const NetTimeRecord& record) {
    uint8_t bytes[kNetTimeMessageSize];
    WriteNetTimeRecord(record, bytes);
    return std::vector<uint8_t>(std::begin(bytes), std::end(bytes));
}

std::optional<NetTimeRecord> ReadNetTime(const uint8_t* bytes, uint32_t size) {
    NetTimeRecord record;
    if (!ReadNetTimeRecord(bytes, size, record))
        return std::nullopt;
    return record;
}

std::vector<uint8_t> WriteNetPlayerId(uint32_t player) {
    return WriteOneField(kNetTypePlayerId, kNetPlayerIdSize, player);
}

std::optional<uint32_t> ReadNetPlayerId(const uint8_t* bytes, uint32_t size) {
    const std::optional<uint32_t> player =
        ReadOneField<uint32_t>(bytes, size, kNetTypePlayerId, kNetPlayerIdSize);
    // A peer's id is 1 to 3; 0 is the sender WriteOneField puts in the host's messages.
    if (player && (*player == 0 || *player >= kNetMaxPlayers))
        return std::nullopt;
    return player;
}

std::vector<uint8_t> WriteNetPlayerFlags(uint16_t flags) {
    return WriteOneField(kNetTypePlayerFlags, kNetPlayerFlagsSize, flags);
}

std::optional<uint16_t> ReadNetPlayerFlags(const uint8_t* bytes, uint32_t size) {
    return ReadOneField<uint16_t>(bytes, size, kNetTypePlayerFlags, kNetPlayerFlagsSize);
}

std::vector<uint8_t> WriteNetFlagRequest(uint8_t sender, const NetFlagRequest& request) {
    std::vector<uint8_t> m = Header(kNetFlagRequestSize, sender, kNetTypeFlagRequest);
    StoreLE32(m.data() + 8, request.player);
    StoreLE32(m.data() + 12, request.bit);
    m[16] = request.on ? 1 : 0;
    return m;
}

std::optional<NetFlagRequest> ReadNetFlagRequest(const uint8_t* bytes, uint32_t size) {
    if (!IsTyped(bytes, size, kNetTypeFlagRequest, kNetFlagRequestSize))
        return std::nullopt;
    NetFlagRequest r;
    r.player = LoadLE32(bytes + 8);
    r.bit = LoadLE32(bytes + 12);
    // The player must be 0 to 3, the bit 0 to 7 and the switch byte exactly 0 or 1, so a 2 is
    // refused rather than taken as on. Bytes 17 to 19 are not looked at.
    if (r.player >= kNetMaxPlayers || r.bit >= 8 || bytes[16] > 1)
        return std::nullopt;
    r.on = bytes[16] == 1;
    return r;
}

std::vector<uint8_t> WriteNetBlockRequest(uint8_t sender, const NetBlockRequest& request) {
    std::vector<uint8_t> m = Header(kNetBlockRequestSize, sender, kNetTypeBlockRequest);
    StoreLE32(m.data() + 8, request.block);
    StoreLE32(m.data() + 12, request.offset);
    return m;
}

std::optional<NetBlockRequest> ReadNetBlockRequest(const uint8_t* bytes, uint32_t size) {
    if (!IsTyped(bytes, size, kNetTypeBlockRequest, kNetBlockRequestSize))
        return std::nullopt;
    NetBlockRequest r{LoadLE32(bytes + 8), LoadLE32(bytes + 12)};
    // These are only the general limits; an offset beyond the end of the actual block yields an
    // empty piece in WriteNetBlockPiece.
    if (r.block >= kNetBlockCount || r.offset >= kNetMaxBlockSize)
        return std::nullopt;
    return r;
}

std::vector<uint8_t> WriteNetBlockPiece(const std::vector<uint8_t>& block, uint32_t offset) {
    std::vector<uint8_t> m = Header(kNetBlockPieceSize, 0, kNetTypeBlockPiece);
    // The offset is tested first because the unsigned subtraction would wrap beyond the block's
    // end. A block of 2500 bytes gives 1024 bytes at offset 0, 1024 at 1024, 452 at 2048 and none
    // at 2500. The message is 1040 bytes in each case, and the length tells how many data bytes
    // count.
    const uint32_t length =
        offset < block.size() ? uint32_t(std::min<size_t>(block.size() - offset, kNetBlockPieceData)) : 0;
    StoreLE32(m.data() + 8, offset);
    StoreLE32(m.data() + 12, length);
    if (length)
        std::memcpy(m.data() + 16, block.data() + offset, length);
    return m;
}

std::optional<NetBlockPiece> ReadNetBlockPiece(const uint8_t* bytes, uint32_t size) {
    if (!IsTyped(bytes, size, kNetTypeBlockPiece, kNetBlockPieceSize))
        return std::nullopt;
    NetBlockPiece p;
    p.offset = LoadLE32(bytes + 8);
    const uint32_t length = LoadLE32(bytes + 12);
    // The offset is checked before it is subtracted, and the length is compared with the room left
    // instead of adding the two, so nothing wraps. At 100 bytes below the 64 MiB limit a piece may
    // hold 100 bytes, not 101.
    if (length > kNetBlockPieceData || p.offset >= kNetMaxBlockSize || length > kNetMaxBlockSize - p.offset)
        return std::nullopt;
    p.data.assign(bytes + 16, bytes + 16 + length);
    return p;
}

std::vector<uint8_t> WriteNetPlayers(uint32_t mask) {
    return WriteKindWord(kNetKindPlayers, kNetPlayersSize, mask);
}

std::optional<uint32_t> ReadNetPlayers(const uint8_t* bytes, uint32_t size) {
    if (size != kNetPlayersSize || NetMessageKind(bytes, size) != kNetKindPlayers)
        return std::nullopt;
    const uint32_t mask = LoadLE32(bytes + 4);
    // Only bits 0 to 3 may be set: 0x0F passes, while 0x10 leaves 1 after the shift and is
    // refused. An empty mask passes.
    if (mask >> kNetMaxPlayers)
        return std::nullopt;
    return mask;
}

std::vector<uint8_t> WriteNetPing(uint32_t word) {
    return WriteKindWord(kNetKindPing, kNetPingSize, word);
}

namespace {

// A name as the peers show it: bytes of text, none of them a control.
bool IsNameText(const uint8_t* bytes, uint32_t size) {
    // Bytes from 0x80 up pass, so text beyond ASCII is kept. An empty range passes too, so the
    // callers check the length themselves.
    for (uint32_t i = 0; i < size; ++i)
        if (bytes[i] < 0x20 || bytes[i] == 0x7F)
            return false;
    return true;
}

constexpr uint8_t kHostQueryTag[4] = {'M', 'D', 'H', 'Q'};
constexpr uint8_t kHostAnswerTag[4] = {'M', 'D', 'H', 'A'};
// The fixed part is 13 bytes, its last one the name's length at offset 12, so the name starts at
// offset 13.
constexpr uint32_t kHostAnswerFixed = 4 + 4 + 2 + 1 + 1 + 1;

} // namespace

std::vector<uint8_t> WriteNetPlayerName(const std::string& name) {
    const std::string shown = name.substr(0, kNetPlayerNameMax);
    std::vector<uint8_t> m(4 + shown.size(), 0);
    StoreLE32(m.data(), kNetKindPlayerName);
    std::memcpy(m.data() + 4, shown.data(), shown.size());
    return m;
}

std::optional<std::string> ReadNetPlayerName(const uint8_t* bytes, uint32_t size) {
    if (size <= 4 || size > 4 + kNetPlayerNameMax || NetMessageKind(bytes, size) != kNetKindPlayerName ||
        !IsNameText(bytes + 4, size - 4))
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes + 4), size - 4);
}

std::vector<uint8_t> WriteNetHostQuery(uint32_t versionWord) {
    std::vector<uint8_t> m(kNetHostQuerySize, 0);
    std::memcpy(m.data(), kHostQueryTag, 4);
    StoreLE32(m.data() + 4, versionWord);
    return m;
}

std::optional<uint32_t> ReadNetHostQuery(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size != kNetHostQuerySize || std::memcmp(bytes, kHostQueryTag, 4) != 0)
        return std::nullopt;
    return LoadLE32(bytes + 4);
}

std::vector<uint8_t> WriteNetHostAnswer(const NetHostAnswer& answer) {
    std::string name = answer.sessionName.substr(0, kNetSessionNameMax);
    // The reader refuses a name length of 0, so an unnamed session is sent under this name. The
    // cut above also lets the length fit its single byte.
    if (name.empty())
        name = kNetNewSessionName;
    std::vector<uint8_t> m(kHostAnswerFixed + name.size(), 0);
    std::memcpy(m.data(), kHostAnswerTag, 4);
    StoreLE32(m.data() + 4, answer.versionWord);
    StoreLE16(m.data() + 8, answer.port);
    m[10] = answer.players;
    m[11] = answer.maxPlayers;
    m[12] = uint8_t(name.size());
    std::memcpy(m.data() + kHostAnswerFixed, name.data(), name.size());
    return m;
}

std::optional<NetHostAnswer> ReadNetHostAnswer(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size < kHostAnswerFixed + 1 || std::memcmp(bytes, kHostAnswerTag, 4) != 0)
        return std::nullopt;
    const uint32_t nameSize = bytes[12];
    // The stated length must account for the whole datagram: with a length of 5 exactly 18 bytes
    // pass, and 17 or 19 are refused.
    if (nameSize == 0 || nameSize > kNetSessionNameMax || size != kHostAnswerFixed + nameSize ||
        !IsNameText(bytes + kHostAnswerFixed, nameSize))
        return std::nullopt;
    NetHostAnswer a;
    a.versionWord = LoadLE32(bytes + 4);
    a.port = LoadLE16(bytes + 8);
    a.players = bytes[10];
    a.maxPlayers = bytes[11];
    // The counts must satisfy 1 <= players <= maxPlayers <= 4. A full game, 4 of 4, still passes.
    if (a.players == 0 || a.players > kNetMaxPlayers || a.maxPlayers == 0 || a.maxPlayers > kNetMaxPlayers ||
        a.players > a.maxPlayers || a.port == 0)
        return std::nullopt;
    a.sessionName.assign(reinterpret_cast<const char*>(bytes + kHostAnswerFixed), nameSize);
    return a;
}

std::optional<NetCheckWords> ReadNetCheck(const uint8_t* bytes, uint32_t size) {
    if (!IsTyped(bytes, size, kNetTypeCheck, kNetCheckSize))
        return std::nullopt;
    NetCheckWords c;
    // Both values are also among the compared words: offset 12 is words[1] and offset 56 is
    // words[12]. The rest of the 304 bytes, from offset 128 on, is not read.
    c.gameTime = LoadLE32(bytes + kNetCheckTimeOffset);
    c.sequence = LoadLE32(bytes + kNetCheckSequenceOffset);
    for (uint32_t i = 0; i < kNetCheckComparedWords; ++i)
        c.words[i] = LoadLE32(bytes + kGameMessageHeaderSize + 4 * i);
    return c;
}

uint32_t NetVersionWord(const char* version) {
    // Null gives the checksum of no bytes, the same as an empty text.
    if (!version)
        return Crc32({});
    return Crc32({reinterpret_cast<const uint8_t*>(version), std::strlen(version)});
}
