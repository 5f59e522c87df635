#include "gameloop/net_host.h"

#include "gameloop/game_command.h"
#include "gameloop/game_log.h"
#include "gameloop/out_of_sync_check.h"
#include "platform/endian.h"

#include <algorithm>
#include <bit>

namespace {

// Time records go out every 200 ms of real time.
constexpr uint32_t kTimeRecordPeriod = 200;
// While the time stands for a player receiving a block, the players hear
// from the host once every this many pieces sent.
constexpr uint64_t kPiecesPerNotice = 16;
// A player's name until its game sends one.
const char kUnnamed[] = "Unnamed";
// Checks of game times further back than this are given up (a peer that
// never sent its check must not let the table grow).
constexpr size_t kMaxFiledChecks = 16;

} // namespace

NetHostServices::NetHostServices(uint32_t versionWord, SendFn send, DropFn drop)
    : versionWord_(versionWord), send_(std::move(send)), drop_(std::move(drop)) {
    names_.fill(kUnnamed);
}

const std::string& NetHostServices::PlayerName(uint16_t player) const {
    static const std::string none;
    return player < kNetMaxPlayers ? names_[player] : none;
}

void NetHostServices::SetPlayerName(uint16_t player, const std::string& name) {
    if (player < kNetMaxPlayers && !name.empty())
        names_[player] = name.substr(0, kNetPlayerNameMax);
}

std::optional<NetHostAnswer> NetHostServices::AnswerQuery(uint32_t versionWord, uint16_t port) const {
    const uint32_t players = PlayerCount();
    if (versionWord != versionWord_ || !sessionOpen_ || !open_ || players > maxPlayers_)
        return std::nullopt;
    NetHostAnswer answer;
    answer.versionWord = versionWord_;
    answer.port = port;
    answer.players = uint8_t(players);
    answer.maxPlayers = uint8_t(maxPlayers_);
    answer.sessionName = sessionName_;
    return answer;
}

NetHostServices::Admission NetHostServices::Admit(uint32_t versionWord) {
    if (versionWord != versionWord_)
        return {NetRefusal::Version, 0};
    if (!sessionOpen_)
        return {NetRefusal::NoSession, 0};
    const uint32_t used = playerMask_ | admittedMask_;
    if (uint32_t(std::popcount(used)) >= maxPlayers_)
        return {NetRefusal::Full, 0};
    if (!open_)
        return {NetRefusal::Closed, 0};
    for (uint16_t p = 1; p < kNetMaxPlayers; ++p)
        if (!(used & (1u << p)) && (slotMask_ & (1u << p))) {
            admittedMask_ |= 1u << p;
            return {NetRefusal::None, p};
        }
    return {NetRefusal::Full, 0};
}

void NetHostServices::SetPlayerSlots(uint32_t mask) {
    slotMask_ = (mask | 1u) & ((1u << kNetMaxPlayers) - 1);
    for (uint16_t p = 1; p < kNetMaxPlayers; ++p)
        if (((playerMask_ | admittedMask_) & (1u << p)) && !(slotMask_ & (1u << p))) {
            GameLog("network: player %u has no company of its own, refused", unsigned(p));
            Refuse(p, NetRefusal::Full);
        }
}

void NetHostServices::Joined(uint16_t player) {
    if (player == 0 || player >= kNetMaxPlayers || !(admittedMask_ & (1u << player)))
        return;
    admittedMask_ &= ~(1u << player);
    waitingMask_ &= ~(1u << player);
    playerMask_ |= 1u << player;
    // A player let into the running game starts where every other stands.
    reached_[player] = sync_ && timeStarted_ ? int64_t(last_.allowedTime) : -1;
    SendTo(player, WriteNetPlayerId(player));
    SendTo(player, WriteNetPlayerFlags(Flags()));
    SendAll(WriteNetPlayers(playerMask_));
}

std::optional<uint16_t> NetHostServices::WaitingPlayer() const {
    for (uint16_t p = 1; p < kNetMaxPlayers; ++p)
        if (waitingMask_ & (1u << p))
            return p;
    return std::nullopt;
}

void NetHostServices::SetWaiting(uint16_t player) {
    if (player > 0 && player < kNetMaxPlayers && (admittedMask_ & (1u << player)))
        waitingMask_ |= 1u << player;
}

bool NetHostServices::AtBarrier() const {
    if (!sync_ || !timeStarted_ || peerStep_ == 0)
        return false;
    for (uint16_t p = 0; p < kNetMaxPlayers; ++p)
        if ((playerMask_ & (1u << p)) && reached_[p] < int64_t(last_.allowedTime))
            return false;
    return true;
}

