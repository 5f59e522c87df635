/*
 * Runs network endpoints against each other in one process over the loopback address. One hosts,
 * the other connects to the port it got, and the test's own thread polls both. Both sides get a
 * Connected event with a peer number of their own, which later calls on that side use. A second
 * test covers a port already taken and a host name that cannot be found.
 */
#include "platform/net/net_endpoint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace {

// Polls both endpoints, keeping what each yields, until `wanted` has an
// event of the type (at most 3 s); that event is taken out.
struct Pair {
    plat::NetEndpoint host, client;
    // Events that were not awaited yet stay here in order of arrival for a later call.
    std::deque<plat::NetEvent> hostEvents, clientEvents;

    bool Await(bool fromHost, plat::NetEventType type, plat::NetEvent& out) {
        std::deque<plat::NetEvent>& events = fromHost ? hostEvents : clientEvents;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (;;) {
            for (auto it = events.begin(); it != events.end(); ++it)
                if (it->type == type) {
                    out = std::move(*it);
                    events.erase(it);
                    return true;
                }
            // Checked after the search, so an event from the last round of polling is still found
            // when the time is up.
            if (std::chrono::steady_clock::now() > end)
                return false;
            plat::NetEvent e;
            while (host.Poll(e, 1))
                hostEvents.push_back(std::move(e));
            while (client.Poll(e, 1))
                clientEvents.push_back(std::move(e));
        }
    }
};

TEST(NetEndpoint, CarriesPacketsInOrderAndTheReasonOfADisconnect) {
    Pair pair;
    plat::NetEndpoint& host = pair.host;
    plat::NetEndpoint& client = pair.client;
    std::string error;
    // Port 0 lets the system pick a free one, which LocalPort then tells.
    ASSERT_TRUE(host.Host("127.0.0.1", 0, 4, error)) << error;
    const uint16_t port = host.LocalPort();
    ASSERT_NE(port, 0);
    EXPECT_EQ(host.LocalAddress(), "127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(client.Connect("127.0.0.1", port, 0xC0FFEE, error)) << error;

    plat::NetEvent event;
    ASSERT_TRUE(pair.Await(true, plat::NetEventType::Connected, event));
    EXPECT_EQ(event.word, 0xC0FFEEu) << "the connect word arrives";
    const uint32_t peer = event.peer;
    plat::NetEvent up;
    ASSERT_TRUE(pair.Await(false, plat::NetEventType::Connected, up));

    // Large packets are split on the way and still arrive whole and in order.
    for (uint32_t i = 0; i < 20; ++i) {
        // Sizes run from 1 byte to 28501 (19 * 1500 + 1). The fill byte is the packet's number, so
        // size and content both show a swap.
        std::vector<uint8_t> packet(i * 1500 + 1, uint8_t(i));
        ASSERT_TRUE(client.Send(up.peer, packet.data(), uint32_t(packet.size())));
    }
    std::vector<uint8_t> tooLarge(plat::kNetMaxPacketSize + 1);
    EXPECT_FALSE(client.Send(up.peer, tooLarge.data(), uint32_t(tooLarge.size())));
    for (uint32_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(pair.Await(true, plat::NetEventType::Received, event)) << i;
        EXPECT_EQ(event.peer, peer);
        ASSERT_EQ(event.data.size(), i * 1500 + 1);
        EXPECT_EQ(event.data.front(), uint8_t(i));
    }

    host.Disconnect(peer, 3);
    ASSERT_TRUE(pair.Await(false, plat::NetEventType::Disconnected, event));
    EXPECT_EQ(event.word, 3u);
    // Ten bytes are well within the size limit, so only the lost peer can make this fail.
    EXPECT_FALSE(client.Send(up.peer, tooLarge.data(), 10)) << "the peer is gone";
}

TEST(NetEndpoint, ReportsAPortInUseAndAnUnknownHost) {
    plat::NetEndpoint first, second, client;
    std::string error;
    ASSERT_TRUE(first.Host("127.0.0.1", 0, 1, error));
    EXPECT_FALSE(second.Host("127.0.0.1", first.LocalPort(), 1, error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    // The .invalid domain is reserved and never resolves.
    EXPECT_FALSE(client.Connect("no.such.host.invalid", 5555, 0, error));
    EXPECT_FALSE(client.IsOpen());
}

} // namespace
