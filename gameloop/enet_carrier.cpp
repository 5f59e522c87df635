/*
 * Carries a network game's messages between the game's session services and a plat::NetEndpoint,
 * as host or as client. HostSession and Join are the two ways to make a carrier, and they settle
 * which role it has. Pump then drives it: on the host, endpoint events become calls on the host's
 * services, whose outgoing messages and disconnects come back through the callbacks given to
 * MakeHost; on a client, the host's packets go to TakeFromHost. On the host, two maps tie peers to
 * players and have to change together.
 */
#include "gameloop/enet_carrier.h"

#include "gameloop/game_command.h"
#include "gameloop/game_log.h"
#include "platform/clock.h"
#include "platform/net/net_endpoint.h"

#include <chrono>
#include <thread>

// The endpoint refuses packets over its cap: every message of the game and
// of the carrier must fit one packet whole (larger data goes as a block, in
// pieces).
static_assert(kMaxGameMessageSize <= plat::kNetMaxPacketSize);
static_assert(kNetBlockPieceSize <= plat::kNetMaxPacketSize);

// Defined here, as the destructor is, because the header only declares NetEndpoint and a
// unique_ptr needs the whole type to make or delete it.
EnetCarrier::EnetCarrier() : endpoint_(std::make_unique<plat::NetEndpoint>()) {}

// Close does nothing once the endpoint is shut, so an earlier explicit Close does no harm.
EnetCarrier::~EnetCarrier() {
    Close();
}

std::unique_ptr<EnetCarrier> EnetCarrier::HostSession(const std::string& address, uint16_t port,
                                                      uint32_t versionWord, std::string& error,
                                                      std::function<uint32_t()> clock) {
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<EnetCarrier> carrier(new EnetCarrier());
    if (!carrier->endpoint_->Host(address, port, kNetMaxPlayers, error))
        return nullptr;
    carrier->clock_ = clock ? std::move(clock) : [] { return plat::Clock::Millis(); };
    // The callbacks below keep this bare address; it stays valid when the unique_ptr is moved to
    // the caller, since the carrier itself does not move.
    EnetCarrier* self = carrier.get();
    carrier->MakeHost(
        versionWord,
        [self](uint16_t player, const std::vector<uint8_t>& message) {
            // Player 0 is the host's own game, which has no peer: its messages are handed over
            // directly, the counterpart of SendToHost.
            if (player == 0) {
                self->TakeFromHost(message.data(), uint32_t(message.size()));
                return;
            }
            auto it = self->peerOfPlayer_.find(player);
            // A message the link does not take would leave that player's
            // world behind the others': the player is dropped instead, once
            // the host's services are done with the message.
            if (it != self->peerOfPlayer_.end() &&
                !self->endpoint_->Send(it->second, message.data(), uint32_t(message.size()))) {
                GameLog("network: a message of %zu bytes could not be sent to player %u", message.size(),
                        unsigned(player));
                // A set, so several failed messages in one pump still drop the player once.
                self->unsent_.insert(player);
            }
        },
        [self](uint16_t player, uint32_t reason) {
            auto it = self->peerOfPlayer_.find(player);
            if (it == self->peerOfPlayer_.end())
                return;
            self->endpoint_->Disconnect(it->second, reason);
            // Uses it->second as the key, so the entry behind the iterator goes last. With both
            // entries gone, a later Disconnected event for this peer finds no player and does not
            // report Left.
            self->playerOfPeer_.erase(it->second);
            self->peerOfPlayer_.erase(it);
        });
    // Machines looking for hosts are answered while the session takes
    // players; the game's own traffic goes on to the link.
    carrier->endpoint_->SetDatagramHook([self](const uint8_t* bytes,
                                               uint32_t size) -> std::optional<std::vector<uint8_t>> {
        const std::optional<uint32_t> version = ReadNetHostQuery(bytes, size);
        if (!version)
            return std::nullopt;
        // No value above means the datagram is no host query; an empty answer here means it was
        // one, but the host gives no reply.
        const std::optional<NetHostAnswer> answer = self->Host()->AnswerQuery(*version, self->LocalPort());
        return answer ? WriteNetHostAnswer(*answer) : std::vector<uint8_t>();
    });
    carrier->connected_ = true;
    return carrier;
}