bool NetHostServices::DropSilentPlayers(const char* why) {
    bool dropped = false;
    if (sync_ && timeStarted_ && peerStep_ != 0) {
        for (uint16_t p = 1; p < kNetMaxPlayers; ++p) {
            if ((playerMask_ & (1u << p)) && !(heardMask_ & (1u << p)) &&
                reached_[p] < int64_t(last_.allowedTime)) {
                Drop(p, why);
                dropped = true;
            }
        }
    }
    heardMask_ = 0;
    return dropped;
}

void NetHostServices::Left(uint16_t player) {
    if (player == 0 || player >= kNetMaxPlayers)
        return;
    admittedMask_ &= ~(1u << player);
    waitingMask_ &= ~(1u << player);
    delivered_[player] = 0;
    expecting_[player] = 0;
    if (!(playerMask_ & (1u << player)))
        return;
    playerMask_ &= ~(1u << player);
    flagBytes_[player] = 0;
    names_[player] = kUnnamed;
    // Its checks no longer count; a check now complete is judged.
    for (auto& [time, filed] : checks_)
        filed[player].reset();
    JudgeCompleteChecks();
    SendAll(WriteNetPlayers(playerMask_));
}

uint16_t NetHostServices::PlayerCount() const {
    return uint16_t(std::popcount(playerMask_));
}

uint16_t NetHostServices::Flags() const {
    return uint16_t(flagBytes_[0] | flagBytes_[1] << 8);
}

void NetHostServices::SendTo(uint16_t player, const std::vector<uint8_t>& message) {
    bytesSent_ += message.size();
    send_(player, message);
}

void NetHostServices::SendAll(const std::vector<uint8_t>& message) {
    for (uint16_t p = 0; p < kNetMaxPlayers; ++p)
        if (playerMask_ & (1u << p))
            SendTo(p, message);
}

void NetHostServices::Refuse(uint16_t player, NetRefusal reason) {
    if (player == 0 || player >= kNetMaxPlayers)
        return;
    Left(player);
    drop_(player, uint32_t(reason));
}

void NetHostServices::Drop(uint16_t player, const char* why) {
    GameLog("network: player %u dropped: %s", unsigned(player), why);
    if (player == 0)
        return;
    Left(player);
    drop_(player, uint32_t(NetRefusal::Other));
}

void NetHostServices::Receive(uint16_t player, const uint8_t* bytes, uint32_t size) {
    if (player >= kNetMaxPlayers || !(playerMask_ & (1u << player)))
        return;
    heardMask_ |= 1u << player;
    if (size > kMaxGameMessageSize)
        return Drop(player, "a message larger than any game message");
    const std::optional<uint32_t> kind = NetMessageKind(bytes, size);
    if (!kind) {
        GameLog("network: a message of %u bytes from player %u without its kind, dropped", size,
                unsigned(player));
        return;
    }
    switch (*kind) {
    case kMessageKindCommand: {
        const std::optional<uint16_t> type = NetMessageType(bytes, size);
        if (!type) {
            GameLog("network: a game message of %u bytes from player %u without its header, dropped", size,
                    unsigned(player));
            return;
        }
        if (*type == kNetTypePlayerId || *type == kNetTypePlayerFlags || *type == kNetTypeBlockPiece)
            return Drop(player, "a message only the host sends");
        // A client speaks for its own company only; the host also for the
        // computer companies, which run on the host alone.
        if (player != 0 && bytes[4] != player) {
            GameLog("network: a message of type %u from player %u in the name of player %u, dropped",
                    unsigned(*type), unsigned(player), unsigned(bytes[4]));
            return;
        }
        switch (*type) {
        case kNetTypeCheck:
            if (auto check = ReadNetCheck(bytes, size))
                return Referee(player, *check);
            break;
        case kNetTypeFlagRequest:
            if (auto request = ReadNetFlagRequest(bytes, size); request && request->player == player)
                return SetFlag(*request);
            break;
        case kNetTypeBlockRequest:
            if (auto request = ReadNetBlockRequest(bytes, size)) {
                const std::vector<uint8_t>* block = Block(request->block);
                if (block && request->offset <= block->size()) {
                    expecting_[player] |= 1u << request->block;
                    // A piece short of a whole one is the block's last.
                    if (block->size() - request->offset < kNetBlockPieceData)
                        delivered_[player] |= 1u << request->block;
                    // The time stands meanwhile, maybe for longer than the
                    // others wait for a silent host: now and then they are
                    // sent the list of players again, which changes nothing.
                    if (sync_ && timeStarted_ && piecesServed_ % kPiecesPerNotice == 0)
                        SendAll(WriteNetPlayers(playerMask_));
                    ++piecesServed_;
                    return SendTo(player, WriteNetBlockPiece(*block, request->offset));
                }
                // A peer that does not know the block's size asks ahead
                // past its end: nothing to send, nothing wrong.
                if (block)
                    return;
            }
            break;
        default:
            return SendAll(std::vector<uint8_t>(bytes, bytes + size));
        }
        GameLog("network: a message of type %u and %u bytes from player %u does not hold, dropped",
                unsigned(*type), size, unsigned(player));
        return;
    }
    case kNetKindStateBlock:
        if (size < 8 || plat::LoadLE32(bytes + 4) != size - 8) {
            GameLog("network: a state block of %u bytes from player %u, dropped", size, unsigned(player));
            return;
        }
        return SendAll(std::vector<uint8_t>(bytes, bytes + size));
    case kNetKindPing:
        if (size != kNetPingSize) {
            GameLog("network: a ping of %u bytes from player %u, dropped", size, unsigned(player));
            return;
        }
        reached_[player] = plat::LoadLE32(bytes + 4);
        return;
    case kNetKindPlayerName:
        if (auto name = ReadNetPlayerName(bytes, size)) {
            if (player != 0 && *name != names_[player])
                GameLog("network: player %u is %s", unsigned(player), name->c_str());
            names_[player] = *name;
        } else {
            GameLog("network: a player name of %u bytes from player %u, dropped", size, unsigned(player));
        }
        return;
    case kNetKindTime:
        return Drop(player, "a time record, which only the host sends");
    default:
        return Drop(player, "a message of an unknown kind");
    }
}

