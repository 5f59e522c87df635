/*
 * Runs one peer's side of a network game above a transport that derived classes supply. Outgoing
 * messages pass the checks in Send and go to SendToHost; incoming ones enter through TakeFromHost,
 * which keeps the carrier's own data in members and queues commands and time records. Notices
 * about players and the session join the same queue, so the game receives them in order with the
 * messages. A block download pumps the same traffic itself and consumes the pieces set aside for
 * it. On the host, the services object also supplies the player mask and takes the name and speed
 * directly.
 */
#include "gameloop/net_carrier.h"

#include "gameloop/game_command.h"
#include "gameloop/game_log.h"
#include "platform/endian.h"

#include <algorithm>
#include <bit>
#include <cstring>

NetCarrier::NetCarrier() = default;
NetCarrier::~NetCarrier() = default;

void NetCarrier::MakeHost(uint32_t versionWord, NetHostServices::SendFn send, NetHostServices::DropFn drop) {
    host_ = std::make_unique<NetHostServices>(versionWord, std::move(send), std::move(drop));
    // The host has its id from the start, so a player id message arriving later is ignored.
    localPlayer_ = 0;
    haveId_ = true;
}

uint16_t NetCarrier::ConnectedPlayers() const {
    // Each set bit is one player: a mask of 0b101 counts 2. The host asks its services, a client
    // uses the last list it was sent.
    return uint16_t(std::popcount(host_ ? host_->PlayerMask() : playerMask_));
}

