/*
 * Runs real EnetCarrier hosts and clients against each other over loopback within one process, and
 * checks joining, message order, size limits, refusals and the search for hosts. Nothing moves
 * unless a side is pumped, so the helpers join, collect or search while keeping the host going,
 * and each wait has a deadline that turns a hang into a failed check. Hosts open port 0, and the
 * other side asks LocalPort for the port actually given. The last test needs no host, as it hands
 * encoded answers straight to the search.
 */
#include "gameloop/enet_carrier.h"
#include "gameloop/game_command.h"
#include "gameloop/game_log.h"
#include "gameloop/net_host_search.h"
#include "gameloop/net_messages.h"
#include "platform/endian.h"
#include "platform/net/net_endpoint.h"
#include "tests/gameloop/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Host and joiner must present the same value; the tests use this plus one for a machine that does
// not match.
constexpr uint32_t kEnetVersion = 77;

// Builds a 20-byte command: four zero bytes, the player, a zero, the type as a little-endian
// 16-bit value, then filler. EnetCommand(2, 3) gives 00 00 00 00 02 00 03 00 followed by twelve
// bytes of 5A. The tests pass the sender's own player number.
std::vector<uint8_t> EnetCommand(uint8_t player, uint16_t type) {
    std::vector<uint8_t> m(20, 0x5A);
    plat::StoreLE32(m.data(), 0);
    m[4] = player;
    m[5] = 0;
    plat::StoreLE16(m.data() + 6, type);
    return m;
}

