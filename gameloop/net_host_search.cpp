/*
 * Queries for game hosts and gathers their answers into a list. Start sends a query and keeps its
 * arguments, which Refresh passes back to Start once the search is old enough. Refresh also polls
 * for answers and hands each to TakeAnswer, but does nothing before a Start has succeeded or after
 * Cancel.
 */
#include "gameloop/net_host_search.h"

#include "gameloop/game_log.h"
#include "platform/net/net_endpoint.h"

NetHostSearch::NetHostSearch() = default;
// Defined here, where NetHostFinder is a complete type, because the unique_ptr must be able to
// delete it.
NetHostSearch::~NetHostSearch() = default;

bool NetHostSearch::Start(const std::string& host, uint16_t port, uint32_t versionWord, uint32_t nowMs,
                          std::string& error) {
    if (!finder_)
        finder_ = std::make_unique<plat::NetHostFinder>();
    if (!finder_->Send(host, port, WriteNetHostQuery(versionWord), error))
        return false;
    running_ = true;
    host_ = host;
    port_ = port;
    versionWord_ = versionWord;
    startedMs_ = nowMs;
    return true;
}

void NetHostSearch::Refresh(uint32_t nowMs, uint32_t waitMs) {
    if (!running_)
        return;
    // Unsigned subtraction keeps the age right when the millisecond clock wraps.
    if (nowMs - startedMs_ >= kRefreshMs) {
        previous_ = std::move(hosts_);
        hosts_.clear();
        std::string error;
        if (!Start(host_, port_, versionWord_, nowMs, error)) {
            GameLog("network: the search for hosts stopped: %s", error.c_str());
            Cancel();
            return;
        }
    }
    plat::NetDatagram datagram;
    // Only the first receive may wait, and the limit of 64 datagrams keeps a busy network from
    // holding the caller here.
    for (int i = 0; i < 64 && finder_->Receive(datagram, i == 0 ? waitMs : 0); ++i)
        TakeAnswer(datagram.address, datagram.data.data(), uint32_t(datagram.data.size()));
}

void NetHostSearch::Cancel() {
    running_ = false;
    if (finder_)
        finder_->Close();
}

void NetHostSearch::TakeAnswer(const std::string& address, const uint8_t* bytes, uint32_t size) {
    const std::optional<NetHostAnswer> answer = ReadNetHostAnswer(bytes, size);
    if (!answer || answer->versionWord != versionWord_)
        return;
    NetFoundHost found;
    found.address = address;
    found.port = answer->port;
    found.sessionName = answer->sessionName;
    found.players = answer->players;
    found.maxPlayers = answer->maxPlayers;
    for (NetFoundHost& known : hosts_)
        if (known.address == found.address && known.port == found.port) {
            known = found;
            return;
        }
    // A network that answers without end does not fill the memory.
    if (hosts_.size() < kMostHosts)
        hosts_.push_back(found);
}
