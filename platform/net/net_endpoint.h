// A network endpoint over UDP with reliable, ordered delivery on one
// channel: it hosts on a port or connects to a host, sends whole packets to
// a peer, and hands out connect, receive and disconnect events as the main
// loop polls it. A disconnect carries a reason word; the other side reads it
// from its disconnect event (0 when the link timed out).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace plat {

// The largest packet sent or accepted; a larger one never arrives.
inline constexpr uint32_t kNetMaxPacketSize = 32768;

enum class NetEventType : uint8_t { None, Connected, Received, Disconnected };

struct NetEvent {
    NetEventType type = NetEventType::None;
    // The endpoint's own number for the peer, from 1 upward, never reused.
    uint32_t peer = 0;
    // Connected: the word the connecting side sent; Disconnected: the reason.
    uint32_t word = 0;
    std::vector<uint8_t> data;
};

class NetEndpoint {
public:
    NetEndpoint() = default;
    ~NetEndpoint();
    NetEndpoint(const NetEndpoint&) = delete;
    NetEndpoint& operator=(const NetEndpoint&) = delete;

    // Listens on the port of the given address ("" for every address) for at
    // most maxPeers peers. False with a reason in error.
    bool Host(const std::string& address, uint16_t port, uint32_t maxPeers, std::string& error);
    // Starts connecting to host:port with a word the host reads from its
    // connect event; the Connected event (with the peer's number) tells when
    // it is done.
    bool Connect(const std::string& host, uint16_t port, uint32_t word, std::string& error);
    // Queues a packet to the peer, reliable and in order; false when the peer
    // is unknown or the packet too large.
    bool Send(uint32_t peer, const uint8_t* bytes, uint32_t size);
    // Sends what is queued and takes the next event, waiting at most
    // timeoutMs. False when there is none.
    bool Poll(NetEvent& event, uint32_t timeoutMs);
    // Ends the link to a peer, telling it the reason; its Disconnected event
    // follows. Queued packets are sent first.
    void Disconnect(uint32_t peer, uint32_t reason);
    // Sends what is queued now.
    void Flush();
    // Ends every link at once and closes the endpoint.
    void Close();
    bool IsOpen() const { return host_ != nullptr; }
    // The address and port this endpoint listens on or sends from, as text.
    std::string LocalAddress() const;
    uint16_t LocalPort() const;

    // Datagrams on the endpoint's port that are not the link's own traffic
    // (a machine looking for hosts): the hook takes each one as it arrives
    // during a Poll; none means it is not the hook's, and the link's
    // protocol reads it; bytes are sent back to the sender (empty: none).
    using DatagramHook =
        std::function<std::optional<std::vector<uint8_t>>(const uint8_t* bytes, uint32_t size)>;
    void SetDatagramHook(DatagramHook hook);

private:
    bool Open(const std::string* address, uint16_t port, uint32_t maxPeers, std::string& error);

    _ENetHost* host_ = nullptr;
    std::map<uint32_t, _ENetPeer*> peers_;
    uint32_t nextPeer_ = 1;
    DatagramHook datagramHook_;
};

// A datagram received by a NetHostFinder, with its sender.
struct NetDatagram {
    std::string address;
    uint16_t port = 0;
    std::vector<uint8_t> data;
};

// Looks for hosts: sends a datagram to one machine's port or, with no
// machine named, to the port of every machine on the local network
// (broadcast), and takes the answers.
class NetHostFinder {
public:
    NetHostFinder() = default;
    ~NetHostFinder();
    NetHostFinder(const NetHostFinder&) = delete;
    NetHostFinder& operator=(const NetHostFinder&) = delete;

    // False with a reason in error.
    bool Send(const std::string& host, uint16_t port, const std::vector<uint8_t>& bytes, std::string& error);
    // The next answer, waiting at most timeoutMs; false when none came.
    bool Receive(NetDatagram& out, uint32_t timeoutMs);
    void Close();
    bool IsOpen() const { return open_; }

private:
    bool open_ = false;
    int socket_ = -1;
};

} // namespace plat
