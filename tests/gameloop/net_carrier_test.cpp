/*
 * Exercises the network layer of the game inside one process, from single messages up to whole
 * sessions. The first tests write messages, damage single fields and expect the readers to refuse
 * them. The others build a LoopbackSession, a host and its clients on a clock that only the test
 * moves; messages travel when a carrier is pumped or drained, so the order of Send, Pump and
 * changes of the clock is part of each test. The host puts commands and time records into one
 * order for all peers, sets the pace of game time, compares the peers' checks, serves blocks and
 * drops peers that break the rules.
 */
#include "gameloop/game_command.h"
#include "gameloop/game_log.h"
#include "gameloop/loopback_carrier.h"
#include "gameloop/net_messages.h"
#include "platform/endian.h"
#include "tests/gameloop/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kVersion = 0x1234;

// The code is kept with the bytes because game messages and system notices arrive through the same
// call.
struct Received {
    NetReceive code;
    std::vector<uint8_t> bytes;
};

// Every message the carrier has for its game now.
std::vector<Received> Drain(NetCarrier& carrier) {
    std::vector<Received> out;
    std::vector<uint8_t> buffer(kMaxGameMessageSize);
    for (;;) {
        // The size goes in as the room in the buffer and comes back as the length of the message,
        // so it has to be set again for each call.
        uint32_t size = uint32_t(buffer.size()), sender = 0;
        const NetReceive code = carrier.ReceiveNetMessage(buffer.data(), size, sender);
        // Any other result ends the loop, so a lost session looks like an empty queue here;
        // callers ask IsConnected to tell them apart.
        if (code != NetReceive::Data && code != NetReceive::System)
            return out;
        out.push_back({code, std::vector<uint8_t>(buffer.begin(), buffer.begin() + size)});
    }
}

// Builds a message with the header that game commands share: a zero word as its kind, the player
// at 4, a zero at 5 and the type at 6. The payload is filled with 0xAB and has no meaning, since
// the carrier passes it on without reading it.
std::vector<uint8_t> Command(uint8_t player, uint16_t type, uint32_t payloadSize) {
    std::vector<uint8_t> m(kGameMessageHeaderSize + payloadSize, 0xAB);
    plat::StoreLE32(m.data(), 0);
    m[4] = player;
    m[5] = 0;
    plat::StoreLE16(m.data() + 6, type);
    return m;
}

// A check message as a peer would post it: its 30 compared words from
// `seed`, its game time, a sequence number and a company name.
std::vector<uint8_t> Check(uint8_t player, uint32_t gameTime, uint32_t seed, uint32_t sequence,
                           const char* company) {
    // kNetCheckSize includes the 8 header bytes, which Command adds by itself. The filler is then
    // cleared, so that two checks differ only in what is written below.
    std::vector<uint8_t> m = Command(player, kNetTypeCheck, kNetCheckSize - 8);
    std::memset(m.data() + 8, 0, kNetCheckSize - 8);
    // Seed 100 fills the thirty words with 100 to 129. They take 120 bytes after the header, so
    // the company name behind them lies outside the comparison.
    for (uint32_t w = 0; w < kNetCheckComparedWords; ++w)
        plat::StoreLE32(m.data() + 8 + 4 * w, seed + w);
    plat::StoreLE32(m.data() + kNetCheckTimeOffset, gameTime);
    plat::StoreLE32(m.data() + kNetCheckSequenceOffset, sequence);
    // strncpy fills the rest of the 32 bytes with zeros after a shorter name.
    std::strncpy(reinterpret_cast<char*>(m.data() + 8 + 120), company, 32);
    return m;
}

bool Send(NetCarrier& carrier, const std::vector<uint8_t>& m) {
    return carrier.Send(m.data(), uint32_t(m.size()));
}

// A host on a clock that the test moves, and clients joined to it.
struct LoopbackSession {
    // The host's clock reads this member through the captured this pointer at each call, so a
    // session must stay where it was created. Time stands still unless a test adds to it.
    uint32_t now = 1000;
    std::unique_ptr<LoopbackCarrier> host = LoopbackCarrier::HostSession(kVersion, [this] { return now; });
    // Declared after the host, so the clients are destroyed before it. Each is held by pointer,
    // which keeps the references that Join returns valid while the vector grows.
    std::vector<std::unique_ptr<LoopbackCarrier>> clients;

    // For joins that must succeed; tests of refusals call LoopbackCarrier::Join themselves and
    // look at the reason.
    LoopbackCarrier& Join() {
        NetRefusal refusal;
        clients.push_back(LoopbackCarrier::Join(*host, kVersion, refusal));
        EXPECT_EQ(refusal, NetRefusal::None);
        return *clients.back();
    }
    // The game messages (kind 0 and 2) a carrier has received, dropping
    // notices and the player list.
    static std::vector<std::vector<uint8_t>> Game(NetCarrier& carrier) {
        // Draining takes the messages out of the carrier, so a second call returns only what has
        // come since, and dropped notices cannot be read later.
        std::vector<std::vector<uint8_t>> out;
        for (Received& r : Drain(carrier))
            if (r.code == NetReceive::Data)
                out.push_back(std::move(r.bytes));
        return out;
    }
};