// Joins on a thread while the host pumps, as the host's game loop would.
std::unique_ptr<EnetCarrier> JoinWhilePumping(EnetCarrier& host, uint32_t version, NetRefusal& refusal,
                                              std::string* errorOut = nullptr) {
    std::unique_ptr<EnetCarrier> client;
    std::string error;
    std::thread joiner(
        [&] { client = EnetCarrier::Join("127.0.0.1", host.LocalPort(), version, 3000, refusal, error); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < end && !client && refusal == NetRefusal::Other) {
        host.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread writes client and error through references to this frame, so it must have ended
    // before they are read or go out of scope. Destroying a thread that was not joined would also
    // end the program.
    joiner.join();
    if (errorOut)
        *errorOut = error;
    return client;
}

// The game messages of each carrier, pumping them all, until each has `count`.
std::vector<std::vector<std::vector<uint8_t>>> Collect(std::vector<EnetCarrier*> carriers, size_t count) {
    std::vector<std::vector<std::vector<uint8_t>>> got(carriers.size());
    std::vector<uint8_t> buffer(kMaxGameMessageSize);
    // When the time runs out, the lists are returned as they are, and the caller's comparison
    // fails instead of the test hanging.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (bool done = false; !done && std::chrono::steady_clock::now() < end;) {
        done = true;
        for (size_t i = 0; i < carriers.size(); ++i) {
            // Drains one carrier before going on to the next. System results and player-list
            // messages are passed over without ending the loop; a code other than Data or System
            // ends it.
            for (;;) {
                // size goes in as the room in the buffer and comes back as the message length, so
                // it has to be set afresh for each call.
                uint32_t size = uint32_t(buffer.size()), sender = 0;
                const NetReceive code = carriers[i]->ReceiveNetMessage(buffer.data(), size, sender);
                if (code == NetReceive::Data && NetMessageKind(buffer.data(), size) != kNetKindPlayers)
                    got[i].emplace_back(buffer.begin(), buffer.begin() + size);
                else if (code != NetReceive::System && code != NetReceive::Data)
                    break;
            }
            // One carrier that is still short keeps all of them going for another round. Messages
            // beyond count that arrive meanwhile are kept, so a caller can notice a surplus.
            done = done && got[i].size() >= count;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

TEST(EnetCarrier, HostAndClientsOn127001ShareOneOrderAndARogueIsDropped) {
    GameLogCapture log;
    std::string error;
    // The host's clock, read through the reference the lambda captures. It moves only when the
    // test adds to it, and it is declared before the host so that it outlives it.
    uint32_t now = 0;
    auto host = EnetCarrier::HostSession("127.0.0.1", 0, kEnetVersion, error, [&] { return now; });
    ASSERT_TRUE(host) << error;
    NetRefusal refusal = NetRefusal::Other;
    auto a = JoinWhilePumping(*host, kEnetVersion, refusal);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->LocalPlayerId(), 1);
    // Has to be put back before each join, because JoinWhilePumping pumps only while this still
    // reads Other.
    refusal = NetRefusal::Other;
    auto b = JoinWhilePumping(*host, kEnetVersion, refusal);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->LocalPlayerId(), 2);
    refusal = NetRefusal::Other;
    std::string refused;
    EXPECT_FALSE(JoinWhilePumping(*host, kEnetVersion + 1, refusal, &refused));
    EXPECT_EQ(refusal, NetRefusal::Version) << "the reason word reaches the refused machine";
    EXPECT_NE(refused.find("version differs"), std::string::npos) << "the player reads why: " << refused;

    host->Host()->SetSpeed(10.0f);
    host->Host()->SetSynchronisation(true);
    for (int i = 0; i < 5; ++i) {
        auto ma = EnetCommand(1, 2), mb = EnetCommand(2, 3), mh = EnetCommand(0, 4);
        ASSERT_TRUE(a->Send(ma.data(), uint32_t(ma.size())));
        ASSERT_TRUE(b->Send(mb.data(), uint32_t(mb.size())));
        ASSERT_TRUE(host->Send(mh.data(), uint32_t(mh.size())));
        // Each round moves the clock by 100, so the five rounds cover 500 whatever the real time
        // taken.
        now += 100;
        host->Pump();
    }
    // Five rounds of three commands make 15; the other three are messages the host's stream
    // carries besides the commands sent here.
    auto got = Collect({host.get(), a.get(), b.get()}, 15 + 3);
    EXPECT_EQ(got[0].size(), 18u);
    // Comparing whole lists checks content and order together: both clients must see the three
    // senders' commands interleaved just as the host does.
    EXPECT_EQ(got[1], got[0]);
    EXPECT_EQ(got[2], got[0]);
    // The rogue sends a time record of its own: it is dropped, the others go on.
    const std::vector<uint8_t> rogue = WriteNetTime({0, 999999, 10.0f, 1});
    b->SendRaw(rogue.data(), uint32_t(rogue.size()));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Both ends are pumped, since the host has to read the record and drop the link, and the
    // client then has to hear of it.
    while (b->IsConnected() && std::chrono::steady_clock::now() < end) {
        host->Pump();
        b->Pump();
    }
    EXPECT_FALSE(b->IsConnected());
    EXPECT_EQ(b->EndReason(), uint32_t(NetRefusal::Other));
    // The host counts itself, so this is the host and the first client.
    EXPECT_EQ(host->ConnectedPlayers(), 2);

    host->Close();
    const auto end2 = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // From here only the client is pumped; the host does no more after Close.
    while (a->IsConnected() && std::chrono::steady_clock::now() < end2)
        a->Pump();
    EXPECT_FALSE(a->IsConnected()) << "the client hears that the session ended";
}

// How a joining machine reads the end of its link before it was let in: the
// host's reason word is its refusal, and a link that ends without one (it
// timed out) is a host that did not answer, not one that refused.
TEST(EnetCarrier, AJoinReadsTheEndOfItsLinkAsTheHostsRefusalOrAsNoAnswer) {
    GameLogCapture log;
    const struct {
        // The word the host ends the link with. Zero stands for no word at all, and 99 is one that
        // the joiner reads as Other.
        uint32_t word;
        NetRefusal refusal;
        const char* said;
    } cases[] = {
        {0, NetRefusal::None, "did not answer"},
        {uint32_t(NetRefusal::Full), NetRefusal::Full, "all its players"},
        {99, NetRefusal::Other, "gave no reason"},
    };
    for (const auto& c : cases) {
        // A bare endpoint plays the host, so that the test can end the link with a word of its
        // choice, including 99.
        plat::NetEndpoint host;
        std::string error;
        ASSERT_TRUE(host.Host("127.0.0.1", 0, 4, error)) << error;
        NetRefusal refusal = NetRefusal::Other;
        std::unique_ptr<EnetCarrier> client;
        // Set once Join has returned and its result is stored. It is atomic because the polling
        // loop reads it from the other thread.
        std::atomic<bool> joined{false};
        std::thread joiner([&] {
            client = EnetCarrier::Join("127.0.0.1", host.LocalPort(), kEnetVersion, 3000, refusal, error);
            joined = true;
        });
        // The host takes the link and ends it at once with the word.
        plat::NetEvent event;
        // Polling goes on after the disconnect until Join has returned, so the endpoint stays
        // served while the end of the link travels to the joiner.
        while (!joined)
            if (host.Poll(event, 5) && event.type == plat::NetEventType::Connected)
                host.Disconnect(event.peer, c.word);
        // Only after this may client, refusal and error be read, as the thread writes all three.
        joiner.join();
        EXPECT_FALSE(client) << c.word;
        EXPECT_EQ(refusal, c.refusal) << c.word;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.word << ": " << error;
    }
}

// The largest message of the game crosses the network whole to every peer,
// from a client and from the host; one byte more is refused at the sender
// with a log line, and nothing of it arrives.
TEST(EnetCarrier, TheLargestGameMessageArrivesWholeAndALargerOneIsRefusedAtTheSender) {
    GameLogCapture captured;
    std::string error;
    // The clock stands still at 0 here. The lists compared at the end hold only the commands sent,
    // with no extra messages as in the ordering test.
    auto host = EnetCarrier::HostSession("127.0.0.1", 0, kEnetVersion, error, [] { return 0u; });
    ASSERT_TRUE(host) << error;
    NetRefusal refusal = NetRefusal::Other;
    auto client = JoinWhilePumping(*host, kEnetVersion, refusal);
    ASSERT_TRUE(client) << "reason " << uint32_t(refusal);
    struct Case {
        const char* what;
        EnetCarrier* from;
        uint8_t player;
        uint32_t size;
        // Whether Send is expected to accept the message; those accepted make up the list each
        // peer must receive.
        bool sent;
    };
    const Case cases[] = {
        {"the largest, from a client", client.get(), 1, kMaxGameMessageSize, true},
        {"the largest, from the host", host.get(), 0, kMaxGameMessageSize, true},
        {"one byte short of it", client.get(), 1, kMaxGameMessageSize - 1, true},
        {"one byte more, from a client", client.get(), 1, kMaxGameMessageSize + 1, false},
        {"one byte more, from the host", host.get(), 0, kMaxGameMessageSize + 1, false},
    };
    std::vector<std::vector<uint8_t>> sent;
    for (const Case& c : cases) {
        std::vector<uint8_t> m = EnetCommand(c.player, 2);
        m.resize(c.size);
        // Starts at 8 to leave the command's header as it is. The pattern steps by 31 modulo 256
        // and so repeats only after 256 bytes: for a size that is a multiple of 256 it begins 248,
        // 23, 54. Lost or misplaced stretches therefore show up, and the size shifts the pattern
        // between messages.
        for (size_t i = 8; i < m.size(); ++i)
            m[i] = uint8_t(i * 31 + c.size);
        // Counted before the send, so that a new line can be put down to this refusal and not to
        // an earlier one.
        const size_t logged = captured.lines.size();
        EXPECT_EQ(c.from->Send(m.data(), uint32_t(m.size())), c.sent) << c.what;
        if (c.sent)
            sent.push_back(m);
        else
            EXPECT_GT(captured.lines.size(), logged) << c.what << ": a log line says why";
        // Pumped before the next case sends, because the comparison below expects the messages in
        // the order of the cases, whether they came from the client or the host.
        host->Pump();
    }
    const auto got = Collect({host.get(), client.get()}, sent.size());
    EXPECT_EQ(got[0], sent) << "every peer has each message whole, in one order, and nothing more";
    EXPECT_EQ(got[1], sent);
    // Refusing an oversized message costs the sender only that message, not its link.
    EXPECT_TRUE(client->IsConnected());
}

} // namespace

namespace {

// Pumps the host while the search takes answers, until it lists a host or
// the time is up.
void SearchWhilePumping(EnetCarrier& host, NetHostSearch& search) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end && search.Hosts().empty()) {
        host.Pump();
        // The time passed stays at 0, the same as at Start, so the search never grows old enough
        // to begin again during the wait.
        search.Refresh(0, 2);
    }
}

} // namespace

