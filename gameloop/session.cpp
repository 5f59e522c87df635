/*
 * Carries game commands from the code that posts them to the code that runs them, either through a
 * local queue or through a network carrier. A command is encoded into a message, sent, received
 * again and turned back into a command, so a local game takes the same path as a network game. In
 * a network game, time records from the carrier move the permitted time on, and messages wait in a
 * turn queue until the tick counter reaches their turn. While a world is being made, messages go
 * into a separate queue that is emptied before the carrier is read.
 */
#include "gameloop/session.h"

#include "data/text_tables.h"
#include "files/chunk_stream.h"
#include "files/chunk_transfer.h"
#include "gameloop/game_log.h"
#include "gameloop/net_game_clock.h"
#include "gameloop/net_messages.h"
#include "platform/clock.h"
#include "platform/endian.h"

#include <algorithm>
#include <cstring>

namespace {

// A queued message copied into the receiver's buffer; TooLarge, nothing
// copied, when it does not fit (the caller leaves it queued).
ReceiveCode CopyMessage(const std::vector<uint8_t>& message, uint8_t* buffer, uint32_t capacity,
                        uint32_t& size) {
    // The size stays as it was on this path; both ReceiveMessage methods have already set it to 0.
    if (message.size() > capacity)
        return ReceiveCode::TooLarge;
    size = uint32_t(message.size());
    // An empty vector's data may be null, which memcpy must not be given even for zero bytes.
    if (size > 0)
        std::memcpy(buffer, message.data(), size);
    return ReceiveCode::Message;
}

// The queue's front message, whose bytes bytesOf gives, copied as
// CopyMessage copies it and taken off the queue once copied.
template <typename Queue, typename Bytes>
ReceiveCode TakeFront(Queue& queue, Bytes&& bytesOf, uint8_t* buffer, uint32_t capacity, uint32_t& size) {
    // The queue must not be empty here; the callers test that first. A message that is too large
    // stays at the front, so the same refusal comes back until DiscardFront is called.
    const ReceiveCode code = CopyMessage(bytesOf(queue.front()), buffer, capacity, size);
    if (code == ReceiveCode::Message)
        queue.pop_front();
    return code;
}

// Returns a reference, so TakeFront copies the bytes once, into the receiver's buffer, and makes
// no temporary vector.
const std::vector<uint8_t>& AsIs(const std::vector<uint8_t>& bytes) {
    return bytes;
}

// The front end's texts for a lost session and a player who left.
constexpr int32_t kSessionLostText = 72;
constexpr int32_t kPlayerLeftText = 73;

} // namespace

NetSession::NetSession() : messageBuffer_(kMaxGameMessageSize) {}

// Takes ownership of the carrier. The player list is read in the body because it asks the carrier,
// which must be in place by then.
NetSession::NetSession(std::unique_ptr<GameCommunication> carrier)
    : messageBuffer_(kMaxGameMessageSize), carrier_(std::move(carrier)), receiveBuffer_(kMaxGameMessageSize) {
    RefreshPlayerList();
}

NetSession::~NetSession() = default;

// With a carrier the connection state lives there and connected_ is ignored; SetConnected makes
// the same choice, so the two stay in step.
bool NetSession::IsConnected() const {
    return carrier_ ? carrier_->IsConnected() : connected_;
}

void NetSession::SetConnected(bool connected) {
    if (carrier_)
        carrier_->SetConnected(connected);
    else
        connected_ = connected;
}

bool NetSession::IsHost() const {
    return carrier_ && carrier_->IsHost();
}

bool NetSession::Send(const uint8_t* bytes, uint32_t size) {
    return carrier_ && carrier_->Send(bytes, size);
}

NetReceive NetSession::ReceiveNetMessage(uint8_t* buffer, uint32_t& size, uint32_t& sender) {
    if (!carrier_)
        return GameCommunication::ReceiveNetMessage(buffer, size, sender);
    return carrier_->ReceiveNetMessage(buffer, size, sender);
}

uint32_t NetSession::QueuedNetMessages() const {
    return carrier_ ? carrier_->QueuedNetMessages() : 0;
}

uint16_t NetSession::LocalPlayerId() const {
    return carrier_ ? carrier_->LocalPlayerId() : 0;
}

uint16_t NetSession::ConnectedPlayers() const {
    return carrier_ ? carrier_->ConnectedPlayers() : 1;
}

bool NetSession::SendStateBlock(const uint8_t* bytes, uint32_t size) {
    return carrier_ && carrier_->SendStateBlock(bytes, size);
}