// Every reader gets a valid message first and then variants with one thing wrong, so a refusal can
// be put down to that one field.
TEST(NetMessages, ReadersRefuseWhatTheBytesDoNotHold) {
    // Written as the kind, game time 1000 at offset 4, allowed time 3000 at 8, speed at 12 and the
    // in-sync word at 16. Putting 999 at offset 8 therefore places the allowed time just before
    // the game time.
    const std::vector<uint8_t> time = WriteNetTime({1000, 3000, 10.0f, 1});
    ASSERT_TRUE(ReadNetTime(time.data(), uint32_t(time.size())));
    EXPECT_EQ(ReadNetTime(time.data(), uint32_t(time.size()))->allowedTime, 3000u);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Takes the message by value, so the valid original stays unchanged for the next variant.
    auto patched = [](std::vector<uint8_t> m, size_t at, uint32_t value) {
        plat::StoreLE32(m.data() + at, value);
        return m;
    };
    std::vector<uint8_t> shortTime = time;
    shortTime.pop_back();
    // The bit pattern of a quiet NaN in a 32 bit float. It compares false with every number, so a
    // plain range check could let it through.
    uint32_t nan = 0x7FC00000;
    const std::vector<Case> times = {
        {"short", shortTime},
        {"allowed before game time", patched(time, 8, 999)},
        {"speed not a number", patched(time, 12, nan)},
        {"in-sync neither 0 nor 1", patched(time, 16, 7)},
        {"another kind", patched(time, 0, 0)},
    };
    for (const Case& c : times)
        EXPECT_FALSE(ReadNetTime(c.bytes.data(), uint32_t(c.bytes.size()))) << c.what;

    const std::vector<uint8_t> id = WriteNetPlayerId(2);
    EXPECT_EQ(ReadNetPlayerId(id.data(), uint32_t(id.size())), 2u);
    EXPECT_FALSE(ReadNetPlayerId(patched(id, 8, 0).data(), 12)) << "the host's own id";
    EXPECT_FALSE(ReadNetPlayerId(patched(id, 8, 4).data(), 12)) << "beyond four players";
    EXPECT_FALSE(ReadNetPlayerId(id.data(), 11));

    // This message is 12 bytes long like the player id's, so the length cannot tell them apart and
    // the reader has to look at the kind.
    const std::vector<uint8_t> flags = WriteNetPlayerFlags(0xA5C3);
    ASSERT_EQ(flags.size(), kNetPlayerFlagsSize);
    EXPECT_EQ(plat::LoadLE16(flags.data() + 8), 0xA5C3) << "a u16 behind the header";
    EXPECT_EQ(ReadNetPlayerFlags(flags.data(), 12), 0xA5C3);
    EXPECT_FALSE(ReadNetPlayerFlags(id.data(), 12)) << "a player id's message";
    EXPECT_FALSE(ReadNetPlayerFlags(flags.data(), 11));

    // Player 1 stands at offset 8, bit 3 at 12 and the on byte at 16. Valid bits are 0 to 7, and
    // the on byte must be 0 or 1.
    const std::vector<uint8_t> flag = WriteNetFlagRequest(1, {1, 3, true});
    ASSERT_TRUE(ReadNetFlagRequest(flag.data(), uint32_t(flag.size())));
    EXPECT_FALSE(ReadNetFlagRequest(patched(flag, 12, 8).data(), 20)) << "bit beyond a byte";
    EXPECT_FALSE(ReadNetFlagRequest(patched(flag, 8, 9).data(), 20)) << "no such player";
    std::vector<uint8_t> badOn = flag;
    badOn[16] = 2;
    EXPECT_FALSE(ReadNetFlagRequest(badOn.data(), 20));

    const std::vector<uint8_t> request = WriteNetBlockRequest(1, {2, 1024});
    ASSERT_TRUE(ReadNetBlockRequest(request.data(), 16));
    EXPECT_FALSE(ReadNetBlockRequest(patched(request, 8, 10).data(), 16)) << "block id beyond the table";

    std::vector<uint8_t> block(1500, 7);
    // From offset 1024 of a 1500 byte block 476 bytes remain. The word at offset 12 is that count,
    // and more than 1024 is refused even though the message has its full size.
    const std::vector<uint8_t> piece = WriteNetBlockPiece(block, 1024);
    auto read = ReadNetBlockPiece(piece.data(), uint32_t(piece.size()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->offset, 1024u);
    EXPECT_EQ(read->data.size(), 476u);
    EXPECT_FALSE(ReadNetBlockPiece(patched(piece, 12, 1025).data(), kNetBlockPieceSize)) << "over 1024 bytes";
    EXPECT_FALSE(ReadNetBlockPiece(piece.data(), kNetBlockPieceSize - 1));

    const std::vector<uint8_t> check = Check(1, 60000, 5, 9, "A");
    ASSERT_TRUE(ReadNetCheck(check.data(), kNetCheckSize));
    EXPECT_EQ(ReadNetCheck(check.data(), kNetCheckSize)->gameTime, 60000u);
    EXPECT_FALSE(ReadNetCheck(check.data(), kNetCheckSize - 1));

    // One bit for each player: 0x3 is players 0 and 1, while 0x10 is bit 4, beyond the four
    // players of a session.
    const std::vector<uint8_t> players = WriteNetPlayers(0x3);
    EXPECT_EQ(ReadNetPlayers(players.data(), 8), 3u);
    EXPECT_FALSE(ReadNetPlayers(patched(players, 4, 0x10).data(), 8)) << "a fifth player";
}

// The version word is the CRC-32 of the version text, so that peers built
// from the same version agree on it.
TEST(NetMessages, VersionWordIsTheCrcOfTheText) {
    // 0xCBF43926 is the well known check value of CRC-32 for these nine digits; another polynomial
    // or bit order would give a different number.
    EXPECT_EQ(NetVersionWord("123456789"), 0xCBF43926u);
    EXPECT_EQ(NetVersionWord(""), 0u);
    // A null pointer is accepted and gives 0.
    EXPECT_EQ(NetVersionWord(nullptr), 0u);
}

// Names and host answers come from other machines and end up as text, so their readers accept only
// lengths that match the bytes and no control bytes.
TEST(NetMessages, NamesAndHostAnswersHoldOnlyTextOfTheirLength) {
    auto bytes = [](std::vector<uint8_t> head, const std::string& text) {
        head.insert(head.end(), text.begin(), text.end());
        return head;
    };
    const std::vector<uint8_t> name = WriteNetPlayerName("Second");
    EXPECT_EQ(ReadNetPlayerName(name.data(), uint32_t(name.size())), "Second");
    // The message is 36 bytes long: four for the kind and the 32 that are left of the 40.
    EXPECT_EQ(WriteNetPlayerName(std::string(40, 'x')).size(), 4u + kNetPlayerNameMax) << "cut to 32 bytes";
    // Kind 6 as a little-endian word with nothing behind it, which makes it both the empty name
    // and the start of the other cases.
    const std::vector<uint8_t> kind6 = {6, 0, 0, 0};
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> names = {
        {"empty", kind6},
        {"33 bytes", bytes(kind6, std::string(33, 'x'))},
        {"a control byte", bytes(kind6, "A\nB")},
        {"a zero byte", bytes(kind6, std::string("A\0", 2))},
        {"another kind", bytes({5, 0, 0, 0}, "Second")},
    };
    for (const auto& [what, m] : names)
        EXPECT_FALSE(ReadNetPlayerName(m.data(), uint32_t(m.size()))) << what;

    // The number in a query is read back unchanged, and a query has one exact size.
    EXPECT_EQ(ReadNetHostQuery(WriteNetHostQuery(9).data(), kNetHostQuerySize), 9u);
    EXPECT_FALSE(ReadNetHostQuery(WriteNetHostQuery(9).data(), kNetHostQuerySize - 1));
    const NetHostAnswer answer{kVersion, 0x1500, 2, 4, "Hosting"};
    const std::vector<uint8_t> a = WriteNetHostAnswer(answer);
    const auto read = ReadNetHostAnswer(a.data(), uint32_t(a.size()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sessionName, "Hosting");
    EXPECT_EQ(read->port, 0x1500);
    EXPECT_EQ(read->players, 2);
    // The cases set single bytes: the last tag byte at 3, the port at 8 and 9, the players at 10,
    // the length of the name at 12 and its text from 13. Port 0x1500 has a zero low byte, so
    // clearing byte 9 alone makes the port 0. "Hosting" has 7 letters, so a length of 8 reaches
    // past the end.
    auto changed = [&a](size_t at, uint8_t value) {
        std::vector<uint8_t> m = a;
        m[at] = value;
        return m;
    };
    std::vector<uint8_t> longer = a;
    longer.push_back('x');
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> answers = {
        {"name longer than its bytes", changed(12, 8)},
        {"no name", changed(12, 0)},
        {"bytes beyond the name", longer},
        {"more players than it takes", changed(10, 5)},
        {"no players", changed(10, 0)},
        {"port 0", changed(9, 0)},
        {"a control byte in the name", changed(13, 7)},
        {"a query's tag", changed(3, 'Q')},
    };
    for (const auto& [what, m] : answers)
        EXPECT_FALSE(ReadNetHostAnswer(m.data(), uint32_t(m.size()))) << what;
}

TEST(NetHost, TheHostKnowsEachPlayersNameUntilThePlayerLeaves) {
    GameLogCapture log;
    LoopbackSession s;
    s.host->SetPlayerName("Hosting");
    LoopbackCarrier& a = s.Join();
    a.Pump();
    EXPECT_EQ(s.host->Host()->PlayerName(1), "Unnamed");
    // The literal is split because c is a hex digit and would otherwise be read as part of the \x
    // escape.
    a.SetPlayerName("Se\x01"
                    "cond");
    s.host->Pump();
    EXPECT_EQ(s.host->Host()->PlayerName(0), "Hosting");
    EXPECT_EQ(s.host->Host()->PlayerName(1), "Se?cond") << "a control byte is not sent";
    // A name that does not hold is dropped; the player and its name stay.
    a.SendRaw(WriteNetPlayerName("x").data(), 4);
    s.host->Pump();
    EXPECT_TRUE(a.IsConnected());
    EXPECT_EQ(s.host->Host()->PlayerName(1), "Se?cond");
    // A long name is cut to 32 bytes, and not within a character.
    a.SetPlayerName(std::string(31, 'x') + "\xC3\xA9!");
    s.host->Pump();
    EXPECT_EQ(s.host->Host()->PlayerName(1), std::string(31, 'x'));
    // Removing the player also removes its name, so the next one to get id 1 does not inherit it.
    s.host->Host()->Refuse(1, NetRefusal::Other);
    EXPECT_EQ(s.host->Host()->PlayerName(1), "Unnamed");
}

TEST(NetHost, AdmitsThreeClientsWithTheirIdsAndRefusesWithTheReason) {
    LoopbackSession s;
    EXPECT_TRUE(s.host->IsHost());
    EXPECT_EQ(s.host->LocalPlayerId(), 0);
    // The host is player 0, and clients get the lowest free id in the order they join.
    for (uint16_t id = 1; id <= 3; ++id)
        EXPECT_EQ(s.Join().LocalPlayerId(), id);
    EXPECT_EQ(s.host->ConnectedPlayers(), 4);
    // The client learns the number of players from a message, so it has to be pumped before it can
    // know of the two that joined after it.
    s.clients[0]->Pump();
    EXPECT_EQ(s.clients[0]->ConnectedPlayers(), 4);

    NetRefusal refusal;
    EXPECT_FALSE(LoopbackCarrier::Join(*s.host, kVersion, refusal));
    EXPECT_EQ(refusal, NetRefusal::Full);

    // A player that leaves frees its id, and every other peer hears of it.
    s.clients[1]->Close();
    Drain(*s.clients[0]);
    s.host->Pump();
    EXPECT_EQ(s.host->ConnectedPlayers(), 3);
    EXPECT_EQ(LoopbackCarrier::Join(*s.host, kVersion, refusal)->LocalPlayerId(), 2);

    struct Case {
        const char* what;
        uint32_t version;
        bool open, sessionOpen;
        NetRefusal refusal;
    };
    const Case cases[] = {
        {"another version", kVersion + 1, true, true, NetRefusal::Version},
        {"no session", kVersion, true, false, NetRefusal::NoSession},
        {"closed for joining", kVersion, false, true, NetRefusal::Closed},
    };
    // Each case gets a session of its own with one ground for refusal, so no other reason can come
    // first.
    for (const Case& c : cases) {
        LoopbackSession other;
        other.host->Host()->SetOpen(c.open);
        other.host->Host()->SetSessionOpen(c.sessionOpen);
        EXPECT_FALSE(LoopbackCarrier::Join(*other.host, c.version, refusal)) << c.what;
        EXPECT_EQ(refusal, c.refusal) << c.what;
    }
}

TEST(NetHost, EveryPeerSeesCommandsAndTimeRecordsInOneOrder) {
    LoopbackSession s;
    LoopbackCarrier& a = s.Join();
    LoopbackCarrier& b = s.Join();
    s.host->Host()->SetSpeed(10.0f);
    ASSERT_TRUE(s.host->Host()->SetSynchronisation(true));
    // Six rounds with three commands make 18. The clock moves 100 ms a round, 600 ms in all, so
    // records fall due at 0, 200, 400 and 600 ms. The senders are pumped at different points of a
    // round, so that commands and records mix.
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(Send(a, Command(1, 2, 24)));
        s.host->Pump();
        // The host speaks for the computer companies too.
        ASSERT_TRUE(Send(*s.host, Command(round % 2 ? 0 : 3, 4, 12)));
        s.now += 100;
        ASSERT_TRUE(Send(b, Command(2, 5, 3)));
        b.Pump();
    }
    // The host's own sequence is the reference. Comparing whole messages in order matters, because
    // peers that run the same commands in another order would drift apart.
    const auto onHost = LoopbackSession::Game(*s.host);
    EXPECT_EQ(onHost.size(), 18u + 4u) << "18 commands and a time record every 200 ms";
    EXPECT_EQ(LoopbackSession::Game(a), onHost);
    EXPECT_EQ(LoopbackSession::Game(b), onHost);
}

// The computer companies run on every peer; a client leaves their commands
// to the host, whose copies every peer plays, and sends its own.
TEST(NetHost, AClientSendsOnlyItsOwnCompanysCommands) {
    GameLogCapture log;
    LoopbackSession s;
    LoopbackCarrier& client = s.Join();
    client.Pump();
    ASSERT_EQ(client.LocalPlayerId(), 1);
    // The count of bytes shows that the computer company's command never left the client. Its
    // result alone could not, since Send reports success.
    const uint64_t before = client.BytesSent();
    EXPECT_TRUE(Send(client, Command(3, 4, 12))) << "not an error: the host sends it";
    EXPECT_EQ(client.BytesSent(), before);
    ASSERT_TRUE(Send(client, Command(1, 2, 24)));
    ASSERT_TRUE(Send(*s.host, Command(3, 4, 12)));
    s.host->Pump();
    const auto onHost = LoopbackSession::Game(*s.host);
    // The host's own message is in the game at once, the client's once heard.
    ASSERT_EQ(onHost.size(), 2u);
    EXPECT_EQ(onHost[0], Command(3, 4, 12));
    EXPECT_EQ(onHost[1], Command(1, 2, 24));
    EXPECT_EQ(LoopbackSession::Game(client), onHost);
    // A client that did send such a command would have it dropped by the host with a line in the
    // log.
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("dropped"), std::string::npos) << line;
}