// A machine looking for hosts finds the session with its name and players
// while it takes players, and nothing once it is closed for joining or for
// another version; the client's name reaches the host.
TEST(EnetCarrier, ASearchOnTheNetworkFindsAnOpenSessionAndTheHostLearnsItsPlayersNames) {
    GameLogCapture quiet;
    std::string error;
    std::unique_ptr<EnetCarrier> host = EnetCarrier::HostSession("127.0.0.1", 0, kEnetVersion, error);
    ASSERT_TRUE(host) << error;
    host->SetPlayerName("Hosting");
    NetRefusal refusal = NetRefusal::Other;
    std::unique_ptr<EnetCarrier> client = JoinWhilePumping(*host, kEnetVersion, refusal);
    ASSERT_TRUE(client) << "reason " << uint32_t(refusal);
    client->SetPlayerName("Second");

    NetHostSearch search;
    ASSERT_TRUE(search.Start("127.0.0.1", host->LocalPort(), kEnetVersion, 0, error)) << error;
    SearchWhilePumping(*host, search);
    ASSERT_EQ(search.Hosts().size(), 1u);
    // A reference into the search's own list, so it is used only before the search is started
    // again below.
    const NetFoundHost& found = search.Hosts()[0];
    EXPECT_EQ(found.address, "127.0.0.1");
    EXPECT_EQ(found.port, host->LocalPort());
    // No session name has been set yet, and the host's player name is not used in its place.
    EXPECT_EQ(found.sessionName, kNetNewSessionName);
    // The host counts as a player, so one client makes two.
    EXPECT_EQ(found.players, 2);
    EXPECT_EQ(found.maxPlayers, kNetMaxPlayers);
    EXPECT_EQ(host->Host()->PlayerName(0), "Hosting");
    EXPECT_EQ(host->Host()->PlayerName(1), "Second");

    // The same host found again replaces its entry.
    host->Host()->SetSessionName("Hosting");
    ASSERT_TRUE(search.Start("127.0.0.1", host->LocalPort(), kEnetVersion, 0, error)) << error;
    for (int i = 0; i < 200 && search.Hosts()[0].sessionName != "Hosting"; ++i) {
        host->Pump();
        search.Refresh(0, 2);
    }
    // Still one entry: an answer from an address and port already listed updates it instead of
    // adding a second.
    ASSERT_EQ(search.Hosts().size(), 1u);
    EXPECT_EQ(search.Hosts()[0].sessionName, "Hosting");

    struct Case {
        const char* what;
        uint32_t version;
        // Each case changes one condition and leaves the other as it was when the host was found,
        // so the silence has a single cause.
        bool open;
    } silent[] = {{"another version", kEnetVersion + 1, true}, {"closed for joining", kEnetVersion, false}};
    for (const Case& c : silent) {
        SCOPED_TRACE(c.what);
        host->Host()->SetOpen(c.open);
        NetHostSearch other;
        ASSERT_TRUE(other.Start("127.0.0.1", host->LocalPort(), c.version, 0, error)) << error;
        // An answer that must not come cannot be waited for, so both sides get a fixed 50 rounds
        // in which one could have arrived.
        for (int i = 0; i < 50; ++i) {
            host->Pump();
            other.Refresh(0, 2);
        }
        EXPECT_TRUE(other.Hosts().empty());
    }
    // The session goes on after the queries.
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(host->ConnectedPlayers(), 2);
}