// True means queued while a world is being made, and otherwise that the carrier accepted the
// message. The size limit comes first, so it holds for both ways.
bool NetSession::SendBytes(const uint8_t* message, uint32_t size) {
    if (size > kMaxGameMessageSize) {
        GameLog("game message not sent: %u bytes is more than %u", size, kMaxGameMessageSize);
        return false;
    }
    if (makingWorld_) {
        worldQueue_.emplace_back(message, message + size);
        return true;
    }
    return Send(message, size);
}

// Sends the whole record, not just a changed word. Word i is stored little-endian at byte 4 * i,
// so word 1 starts at byte 4 whatever the machine's byte order.
bool NetSession::SendStateRecord() {
    uint8_t bytes[kStateRecordSize];
    for (uint32_t i = 0; i < kStateWordCount; ++i)
        plat::StoreLE32(bytes + 4 * i, stateRecord_[i]);
    return SendStateBlock(bytes, kStateRecordSize);
}

// The word is changed before sending and stays changed when the send fails; false can therefore
// mean a bad index or a failed send.
bool NetSession::SetStateWord(uint32_t index, uint32_t value) {
    if (index >= kStateWordCount)
        return false;
    stateRecord_[index] = value;
    return SendStateRecord();
}

bool NetSession::StartSession() {
    return SetStateWord(0, 1);
}

bool NetSession::StopSession() {
    return SetStateWord(0, 0);
}

void NetSession::RefreshPlayerList() {
    playerCount_ = ConnectedPlayers();
    localPlayerNumber_ = LocalPlayerId();
}

void NetSession::TellPlayer(const std::string& text) const {
    GameLog("%s", text.c_str());
    if (messageSink_)
        messageSink_(text);
}

void NetSession::ApplySyncRecord(const NetTimeRecord& record, uint32_t realTime) {
    hostTime_ = record.gameTime;
    netTime_ = record.allowedTime;
    // The turn time never goes back: after 600, a record that allows 500 leaves it at 600.
    turnTime_ = std::max(turnTime_, netTime_);
    GameCommunication& carrier = Carrier();
    // Read before the new state is set, so the player is told once, when sync is lost, and not
    // again for each later record that says the same.
    const bool wasInSync = carrier.InSync();
    carrier.SetInSync(record.inSync != 0);
    if (wasInSync && !carrier.InSync())
        TellPlayer("Out of Sync.");
    if (!IsHost())
        carrier.SetSpeedFactor(record.speed);
    // Comes last, so the clock adjusts its pace after the new times and speed are in place.
    if (NetGameClock* clock = PaceClock())
        clock->AdjustPace(realTime);
}

// World messages come first, then the carrier is drained, and last the front of the turn queue is
// handed out if due. Notices and messages of kind 1 return at once, ahead of queued turns; what
// the carrier still holds waits for the next call.
ReceiveCode NetSession::ReceiveMessage(uint8_t* buffer, uint32_t capacity, uint32_t& size) {
    size = 0;
    if (!worldQueue_.empty()) {
        return TakeFront(worldQueue_, AsIs, buffer, capacity, size);
    }
    if (!carrier_)
        return ReceiveCode::Empty;
    // Everything the carrier holds now is taken: the time records move the
    // net time on, and each other message gets its turn as it arrives.
    for (;;) {
        // Goes in as the buffer's size and comes back as the message's size, so it has to be set
        // again on each pass.
        uint32_t received = uint32_t(receiveBuffer_.size());
        uint32_t sender = 0;
        const NetReceive code = carrier_->ReceiveNetMessage(receiveBuffer_.data(), received, sender);
        if (code == NetReceive::System) {
            RefreshPlayerList();
            if (received > receiveBuffer_.size() || received > capacity) {
                GameLog("network notice of %u bytes dropped: larger than %u", received, capacity);
                continue;
            }
            std::memcpy(buffer, receiveBuffer_.data(), received);
            size = received;
            return ReceiveCode::Notice;
        }
        if (code != NetReceive::Data)
            break;
        // The kind takes the first four bytes, so a shorter message cannot be sorted.
        if (received < 4 || received > receiveBuffer_.size()) {
            GameLog("network message of %u bytes from player %u dropped", received, sender);
            continue;
        }
        const uint32_t kind = plat::LoadLE32(receiveBuffer_.data());
        if (kind == kNetKindTime) {
            NetTimeRecord record;
            if (!ReadNetTimeRecord(receiveBuffer_.data(), received, record)) {
                GameLog("time record of %u bytes from player %u refused: malformed", received, sender);
                continue;
            }
            // An accepted time record is what starts the game here. Held messages go out after
            // that, and with none held the call does nothing.
            gameStarted_ = 1;
            ApplySyncRecord(record, plat::Clock::Millis());
            SendHeldMessages();
            continue;
        }
        if (kind == 1) {
            // Handed on as it is; only a command message (kind 0) becomes
            // a command.
            if (received > capacity) {
                GameLog("network message of %u bytes dropped: larger than %u", received, capacity);
                continue;
            }
            std::memcpy(buffer, receiveBuffer_.data(), received);
            size = received;
            return ReceiveCode::Message;
        }
        turnQueue_.push_back(QueuedMessage{
            NextTurn(), std::vector<uint8_t>(receiveBuffer_.begin(), receiveBuffer_.begin() + received)});
    }
    // Only the front is tested, which keeps the order of arrival. A message for turn 12 stays
    // queued at tick 11 and is handed out at tick 12.
    if (turnQueue_.empty() || tickCounter_ < turnQueue_.front().turn)
        return ReceiveCode::Empty;
    return TakeFront(
        turnQueue_, [](const QueuedMessage& message) -> const std::vector<uint8_t>& { return message.bytes; },
        buffer, capacity, size);
}