TEST(NetHost, TimeMasterSendsRecordsEvery200msWhileSynchronising) {
    LoopbackSession s;
    // The start time is set before synchronisation, because the first record already carries it.
    NetHostServices& host = *s.host->Host();
    host.SetSpeed(2.0f);
    host.SetStartGameTime(5000);
    s.host->Pump();
    EXPECT_TRUE(LoopbackSession::Game(*s.host).empty()) << "no records before synchronisation";
    ASSERT_TRUE(host.SetSynchronisation(true));
    EXPECT_FALSE(host.SetSynchronisation(true)) << "turning it on twice fails";
    std::vector<NetTimeRecord> records;
    // The clock moves after each step, so the thirteen steps look at 0, 50 and so on up to 600 ms.
    // Nobody sends a command here, so each message can be read as a time record.
    for (int step = 0; step <= 12; ++step, s.now += 50) {
        s.host->Pump();
        for (auto& m : LoopbackSession::Game(*s.host))
            records.push_back(*ReadNetTime(m.data(), uint32_t(m.size())));
    }
    ASSERT_EQ(records.size(), 4u) << "at 0, 200, 400 and 600 ms";
    for (size_t i = 0; i < records.size(); ++i) {
        // At speed 2, 200 ms of real time are 400 ms of game time, giving 5000, 5400, 5800 and
        // 6200. Each record allows the time up to where the next one will stand.
        EXPECT_EQ(records[i].gameTime, 5000u + 400u * i) << "real time times the speed";
        EXPECT_EQ(records[i].allowedTime, records[i].gameTime + 400u);
        EXPECT_FLOAT_EQ(records[i].speed, 2.0f);
    }
}

