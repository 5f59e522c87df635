/*
 * Runs links and the search for hosts over ENet. An endpoint owns one ENet host and numbers its
 * peers: the number sits in the peer's data field and is also the key in the peer map, so events
 * lead to numbers and sends lead back to peers. Incoming traffic is handled only inside Poll,
 * which also reaches the datagram hook through a table that all endpoints share under one lock.
 * The host finder works apart from this, on a plain socket of its own.
 */
#include "platform/net/net_endpoint.h"

#include <enet/enet.h>

#include <cstring>
#include <mutex>

namespace plat {

namespace {

bool InitialiseOnce() {
    static std::once_flag once;
    static bool ok = false;
    // The outcome is kept, so a failed set-up is not tried again and later calls answer false too.
    std::call_once(once, [] {
        ok = enet_initialize() == 0;
        if (ok)
            std::atexit(enet_deinitialize);
    });
    return ok;
}

// The endpoints whose hosts take datagrams of their own, by host (the
// library's intercept callback carries no context).
std::mutex hookLock;
std::map<const ENetHost*, NetEndpoint::DatagramHook*>& Hooks() {
    static std::map<const ENetHost*, NetEndpoint::DatagramHook*> hooks;
    return hooks;
}

// ENet calls this before it reads a datagram as its own protocol. Returning 0 lets it go on to do
// so; 1 marks the datagram as used up, even when the hook's answer is empty and nothing is sent
// back.
int InterceptDatagram(ENetHost* host, ENetEvent* event) {
    (void)event;
    NetEndpoint::DatagramHook* hook = nullptr;
    {
        // Held for the lookup only, so a slow hook does not keep other endpoints from opening or
        // closing.
        std::lock_guard<std::mutex> lock(hookLock);
        auto it = Hooks().find(host);
        if (it != Hooks().end())
            hook = it->second;
    }
    if (!hook || !*hook || !host->receivedData)
        return 0;
    const std::optional<std::vector<uint8_t>> answer =
        (*hook)(host->receivedData, uint32_t(host->receivedDataLength));
    if (!answer)
        return 0;
    if (!answer->empty()) {
        ENetBuffer buffer;
        buffer.data = const_cast<uint8_t*>(answer->data());
        buffer.dataLength = answer->size();
        enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    }
    return 1;
}

// The peer's number, kept in the peer's data field.
uint32_t NumberOf(const ENetPeer* peer) {
    // A peer not yet numbered has null data and reads as 0, which is why numbers start at 1.
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(peer->data));
}

} // namespace

NetEndpoint::~NetEndpoint() {
    Close();
}

bool NetEndpoint::Open(const std::string* address, uint16_t port, uint32_t maxPeers, std::string& error) {
    if (host_) {
        error = "the endpoint is already open";
        return false;
    }
    if (!InitialiseOnce()) {
        error = "the network cannot be initialised";
        return false;
    }
    ENetAddress bind{};
    bind.host = ENET_HOST_ANY;
    bind.port = port;
    if (address && !address->empty() && enet_address_set_host_ip(&bind, address->c_str()) != 0) {
        error = "'" + *address + "' is not an address";
        return false;
    }
    // Connect passes no address, so the bind values go unused and the system picks the port. The
    // endpoint has one channel, and the two zeros set no bandwidth limit.
    host_ = enet_host_create(address ? &bind : nullptr, maxPeers, 1, 0, 0);
    if (!host_) {
        error = address ? "cannot listen on port " + std::to_string(port) + " (is it in use?)"
                        : "cannot open a network endpoint";
        return false;
    }
    host_->maximumPacketSize = kNetMaxPacketSize;
    // A hook set before opening had no host to be filed under, so it is registered now.
    if (datagramHook_)
        SetDatagramHook(std::move(datagramHook_));
    return true;
}

