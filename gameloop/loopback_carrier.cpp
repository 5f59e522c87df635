/*
 * Plays a network session inside one process, with a shared LoopbackWire in place of sockets. A
 * peer's messages wait in the host's queue until some carrier pumps; a peer's Pump first lets the
 * host serve that queue, then takes the peer's own. The host's own messages skip the queues in
 * both directions. Nothing here locks, so the carriers of a session have to be used from one
 * thread. They share ownership of the wire, while the wire points back at them without owning
 * them, so Close must clear those pointers.
 */
#include "gameloop/loopback_carrier.h"

#include "platform/clock.h"

#include <array>
#include <deque>

// What is on the way between the peers: to the host, with the sending
// player, and to each player; and who is linked.
struct LoopbackWire {
    struct ToHost {
        uint16_t player;
        std::vector<uint8_t> bytes;
    };
    LoopbackCarrier* host = nullptr;
    std::function<uint32_t()> clock;
    std::deque<ToHost> toHost;
    std::array<std::deque<std::vector<uint8_t>>, kNetMaxPlayers> toPlayer;
    std::array<LoopbackCarrier*, kNetMaxPlayers> peers{};
    // A player the host dropped or that left: the reason (0 while linked).
    std::array<uint32_t, kNetMaxPlayers> ended{};
    bool hostGone = false;
};

LoopbackCarrier::LoopbackCarrier(std::shared_ptr<LoopbackWire> wire) : wire_(std::move(wire)) {}

LoopbackCarrier::~LoopbackCarrier() {
    Close();
}

std::unique_ptr<LoopbackCarrier> LoopbackCarrier::HostSession(uint32_t versionWord,
                                                              std::function<uint32_t()> clock) {
    auto wire = std::make_shared<LoopbackWire>();
    wire->clock = clock ? std::move(clock) : [] { return plat::Clock::Millis(); };
    std::unique_ptr<LoopbackCarrier> host(new LoopbackCarrier(wire));
    // Plain pointers for the two callbacks: they hold only until the host closes and lets go of
    // the wire.
    LoopbackWire* w = wire.get();
    LoopbackCarrier* self = host.get();
    host->MakeHost(
        versionWord,
        [w, self](uint16_t player, const std::vector<uint8_t>& message) {
            if (player == 0)
                self->TakeFromHost(message.data(), uint32_t(message.size()));
            else if (w->peers[player] && !w->ended[player])
                w->toPlayer[player].push_back(message);
        },
        [w](uint16_t player, uint32_t reason) {
            // Dropping a player only notes the reason; Serve then reports it as left, and the
            // player's own Pump ends its session.
            if (player < kNetMaxPlayers && w->peers[player])
                w->ended[player] = reason;
        });
    wire->host = self;
    wire->peers[0] = self;
    host->connected_ = true;
    return host;
}

std::unique_ptr<LoopbackCarrier> LoopbackCarrier::Join(LoopbackCarrier& host, uint32_t versionWord,
                                                       NetRefusal& refusal) {
    refusal = NetRefusal::NoSession;
    if (!host.Host() || !host.connected_)
        return nullptr;
    const NetHostServices::Admission admission = host.Host()->Admit(versionWord);
    refusal = admission.refusal;
    if (admission.refusal != NetRefusal::None)
        return nullptr;
    std::unique_ptr<LoopbackCarrier> peer(new LoopbackCarrier(host.wire_));
    LoopbackWire& w = *host.wire_;
    // The slot may have served an earlier player. It is set up before Joined or SetWaiting because
    // the send callback discards messages for a slot without a peer or with a reason noted.
    w.peers[admission.player] = peer.get();
    w.ended[admission.player] = 0;
    w.toPlayer[admission.player].clear();
    peer->connected_ = true;
    peer->localPlayer_ = admission.player;
    if (host.Host()->Synchronising())
        host.Host()->SetWaiting(admission.player);
    else
        host.Host()->Joined(admission.player);
    // The id message is on its way; the peer knows it once it arrives.
    peer->Pump();
    return peer;
}

bool LoopbackCarrier::SendToHost(const uint8_t* bytes, uint32_t size) {
    if (sendFilter_) {
        // The filter gets a copy, since it may change the message's length as well as its bytes.
        std::vector<uint8_t> message(bytes, bytes + size);
        sendFilter_(message);
        SendRaw(message.data(), uint32_t(message.size()));
        return true;
    }
    SendRaw(bytes, size);
    return true;
}

void LoopbackCarrier::SendRaw(const uint8_t* bytes, uint32_t size) {
    if (!wire_ || wire_->hostGone || !connected_)
        return;
    if (Host()) {
        // The host's own game reaches its services at once.
        Host()->Receive(0, bytes, size);
        return;
    }
    wire_->toHost.push_back({localPlayer_, std::vector<uint8_t>(bytes, bytes + size)});
}

void LoopbackCarrier::Serve() {
    LoopbackWire& w = *wire_;
    while (!w.toHost.empty()) {
        LoopbackWire::ToHost m = std::move(w.toHost.front());
        w.toHost.pop_front();
        if (!w.ended[m.player])
            Host()->Receive(m.player, m.bytes.data(), uint32_t(m.bytes.size()));
    }
    // The mask test keeps a player already out of the host's mask from being reported again.
    for (uint16_t p = 1; p < kNetMaxPlayers; ++p)
        if (w.peers[p] && w.ended[p] && Host()->PlayerMask() & (1u << p))
            Host()->Left(p);
    Host()->Pump(w.clock());
}

void LoopbackCarrier::Pump() {
    if (!wire_)
        return;
    LoopbackWire& w = *wire_;
    if (w.host && !w.hostGone)
        w.host->Serve();
    if (Host())
        return;
    if (!connected_)
        return;
    auto& mine = w.toPlayer[localPlayer_];
    while (!mine.empty()) {
        std::vector<uint8_t> m = std::move(mine.front());
        mine.pop_front();
        TakeFromHost(m.data(), uint32_t(m.size()));
    }
    // Looked at only after the queue is empty, so that what the host sent before the end still
    // arrives.
    if (w.hostGone)
        LoseSession(uint32_t(NetRefusal::Other));
    else if (w.ended[localPlayer_])
        LoseSession(w.ended[localPlayer_]);
}

void LoopbackCarrier::Close() {
    if (!wire_)
        return;
    LoopbackWire& w = *wire_;
    if (Host()) {
        // The peers still hold the wire and learn of this at their next Pump.
        w.hostGone = true;
        w.host = nullptr;
    } else {
        for (uint16_t p = 1; p < kNetMaxPlayers; ++p)
            if (w.peers[p] == this) {
                // A reason the host already gave is kept.
                if (!w.ended[p])
                    w.ended[p] = uint32_t(NetRefusal::Other);
                w.peers[p] = nullptr;
                // Serve passes over slots without a peer, so the host has to be told here.
                if (w.host && w.host->Host())
                    w.host->Host()->Left(p);
            }
    }
    connected_ = false;
    wire_.reset();
}