TEST(NetHost, TheHostsSpeedChangesTheRecordsFromThatMomentAndAPauseHoldsAtTheAllowedTime) {
    LoopbackSession s;
    LoopbackCarrier& a = s.Join();
    NetHostServices& host = *s.host->Host();
    // The times below follow from this start: 100 ms at speed 1 lead to 1100, and 200 ms at speed
    // 4 to 1900. The allowed time is 200 ms of real time ahead, so it is 1900 and then 2700.
    host.SetStartGameTime(1000);
    ASSERT_TRUE(s.host->SetHostSpeed(1.0f));
    ASSERT_TRUE(host.SetSynchronisation(true));
    // The records the host sends from now, as its client sees them.
    auto records = [&] {
        s.host->Pump();
        a.Pump();
        std::vector<NetTimeRecord> out;
        for (auto& m : LoopbackSession::Game(a))
            out.push_back(*ReadNetTime(m.data(), uint32_t(m.size())));
        return out;
    };
    ASSERT_EQ(records().size(), 1u);
    s.now += 100;
    ASSERT_TRUE(s.host->SetHostSpeed(4.0f));
    std::vector<NetTimeRecord> r = records();
    ASSERT_EQ(r.size(), 1u) << "a change goes out at once";
    EXPECT_EQ(r[0].gameTime, 1100u) << "the time before the change ran at the old speed";
    EXPECT_EQ(r[0].allowedTime, 1100u + 800u);
    EXPECT_FLOAT_EQ(r[0].speed, 4.0f);
    EXPECT_FLOAT_EQ(a.SpeedFactor(), 1.0f) << "a client takes the speed from the records, not the carrier";
    s.now += 200;
    EXPECT_EQ(records().at(0).gameTime, 1900u);

    // A pause: every player may still reach the allowed time the last
    // record gave, and the time stands there.
    s.now += 50;
    ASSERT_TRUE(s.host->SetHostSpeed(0.0f));
    r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].gameTime, 1900u + 800u);
    EXPECT_EQ(r[0].allowedTime, 1900u + 800u) << "the allowed time never moves back";
    // Records keep coming every 200 ms during a pause, all with the same time.
    for (int i = 0; i < 3; ++i) {
        s.now += 200;
        r = records();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].gameTime, 2700u);
        EXPECT_EQ(r[0].allowedTime, 2700u);
    }
    s.now += 100;
    // Game time goes on from 2700 as if the 700 ms of the pause had not been, and the allowed time
    // is again 200 ms ahead, now at speed 2.
    ASSERT_TRUE(s.host->SetHostSpeed(2.0f));
    r = records();
    EXPECT_EQ(r.at(0).gameTime, 2700u) << "the paused time does not count";
    EXPECT_EQ(r.at(0).allowedTime, 2700u + 400u);

    // Both calls are refused, by a client and with a negative speed, and the speed of 2 stays in
    // force.
    EXPECT_FALSE(a.SetHostSpeed(8.0f)) << "only the host sets the speed";
    EXPECT_FALSE(s.host->SetHostSpeed(-1.0f));
    EXPECT_FLOAT_EQ(host.Speed(), 2.0f);
}