void NetCarrier::SetPlayerName(const std::string& name) {
    // Control characters become '?' one for one, so the length stays the same. The unsigned cast
    // keeps bytes of 0x80 and above out of the control range.
    std::string shown;
    for (char c : name.substr(0, kNetPlayerNameMax))
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    // A name cut short ends with a whole character, not part of one.
    if (name.size() > kNetPlayerNameMax) {
        // Steps back over UTF-8 continuation bytes to the lead byte and drops the character if it
        // needs more bytes than are left. With a limit of 32, 31 letters and a two-byte character
        // leave only its lead byte at the end; 31 + 2 exceeds 32, so the name shrinks to 31 bytes.
        size_t lead = shown.size();
        while (lead > 0 && (static_cast<unsigned char>(shown[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0) {
            const unsigned char first = static_cast<unsigned char>(shown[lead - 1]);
            const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (lead - 1 + length > shown.size())
                shown.resize(lead - 1);
        }
    }
    // An empty name changes nothing; the previous one stays.
    if (shown.empty())
        return;
    // Kept even when it cannot be sent yet: a client without an id sends it from TakeFromHost once
    // the id arrives.
    playerName_ = shown;
    if (host_)
        host_->SetPlayerName(0, playerName_);
    else if (haveId_)
        SendPlayerName();
}

void NetCarrier::SendPlayerName() {
    const std::vector<uint8_t> m = WriteNetPlayerName(playerName_);
    Send(m.data(), uint32_t(m.size()));
}

bool NetCarrier::Send(const uint8_t* bytes, uint32_t size) {
    if (size > kMaxGameMessageSize) {
        GameLog("network: a message of %u bytes not sent: the largest is %u", size, kMaxGameMessageSize);
        return false;
    }
    if (!connected_ || !bytes || size < 4)
        return false;
    // The computer companies run on every peer, but only the host speaks
    // for them: a client's copies of their commands would only be dropped
    // (and logged) there. Its own company's messages carry its id.
    if (!IsHost() && haveId_ && size >= kGameMessageHeaderSize &&
        NetMessageKind(bytes, size) == kMessageKindCommand && bytes[4] != localPlayer_)
        return true;
    // Commands held back above report success to the caller but are not counted as sent.
    bytesSent_ += size;
    return SendToHost(bytes, size);
}

// A notice is a little-endian u32, followed by the player as a second u32 except for SessionLost.
// Player 3 joining takes 8 bytes, the last four being 3, 0, 0, 0.
void NetCarrier::QueueNotice(NetNotice notice, uint32_t player) {
    Queued q;
    q.system = true;
    q.bytes.resize(notice == NetNotice::SessionLost ? 4 : 8);
    plat::StoreLE32(q.bytes.data(), uint32_t(notice));
    if (notice != NetNotice::SessionLost)
        plat::StoreLE32(q.bytes.data() + 4, player);
    queue_.push_back(std::move(q));
}

void NetCarrier::LoseSession(uint32_t reason) {
    // Only the first loss counts, so the game gets one notice and the first reason stays. Messages
    // queued earlier are still delivered before it.
    if (!connected_)
        return;
    connected_ = false;
    endReason_ = reason;
    QueueNotice(NetNotice::SessionLost, 0);
}

void NetCarrier::TakeFromHost(const uint8_t* bytes, uint32_t size) {
    bytesReceived_ += size;
    const std::optional<uint32_t> kind = NetMessageKind(bytes, size);
    if (!kind || size > kMaxGameMessageSize) {
        GameLog("network: a message of %u bytes from the host that holds no kind, dropped", size);
        return;
    }
    Queued q;
    switch (*kind) {
    case kMessageKindCommand: {
        const std::optional<uint16_t> type = NetMessageType(bytes, size);
        if (!type) {
            GameLog("network: a game message of %u bytes from the host without its header, dropped", size);
            return;
        }
        switch (*type) {
        case kNetTypePlayerId:
            // Only the first valid id is taken; a second one cannot change the player in mid-game.
            if (auto id = ReadNetPlayerId(bytes, size); id && !haveId_) {
                localPlayer_ = uint16_t(*id);
                haveId_ = true;
                SendPlayerName();
            } else if (!IsHost()) {
                GameLog("network: a player id message that does not hold, dropped");
            }
            return;
        case kNetTypePlayerFlags:
            if (auto flags = ReadNetPlayerFlags(bytes, size))
                flags_ = *flags;
            else
                GameLog("network: a player-flags message of %u bytes, dropped", size);
            return;
        case kNetTypeBlockPiece:
            if (auto piece = ReadNetBlockPiece(bytes, size))
                pieces_.push_back(std::move(*piece));
            else
                GameLog("network: a block piece that does not hold, dropped");
            return;
        default:
            // Byte 4 of a command is the company it speaks for, the same byte Send compares with
            // the local id.
            q.sender = bytes[4];
            break;
        }
        break;
    }
    case kNetKindTime:
        // Read here only to validate it; the record is queued unchanged for the game.
        if (!ReadNetTime(bytes, size)) {
            GameLog("network: a time record of %u bytes that does not hold, dropped", size);
            return;
        }
        break;
    case kNetKindPlayers:
        if (auto mask = ReadNetPlayers(bytes, size)) {
            const uint32_t before = playerMask_;
            // The own bit is added so that a list without it does not report this player as gone.
            // Player 1 starting from mask 1 and receiving 0b11 queues one join, for player 1,
            // since bit 0 was already set.
            playerMask_ = *mask | (1u << localPlayer_);
            for (uint32_t p = 0; p < kNetMaxPlayers; ++p) {
                const uint32_t bit = 1u << p;
                if ((playerMask_ & bit) && !(before & bit))
                    QueueNotice(NetNotice::PlayerJoined, p);
                else if (!(playerMask_ & bit) && (before & bit))
                    QueueNotice(NetNotice::PlayerLeft, p);
            }
        } else {
            GameLog("network: a player list that does not hold, dropped");
        }
        return;
    case kNetKindStateBlock:
        // The second word gives the size without the 8-byte header, so a message of 108 bytes must
        // say 100.
        if (size < 8 || plat::LoadLE32(bytes + 4) != size - 8) {
            GameLog("network: a state block of %u bytes, dropped", size);
            return;
        }
        // The state block is the carrier's: the latest one replaces the last.
        stateBlock_.assign(bytes, bytes + size);
        return;
    default:
        GameLog("network: a message of kind %u from the host, dropped", *kind);
        return;
    }
    // Only commands of other types and valid time records get this far; the other cases have
    // returned.
    q.bytes.assign(bytes, bytes + size);
    queue_.push_back(std::move(q));
}

bool NetCarrier::HoldsTimeRecord() const {
    // Notices are skipped because their first word is a notice number, which could equal a message
    // kind.
    for (const Queued& q : queue_)
        if (!q.system && NetMessageKind(q.bytes.data(), uint32_t(q.bytes.size())) == kNetKindTime)
            return true;
    return false;
}

NetReceive NetCarrier::ReceiveNetMessage(uint8_t* buffer, uint32_t& size, uint32_t& sender) {
    // On entry size is the buffer's capacity, on return the bytes delivered. It is 0 after Empty
    // and TooSmall, so the caller must set it again before each call.
    const uint32_t capacity = size;
    size = 0;
    sender = 0;
    Pump();
    if (queue_.empty())
        return NetReceive::Empty;
    Queued& front = queue_.front();
    // The message stays at the front, so a call with a larger buffer still gets it.
    if (front.bytes.size() > capacity || !buffer) {
        GameLog("network: can't receive a message, buffer is too small");
        return NetReceive::TooSmall;
    }
    std::memcpy(buffer, front.bytes.data(), front.bytes.size());
    size = uint32_t(front.bytes.size());
    sender = front.sender;
    // Taken before the pop, which destroys what front refers to.
    const NetReceive result = front.system ? NetReceive::System : NetReceive::Data;
    queue_.pop_front();
    return result;
}

// Keeps a window of requests open from position, the bytes taken so far, to asked, the next offset
// to request. The caller's block is written only on success, so a failed or stopped download
// leaves it alone.
bool NetCarrier::DownloadBlock(uint32_t id, uint32_t size, std::vector<uint8_t>& block,
                               const std::function<bool(uint32_t)>& progress) {
    if (id >= kNetBlockCount || size > kNetMaxBlockSize)
        return false;
    // Without a size the block ends with its first short piece.
    const bool sized = size != 0;
    const uint32_t end = sized ? size : kNetMaxBlockSize;
    std::vector<uint8_t> data;
    uint32_t position = 0;
    // Pieces are asked for ahead of the one awaited, so that the link is
    // never idle for a round trip; the host answers them in order. Without
    // a size, the requests past the block's end go unanswered.
    uint32_t asked = 0;
    // A host that does not answer within this long has gone.
    constexpr uint32_t kPieceWaitMs = 10000;
    uint32_t waited = 0;
    // Pieces left over from an earlier download would otherwise be taken for this block.
    pieces_.clear();
    for (;;) {
        // The first round asks for up to 64 pieces; after that, each whole piece taken makes room
        // for one more request.
        while (asked < end && asked - position < kPiecesInFlight * kNetBlockPieceData) {
            const std::vector<uint8_t> request = WriteNetBlockRequest(uint8_t(localPlayer_), {id, asked});
            if (!Send(request.data(), uint32_t(request.size())))
                return false;
            asked += kNetBlockPieceData;
        }
        Pump();
        if (!connected_)
            return false;
        bool took = false;
        while (!pieces_.empty()) {
            const NetBlockPiece piece = std::move(pieces_.front());
            pieces_.pop_front();
            // A piece already taken (the answer to an earlier request of the
            // same piece) is passed over.
            if (piece.offset < position)
                continue;
            // The piece must be the next one asked for and fit the block; of
            // a sized block every piece is whole but the last.
            const uint32_t room = end - position;
            // A sized block of two and a half pieces must arrive as whole, whole, half. Without a
            // size, any piece that fits the remaining room will do.
            const bool fits =
                sized ? piece.data.size() == std::min(room, kNetBlockPieceData) : piece.data.size() <= room;
            if (piece.offset != position || !fits) {
                GameLog("network: a block piece at %u of %zu bytes does not fit the block at %u",
                        piece.offset, piece.data.size(), position);
                return false;
            }
            data.insert(data.end(), piece.data.begin(), piece.data.end());
            position += uint32_t(piece.data.size());
            // The final progress answer is ignored, since the block is already complete.
            if (position == end || (!sized && piece.data.size() < kNetBlockPieceData)) {
                if (progress)
                    progress(100);
                block = std::move(data);
                return true;
            }
            // Pieces that come at once still let the waiting player be
            // shown the progress and stop.
            if (progress && !progress(sized ? uint32_t(uint64_t(position) * 100 / size) : 0))
                return false;
            took = true;
        }
        // Any piece taken restarts the wait; one passed over as a repeat does not.
        if (took) {
            waited = 0;
            continue;
        }
        // The product is formed in 64 bits because position * 100 would wrap in 32 bits from about
        // 43 million bytes on.
        const uint32_t percent = sized ? uint32_t(uint64_t(position) * 100 / size) : 0;
        if ((progress && !progress(percent)) || waited >= kPieceWaitMs)
            return false;
        Wait(1);
        ++waited;
    }
}

bool NetCarrier::RequestPlayerFlag(uint32_t bit, bool on) {
    if (bit >= 8)
        return false;
    const std::vector<uint8_t> m = WriteNetFlagRequest(uint8_t(localPlayer_), {localPlayer_, bit, on});
    return Send(m.data(), uint32_t(m.size()));
}

bool NetCarrier::PlayerFlag(uint32_t player, uint32_t bit) const {
    if (player > 1 || bit >= 8)
        return false;
    // Each player has one byte of the word: bit 3 of player 1 is bit 8 + 3 = 11.
    return (flags_ >> (8 * player + bit)) & 1u;
}

bool NetCarrier::SetHostSpeed(float speed) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!host_ || !(speed >= 0.0f && speed <= kLargestNetSpeedFactor))
        return false;
    // Both are set so that the services and the host's own game run at the same speed.
    host_->SetSpeed(speed);
    SetSpeedFactor(speed);
    return true;
}