// Looks at the queues in the same order as ReceiveMessage, so it removes the very message that was
// just refused as too large.
void NetSession::DiscardFront() {
    if (!worldQueue_.empty())
        worldQueue_.pop_front();
    else if (!turnQueue_.empty())
        turnQueue_.pop_front();
}

void NetSession::EndTick(uint32_t) {
    ++tickCounter_;
}

bool NetSession::CanRunTick() {
    if (!IsConnected() || !IsGameStarted())
        return false;
    NetGameClock* clock = PaceClock();
    return clock != nullptr && clock->MayRunNextTick();
}

// Counts ticks and ignores the clock argument. The sum is made in 64 bits so that it cannot wrap
// near the end of the counter's range.
bool NetSession::IsDateStepDue(uint32_t) const {
    return IsGameStarted() && uint64_t(tickCounter_) >= uint64_t(lastDateStepTick_) + kTicksPerDateStep;
}

void NetSession::AdvanceDateStep() {
    lastDateStepTick_ = tickCounter_;
}

// Layout: kind in bytes 0 to 3, player in 4, zero in 5, type in 6 and 7, then the payload. It is
// built in messageBuffer_, which NextReceivedCommand also receives into, so a message still lying
// there is overwritten.
bool NetSession::SendGameMessage(uint8_t player, uint16_t type, const uint8_t* payload, uint32_t size) {
    if (size > kMaxPayloadSize) {
        GameLog("game message of type %u not sent: a payload of %u bytes is too large", type, size);
        return false;
    }
    uint8_t* message = messageBuffer_.data();
    plat::StoreLE32(message, kMessageKindCommand);
    message[4] = player;
    message[5] = 0;
    plat::StoreLE16(message + 6, type);
    if (size > 0)
        std::memcpy(message + kGameMessageHeaderSize, payload, size);
    return SendBytes(message, kGameMessageHeaderSize + size);
}

void NetSession::SendHeldMessages() {
    while (!heldUntilStart_.empty()) {
        // Taken off the queue before sending, so a message that fails is logged and not tried
        // again, and the loop always ends.
        const std::vector<uint8_t> message = std::move(heldUntilStart_.front());
        heldUntilStart_.pop_front();
        if (!SendBytes(message.data(), uint32_t(message.size())))
            GameLog("a game message of %zu bytes held until the start not sent: the session is not connected",
                    message.size());
    }
}

bool NetSession::SendCommand(const GameCommand& command) {
    std::vector<uint8_t> payload;
    if (!command.WritePayload(payload)) {
        GameLog("command %s not sent: its payload cannot be written", command.Name());
        return false;
    }
    return SendGameMessage(command.GetPlayerId(), command.GetTypeId(), payload.data(),
                           uint32_t(payload.size()));
}

// Passes over notices and messages of kind 5 until a message can be decoded or nothing is due.
// Null does not prove the queue empty: it also follows a dropped oversized message.
std::unique_ptr<GameCommand> NetSession::NextReceivedCommand(const PlayerSlots& players) {
    for (;;) {
        uint32_t size = 0;
        ReceiveCode code = ReceiveMessage(messageBuffer_.data(), kMaxGameMessageSize, size);
        if (code == ReceiveCode::TooLarge) {
            // Left in place it would stop every message behind it for good.
            GameLog("game message dropped: larger than %u bytes", kMaxGameMessageSize);
            DiscardFront();
            return nullptr;
        }
        if (code != ReceiveCode::Message && code != ReceiveCode::Notice)
            return nullptr;
        uint32_t kind = size >= 4 ? plat::LoadLE32(messageBuffer_.data()) : 0;
        if (code == ReceiveCode::Notice) {
            if (kind == uint32_t(NetNotice::SessionLost)) {
                // The host dropped this game because its world differs.
                if (Carrier().EndReason() == uint32_t(NetRefusal::OutOfSync) && Carrier().InSync()) {
                    Carrier().SetInSync(false);
                    TellPlayer("Out of Sync.");
                }
                TellPlayer(TextTables::GetFE(kSessionLostText));
                SetConnected(false);
            } else if (kind == uint32_t(NetNotice::PlayerLeft) && IsConnected()) {
                TellPlayer(TextTables::GetFE(kPlayerLeftText));
            }
            continue;
        }
        if (kind == 5)
            continue;
        return CommandFromMessage(messageBuffer_.data(), size, players);
    }
}