// With peer pacing the allowed time no longer follows the clock: it is the lowest game time
// reported by any player plus the pacing step, here 25.
TEST(NetHost, PacedByPeersTheAllowedTimeWaitsForTheSlowestPlayer) {
    LoopbackSession s;
    LoopbackCarrier& a = s.Join();
    NetHostServices& host = *s.host->Host();
    host.SetPeerPacing(25);
    host.SetSynchronisation(true);
    // Returns the allowed time of the newest record, or 0xFFFFFFFF when none was sent since the
    // last call.
    auto allowed = [&] {
        s.host->Pump();
        uint32_t last = 0xFFFFFFFF;
        for (auto& m : LoopbackSession::Game(*s.host))
            last = ReadNetTime(m.data(), uint32_t(m.size()))->allowedTime;
        return last;
    };
    EXPECT_EQ(allowed(), 0u) << "the first record allows the start";
    Send(*s.host, WriteNetPing(0));
    // Ten seconds pass with only the host's report in, to show that no amount of real time
    // replaces the one that is missing.
    s.now += 10000;
    EXPECT_EQ(allowed(), 0xFFFFFFFFu) << "no record while the client has not reported";
    Send(a, WriteNetPing(0));
    EXPECT_EQ(allowed(), 25u);
    // Both players have to report 25 before 50 is allowed; a report from one of them would leave
    // the lowest at 0.
    Send(a, WriteNetPing(25));
    Send(*s.host, WriteNetPing(25));
    EXPECT_EQ(allowed(), 50u);
}

TEST(NetHost, APlayerJoiningTheRunningGameHoldsTheTimeUntilLetIn) {
    LoopbackSession s;
    NetHostServices& host = *s.host->Host();
    host.SetPeerPacing(25);
    host.SetSynchronisation(true);
    s.host->Pump();
    // The host is alone, so its own report is enough to move the allowed time to 25 before anyone
    // joins.
    Send(*s.host, WriteNetPing(0));
    s.host->Pump();
    NetRefusal refusal;
    auto late = LoopbackCarrier::Join(*s.host, kVersion, refusal);
    ASSERT_TRUE(late);
    EXPECT_EQ(host.WaitingPlayer(), 1);
    EXPECT_EQ(host.PlayerCount(), 1) << "not in the game until let in";
    // Without a newcomer this report would allow 50. The waiting player keeps the time at 25, so
    // the running game cannot move on while it fetches the world.
    Send(*s.host, WriteNetPing(25));
    s.host->Pump();
    EXPECT_TRUE(host.AtBarrier());
    EXPECT_EQ(host.LastRecord().allowedTime, 25u) << "the time waits for the newcomer";
    late->Pump();
    EXPECT_TRUE(LoopbackSession::Game(*late).empty()) << "nothing reaches it before it is let in";
    // The newcomer has sent no report itself. Letting it in counts it as standing at 25 like the
    // others, and that releases 50 at once.
    host.Joined(1);
    s.host->Pump();
    EXPECT_EQ(host.LastRecord().allowedTime, 50u) << "the newcomer stands where the others do";
    EXPECT_EQ(late->LocalPlayerId(), 1);
    // Its first game message is the record for 50; earlier ones are not delivered late, as the
    // world it enters already stands at 25.
    const auto game = LoopbackSession::Game(*late);
    ASSERT_EQ(game.size(), 1u);
    EXPECT_EQ(ReadNetTime(game[0].data(), uint32_t(game[0].size()))->allowedTime, 50u);
}

