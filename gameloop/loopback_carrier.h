// A network game's carrier within one process: several peers, each with
// its own game, joined by in-memory queues instead of sockets. The host's
// services are the same as over the network, so tests and benchmarks play
// the same messages in the same order, deterministically.
#pragma once

#include "gameloop/net_carrier.h"

#include <functional>
#include <memory>
#include <vector>

struct LoopbackWire;

class LoopbackCarrier final : public NetCarrier {
public:
    // A new session hosted by the carrier returned; clock gives the host's
    // real time in ms (the platform clock when none).
    static std::unique_ptr<LoopbackCarrier> HostSession(uint32_t versionWord,
                                                        std::function<uint32_t()> clock = {});
    // Joins the session of `host`: a connected carrier, or none with the
    // host's refusal reason. Into a running game the carrier learns its id
    // only once the host lets it in.
    static std::unique_ptr<LoopbackCarrier> Join(LoopbackCarrier& host, uint32_t versionWord,
                                                 NetRefusal& refusal);
    ~LoopbackCarrier() override;

    void Pump() override;
    void Close() override;

    // Hands the host bytes as this peer, unchecked: a peer that breaks the
    // rules, for tests.
    void SendRaw(const uint8_t* bytes, uint32_t size);
    // Changes every message this peer's game sends before the host gets it:
    // a peer that lies, for tests.
    using SendFilter = std::function<void(std::vector<uint8_t>& message)>;
    void SetSendFilter(SendFilter filter) { sendFilter_ = std::move(filter); }

protected:
    bool SendToHost(const uint8_t* bytes, uint32_t size) override;

private:
    explicit LoopbackCarrier(std::shared_ptr<LoopbackWire> wire);
    void Serve();

    std::shared_ptr<LoopbackWire> wire_;
    SendFilter sendFilter_;
    friend struct LoopbackWire;
};