void NetEndpoint::SetDatagramHook(DatagramHook hook) {
    datagramHook_ = std::move(hook);
    if (!host_)
        return;
    std::lock_guard<std::mutex> lock(hookLock);
    if (datagramHook_) {
        // The table points at the member rather than holding a copy, so the entry must be gone
        // before the endpoint is; Close sees to that.
        Hooks()[host_] = &datagramHook_;
        host_->intercept = InterceptDatagram;
    } else {
        Hooks().erase(host_);
        host_->intercept = nullptr;
    }
}

bool NetEndpoint::Host(const std::string& address, uint16_t port, uint32_t maxPeers, std::string& error) {
    return Open(&address, port, maxPeers == 0 ? 1 : maxPeers, error);
}

bool NetEndpoint::Connect(const std::string& host, uint16_t port, uint32_t word, std::string& error) {
    // True from this method means only that the handshake has begun. Each failure after this step
    // closes the endpoint again, so that another try is not refused as already open.
    if (!Open(nullptr, 0, 1, error))
        return false;
    ENetAddress to{};
    to.port = port;
    // Looking up a name can block the caller until the resolver answers.
    if (enet_address_set_host(&to, host.c_str()) != 0) {
        error = "the host '" + host + "' is not known";
        Close();
        return false;
    }
    ENetPeer* peer = enet_host_connect(host_, &to, 1, word);
    if (!peer) {
        error = "cannot connect to " + host;
        Close();
        return false;
    }
    // Numbered before Poll can see the connect event, which would otherwise find 0 and give the
    // peer a second number.
    const uint32_t number = nextPeer_++;
    peer->data = reinterpret_cast<void*>(uintptr_t(number));
    peers_[number] = peer;
    return true;
}