// The host's world is the one the game goes on with: a client whose check
// differs from the host's is told it is out of sync and dropped, whichever
// of the two checks comes first, and the host stays in sync.
TEST(NetHost, AClientWhoseCheckDiffersFromTheHostsIsDroppedAsOutOfSync) {
    struct Case {
        const char* what;
        uint32_t clientSeed, clientSequence;
        const char* clientCompany;
        bool clientFirst;
        bool dropped;
    };
    const Case cases[] = {
        {"equal worlds", 100, 7, "Host Co", false, false},
        {"names and texts may differ", 100, 7, "Client Co", false, false},
        {"a process's own check count may differ", 100, 3, "Host Co", true, false},
        {"one compared word differs", 101, 7, "Host Co", false, true},
        {"one compared word differs, the client's check first", 101, 7, "Host Co", true, true},
    };
    for (const Case& c : cases) {
        GameLogCapture log;
        LoopbackSession s;
        LoopbackCarrier& a = s.Join();
        NetHostServices& host = *s.host->Host();
        // The host's time starts at 120000, so checks for 60000 belong to a moment the game has
        // already passed.
        host.SetStartGameTime(120000);
        host.SetSynchronisation(true);
        s.host->Pump();
        // Whichever check comes first has to be kept until the other arrives. The Pump after this
        // block makes sure that the host has taken in the client's check before it sends its own.
        if (c.clientFirst) {
            ASSERT_TRUE(Send(a, Check(1, 60000, c.clientSeed, c.clientSequence, c.clientCompany)));
        }
        s.host->Pump();
        // A check of another time decides nothing.
        ASSERT_TRUE(Send(*s.host, Check(0, 120000, 5, 8, "x")));
        ASSERT_TRUE(Send(*s.host, Check(0, 60000, 100, 7, "Host Co")));
        if (!c.clientFirst) {
            ASSERT_TRUE(Send(a, Check(1, 60000, c.clientSeed, c.clientSequence, c.clientCompany)));
        }
        s.host->Pump();
        EXPECT_TRUE(host.InSync()) << c.what;
        EXPECT_EQ(host.PlayerCount(), c.dropped ? 1 : 2) << c.what;
        // The clock moves on by one record interval and both sides are pumped, so the client can
        // receive the reason it was dropped for.
        s.now += 200;
        s.host->Pump();
        a.Pump();
        EXPECT_EQ(a.IsConnected(), !c.dropped) << c.what;
        // The reason is 0 for as long as the client is connected.
        EXPECT_EQ(a.EndReason(), c.dropped ? uint32_t(NetRefusal::OutOfSync) : 0u) << c.what;
        for (auto& m : LoopbackSession::Game(a))
            EXPECT_NE(NetMessageType(m.data(), uint32_t(m.size())), kNetTypeCheck)
                << "checks stay on the host";
    }
}

// A player whose checks are false is dropped at once, whatever a third
// player does: it may never send its own check, or fill the referee's
// table with checks of times no game has reached; the others play on.
TEST(NetHost, AFalseCheckIsJudgedWithoutWaitingForAThirdPlayer) {
    struct Case {
        const char* what;
        // Times for which player 2 sends checks before the others do. The long list is meant to
        // fill the table of pending checks, and none of its times belongs to a check the host
        // sends.
        std::vector<uint32_t> rogueTimes;
    };
    const Case cases[] = {
        {"a player that never sends its check", {}},
        {"a player that sends checks of times to come",
         {180000, 240000, 300000, 360000, 420000, 480000, 540000, 600000, 660000, 720000, 780000, 840000,
          900000, 960000, 1020000, 1080000, 1140000, 0xFFFFFFC0u}},
        {"a player that sends checks between the periods", {60001, 61000, 90000}},
    };
    for (const Case& c : cases) {
        GameLogCapture log;
        LoopbackSession s;
        LoopbackCarrier& a = s.Join();
        LoopbackCarrier& rogue = s.Join();
        NetHostServices& host = *s.host->Host();
        host.SetStartGameTime(60000);
        host.SetSynchronisation(true);
        s.host->Pump();
        for (uint32_t time : c.rogueTimes)
            ASSERT_TRUE(Send(rogue, Check(2, time, 100, 1, "Rogue")));
        s.host->Pump();
        ASSERT_TRUE(Send(*s.host, Check(0, 60000, 100, 7, "Host Co")));
        ASSERT_TRUE(Send(a, Check(1, 60000, 101, 7, "Client Co")));
        s.host->Pump();
        EXPECT_TRUE(host.InSync()) << c.what;
        EXPECT_EQ(host.PlayerCount(), 2) << c.what << ": the false one is dropped, the silent one is not";
        // Bits 0 and 2 are set: the host and the third player stay, and player 1 is gone.
        EXPECT_EQ(host.PlayerMask(), 0b101u) << c.what;
    }
}