namespace {

// Two checks of the same game time show the same world. The sequence number
// counts the checks a process has made, which a peer that joined later or
// shares its process does not share: it is not compared.
bool SameWorld(const NetCheckWords& a, const NetCheckWords& b) {
    for (uint32_t w = 0; w < kNetCheckComparedWords; ++w)
        if (w != (kNetCheckSequenceOffset - 8) / 4 && a.words[w] != b.words[w])
            return false;
    return true;
}

} // namespace

void NetHostServices::Referee(uint16_t player, const NetCheckWords& check) {
    // A game makes its checks at whole periods of the time it was allowed to
    // reach; any other would hold a place in the table that no other
    // player's check ever comes to.
    if (check.gameTime % OutOfSyncCheck::kPeriodMs != 0 || check.gameTime > last_.allowedTime) {
        GameLog("network: a check of time %u from player %u, a time no game makes one at, dropped",
                check.gameTime, unsigned(player));
        return;
    }
    FiledChecks& filed = checks_[check.gameTime];
    if (filed[player]) {
        GameLog("network: a second check of time %u from player %u, dropped", check.gameTime,
                unsigned(player));
        return;
    }
    filed[player] = check;
    // The host's own world is the one the game goes on with: a peer whose
    // check differs from it is the one out of sync, told so and dropped,
    // and the peers that agree play on. No other player's check is waited
    // for, nor can a peer's false check stop the others' game.
    if (filed[0]) {
        const NetCheckWords reference = *filed[0];
        std::vector<uint16_t> differing;
        for (uint16_t p = 1; p < kNetMaxPlayers; ++p)
            if ((playerMask_ & (1u << p)) && filed[p] && !SameWorld(*filed[p], reference))
                differing.push_back(p);
        // Dropping judges the checks again, which may let `filed` go.
        for (uint16_t p : differing) {
            GameLog("network: player %u dropped: its world differs from the host's at game time %u",
                    unsigned(p), check.gameTime);
            Left(p);
            drop_(p, uint32_t(NetRefusal::OutOfSync));
        }
    }
    JudgeCompleteChecks();
    while (checks_.size() > kMaxFiledChecks)
        checks_.erase(checks_.begin());
}

void NetHostServices::JudgeCompleteChecks() {
    for (auto it = checks_.begin(); it != checks_.end();) {
        const FiledChecks& filed = it->second;
        const NetCheckWords* first = nullptr;
        uint32_t count = 0;
        bool equal = true;
        for (uint16_t p = 0; p < kNetMaxPlayers; ++p) {
            if (!(playerMask_ & (1u << p)) || !filed[p])
                continue;
            ++count;
            if (!first)
                first = &*filed[p];
            else if (!SameWorld(*filed[p], *first))
                equal = false;
        }
        if (count == 0) {
            it = checks_.erase(it);
            continue;
        }
        if (count < PlayerCount()) {
            ++it;
            continue;
        }
        inSync_ = equal;
        it = checks_.erase(it);
    }
}

