// A network game's carrier over the network: the host listens on a port
// and serves its own game without a socket; a client connects to it. The
// main loop's receive polls the network, and on the host runs the time
// master, so the host needs no thread of its own.
#pragma once

#include "gameloop/net_carrier.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace plat {
class NetEndpoint;
}

class EnetCarrier final : public NetCarrier {
public:
    // Hosts a session on the port ("" address: every address); none with a
    // reason in error. clock gives real time in ms (the platform clock when
    // none).
    static std::unique_ptr<EnetCarrier> HostSession(const std::string& address, uint16_t port,
                                                    uint32_t versionWord, std::string& error,
                                                    std::function<uint32_t()> clock = {});
    // Joins the session at host:port, waiting at most timeoutMs for the host
    // to admit this machine; none with the host's refusal reason (5 when it
    // refused without one; None when it did not answer, the link timing out)
    // and a text in error.
    // keepWaiting, when given, is asked between polls; false gives up (None).
    static std::unique_ptr<EnetCarrier> Join(const std::string& host, uint16_t port, uint32_t versionWord,
                                             uint32_t timeoutMs, NetRefusal& refusal, std::string& error,
                                             const std::function<bool()>& keepWaiting = {});
    ~EnetCarrier() override;

    void Pump() override;
    void Close() override;
    std::string LocalAddress() const;
    uint16_t LocalPort() const;

    // Sends bytes to the host as they are, unchecked: a peer that breaks the
    // rules, for tests.
    void SendRaw(const uint8_t* bytes, uint32_t size);

protected:
    bool SendToHost(const uint8_t* bytes, uint32_t size) override;
    void Wait(uint32_t ms) override;

private:
    EnetCarrier();
    void DropUnsentPlayers();

    std::unique_ptr<plat::NetEndpoint> endpoint_;
    std::function<uint32_t()> clock_;
    // Host: the endpoint's peer number of each player, and back.
    std::map<uint32_t, uint16_t> playerOfPeer_;
    std::map<uint16_t, uint32_t> peerOfPlayer_;
    // Client: the endpoint's number of the host.
    uint32_t hostPeer_ = 0;
    // Host: players a message could not be sent to, dropped at the end of
    // the pump.
    std::set<uint16_t> unsent_;
};