std::unique_ptr<EnetCarrier> EnetCarrier::Join(const std::string& host, uint16_t port, uint32_t versionWord,
                                               uint32_t timeoutMs, NetRefusal& refusal, std::string& error,
                                               const std::function<bool()>& keepWaiting) {
    refusal = NetRefusal::Other;
    std::unique_ptr<EnetCarrier> carrier(new EnetCarrier());
    if (!carrier->endpoint_->Connect(host, port, versionWord, error)) {
        refusal = NetRefusal::None;
        return nullptr;
    }
    plat::NetEvent event;
    // Each quiet poll waits 10 ms; an event counts as one such wait, so the
    // wait ends no later than the time given.
    for (uint32_t waited = 0; waited < timeoutMs; waited += 10) {
        // Asked before every poll, so giving up takes effect after one 10 ms wait at most.
        // Returning destroys the carrier, which closes the endpoint.
        if (keepWaiting && !keepWaiting()) {
            error = "the player stopped waiting for the host";
            refusal = NetRefusal::None;
            return nullptr;
        }
        if (!carrier->endpoint_->Poll(event, 10))
            continue;
        if (event.type == plat::NetEventType::Connected) {
            carrier->hostPeer_ = event.peer;
            // The link alone does not end the wait: the loop goes on until a message from the host
            // has brought this machine its id.
            carrier->connected_ = true;
        } else if (event.type == plat::NetEventType::Disconnected) {
            // A link that ends without a word timed out: no host answered.
            if (event.word == 0)
                break;
            // Words 1 to 5 are taken as the reason itself, so 3 stays reason 3 while 9 becomes
            // Other; 0 has already left the loop.
            refusal = event.word <= 5 ? NetRefusal(event.word) : NetRefusal::Other;
            error = std::string("the host refused to let this game join: ") + NetRefusalText(refusal) +
                    " (reason " + std::to_string(uint32_t(refusal)) + ")";
            return nullptr;
        } else if (event.type == plat::NetEventType::Received) {
            carrier->TakeFromHost(event.data.data(), uint32_t(event.data.size()));
            if (carrier->haveId_) {
                refusal = NetRefusal::None;
                return carrier;
            }
        }
    }
    // Reached when the time runs out or the link ended with word 0.
    error = "the host at " + host + ":" + std::to_string(port) + " did not answer";
    refusal = NetRefusal::None;
    return nullptr;
}

bool EnetCarrier::SendToHost(const uint8_t* bytes, uint32_t size) {
    // The host's own commands enter its services as player 0 without touching the endpoint, and
    // count as sent.
    if (Host()) {
        Host()->Receive(0, bytes, size);
        return true;
    }
    const bool sent = endpoint_->Send(hostPeer_, bytes, size);
    if (!sent)
        GameLog("network: a message of %u bytes could not be sent to the host", size);
    endpoint_->Flush();
    return sent;
}

void EnetCarrier::SendRaw(const uint8_t* bytes, uint32_t size) {
    // On the host, or before a link stands, nothing is sent and only the flush happens.
    if (!Host() && connected_)
        endpoint_->Send(hostPeer_, bytes, size);
    endpoint_->Flush();
}