// A refresh after a while asks again, keeping what the last search found
// as the previous list.
TEST(NetHostSearch, ARefreshAfterAWhileStartsAgainAndKeepsThePreviousList) {
    NetHostSearch search;
    std::string error;
    // The clock starts at 1000 here, so the refresh times below are counted from 1000 and not from
    // zero.
    ASSERT_TRUE(search.Start("127.0.0.1", 9, kEnetVersion, 1000, error)) << error;
    NetHostAnswer answer{kEnetVersion, 5555, 1, 4, "A"};
    const std::vector<uint8_t> a = WriteNetHostAnswer(answer);
    search.TakeAnswer("10.0.0.1", a.data(), uint32_t(a.size()));
    // The same address with another port is a separate host, which is why two entries are expected
    // below.
    answer.port = 5556;
    const std::vector<uint8_t> b = WriteNetHostAnswer(answer);
    search.TakeAnswer("10.0.0.1", b.data(), uint32_t(b.size()));
    answer.versionWord = kEnetVersion + 1;
    const std::vector<uint8_t> c = WriteNetHostAnswer(answer);
    search.TakeAnswer("10.0.0.2", c.data(), uint32_t(c.size()));
    EXPECT_EQ(search.Hosts().size(), 2u) << "a host of another version is not listed";
    // One millisecond short of the interval changes nothing; the refresh at exactly the interval
    // moves both entries to the previous list and leaves the current one empty.
    search.Refresh(1000 + NetHostSearch::kRefreshMs - 1);
    EXPECT_EQ(search.Hosts().size(), 2u);
    EXPECT_TRUE(search.PreviousHosts().empty());
    search.Refresh(1000 + NetHostSearch::kRefreshMs);
    EXPECT_TRUE(search.Hosts().empty());
    EXPECT_EQ(search.PreviousHosts().size(), 2u);
    // Starting again does not stop the search; that takes Cancel.
    EXPECT_TRUE(search.Running());
    search.Cancel();
    EXPECT_FALSE(search.Running());
}