// A block of 3000 bytes travels as pieces of 1024, 1024 and 952. Delivery is recorded for each
// player and block, and it is complete only when the last piece has gone out.
TEST(NetHost, BlockServerHandsAJoiningPeerTheWholeBlock) {
    GameLogCapture log;
    LoopbackSession s;
    std::vector<uint8_t> saved(3000);
    for (size_t i = 0; i < saved.size(); ++i)
        saved[i] = uint8_t(i * 7);
    NetHostServices& host = *s.host->Host();
    ASSERT_TRUE(host.StoreBlock(3, saved));
    LoopbackCarrier& a = s.Join();
    // A game message sent meanwhile stays for the game.
    ASSERT_TRUE(Send(*s.host, Command(0, 4, 12)));
    std::vector<uint8_t> got;
    std::vector<uint32_t> progress;
    EXPECT_FALSE(host.BlockDelivered(1, 3));
    ASSERT_TRUE(a.DownloadBlock(3, uint32_t(saved.size()), got, [&](uint32_t p) {
        progress.push_back(p);
        return true;
    }));
    EXPECT_EQ(got, saved);
    EXPECT_EQ(progress.back(), 100u);
    EXPECT_TRUE(host.BlockDelivered(1, 3)) << "the last piece went";
    EXPECT_FALSE(host.BlockDelivered(1, 2)) << "another block";
    // Storing a block again starts its delivery afresh, even with the same bytes; otherwise a
    // player could pass as having contents it never fetched.
    ASSERT_TRUE(host.StoreBlock(3, saved));
    EXPECT_FALSE(host.BlockDelivered(1, 3)) << "a block stored anew is not yet delivered";
    // Asks by hand for the piece at offset 0, which is 1024 of the 3000 bytes.
    Send(a, WriteNetBlockRequest(1, {3, 0}));
    a.Pump();
    EXPECT_FALSE(host.BlockDelivered(1, 3)) << "only its first piece went";
    // A size of 0 means unknown. The download then ends at the first piece with fewer than 1024
    // bytes, here the one with 952.
    ASSERT_TRUE(a.DownloadBlock(3, 0, got)) << "without its size, up to the first short piece";
    EXPECT_EQ(got, saved);
    EXPECT_EQ(LoopbackSession::Game(a).size(), 1u);

    EXPECT_FALSE(a.DownloadBlock(4, 100, got)) << "a block the host does not have";
    // Offset 3001 lies past the end of the 3000 bytes. The host ignores such a request but keeps
    // the player.
    const std::vector<uint8_t> beyond = WriteNetBlockRequest(1, {3, 3001});
    Send(a, beyond);
    a.Pump();
    EXPECT_TRUE(a.IsConnected()) << "a bad offset drops the request, not the peer";
    EXPECT_FALSE(a.DownloadBlock(3, 5000, got)) << "a block shorter than the size asked for";

    // A block too large to serve is refused, not half stored: a player
    // fetching it gets the one stored before, whole.
    EXPECT_FALSE(host.StoreBlock(3, std::vector<uint8_t>(size_t(kNetMaxBlockSize) + 1)));
    // Block numbers run from 0 to kNetBlockCount - 1, so the count itself is the first that is
    // refused.
    EXPECT_FALSE(host.StoreBlock(kNetBlockCount, saved));
    // The two refused calls must have left block 3 as it was.
    ASSERT_TRUE(a.DownloadBlock(3, uint32_t(saved.size()), got));
    EXPECT_EQ(got, saved);
}

TEST(NetHost, BlocksOfEverySizeArriveWholeWithManyPiecesAsked) {
    GameLogCapture log;
    LoopbackSession s;
    NetHostServices& host = *s.host->Host();
    LoopbackCarrier& a = s.Join();
    constexpr uint32_t kPiece = kNetBlockPieceData;
    // Several pieces are requested ahead without waiting for answers, so with an unknown size some
    // requests go past the end of the block. The sizes are chosen around this number for that
    // reason.
    constexpr uint32_t kWindow = NetCarrier::kPiecesInFlight;
    // Around the piece and the window of requests: empty, whole pieces (the
    // end then comes as an empty piece), one byte past, more than a window.
    for (uint32_t size :
         {0u, 1u, kPiece, 2 * kPiece, 2 * kPiece + 1, kWindow * kPiece, (kWindow + 3) * kPiece + 5}) {
        std::vector<uint8_t> saved(size);
        for (size_t i = 0; i < saved.size(); ++i)
            saved[i] = uint8_t(i * 13 + size);
        // The same block number is used for all sizes, so each round also replaces a block that
        // has already been delivered.
        ASSERT_TRUE(host.StoreBlock(1, saved));
        std::vector<uint8_t> got;
        ASSERT_TRUE(a.DownloadBlock(1, 0, got)) << size << " bytes, size unknown";
        EXPECT_EQ(got, saved) << size;
        EXPECT_TRUE(host.BlockDelivered(1, 1)) << size;
        // An empty block cannot be asked for with a known size, because 0 already stands for
        // unknown.
        if (size > 0) {
            got.clear();
            ASSERT_TRUE(a.DownloadBlock(1, size, got)) << size << " bytes, size known";
            EXPECT_EQ(got, saved) << size;
        }
        EXPECT_TRUE(a.IsConnected()) << size << ": requests past the end are no fault";
    }
    EXPECT_EQ(LoopbackSession::Game(a).size(), 0u) << "nothing for the game";
}