void EnetCarrier::Wait(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void EnetCarrier::Pump() {
    if (!endpoint_->IsOpen())
        return;
    plat::NetEvent event;
    // Takes what has arrived, a bounded number at a time so that a flood
    // does not hold the game.
    for (int i = 0; i < 4096 && endpoint_->Poll(event, 0); ++i) {
        switch (event.type) {
        case plat::NetEventType::Connected:
            if (Host()) {
                const NetHostServices::Admission admission = Host()->Admit(event.word);
                if (admission.refusal != NetRefusal::None) {
                    GameLog("network: a machine refused: %s (reason %u)", NetRefusalText(admission.refusal),
                            uint32_t(admission.refusal));
                    // The peer never enters the maps, so whatever else arrives from it is ignored
                    // below.
                    endpoint_->Disconnect(event.peer, uint32_t(admission.refusal));
                    break;
                }
                // Both maps are filled before the services hear of the player: the send callback
                // looks the peer up there and would silently skip a message sent while joining.
                playerOfPeer_[event.peer] = admission.player;
                peerOfPlayer_[admission.player] = event.peer;
                // Into a running game only once the game is stored for it.
                if (Host()->Synchronising())
                    Host()->SetWaiting(admission.player);
                else
                    Host()->Joined(admission.player);
            }
            break;
        case plat::NetEventType::Received:
            if (Host()) {
                auto it = playerOfPeer_.find(event.peer);
                if (it != playerOfPeer_.end())
                    Host()->Receive(it->second, event.data.data(), uint32_t(event.data.size()));
            } else if (event.peer == hostPeer_) {
                TakeFromHost(event.data.data(), uint32_t(event.data.size()));
            }
            break;
        case plat::NetEventType::Disconnected:
            if (Host()) {
                auto it = playerOfPeer_.find(event.peer);
                if (it != playerOfPeer_.end()) {
                    // Copied first, because erasing the entry invalidates the iterator. The maps
                    // are cleared before Left, so nothing sent during it goes to the departed
                    // peer.
                    const uint16_t player = it->second;
                    playerOfPeer_.erase(it);
                    peerOfPlayer_.erase(player);
                    Host()->Left(player);
                }
            } else if (event.peer == hostPeer_) {
                // A word from 1 to OutOfSync is passed on as the reason; 0, or anything larger, is
                // reported as Other.
                LoseSession(event.word >= 1 && event.word <= uint32_t(NetRefusal::OutOfSync)
                                ? event.word
                                : uint32_t(NetRefusal::Other));
            }
            break;
        case plat::NetEventType::None:
            break;
        }
    }
    // Runs after the events, so the services work on what has just arrived. Only HostSession sets
    // clock_, so it must not be called on a client.
    if (Host())
        Host()->Pump(clock_());
    // Follows the services' pump, which may itself fail to send, and precedes the flush.
    DropUnsentPlayers();
    endpoint_->Flush();
}

void EnetCarrier::DropUnsentPlayers() {
    // Takes one player at a time and removes it before Refuse, whose callbacks may change the set.
    // A player who has already left is skipped.
    while (Host() && !unsent_.empty()) {
        const uint16_t player = *unsent_.begin();
        unsent_.erase(unsent_.begin());
        if (peerOfPlayer_.count(player))
            Host()->Refuse(player, NetRefusal::Other);
    }
}

void EnetCarrier::Close() {
    if (endpoint_ && endpoint_->IsOpen()) {
        // Lets the peers hear of the end before the endpoint goes.
        for (auto& [peer, player] : playerOfPeer_)
            endpoint_->Disconnect(peer, uint32_t(NetRefusal::Other));
        if (hostPeer_)
            endpoint_->Disconnect(hostPeer_, 0);
        plat::NetEvent event;
        // Polling lets the disconnects go out; the events are discarded. It stops at the first
        // quiet poll or after 50 events, so it lasts about 250 ms at most.
        for (int i = 0; i < 50 && endpoint_->Poll(event, 5); ++i) {
        }
        endpoint_->Close();
    }
    connected_ = false;
}

std::string EnetCarrier::LocalAddress() const {
    return endpoint_->LocalAddress();
}
uint16_t EnetCarrier::LocalPort() const {
    return endpoint_->LocalPort();
}
