// Looking for hosts of a network game on the local network: a query goes
// to every machine (or to one named machine), and each host whose session
// takes players answers with its session's name and players. The hosts
// found are kept in a list; a refresh after a while starts the search
// again and keeps the list it replaces as the previous one.
#pragma once

#include "gameloop/net_messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class NetHostFinder;
}

struct NetFoundHost {
    // The host's address as text and the port its game is joined on.
    std::string address;
    uint16_t port = 0;
    std::string sessionName;
    uint8_t players = 0;
    uint8_t maxPlayers = 0;
};

class NetHostSearch {
public:
    // A search younger than this is not started again by a refresh.
    static constexpr uint32_t kRefreshMs = 15000;
    // The most hosts one search lists.
    static constexpr size_t kMostHosts = 64;

    NetHostSearch();
    ~NetHostSearch();
    NetHostSearch(const NetHostSearch&) = delete;
    NetHostSearch& operator=(const NetHostSearch&) = delete;

    // Sends the query of the version to the port of the named machine, or
    // of every machine on the local network ("" host). False with a reason.
    bool Start(const std::string& host, uint16_t port, uint32_t versionWord, uint32_t nowMs,
               std::string& error);
    // Takes the answers that have come, waiting at most waitMs for the
    // first; a search older than kRefreshMs is started again, the hosts
    // found so far becoming the previous list.
    void Refresh(uint32_t nowMs, uint32_t waitMs = 0);
    // Stops the search; the lists stay.
    void Cancel();
    bool Running() const { return running_; }
    const std::vector<NetFoundHost>& Hosts() const { return hosts_; }
    const std::vector<NetFoundHost>& PreviousHosts() const { return previous_; }

    // An answer from the address: a host of this search's version is added,
    // or replaces the one found before at the same address and port.
    void TakeAnswer(const std::string& address, const uint8_t* bytes, uint32_t size);

private:
    std::unique_ptr<plat::NetHostFinder> finder_;
    bool running_ = false;
    std::string host_;
    uint16_t port_ = 0;
    uint32_t versionWord_ = 0;
    uint32_t startedMs_ = 0;
    std::vector<NetFoundHost> hosts_;
    std::vector<NetFoundHost> previous_;
};