TEST(NetHost, PlayerFlagsAreSetOnlyForTheAskingPlayer) {
    GameLogCapture log;
    LoopbackSession s;
    LoopbackCarrier& a = s.Join();
    std::vector<std::tuple<uint32_t, uint32_t, bool>> hooked;
    // The hook is called with the player, the bit and the new state for each change the host
    // accepts.
    s.host->Host()->SetFlagHook([&](uint32_t p, uint32_t bit, bool on) { hooked.emplace_back(p, bit, on); });
    // Sending the request changes nothing on the client by itself; the flags it shows come back
    // from the host, which is why it is drained before they are read.
    ASSERT_TRUE(a.RequestPlayerFlag(3, true));
    Drain(a);
    EXPECT_TRUE(a.PlayerFlag(1, 3));
    Drain(*s.host);
    EXPECT_TRUE(s.host->PlayerFlag(1, 3));
    // Player 1 has the second group of eight bits, so its flag 3 is bit 8 * 1 + 3 = 11, which is
    // 0x0800.
    EXPECT_EQ(s.host->PlayerFlags(), 0x0800);
    // A request for the host's flags in the client's name changes nothing.
    Send(a, WriteNetFlagRequest(1, {0, 1, true}));
    Drain(a);
    EXPECT_FALSE(a.PlayerFlag(0, 1));
    ASSERT_TRUE(a.RequestPlayerFlag(3, false));
    Drain(a);
    EXPECT_FALSE(a.PlayerFlag(1, 3));
    // The two calls are for setting and clearing flag 3; the refused request never reached the
    // hook.
    EXPECT_EQ(hooked.size(), 2u);
}

// The host answers bad input in two ways. Kinds of message that no client may send, and a packet
// that is too large, cost the sender its place. A known kind with wrong contents, or one too short
// to have a kind, is thrown away and the sender stays.
TEST(NetHost, RoguePeerIsDroppedAndTheOthersStayInStep) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool dropped;
    };
    // All zeros, so its kind would pass for a game command and only the size speaks against it.
    std::vector<uint8_t> huge(40000, 0);
    const Case cases[] = {
        {"a time record from a client", WriteNetTime({0, 1000000, 10.0f, 1}), true},
        {"a packet of 40,000 bytes", huge, true},
        {"a player id message", WriteNetPlayerId(1), true},
        {"a block piece", WriteNetBlockPiece(std::vector<uint8_t>(10), 0), true},
        {"an unknown kind", {9, 0, 0, 0, 0, 0, 0, 0}, true},
        {"a command in another player's name", Command(0, 2, 24), false},
        {"a check of the wrong size", Command(2, kNetTypeCheck, 10), false},
        {"a block request at a bad offset", WriteNetBlockRequest(2, {0, 0xFFFFFFF0u}), false},
        {"two bytes", {0, 0}, false},
    };
    for (const Case& c : cases) {
        GameLogCapture log;
        LoopbackSession s;
        LoopbackCarrier& honest = s.Join();
        LoopbackCarrier& rogue = s.Join();
        // Block 0 has to exist, so that the request in the list fails for its offset and not for a
        // missing block.
        ASSERT_TRUE(s.host->Host()->StoreBlock(0, std::vector<uint8_t>(100)));
        s.host->Host()->SetSynchronisation(true);
        // SendRaw passes the bytes on as they are. Send would hold back a command in another
        // player's name, and the host would never see it.
        rogue.SendRaw(c.bytes.data(), uint32_t(c.bytes.size()));
        Send(honest, Command(1, 2, 24));
        s.host->Pump();
        rogue.Pump();
        EXPECT_EQ(rogue.IsConnected(), !c.dropped) << c.what;
        EXPECT_FALSE(log.lines.empty()) << c.what << ": a log line says why";
        const auto onHost = LoopbackSession::Game(*s.host);
        EXPECT_EQ(LoopbackSession::Game(honest), onHost) << c.what;
        // Only the time record and the honest command reached the game.
        EXPECT_EQ(onHost.size(), 2u) << c.what;
        EXPECT_EQ(s.host->ConnectedPlayers(), c.dropped ? 2 : 3) << c.what;
    }
}

TEST(NetHost, PeersHearWhenThePlayersChangeAndWhenTheHostIsGone) {
    LoopbackSession s;
    LoopbackCarrier& a = s.Join();
    // Clears what has come so far, so that the next notices are about the second client only.
    Drain(a);
    LoopbackCarrier& b = s.Join();
    // A notice starts with a word that tells what happened, 0 for joined, 1 for left and 2 for a
    // lost session. The first two are followed by the player's id in a second word.
    auto notices = [](NetCarrier& c) {
        std::vector<std::vector<uint8_t>> out;
        for (Received& r : Drain(c))
            if (r.code == NetReceive::System)
                out.push_back(r.bytes);
        return out;
    };
    EXPECT_EQ(notices(a), (std::vector<std::vector<uint8_t>>{{0, 0, 0, 0, 2, 0, 0, 0}})) << "player 2 joined";
    notices(b);
    b.Close();
    s.host->Pump();
    EXPECT_EQ(notices(a), (std::vector<std::vector<uint8_t>>{{1, 0, 0, 0, 2, 0, 0, 0}})) << "player 2 left";
    EXPECT_FALSE(Send(b, Command(2, 2, 24))) << "nothing is sent after the end";
    // The host closes without being pumped again, and the client still finds the notice of the
    // lost session waiting.
    s.host->Close();
    EXPECT_EQ(notices(a), (std::vector<std::vector<uint8_t>>{{2, 0, 0, 0}})) << "the session was lost";
    EXPECT_FALSE(a.IsConnected());
    EXPECT_FALSE(Send(a, Command(1, 2, 24)));
}

} // namespace