// Nothing leaves the process: the message joins the queue that this session's own ReceiveMessage
// reads.
bool LocalSession::SendBytes(const uint8_t* message, uint32_t size) {
    if (size > kMaxGameMessageSize) {
        GameLog("game message not queued: %u bytes is more than %u", size, kMaxGameMessageSize);
        return false;
    }
    queue_.emplace_back(message, message + size);
    return true;
}

// Transfers the same four values in the same order as LocalSession, but through local copies, so
// the network session's own fields stay unchanged. At tick 0 the last tick time is 0, since
// subtracting one would wrap; at tick 5 it is 4 * kTickMs.
bool NetSession::SerializeSessionState() {
    uint32_t running = 1, ticks = tickCounter_;
    uint32_t lastTick = tickCounter_ > 0 ? (tickCounter_ - 1) * kTickMs : 0, lastStep = DateStepTime();
    for (uint32_t* field : {&running, &ticks, &lastTick, &lastStep})
        if (TransferSizedValue(*field) != 8)
            return false;
    return true;
}

// Works on the members themselves, so a transfer that reads sets this session's state. The order
// of the fields is part of the stored format.
bool LocalSession::SerializeSessionState() {
    uint32_t* fields[] = {&running_, &tickCounter_, &lastTickTime_, &lastDateStep_};
    for (uint32_t* field : fields)
        if (TransferSizedValue(*field) != 8)
            return false;
    return true;
}

bool LocalSession::StartSession() {
    running_ = 1;
    return true;
}

bool LocalSession::StopSession() {
    running_ = 0;
    return true;
}

ReceiveCode LocalSession::ReceiveMessage(uint8_t* buffer, uint32_t capacity, uint32_t& size) {
    size = 0;
    if (queue_.empty())
        return ReceiveCode::Empty;
    return TakeFront(queue_, AsIs, buffer, capacity, size);
}

void LocalSession::DiscardFront() {
    if (!queue_.empty())
        queue_.pop_front();
}

void LocalSession::EndTick(uint32_t clockTime) {
    ++tickCounter_;
    lastTickTime_ = clockTime;
}

// More than a query: when the session is running it also notes in tickRan_ that a tick was let
// through.
bool LocalSession::CanRunTick() {
    if (running_)
        tickRan_ = 1;
    return running_ != 0;
}

// Added in 64 bits: 4294967200 + 100 would wrap to 4 in 32 bits and make a step due far too early.
bool LocalSession::IsDateStepDue(uint32_t clockTime) const {
    return running_ != 0 && uint64_t(clockTime) >= uint64_t(lastDateStep_) + 100;
}

void LocalSession::AdvanceDateStep() {
    // Moves on by one step instead of jumping to the clock, so late steps are caught up. With the
    // last step at 100 and the clock at 350, steps at 200 and 300 are due, and 400 is not.
    lastDateStep_ += 100;
}

// World making is tested first because SendBytes then only queues, which needs neither a
// connection nor a started game.
bool PostGameCommand(NetSession& session, const GameCommand& command) {
    if (session.IsMakingWorld())
        return session.SendCommand(command);
    if (session.IsNetworkGame() && !session.IsConnected()) {
        GameLog("%s not sent: the network session is not connected", command.Name());
        return false;
    }
    if (session.IsNetworkGame() && !session.IsGameStarted()) {
        GameLog("%s not sent: the network game has not started", command.Name());
        return false;
    }
    return session.SendCommand(command);
}

bool PostGameCommandOnceStarted(NetSession& session, const GameCommand& command) {
    if (!session.IsNetworkGame() || session.IsMakingWorld() || session.IsGameStarted())
        return PostGameCommand(session, command);
    if (!session.IsConnected()) {
        GameLog("%s not sent: the network session is not connected", command.Name());
        return false;
    }
    std::vector<uint8_t> message;
    // Encoded now, so the caller's command need not outlive this call. True here means held, not
    // sent.
    if (!EncodeGameMessage(command, message)) {
        GameLog("command %s not sent: its payload cannot be written", command.Name());
        return false;
    }
    session.HoldUntilStarted(std::move(message));
    return true;
}