bool NetEndpoint::Send(uint32_t peer, const uint8_t* bytes, uint32_t size) {
    auto it = peers_.find(peer);
    if (!host_ || it == peers_.end() || size > kNetMaxPacketSize)
        return false;
    ENetPacket* packet = enet_packet_create(bytes, size, ENET_PACKET_FLAG_RELIABLE);
    if (!packet)
        return false;
    // ENet takes over the packet when the send succeeds; after a refusal it is still ours to
    // destroy.
    if (enet_peer_send(it->second, 0, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

bool NetEndpoint::Poll(NetEvent& out, uint32_t timeoutMs) {
    out = NetEvent{};
    if (!host_)
        return false;
    ENetEvent event;
    // A negative result is an error and 0 means no event in time; the caller sees false for both.
    if (enet_host_service(host_, &event, timeoutMs) <= 0)
        return false;
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
        uint32_t number = NumberOf(event.peer);
        // On a fresh host the first peer to connect reads 0 here and becomes 1, the next becomes
        // 2. On the connecting side the number is already set and is kept.
        if (number == 0) {
            // A peer that connected to this host: give it a number.
            number = nextPeer_++;
            event.peer->data = reinterpret_cast<void*>(uintptr_t(number));
            peers_[number] = event.peer;
        }
        out.type = NetEventType::Connected;
        out.peer = number;
        out.word = event.data;
        return true;
    }
    case ENET_EVENT_TYPE_RECEIVE:
        out.type = NetEventType::Received;
        out.peer = NumberOf(event.peer);
        out.data.assign(event.packet->data, event.packet->data + event.packet->dataLength);
        enet_packet_destroy(event.packet);
        return true;
    case ENET_EVENT_TYPE_DISCONNECT:
        out.type = NetEventType::Disconnected;
        out.peer = NumberOf(event.peer);
        out.word = event.data;
        // From here on a Send to this number fails as unknown.
        peers_.erase(out.peer);
        // ENet reuses its peer slots, so a number left here would make the next connection pass
        // for the old peer.
        event.peer->data = nullptr;
        return true;
    default:
        return false;
    }
}

void NetEndpoint::Disconnect(uint32_t peer, uint32_t reason) {
    auto it = peers_.find(peer);
    // The peer stays in the map until Poll delivers its disconnect event, which is what removes
    // it.
    if (it != peers_.end())
        enet_peer_disconnect_later(it->second, reason);
}

void NetEndpoint::Flush() {
    if (host_)
        enet_host_flush(host_);
}

void NetEndpoint::Close() {
    if (!host_)
        return;
    {
        // The entry goes before the host is destroyed, as a later host could be given the same
        // address in memory.
        std::lock_guard<std::mutex> lock(hookLock);
        Hooks().erase(host_);
    }
    // No Disconnected events follow on this side; a peer that gets the notice reads reason 0.
    for (auto& [number, peer] : peers_)
        enet_peer_disconnect_now(peer, 0);
    enet_host_flush(host_);
    enet_host_destroy(host_);
    host_ = nullptr;
    // The peer counter is not reset, so old numbers stay unknown after the endpoint is opened
    // again.
    peers_.clear();
}

std::string NetEndpoint::LocalAddress() const {
    if (!host_)
        return {};
    ENetAddress address{};
    if (enet_socket_get_address(host_->socket, &address) != 0)
        return {};
    char text[64] = {};
    if (enet_address_get_host_ip(&address, text, sizeof text) != 0)
        return {};
    return std::string(text) + ":" + std::to_string(address.port);
}

uint16_t NetEndpoint::LocalPort() const {
    ENetAddress address{};
    if (!host_ || enet_socket_get_address(host_->socket, &address) != 0)
        return 0;
    // For an endpoint opened on port 0 this is the port the system chose.
    return address.port;
}

NetHostFinder::~NetHostFinder() {
    Close();
}

bool NetHostFinder::Send(const std::string& host, uint16_t port, const std::vector<uint8_t>& bytes,
                         std::string& error) {
    if (!InitialiseOnce()) {
        error = "the network cannot be initialised";
        return false;
    }
    if (!open_) {
        // Made on the first send and kept, so answers return to the port that Receive reads.
        // Before that, Receive has nothing to wait on and answers false.
        const ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (socket == ENET_SOCKET_NULL) {
            error = "cannot open a socket to look for hosts";
            return false;
        }
        enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
        // Without this the system refuses the broadcast address used when no host is named.
        enet_socket_set_option(socket, ENET_SOCKOPT_BROADCAST, 1);
        ENetAddress any{};
        any.host = ENET_HOST_ANY;
        any.port = 0;
        if (enet_socket_bind(socket, &any) != 0) {
            enet_socket_destroy(socket);
            error = "cannot open a socket to look for hosts";
            return false;
        }
        socket_ = int(socket);
        open_ = true;
    }
    ENetAddress to{};
    to.port = port;
    if (host.empty())
        to.host = ENET_HOST_BROADCAST;
    else if (enet_address_set_host(&to, host.c_str()) != 0) {
        error = "the host '" + host + "' is not known";
        return false;
    }
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    if (enet_socket_send(ENetSocket(socket_), &to, &buffer, 1) < 0) {
        error = "cannot send to " + (host.empty() ? std::string("the local network") : host);
        return false;
    }
    return true;
}

bool NetHostFinder::Receive(NetDatagram& out, uint32_t timeoutMs) {
    out = NetDatagram{};
    if (!open_)
        return false;
    enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
    // The wait rewrites its flags with what happened, so a timeout shows as a missing receive bit.
    if (enet_socket_wait(ENetSocket(socket_), &wait, timeoutMs) != 0 || !(wait & ENET_SOCKET_WAIT_RECEIVE))
        return false;
    uint8_t bytes[1024];
    ENetBuffer buffer;
    buffer.data = bytes;
    buffer.dataLength = sizeof bytes;
    ENetAddress from{};
    const int got = enet_socket_receive(ENetSocket(socket_), &from, &buffer, 1);
    // An error or an empty datagram also counts as no answer, so false can come before the timeout
    // has run out.
    if (got <= 0)
        return false;
    char text[64] = {};
    if (enet_address_get_host_ip(&from, text, sizeof text) == 0)
        out.address = text;
    out.port = from.port;
    out.data.assign(bytes, bytes + got);
    return true;
}

void NetHostFinder::Close() {
    if (open_)
        enet_socket_destroy(ENetSocket(socket_));
    open_ = false;
    socket_ = -1;
}

} // namespace plat