void NetHostServices::SetFlag(const NetFlagRequest& request) {
    if (request.on)
        flagBytes_[request.player] |= uint8_t(1u << request.bit);
    else
        flagBytes_[request.player] &= uint8_t(~(1u << request.bit));
    SendAll(WriteNetPlayerFlags(Flags()));
    if (flagHook_)
        flagHook_(request.player, request.bit, request.on);
}

bool NetHostServices::StoreBlock(uint32_t id, std::vector<uint8_t> block) {
    if (id >= kNetBlockCount || block.size() > kNetMaxBlockSize) {
        GameLog("network: block %u of %zu bytes not stored: the largest block is %u bytes", id, block.size(),
                kNetMaxBlockSize);
        return false;
    }
    blocks_[id] = std::move(block);
    hasBlock_[id] = true;
    for (uint32_t& delivered : delivered_)
        delivered &= ~(1u << id);
    for (uint32_t& expecting : expecting_)
        expecting &= ~(1u << id);
    return true;
}

void NetHostServices::ExpectBlock(uint16_t player, uint32_t id) {
    if (player < kNetMaxPlayers && id < kNetBlockCount)
        expecting_[player] |= 1u << id;
}

bool NetHostServices::BlockBeingReceived(uint32_t id) const {
    if (id >= kNetBlockCount)
        return false;
    for (uint16_t p = 0; p < kNetMaxPlayers; ++p)
        if ((expecting_[p] >> id & 1u) && !(delivered_[p] >> id & 1u))
            return true;
    return false;
}

bool NetHostServices::BlockDelivered(uint16_t player, uint32_t id) const {
    return player < kNetMaxPlayers && id < kNetBlockCount && (delivered_[player] >> id & 1u) != 0;
}

const std::vector<uint8_t>* NetHostServices::Block(uint32_t id) const {
    return id < kNetBlockCount && hasBlock_[id] ? &blocks_[id] : nullptr;
}

bool NetHostServices::SetSynchronisation(bool on) {
    if (on == sync_) {
        GameLog("network: couldn't set synchronization %s", on ? "on" : "off");
        return false;
    }
    sync_ = on;
    timeStarted_ = false;
    return true;
}

void NetHostServices::SetSpeed(float speed) {
    if (!timeStarted_ || peerStep_ != 0) {
        speed_ = speed;
        return;
    }
    newSpeed_ = speed;
}

void NetHostServices::SendRecord() {
    heardMask_ = 0;
    last_.speed = speed_;
    last_.inSync = inSync_ ? 1 : 0;
    SendAll(WriteNetTime(last_));
}

void NetHostServices::Pump(uint32_t nowMs) {
    if (!sync_)
        return;
    if (!timeStarted_) {
        timeStarted_ = true;
        gameTime_ = startGameTime_;
        realReference_ = nowMs;
        nextMark_ = nowMs;
        reached_.fill(-1);
        last_.gameTime = startGameTime_;
        last_.allowedTime = startGameTime_;
        if (peerStep_ != 0) {
            SendRecord();
            return;
        }
    }
    if (peerStep_ != 0) {
        // A player waiting for the running game holds the time.
        if (!AtBarrier() || waitingMask_ != 0)
            return;
        last_.gameTime = last_.allowedTime;
        last_.allowedTime += peerStep_;
        SendRecord();
        return;
    }
    if (newSpeed_) {
        gameTime_ += double(nowMs - realReference_) * double(speed_);
        realReference_ = nowMs;
        speed_ = *newSpeed_;
        newSpeed_.reset();
        if (speed_ == 0.0f)
            gameTime_ = std::max(gameTime_, double(last_.allowedTime));
        nextMark_ = nowMs;
    }
    if (int32_t(nowMs - nextMark_) < 0)
        return;
    gameTime_ += double(nowMs - realReference_) * double(speed_);
    realReference_ = nowMs;
    nextMark_ = nowMs + kTimeRecordPeriod;
    last_.gameTime = uint32_t(std::min(gameTime_, 4.0e9));
    // The allowed time never moves back: a peer may already stand where the
    // last record allowed it.
    last_.allowedTime =
        std::max(last_.allowedTime,
                 uint32_t(std::min(double(last_.gameTime) + double(speed_) * kTimeRecordPeriod, 4.0e9)));
    SendRecord();
}
